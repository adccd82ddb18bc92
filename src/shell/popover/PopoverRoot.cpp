#include "PopoverRoot.h"

#include "ToastView.h"

#include "FileDialog.h"

#include "kit/KitEnvironment.h"
#include "kit/WallpaperBackground.h"
#include "model/AppModel.h"
#include "screens/section/PlaceholderSection.h"

#include <QPainter>

namespace {

// The context as every section gets it: what the creator gave, with the model's clock, Qt's timers and a
// plain file dialog where it gave nothing.
SectionContext completed(SectionContext context, AppModel& model)
{
    context.model = &model;
    if (!context.clock)
        context.clock = &model.clock();
    if (!context.timers)
        context.timers = &QtTimerFactory::shared();
    if (!context.pickFile)
        context.pickFile = [](const SectionContext::FileRequest& request, QWidget* parent) {
            return runFileDialog(request, parent);
        };
    return context;
}

} // namespace

PopoverRoot::PopoverRoot(AppModel& model, Parts parts, QWidget* parent)
    : QWidget(parent), m_model(model), m_parts(std::move(parts)), m_context(completed(m_parts.context, model))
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
    // The change may come from the old section's own click or timer, which is still running: it is hidden
    // now and deleted once control is back in the event loop.
    if (SectionView* old = m_section) {
        old->notifyLeft();
        old->hide();
        old->deleteLater();
    }
    m_section = buildSection(section);
    m_section->show();
    if (m_popoverShown)
        m_section->notifyPopoverShown();
    if (m_tabBar)
        m_tabBar->setVisible(showsTabBar(section));
    m_toast->raise();
    layoutChildren();
}

SectionView* PopoverRoot::buildSection(AppSection section)
{
    const auto factory = m_parts.sections.find(section);
    if (factory != m_parts.sections.end())
        if (SectionView* view = factory->second(m_context, this))
            return view;
    return new PlaceholderSection(m_context, std::nullopt, this);
}

void PopoverRoot::popoverShown()
{
    m_popoverShown = true;
    if (!m_section)
        return;
    m_section->notifyPopoverShown();
    if (QWidget* first = m_section->initialFocusWidget())
        first->setFocus(Qt::PopupFocusReason);
}

void PopoverRoot::popoverHidden()
{
    m_popoverShown = false;
    if (m_section)
        m_section->notifyPopoverHidden();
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
    if (m_tabBar && m_shownSection && showsTabBar(*m_shownSection)) {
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
        m_toast->place(rect(), toastSideInset,
                       m_shownSection ? toastInsetFromBottom(*m_shownSection) : toastBottomInset);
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
