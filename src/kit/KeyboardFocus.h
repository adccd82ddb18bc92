#pragma once

#include <QList>
#include <QObject>
#include <QRectF>
#include <QWidget>

class QKeyEvent;
class QWheelEvent;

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

// Moves the focus on after an action that brought a new page or section: onto `next`, the control a person
// uses next there, with its ring, when the keyboard was used last. After a pointer's press the focus goes to
// `page` instead, which holds it and shows nothing: a key then presses no control the person cannot see is
// focused, and Tab goes on from there into the page. A field to type in (`next` takes text) takes the focus
// either way, with its caret showing where the words go; so does `next` where `page` cannot hold the focus.
void moveFocusOnTo(QWidget* next, QWidget* page);

// The order a page is read in: line by line from the top, each line from the left. Boxes whose heights
// overlap by at least half the smaller height stand on one line. Gives the indices of `boxes` in that order.
QList<int> readingOrder(const QList<QRectF>& boxes);

// The reading order with the boxes at `group` (indices of `boxes`) read together, in the order given: before
// the first other box whose middle lies lower than the group's top (figures standing side by side, tall
// enough to share a line with smaller things beside them).
QList<int> readingOrderWithGroup(const QList<QRectF>& boxes, const QList<int>& group);

// Whether a key asks for the focused control's context menu: the Menu key, or Shift+F10 where a keyboard has
// none.
bool isContextMenuKey(const QKeyEvent& event);

// Whether the keyboard focus is on `widget` or on one of its children.
bool holdsFocusWithin(const QWidget* widget);

// Hands a wheel turned over `from` to the scrolled page around it (the nearest scroll view's viewport); false
// when it lies on no scrolled page.
bool passWheelToPage(const QWidget* from, const QWheelEvent& event);

// Makes a wheel over a control that holds a value (a menu picker, a slider, a number box) change the value
// only while the control has the keyboard focus; otherwise the wheel goes on to what is around it, so a page
// scrolled with the wheel scrolls on under the pointer instead of changing a setting it passes over. Nor
// does a wheel give the control the focus.
void wheelChangesOnlyWithFocus(QWidget* control);

// Makes Tab visit `widgets` in the order given (those that are null are left out): one chain, written once.
void chainTabOrder(const QList<QWidget*>& widgets);

// Whether the person's last press came from the keyboard rather than a pointer: a focus the program moves
// then shows its ring, as it would after Tab.
class InputModality : public QObject
{
    Q_OBJECT

public:
    // Watches the application's input from its first use on.
    static InputModality& shared();

    bool lastInputWasKeyboard() const { return m_keyboard; }
    // Whether a pointer's button is held now (between a press and its release).
    bool pointerIsDown() const { return m_pointerDown; }
    // The reason to give a focus the program moves now: a keyboard one (the ring shows) after a key press.
    Qt::FocusReason focusReason() const;
    // For a test: as if the last press had come from the keyboard or a pointer.
    void setLastInputWasKeyboard(bool keyboard) { m_keyboard = keyboard; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    InputModality();

    bool m_keyboard = false;
    bool m_pointerDown = false;
};
