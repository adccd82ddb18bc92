/*
 * Runs real picture files through two image processors and checks the encoded bytes or the refusal
 * that comes back. Most tests are data-driven: a _data function lists rows for both processors,
 * and the test body calls prepareWith(), which folds the two result types into one Prepared, then
 * decodes the bytes with readPrepared(). Files come from the ImageFixtures helpers and go into one
 * temporary folder shared by the whole run. The remaining tests call a processor directly, for
 * file system errors, transparency, in-memory input and error texts.
 */
#include "ImageFixtures.h"
#include "media/images/RorazodovImageProcessor.h"
#include "media/images/WallpaperPhotoProcessor.h"
#include "platform/Background.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <optional>

using namespace ImageFixtures;

// Both processors of picked pictures, side by side: the custom zuvmotion image (a PNG of at most 512 pixels)
// and the wallpaper photo (an opaque JPEG of at most 1600 pixels). They share how a picked file is read and
// decoded, and differ in size, format and texts.

namespace {

// A test column that picks the processor, so one test body can serve both.
enum class Processor { customImage, wallpaperPhoto };

// What one processor made of one file.
struct Prepared
{
    // Empty whenever the processor failed.
    QByteArray bytes;
    // The processor's user-facing text, compared word for word with refusalText() in the refusal
    // tests.
    QString failure;
    // Separates a file the system could not read from one that was read and turned down.
    bool fileSystemFailure = false;

    // Success is read from the absence of failure text, so this relies on description() being
    // empty for a success and filled for a failure.
    bool ok() const { return failure.isEmpty(); }
};

// A template because the two processors report different Error types. Only what they have in
// common is kept, and value() is asked for only after ok().
template <class Error> Prepared summary(const ImageResult<QByteArray, Error>& result)
{
    return {result.ok() ? result.value() : QByteArray(), result.description(),
            result.fileSystemError() != nullptr};
}

Prepared prepareWith(Processor processor, const QString& path)
{
    if (processor == Processor::customImage)
        return summary(RorazodovImageProcessor::prepare(path));
    return summary(WallpaperPhotoProcessor::prepare(path));
}

// The two reasons for turning a file down that the tests provoke with files. A failed encoding is
// covered only by its text, in customImageErrorTexts().
enum class Refusal { unreadable, tooLarge };

// The texts are written out here instead of being taken from the processors, so an unintended
// change of wording makes a test fail.
QString refusalText(Processor processor, Refusal refusal)
{
    const bool custom = processor == Processor::customImage;
    if (refusal == Refusal::unreadable)
        return custom ? "That file is not a supported image." : "That file is not a supported picture.";
    return custom ? "Choose an image smaller than 25 MB." : "Choose a picture smaller than 25 MB.";
}

// The result's picture, checking that it is the processor's format: one PNG frame, or one JPEG without alpha.
QImage readPrepared(Processor processor, const QByteArray& bytes)
{
    // The buffer need not be opened: QImageReader opens a closed device for reading by itself.
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    const QByteArray expectedFormat = processor == Processor::customImage ? "png" : "jpeg";
    // The count is tested for more than 1, not for exactly 1, because a reader need not report a
    // count for a format without animation. The null image returned on a mismatch has size 0 x 0,
    // so callers that compare sizes fail on it.
    if (reader.format() != expectedFormat || reader.imageCount() > 1)
        return {};
    // QImageReader does not apply orientation tags unless told to, so this gives the pixels as
    // they are stored. A processor that merely passed the tag on would be caught by the size and
    // colour checks.
    QImage image = reader.read();
    if (processor == Processor::wallpaperPhoto && image.hasAlphaChannel())
        return {};
    return image;
}

// Tolerance for colours after JPEG compression (none is needed for PNG).
int tolerance(Processor processor)
{
    return processor == Processor::customImage ? 0 : 40;
}

} // namespace

// Lets addColumn() and QFETCH carry the enums. The macro has to stand outside any namespace, hence
// its place after the unnamed one.
Q_DECLARE_METATYPE(Processor)
Q_DECLARE_METATYPE(Refusal)

