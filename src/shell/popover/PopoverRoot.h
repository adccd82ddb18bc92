#pragma once

#include "model/ModelValues.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>

class AppModel;
class ToastView;

// The popover's content: the background, the header, the selected section, the tab bar (not in the pair
// section) and the current toast floating above the bottom edge. The create section is the editor under a
// button that leads back to the send section. It keeps no state of its own: it follows the model's selected
// section and toast. The header, the tab bar and each section come from factories, so each screen plugs in
// where it is built; a section without one shows a plain notice instead.
class PopoverRoot : public QWidget
{
    Q_OBJECT

public:
    using WidgetFactory = std::function<QWidget*(AppModel& model, QWidget* parent)>;

    struct Parts
    {
        WidgetFactory header;
        WidgetFactory tabBar;
        std::map<AppSection, WidgetFactory> sections;
    };

    // Layout in points.
    static constexpr QMargins headerPadding{18, 17, 18, 12};
    static constexpr QMargins tabBarPadding{14, 11, 14, 11};
    static constexpr int toastSideInset = 20;
    static constexpr int toastBottomInset = 74;
    static constexpr int toastBottomInsetInPair = 18;
    // Around the create section's "Back to Send" row.
    static constexpr QMargins backRowPadding{18, 0, 18, 4};
    static constexpr qreal backRowSpacing = 4;

    PopoverRoot(AppModel& model, Parts parts, QWidget* parent = nullptr);

    QWidget* sectionWidget() const { return m_section; }
    QWidget* tabBarWidget() const { return m_tabBar; }
    ToastView* toastView() const { return m_toast; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showSection();
    void showToast();
    void layoutChildren();

    AppModel& m_model;
    Parts m_parts;
    QPointer<QWidget> m_header;
    QPointer<QWidget> m_tabBar;
    QPointer<QWidget> m_section;
    std::optional<AppSection> m_shownSection;
    ToastView* m_toast = nullptr;
};
