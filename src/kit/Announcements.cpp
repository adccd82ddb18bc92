#include "kit/Announcements.h"

#include "kit/Accessibility.h"

#include <QAccessible>
#include <QEvent>

namespace {

constexpr const char* announcerName = "kitAnnouncer";

kit_announcements::Speaker& currentSpeaker()
{
    static kit_announcements::Speaker speaker;
    return speaker;
}

// The window's notification element. It lies in a corner, one point square, under everything, and paints
// nothing. It shows only while its last notice is current: it goes when its window hides, so reopening the
// window does not say an old notice again.
class Announcer final : public AccessibleElement
{
public:
    explicit Announcer(QWidget* window) : AccessibleElement(QAccessible::Notification, window)
    {
        setObjectName(QLatin1String(announcerName));
        setGeometry(0, 0, 1, 1);
        window->installEventFilter(this);
    }

    void say(const QString& text)
    {
        // Hidden first, so a screen reader sees it appear again even when the same words come twice.
        hide();
        setName(text);
        lower();
        show();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::Hide)
            hide();
        return AccessibleElement::eventFilter(watched, event);
    }
};

Announcer* findAnnouncer(const QWidget* window)
{
    return window ? window->findChild<Announcer*>(QLatin1String(announcerName), Qt::FindDirectChildrenOnly)
                  : nullptr;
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
    QWidget* window = source->window();
    // Nobody hears a window that is not on screen.
    if (!window->isVisible())
        return;
    Announcer* announcer = findAnnouncer(window);
    if (!announcer)
        announcer = new Announcer(window);
    announcer->say(text);
}

QWidget* kit_announcements::announcerOf(const QWidget* window)
{
    return findAnnouncer(window);
}

kit_announcements::Speaker kit_announcements::setSpeaker(Speaker speaker)
{
    return std::exchange(currentSpeaker(), std::move(speaker));
}
