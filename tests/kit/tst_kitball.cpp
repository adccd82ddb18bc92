/*
 * Checks the ball and its artwork on three levels: the plain functions that choose the content and
 * compute the geometry, the painters, rendered into an image and judged by sampled pixels, and the
 * widgets, fed by a fake model. In the widget tests loading is driven by hand: a widget asks the
 * model for its image, the test answers by image id, and the content moves from the spinner to the
 * picture or to the photo symbol. A manual clock takes the place of the frame clock, so the tests
 * can count who is registered on it.
 */
#include "FakeCoupleModel.h"
#include "KitTestSupport.h"

#include "kit/Emoji.h"
#include "kit/KitEnvironment.h"
#include "kit/RorazodovArtworkViews.h"
#include "kit/RorazodovBall.h"

#include <QBuffer>
#include <QTest>

#include <cmath>
#include <tuple>

// The zuvmotion artwork and ball: which content shows when, where each layer lies, how they draw, and the
// widgets that load the picture through the model.

Q_DECLARE_METATYPE(ArtworkContent)
Q_DECLARE_METATYPE(ColorScheme)

namespace {

const QColor ring(0xD8, 0x42, 0x5C); // the own member's colour in the light look

// Encodes a picture of one colour in memory, as the bytes a model would deliver. PNG is lossless,
// so a test can compare the loaded pixels with the exact colour. The buffer writes straight into
// the byte array and has to be opened before save().
QByteArray pngOf(const QSize& size, const QColor& color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Only the id differs between records. It is what the tests later hand to model.answer() to say
// which request they are answering.
RorazodovImage imageRecord(const QString& id)
{
    return {id, QStringLiteral("image/png"), 64, 64, 100};
}

// Draws one ball on the ground colour at two pixels per point, with room around it for the ring's
// outer half and the shadow. A ball of 60 gives a picture of 108 by 108 points, with its frame
// from 24 to 84.
QImage ballPicture(qreal size, bool sealed, const RorazodovArtworkFace& inside, ColorScheme scheme,
                   const QColor& ringColor = ring)
{
    // The callers rebuild the ball's frame from a margin constant of their own, so this value and
    // theirs must stay equal or they sample the wrong places.
    const qreal margin = 24;
    return kittest::render(
        QSize(int(size + 2 * margin), int(size + 2 * margin)), 2,
        [&](QPainter& p) {
            paintRorazodovBall(p, QRectF(margin, margin, size, size), {ringColor, sealed}, inside, scheme);
        },
        ZuvColor::ground.resolve(scheme));
}

// Hue distance in degrees.
int hueDistance(const QColor& a, const QColor& b)
{
    // Hue is a circle, so the shorter way round counts: 350 and 10 differ by 340 one way and by 20
    // the other, and the result is 20. Qt reports -1 as the hue of a grey, which lands within 12
    // degrees of the ring colour's hue of about 350; this is why sealedBallDraws also asks for
    // saturation.
    const int d = std::abs(a.hsvHue() - b.hsvHue()) % 360;
    return std::min(d, 360 - d);
}

} // namespace

// Each test makes its own model and clock where it needs them, so requests and registrations start
// from zero. The painter tests need neither, since they pass the artwork's state in as a plain
// RorazodovArtworkFace.
class TestKitBall : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { KitEnvironment::shared().setAppearance(SystemAppearance{}); }

    // The order of the questions matters: without an image the emoji shows whether or not a load
    // has finished, and only with an image do the other two flags decide. A load that has ended
    // without a picture must not leave the spinner turning.
    void artworkContentRule_data()
    {
        QTest::addColumn<bool>("hasImage");
        QTest::addColumn<bool>("finished");
        QTest::addColumn<bool>("hasPicture");
        // The enum can be a test column because it is declared as a metatype at the top; a new
        // enum used as a column needs the same.
        QTest::addColumn<ArtworkContent>("expected");
        QTest::newRow("no image") << false << true << false << ArtworkContent::emoji;
        QTest::newRow("no image, before the load ran") << false << false << false << ArtworkContent::emoji;
        QTest::newRow("loading") << true << false << false << ArtworkContent::spinner;
        QTest::newRow("load ended without a picture") << true << true << false << ArtworkContent::photoSymbol;
        QTest::newRow("picture") << true << true << true << ArtworkContent::picture;
    }

