// Emoji drawing: every fully-qualified emoji of the Unicode test file draws as one glyph, images are cached
// by text, size and resolution, and emoji text from elsewhere is made safe to draw.
#include "KitTestSupport.h"

#include "kit/Emoji.h"
#include "kit/ImageCache.h"

#include <QFile>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QTextLayout>

namespace {

// Read from the installed system, so the number of emoji depends on the version of the package
// there. The tests ask for a minimum, not an exact count.
const QString emojiTestFile = QStringLiteral("/usr/share/unicode/emoji/emoji-test.txt");

struct TestEmoji
{
    QString text;
    QString codePoints; // as the file writes them, for messages
};

// The file's fully-qualified emoji, in its order.
std::vector<TestEmoji> fullyQualifiedEmoji()
{
    // A file that cannot be opened gives an empty list and no error. The callers check for that,
    // since a loop over nothing would pass.
    std::vector<TestEmoji> emoji;
    QFile file(emojiTestFile);
    if (!file.open(QIODevice::ReadOnly))
        return emoji;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine());
        // Comment lines and the sequences with another status, such as unqualified or
        // minimally-qualified, are skipped.
        if (line.startsWith(QLatin1Char('#')) || !line.contains(QStringLiteral("; fully-qualified")))
            continue;
        TestEmoji entry;
        // The code points stand before the first semicolon. From "2764 FE0F 200D 1F525 ;
        // fully-qualified" this keeps "2764 FE0F 200D 1F525", and the loop below turns it into a
        // text of four code points.
        entry.codePoints = line.section(QLatin1Char(';'), 0, 0).trimmed();
        for (const QString& hex : entry.codePoints.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const char32_t c = hex.toUInt(nullptr, 16);
            // Most emoji lie above U+FFFF and take two QChars, so the value goes through
            // fromUcs4() and not into a single QChar.
            entry.text += QString::fromUcs4(&c, 1);
        }
        emoji.push_back(entry);
    }
    return emoji;
}

struct Shaped
{
    int glyphs = 0;
    qreal width = 0;
    // One entry for each glyph run, repeats included. A list with a single family therefore also
    // says that the text was shaped in one run, with no fallback font joining in.
    QStringList families;
};

Shaped shape(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Wide enough that nothing wraps, because just one line is created and text beyond it would be
    // missing from the counts.
    line.setLineWidth(1e6);
    layout.endLayout();
    Shaped shaped;
    // The width the text itself takes, not the 1e6 given to the line.
    shaped.width = line.naturalTextWidth();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        shaped.glyphs += int(run.glyphIndexes().size());
        shaped.families << run.rawFont().familyName();
    }
    return shaped;
}

