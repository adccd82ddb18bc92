#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <QWindow>

// A shown window that only its test draws, at the pixel ratio the test names (QWidget::render into an image
// of that ratio). The offscreen platform's window is 1x and would paint the widget itself whenever the event
// loop turns; a machine scene painted at 1x and 2x by turns starts a preparation for each ratio in turn, each
// stopping the other's, and a 2x picture is then drawn afresh or from cached images the main thread made,
// never from what a worker prepared, as it is on a screen of one ratio.
class PaintedByHand : public QObject
{
public:
    // Call before the widget is shown; the filter goes with the widget.
    static void install(QWidget* window)
    {
        auto* filter = new PaintedByHand(window);
        window->winId();
        window->windowHandle()->installEventFilter(filter);
        window->installEventFilter(filter);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Expose:
        case QEvent::UpdateRequest:
        case QEvent::UpdateLater:
            return true;
        default:
            return false;
        }
    }

private:
    using QObject::QObject;
};