class TestImagePreparation : public QObject
{
    Q_OBJECT

public:
    QString file(const QString& name) const { return m_folder.file(name); }
    QString put(const QString& name, const QByteArray& bytes) const { return m_folder.put(name, bytes); }

private:
    // Shared by all tests and deleted with its contents when the test object goes. Writing a name
    // again replaces the file, so rows whose files are made in a _data function need different
    // names: Qt Test runs that whole function before the first row.
    TestFolder m_folder;

private Q_SLOTS:
    // Qt Test calls this first and runs no test if it fails, so the others can rely on the folder.
    void initTestCase() { QVERIFY(m_folder.isValid()); }

    void preparedPicture_data()
    {
        QTest::addColumn<Processor>("processor");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("expected");
        // Where the source's red left half and blue right half end up, in 0...1 of the result.
        QTest::addColumn<QPointF>("redAt");
        QTest::addColumn<QPointF>("blueAt");
        // Centres of the four halves, well away from the red and blue seam where scaling and JPEG
        // blend the colours. A quarter turn clockwise brings the left half to the top, so
        // orientation 6 expects red at top and blue at bottom; orientation 8 is the reverse.
        const QPointF left(0.25, 0.5), right(0.75, 0.5), top(0.5, 0.25), bottom(0.5, 0.75);
        // Carries no EXIF of its own, so the tag spliced in by withOrientation() is the only one
        // in each file made from it.
        const QByteArray smallJpeg = encoded(halves({80, 40}), "jpeg", 95);
        // One source file with the expected size for each processor. The colour positions are
        // shared, since both must turn a picture alike.
        struct Row
        {
            const char* name;
            QString path;
            QSize custom;
            QSize wallpaper;
            QPointF redAt;
            QPointF blueAt;
        };
        // Sizes follow from fitting the longer side and keeping the proportions. For 4000 x 3000,
        // 512 / 4000 = 0.128 gives a height of 384, and 1600 / 4000 = 0.4 gives 1200. The strip of
        // 4000 x 2 would come to 0.256 and 0.8 pixels high, so the shorter side must be held at 1
        // or more. At 600 x 300 only the custom image shrinks, as the wallpaper limit is not
        // reached.
        const Row rows[] = {
            {"landscape photo 4000 x 3000",
             put("landscape.jpg", encoded(halves({4000, 3000}), "jpeg")),
             {512, 384},
             {1600, 1200},
             left,
             right},
            {"portrait 3000 x 4000",
             put("portrait.png", encoded(halves({3000, 4000}), "png")),
             {384, 512},
             {1200, 1600},
             left,
             right},
            {"small 100 x 80 is never enlarged",
             put("small.png", encoded(halves({100, 80}), "png")),
             {100, 80},
             {100, 80},
             left,
             right},
            {"longer side exactly at the custom limit",
             put("exact.png", encoded(halves({512, 200}), "png")),
             {512, 200},
             {512, 200},
             left,
             right},
            {"thin strip keeps a pixel",
             put("strip.png", encoded(halves({4000, 2}), "png")),
             {512, 1},
             {1600, 1},
             left,
             right},
            {"webp 2048 x 1536",
             put("photo.webp", encoded(halves({2048, 1536}), "webp")),
             {512, 384},
             {1600, 1200},
             left,
             right},
            {"picture named like a text file",
             put("picture.txt", encoded(halves({600, 300}), "jpeg")),
             {512, 256},
             {600, 300},
             left,
             right},
            {"orientation 1: upright",
             put("o1.jpg", withOrientation(smallJpeg, 1)),
             {80, 40},
             {80, 40},
             left,
             right},
            {"orientation 3: half turn",
             put("o3.jpg", withOrientation(smallJpeg, 3)),
             {80, 40},
             {80, 40},
             right,
             left},
            {"orientation 6: quarter clockwise",
             put("o6.jpg", withOrientation(smallJpeg, 6)),
             {40, 80},
             {40, 80},
             top,
             bottom},
            {"orientation 8: quarter anticlockwise",
             put("o8.jpg", withOrientation(smallJpeg, 8)),
             {40, 80},
             {40, 80},
             bottom,
             top},
            {"orientation 6 on a large photo, scaled too",
             put("o6-large.jpg", withOrientation(encoded(halves({4000, 3000}), "jpeg"), 6)),
             {384, 512},
             {1200, 1600},
             top,
             bottom},
        };
        // Each source yields two test rows that read the same file.
        for (const Row& row : rows) {
            QTest::addRow("custom image: %s", row.name)
                << Processor::customImage << row.path << row.custom << row.redAt << row.blueAt;
            QTest::addRow("wallpaper: %s", row.name)
                << Processor::wallpaperPhoto << row.path << row.wallpaper << row.redAt << row.blueAt;
        }
    }
    void preparedPicture()
    {
        QFETCH(Processor, processor);
        QFETCH(QString, path);
        QFETCH(QSize, expected);
        QFETCH(QPointF, redAt);
        QFETCH(QPointF, blueAt);
        const Prepared prepared = prepareWith(processor, path);
        QVERIFY2(prepared.ok(), qPrintable(prepared.failure));
        const QImage image = readPrepared(processor, prepared.bytes);
        // Also stops the test on a null image from readPrepared(), before any pixel is looked up.
        QCOMPARE(image.size(), expected);
        // Turns a relative position into a pixel by rounding down: 0.25 of 512 is column 128, and
        // 0.5 of a strip one pixel high is row 0, still inside the picture.
        auto at = [&](QPointF relative) {
            return image.pixelColor(int(relative.x() * image.width()), int(relative.y() * image.height()));
        };
        // Scaled and turned, not cropped or mirrored.
        QVERIFY(isNear(at(redAt), red, 40));
        // A fixed 40 for both processors, not tolerance(), because many sources are JPEGs and have
        // lost exactness before they are processed. Red and blue differ by 210 in two channels, so
        // 40 cannot mistake one for the other.
        QVERIFY(isNear(at(blueAt), blue, 40));
        // The turn is in the pixels: no orientation tag is carried over to turn it again.
        QVERIFY(!prepared.bytes.contains("Exif"));
    }

