// The state file: the whole cached state in one atomic write, and what happens when the file or its folder is
// not what the store expects.

#include "backend/StateStore.h"

#include "HeldDisk.h"
#include "domain/json/Json.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

namespace {

// Every call makes new action ids: keep the value when comparing.
CachedState sampleState()
{
    RoomSnapshot room;
    room.stateVersion = 7;
    room.roomCode = QStringLiteral("ABCD2345");
    room.members = {{QStringLiteral("acct-1"), QStringLiteral("Ada"), 5},
                    {QStringLiteral("acct-2"), QStringLiteral("Bo"), 2}};
    RorazodovMessage message;
    message.id = QStringLiteral("msg-1");
    message.idempotencyKey = QStringLiteral("KEY-1");
    message.definitionID = QStringLiteral("def-hug");
    message.senderID = QStringLiteral("acct-1");
    message.recipientID = QStringLiteral("acct-2");
    message.text = QStringLiteral("Big hug");
    message.emoji = QStringLiteral("🤗");
    message.sentAt = QDateTime::fromSecsSinceEpoch(1714564800, Qt::UTC);
    room.messages = {message};

    CachedState state;
    state.snapshot = room;
    state.pendingActions = {BackendAction::send(QStringLiteral("def-hug")),
                            BackendAction::markRead({QStringLiteral("msg-1")}), BackendAction::pullSticker()};
    state.localDisplayName = QStringLiteral("Ada");
    return state;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Which file is at `path` (0 when none): a write always moves a new file into place.
ino_t inode(const QString& path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The sample state with a mood and a sticker catalogue, its JSON with `known` replaced by `unknown`.
QByteArray newerVersionsState(const QString& known, const QString& unknown)
{
    CachedState state = sampleState();
    state.snapshot->moods = QList<MemberMood>{
        {QStringLiteral("acct-1"), MoodKind::happy, QDateTime::fromSecsSinceEpoch(1714564800, Qt::UTC), 1}};
    StickerCatalogItem sticker;
    sticker.id = QStringLiteral("sticker-star");
    sticker.title = QStringLiteral("Star");
    sticker.text = QStringLiteral("shine");
    sticker.emoji = QStringLiteral("⭐");
    sticker.rarity = StickerRarity::rare;
    sticker.assetName = QStringLiteral("star");
    state.snapshot->stickerCatalog = QList<StickerCatalogItem>{sticker};
    const QString encoded = QString::fromUtf8(json::encode(state));
    Q_ASSERT(encoded.contains(known));
    return QString(encoded).replace(known, unknown).toUtf8();
}

} // namespace

class DiskStateStoreTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void defaultLocationIsTheUsersDataFolder();
    void withoutADataFolderTheFileLivesInTheHomeFolder();
    void missingFileLoadsTheEmptyState();
    void stateRoundTrips();
    void savingTwiceLeavesTheLastState();
    void saveReplacesTheFileInOneStep();
    void savingAnUnchangedStateWritesNothing();
    void aRemovedFileIsWrittenAgain();
    void anUnchangedStateDoesNotWakeTheWriter();
    void unreadableFileIsMovedAsideAndLoadsEmpty_data();
    void unreadableFileIsMovedAsideAndLoadsEmpty();
    void everyUnreadableFileIsKeptUpToTheBound();
    void missingFolderIsCreated();
    void folderBlockedByAFile();
    void aStateSavedSoonIsWrittenAsItWasHandedOver();
    void aSaveWaitsForTheStatesBeforeIt();
    void theNewestOfManyQuickSavesIsWrittenBeforeTheStoreGoes();
    void aWriteIsOverOnceTheFileHoldsIt();
    void aWriteThatFailsIsOverAndSaysWhy();
    void anotherAccountsFileIsPutAsideInItsPlaceAmongTheWrites();
    void keepingAsideWithNothingStoredAnswersNothing();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

void DiskStateStoreTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("Twinkell/state.json"));
}

void DiskStateStoreTest::defaultLocationIsTheUsersDataFolder()
{
    const QString path = DiskStateStore::defaultFilePath();
    QVERIFY2(path.endsWith(QStringLiteral("/Twinkell/state.json")), qPrintable(path));
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QVERIFY(!dataFolder.isEmpty());
    QCOMPARE(path, dataFolder + QStringLiteral("/Twinkell/state.json"));
}

