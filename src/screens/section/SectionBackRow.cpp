#include "screens/section/SectionBackRow.h"

#include "kit/LabelRow.h"
#include "kit/PressButton.h"
#include "kit/ZuvColor.h"
#include "kit/ZuvType.h"

#include <QHBoxLayout>

SectionBackRow::SectionBackRow(const QString& label, const QString& buttonName, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(padding);
    row->setSpacing(0);
    m_button = new PressButton(this);
    m_button->setObjectName(buttonName);
    m_button->setLabelRow(LabelRow{
        {RowSymbol{QStringLiteral("chevron.left"), ZuvTypeStyle::of(ZuvType::micro, FontWeight::bold)},
         RowText{label, ZuvTypeStyle::of(ZuvType::label, FontWeight::semibold)}},
        labelSpacing,
        ZuvColor::inkSecondary});
    m_button->setAccessibleName(label);
    connect(m_button, &QAbstractButton::clicked, this, &SectionBackRow::backRequested);
    row->addWidget(m_button);
    row->addStretch(1);
}
