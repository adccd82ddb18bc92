#pragma once

#include <QList>
#include <QObject>
#include <QRectF>
#include <QWidget>

// Where the keyboard focus goes when the program, not Tab, moves it: a control that opens or closes a layer,
// a control that goes away under the focus. The focus then stays near where the person was, and shows its
// ring only to someone who is using the keyboard.

// The widgets under `part` (itself included) that Tab stops at, in the order of the window's focus chain:
// shown, enabled, taking the focus by Tab, and not handing it to a proxy.
QList<QWidget*> tabStopsWithin(const QWidget* part);

// Whether the focus may be given to `widget` (shown, enabled, in a window).
bool canHoldFocus(const QWidget* widget);

// Where the focus goes from `from`, which can no longer hold it (it was disabled or hidden, or it is no
// stop): the first of `stops` after it in the focus chain within the smallest part around it that holds any
// of them, so a button that goes away leaves the focus in its own section. Nothing when `stops` is empty.
QWidget* nearestStop(const QList<QWidget*>& stops, const QWidget* from);

// Moves the focus one Tab (next) or Shift+Tab along `stops` from `focused`, as seen from `part` (the widget
// whose Tab handling asks): from a stop to the next one round; from a widget of the part that can no longer
// hold the focus (Qt passing it on as a control is disabled or hidden under it) to the stop nearest to it,
// with a ring only for a keyboard user; from a container of the part that holds the focus between controls,
// on from where it lies; from anywhere else, to the first or the last stop. Nothing when `stops` is empty.
void stepFocus(const QList<QWidget*>& stops, QWidget* focused, const QWidget* part, bool next);

// The order a page is read in: line by line from the top, each line from the left. Boxes whose heights
// overlap by at least half the smaller height stand on one line. Gives the indices of `boxes` in that order.
QList<int> readingOrder(const QList<QRectF>& boxes);

// Makes Tab visit `widgets` in the order they are read in, each at its place in `places` (one per widget,
// in any one coordinate system): where widgets move about, Tab still goes from the top down.
void setTabOrderAsRead(const QList<QWidget*>& widgets, const QList<QRectF>& places);

// Whether the person's last press came from the keyboard rather than a pointer: a focus the program moves
// then shows its ring, as it would after Tab.
class InputModality : public QObject
{
    Q_OBJECT

public:
    // Watches the application's input from its first use on.
    static InputModality& shared();

    // The reason to give a focus the program moves now: a keyboard one (the ring shows) after a key press.
    Qt::FocusReason focusReason() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    InputModality();

    bool m_keyboard = false;
};
