#pragma once

#include <QString>
#include <QWidget>

#include <functional>

// Spoken notices: a toast, a result a person waits for. Qt 6.4 has no announcement event, so a notice is said
// as an alert about the widget that shows it (QAccessible::Alert), which screen readers speak at once. Tests
// put a recorder in its place.
namespace kit_announcements {

using Speaker = std::function<void(QWidget* source, const QString& text)>;

// Says `text` about `source` (a widget that shows it, with the alert role).
void announce(QWidget* source, const QString& text);

// Replaces how notices are said; an empty speaker brings back the alert. Returns the one before.
Speaker setSpeaker(Speaker speaker);

} // namespace kit_announcements