void DiskStateStoreTest::withoutADataFolderTheFileLivesInTheHomeFolder()
{
    QCOMPARE(DiskStateStore::filePathIn(QString()),
             QDir::homePath() + QStringLiteral("/Twinkell/state.json"));
    QCOMPARE(DiskStateStore::filePathIn(QStringLiteral("/data")),
             QStringLiteral("/data/Twinkell/state.json"));
}

void DiskStateStoreTest::missingFileLoadsTheEmptyState()
{
    DiskStateStore store(m_path);
    QCOMPARE(store.load(), CachedState::empty());
    QVERIFY(!QFile::exists(DiskStateStore::unreadableFilePath(m_path)));
}

void DiskStateStoreTest::stateRoundTrips()
{
    const CachedState state = sampleState();
    DiskStateStore(m_path).write(state, StateFileText::of(state));
    QCOMPARE(readAll(m_path), json::encode(state));
    QCOMPARE(DiskStateStore(m_path).load(), state);
}

void DiskStateStoreTest::savingTwiceLeavesTheLastState()
{
    DiskStateStore store(m_path);
    const CachedState sample = sampleState();
    store.write(sample, StateFileText::of(sample));
    CachedState smaller = CachedState::empty();
    smaller.localDisplayName = QStringLiteral("Bo");
    store.write(smaller, StateFileText::of(smaller));
    QCOMPARE(store.load(), smaller);
    QCOMPARE(readAll(m_path), json::encode(smaller));
}

void DiskStateStoreTest::saveReplacesTheFileInOneStep()
{
    DiskStateStore store(m_path);
    const CachedState sample = sampleState();
    store.write(sample, StateFileText::of(sample));
    const QByteArray first = readAll(m_path);

    // A reader that opened the file before the save keeps reading the whole old state: the new one arrives as
    // a new file moved into place, never by rewriting the old one.
    QFile reader(m_path);
    QVERIFY(reader.open(QIODevice::ReadOnly));
    store.write(CachedState::empty(), StateFileText::of(CachedState::empty()));
    QCOMPARE(reader.readAll(), first);
    QCOMPARE(readAll(m_path), json::encode(CachedState::empty()));

    // Nothing else is left in the folder.
    QCOMPARE(QDir(QFileInfo(m_path).absolutePath()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("state.json")});
}

void DiskStateStoreTest::savingAnUnchangedStateWritesNothing()
{
    DiskStateStore store(m_path);
    const CachedState state = sampleState();
    store.write(state, StateFileText::of(state));
    // Every write puts a new file in place: the same file afterwards means nothing was written.
    const ino_t written = inode(m_path);
    store.write(state, StateFileText::of(state));
    QCOMPARE(inode(m_path), written);

    CachedState changed = state;
    changed.localDisplayName = QStringLiteral("Ada L.");
    store.write(changed, StateFileText::of(changed));
    QVERIFY(inode(m_path) != written);
    QCOMPARE(store.load(), changed);
}

// A heartbeat's turn hands the unchanged room over again: the writer's thread, ended after its idle moment,
// is not started for it, and the write is over at once.
void DiskStateStoreTest::anUnchangedStateDoesNotWakeTheWriter()
{
    DiskStateStore store(m_path);
    const CachedState state = sampleState();
    const StateFileText text = StateFileText::of(state);
    store.write(state, text);
    QTRY_VERIFY_WITH_TIMEOUT(!store.hasWriterThread(), 10000);
    const quint64 again = store.writeSoon(state, text);
    QVERIFY(!store.hasWriterThread());
    QVERIFY(store.writesOver() >= again);
    // A changed one wakes it.
    CachedState changed = state;
    changed.localDisplayName = QStringLiteral("Ada L.");
    const quint64 write = store.writeSoon(changed, StateFileText::of(changed));
    QVERIFY(write > again);
    store.flush();
    QCOMPARE(store.load(), changed);
}

void DiskStateStoreTest::aRemovedFileIsWrittenAgain()
{
    DiskStateStore store(m_path);
    const CachedState state = sampleState();
    store.write(state, StateFileText::of(state));
    QVERIFY(QFile::remove(m_path));
    store.write(state, StateFileText::of(state));
    QCOMPARE(readAll(m_path), json::encode(state));
}