int graphemeClusters(const QString& text)
{
    // The finder starts at position 0 and returns -1 past the end, so each boundary it finds
    // closes one cluster: "ab" gives boundaries 1 and 2 and counts 2, an empty text counts 0.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

QString repeated(const QString& text, int times)
{
    QString all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

} // namespace

class TestKitEmoji : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Runs once before all tests. When it fails, Qt Test skips the rest, so a missing file
        // shows as this one message.
        QVERIFY2(QFile::exists(emojiTestFile),
                 "emoji-test.txt is missing: scripts/install-deps.sh installs the package unicode-data");
    }

    // The file's sequences with U+FE0F before a joiner or a keycap mark are the ones the colour font would
    // otherwise draw as two glyphs side by side.
    void everyEmojiShapesAsOneGlyph()
    {
        const std::vector<TestEmoji> all = fullyQualifiedEmoji();
        // Guards against a file that is cut short or no longer parses, where the loop would pass
        // on a handful of emoji.
        QVERIFY2(all.size() > 3000, qPrintable(QString::number(all.size())));
        const QFont font = emojiFont(40);
        // The width of one plain emoji is the measure for all the others. The check below makes
        // sure the measure itself is plausible at size 40.
        const qreal one = shape(QStringLiteral("\U0001F600"), font).width;
        QVERIFY(one > 30);
        int withSelector = 0;
        for (const TestEmoji& emoji : all) {
            withSelector += emoji.text.contains(QChar(0xFE0F)) ? 1 : 0;
            // Shaped as the kit draws it, after emojiDrawingText() has taken the selectors out;
            // the raw text from the file is not what is tested here.
            const Shaped shaped = shape(emojiDrawingText(emoji.text), font);
            // Two conditions in one: a single glyph, and a single run from the kit's emoji family.
            // A sequence that falls apart fails the first, one drawn by a fallback font the
            // second.
            QVERIFY2(shaped.glyphs == 1 && shaped.families == QStringList{emoji_metrics::family},
                     qPrintable(QStringLiteral("%1: %2 glyphs from %3")
                                    .arg(emoji.codePoints)
                                    .arg(shaped.glyphs)
                                    .arg(shaped.families.join(QStringLiteral(", ")))));
            QVERIFY2(std::abs(shaped.width - one) < 0.01,
                     qPrintable(QStringLiteral("%1: %2 wide").arg(emoji.codePoints).arg(shaped.width)));
            // The kit measures it one emoji wide too.
            QVERIFY2(std::abs(emojiSize(emoji.text, 40).width() - one) < 0.01, qPrintable(emoji.codePoints));
        }
        qInfo("%d fully-qualified emoji, %d of them with U+FE0F", int(all.size()), withSelector);
    }

    // Drawn by the painter, each leaves ink no wider than one emoji, centred where it was asked.
    void everyEmojiDrawsOneEmojiWide()
    {
        const std::vector<TestEmoji> all = fullyQualifiedEmoji();
        QVERIFY(!all.empty());
        constexpr qreal size = 16;
        const qreal box = QFontMetricsF(emojiFont(size)).horizontalAdvance(QStringLiteral("\U0001F600"));
        // One canvas serves all emoji and is cleared for each. It is 64 by 32, so the centre asked
        // for is (32, 16) and there is room to see ink that spills sideways.
        QImage canvas(QSize(64, 32), QImage::Format_ARGB32_Premultiplied);
        for (const TestEmoji& emoji : all) {
            canvas.fill(Qt::transparent);
            {
                // The painter lives in its own block so that it has finished before the pixels are
                // read.
                QPainter painter(&canvas);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                paintEmoji(painter, QPointF(32, 16), emoji.text, size);
            }
            const QRect ink = kittest::inkBounds(canvas);
            QVERIFY2(!ink.isEmpty(), qPrintable(emoji.codePoints + QStringLiteral(": nothing drawn")));
            // Half an emoji to either side, with one pixel to spare for smoothed edges. With a box
            // of 20, the ink may run from 21 to 43.
            QVERIFY2(ink.left() >= 32 - box / 2 - 1 && ink.right() <= 32 + box / 2 + 1,
                     qPrintable(QStringLiteral("%1: ink from %2 to %3")
                                    .arg(emoji.codePoints)
                                    .arg(ink.left())
                                    .arg(ink.right())));
        }
        // The loop has left an image for every emoji in the shared cache, which later tests should
        // not have to carry.
        sharedImageCache().clear();
    }

    void drawingTextDropsOnlyVariationSelectors_data()
    {
        QTest::addColumn<QString>("emoji");
        QTest::addColumn<QString>("drawn");
        // The selector after the heart goes but the joiner U+200D stays; without the joiner the
        // heart and the fire would be two emoji.
        QTest::newRow("heart on fire")
            << QStringLiteral("\u2764\uFE0F\u200D\U0001F525") << QStringLiteral("\u2764\u200D\U0001F525");
        QTest::newRow("keycap one") << QStringLiteral("1\uFE0F\u20E3") << QStringLiteral("1\u20E3");
        QTest::newRow("rainbow flag") << QStringLiteral("\U0001F3F3\uFE0F\u200D\U0001F308")
                                      << QStringLiteral("\U0001F3F3\u200D\U0001F308");
        // U+FE0E, which asks for the plain text form, is dropped as well, so the heart is still
        // drawn in colour.
        QTest::newRow("text presentation asked")
            << QStringLiteral("\u2764\uFE0E") << QStringLiteral("\u2764");
        QTest::newRow("skin tone stays")
            << QStringLiteral("\U0001F44B\U0001F3FD") << QStringLiteral("\U0001F44B\U0001F3FD");
        QTest::newRow("plain") << QStringLiteral("\U0001F600") << QStringLiteral("\U0001F600");
    }

    void drawingTextDropsOnlyVariationSelectors()
    {
        QFETCH(QString, emoji);
        QFETCH(QString, drawn);
        QCOMPARE(emojiDrawingText(emoji), drawn);
    }

    void cacheScale_data()
    {
        QTest::addColumn<qreal>("devicePixelRatio");
        QTest::addColumn<qreal>("painterScale");
        QTest::addColumn<qreal>("expected");
        QTest::newRow("1x") << 1.0 << 1.0 << 1.0;
        QTest::newRow("2x") << 2.0 << 1.0 << 2.0;
        // 2 x 0.4 is 0.8, but the image is kept at the screen's own ratio: a smaller one would
        // have to be made again as the emoji grows.
        QTest::newRow("2x, growing from 0.4") << 2.0 << 0.4 << 2.0;
        QTest::newRow("2x, at 0.93 of its size") << 2.0 << 0.93 << 2.0;
        // 1 x 1.03 is just over 1 and goes straight up to 2, so a spring that overshoots a little
        // adds one larger image and not one for every frame.
        QTest::newRow("1x, springing past its size") << 1.0 << 1.03 << 2.0;
        QTest::newRow("1x, magnified 1.6") << 1.0 << 1.6 << 2.0;
        // 2 x 3 is 6 and is rounded up to 8. The steps double, which keeps the number of different
        // images small.
        QTest::newRow("2x, magnified 3") << 2.0 << 3.0 << 8.0;
    }

    void cacheScale()
    {
        QFETCH(qreal, devicePixelRatio);
        QFETCH(qreal, painterScale);
        QFETCH(qreal, expected);
        QImage image(QSize(8, 8), QImage::Format_ARGB32_Premultiplied);
        // The ratio sits on the image and the scale on the painter; emojiCacheScale() gets just
        // the painter and has to find both through it.
        image.setDevicePixelRatio(devicePixelRatio);
        QPainter painter(&image);
        painter.scale(painterScale, painterScale);
        QCOMPARE(emojiCacheScale(painter), expected);
    }

    // A ball that grows over frames draws its emoji from one cached image, not one image a frame.
    void aGrowingEmojiReusesOneImage()
    {
        sharedImageCache().clear();
        const QString emoji = QStringLiteral("\U0001F496");
        QImage canvas(QSize(120, 120), QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(2);
        for (int frame = 0; frame <= 30; ++frame) {
            canvas.fill(Qt::transparent);
            QPainter painter(&canvas);
            painter.translate(30, 30);
            // Runs from 0.4 at frame 0 over 0.7 at frame 15 to 1.0 at frame 30. At ratio 2 all 31
            // frames come to a cache scale of 2.
            const qreal grow = 0.4 + 0.6 * frame / 30.0;
            painter.scale(grow, grow);
            paintEmoji(painter, QPointF(), emoji, 46);
        }
        QCOMPARE(sharedImageCache().count(), 1);
        QImage sharp(QSize(120, 120), QImage::Format_ARGB32_Premultiplied);
        // A ratio of 3 needs more than the image kept at 2 can give, so a second one is made
        // beside it.
        sharp.setDevicePixelRatio(3);
        QPainter painter(&sharp);
        paintEmoji(painter, QPointF(30, 30), emoji, 46);
        QCOMPARE(sharedImageCache().count(), 2);
        sharedImageCache().clear();
    }

    void sanitized_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const QString grin = QStringLiteral("\U0001F600");
        // Ten code points and 15 QChars, yet one cluster. Counting anything smaller than clusters
        // would cut it in the middle.
        const QString family = QStringLiteral("\U0001F469\U0001F3FB\u200D\u2764\uFE0F\u200D\U0001F48B\u200D"
                                              "\U0001F468\U0001F3FC");
        const QString germany = QStringLiteral("\U0001F1E9\U0001F1EA");
        const QString england = QStringLiteral("\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067"
                                               "\U000E007F");
        QTest::newRow("one emoji") << grin << grin;
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("line breaks go")
            << grin + QStringLiteral("\n\r") + grin + QStringLiteral("\u2028") << grin + grin;
        QTest::newRow("controls go") << QStringLiteral("\t") + grin + QStringLiteral("\u0000\u0007\u0085 ")
                                     << grin;
        QTest::newRow("bidi overrides go")
            << QStringLiteral("\u202E") + grin + QStringLiteral("\u2066\u200F") << grin;
        // The stray high half stands right before the emoji's own high half, so the pair has to be
        // found in the middle of four surrogates and the outer two dropped.
        QTest::newRow("a broken surrogate goes")
            << QString(QChar(0xD83D)) + grin + QString(QChar(0xDE00)) << grin;
        QTest::newRow("eight kept of ten") << repeated(grin, 10) << repeated(grin, 8);
        QTest::newRow("a kiss sequence is one") << repeated(family, 9) << repeated(family, 8);
        // A flag is two regional letters. Eighteen in a row have to be paired from the start, and
        // the cut must fall between pairs.
        QTest::newRow("flags stay whole") << repeated(germany, 9) << repeated(germany, 8);
        QTest::newRow("subdivision flag with its tags") << england + grin << england + grin;
        QTest::newRow("keycap keeps its selector")
            << QStringLiteral("1\uFE0F\u20E3") << QStringLiteral("1\uFE0F\u20E3");
        // The letter and its 200 accents form one cluster, and all of it goes, not just the marks.
        QTest::newRow("a pile of combining marks goes")
            << QStringLiteral("e") + repeated(QStringLiteral("\u0301"), 200) + grin << grin;
        QTest::newRow("spaces count, then trimmed")
            << grin + QStringLiteral(" ") + grin << grin + QStringLiteral(" ") + grin;
        // Trimming alone would leave the emoji. The empty result shows that the text is cut to a
        // limit first, before the spaces are looked at.
        QTest::newRow("a long text is cut before work")
            << repeated(QStringLiteral(" "), 5000) + grin << QString();
    }

    void sanitized()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const QString result = sanitizedEmojiText(text);
        QCOMPARE(result, expected);
        // Counted by Qt's own boundary finder, as a check on the limit that does not lean on the
        // kit's counting.
        QVERIFY(graphemeClusters(result) <= emoji_metrics::maxClusters);
    }

    // Every emoji of the file passes as it is.
    void sanitizingKeepsEveryEmoji()
    {
        const std::vector<TestEmoji> all = fullyQualifiedEmoji();
        QVERIFY(!all.empty());
        // This includes the emoji with U+FE0F: cleaning keeps the selector in the stored text, and
        // emojiDrawingText() takes it out later, for drawing.
        for (const TestEmoji& emoji : all)
            QVERIFY2(sanitizedEmojiText(emoji.text) == emoji.text, qPrintable(emoji.codePoints));
    }
};

QTEST_MAIN(TestKitEmoji)
#include "tst_kitemoji.moc"
