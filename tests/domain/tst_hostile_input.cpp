// Decoding meets whatever a socket, a server or a damaged state file hands it. Whatever that is, it must come
// back as the record or as an error that names where the problem sits: never a crash, never an exception that
// escapes, never a record that reads differently once written again.
#include "WireFrames.h"
#include "domain/json/Json.h"
#include "domain/records/BackendMessages.h"
#include "domain/records/StoredState.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>

#include <functional>
#include <variant>

namespace {

using namespace wireframes;

// A frame that carries every key the event record knows, each with a real-looking value, so that every
// position of the record is reached by the sweeps below.
QByteArray everyEventField()
{
    // The definition is written out here because it needs archivedAt, stickerId and effectId,
    // which the shared one lacks. The moods and the collection appear twice, first in the snapshot
    // and then in the event itself; the large-integer tests depend on that order. The fraction in
    // readAt is there to be lost on the first write.
    return QByteArray(R"({"type":"error","requestID":"R-1","stateVersion":18,"snapshot":)") + snapshotJson() +
           R"(,"message":)" + imageMessage + R"(,"definition":)" +
           R"({"id":"def-10","creatorId":"acc-1","text":"moon","emoji":"🌙","createdAt":"2024-04-30T08:00:00Z",)"
           R"("archivedAt":"2024-05-02T08:00:00Z","stickerId":"st-1","effectId":"fx-glow"})" +
           R"(,"member":)" + member + R"(,"daily":)" + daily + R"(,"pull":{"sticker":)" + catalogItem +
           R"(,"copies":2,"finish":"holo","isNew":false},"stickerCollection":)" + collection +
           R"(,"moods":)" + moods +
           R"(,"messageIDs":["msg-1","msg-2"],"accountID":"acc-2","presence":"away",)"
           R"("readAt":"2024-05-01T12:05:00.250Z","code":"rate_limited","error":"Slow down",)"
           R"("retryAfterSeconds":30})";
}

// A state file with a room and an outbox entry that carries every key the action record knows.
QByteArray fullStateFile()
{
    // Action keys end in ID where message keys end in Id. The spelling has to match what the
    // decoder reads: a misspelt key would be ignored, and the sweep would then see a wrong value
    // decode without an error.
    return QByteArray(R"({"snapshot":)") + snapshotJson() +
           R"(,"pendingActions":[{"requestID":"6C1F3C9E-8B9A-4C1D-9A4B-3E2F1D0C9B8A","type":"updateMood",)"
           R"("templateID":"builtin-cozy","text":"hi","emoji":"👋","imageID":"img-1","messageIDs":["msg-1"],)"
           R"("choiceID":"c1","pinnedStickerIDs":["st-1"],"mascotStickerID":"st-1","mood":"sad",)"
           R"("presence":"online"}],"localDisplayName":"Robin"})";
}

// The expiry is a plain number, not a date text, so the sweep holds it to the rule for 64-bit
// integers.
const char* const credentialsFile =
    R"({"serverURL":"https://api.example.org","roomCode":"ABCD2345","accountID":"acc-1",)"
    R"("email":"robin@example.org","token":"tok-123","expiresAtMilliseconds":1893456000000})";

const char* const invitePreview = R"({"roomCode":"ABCD2345","inviterDisplayName":"Robin","available":true})";

// How a decode ended: an error, or a record that survives writing and reading again.
struct Outcome
{
    // An exception leaves error empty, so only this flag tells a throw from a successful decode.
    bool threw = false;
    // Starts as true so that a refused frame, which has nothing to write back, does not count as a
    // failed round trip.
    bool roundTrips = true;
    std::optional<DecodeError> error;
};

// Each record type gives its own plain function with the same signature, which is what lets frames
// of different types share one list and one loop.
template <class T> Outcome decodeOutcome(const QByteArray& bytes)
{
    Outcome outcome;
    try {
        const Decoded<T> decoded = json::decode<T>(bytes);
        if (!decoded.ok()) {
            outcome.error = decoded.error();
            return outcome;
        }
        // The first write may lose what the format does not keep (a date's fraction); from then on writing
        // and reading change nothing.
        const QByteArray written = json::encode(decoded.value());
        const Decoded<T> again = json::decode<T>(written);
        // A second decode that fails counts as a failed round trip too. For example, a readAt of
        // 12:05:00.250Z is written as 12:05:00Z, and that text must read and write as itself.
        outcome.roundTrips = again.ok() && json::encode(again.value()) == written;
    } catch (...) {
        outcome.threw = true;
    }
    return outcome;
}

using Decoder = std::function<Outcome(const QByteArray&)>;

struct Frame
{
    const char* name;
    QByteArray bytes;
    Decoder decode;
};

// Builds a new list on each call, in a fixed order. The sweep passes only an index from its _data
// slot to its test slot, so that order is what links a row's name to its frame.
QList<Frame> frames()
{
    return {{"event with every field", everyEventField(), decodeOutcome<BackendEvent>},
            {"state file", fullStateFile(), decodeOutcome<CachedState>},
            {"credentials", credentialsFile, decodeOutcome<BackendCredentials>},
            {"invite preview", invitePreview, decodeOutcome<InvitePreview>}};
}

// One place in a JSON tree: the steps from the root and the path text a decode error would name.
using Step = std::variant<QString, qsizetype>;
// The steps are used to edit the tree and the path to check the error, so both must describe the
// same place. The type is the one the value has in the undamaged frame.
struct Position
{
    QList<Step> steps;
    QString path;
    QJsonValue::Type type;
};

// Walks the tree depth first and adds a container before its contents. The path grows the way
// decode errors spell it: "snapshot", then "snapshot.messages", then "snapshot.messages[1]", then
// "snapshot.messages[1].image".
void collectPositions(const QJsonValue& value, const QList<Step>& steps, const QString& path,
                      QList<Position>& out)
{
    // The root has no steps and is left out: it has no path to name, and the replacement code
    // needs an object at the top.
    if (!steps.isEmpty())
        out.append({steps, path, value.type()});
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        // An empty path means the root, whose keys get no dot in front. Each call receives its own
        // copy of the steps, so siblings do not see each other's.
        for (auto it = object.begin(); it != object.end(); ++it)
            collectPositions(it.value(), QList<Step>(steps) << it.key(),
                             path.isEmpty() ? it.key() : path + u'.' + it.key(), out);
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i)
            collectPositions(array.at(i), QList<Step>(steps) << i, path + u'[' + QString::number(i) + u']',
                             out);
    }
}