void DiskStateStoreTest::unreadableFileIsMovedAsideAndLoadsEmpty_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::newRow("not JSON") << QByteArray("{\"pendingActions\": [");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("no display name") << QByteArray(R"({"pendingActions":[]})");
    QTest::newRow("outbox entry of unknown type")
        << QByteArray(R"({"pendingActions":[{"requestID":"R","type":"teleport"}],"localDisplayName":"Ada"})");
    // What a newer version most often leaves behind: a value this one does not know, in a file that is
    // otherwise whole, outbox included.
    QTest::newRow("a newer version's mood")
        << newerVersionsState(QStringLiteral("\"mood\":\"happy\""), QStringLiteral("\"mood\":\"ecstatic\""));
    QTest::newRow("a newer version's sticker rarity")
        << newerVersionsState(QStringLiteral("\"rarity\":\"rare\""), QStringLiteral("\"rarity\":\"mythic\""));
    QTest::newRow("bad date in the room") << QByteArray(
        R"({"snapshot":{"roomCode":"ABCD2345","members":[],"definitions":[],"messages":[{"id":"m",)"
        R"("idempotencyKey":"k","definitionId":"d","senderId":"a","recipientId":"b","text":"t",)"
        R"("emoji":"e","sentAt":"yesterday"}]},"pendingActions":[],"localDisplayName":"Ada"})");
}

void DiskStateStoreTest::unreadableFileIsMovedAsideAndLoadsEmpty()
{
    QFETCH(QByteArray, contents);
    DiskStateStore store(m_path);
    QVERIFY(writeAll(m_path, contents));

    QCOMPARE(store.load(), CachedState::empty());
    const QString aside = DiskStateStore::unreadableFilePath(m_path);
    QCOMPARE(aside, m_path + QStringLiteral(".unreadable"));
    QCOMPARE(store.rescuedFilePath(), std::optional(aside));
    QVERIFY(QFile::exists(aside));
    QCOMPARE(readAll(aside), contents);
    QVERIFY(!QFile::exists(m_path));

    // The next save writes a fresh file and leaves the unreadable one alone.
    const CachedState state = sampleState();
    store.write(state, StateFileText::of(state));
    QCOMPARE(store.load(), state);
    QCOMPARE(store.rescuedFilePath(), std::nullopt);
    QCOMPARE(readAll(aside), contents);
}

void DiskStateStoreTest::everyUnreadableFileIsKeptUpToTheBound()
{
    DiskStateStore store(m_path);
    const int bound = DiskStateStore::maxRescuedFiles;
    // Each under a new name, none lost, up to the bound.
    for (int number = 1; number <= bound; ++number) {
        QVERIFY(writeAll(m_path, "copy " + QByteArray::number(number)));
        // Told apart by age: the file system's times may be coarse.
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(number - 100),
                                 QFileDevice::FileModificationTime));
        file.close();
        QCOMPARE(store.load(), CachedState::empty());
        QCOMPARE(store.rescuedFilePath(), std::optional(DiskStateStore::unreadableFilePath(m_path, number)));
    }
    QCOMPARE(DiskStateStore::unreadableFilePath(m_path, 2), m_path + QStringLiteral(".unreadable-2"));
    for (int number = 1; number <= bound; ++number)
        QCOMPARE(readAll(DiskStateStore::unreadableFilePath(m_path, number)),
                 "copy " + QByteArray::number(number));
    // Beyond it, the oldest copy gives way, and only that one.
    QVERIFY(writeAll(m_path, "one more"));
    QCOMPARE(store.load(), CachedState::empty());
    QCOMPARE(store.rescuedFilePath(), std::optional(DiskStateStore::unreadableFilePath(m_path, 1)));
    QCOMPARE(readAll(DiskStateStore::unreadableFilePath(m_path, 1)), QByteArray("one more"));
    for (int number = 2; number <= bound; ++number)
        QCOMPARE(readAll(DiskStateStore::unreadableFilePath(m_path, number)),
                 "copy " + QByteArray::number(number));
    QVERIFY(!QFile::exists(DiskStateStore::unreadableFilePath(m_path, bound + 1)));
}

