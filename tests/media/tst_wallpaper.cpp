/*
 * Checks how a picked picture becomes a bounded JPEG, and how that JPEG and the wallpaper choice
 * are stored, read back and removed. Most store tests follow one path: freshPhotoPath() names an
 * unused place, place() may put a good or bad photo there, then the store is called and its answer
 * is compared with the disk and the key-value store. The photo must be on disk before the photo
 * choice is stored, because the choice is refused without a usable photo. Tests share one
 * temporary folder and a counter that keeps their cases apart. Two scope guards change
 * process-wide settings and put them back.
 */
#include "ImageFixtures.h"
#include "domain/preferences/KeyValueStore.h"
#include "media/images/WallpaperPhotoProcessor.h"
#include "media/images/WallpaperPreferenceStore.h"
#include "platform/Background.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace ImageFixtures;

namespace {

// The tests write and read this key directly, so it must equal the one the store uses; otherwise a
// choice placed here would go unseen by load().
const QString choiceKey = QStringLiteral("wallpaperChoice-v1");
// A JPEG opens with the marker FF D8, and the FF after it begins the next marker.
const QByteArray jpegStart = QByteArray::fromHex("FFD8FF");
// 8 x 1024 x 1024 bytes. The bound is inclusive: a photo of exactly this size is accepted and one
// of 8,388,609 bytes is refused.
constexpr qint64 photoLimit = 8'388'608;
// What transparent parts become: 0.075, 0.045, 0.075 of 255.
const QColor plum(19, 11, 19);

// Files larger than `bytes` cannot be written by this process while it lives (as root too), so a write fails
// half way without any permission trick.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
        // write fail with an error that the code under test can report.
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        // Starting from the previous limits keeps the hard limit as it was. Lowering that as well
        // would stop an unprivileged process from raising the soft limit again in the destructor.
        rlimit limited = m_previous;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    // The limit goes back before the signal handler, so no write can meet the small limit while
    // the signal's old action is in force.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    // A copy would restore the limits a second time, perhaps in the middle of another guard's
    // scope.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
};

// Sets an environment variable for one scope.
class ScopedEnvironment
{
public:
    // The old value is read in the initializer list, before the body overwrites it.
    ScopedEnvironment(const char* name, const QByteArray& value) : m_name(name), m_previous(qgetenv(name))
    {
        // qgetenv() gives an empty array both for an unset variable and for one set to nothing.
        // This flag tells them apart, and it has to be read before qputenv() sets the variable.
        m_hadValue = qEnvironmentVariableIsSet(name);
        qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        // A variable that was unset must be unset again, since leaving it empty could mean
        // something else to its readers.
        if (m_hadValue)
            qputenv(m_name, m_previous);
        else
            qunsetenv(m_name);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    // The pointer is kept and the text is not copied, so the name must outlive the guard. The
    // callers here pass string literals.
    const char* m_name;
    QByteArray m_previous;
    bool m_hadValue = false;
};

// What lies at the photo's place before a test.
enum class PhotoFile { none, valid, exactlyAtLimit, overLimit, notAPicture, emptyFile, folder, namedPipe };

} // namespace

// Qt Test carries column values in QVariant, so both enums must be known to the meta-type system
// before they can appear in a data table.
Q_DECLARE_METATYPE(WallpaperChoice)
Q_DECLARE_METATYPE(PhotoFile)

class TestWallpaper : public QObject
{
    Q_OBJECT

public:
    // These helpers stay outside the private slots, because Qt Test would run a slot without
    // parameters as a test.
    QString file(const QString& name) const { return m_folder.file(name); }
    QString put(const QString& name, const QByteArray& bytes) const { return m_folder.put(name, bytes); }

    // A fresh photo place for one test: <case folder>/Twinkell/Wallpaper/wallpaper-photo-v1.jpg, nothing on
    // disk.
    QString freshPhotoPath()
    {
        // The counter goes up on every call, so the rows of a data-driven test get separate
        // folders too: case-1, case-2 and so on. Nothing is created here, which lets tests check
        // whether the store made the folders itself.
        const QString folder = file(QStringLiteral("case-%1").arg(++m_cases));
        return WallpaperPreferenceStore::photoPathIn(folder);
    }

