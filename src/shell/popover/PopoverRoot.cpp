#include "PopoverRoot.h"

#include "ToastView.h"

#include "FileDialog.h"

#include "kit/KitEnvironment.h"
#include "kit/OverlayHost.h"
#include "kit/WallpaperBackground.h"
#include "kit/ZuvColor.h"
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

// The widgets under `part` that Tab stops at, in the order of the window's focus chain.
QList<QWidget*> tabStopsWithin(const QWidget* part)
{
    QList<QWidget*> stops;
    QWidget* const start = part->window();
    QWidget* candidate = start;
    do {
        if ((candidate == part || part->isAncestorOf(candidate)) && candidate->isVisibleTo(start) &&
            candidate->isEnabled() && (candidate->focusPolicy() & Qt::TabFocus) && !candidate->focusProxy())
            stops.append(candidate);
        candidate = candidate->nextInFocusChain();
    } while (candidate && candidate != start);
    return stops;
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
    // Something must hold the focus as the popover opens, or a screen reader says nothing and a person has
    // to guess that Tab leads in: the section's first control, else the first stop anywhere.
    QWidget* first = m_section->initialFocusWidget();
    if (!first) {
        const QList<QWidget*> stops = tabStops();
        first = stops.isEmpty() ? nullptr : stops.first();
    }
    if (first)
        first->setFocus(Qt::PopupFocusReason);
}

QList<QWidget*> PopoverRoot::tabStops() const
{
    // A presented overlay is modal: what lies under it is out of reach.
    for (const OverlayHost* overlays : findChildren<OverlayHost*>(Qt::FindDirectChildrenOnly))
        if (overlays->isPresenting() && overlays->isVisibleTo(this))
            return tabStopsWithin(overlays);
    QList<QWidget*> stops;
    QList<const QWidget*> parts;
    for (const QWidget* part : {m_header.data(), static_cast<QWidget*>(m_section.data()), m_tabBar.data()})
        if (part && part->isVisibleTo(this)) {
            stops += tabStopsWithin(part);
            parts.append(part);
        }
    // Anything else placed on the root (a toast's control) comes last.
    for (QWidget* stop : tabStopsWithin(this))
        if (!stops.contains(stop) && stop != this &&
            std::none_of(parts.begin(), parts.end(),
                         [stop](const QWidget* part) { return part->isAncestorOf(stop); }))
            stops.append(stop);
    return stops;
}

bool PopoverRoot::focusNextPrevChild(bool next)
{
    const QList<QWidget*> stops = tabStops();
    if (stops.isEmpty())
        return QWidget::focusNextPrevChild(next);
    const qsizetype at = stops.indexOf(window()->focusWidget());
    qsizetype target = 0;
    if (at < 0)
        target = next ? 0 : stops.size() - 1;
    else
        target = (at + (next ? 1 : stops.size() - 1)) % stops.size();
    stops.at(target)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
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

void PopoverRoot::setDrawsEdge(bool drawsEdge)
{
    if (m_drawsEdge == drawsEdge)
        return;
    m_drawsEdge = drawsEdge;
    update();
}

void PopoverRoot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const ColorScheme scheme = KitEnvironment::shared().colorScheme();
    paintWallpaperBackground(painter, rect(),
                             popoverWallpaper(m_model.wallpaperSelection(), m_model.wallpaperPhotoImage()),
                             scheme);
    if (m_drawsEdge) {
        painter.setPen(QPen(ZuvColor::line.resolve(scheme), edgeWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(
            QRectF(rect()).adjusted(edgeWidth / 2, edgeWidth / 2, -edgeWidth / 2, -edgeWidth / 2));
    }
}