void DiskStateStoreTest::missingFolderIsCreated()
{
    const QString nested = m_dir->filePath(QStringLiteral("a/b/Twinkell/state.json"));
    DiskStateStore store(nested);
    QVERIFY(QFileInfo(QFileInfo(nested).absolutePath()).isDir());
    // Only the user may look inside the folder the room lives in.
    QCOMPARE(QFileInfo(QFileInfo(nested).absolutePath()).permissions() &
                 (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther),
             QFileDevice::Permissions());

    // A folder removed while the store lives is made again by the next save.
    QVERIFY(QDir(QFileInfo(nested).absolutePath()).removeRecursively());
    const CachedState state = sampleState();
    store.write(state, StateFileText::of(state));
    QCOMPARE(store.load(), state);
}

void DiskStateStoreTest::folderBlockedByAFile()
{
    const QString blocker = m_dir->filePath(QStringLiteral("Twinkell"));
    QVERIFY(writeAll(blocker, "not a folder"));
    DiskStateStore store(m_path);
    QCOMPARE(store.load(), CachedState::empty());
    const CachedState sample = sampleState();
    store.write(sample, StateFileText::of(sample));
    QCOMPARE(store.load(), CachedState::empty());
    QCOMPARE(readAll(blocker), QByteArray("not a folder"));
}

void DiskStateStoreTest::aStateSavedSoonIsWrittenAsItWasHandedOver()
{
    DiskStateStore store(m_path);
    CachedState state = sampleState();
    const CachedState handedOver = state;
    store.writeSoon(state, StateFileText::of(state));
    // The caller goes on changing its own state while the disk's thread writes the copy.
    for (int number = 0; number < 200; ++number) {
        RorazodovMessage message = state.snapshot->messages.first();
        message.id = QStringLiteral("later-%1").arg(number);
        state.snapshot->messages.append(message);
        state.localDisplayName = QStringLiteral("Ada %1").arg(number);
    }
    // What is read waits for what is being written.
    QCOMPARE(store.load(), handedOver);
    QCOMPARE(readAll(m_path), json::encode(handedOver));
}

void DiskStateStoreTest::aSaveWaitsForTheStatesBeforeIt()
{
    DiskStateStore store(m_path);
    CachedState state = sampleState();
    for (int number = 0; number < 50; ++number) {
        state.localDisplayName = QStringLiteral("Soon %1").arg(number);
        store.writeSoon(state, StateFileText::of(state));
    }
    CachedState last = state;
    last.localDisplayName = QStringLiteral("Now");
    store.write(last, StateFileText::of(last));
    // Back from write(): the file holds it, and nothing handed over earlier comes after it.
    QCOMPARE(readAll(m_path), json::encode(last));
    store.flush();
    QCOMPARE(readAll(m_path), json::encode(last));
}

void DiskStateStoreTest::theNewestOfManyQuickSavesIsWrittenBeforeTheStoreGoes()
{
    CachedState state = sampleState();
    {
        DiskStateStore store(m_path);
        for (int number = 0; number < 100; ++number) {
            state.localDisplayName = QStringLiteral("Ada %1").arg(number);
            store.writeSoon(state, StateFileText::of(state));
        }
    }
    QCOMPARE(readAll(m_path), json::encode(state));
    // Nothing half-written is left beside it.
    QCOMPARE(QDir(QFileInfo(m_path).absolutePath()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("state.json")});
}

void DiskStateStoreTest::aWriteIsOverOnceTheFileHoldsIt()
{
    HeldDisk disk;
    DiskStateStore store(m_path, disk.hook());
    // A failed check must not leave the store waiting for the disk as it goes.
    const auto openAtTheEnd = qScopeGuard([&] { disk.open(); });
    QObject watcher;
    int told = 0;
    store.watchWrites(&watcher, [&] { ++told; });
    disk.hold();
    CachedState state = sampleState();
    const CachedState first = state;
    const quint64 firstWrite = store.writeSoon(first, StateFileText::of(first));
    QTRY_VERIFY(disk.aWriteWaits());
    QVERIFY(store.writesOver() < firstWrite);
    QVERIFY(!QFile::exists(m_path));

    // Two more while the disk is busy: they share its next write.
    state.localDisplayName = QStringLiteral("Bo");
    const quint64 secondWrite = store.writeSoon(state, StateFileText::of(state));
    state.pendingActions.append(BackendAction::pullSticker());
    const quint64 thirdWrite = store.writeSoon(state, StateFileText::of(state));
    QVERIFY(firstWrite < secondWrite && secondWrite < thirdWrite);

    disk.letOneWrite();
    QTRY_COMPARE(told, 1);
    QCOMPARE(store.writesOver(), firstWrite);
    QCOMPARE(readAll(m_path), json::encode(first));
    QTRY_VERIFY(disk.aWriteWaits());
    QCOMPARE(store.writesOver(), firstWrite);

    disk.letOneWrite();
    QTRY_COMPARE(told, 2);
    QCOMPARE(store.writesOver(), thirdWrite);
    QCOMPARE(readAll(m_path), json::encode(state));
    QCOMPARE(disk.writesPassed(), 2);
    QCOMPARE(store.writeProblem(), std::nullopt);
}