    // A photo as the processor makes it.
    QByteArray preparedPhoto(QSize size = {320, 200})
    {
        const WallpaperPhotoResult prepared =
            WallpaperPhotoProcessor::prepare(put("source.png", encoded(halves(size), "png")));
        // QVERIFY leaves its function with a bare return, which does not compile in a function
        // that returns a value. Stopping the run also keeps later checks from working on a missing
        // photo.
        if (!prepared.ok())
            qFatal("could not prepare a test photo");
        return prepared.value();
    }

    // Puts `kind` at `photoPath` and gives the bytes it wrote, if any.
    QByteArray place(PhotoFile kind, const QString& photoPath)
    {
        // The folder is made for every kind, so after PhotoFile::none the folder exists and the
        // photo does not.
        QDir().mkpath(QFileInfo(photoPath).absolutePath());
        QByteArray bytes;
        switch (kind) {
        case PhotoFile::none:
            return {};
        case PhotoFile::valid:
            bytes = preparedPhoto();
            break;
        case PhotoFile::exactlyAtLimit:
        case PhotoFile::overLimit:
            bytes = preparedPhoto();
            // Zero bytes after the end of a JPEG do not disturb its decoding, so padding changes
            // the size and nothing else. A photo of 10,000 bytes gets 8,378,608 zeros to reach the
            // limit, or 8,378,609 to pass it by one.
            bytes.append(
                QByteArray(photoLimit - bytes.size() + (kind == PhotoFile::overLimit ? 1 : 0), '\0'));
            break;
        case PhotoFile::notAPicture:
            bytes = "Dear diary, today the wallpaper was a text file.\n";
            break;
        // The array stays empty but is still written below, which leaves a file of zero bytes,
        // unlike PhotoFile::none.
        case PhotoFile::emptyFile:
            break;
        case PhotoFile::folder:
            // The inner folder makes the photo's place a folder with content, and removePhoto()
            // later checks that this content survives.
            QDir().mkpath(photoPath + QStringLiteral("/inside"));
            return {};
        // An ordinary open for reading waits until a pipe has a writer, and none comes here. Code
        // that opened the path without looking at its type would hang the test.
        case PhotoFile::namedPipe:
            ::mkfifo(QFile::encodeName(photoPath).constData(), 0600);
            return {};
        }
        writeFile(photoPath, bytes);
        return bytes;
    }

private:
    TestFolder m_folder;
    int m_cases = 0;

private Q_SLOTS:
    // Runs before the other tests. If it fails, Qt Test skips them, so none works without its
    // folder.
    void initTestCase() { QVERIFY(m_folder.isValid()); }

    // --- Preparing a picked picture (what both processors share is tested in tst_image_preparation) ---

    void transparentPartsBecomePlum()
    {
        const QString path = put("logo.png", encoded(halfTransparent({200, 100}), "png"));
        const WallpaperPhotoResult result = WallpaperPhotoProcessor::prepare(path);
        QVERIFY2(result.ok(), qPrintable(result.description()));
        QVERIFY(result.value().startsWith(jpegStart));
        const QImage image = QImage::fromData(result.value(), "JPEG");
        QCOMPARE(image.size(), QSize(200, 100));
        QVERIFY(!image.hasAlphaChannel());
        // The points sampled lie in the middle of each half, 50 pixels from the border at x = 100,
        // where JPEG blurs the colours together.
        QVERIFY(isNear(image.pixelColor(50, 50), red, 12));
        // JPEG is lossy, so the colour may be slightly off. Black differs from plum by 19, 11 and
        // 19, so a tolerance of 4 still tells a plum background from a black one.
        QVERIFY2(isNear(image.pixelColor(150, 50), plum, 4), qPrintable(image.pixelColor(150, 50).name()));
    }

    void largestPreparedPhotoStaysUnderTheLimit()
    {
        // The worst case for JPEG size: 1600 x 1600 pixels that do not compress.
        const WallpaperPhotoResult result =
            WallpaperPhotoProcessor::prepare(put("noise.png", encoded(noise({2000, 2000}), "png")));
        QVERIFY2(result.ok(), qPrintable(result.description()));
        QVERIFY(result.value().size() <= photoLimit);
        // 2000 x 2000 is scaled by 0.8 so that the longer side becomes 1600. This also proves that
        // the size check above was made on the largest picture the processor lets through.
        QCOMPARE(QImage::fromData(result.value(), "JPEG").size(), QSize(1600, 1600));
    }