    void onlyTheFirstFrameIsUsed_data()
    {
        QTest::addColumn<Processor>("processor");
        QTest::newRow("custom image") << Processor::customImage;
        QTest::newRow("wallpaper") << Processor::wallpaperPhoto;
    }
    void onlyTheFirstFrameIsUsed()
    {
        QFETCH(Processor, processor);
        const QByteArray gif = twoFrameGif();
        // The fixture really holds a white frame and then a black one.
        QBuffer buffer;
        buffer.setData(gif);
        QImageReader reader(&buffer);
        QCOMPARE(reader.imageCount(), 2);
        // Each read() moves on to the next frame, so these two checks depend on their order.
        QCOMPARE(reader.read().pixelColor(0, 0), QColor(Qt::white));
        QCOMPARE(reader.read().pixelColor(0, 0), QColor(Qt::black));

        const Prepared prepared = prepareWith(processor, put("animated.gif", gif));
        QVERIFY2(prepared.ok(), qPrintable(prepared.failure));
        const QImage image = readPrepared(processor, prepared.bytes);
        QCOMPARE(image.size(), QSize(1, 1));
        // White within the tolerance rules out the second frame, which is black.
        QVERIFY(isNear(image.pixelColor(0, 0), Qt::white, tolerance(processor)));
    }

    void sourceMetadataIsLeftBehind_data()
    {
        QTest::addColumn<Processor>("processor");
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("custom image from PNG") << Processor::customImage << QByteArray("png");
        QTest::newRow("custom image from JPEG") << Processor::customImage << QByteArray("jpeg");
        QTest::newRow("wallpaper from PNG") << Processor::wallpaperPhoto << QByteArray("png");
        QTest::newRow("wallpaper from JPEG") << Processor::wallpaperPhoto << QByteArray("jpeg");
    }
    void sourceMetadataIsLeftBehind()
    {
        QFETCH(Processor, processor);
        QFETCH(QByteArray, format);
        QImage source = halves({300, 200});
        // Qt stores this text inside the encoded file, as a text chunk in a PNG and as a comment
        // in a JPEG.
        source.setText("Description", "taken at home, 12 Elm Street");
        // A JPEG also carries an EXIF segment, which must not come through either.
        const QByteArray tagged =
            format == "jpeg" ? withOrientation(encoded(source, format), 1) : encoded(source, format);
        // Orientation 1 leaves the picture as it is; here only the presence of the segment
        // matters.
        const QString path = put("tagged." + QString::fromLatin1(format), tagged);
        // Proves that the text is in the source as plain bytes. Without this, the search of the
        // result below could succeed merely because the text was never written.
        QVERIFY(readFile(path).contains("12 Elm Street"));

        const Prepared prepared = prepareWith(processor, path);
        QVERIFY2(prepared.ok(), qPrintable(prepared.failure));
        QVERIFY(!prepared.bytes.contains("12 Elm Street"));
        QVERIFY(!prepared.bytes.contains("Exif"));
        // Asks the decoder as well, which also finds text that is stored compressed and would
        // escape a search of the raw bytes.
        QVERIFY(readPrepared(processor, prepared.bytes).textKeys().isEmpty());
    }

