#include "screens/section/PlaceholderSection.h"

#include "screens/section/SectionBackRow.h"

#include "kit/KitEnvironment.h"
#include "kit/ZuvColor.h"
#include "kit/ZuvType.h"
#include "kit/controls/ControlLook.h"
#include "model/SectionModel.h"

#include <QLabel>
#include <QVBoxLayout>

PlaceholderSection::PlaceholderSection(const SectionContext& context, std::optional<Back> back,
                                       QWidget* parent)
    : SectionView(context, parent)
{
    setObjectName(QStringLiteral("placeholderSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (back) {
        m_backRow = new SectionBackRow(back->label, back->buttonName, this);
        connect(m_backRow, &SectionBackRow::backRequested, this,
                [this, section = back->section] { model().setSelectedSection(section); });
        column->addWidget(m_backRow);
    }
    m_notice = new ZuvLabel(QStringLiteral("Nothing to show here yet."), this);
    m_notice->setObjectName(QStringLiteral("emptySection"));
    m_notice->setAlignment(Qt::AlignCenter);
    m_notice->setWordWrap(true);
    m_notice->setFont(ZuvTypeStyle::of(ZuvType::body).font());
    column->addWidget(m_notice, 1);
    applyLook();
    connect(&KitEnvironment::shared(), &KitEnvironment::appearanceChanged, this,
            &PlaceholderSection::applyLook);
}

void PlaceholderSection::applyLook()
{
    QPalette palette = m_notice->palette();
    palette.setColor(QPalette::WindowText,
                     ZuvColor::inkSecondary.resolve(KitEnvironment::shared().colorScheme()));
    m_notice->setPalette(palette);
}