    void encodedPhotoIsBounded()
    {
        const QImage picture = noise({400, 300});
        const WallpaperPhotoResult unbounded = WallpaperPhotoProcessor::encodeJpeg(picture, photoLimit);
        QVERIFY(unbounded.ok());
        // The size of the unbounded encoding serves as the next limit. Encoding the same picture
        // again gives the same size, so `size` just fits and `size - 1` is one byte short.
        const qint64 size = unbounded.value().size();
        QVERIFY(WallpaperPhotoProcessor::encodeJpeg(picture, size).ok());
        const WallpaperPhotoResult over = WallpaperPhotoProcessor::encodeJpeg(picture, size - 1);
        // A JPEG over its limit counts as a failed encoding; tooLarge, whose text asks for a
        // smaller picture, is not used for it.
        QCOMPARE(over.error(), std::optional(ImagePreparationError::encodingFailed));
        QCOMPARE(over.description(), QString("Twinkell could not prepare that wallpaper."));
    }

    void jpegQuality()
    {
        // 0.82: visibly smaller than near-lossless, visibly larger than a rough copy of the same picture.
        const QImage picture = noise({256, 256});
        const qint64 prepared = WallpaperPhotoProcessor::encodeJpeg(picture).value().size();
        // Equal sizes for a picture of noise point to the same quality setting. The two
        // comparisons below show that quality does change the size, so the equality cannot come
        // from an encoder that ignores it.
        QCOMPARE(prepared, qint64(encoded(picture, "jpeg", 82).size()));
        QVERIFY(prepared < encoded(picture, "jpeg", 95).size());
        QVERIFY(prepared > encoded(picture, "jpeg", 60).size());
    }

