#include "screens/section/SectionBackRow.h"

#include "kit/FocusRing.h"
#include "kit/LabelRow.h"
#include "kit/PressButton.h"
#include "kit/ZuvColor.h"
#include "kit/ZuvType.h"

#include <QHBoxLayout>

#include <cmath>

SectionBackRow::SectionBackRow(const QString& label, const QString& buttonName, QWidget* parent)
    : QWidget(parent)
{
    // The button keeps room around its label for the focus ring, which would otherwise run over the words:
    // the row gives it back on the left, so the label stays in line with the section, and the room below
    // stands for the row's own bottom padding.
    constexpr qreal room = focus_ring::room;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(padding.left() - int(room), padding.top(), padding.right(), 0);
    row->setSpacing(0);
    m_button = new PressButton(this);
    m_button->setObjectName(buttonName);
    const LabelRow labelRow{
        {RowSymbol{QStringLiteral("chevron.left"), ZuvTypeStyle::of(ZuvType::micro, FontWeight::bold)},
         RowText{label, ZuvTypeStyle::of(ZuvType::label, FontWeight::semibold)}},
        labelSpacing,
        ZuvColor::inkSecondary};
    m_button->setPreferredSize([labelRow, room, button = m_button] {
        const QSizeF size = labelRow.size() + QSizeF(2 * room, 2 * room);
        button->setFocusRingRadius(size.height() / 2);
        button->setFocusRingOutset(0);
        return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
    });
    m_button->setLabelPainter([labelRow, room](QPainter& painter, const QRectF& rect, ColorScheme scheme) {
        labelRow.paint(painter, rect.adjusted(room, room, -room, -room), scheme);
    });
    m_button->setAccessibleName(label);
    connect(m_button, &QAbstractButton::clicked, this, &SectionBackRow::backRequested);
    row->addWidget(m_button);
    row->addStretch(1);
}
