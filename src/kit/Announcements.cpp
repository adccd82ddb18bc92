#include "kit/Announcements.h"

#include <QAccessible>

namespace {

kit_announcements::Speaker& currentSpeaker()
{
    static kit_announcements::Speaker speaker;
    return speaker;
}

} // namespace

void kit_announcements::announce(QWidget* source, const QString& text)
{
    if (!source || text.isEmpty())
        return;
    if (const Speaker& speaker = currentSpeaker()) {
        speaker(source, text);
        return;
    }
    QAccessibleEvent alert(source, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

kit_announcements::Speaker kit_announcements::setSpeaker(Speaker speaker)
{
    return std::exchange(currentSpeaker(), std::move(speaker));
}