    void refused_data()
    {
        QTest::addColumn<Processor>("processor");
        QTest::addColumn<QString>("path");
        QTest::addColumn<Refusal>("refusal");
        // Both processors must refuse the same file for the same reason; only the wording differs.
        auto addBoth = [](const char* name, const QString& path, Refusal refusal) {
            QTest::addRow("custom image: %s", name) << Processor::customImage << path << refusal;
            QTest::addRow("wallpaper: %s", name) << Processor::wallpaperPhoto << path << refusal;
        };
        addBoth("text file named .jpg", put("notes.jpg", "Shopping: oat milk, tea, stamps\n"),
                Refusal::unreadable);
        addBoth("empty file", put("empty.png", {}), Refusal::unreadable);
        // 120 bytes end before any pixel data: the two quantisation tables of a colour JPEG alone
        // take 128.
        addBoth("cut-off JPEG", put("cut.jpg", encoded(halves({64, 64}), "jpeg").left(120)),
                Refusal::unreadable);
        // A BMP's two headers take 14 + 40 = 54 bytes. Cutting them off leaves bare noise without
        // a signature to recognise a format by.
        addBoth("random bytes", put("random.png", encoded(noise({16, 16}), "bmp").mid(54)),
                Refusal::unreadable);
        // A folder with a picture's name, so the extension alone cannot decide.
        QDir(m_folder.path()).mkdir("album.png");
        addBoth("folder", file("album.png"), Refusal::unreadable);
        ::mkfifo(QFile::encodeName(file("pipe.png")).constData(), 0600);
        // Opening a pipe for reading normally waits until someone writes to it. Nobody does here,
        // so a processor that simply opened the path would hang instead of refusing.
        addBoth("named pipe", file("pipe.png"), Refusal::unreadable);
        // The link itself is no pipe, so the kind of file has to be judged by what the link leads
        // to.
        QFile::link(file("pipe.png"), file("pipe-link.png"));
        addBoth("link to a named pipe", file("pipe-link.png"), Refusal::unreadable);
        // Reading this to its end would never finish, and the device does not announce a length
        // that shows it.
        addBoth("endless device", "/dev/zero", Refusal::unreadable);
        // 60000 x 60000 is 3.6 billion pixels, or 14.4 GB at four bytes each, announced by a file
        // of well under a hundred bytes.
        addBoth("GIF announcing 60000 x 60000", put("bomb.gif", twoFrameGif({60000, 60000})),
                Refusal::unreadable);
        addBoth("PNG announcing 30000 x 30000 with one pixel of data",
                put("bomb.png", withAnnouncedPngSize(encoded(halves({1, 1}), "png"), 30000, 30000)),
                Refusal::unreadable);
        // JPEG decodes straight at an eighth of the side, which still leaves a quarter of a gigabyte here.
        addBoth("JPEG announcing 65000 x 65000 with 64 x 64 pixels of data",
                put("bomb.jpg", withAnnouncedSize(encoded(halves({64, 64}), "jpeg"), 65000, 65000)),
                Refusal::unreadable);
        // Would take minutes and all memory if it were read before the size check.
        const QString huge = put("huge.png", encoded(halves({100, 80}), "png"));
        // The cast keeps the product in 64 bits, as 4 GiB does not fit an int. The length is
        // exactly 2 to the power of 32, so a size cut to 32 bits would read as 0 and slip under
        // the limit.
        resizeFile(huge, qint64(4) * 1024 * 1024 * 1024);
        addBoth("4 GiB", huge, Refusal::tooLarge);
    }
    void refused()
    {
        QFETCH(Processor, processor);
        QFETCH(QString, path);
        QFETCH(Refusal, refusal);
        const Prepared prepared = prepareWith(processor, path);
        // Comparing the text checks the reason too: an oversized file must not be reported as an
        // unsupported one.
        QCOMPARE(prepared.failure, refusalText(processor, refusal));
        // All these paths exist, so the refusal must come from the processor's own rules and not
        // as a file system error, unlike in missingFileReportsTheFileSystemError().
        QVERIFY(!prepared.fileSystemFailure);
    }

