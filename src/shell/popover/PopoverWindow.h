#pragma once

#include <QWidget>

#include <functional>

// The popover's top-level window: frameless, 390 by 570 unless a small work area makes it shorter, closed by
// a click anywhere else. Beside a window manager it is an always-on-top tool window that takes the focus and
// closes when the focus moves to another window, so the click that moved it reaches what it was aimed at;
// without one it is a popup, which holds the pointer to see that click (and swallows it). So it is as an X
// client of a Wayland compositor's Xwayland: the compositor manages the X windows, but places the ones it
// manages where it likes (in the middle of the screen); a popup, which no window manager manages, opens where
// it is put, by the icon, and the compositor gives it the keyboard. `keepOpenOnOutsideClick` can veto that
// close, for the emoji palette's grace. Where a compositor blends windows it casts a soft shadow: the window
// is translucent and larger than its content by the shadow's reach, and a click on the shadow closes it as
// one elsewhere.
class PopoverWindow : public QWidget
{
    Q_OBJECT

public:
    // How a click elsewhere closes the window.
    enum class Dismissal { grabsThePointer, losesTheFocus };

    explicit PopoverWindow(QWidget* parent = nullptr);

    // Takes effect at once while hidden; a shown window keeps its way until it is hidden.
    void setDismissal(Dismissal dismissal);
    Dismissal dismissal() const { return m_dismissal; }
    static Qt::WindowFlags windowFlagsFor(Dismissal dismissal);
    // `windowManager`: whether a window manager looks after the windows; `xwayland`: whether it is a Wayland
    // compositor's, looking after the windows of its Xwayland.
    static Dismissal dismissalFor(bool windowManager, bool xwayland);

    // Takes effect at once while hidden; a shown window keeps its look until it is hidden.
    void setShadowed(bool shadowed);
    bool isShadowed() const { return m_shadowed; }
    // How far the window reaches beyond its content on each side: the shadow's room, none without one.
    QMargins shadowMargins() const;
    // The shadow's reach for the popover's shadow, rounded out to whole points.
    static QMargins shadowReach();
    // Moves and sizes the window so that its content covers `content` on the screen.
    void setContentGeometry(const QRect& content);
    // The content's rectangle in the window.
    QRect contentRect() const;

    // Takes ownership of the content and fills the window with it.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

    void setKeepOpenOnOutsideClick(std::function<bool()> predicate) { m_keepOpen = std::move(predicate); }

    // While hidden: gives back the native window and its backing store; showing again makes new ones.
    void releaseNativeWindow();

Q_SIGNALS:
    // The window is closing, however it closes.
    void closing();
    // Beside a window manager: the focus went to another window, and the window is about to close for it.
    void focusLeft();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Tells assistive technologies again which control holds the focus.
    void sayFocus();

    QWidget* m_content = nullptr;
    std::function<bool()> m_keepOpen;
    Dismissal m_dismissal = Dismissal::grabsThePointer;
    bool m_shadowed = false;
    QSize m_contentSize;
    // Whether the window has had the focus since it was last shown.
    bool m_activeSinceShown = false;
};
