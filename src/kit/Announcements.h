#pragma once

#include <QString>
#include <QWidget>

#include <functional>

// Spoken notices: a toast, a result a person waits for, what the machine is doing. Qt 6.4 has no
// announcement event, and screen readers on this desktop do not read an alert about a Qt widget; what they
// do read is a notification that appears. So each window has one announcer: an element with the
// notification role, named with the notice, that appears (again) each time a notice is said. Tests put a
// recorder in its place.
namespace kit_announcements {

using Speaker = std::function<void(QWidget* source, const QString& text)>;

// Says `text` on behalf of `source` (the widget the notice is about), through its window's announcer.
void announce(QWidget* source, const QString& text);

// The announcer of `window`, none until something was said there.
QWidget* announcerOf(const QWidget* window);

// Replaces how notices are said; an empty speaker brings back the announcer. Returns the one before.
Speaker setSpeaker(Speaker speaker);

} // namespace kit_announcements