    void sizeLimit_data()
    {
        QTest::addColumn<Processor>("processor");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("accepted");
        for (const Processor processor : {Processor::customImage, Processor::wallpaperPhoto}) {
            const char* name = processor == Processor::customImage ? "custom image" : "wallpaper";
            // 25 x 1024 x 1024 = 26,214,400. The limit itself is still accepted, and the next byte
            // is refused.
            QTest::addRow("%s: exactly 25 MiB", name) << processor << qint64(26'214'400) << true;
            QTest::addRow("%s: one byte more", name) << processor << qint64(26'214'401) << false;
        }
    }
    void sizeLimit()
    {
        QFETCH(Processor, processor);
        QFETCH(qint64, size);
        QFETCH(bool, accepted);
        // Ties the constant to the sizes in the rows. If the limit were changed, this line would
        // say so directly.
        QCOMPARE(maximumPickedImageBytes, qint64(26'214'400));
        // A real picture, padded after its end with bytes decoders ignore.
        const QString path = put("padded.png", encoded(halves({100, 80}), "png"));
        // Every row writes the small PNG afresh and then grows it, so no padding is left from the
        // row before.
        resizeFile(path, size);
        const Prepared prepared = prepareWith(processor, path);
        // Removed before the checks, because a failed check returns from the function at once and
        // would leave 25 MiB behind.
        QFile::remove(path);
        if (accepted) {
            QVERIFY2(prepared.ok(), qPrintable(prepared.failure));
            QCOMPARE(readPrepared(processor, prepared.bytes).size(), QSize(100, 80));
        } else {
            QCOMPARE(prepared.failure, refusalText(processor, Refusal::tooLarge));
        }
    }

    void announcedPixelLimit_data()
    {
        QTest::addColumn<Processor>("processor");
        QTest::addColumn<QSize>("announced");
        QTest::addColumn<QSize>("expected"); // empty: refused
        // A JPEG with the data of 64 x 64 pixels that announces more; the decoder fills in the missing rest.
        for (const Processor processor : {Processor::customImage, Processor::wallpaperPhoto}) {
            const char* name = processor == Processor::customImage ? "custom image" : "wallpaper";
            // The longer side of the result. Both accepted shapes are larger than either
            // processor's limit, so the picture is always scaled down to it.
            const int side = processor == Processor::customImage ? 512 : 1600;
            // The limit lies at 16384 x 16384 = 268,435,456 pixels, which is accepted; one more
            // row makes 268,451,840 and is refused.
            QTest::addRow("%s: 16384 x 16384", name) << processor << QSize(16384, 16384) << QSize(side, side);
            QTest::addRow("%s: 16384 x 16385", name) << processor << QSize(16384, 16385) << QSize();
            // The same pixel count in a 4 : 1 shape, which shows that the area is limited and not
            // the side. The short side comes to 512 / 4 = 128 or 1600 / 4 = 400.
            QTest::addRow("%s: 32768 x 8192", name)
                << processor << QSize(32768, 8192) << QSize(side, side / 4);
            QTest::addRow("%s: 32768 x 8193", name) << processor << QSize(32768, 8193) << QSize();
        }
    }
    void announcedPixelLimit()
    {
        QFETCH(Processor, processor);
        QFETCH(QSize, announced);
        QFETCH(QSize, expected);
        // The frame header holds 16-bit sizes. The largest side used here, 32768, fits, so the
        // casts lose nothing.
        const QString path =
            put("announced.jpg", withAnnouncedSize(encoded(halves({64, 64}), "jpeg"),
                                                   quint16(announced.width()), quint16(announced.height())));
        const Prepared prepared = prepareWith(processor, path);
        // A default QSize is -1 x -1, which counts as empty and marks the refused rows.
        if (expected.isEmpty()) {
            QCOMPARE(prepared.failure, refusalText(processor, Refusal::unreadable));
        } else {
            QVERIFY2(prepared.ok(), qPrintable(prepared.failure));
            QCOMPARE(readPrepared(processor, prepared.bytes).size(), expected);
        }
    }