    void artworkContentRule()
    {
        QFETCH(bool, hasImage);
        QFETCH(bool, finished);
        QFETCH(bool, hasPicture);
        QFETCH(ArtworkContent, expected);
        QCOMPARE(artworkContent(hasImage, finished, hasPicture), expected);
    }

    // The rows fit a ring of 0.045 of the size that never falls below 1.5. For 60 that is 2.7 and
    // for 120 it is 5.4, while 20 would give 0.9 and is raised.
    void ballGeometry_data()
    {
        QTest::addColumn<qreal>("size");
        QTest::addColumn<qreal>("ringWidth");
        QTest::newRow("20: raised to the minimum") << 20.0 << 1.5;
        QTest::newRow("33.3: just at the minimum") << 33.3 << 1.5;
        QTest::newRow("60") << 60.0 << 2.7;
        QTest::newRow("120") << 120.0 << 5.4;
    }

    void ballGeometry()
    {
        QFETCH(qreal, size);
        QFETCH(qreal, ringWidth);
        // The square starts at (10, 20) and not at the origin, so a part placed without regard to
        // the frame's position would be caught. At size 60 the centre is (40, 50), the artwork is
        // 37.2 wide, and the highlight is 20.4 by 12 around (30.4, 33.2).
        const RorazodovBallGeometry g = rorazodovBallGeometry(QRectF(10, 20, size, size));
        // The wider tolerance is for the 33.3 row, where 0.045 of the size is 1.4985: a hair under
        // the minimum, so either value is accepted.
        QVERIFY(qFuzzyCompare(g.ringWidth, ringWidth) || std::abs(g.ringWidth - ringWidth) < 0.01);
        const QPointF center(10 + size / 2, 20 + size / 2);
        QCOMPARE(g.artwork.center(), center);
        QVERIFY(std::abs(g.artwork.width() - size * 0.62) < 1e-9);
        QVERIFY(std::abs(g.heartPointSize - size * 0.32) < 1e-9);
        QVERIFY(std::abs(g.highlight.width() - size * 0.34) < 1e-9);
        QVERIFY(std::abs(g.highlight.height() - size * 0.2) < 1e-9);
        QVERIFY(std::abs(g.highlight.center().x() - (center.x() - size * 0.16)) < 1e-9);
        QVERIFY(std::abs(g.highlight.center().y() - (center.y() - size * 0.28)) < 1e-9);
        QVERIFY(std::abs(g.shadow.radius - size * 0.08) < 1e-9);
        QCOMPARE(g.shadow.offset, QPointF(0, size * 0.05));
        // The widget has room for the ring's outer half and the whole shadow.
        QVERIFY(g.bleed().left() >= g.ringWidth / 2);
        QVERIFY(g.bleed().bottom() >= g.shadow.offset.y());
    }