// Qt's JSON values are copies, not references, so each level takes its child out, changes it and
// puts it back. For moods, 1, revision the calls go through an object, an array and an object, and
// at depth 3 the replacement itself is returned.
QJsonValue replacedAt(const QJsonValue& value, const QList<Step>& steps, qsizetype depth,
                      const QJsonValue& with)
{
    if (depth == steps.size())
        return with;
    const Step& step = steps.at(depth);
    if (const QString* key = std::get_if<QString>(&step)) {
        QJsonObject object = value.toObject();
        // Inserting under a key that exists overwrites its value, so the object keeps the same set
        // of keys.
        object.insert(*key, replacedAt(object.value(*key), steps, depth + 1, with));
        return object;
    }
    const qsizetype index = std::get<qsizetype>(step);
    QJsonArray array = value.toArray();
    array.replace(index, replacedAt(array.at(index), steps, depth + 1, with));
    return array;
}

// The frame with the value at `position` replaced by the JSON text `replacement`, spliced in as text so that
// numbers the parsed tree could not hold (past 64 bits, past a double) reach the decoder as written.
QByteArray withReplacement(const QJsonObject& root, const Position& position, const QByteArray& replacement)
{
    // The marker has to be absent from the frames, and free of characters that JSON escapes, or
    // its quoted form would not be found again in the written text.
    static const QString marker = QStringLiteral("@@replaced@@");
    const QJsonValue marked = replacedAt(root, position.steps, 0, marker);
    // The quotes are replaced together with the marker, so 7 arrives as a number and not as "7".
    // Writing the tree out again also drops the frame's original spacing and key order.
    return QJsonDocument(marked.toObject())
        .toJson(QJsonDocument::Compact)
        .replace(QByteArray('"' + marker.toUtf8() + '"'), replacement);
}

// For example, '[', an empty inner text, ']' and depth 3 give [[[]]].
QByteArray nested(char open, const QByteArray& inner, char close, int depth)
{
    return QByteArray(depth, open) + inner + QByteArray(depth, close);
}

// {"id":{"id":...{"id":1}...}}
QByteArray deepObject(int depth)
{
    QByteArray text = "1";
    for (int i = 0; i < depth; ++i)
        text = R"({"id":)" + text + "}";
    return text;
}

struct Replacement
{
    const char* name;
    QByteArray text;
    QJsonValue::Type type;
};

QList<Replacement> replacements()
{
    // The numbers are picked for what a double would hide. Near 2^53 neighbouring doubles are 2
    // apart, so 9007199254740993.5 becomes a whole number once parsed and only its text shows the
    // fraction. The first of the large ones lies one below the smallest 64-bit integer. The two
    // deep values are nested 500 levels, which the parser still takes, so they test the decoder
    // and not the parser's limit.
    return {
        {"null", "null", QJsonValue::Null},
        {"true", "true", QJsonValue::Bool},
        {"small integer", "7", QJsonValue::Double},
        {"fraction", "0.5", QJsonValue::Double},
        {"past 64 bits", "-9223372036854775809", QJsonValue::Double},
        {"past 2^53 with a fraction", "9007199254740993.5", QJsonValue::Double},
        {"largest double", "1.7976931348623157e308", QJsonValue::Double},
        {"text", R"("ABCD2345")", QJsonValue::String},
        {"empty text", R"("")", QJsonValue::String},
        {"empty list", "[]", QJsonValue::Array},
        {"deep list", nested('[', "", ']', 500), QJsonValue::Array},
        {"empty object", "{}", QJsonValue::Object},
        {"deep object", deepObject(500), QJsonValue::Object},
    };
}

// The separator is part of the comparison because some keys begin with others: "message.id" lies
// within "message", but "messageIDs[0]" does not.
bool isWithin(const QString& path, const QString& position)
{
    return path == position || path.startsWith(position + u'.') || path.startsWith(position + u'[');
}

} // namespace