void DiskStateStoreTest::aWriteThatFailsIsOverAndSaysWhy()
{
    QVERIFY(writeAll(m_dir->filePath(QStringLiteral("Twinkell")), "not a folder"));
    DiskStateStore store(m_path);
    QObject watcher;
    int told = 0;
    store.watchWrites(&watcher, [&] { ++told; });
    const CachedState sample = sampleState();
    const quint64 write = store.writeSoon(sample, StateFileText::of(sample));
    QTRY_COMPARE(told, 1);
    QCOMPARE(store.writesOver(), write);
    QVERIFY(store.writeProblem().has_value());
}

// The file of another account is put aside by the writing thread, after the write it is busy with and before
// the state handed over next: the caller goes on meanwhile (its event loop turns while the disk holds the
// writer), and the other account's outbox is kept whole.
void DiskStateStoreTest::anotherAccountsFileIsPutAsideInItsPlaceAmongTheWrites()
{
    HeldDisk disk;
    DiskStateStore store(m_path, disk.hook());
    const auto openAtTheEnd = qScopeGuard([&] { disk.open(); });
    CachedState theirs = sampleState();
    theirs.accountID = QStringLiteral("acct-other");
    store.write(theirs, StateFileText::of(theirs));
    disk.hold();
    // Their last queued change is still on its way to the disk.
    theirs.pendingActions.append(BackendAction::send(QStringLiteral("def-wave")));
    store.writeSoon(theirs, StateFileText::of(theirs));
    QTRY_VERIFY(disk.aWriteWaits());

    QObject context;
    std::optional<std::optional<QString>> kept;
    store.keepAside(&context, [&](const std::optional<QString>& path) { kept = path; });
    // This account's state, handed over after: it never overtakes the putting aside.
    CachedState mine = CachedState::empty();
    mine.accountID = QStringLiteral("acct-1");
    const quint64 mineWritten = store.writeSoon(mine, StateFileText::of(mine));

    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &context, [&] { ++ticks; });
    timer.start(1);
    QTRY_VERIFY(ticks >= 3);
    QVERIFY(!kept.has_value());
    QVERIFY(disk.aWriteWaits());
    QCOMPARE(store.writesOver() < mineWritten, true);

    disk.letOneWrite();
    QTRY_VERIFY(kept.has_value());
    const QString aside = DiskStateStore::otherAccountFilePath(m_path);
    QCOMPARE(*kept, std::optional(aside));
    QCOMPARE(readAll(aside), json::encode(theirs));
    QCOMPARE(store.writesOver() < mineWritten, true);

    QTRY_VERIFY(disk.aWriteWaits());
    disk.letOneWrite();
    QTRY_COMPARE(store.writesOver(), mineWritten);
    QCOMPARE(readAll(m_path), json::encode(mine));
    QCOMPARE(readAll(aside), json::encode(theirs));
    QCOMPARE(disk.writesPassed(), 3);
}

void DiskStateStoreTest::keepingAsideWithNothingStoredAnswersNothing()
{
    DiskStateStore store(m_path);
    QObject context;
    std::optional<std::optional<QString>> kept;
    store.keepAside(&context, [&](const std::optional<QString>& path) { kept = path; });
    QTRY_VERIFY(kept.has_value());
    QCOMPARE(*kept, std::nullopt);
    QVERIFY(!QFile::exists(DiskStateStore::otherAccountFilePath(m_path)));
}

QTEST_GUILESS_MAIN(DiskStateStoreTest)
#include "tst_disk_state_store.moc"