    void sealedBallDraws_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::newRow("light") << ColorScheme::light;
        QTest::newRow("dark") << ColorScheme::dark;
    }

    void sealedBallDraws()
    {
        QFETCH(ColorScheme, scheme);
        constexpr qreal size = 60;
        constexpr qreal margin = 24;
        // The face inside would show its emoji if the ball were open. Sealed, the ball draws the
        // heart in its place, and that is what the middle is sampled for.
        const QImage image = ballPicture(size, true, {QStringLiteral("🍕"), false, true, {}}, scheme);
        const QRectF frame(margin, margin, size, size);
        const RorazodovBallGeometry g = rorazodovBallGeometry(frame);

        // The heart in the middle takes the ring's colour.
        const QColor heart = kittest::pixelAt(image, frame.center() + QPointF(0, 2));
        // Hue alone would let a grey through, so the colour must also be a strong one.
        QVERIFY2(hueDistance(heart, ring) < 12 && heart.saturation() > 120,
                 qPrintable(kittest::describe(heart)));
        // The ring lies on the circle's edge, half outside: its outer edge is ringWidth / 2 beyond the frame.
        const int row = int(frame.center().y() * 2);
        // Scans the middle row from the left edge, in device pixels, and stops at the first one in
        // the ring's colour. It stays -1 if there is none, which the check after the loop catches.
        int firstRing = -1;
        for (int x = 0; x < image.width() && firstRing < 0; ++x) {
            const QColor c = image.pixelColor(x, row);
            if (hueDistance(c, ring) < 12 && c.saturation() > 120)
                firstRing = x;
        }
        QVERIFY(firstRing >= 0);
        // Halving turns the pixel back into points. The frame's left is 24 and the ring is 2.7
        // wide, so its outer edge should lie at 22.65; pixels 45 and 46, at 22.5 and 23, both
        // pass.
        QVERIFY2(std::abs(firstRing / 2.0 - (frame.left() - g.ringWidth / 2)) <= 0.5,
                 qPrintable(QString::number(firstRing / 2.0)));
        // On the ring itself: the ring colour, opaque.
        KIT_COMPARE_COLOR(kittest::pixelAt(image, {frame.left() + 0.1, frame.center().y()}), ring, 16);
        // Outside the ball above it: no shadow (it falls downwards), just the ground.
        KIT_COMPARE_COLOR(kittest::pixelAt(image, {frame.center().x(), frame.top() - 8}),
                          ZuvColor::ground.resolve(scheme), 3);
        // Below it: darkened by the shadow.
        const QColor below = kittest::pixelAt(image, {frame.center().x(), frame.bottom() + 3});
        // The sample lies 3 points under the frame, past the 1.35 that the ring reaches outwards,
        // so it is not the ring that makes it darker.
        QVERIFY(below.lightness() < ZuvColor::ground.resolve(scheme).lightness());
        // The gloss is lighter than the body beside it.
        const QColor gloss = kittest::pixelAt(image, g.highlight.center());
        // One full highlight height below the highlight's centre is half a height past its lower
        // edge, so this sample shows the body without the gloss.
        const QColor body = kittest::pixelAt(image, g.highlight.center() + QPointF(0, g.highlight.height()));
        QVERIFY2(gloss.lightness() > body.lightness(),
                 qPrintable(kittest::describe(gloss) + kittest::describe(body)));
    }

    void openBallShowsItsArtwork()
    {
        constexpr qreal size = 96;
        constexpr qreal margin = 24;
        const QRectF frame(margin, margin, size, size);
        // A picture fills the artwork square (fit, not cropped): green across its middle.
        QImage green(QSize(40, 40), QImage::Format_RGB32);
        // The source is square like the artwork's frame, so fitting it leaves no bands and the
        // green must reach the edge. A wider or taller source would leave the sample near the
        // right edge to the body's colour.
        green.fill(QColor(0, 200, 0));
        const RorazodovArtworkFace picture{QStringLiteral("🍕"), true, true, green};
        const QImage open = ballPicture(size, false, picture, ColorScheme::light);
        const RorazodovBallGeometry g = rorazodovBallGeometry(frame);
        KIT_COMPARE_COLOR(kittest::pixelAt(open, g.artwork.center() + QPointF(0, 10)), QColor(0, 200, 0), 4);
        KIT_COMPARE_COLOR(kittest::pixelAt(open, {g.artwork.right() - 1, g.artwork.center().y()}),
                          QColor(0, 200, 0), 4);
        // Just outside the square, the ball's body again.
        const QColor outside = kittest::pixelAt(open, {g.artwork.right() + 2, g.artwork.center().y() + 6});
        // Two points beyond the edge is enough to be clear of smoothed pixels while still inside
        // the ball, whose radius is 48 against the artwork's half side of about 30.
        QVERIFY(!kittest::near(outside, QColor(0, 200, 0), 30));
        // The same ball sealed shows no picture.
        const QImage sealed = ballPicture(size, true, picture, ColorScheme::light);
        // The same face is passed in, picture included, so it is the sealed flag alone that has to
        // keep it from being drawn.
        QVERIFY(!kittest::near(kittest::pixelAt(sealed, g.artwork.center() + QPointF(0, 10)),
                               QColor(0, 200, 0), 40));
    }

    void artworkDrawsEachContent()
    {
        const QColor ground = ZuvColor::ground.resolve(ColorScheme::light);
        // Draws the artwork without a ball, on the plain ground, so every pixel that differs from
        // the ground comes from the artwork itself. The image is 120 by 120 pixels for 60 points.
        auto draw = [&](const RorazodovArtworkFace& face) {
            return kittest::render(
                QSize(60, 60), 2,
                [&](QPainter& p) {
                    paintRorazodovArtwork(p, QRectF(0, 0, 60, 60), face, ColorScheme::light, 0);
                },
                ground);
        };
        // The emoji: coloured ink around the middle, about 0.54 of the side tall.
        const QImage emoji = draw({QStringLiteral("🍕"), false, true, {}});
        // A count of strongly coloured pixels rather than a fixed sample point, since the drawing
        // of an emoji differs from one font to another.
        int colourful = 0;
        for (int y = 0; y < emoji.height(); ++y)
            for (int x = 0; x < emoji.width(); ++x)
                colourful += emoji.pixelColor(x, y).saturation() > 100 ? 1 : 0;
        QVERIFY(colourful > 400);
        // The photo symbol: secondary ink, and only a small symbol's worth.
        const QImage symbol = draw({QStringLiteral("🍕"), true, true, {}});
        const QColor ink = artwork_metrics::photoSymbolColor.resolve(ColorScheme::light);
        // Only pixels close to the full ink colour count. The smoothed edges of a thin symbol
        // blend into the ground and fall out, so the number asked for is low.
        int inked = 0;
        for (int y = 0; y < symbol.height(); ++y)
            for (int x = 0; x < symbol.width(); ++x)
                inked += kittest::near(symbol.pixelColor(x, y), ink, 12) ? 1 : 0;
        QVERIFY(inked > 20);
        // The spinner: something drawn inside the small control's square only.
        const QImage spinner = draw({QStringLiteral("🍕"), true, false, {}});
        // The first point is 6 above the middle, where the spinner must have left a mark; the
        // second is 20 above it, where the ground must be untouched.
        QVERIFY(!kittest::near(kittest::pixelAt(spinner, {30, 24}), ground, 4));
        KIT_COMPARE_COLOR(kittest::pixelAt(spinner, {30, 10}), ground, 1);
    }

    // Emoji text from the other computer, of any length or content: one character of it is drawn, inside the
    // artwork's square, and the image drawn for it is no larger than the square, however long the text.
    void untrustedEmojiStaysInsideItsSquare_data()
    {
        QTest::addColumn<QString>("text");
        // What artworkEmoji() must pick out of the text: the first character it can draw, where a
        // character is everything a reader sees as one and may be many code points long.
        QTest::addColumn<QString>("drawn");
        QTest::addColumn<qreal>("dpr");
        const QString grin = QStringLiteral("😀");
        const QString family = QStringLiteral("👩‍👩‍👧‍👦");
        // Joined with zero-width joiners into one character, but no glyph of the font: drawn side by side.
        const QString unjoinable = QStringLiteral("😀‍😀‍😀‍😀‍😀‍😀");
        // The control and bidi rows put characters without a picture in front of the emoji, and
        // these must be skipped. The combining pile is one letter under 200 accents; the emoji
        // behind it is expected, so a character that is too long is passed over whole and not cut
        // short.
        const QList<std::tuple<const char*, QString, QString>> cases{
            {"long", grin.repeated(50000), grin},
            {"long letters", QStringLiteral("W").repeated(50000), QStringLiteral("W")},
            {"control", QStringLiteral("\u0007\n\t") + grin + QStringLiteral("\r\n"), grin},
            {"bidi", QStringLiteral("\u202E\u2066") + grin + QStringLiteral("\u2069\u202C"), grin},
            {"zwj family", family + family, family},
            {"zwj unjoinable", unjoinable, unjoinable},
            {"combining pile", QStringLiteral("a") + QString(200, QChar(0x0301)) + grin, grin},
        };
        // Every text is tried at both scales, because the limit on the rendered image is in device
        // pixels and grows with the scale: 60 at 1x and 120 at 2x. The rows get names such as
        // "long @2x".
        for (const qreal dpr : {1.0, 2.0})
            for (const auto& [name, text, drawn] : cases)
                QTest::addRow("%s @%gx", name, dpr) << text << drawn << dpr;
    }

    void untrustedEmojiStaysInsideItsSquare()
    {
        QFETCH(QString, text);
        QFETCH(QString, drawn);
        QFETCH(qreal, dpr);
        constexpr qreal side = 60;
        // Wide empty space around the square, so ink that spills out of it appears in the picture
        // and is measured, instead of being cut off at the picture's edge.
        constexpr qreal margin = 40;
        QCOMPARE(artworkEmoji(text), drawn);
        // Bounded work: one character, short.
        QVERIFY(artworkEmoji(text).size() <= emoji_metrics::maxClusterLength);
        // emojiPerSide is the upper limit, not a fixed size. The six faces of the unjoinable row
        // stand side by side, so for them the size has to give way until their whole width fits in
        // the square.
        const qreal size = artworkEmojiSize(drawn, side);
        QVERIFY(size <= side * artwork_metrics::emojiPerSide);
        const QImage rendered = renderEmoji(drawn, size, dpr);
        // The image may be no larger than the square in either direction, rounded up to whole
        // pixels. This limits the memory used, apart from where the ink ends up, which is checked
        // further down.
        QVERIFY2(rendered.width() <= std::ceil(side * dpr) && rendered.height() <= std::ceil(side * dpr),
                 qPrintable(QStringLiteral("%1x%2").arg(rendered.width()).arg(rendered.height())));

        const QRectF square(margin, margin, side, side);
        const QImage picture =
            kittest::render(QSize(int(side + 2 * margin), int(side + 2 * margin)), dpr, [&](QPainter& p) {
                // The raw text is passed here and not the expected character, so the painter has
                // to do its own picking and sizing.
                paintRorazodovArtwork(p, square, {text, false, true, {}}, ColorScheme::light, 0);
            });
        // The row's name becomes part of a file name, so its spaces turn into hyphens: "long
        // letters @1x" gives "long-letters-@1x".
        const QString name =
            QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
        QVERIFY(kittest::saveArtifact(picture, QStringLiteral("artwork-untrusted-emoji-%1.png").arg(name)));
        const QRect ink = kittest::inkBounds(picture);
        QVERIFY(!ink.isEmpty());
        // The ink is found in device pixels and brought back to points, so one square serves both
        // scales. The half point of slack below allows for smoothed edges.
        const QRectF inkLogical(QPointF(ink.topLeft()) / dpr, QSizeF(ink.size()) / dpr);
        QVERIFY2(square.adjusted(-0.5, -0.5, 0.5, 0.5).contains(inkLogical),
                 qPrintable(QStringLiteral("ink %1,%2 %3x%4")
                                .arg(inkLogical.x())
                                .arg(inkLogical.y())
                                .arg(inkLogical.width())
                                .arg(inkLogical.height())));
    }

    void artworkWithoutImageShowsItsEmojiAtOnce()
    {
        FakeCoupleModel model;
        kittest::ManualClock clock;
        SharedRorazodovArtwork artwork(QStringLiteral("🌮"), std::nullopt, model, 44, nullptr,
                                       &clock.clock);
        QCOMPARE(artwork.face().content(), ArtworkContent::emoji);
        // Without an image there is nothing to wait for: the loader counts as finished straight
        // away, and no request has reached the model.
        QVERIFY(artwork.loader().finishedLoading());
        QVERIFY(model.requests.empty());
        QCOMPARE(artwork.size(), QSize(44, 44));
    }

    // The answered column tells no answer (nullopt) from an answer with empty bytes. Both of
    // these, and bytes that cannot be decoded, must end at the photo symbol and not in an endless
    // spinner.
    void artworkLoadsThroughTheModel_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<ArtworkContent>("expected");
        QTest::newRow("picture") << true << pngOf(QSize(8, 8), Qt::blue) << ArtworkContent::picture;
        QTest::newRow("nothing came back") << false << QByteArray() << ArtworkContent::photoSymbol;
        QTest::newRow("bytes that are no picture")
            << true << QByteArray("<html>not found</html>") << ArtworkContent::photoSymbol;
        QTest::newRow("empty bytes") << true << QByteArray() << ArtworkContent::photoSymbol;
    }

    void artworkLoadsThroughTheModel()
    {
        QFETCH(bool, answered);
        QFETCH(QByteArray, bytes);
        QFETCH(ArtworkContent, expected);
        FakeCoupleModel model;
        kittest::ManualClock clock;
        QWidget window;
        auto* artwork = new SharedRorazodovArtwork(
            QStringLiteral("🌮"), imageRecord(QStringLiteral("img-1")), model, 44, &window, &clock.clock);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(artwork->face().content(), ArtworkContent::spinner);
        // One request exists before any answer is given, so the widget asks by itself and asks
        // only once.
        QCOMPARE(model.requests.size(), size_t(1));
        // The spinner moves on the frame clock while it shows.
        QCOMPARE(clock.clock.registeredCount(), 1);
        QVERIFY(model.answer(QStringLiteral("img-1"), answered ? std::optional(bytes) : std::nullopt));
        QCOMPARE(artwork->face().content(), expected);
        // The registration has to end together with the spinner, whether a picture came or not; a
        // widget left on the clock would go on being animated with nothing to animate.
        QCOMPARE(clock.clock.registeredCount(), 0);
    }

    // One widget is given new content while loads are under way, as when a list reuses its rows.
    // It must show the old picture no longer than until the change, and must take only the answer
    // to its latest request.
    void reusedArtworkDropsTheOldPicture()
    {
        FakeCoupleModel model;
        kittest::ManualClock clock;
        SharedRorazodovArtwork artwork(QStringLiteral("🌮"), imageRecord(QStringLiteral("old")), model, 44,
                                       nullptr, &clock.clock);
        QVERIFY(model.answer(QStringLiteral("old"), pngOf(QSize(4, 4), Qt::red)));
        QCOMPARE(artwork.face().content(), ArtworkContent::picture);

        artwork.setContent(QStringLiteral("🍩"), imageRecord(QStringLiteral("new")));
        QCOMPARE(artwork.face().content(), ArtworkContent::spinner);
        // The picture itself is gone from the face, not merely covered by the spinner.
        QVERIFY(artwork.face().picture.isNull());
        // The same image again starts nothing new.
        artwork.setContent(QStringLiteral("🍩"), imageRecord(QStringLiteral("new")));
        // The count is 2: "old" from the constructor and "new" from the first setContent().
        // Repeating the same content must not discard that load and begin another.
        QCOMPARE(artwork.loader().loadsStarted(), 2);

        // Back to the first picture and then to a third: a late answer for a replaced load is dropped.
        artwork.setContent(QStringLiteral("🍩"), imageRecord(QStringLiteral("third")));
        // The request for "new" is answered only after "third" has replaced it. The green picture
        // must change nothing, and the spinner has to stay for the load that still counts.
        QVERIFY(model.answer(QStringLiteral("new"), pngOf(QSize(4, 4), Qt::green)));
        QCOMPARE(artwork.face().content(), ArtworkContent::spinner);
        QVERIFY(model.answer(QStringLiteral("third"), pngOf(QSize(4, 4), Qt::blue)));
        QCOMPARE(artwork.face().content(), ArtworkContent::picture);
        // Blue proves whose answer was taken; the content alone would also read as a picture if
        // the green one had slipped in.
        QCOMPARE(artwork.face().picture.pixelColor(1, 1), QColor(Qt::blue));
    }

    // What is inside a sealed ball stays unrequested, not just undrawn. Opening the ball is what
    // starts the load, and from there it runs like that of any other artwork.
    void sealedBallNeverLoads()
    {
        FakeCoupleModel model;
        kittest::ManualClock clock;
        RorazodovBallView ball(QStringLiteral("🌮"), imageRecord(QStringLiteral("img")), model, 60,
                               ZuvColor::you, true, nullptr, &clock.clock);
        QVERIFY(model.requests.empty());
        QCOMPARE(ball.loader().loadsStarted(), 0);
        // The widget is the ball plus the same bleed on every side.
        QCOMPARE(ball.ballFrame().center(), QRectF(ball.rect()).center());
        QCOMPARE(ball.ballFrame().size(), QSizeF(60, 60));
        ball.setSealed(false);
        QCOMPARE(model.requests.size(), size_t(1));
        QVERIFY(model.answer(QStringLiteral("img"), pngOf(QSize(4, 4), Qt::red)));
        QCOMPARE(ball.loader().face(QString()).content(), ArtworkContent::picture);
    }

    void ballWidgetPaintsTheBallInItsCentre()
    {
        FakeCoupleModel model;
        kittest::ManualClock clock;
        QWidget window;
        window.resize(140, 140);
        auto* ball = new RorazodovBallView(QStringLiteral("🌮"), std::nullopt, model, 60, ZuvColor::them,
                                           true, &window, &clock.clock);
        ball->move(10, 10);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // grab() paints the widget alone, in its own coordinates, which are also those of
        // ballFrame(). The widget's position in the window, (10, 10), therefore plays no part in
        // the sample below.
        const QImage image = ball->grab().toImage();
        const QPointF center = ball->ballFrame().center();
        const QColor heart = kittest::pixelAt(image, center + QPointF(0, 2));
        QVERIFY2(hueDistance(heart, ZuvColor::them.resolve(ColorScheme::light)) < 14,
                 qPrintable(kittest::describe(heart)));
    }

    void gallery_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::newRow("light") << ColorScheme::light;
        QTest::newRow("dark") << ColorScheme::dark;
    }

    // Balls sealed and open at several sizes, and each artwork state, for a person to look at.
    void gallery()
    {
        QFETCH(ColorScheme, scheme);
        // These sizes fill the first four columns of the gallery; the fifth shows the row's
        // artwork by itself, without a ball.
        const QList<qreal> sizes{20, 36, 60, 96};
        QImage photo(QSize(64, 48), QImage::Format_RGB32);
        photo.fill(QColor(0x4A, 0x7F, 0xD4));
        {
            // The braces end the painter before the photo is shared into the rows below. The lower
            // half, from 24 down to 48, becomes amber and the upper half stays blue, so a picture
            // drawn upside down or cropped can be told apart.
            QPainter p(&photo);
            p.fillRect(QRect(0, 24, 64, 24), QColor(0xF2, 0xB0, 0x1E));
        }
        // A sealed row, then an open row for each artwork state: emoji, picture, loading, no picture.
        struct Row
        {
            AdaptiveColor ring;
            bool sealed;
            RorazodovArtworkFace inside;
        };
        const QList<Row> rows{
            {ZuvColor::you, true, {QStringLiteral("🍕"), false, true, {}}},
            {ZuvColor::them, false, {QStringLiteral("🍕"), false, true, {}}},
            {ZuvColor::together, false, {QStringLiteral("🍕"), true, true, photo}},
            {ZuvColor::ok, false, {QStringLiteral("🍕"), true, false, {}}},
            {ZuvColor::attention, false, {QStringLiteral("🍕"), true, true, {}}},
        };
        // A ball sits in the middle of its cell of 120 by 130, and the samples at the end rely on
        // that. The third row's middle is at 130 * 2.5 = 325; the photo of 64 by 48 fits the
        // 96-point ball's artwork at about 59.5 by 44.6, so its amber half runs from 325 to about
        // 347 and the sample at 337 lies within it.
        constexpr qreal column = 120;
        constexpr qreal rowHeight = 130;
        const QImage image = kittest::render(
            QSize(int(column * 5), int(rowHeight * rows.size())), 2,
            [&](QPainter& p) {
                for (int r = 0; r < rows.size(); ++r) {
                    for (int c = 0; c < sizes.size(); ++c) {
                        const qreal size = sizes[c];
                        const QPointF center(column * c + column / 2, rowHeight * r + rowHeight / 2);
                        const QRectF frame(center - QPointF(size / 2, size / 2), QSizeF(size, size));
                        paintRorazodovBall(p, frame, {rows[r].ring.resolve(scheme), rows[r].sealed},
                                           rows[r].inside, scheme, 0.3);
                    }
                    // The cell is 120 wide and the artwork 60, so 30 to the left centres it; 35
                    // from the top does the same within the height of 130.
                    paintRorazodovArtwork(p, QRectF(column * 4 + 30, rowHeight * r + 35, 60, 60),
                                          rows[r].inside, scheme, 0.3);
                }
            },
            ZuvColor::ground.resolve(scheme));
        const QString look = scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
        QVERIFY(kittest::saveArtifact(image, QStringLiteral("balls-%1.png").arg(look)));
        // The sealed 36-point ball of the first row shows its heart in the own member's colour.
        const QColor heart = kittest::pixelAt(image, {column * 1.5, rowHeight / 2 + 1});
        QVERIFY2(hueDistance(heart, ZuvColor::you.resolve(scheme)) < 14,
                 qPrintable(kittest::describe(heart)));
        // The open 96-point ball of the third row shows the photo's lower half in amber.
        KIT_COMPARE_COLOR(kittest::pixelAt(image, {column * 3.5, rowHeight * 2.5 + 12}),
                          QColor(0xF2, 0xB0, 0x1E), 6);
    }
};

QTEST_MAIN(TestKitBall)
#include "tst_kitball.moc"