    void missingFileReportsTheFileSystemError()
    {
        const RorazodovImageResult custom = RorazodovImageProcessor::prepare(file("gone.png"));
        // A missing file is no preparation error: error() stays empty and only fileSystemError()
        // is set.
        QVERIFY(!custom.error());
        // Has to hold before the pointer is followed below; a failed QVERIFY leaves the function.
        QVERIFY(custom.fileSystemError());
        QCOMPARE(custom.fileSystemError()->step, FileSystemError::Step::read);
        QCOMPARE(custom.fileSystemError()->path, file("gone.png"));
        // The text shows just the file name, while the error object keeps the full path.
        QCOMPARE(custom.description(), QString("Could not read “gone.png”: No such file or directory."));

        const WallpaperPhotoResult wallpaper = WallpaperPhotoProcessor::prepare(file("gone.png"));
        QVERIFY(wallpaper.fileSystemError());
        // Both processors must report the same step, path and cause for the same missing file.
        QCOMPARE(*wallpaper.fileSystemError(), *custom.fileSystemError());
    }

    void worksOffTheMainThread_data()
    {
        QTest::addColumn<Processor>("processor");
        QTest::newRow("custom image") << Processor::customImage;
        QTest::newRow("wallpaper") << Processor::wallpaperPhoto;
    }
    void worksOffTheMainThread()
    {
        QFETCH(Processor, processor);
        // Larger than both limits and tagged as turned, so decoding, turning and scaling all take
        // place in the background too.
        const QString path = put("threaded.jpg", withOrientation(encoded(halves({2400, 1800}), "jpeg"), 6));
        // Prepared in the test's own thread first, as the reference for the background answer.
        const Prepared here = prepareWith(processor, path);
        QObject context;
        std::optional<Prepared> there;
        // The task takes its own copies of the processor and path, so it shares no locals with
        // this function. The answer is stored through a reference, and the QTRY macro keeps
        // handling events while it waits, so the answer can be delivered.
        runInBackground(
            &context, [processor, path] { return prepareWith(processor, path); },
            [&there](Prepared answer) { there = std::move(answer); });
        // Bounded for a slow build; the answer comes as soon as the task is done.
        QTRY_VERIFY_WITH_TIMEOUT(there.has_value(), 60000);
        QVERIFY(here.ok() && there->ok());
        // Byte for byte, which also requires that preparing the same file twice gives the same
        // encoding.
        QCOMPARE(there->bytes, here.bytes);
    }

    // --- What only the custom image does ---

    void customImageKeepsTransparency()
    {
        const QString path = put("logo.png", encoded(halfTransparent({64, 32}), "png"));
        const RorazodovImageResult result = RorazodovImageProcessor::prepare(path);
        QVERIFY2(result.ok(), qPrintable(result.description()));
        const QImage image = QImage::fromData(result.value(), "PNG");
        QVERIFY(image.hasAlphaChannel());
        // 64 x 32 is under the limit and stays unscaled, so column 8 lies in the red half and
        // column 56 in the transparent one. PNG is lossless, hence the exact comparison.
        QCOMPARE(image.pixelColor(8, 16), red);
        // Only alpha is compared, as the colour of a fully transparent pixel cannot be seen.
        QCOMPARE(image.pixelColor(56, 16).alpha(), 0);
    }

    void customImageFromMemory()
    {
        // prepareData() takes bytes instead of a path and must follow the same size rule: 1024 x
        // 256 is halved to 512 x 128.
        const RorazodovImageResult prepared =
            RorazodovImageProcessor::prepareData(encoded(halves({1024, 256}), "png"));
        QVERIFY2(prepared.ok(), qPrintable(prepared.description()));
        QCOMPARE(QImage::fromData(prepared.value(), "PNG").size(), QSize(512, 128));
        QCOMPARE(RorazodovImageProcessor::prepareData("not a picture").error(),
                 std::optional(ImagePreparationError::unreadable));
    }

    void customImageErrorTexts()
    {
        QCOMPARE(RorazodovImageTexts::describe(ImagePreparationError::unreadable),
                 QString("That file is not a supported image."));
        QCOMPARE(RorazodovImageTexts::describe(ImagePreparationError::tooLarge),
                 QString("Choose an image smaller than 25 MB."));
        // No other test here brings about this error, so its text is checked by asking for it
        // directly.
        QCOMPARE(RorazodovImageTexts::describe(ImagePreparationError::encodingFailed),
                 QString("Twinkell could not prepare that image."));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed, yet there is an event loop for
// worksOffTheMainThread().
QTEST_GUILESS_MAIN(TestImagePreparation)
#include "tst_image_preparation.moc"