    void decodeStoredBytes_data()
    {
        const QByteArray photo = encoded(halves({320, 200}), "jpeg");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("a photo") << photo << true;
        QTest::newRow("exactly 8 MiB") << photo + QByteArray(photoLimit - photo.size(), '\0') << true;
        QTest::newRow("one byte more") << photo + QByteArray(photoLimit - photo.size() + 1, '\0') << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("text") << QByteArray("wallpaper") << false;
        // A tiny file whose header claims 900 million pixels, about 3.6 GB at four bytes each. The
        // size on disk says nothing about the memory a picture asks for, so the byte limit alone
        // cannot stop it.
        QTest::newRow("PNG announcing 30000 x 30000")
            << withAnnouncedPngSize(encoded(halves({1, 1}), "png"), 30000, 30000) << false;
        // The same for JPEG, whose size fields hold 16 bits each: 65000 still fits below their
        // maximum of 65535 and announces over four thousand million pixels.
        QTest::newRow("JPEG announcing 65000 x 65000")
            << withAnnouncedSize(encoded(halves({64, 64}), "jpeg"), 65000, 65000) << false;
    }
    void decodeStoredBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, decodes);
        const std::optional<QImage> image = WallpaperPhotoProcessor::decode(bytes);
        QCOMPARE(image.has_value(), decodes);
        // The comparison above has already left the test if the two disagreed, so the picture is
        // there to be dereferenced.
        if (decodes)
            QCOMPARE(image->size(), QSize(320, 200));
    }

    void errorTexts()
    {
        QCOMPARE(WallpaperPhotoTexts::describe(ImagePreparationError::unreadable),
                 QString("That file is not a supported picture."));
        QCOMPARE(WallpaperPhotoTexts::describe(ImagePreparationError::tooLarge),
                 QString("Choose a picture smaller than 25 MB."));
        QCOMPARE(WallpaperPhotoTexts::describe(ImagePreparationError::encodingFailed),
                 QString("Twinkell could not prepare that wallpaper."));
    }

    // --- The store ---

    void photoPlace()
    {
        const QString data = file("xdg-data");
        const ScopedEnvironment xdg("XDG_DATA_HOME", QFile::encodeName(data));
        QCOMPARE(WallpaperPreferenceStore::defaultPhotoPath(),
                 data + "/Twinkell/Wallpaper/wallpaper-photo-v1.jpg");
        // Asking for the path must not create any folder; that is left to savePhoto().
        QVERIFY(!QFileInfo::exists(data));

        // Without a data folder the temporary folder takes its place.
        const QString temporary = file("tmp");
        QDir().mkpath(temporary);
        const ScopedEnvironment tmp("TMPDIR", QFile::encodeName(temporary));
        QCOMPARE(WallpaperPreferenceStore::photoPathIn(QString()),
                 temporary + "/Twinkell/Wallpaper/wallpaper-photo-v1.jpg");
        QVERIFY(!QFileInfo::exists(temporary + "/Twinkell"));
    }

    void load_data()
    {
        // An empty optional means the key is missing. Qt Test checks each value's type against its
        // column, which is why rows spell out std::optional<QString> instead of passing plain
        // text.
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<PhotoFile>("photo");
        QTest::addColumn<WallpaperChoice>("shown");
        QTest::addColumn<bool>("hasPhoto");
        const std::optional<QString> nothing;
        const std::optional<QString> photo = QString("photo");
        QTest::newRow("nothing at all") << nothing << PhotoFile::none << WallpaperChoice::zuvClassic << false;
        // The photo choice needs a photo that loads. Without one the classic design is shown,
        // whatever the reason the photo is unusable.
        QTest::newRow("photo without a file")
            << photo << PhotoFile::none << WallpaperChoice::zuvClassic << false;
        QTest::newRow("photo with a photo") << photo << PhotoFile::valid << WallpaperChoice::photo << true;
        QTest::newRow("design with a photo") << std::optional<QString>("sweethearts") << PhotoFile::valid
                                             << WallpaperChoice::sweethearts << true;
        QTest::newRow("design without a photo")
            << std::optional<QString>("daydream") << PhotoFile::none << WallpaperChoice::daydream << false;
        // An unknown name falls back to the classic design, yet the photo on disk is still loaded
        // and offered.
        QTest::newRow("a later version's choice")
            << std::optional<QString>("aurora") << PhotoFile::valid << WallpaperChoice::zuvClassic << true;
        QTest::newRow("photo of exactly 8 MiB")
            << photo << PhotoFile::exactlyAtLimit << WallpaperChoice::photo << true;
        QTest::newRow("photo one byte over 8 MiB")
            << photo << PhotoFile::overLimit << WallpaperChoice::zuvClassic << false;
        QTest::newRow("photo that is a text file")
            << photo << PhotoFile::notAPicture << WallpaperChoice::zuvClassic << false;
        QTest::newRow("photo that is empty")
            << photo << PhotoFile::emptyFile << WallpaperChoice::zuvClassic << false;
        QTest::newRow("photo that is a folder")
            << photo << PhotoFile::folder << WallpaperChoice::zuvClassic << false;
        QTest::newRow("photo that is a named pipe")
            << photo << PhotoFile::namedPipe << WallpaperChoice::zuvClassic << false;
        // A broken photo does not disturb a chosen design; it is merely reported as absent.
        QTest::newRow("design with a broken photo")
            << std::optional<QString>("starglow") << PhotoFile::notAPicture << WallpaperChoice::starglow
            << false;
    }
    void load()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(PhotoFile, photo);
        QFETCH(WallpaperChoice, shown);
        QFETCH(bool, hasPhoto);
        MemoryKeyValueStore store;
        // Without a stored value the key stays missing, so the first row really starts from an
        // empty store.
        if (stored)
            store.setString(choiceKey, *stored);
        const QString photoPath = freshPhotoPath();
        const QByteArray written = place(photo, photoPath);

        const WallpaperState state = WallpaperPreferenceStore::load(store, photoPath);
        QCOMPARE(state.selection, shown);
        // The bytes and the decoded picture come together or not at all.
        QCOMPARE(state.photoData.has_value(), hasPhoto);
        QCOMPARE(state.photoImage.has_value(), hasPhoto);
        if (hasPhoto) {
            // The bytes must come back unchanged, padding included: in the row at the limit that
            // is all 8,388,608 of them, not just the JPEG part.
            QCOMPARE(*state.photoData, written);
            QCOMPARE(state.photoImage->size(), QSize(320, 200));
        }
        // Loading falls back without rewriting what is stored.
        QCOMPARE(store.string(choiceKey), stored);
    }

    void savePhoto_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("accepted");
        const QByteArray photo = preparedPhoto();
        QTest::newRow("a prepared photo") << photo << true;
        QTest::newRow("exactly 8 MiB") << photo + QByteArray(photoLimit - photo.size(), '\0') << true;
        QTest::newRow("one byte over 8 MiB")
            << photo + QByteArray(photoLimit - photo.size() + 1, '\0') << false;
        QTest::newRow("not a picture") << QByteArray("definitely not a jpeg") << false;
        QTest::newRow("nothing") << QByteArray() << false;
    }
    void savePhoto()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, accepted);
        // No folder exists here yet, so a folder found afterwards can only be savePhoto()'s work.
        const QString photoPath = freshPhotoPath();
        const auto saved = WallpaperPreferenceStore::savePhoto(bytes, photoPath);
        if (accepted) {
            QVERIFY2(saved.ok(), qPrintable(saved.description()));
            // On success savePhoto() hands back the decoded picture, so its caller need not read
            // the file again.
            QCOMPARE(saved.value().size(), QSize(320, 200));
            // The folders were made on the way.
            QCOMPARE(readFile(photoPath), bytes);
        } else {
            QCOMPARE(saved.error(), std::optional(ImagePreparationError::encodingFailed));
            QCOMPARE(saved.description(), QString("Twinkell could not prepare that wallpaper."));
            // Refused before anything was written.
            QVERIFY(!QFileInfo::exists(QFileInfo(photoPath).absolutePath()));
        }
    }

    void savePhotoReplacesThePreviousOne()
    {
        const QString photoPath = freshPhotoPath();
        QVERIFY(WallpaperPreferenceStore::savePhoto(preparedPhoto({320, 200}), photoPath).ok());
        // Swapping width and height makes the two photos easy to tell apart, both in the returned
        // picture and in the bytes on disk.
        const QByteArray second = preparedPhoto({200, 320});
        const auto saved = WallpaperPreferenceStore::savePhoto(second, photoPath);
        QVERIFY(saved.ok());
        QCOMPARE(saved.value().size(), QSize(200, 320));
        QCOMPARE(readFile(photoPath), second);
        // Nothing is left beside it.
        QCOMPARE(QDir(QFileInfo(photoPath).absolutePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"wallpaper-photo-v1.jpg"});
    }

    void savePhotoReportsAFolderItCannotMake()
    {
        const QString photoPath = freshPhotoPath();
        const QString folder = QFileInfo(photoPath).absolutePath();
        // Only the parent is made as a folder. A plain file then takes the name Wallpaper, so
        // making a folder of that name must fail, even for root.
        QDir().mkpath(QFileInfo(folder).absolutePath());
        writeFile(folder, "a file where the Wallpaper folder belongs");

        const auto saved = WallpaperPreferenceStore::savePhoto(preparedPhoto(), photoPath);
        // A failed result carries either a preparation error or a file system error, and a good
        // photo that meets a disk problem must give the second.
        QVERIFY(!saved.error());
        QVERIFY(saved.fileSystemError());
        QCOMPARE(saved.fileSystemError()->step, FileSystemError::Step::createFolder);
        QVERIFY2(saved.description().startsWith("Could not create the folder “Wallpaper”: "),
                 qPrintable(saved.description()));
    }

    void failedWriteKeepsThePreviousPhoto()
    {
        MemoryKeyValueStore store;
        const QString photoPath = freshPhotoPath();
        const QByteArray first = preparedPhoto({320, 200});
        // The photo goes first, since saveSelection() refuses the photo choice while there is no
        // usable photo at the path.
        QVERIFY(WallpaperPreferenceStore::savePhoto(first, photoPath).ok());
        QVERIFY(WallpaperPreferenceStore::saveSelection(WallpaperChoice::photo, store, photoPath));

        const QByteArray second = encodedPhotoLargerThan(first.size());
        // A starting value is needed because the result is assigned inside the block below. It is
        // a preparation error, so the check for a file system error cannot pass on it by accident.
        ImageResult<QImage, WallpaperPhotoTexts> saved = ImagePreparationError::unreadable;
        {
            // If the first photo has 5,000 bytes, files may grow to 5,001, so a noise photo of
            // 200,000 bytes stops part way. The block ends the limit before the checks, so that
            // later writes, such as the test's own output, are not cut off.
            const FileSizeLimit limit(rlim_t(first.size()) + 1);
            saved = WallpaperPreferenceStore::savePhoto(second, photoPath);
        }
        QVERIFY(saved.fileSystemError());
        QCOMPARE(saved.fileSystemError()->step, FileSystemError::Step::write);
        QVERIFY2(saved.description().startsWith("Could not save “wallpaper-photo-v1.jpg”: "),
                 qPrintable(saved.description()));

        // The old photo is whole, nothing half-written lies beside it, and the next start shows the old
        // photo.
        QCOMPARE(readFile(photoPath), first);
        QCOMPARE(QDir(QFileInfo(photoPath).absolutePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"wallpaper-photo-v1.jpg"});
        const WallpaperState next = WallpaperPreferenceStore::load(store, photoPath);
        QCOMPARE(next.selection, WallpaperChoice::photo);
        QCOMPARE(next.photoData, std::optional(first));
    }

    void failedPhotoSaveNeverBecomesTheWallpaper()
    {
        // The model's order: prepare, save, then store the photo choice. The save fails (the folder cannot be
        // made); storing the photo choice anyway must not stick, so the next start shows the design from
        // before.
        MemoryKeyValueStore store;
        const QString photoPath = freshPhotoPath();
        // A design can be stored although no photo exists; the check on the photo applies to the
        // photo choice alone.
        QVERIFY(WallpaperPreferenceStore::saveSelection(WallpaperChoice::daydream, store, photoPath));
        QDir().mkpath(QFileInfo(QFileInfo(photoPath).absolutePath()).absolutePath());
        writeFile(QFileInfo(photoPath).absolutePath(), "blocks the folder");

        // Preparing has to succeed here, so that the failure below comes from saving and not from
        // the picture.
        const WallpaperPhotoResult prepared =
            WallpaperPhotoProcessor::prepare(put("holiday.jpg", encoded(halves({640, 480}), "jpeg")));
        QVERIFY(prepared.ok());
        QVERIFY(!WallpaperPreferenceStore::savePhoto(prepared.value(), photoPath).ok());
        // saveSelection() looks at the photo's place itself instead of relying on its caller to
        // have noticed the failed save.
        QVERIFY(!WallpaperPreferenceStore::saveSelection(WallpaperChoice::photo, store, photoPath));

        QCOMPARE(store.string(choiceKey), std::optional<QString>("daydream"));
        const WallpaperState next = WallpaperPreferenceStore::load(store, photoPath);
        QCOMPARE(next.selection, WallpaperChoice::daydream);
        QVERIFY(!next.photoData);
    }

    void saveSelection_data()
    {
        QTest::addColumn<WallpaperChoice>("choice");
        QTest::addColumn<PhotoFile>("photo");
        QTest::addColumn<bool>("stored");
        QTest::newRow("design, no photo") << WallpaperChoice::bubblegum << PhotoFile::none << true;
        QTest::newRow("classic, no photo") << WallpaperChoice::zuvClassic << PhotoFile::none << true;
        QTest::newRow("design, with a photo") << WallpaperChoice::starglow << PhotoFile::valid << true;
        QTest::newRow("photo, with a photo") << WallpaperChoice::photo << PhotoFile::valid << true;
        QTest::newRow("photo, no photo") << WallpaperChoice::photo << PhotoFile::none << false;
        QTest::newRow("photo, empty file") << WallpaperChoice::photo << PhotoFile::emptyFile << false;
        QTest::newRow("photo, over 8 MiB") << WallpaperChoice::photo << PhotoFile::overLimit << false;
        QTest::newRow("photo, a folder") << WallpaperChoice::photo << PhotoFile::folder << false;
        QTest::newRow("photo, a named pipe") << WallpaperChoice::photo << PhotoFile::namedPipe << false;
    }
    void saveSelection()
    {
        QFETCH(WallpaperChoice, choice);
        QFETCH(PhotoFile, photo);
        QFETCH(bool, stored);
        MemoryKeyValueStore store;
        // An earlier choice is stored first, so a refusal can be seen to leave it untouched and
        // not merely to store nothing.
        store.setString(choiceKey, "sillyKittens");
        const QString photoPath = freshPhotoPath();
        place(photo, photoPath);

        QCOMPARE(WallpaperPreferenceStore::saveSelection(choice, store, photoPath), stored);
        QCOMPARE(store.string(choiceKey),
                 std::optional(stored ? json::rawValue(choice) : QString("sillyKittens")));
    }

    void removePhoto()
    {
        const QString photoPath = freshPhotoPath();
        // Nothing there: nothing to do, and no error.
        QVERIFY(!WallpaperPreferenceStore::removePhoto(photoPath));

        place(PhotoFile::valid, photoPath);
        // An empty optional means success; a failure comes back as the error itself.
        QVERIFY(!WallpaperPreferenceStore::removePhoto(photoPath));
        QVERIFY(!QFileInfo::exists(photoPath));
        QVERIFY(QFileInfo(QFileInfo(photoPath).absolutePath()).isDir());

        // A folder in the photo's place is not deleted with everything in it.
        place(PhotoFile::folder, photoPath);
        // The folder can take this path because the photo was removed above. The removal must fail
        // here and leave the content alone.
        const std::optional<FileSystemError> failed = WallpaperPreferenceStore::removePhoto(photoPath);
        QVERIFY(failed);
        QCOMPARE(failed->step, FileSystemError::Step::remove);
        QCOMPARE(failed->description(),
                 QString("Could not remove “wallpaper-photo-v1.jpg”: Is a directory."));
        QVERIFY(QFileInfo::exists(photoPath + "/inside"));
    }

    void preparingAndSavingRunOffTheMainThread()
    {
        // As the model runs it: prepare and save as a pool task, hand the picture back.
        const QString source = put("worker.jpg", withOrientation(encoded(halves({2400, 1800}), "jpeg"), 6));
        const QString photoPath = freshPhotoPath();
        using Saved = ImageResult<QImage, WallpaperPhotoTexts>;
        QObject context;
        std::optional<Saved> saved;
        // The task copies both paths, so it shares no variable with the test; `saved` is written
        // by the second function, which receives the answer.
        runInBackground(
            &context,
            [source, photoPath]() -> Saved {
                const WallpaperPhotoResult prepared = WallpaperPhotoProcessor::prepare(source);
                // A preparation error is passed on as the answer, and nothing is saved in that
                // case.
                if (!prepared.ok())
                    return *prepared.error();
                return WallpaperPreferenceStore::savePhoto(prepared.value(), photoPath);
            },
            [&saved](Saved answer) { saved = std::move(answer); });
        // Bounded for a slow build; the answer comes as soon as the task is done.
        QTRY_VERIFY_WITH_TIMEOUT(saved.has_value(), 60000);
        QVERIFY2(saved->ok(), qPrintable(saved->description()));
        // Orientation 6 asks for a quarter turn, so 2400 x 1800 becomes 1800 x 2400. Scaling the
        // longer side to 1600 takes two thirds of each: 1200 x 1600.
        QCOMPARE(saved->value().size(), QSize(1200, 1600));
        QCOMPARE(WallpaperPhotoProcessor::decode(readFile(photoPath))->size(), QSize(1200, 1600));
    }

private:
    // A prepared photo whose JPEG is larger than `bytes`.
    QByteArray encodedPhotoLargerThan(qint64 bytes)
    {
        // Noise hardly compresses, so this JPEG is far larger than one of two plain halves.
        const QByteArray photo =
            WallpaperPhotoProcessor::encodeJpeg(WallpaperPhotoProcessor::makeOpaque(noise({640, 480})))
                .value();
        // A photo that fitted under the file size limit would be written without trouble, and the
        // test would no longer exercise a failed write.
        if (photo.size() <= bytes)
            qFatal("the noise photo is too small for the test");
        return photo;
    }
};

// The tests need an event loop for the background answer but no window, so they run without a
// display.
QTEST_GUILESS_MAIN(TestWallpaper)
#include "tst_wallpaper.moc"
