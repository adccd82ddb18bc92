#include "PopoverRoot.h"

#include "ToastView.h"

#include "FileDialog.h"
#include "PopoverParts.h"

#include "kit/KeyboardFocus.h"
#include "kit/KitEnvironment.h"
#include "kit/OverlayHost.h"
#include "kit/WallpaperBackground.h"
#include "kit/ZuvColor.h"
#include "model/AppModel.h"
#include "screens/section/PlaceholderSection.h"

#include <QApplication>
#include <QPainter>

#include <memory>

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

// The section as a screen reader names it while the section itself holds the focus (between its controls,
// or as the popover opens by a click).
SectionView* named(SectionView* view, AppSection section)
{
    if (!view->accessibleName().isEmpty())
        return view;
    // The tab bar's sections by their tabs' titles; the two without a tab by their own.
    if (const std::optional<ZuvTab> tab = tabForSection(section))
        view->setAccessibleName(zuvTabTitle(*tab));
    else
        view->setAccessibleName(section == AppSection::create ? QStringLiteral("Create")
                                                              : QStringLiteral("Pair"));
    return view;
}

} // namespace

PopoverRoot::PopoverRoot(AppModel& model, Parts parts, QWidget* parent)
    : QWidget(parent), m_model(model), m_parts(std::move(parts)), m_context(completed(m_parts.context, model))
{
    setObjectName(QStringLiteral("popoverRoot"));
    // Where the program moves the focus, it shows a ring only to a keyboard user: watch which one this is.
    InputModality::shared();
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
    // A person who moved on from a section's control or the header's (the gear, a back button) goes on in
    // the new section; one choosing tabs on the tab bar stays there.
    QWidget* focused = window()->focusWidget();
    const bool focusFollows = m_popoverShown && focused && (focused == this || isAncestorOf(focused)) &&
                              !(m_tabBar && m_tabBar->isAncestorOf(focused));
    // The change may come from the old section's own click or timer, which is still running: it is hidden
    // now and deleted once control is back in the event loop.
    QPointer<SectionView> old = m_section;
    if (old)
        old->notifyLeft();
    m_section = buildSection(section);
    m_section->show();
    if (m_popoverShown)
        m_section->notifyPopoverShown();
    QWidget* first = focusFollows ? m_section->initialFocusWidget() : nullptr;
    if (first)
        moveFocusOnTo(first, m_section);
    // Hidden only now, so a focus still in it does not wander to the header first.
    if (old) {
        old->hide();
        old->deleteLater();
    }
    if (focusFollows && !first)
        holdFocusUntilFirstControl();
    if (m_tabBar)
        m_tabBar->setVisible(showsTabBar(section));
    m_toast->raise();
    keepOverlaysOnTop();
    layoutChildren();
}

void PopoverRoot::holdFocusUntilFirstControl()
{
    // A section with no control yet (its room still on its way, as after signing in): the section holds the
    // focus itself, never the header's first control, and its first control takes it once the model's news
    // has made one, unless the person has moved on meanwhile.
    moveFocusOnTo(nullptr, m_section);
    const QPointer<SectionView> section = m_section;
    auto waiting = std::make_shared<QMetaObject::Connection>();
    *waiting = connect(&m_model, &ZuvCoupleModel::changed, section, [section, waiting] {
        if (!section || QApplication::focusWidget() != section) {
            QObject::disconnect(*waiting);
            return;
        }
        if (QWidget* first = section->initialFocusWidget()) {
            QObject::disconnect(*waiting);
            moveFocusOnTo(first, section);
        }
    });
}

void PopoverRoot::keepOverlaysOnTop()
{
    // A section built, or a toast raised, after an overlay over the whole popover came would lie on top of
    // it, its text over the overlay's card and undimmed: the overlays stay on top, in their own order.
    for (OverlayHost* overlays : findChildren<OverlayHost*>(Qt::FindDirectChildrenOnly))
        if (overlays->isPresenting())
            overlays->raise();
}

SectionView* PopoverRoot::buildSection(AppSection section)
{
    const auto factory = m_parts.sections.find(section);
    if (factory != m_parts.sections.end())
        if (SectionView* view = factory->second(m_context, this))
            return named(view, section);
    return named(new PlaceholderSection(m_context, std::nullopt, this), section);
}

void PopoverRoot::popoverShown()
{
    m_popoverShown = true;
    if (!m_section)
        return;
    m_section->notifyPopoverShown();
    // Something must hold the focus as the popover opens, or a screen reader says nothing and a person has
    // to guess that Tab leads in. Opened after a key, the section's first control takes it with its ring;
    // after a click (the tray icon) the section holds it itself, so no key presses a control the person
    // cannot see is focused (Space would send the first tile of Send), and Tab leads into the section. A
    // field to type in takes it either way.
    moveFocusOnTo(firstFocusIn(m_section), m_section);
}

QWidget* PopoverRoot::firstFocusIn(SectionView* section) const
{
    if (QWidget* first = section->initialFocusWidget())
        return first;
    const QList<QWidget*> stops = tabStops();
    return stops.isEmpty() ? nullptr : stops.first();
}

OverlayHost* PopoverRoot::presentingOverlay() const
{
    // An overlay may sit over the whole popover or over one section.
    for (OverlayHost* overlays : findChildren<OverlayHost*>())
        if (overlays->isPresenting() && overlays->isVisibleTo(this))
            return overlays;
    return nullptr;
}

QList<QWidget*> PopoverRoot::tabStops() const
{
    // A presented overlay is modal: what lies under it is out of reach.
    if (const OverlayHost* overlays = presentingOverlay())
        return overlays->tabStops();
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
    if (OverlayHost* overlays = presentingOverlay())
        return overlays->moveFocus(next);
    const QList<QWidget*> stops = tabStops();
    if (stops.isEmpty())
        return QWidget::focusNextPrevChild(next);
    QWidget* focused = window()->focusWidget();
    // The section holding the focus itself with nothing in it to press: Tab goes on past it, to the tab bar,
    // and Shift+Tab back to the header, as they would from its last or first control.
    if (m_section && focused == m_section && tabStopsWithin(m_section).isEmpty()) {
        const qsizetype header =
            m_header && m_header->isVisibleTo(this) ? tabStopsWithin(m_header).size() : 0;
        QWidget* target = next ? (header < stops.size() ? stops.at(header) : stops.first())
                               : (header > 0 ? stops.at(header - 1) : stops.last());
        target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    // Qt asks here as well when a control is disabled or hidden under the focus (a button pressed into its
    // busy state, a page left): the focus then stays beside it, in its own part.
    stepFocus(stops, focused, this, next);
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
    keepOverlaysOnTop();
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
