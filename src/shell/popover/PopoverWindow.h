#pragma once

#include <QWidget>

#include <functional>

// The popover's top-level window: frameless, 390 by 570, a popup so that a click anywhere else closes it
// (also without a window manager). `keepOpenOnOutsideClick` can veto that close, for the emoji palette's
// grace.
class PopoverWindow : public QWidget
{
    Q_OBJECT

public:
    explicit PopoverWindow(QWidget* parent = nullptr);

    // Takes ownership of the content and fills the window with it.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

    void setKeepOpenOnOutsideClick(std::function<bool()> predicate) { m_keepOpen = std::move(predicate); }

    // While hidden: gives back the native window and its backing store; showing again makes new ones.
    void releaseNativeWindow();

Q_SIGNALS:
    // The window is closing, however it closes.
    void closing();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* m_content = nullptr;
    std::function<bool()> m_keepOpen;
};
