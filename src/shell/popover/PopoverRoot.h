#pragma once

#include "model/ModelValues.h"
#include "screens/section/SectionView.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>

class AppModel;
class OverlayHost;
class ToastView;

// The popover's content: the background, the header, the selected section, the tab bar (not in the pair
// section) and the current toast floating above the bottom edge. It keeps no state of its own: it follows the
// model's selected section and toast. The header, the tab bar and each section come from factories, so each
// screen plugs in where it is built; a section without one shows a plain notice instead. Every section gets
// the same context and hears when it is left and when the popover hides or shows again.
class PopoverRoot : public QWidget
{
    Q_OBJECT

public:
    using WidgetFactory = std::function<QWidget*(AppModel& model, QWidget* parent)>;

    struct Parts
    {
        WidgetFactory header;
        WidgetFactory tabBar;
        std::map<AppSection, SectionFactory> sections;
        // What every section gets besides the model. The root fills in what is left empty: the model's
        // clock, Qt's timers, the desktop's file dialog.
        SectionContext context;
        // Starts, off the main thread, what a section's first frame needs and would otherwise wait for, so
        // the person who goes to it finds it ready: asked once the application is idle after launch (the
        // popover not yet built, `shown` null) and as the popover opens, with the section it shows. `ratio`:
        // device pixels a point where the popover shows.
        std::function<void(AppModel& model, qreal ratio, const SectionView* shown)> prepareAhead;
    };

    // Layout in points.
    static constexpr QMargins headerPadding{18, 17, 18, 12};
    static constexpr QMargins tabBarPadding{14, 11, 14, 11};
    static constexpr int toastSideInset = 20;
    static constexpr int toastBottomInset = 74;
    static constexpr int toastBottomInsetInPair = 18;
    static constexpr qreal edgeWidth = 1;
    PopoverRoot(AppModel& model, Parts parts, QWidget* parent = nullptr);

    // The frame around a section: the tab bar shows under every section but the pair section, which has no
    // tab; the toast rests lower there, where no tab bar is in its way.
    static bool showsTabBar(AppSection section) { return section != AppSection::pair; }
    static int toastInsetFromBottom(AppSection section)
    {
        return showsTabBar(section) ? toastBottomInset : toastBottomInsetInPair;
    }

    SectionView* sectionWidget() const { return m_section; }
    const SectionContext& sectionContext() const { return m_context; }

    // The popover window opened or closed: the shown section hears of it, and on opening its first control
    // takes the keyboard focus.
    void popoverShown();
    void popoverHidden();
    bool isPopoverShown() const { return m_popoverShown; }
    QWidget* headerWidget() const { return m_header; }
    QWidget* tabBarWidget() const { return m_tabBar; }
    ToastView* toastView() const { return m_toast; }

    // A hairline along the edge, where the root is the popover window's whole content: without it the
    // popover's wallpaper runs into whatever window lies behind it.
    void setDrawsEdge(bool drawsEdge);
    bool drawsEdge() const { return m_drawsEdge; }

    // Where Tab stops, in reading order: the header's controls, the section's, then the tab bar's; while an
    // overlay is presented over the popover, only its own. Each part keeps its own order within.
    QList<QWidget*> tabStops() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Tab and Shift+Tab anywhere inside follow tabStops(), whatever order the parts were built in.
    bool focusNextPrevChild(bool next) override;

private:
    void showSection();
    // The focus followed the person into a section that has no control yet: held by the section, it goes on
    // to the first control as soon as there is one.
    void holdFocusUntilFirstControl();
    // Raises the overlays presented over the whole popover above the parts built or raised since.
    void keepOverlaysOnTop();
    // The overlay that has the keyboard now, over the popover or over its section.
    OverlayHost* presentingOverlay() const;
    // The control a section starts on: its own choice, else the first stop anywhere.
    QWidget* firstFocusIn(SectionView* section) const;
    SectionView* buildSection(AppSection section);
    void showToast();
    void layoutChildren();

    AppModel& m_model;
    Parts m_parts;
    SectionContext m_context;
    QPointer<QWidget> m_header;
    QPointer<QWidget> m_tabBar;
    QPointer<SectionView> m_section;
    bool m_popoverShown = false;
    bool m_drawsEdge = false;
    std::optional<AppSection> m_shownSection;
    ToastView* m_toast = nullptr;
};
