/*
 * Keeps one raw JSON text per kind of record and joins them into a complete room snapshot. The
 * single records are plain constants, so a test can decode one alone, change part of it by text
 * replacement, or splice it into a larger frame. The snapshot function reuses those constants, so
 * a piece reads the same alone and inside the snapshot. Tests look up fragments by their exact
 * spelling, so key order and spacing matter as well as values.
 */
#pragma once

// Real-looking wire records, as the server writes them (whole-second dates, every key in its own spelling),
// shared by the coding tests and the hostile-input tests.
#include <QByteArray>
#include <QString>

namespace wireframes {

inline const char* const member = R"({"id":"acc-1","displayName":"Robin","credits":3})";
inline const char* const message =
    R"({"id":"msg-1","idempotencyKey":"6C1F3C9E-8B9A-4C1D-9A4B-3E2F1D0C9B8A","definitionId":"builtin-cheemi",)"
    R"("senderId":"acc-1","recipientId":"acc-2","text":"feelin cheemi","emoji":"👀","sentAt":"2024-05-01T12:00:00Z"})";
inline const char* const imageMessage =
    R"({"id":"msg-2","idempotencyKey":"K2","definitionId":"def-9","senderId":"acc-2","recipientId":"acc-1",)"
    R"("text":"look","emoji":"","image":{"id":"img-1","contentType":"image/png","width":256,"height":128,)"
    R"("byteCount":20480},"sentAt":"2024-05-01T12:01:00Z","readAt":"2024-05-01T12:05:00Z","stickerId":"st-1",)"
    R"("effectId":"fx-sparkle"})";
inline const char* const definition =
    R"({"id":"def-9","creatorId":"acc-2","text":"look","emoji":"","image":{"id":"img-1","contentType":"image/png",)"
    R"("width":256,"height":128,"byteCount":20480},"createdAt":"2024-04-30T08:00:00Z"})";
inline const char* const daily =
    R"({"dayKey":"2024-05-01","prompt":{"id":"p-7","question":"Best snack?","choices":[)"
    R"({"id":"c1","text":"Chips","emoji":"🥔"},{"id":"c2","text":"Fruit","emoji":"🍓"}]},"partnerResponded":true,)"
    R"("revealedAnswers":[{"memberId":"acc-1","choiceId":"c1"},{"memberId":"acc-2","choiceId":"c2"}],)"
    R"("capsules":2,"ownChoiceId":"c1"})";
// The capsule count is 1 here and 2 in the daily record, so a replacement of "capsules":1, changes
// collections and leaves the daily count alone.
inline const char* const collection =
    R"({"inventory":{"st-1":{"stickerId":"st-1","copies":2,"unlockedAt":"2024-04-20T10:00:00Z"}},"capsules":1,)"
    R"("totalPulls":5,"pullsSinceNew":1,"pullsSinceRare":4,"pinnedStickerIds":["st-1"],"mascotStickerId":"st-1"})";
inline const char* const catalogItem =
    R"({"id":"st-1","title":"Moon Toast","text":"crispy at night","emoji":"🌙","rarity":"rare",)"
    R"("assetName":"moon-toast","effectId":"fx-glow"})";
// Only the second mood ends in "revision":2}, which lets a test address that number by its text.
inline const char* const moods =
    R"([{"memberId":"acc-1","mood":"chill","updatedAt":"2024-05-01T09:00:00Z","revision":4},)"
    R"({"memberId":"acc-2","mood":"excited","updatedAt":"2024-05-01T09:30:00Z","revision":2}])";

inline QByteArray snapshotJson()
{
    // The message list must stay directly before "daily": tests cut the list out between
    // "messages":[ and ],"daily". Starting with a QByteArray makes each + join bytes instead of
    // adding pointers.
    return QByteArray(R"({"protocolVersion":1,"capabilities":["daily-zuv-v1","mood-v1"],"stateVersion":12,)"
                      R"("roomCode":"ABCD2345","members":[)") +
           member + R"(,{"id":"acc-2","displayName":"Sam","credits":1}],"definitions":[)" + definition +
           R"(],"messages":[)" + message + "," + imageMessage + R"(],"daily":)" + daily +
           R"(,"stickerCatalog":[)" + catalogItem + R"(],"stickerCollection":)" + collection +
           R"(,"moods":)" + moods + R"(,"definitionStats":{"builtin-cheemi":{"partnerUseCount":3}}})";
}

} // namespace wireframes