// Three sweeps damage the same four frames: by value, by byte and by length. The tables then fix
// the outcome for chosen texts, and the last tests compare two ways of reading the same data, from
// its own text and through the parser.
class TestHostileInput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void framesAreWhole()
    {
        // The sweeps start from frames that decode; otherwise every refusal below would prove nothing.
        for (const Frame& frame : frames()) {
            const Outcome outcome = frame.decode(frame.bytes);
            // The failure text may be built even when the check passes, so it has to test for an
            // error before describing one.
            QVERIFY2(!outcome.error, qPrintable(QString::fromLatin1(frame.name) + u": " +
                                                (outcome.error ? outcome.error->describe() : QString())));
            QVERIFY(outcome.roundTrips);
        }
    }

    // Every value of every frame, at every depth, swapped for values of every JSON type. Every key of these
    // frames is one the record reads and every number in them is an integer, so a value of another type
    // must fail exactly where it sits; null fails there or reads as absent; a value of the same type may
    // pass, and fails inside its own place when it does not.
    void everyValueSwappedForEveryKind_data()
    {
        QTest::addColumn<int>("frameIndex");
        const QList<Frame> all = frames();
        for (int i = 0; i < all.size(); ++i)
            QTest::newRow(all.at(i).name) << i;
    }
    void everyValueSwappedForEveryKind()
    {
        QFETCH(int, frameIndex);
        const Frame frame = frames().at(frameIndex);
        // The sweep edits the parsed tree and not the bytes, so each mutated frame is well-formed
        // JSON and a refusal comes from the record's own rules.
        const QJsonObject root = QJsonDocument::fromJson(frame.bytes).object();
        QList<Position> positions;
        collectPositions(root, {}, {}, positions);
        QVERIFY(!positions.isEmpty());

        int refused = 0;
        for (const Position& position : positions) {
            for (const Replacement& replacement : replacements()) {
                const QByteArray mutated = withReplacement(root, position, replacement.text);
                const Outcome outcome = frame.decode(mutated);
                const QString where = position.path + u" = " + QString::fromLatin1(replacement.name) + u": " +
                                      (outcome.error ? outcome.error->describe() : QStringLiteral("decoded"));
                // This comes first because after an exception the other fields still hold their
                // starting values and would look like success.
                QVERIFY2(!outcome.threw, qPrintable(where));
                QVERIFY2(outcome.roundTrips, qPrintable(where));

                const bool sameKind = replacement.type == position.type;
                // Null is handled before the comparison of kinds. The frames contain no null, so
                // it would otherwise count as a wrong kind and be required to fail, although an
                // optional value may read it as absent.
                if (replacement.type == QJsonValue::Null) {
                    if (outcome.error) {
                        QVERIFY2(outcome.error->path == position.path, qPrintable(where));
                        QCOMPARE(outcome.error->message, QStringLiteral("null where a value is required"));
                    }
                } else if (!sameKind) {
                    QVERIFY2(outcome.error, qPrintable(where));
                    // The path must be exact even for the deep list and the deep object: the
                    // mismatch is reported where the container starts, not somewhere inside it.
                    QVERIFY2(outcome.error->path == position.path, qPrintable(where));
                } else if (position.type == QJsonValue::Double) {
                    // Every number of these records is a 64-bit integer.
                    QCOMPARE(bool(outcome.error), replacement.text != "7");
                    // Of the five numbers only 7 is accepted. The other four have a fraction or
                    // lie outside 64 bits, and as a number has nothing inside it, the error must
                    // name the number's own place.
                    if (outcome.error)
                        QVERIFY2(outcome.error->path == position.path, qPrintable(where));
                } else if (outcome.error) {
                    // A value of the right kind can fail further in. An empty object in place of a
                    // message lacks required keys, and the error then names one of them below
                    // "message".
                    QVERIFY2(isWithin(outcome.error->path, position.path), qPrintable(where));
                }
                refused += outcome.error ? 1 : 0;
            }
        }
        // Guards against a sweep that passes without refusing much. Leaving null aside, a text,
        // list or object position must refuse 10 of the 13 values and a number or boolean 11, so 5
        // per position is well below what correct decoding gives.
        QVERIFY(refused > positions.size() * 5);
    }

    void damagedBytesNeverCrash()
    {
        // Bytes flipped at random places: most frames stop being JSON, some still parse with odd values.
        // Either way the answer is a record that writes back the same, or an error.
        const QByteArray alphabet = "{}[]\":,.-+eE0123456789tfnul\\ aZ";
        // The fixed seed gives the same damage on each run, so a failure can be repeated. Adding a
        // frame or changing a frame's length shifts the draws that follow.
        QRandomGenerator random(20241212);
        for (const Frame& frame : frames()) {
            int decoded = 0;
            for (int round = 0; round < 1500; ++round) {
                QByteArray damaged = frame.bytes;
                // One to four writes, since bounded(4) gives 0 to 3. Two of them can hit the same
                // byte, or write the byte that was already there, so a round may change less than
                // that or nothing.
                const int flips = 1 + int(random.bounded(4));
                for (int i = 0; i < flips; ++i)
                    damaged[random.bounded(damaged.size())] = alphabet.at(random.bounded(alphabet.size()));
                const Outcome outcome = frame.decode(damaged);
                // The damaged frame itself is the failure message, so the bytes that caused it can
                // be copied into a test of their own.
                QVERIFY2(!outcome.threw, damaged.constData());
                QVERIFY2(outcome.roundTrips, damaged.constData());
                decoded += outcome.error ? 0 : 1;
            }
            // Some damage lands inside texts and leaves a valid record; the sweep reached real decoding.
            QVERIFY2(decoded > 0, frame.name);
        }
    }

    void everyCutShortFrameIsRefused()
    {
        // A frame cut off anywhere (a half-written file, a dropped connection) is refused as a whole.
        for (const Frame& frame : frames()) {
            // Covers lengths from 0 to one byte short of the whole. Each frame ends with the brace
            // that closes its root, so each of these cuts leaves the object open.
            for (qsizetype length = 0; length < frame.bytes.size(); ++length) {
                const Outcome outcome = frame.decode(frame.bytes.first(length));
                QVERIFY(!outcome.threw);
                QVERIFY2(outcome.error, frame.bytes.first(length).constData());
            }
        }
    }

    // The error column holds only the start of the description. That lets a row ask for "not valid
    // JSON" without fixing the parser's own reason, and an empty text goes with the rows that
    // decode.
    void nestingAndSize_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<QString>("error");

        // Keys the record does not know are ignored, however deep they go, as long as the text is JSON.
        QTest::newRow("deep list under an unknown key")
            << QByteArray(R"({"type":"pong","extra":)") + nested('[', "", ']', 1000) + "}" << true << "";
        QTest::newRow("deep object under an unknown key")
            << QByteArray(R"({"type":"pong","extra":)") + deepObject(1000) + "}" << true << "";
        QTest::newRow("nesting past what the parser takes")
            << QByteArray(R"({"type":"pong","extra":)") + nested('[', "", ']', 100000) + "}" << false
            << "not valid JSON: too deeply nested document";
        // Both the depth and the missing brackets are wrong here, so the row does not say which of
        // the two is reported.
        QTest::newRow("unclosed nesting")
            << QByteArray(R"({"type":"pong","extra":)") + QByteArray(100000, '[') << false
            << "not valid JSON";
        // The kind of the value is judged before its contents, so 1000 levels of lists give one
        // error at "snapshot".
        QTest::newRow("deep list where a record belongs")
            << QByteArray(R"({"type":"snapshot","snapshot":)") + nested('[', "", ']', 1000) + "}" << false
            << "snapshot: expected an object, found an array";
        // The number follows JSON's grammar, but no double can hold it. The parser refuses it, so
        // the complaint is about the whole text and carries no path.
        QTest::newRow("number too large for a double")
            << QByteArray(R"({"type":"error","retryAfterSeconds":1e400})") << false << "not valid JSON";
        QTest::newRow("number with thousands of digits")
            << QByteArray(R"({"type":"error","retryAfterSeconds":)") + QByteArray(5000, '9') + "}" << false
            << "not valid JSON";
        QTest::newRow("exponent with thousands of digits")
            << QByteArray(R"({"type":"error","retryAfterSeconds":1e)") + QByteArray(5000, '9') + "}" << false
            << "not valid JSON";
        // 4 << 20 is 4194304, so the text is 4 MiB long and has to survive writing and reading
        // again as well.
        QTest::newRow("long text") << QByteArray(R"({"type":"error","error":")") + QByteArray(4 << 20, 'x') +
                                          "\"}"
                                   << true << "";
        // An ordinary literal, because \xff in a raw string would be four characters and not one
        // byte.
        QTest::newRow("invalid UTF-8")
            << QByteArray("{\"type\":\"pong\",\"accountID\":\"\xff\xfe\"}") << false << "not valid JSON";
        QTest::newRow("text after the object")
            << QByteArray(R"({"type":"pong"} {"type":"pong"})") << false << "not valid JSON";
        QTest::newRow("empty") << QByteArray() << false << "not valid JSON";
        // Valid JSON by the current standard, but Qt's parser wants an object or a list at the
        // top. The list in the next row gets past the parser and is refused by the decoder
        // instead, with a different message.
        QTest::newRow("a bare string") << QByteArray(R"("pong")") << false << "not valid JSON";
        QTest::newRow("a list of frames")
            << QByteArray(R"([{"type":"pong"}])") << false << "expected a JSON object";
        QTest::newRow("a NUL in a text")
            << QByteArray(R"({"type":"pong","accountID":"a\u0000b"})") << true << "";
        // The first number does not fit 64 bits but is replaced by the second, so a check that
        // goes back to the text must skip it. The next row swaps the two and has to fail.
        QTest::newRow("a repeated key: the last one counts")
            << QByteArray(R"({"type":"pong","retryAfterSeconds":-9223372036854775809,"retryAfterSeconds":5})")
            << true << "";
        QTest::newRow("a repeated key: the last one is refused")
            << QByteArray(R"({"type":"pong","retryAfterSeconds":5,"retryAfterSeconds":-9223372036854775809})")
            << false << "retryAfterSeconds: expected a 64-bit integer, found -9223372036854775809";
        QTest::newRow("a key written with escapes is the same key")
            << QByteArray(R"({"type":"pong","retry\u0041fterSeconds":9223372036854775808})") << false
            << "retryAfterSeconds: expected a 64-bit integer, found 9223372036854775808";
        QTest::newRow("spaces and line breaks around a large number")
            << QByteArray("{ \"type\" : \"pong\" ,\n\t\"retryAfterSeconds\" :\r\n 9223372036854775807 \n}")
            << true << "";
    }
    void nestingAndSize()
    {
        QFETCH(QByteArray, frame);
        QFETCH(bool, decodes);
        QFETCH(QString, error);
        const Outcome outcome = decodeOutcome<BackendEvent>(frame);
        QVERIFY(!outcome.threw);
        // Holds for refused frames as well, since the flag keeps its starting value when there is
        // no record to write.
        QVERIFY(outcome.roundTrips);
        QCOMPARE(!outcome.error, decodes);
        if (outcome.error)
            QVERIFY2(outcome.error->describe().startsWith(error), qPrintable(outcome.error->describe()));
    }

    void largeIntegersAreFoundAtAnyDepth()
    {
        // The integer check goes back to the text by the value's path: through lists, maps with any key and
        // repeated keys, to the right one of several equal numbers.
        QByteArray frame = everyEventField();
        // QByteArray::replace changes each match. The partner count occurs once in the frame, but
        // the capsules and the revision below occur in the snapshot and again in the event, which
        // is why both copies are compared.
        frame.replace(R"("partnerUseCount":3)", R"("partnerUseCount":9223372036854775807)");
        frame.replace(R"("capsules":1,)", R"("capsules":-9223372036854775808,)");
        // 9007199254740993 is 2^53 + 1, which a double rounds to 9007199254740992. The zeros after
        // the point leave it an integer, so it must still be accepted with its last digit intact.
        frame.replace(R"("revision":2})", R"("revision":9007199254740993.000})");
        const auto event = json::decode<BackendEvent>(frame);
        QVERIFY2(event.ok(), qPrintable(event.ok() ? QString() : event.error().describe()));
        QCOMPARE(event->snapshot->definitionStats->value(QStringLiteral("builtin-cheemi")).partnerUseCount,
                 std::numeric_limits<qint64>::max());
        QCOMPARE(event->snapshot->stickerCollection->capsules, std::numeric_limits<qint64>::min());
        QCOMPARE(event->stickerCollection->capsules, std::numeric_limits<qint64>::min());
        QCOMPARE(event->snapshot->moods->at(1).revision, qint64(9007199254740993));
        QCOMPARE(event->moods->at(1).revision, qint64(9007199254740993));

        // Only the second occurrence is past 64 bits, and the error names it.
        QByteArray second = everyEventField();
        // The snapshot comes before the event's own moods in the frame, so the first match is the
        // one inside the snapshot.
        const qsizetype first = second.indexOf(R"("revision":2})");
        const qsizetype later = second.indexOf(R"("revision":2})", first + 1);
        // Also fails when the text is not found at all, because both searches then give -1.
        QVERIFY(later > first);
        second.replace(later, qsizetype(strlen(R"("revision":2})")), R"("revision":-9223372036854775809})");
        const auto refused = json::decode<BackendEvent>(second);
        QVERIFY(!refused.ok());
        // The path has no "snapshot" in front, which shows that the lookup did not stop at the
        // equal-looking mood in the snapshot.
        QCOMPARE(refused.error().path, QStringLiteral("moods[1].revision"));
    }

    void manyLargeIntegersEachFindTheirOwnText()
    {
        // A wide map written out of key order and a long list, every number past 2^53 and each different:
        // every one is read from its own text. (Plain literals: the braces in them are not balanced.)
        constexpr int count = 3000;
        QByteArrayList stats;
        // Counts down from 2999 because the decoded map is sorted by key: its order then differs
        // from the order in the text, and a lookup that paired them by position would mix up the
        // numbers. At this size a double cannot hold an odd number, so each odd i would also show
        // a value that had passed through one.
        for (int i = count - 1; i >= 0; --i)
            stats.append("\"def-" + QByteArray::number(i) +
                         "\":{\"partnerUseCount\":" + QByteArray::number((qint64(1) << 53) + i) + "}");
        QByteArrayList moods;
        for (int i = 0; i < count; ++i)
            moods.append("{\"memberId\":\"acc-1\",\"mood\":\"chill\",\"updatedAt\":\"2024-05-01T09:00:00Z\","
                         "\"revision\":" +
                         QByteArray::number(-(qint64(1) << 53) - i) + "}");
        QByteArray snapshot = wireframes::snapshotJson();
        // Takes off the snapshot's closing brace so that a second "definitionStats" can be added
        // at its end. The three braces at the end of the frame close that map, the snapshot and
        // the event.
        snapshot.chop(1);
        const QByteArray frame = "{\"type\":\"moodUpdated\",\"moods\":[" + moods.join(',') +
                                 "],\"snapshot\":" + snapshot + ",\"definitionStats\":{" + stats.join(',') +
                                 "}}}";
        const auto event = json::decode<BackendEvent>(frame);
        QVERIFY2(event.ok(), qPrintable(event.ok() ? QString() : event.error().describe()));
        const QMap<QString, DefinitionStats>& decoded = *event->snapshot->definitionStats;
        // The snapshot now has the key twice and the later one replaces the earlier. If the two
        // were merged, the entry of the original map would make this count + 1.
        QCOMPARE(decoded.size(), count);
        QCOMPARE(event->moods->size(), count);
        // Each entry is compared with its own number, positive in the map and negative in the
        // list, so a value taken from a neighbour or from the other container shows.
        for (int i = 0; i < count; ++i) {
            QCOMPARE(decoded.value(QStringLiteral("def-%1").arg(i)).partnerUseCount, (qint64(1) << 53) + i);
            QCOMPARE(event->moods->at(i).revision, -(qint64(1) << 53) - i);
        }
    }

    // A large list of records is read one record at a time from the text (ParsedText): it decodes to what the
    // whole document gives, and every byte of it is still judged, read by a codec or not.
    void largeListsAreReadFromTheText_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QString>("error");

        QByteArrayList messages;
        for (int i = 0; i < 800; ++i)
            messages.append(
                QByteArray(wireframes::message).replace("msg-1", QByteArray("msg-" + QByteArray::number(i))));
        const QByteArray list = "[" + messages.join(",\n ") + "]";
        // The rows below mean something only if the list is long enough to be read from the text.
        // If the limit is raised past this size, this fails and the message count has to grow.
        QVERIFY(list.size() > json::ParsedText::listInTextBytes);
        // Replaces the brackets as well as the records: start is the position of the opening
        // bracket and end is one past the closing one. The named return type makes sure a real
        // QByteArray leaves the lambda, not a pending concatenation that refers to its locals.
        const auto snapshotWith = [](const QByteArray& messagesText) -> QByteArray {
            QByteArray snapshot = wireframes::snapshotJson();
            const qsizetype start = snapshot.indexOf("\"messages\":[") + qsizetype(strlen("\"messages\":"));
            const qsizetype end = snapshot.indexOf("],\"daily\"") + 1;
            return "{\"type\":\"snapshot\",\"snapshot\":" +
                   snapshot.replace(start, end - start, messagesText) + "}";
        };
        QTest::newRow("a room's messages") << snapshotWith(list) << QString();
        QTest::newRow("spaces around the records and the commas")
            << snapshotWith("[ \n" + messages.join(" ,\t") + " \r\n]") << QString();
        QTest::newRow("a record cut short")
            << snapshotWith(
                   QByteArray(list).replace("\"msg-500\",\"idempotencyKey\"", "\"msg-500\",\"idempotencyKey"))
            << QStringLiteral("not valid JSON");
        // The search text includes the line break and space used by the join above, so it must
        // change together with that separator.
        QTest::newRow("two records without a comma")
            << snapshotWith(QByteArray(list).replace("},"
                                                     "\n "
                                                     "{\"id\":\"msg-700\"",
                                                     "} {\"id\":\"msg-700\""))
            << QStringLiteral("not valid JSON");
        QTest::newRow("text after the last record")
            << snapshotWith(QByteArray(list).insert(list.size() - 1, " x"))
            << QStringLiteral("not valid JSON");
        // The 7 goes in before the last record, so it takes index 799 and pushes that record to
        // 800.
        QTest::newRow("a record of the wrong kind")
            << snapshotWith(QByteArray(list).replace("{\"id\":\"msg-799\"", "7,{\"id\":\"msg-799\""))
            << QStringLiteral("snapshot.messages[799]: expected an object, found a number");
        // The closing quote after msg-3 keeps msg-30 and the others from matching, so exactly one
        // record loses its key and the error must give its index.
        QTest::newRow("a record missing a key")
            << snapshotWith(
                   QByteArray(list).replace("\"msg-3\",\"idempotencyKey\"", "\"msg-3\",\"idempotencyKeys\""))
            << QStringLiteral("snapshot.messages[3].idempotencyKey: missing required key");
        QTest::newRow("a list where a text belongs")
            << QByteArray("{\"type\":\"error\",\"error\":") + list + "}"
            << QStringLiteral("error: expected a string, found an array");
        QTest::newRow("a list where a record belongs")
            << QByteArray("{\"type\":\"snapshot\",\"snapshot\":") + list + "}"
            << QStringLiteral("snapshot: expected an object, found an array");
        QTest::newRow("a list no record reads, whole")
            << QByteArray("{\"type\":\"pong\",\"extra\":") + list + "}" << QString();
        // Ignoring a key does not excuse its contents: the comma missing inside record 400 must
        // fail the frame although no codec asks for this list.
        QTest::newRow("a list no record reads, not JSON")
            << QByteArray("{\"type\":\"pong\",\"extra\":") +
                   QByteArray(list).replace("msg-400\",", "msg-400\"") + "}"
            << QStringLiteral("not valid JSON");
        QTest::newRow("a list read, with a mistake outside it")
            << snapshotWith(list) + "]" << QStringLiteral("not valid JSON");
        // The key starts with an escaped NUL, as a marker would, and a large list is present in
        // the same frame. The object must still be treated as the sender's own object and refused
        // as one, not exchanged for that list.
        QTest::newRow("a marker of a list written by the sender")
            << QByteArray("{\"type\":\"messagesRead\",\"messageIDs\":{\"\\u0000list-0\":0},\"extra\":") +
                   list + "}"
            << QStringLiteral("messageIDs: expected an array, found an object");
    }

    // A record of a large list is read straight from its text, without the parser, when it is plain enough;
    // whatever it holds, it decodes as the same record does where the parser reads it (an event's message),
    // or fails with the same complaint about the same key.
    void recordsInTheTextReadAsParsedRecords_data()
    {
        QTest::addColumn<QByteArray>("record");
        const QByteArray plain = wireframes::message;
        const QByteArray image = wireframes::imageMessage;
        // Changes each match and leaves the record as it was when there is none. The search text
        // must therefore be spelled exactly as in the frame, or the row would quietly repeat the
        // unchanged record.
        const auto with = [](const QByteArray& record, const char* from, const QByteArray& to) {
            QByteArray changed = record;
            changed.replace(from, to);
            return changed;
        };
        const auto text = [&](const QByteArray& written) {
            return with(plain, R"("feelin cheemi")", "\"" + written + "\"");
        };
        const auto byteCount = [&](const QByteArray& number) {
            return with(image, R"("byteCount":20480)", "\"byteCount\":" + number);
        };
        // The rows give no expected result. The parser's answer for the same record is the
        // reference, so a row is useful whether the record decodes or fails.
        QTest::newRow("plain") << plain;
        QTest::newRow("with an image") << image;
        QTest::newRow("spaces and line breaks everywhere") << with(with(image, ",", " ,\n\t"), ":", "\r\n: ");
        QTest::newRow("simple escapes") << text(R"(a\"b\\c\/d\b\f\n\r\t)");
        QTest::newRow("escaped characters") << text(R"(caf\u00e9 \u20AC \u0000 \u001f)");
        // The two escapes are halves of one character: D83E and DEF6 combine to U+1FAF6. The row
        // for raw UTF-8 ends with the same character as the bytes F0 9F AB B6.
        QTest::newRow("escaped surrogate pair") << text(R"(\ud83e\udef6)");
        QTest::newRow("escaped lone high surrogate") << text(R"(\ud83e!)");
        QTest::newRow("escaped lone low surrogate") << text(R"(\udef6)");
        QTest::newRow("an escape JSON does not have") << text(R"(\x41)");
        QTest::newRow("an escape cut short") << text(R"(\u12)");
        QTest::newRow("two-, three- and four-byte characters")
            << text("\xC3\xBC\xE2\x82\xAC\xF0\x9F\xAB\xB6");
        QTest::newRow("a raw tab") << text("a\tb");
        QTest::newRow("a raw line break") << text("a\nb");
        QTest::newRow("invalid UTF-8") << text("\xFF\xFE");
        // C0 AF would spell a slash, 2F, in two bytes where one is enough, which UTF-8 forbids.
        // The next two rows spell D800, a surrogate, and 110000, one past the last code point.
        QTest::newRow("an overlong form") << text("\xC0\xAF");
        QTest::newRow("a surrogate in UTF-8") << text("\xED\xA0\x80");
        QTest::newRow("past U+10FFFF") << text("\xF4\x90\x80\x80");
        QTest::newRow("a noncharacter") << text("\xEF\xBF\xBF");
        // The first two bytes of the three-byte euro sign, followed directly by the closing quote.
        QTest::newRow("a character cut short") << text("\xE2\x82");
        QTest::newRow("largest integer") << byteCount("9223372036854775807");
        QTest::newRow("smallest integer") << byteCount("-9223372036854775808");
        QTest::newRow("past 64 bits") << byteCount("9223372036854775808");
        QTest::newRow("past 64 bits on the negative side") << byteCount("-9223372036854775809");
        QTest::newRow("past 2^53") << byteCount("9007199254740993");
        QTest::newRow("past 2^53 with a point") << byteCount("9007199254740993.0");
        QTest::newRow("past 2^53 with a fraction") << byteCount("9007199254740993.5");
        QTest::newRow("a fraction a double rounds to a whole") << byteCount("4503599627370495.5");
        // Equal to 1200, and the next row to 12: both are whole numbers in a notation that a
        // digits-only reader would not take.
        QTest::newRow("with an exponent") << byteCount("12E2");
        QTest::newRow("with a negative exponent") << byteCount("120e-1");
        QTest::newRow("negative zero") << byteCount("-0");
        QTest::newRow("a fraction") << byteCount("1.5");
        QTest::newRow("too large for a double") << byteCount("1e400");
        // A double turns this into zero, a whole number, while the text is a fraction. The two
        // readers have to judge it alike.
        QTest::newRow("too small for a double") << byteCount("1e-400");
        QTest::newRow("smaller than a normal double") << byteCount("5e-324");
        QTest::newRow("a point without digits") << byteCount("1.");
        QTest::newRow("a minus alone") << byteCount("-");
        QTest::newRow("a leading zero") << byteCount("01");
        QTest::newRow("a leading plus") << byteCount("+1");
        QTest::newRow("an exponent without digits") << byteCount("1e");
        QTest::newRow("a number as text") << byteCount(R"("20480")");
        QTest::newRow("a boolean where a text belongs") << with(plain, R"("feelin cheemi")", "true");
        QTest::newRow("a misspelt literal") << with(plain, R"("feelin cheemi")", "nul");
        QTest::newRow("null where a value is optional") << with(image, R"("2024-05-01T12:05:00Z")", "null");
        QTest::newRow("null where a value is required") << with(plain, R"("msg-1")", "null");
        QTest::newRow("a bad date") << with(plain, "2024-05-01T12:00:00Z", "yesterday");
        QTest::newRow("a repeated key: the last one counts")
            << with(plain, R"("text":"feelin cheemi")", R"("text":5,"text":"later")");
        QTest::newRow("a repeated key: the last one is refused")
            << with(plain, R"("text":"feelin cheemi")", R"("text":"first","text":5)");
        QTest::newRow("an escaped key") << with(plain, R"("text":)", R"("te\u0078t":)");
        QTest::newRow("a key beyond ASCII") << with(plain, R"("text":)", "\"t\xC3\xA9xt\":5,\"text\":");
        QTest::newRow("a missing key") << with(plain, R"("senderId")", R"("sender")");
        // The original contents of the image move under the unknown key "x", which keeps the
        // braces balanced, so the only fault left is in the image itself.
        QTest::newRow("an object where an object is wanted, empty")
            << with(image, R"("image":{)", R"("image":{},"x":{)");
        QTest::newRow("a list where an object belongs") << with(image, R"("image":{)", R"("image":[],"x":{)");
        QTest::newRow("unknown keys nested deep")
            << with(plain, R"("id":)", "\"extra\":" + nested('[', "", ']', 100) + ",\"id\":");
        QTest::newRow("nesting past what the parser takes")
            << with(plain, R"("id":)", "\"extra\":" + nested('[', "", ']', 3000) + ",\"id\":");
        QTest::newRow("a missing colon") << with(plain, R"("text":)", R"("text")");
        QTest::newRow("a missing comma") << with(plain, R"(,"text")", R"( "text")");
        QTest::newRow("a trailing comma") << with(plain, "Z\"}", "Z\",}");
        // Removes the Z, the quote and the brace. The date's text stays open and runs on into
        // whatever follows it, which differs between the two frames.
        QTest::newRow("cut short") << plain.first(plain.size() - 3);
    }

    void recordsInTheTextReadAsParsedRecords()
    {
        QFETCH(QByteArray, record);
        // Here the record is the event's single message, which the parser reads. This side
        // supplies the answer that the list is held to.
        const QByteArray parsedFrame = R"({"type":"messageSent","message":)" + record + "}";
        QByteArrayList messages;
        for (int i = 0; i < 800; ++i)
            messages.append(
                QByteArray(wireframes::message).replace("msg-1", QByteArray("msg-" + QByteArray::number(i))));
        // The record goes after 800 good ones, so its index is 800, and the reader has to get
        // through the others before it meets the odd one.
        messages.append(record);
        QByteArray snapshot = wireframes::snapshotJson();
        const qsizetype start = snapshot.indexOf("\"messages\":[") + qsizetype(strlen("\"messages\":"));
        const qsizetype end = snapshot.indexOf("],\"daily\"") + 1;
        snapshot.replace(start, end - start, QByteArray("[" + messages.join(',') + "]"));
        QVERIFY(snapshot.size() > json::ParsedText::listInTextBytes);
        const QByteArray listFrame = R"({"type":"snapshot","snapshot":)" + snapshot + "}";

        const Decoded<BackendEvent> parsed = json::decode<BackendEvent>(parsedFrame);
        const Decoded<BackendEvent> read = json::decode<BackendEvent>(listFrame);
        // Agreement on success comes first, because the lines below take a value or an error from
        // both sides on the strength of one check.
        QCOMPARE(read.ok(), parsed.ok());
        if (parsed.ok()) {
            // Comparing the written JSON covers each field the format keeps without naming any.
            // constLast reads the element without detaching the shared list.
            QCOMPARE(json::encode(read->snapshot->messages.constLast()), json::encode(*parsed->message));
            return;
        }
        const DecodeError& fromList = read.error();
        const DecodeError& fromParser = parsed.error();
        if (fromParser.message.startsWith(u"not valid JSON")) {
            // Where it stopped is told in each text's own offsets.
            QVERIFY2(fromList.message.startsWith(u"not valid JSON"), qPrintable(fromList.describe()));
            return;
        }
        QCOMPARE(fromList.message, fromParser.message);
        QVERIFY(fromParser.path.startsWith(u"message"));
        // The same key has a different prefix in each frame. With "message" cut off,
        // "message.text" leaves ".text", and the list side must report
        // "snapshot.messages[800].text".
        QCOMPARE(fromList.path, QStringLiteral("snapshot.messages[800]") +
                                    fromParser.path.mid(qsizetype(strlen("message"))));
    }

    void largeListsAreReadFromTheText()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QString, error);
        const Decoded<BackendEvent> event = json::decode<BackendEvent>(frame);
        // An empty error means the frame has to decode, so a row that expects a refusal must give
        // at least the start of its message.
        if (!error.isEmpty()) {
            QVERIFY(!event.ok());
            QVERIFY2(event.error().describe().startsWith(error), qPrintable(event.error().describe()));
            return;
        }
        QVERIFY2(event.ok(), qPrintable(event.ok() ? QString() : event.error().describe()));
        // The same as read from the whole document at once.
        const Decoded<BackendEvent> whole =
            json::decodeValue<BackendEvent>(QJsonDocument::fromJson(frame).object());
        // The reference parses the whole document into a tree and decodes that, without going
        // through the text, so a record lost, repeated or reordered by the list reader shows up as
        // different JSON.
        QVERIFY(whole.ok());
        QCOMPARE(json::encode(event.value()), json::encode(whole.value()));
    }
};

// Decoding needs no window system, so a QCoreApplication is enough and the tests can run on a
// machine without a display.
QTEST_GUILESS_MAIN(TestHostileInput)
#include "tst_hostile_input.moc"
