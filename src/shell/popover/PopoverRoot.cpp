#include "PopoverRoot.h"

#include "ToastView.h"

#include "kit/KitEnvironment.h"
#include "kit/LabelRow.h"
#include "kit/PressButton.h"
#include "kit/WallpaperBackground.h"
#include "kit/ZuvColor.h"
#include "kit/ZuvType.h"
#include "model/AppModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Shown for a section whose screen is not part of this build yet.
QWidget* emptySection(QWidget* parent)
{
    auto* label = new QLabel(QStringLiteral("Nothing to show here yet."), parent);
    label->setObjectName(QStringLiteral("emptySection"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(ZuvTypeStyle::of(ZuvType::body).font());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText,
                     ZuvColor::inkSecondary.resolve(KitEnvironment::shared().colorScheme()));
    label->setPalette(palette);
    return label;
}

// The create section: a row with the way back to the send section above the editor (or the plain notice while
// there is no editor).
QWidget* createSection(AppModel& model, QWidget* editor, QWidget* parent)
{
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("createSection"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(PopoverRoot::backRowPadding);
    auto* back = new PressButton(section);
    back->setObjectName(QStringLiteral("backToSend"));
    back->setLabelRow(LabelRow{
        {RowSymbol{QStringLiteral("chevron.left"), ZuvTypeStyle::of(ZuvType::micro, FontWeight::bold)},
         RowText{QStringLiteral("Back to Send"), ZuvTypeStyle::of(ZuvType::label, FontWeight::semibold)}},
        PopoverRoot::backRowSpacing,
        ZuvColor::inkSecondary});
    back->setAccessibleName(QStringLiteral("Back to Send"));
    QObject::connect(back, &QAbstractButton::clicked, section,
                     [&model] { model.setSelectedSection(AppSection::send); });
    row->addWidget(back);
    row->addStretch(1);
    column->addLayout(row);

    editor->setParent(section);
    column->addWidget(editor, 1);
    return section;
}

} // namespace

PopoverRoot::PopoverRoot(AppModel& model, Parts parts, QWidget* parent)
    : QWidget(parent), m_model(model), m_parts(std::move(parts))
{
    setObjectName(QStringLiteral("popoverRoot"));
    // The wallpaper covers every pixel, so nothing needs clearing under it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (m_parts.header)
        m_header = m_parts.header(m_model, this);
    if (m_parts.tabBar)
        m_tabBar = m_parts.tabBar(m_model, this);
    m_toast = new ToastView(this);
    m_toast->hide();

    connect(&m_model, &AppModel::selectedSectionChanged, this, &PopoverRoot::showSection);
    connect(&m_model, &AppModel::toastChanged, this, &PopoverRoot::showToast);
    connect(&KitEnvironment::shared(), &KitEnvironment::appearanceChanged, this, [this] { update(); });
    connect(&m_model, &AppModel::wallpaperSelectionChanged, this, [this] { update(); });
    connect(&m_model, &AppModel::wallpaperPhotoImageChanged, this, [this] { update(); });
    showSection();
    showToast();
}

void PopoverRoot::showSection()
{
    const AppSection section = m_model.selectedSection();
    if (m_shownSection == section && m_section)
        return;
    m_shownSection = section;
    delete m_section;
    const auto factory = m_parts.sections.find(section);
    m_section = factory != m_parts.sections.end() ? factory->second(m_model, this) : emptySection(this);
    if (section == AppSection::create)
        m_section = createSection(m_model, m_section, this);
    m_section->show();
    if (m_tabBar)
        m_tabBar->setVisible(section != AppSection::pair);
    m_toast->raise();
    layoutChildren();
}

void PopoverRoot::showToast()
{
    const std::optional<ToastMessage> toast = m_model.toast();
    if (!toast) {
        m_toast->leave();
        return;
    }
    m_toast->enter(*toast);
    layoutChildren();
    m_toast->raise();
}

void PopoverRoot::layoutChildren()
{
    int top = 0;
    if (m_header) {
        const int height = m_header->sizeHint().height();
        m_header->setGeometry(headerPadding.left(), headerPadding.top(),
                              width() - headerPadding.left() - headerPadding.right(), height);
        top = headerPadding.top() + height + headerPadding.bottom();
    }
    int bottom = height();
    const bool showsTabBar = m_tabBar && m_shownSection != AppSection::pair;
    if (showsTabBar) {
        // The tab bar may draw beyond its box into its contents margins (a shadow, a peeking creature); they
        // take no room from the section.
        const QMargins outside = m_tabBar->contentsMargins();
        const int tabHeight = m_tabBar->sizeHint().height() - outside.top() - outside.bottom();
        bottom -= tabBarPadding.bottom() + tabHeight;
        const QRect box(tabBarPadding.left(), bottom, width() - tabBarPadding.left() - tabBarPadding.right(),
                        tabHeight);
        m_tabBar->setGeometry(box.marginsAdded(outside));
        bottom -= tabBarPadding.top();
    }
    if (m_section)
        m_section->setGeometry(0, top, width(), bottom - top);
    if (!m_toast->isHidden() || m_model.toast()) {
        const int bottomInset =
            m_shownSection == AppSection::pair ? toastBottomInsetInPair : toastBottomInset;
        m_toast->place(rect(), toastSideInset, bottomInset);
    }
}

void PopoverRoot::resizeEvent(QResizeEvent*)
{
    layoutChildren();
}

void PopoverRoot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintWallpaperBackground(painter, rect(),
                             popoverWallpaper(m_model.wallpaperSelection(), m_model.wallpaperPhotoImage()),
                             KitEnvironment::shared().colorScheme());
}
