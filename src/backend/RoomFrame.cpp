#include "RoomFrame.h"

#include "BackendConfiguration.h"

#include "domain/json/Json.h"

#include <QJsonDocument>
#include <QJsonObject>

RoomFrame readRoomFrame(const QByteArray& bytes, const QList<RorazodovMessage>& heldMessages)
{
    RoomFrame frame;
    frame.bytes = bytes.size();
    // Parsed once: what kind of message it says it is decides what happens to it.
    const json::ParsedText parsed(bytes);
    frame.snapshot = parsed.document().object().value(QStringLiteral("type")).toString() == u"snapshot";
    // Only a snapshot may be large; anything else this large is not an event of a room, and nothing of it is
    // decoded or kept.
    if (bytes.size() > maxEventBytes && !frame.snapshot) {
        frame.oversized = true;
        return frame;
    }
    const json::HeldList<RorazodovMessage> sharing(heldMessages);
    frame.event = json::decodeParsed<BackendEvent>(parsed);
    return frame;
}
