// Measures of the kit's look that screens rely on: a card's padding is its only inset whoever lays its
// children out; a cached picture lands on the same pixels as the drawing it keeps, at 1x, 1.5x and 2x; and
// the contrast of text colours on the surfaces they are drawn on, in both looks.
#include "KitTestSupport.h"

#include "kit/CachedDrawing.h"
#include "kit/Cards.h"
#include "kit/Contrast.h"
#include "kit/KitStyle.h"

#include <QDir>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <array>
#include <cmath>

// Checks layout, pixels and contrast in tests that each take their rows from a _data function. The
// layout test measures a child's place in a card, the picture test renders one outline directly
// and through the cache and compares the images, and the colour tests compare contrast ratios with
// a minimum. surfaceColor supplies their backgrounds by name, so rows must use the names it knows.
// initTestCase has to run first, as it installs the style and makes the folder for saved pictures.
// The metatype declarations let the two colour types stand in data columns.
Q_DECLARE_METATYPE(AdaptiveColor)
Q_DECLARE_METATYPE(ColorScheme)

namespace {

// The largest difference of any channel between two pictures of one size.
int largestDifference(const QImage& a, const QImage& b)
{
    // Walks over the pixels of the first picture, so the second must be at least as large. The
    // alpha channel counts too: a shape that is only more transparent is also a difference.
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            largest = std::max({largest, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                                std::abs(p.blue() - q.blue()), std::abs(p.alpha() - q.alpha())});
        }
    return largest;
}

// An outline that reaches `margin` beyond its rectangle's edges (a stroke of twice that, centred on them).
void drawOutline(QPainter& painter, const QRectF& rect, qreal margin)
{
    // Saving and restoring keeps the pen, brush and render hint from reaching whatever the caller
    // draws next.
    painter.save();
    // With antialiasing an edge between two pixels gives partly covered ones, and these show when
    // the picture is moved by less than a pixel.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(82, 80, 201), 2 * margin));
    painter.setBrush(QColor(230, 229, 248));
    painter.drawRoundedRect(rect, 12, 12);
    painter.restore();
}

// What the surfaces are, in each look, under the texts of the table.
QColor surfaceColor(const QString& name, ColorScheme scheme)
{
    // Resolved first because it serves twice: as the layer under the soft card and the chip, and
    // as the answer for "ground". Any other name that is not listed below also gets this colour.
    const QColor ground = ZuvColor::ground.resolve(scheme);
    if (name == QLatin1String("card"))
        return ZuvColor::card.resolve(scheme);
    if (name == QLatin1String("raised card"))
        return ZuvColor::cardRaised.resolve(scheme);
    // Contrast is measured between opaque colours, so a fill is first laid over what is behind it.
    if (name == QLatin1String("soft card"))
        return contrast::over(soft_card_colors::fill.resolve(scheme), ground);
    if (name == QLatin1String("code pill"))
        return contrast::over(ZuvPalette::coralSoft.withOpacity(0.42).resolve(scheme),
                              ZuvColor::card.resolve(scheme));
    // Built from the bottom up: the ground, the soft card's fill on it, then the soft coral at
    // 0.45 on top of both.
    if (name == QLatin1String("chip"))
        return contrast::over(ZuvPalette::coralSoft.withOpacity(0.45).resolve(scheme),
                              contrast::over(soft_card_colors::fill.resolve(scheme), ground));
    return ground;
}

} // namespace

class KitLookTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this once before the tests, and if a check in it fails, none of them run. The
    // style has to be in place before widgets are made, as default layout margins come from it.
    // mkpath also succeeds when the folder exists already.
    void initTestCase()
    {
        kit_style::install();
        QVERIFY(QDir().mkpath(kittest::artifactDir()));
    }

    void aCardsLayoutAddsNoMarginToItsPadding_data()
    {
        QTest::addColumn<qreal>("padding");
        QTest::newRow("credits card, 12") << qreal(12);
        QTest::newRow("words card, 16") << qreal(16);
    }

    // Built as a screen builds a card: a layout made on the card, its margins left as they come.
    void aCardsLayoutAddsNoMarginToItsPadding()
    {
        QFETCH(qreal, padding);
        CardFrame card(SoftCard{padding});
        auto* layout = new QVBoxLayout(&card);
        auto* child = new QWidget;
        // A plain widget without a layout has no valid size hint, so this minimum is what gives
        // the child its height of 20.
        child->setMinimumSize(40, 20);
        layout->addWidget(child);
        card.resize(200, 100);
        // The card is never shown, so the layout would not yet have placed the child; this makes
        // it do so now.
        layout->activate();
        QCOMPARE(child->geometry().topLeft(), QPoint(int(padding), int(padding)));
        // With a padding of 12 the height must be 20 + 2 * 12 = 44. A layout that kept default
        // margins would make it larger and would also push the child away from (12, 12).
        QCOMPARE(card.sizeHint().height(),
                 child->sizeHint().expandedTo(child->minimumSize()).height() + 2 * int(padding));
        // A layout that asks for its own margins keeps them.
        auto* inner = new QWidget(&card);
        // A plain widget's layout still takes the style's default margins, so the missing margin
        // belongs to cards and was not taken from every layout.
        auto* own = new QVBoxLayout(inner);
        QVERIFY(own->contentsMargins().left() > 0);
    }

    void aCachedPictureLandsWhereTheDrawingWould_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<qreal>("margin");
        // The picture's corner lies at 10 - 1.5 = 8.5 device pixels, half a pixel off the grid.
        QTest::newRow("1x, a stroke of 3") << qreal(1) << qreal(1.5);
        // Here the corner is at 8.5 * 2 = 17, a whole pixel: the case in which there is nothing to
        // make up for.
        QTest::newRow("2x, a stroke of 3") << qreal(2) << qreal(1.5);
        // 10 - 1.25 = 8.75 points are 17.5 device pixels, off the grid again.
        QTest::newRow("2x, a stroke of 2.5") << qreal(2) << qreal(1.25);
        // 10 - 1 = 9 points are 13.5 device pixels: a whole margin can still miss the grid at a
        // fractional ratio.
        QTest::newRow("1.5x, a stroke of 2") << qreal(1.5) << qreal(1);
    }

    // A picture kept with its drawing's reach beyond the shape as its margin, that margin not on whole device
    // pixels: copied to the pixel grid, it must not move by the part of a pixel its corner was off it.
    void aCachedPictureLandsWhereTheDrawingWould()
    {
        // Draws the same outline twice on equal canvases, once straight onto the painter and once
        // through paintCached, and compares them pixel by pixel.
        QFETCH(qreal, ratio);
        QFETCH(qreal, margin);
        const QSize canvas(120, 60);
        const QRectF shape(0, 0, 100, 40);
        const QPointF at(10, 10);
        const QImage direct = kittest::render(canvas, ratio, [&](QPainter& p) {
            p.translate(at);
            drawOutline(p, shape, margin);
        });
        ImageCacheKey key("look-test-outline");
        // The margin sets the stroke's width and so the look of the picture. It has to be in the
        // key, or rows with different margins would share one.
        key.add(margin);
        const QImage kept = kittest::render(canvas, ratio, [&](QPainter& p) {
            // The bounds include the margin, so the outer half of the stroke is not cut off. The
            // drawing keeps to the shape's own coordinates, and the place is handed over
            // separately.
            paintCached(p, key, shape.adjusted(-margin, -margin, margin, margin), at,
                        [&](QPainter& drawing) { drawOutline(drawing, shape, margin); });
        });
        const QString name = QStringLiteral("look-kept-outline-%1x-%2").arg(ratio).arg(margin);
        // Both pictures are saved before they are compared, so they are there to look at when the
        // comparison fails.
        QVERIFY(kittest::saveArtifact(direct, name + QStringLiteral("-direct.png")));
        QVERIFY(kittest::saveArtifact(kept, name + QStringLiteral("-kept.png")));
        const int largest = largestDifference(direct, kept);
        // Two levels of 255 leave room for rounding only. A shift of half a pixel along a straight
        // inner edge, between the stroke's red of 82 and the fill's 230, would change it by about
        // 74.
        QVERIFY2(largest <= 2, qPrintable(QStringLiteral("differs by up to %1 levels").arg(largest)));
    }

    void theContrastRatioIsTheGuidelinesOne_data()
    {
        QTest::addColumn<QColor>("first");
        QTest::addColumn<QColor>("second");
        QTest::addColumn<qreal>("expected");
        // The largest ratio there is: (1 + 0.05) / (0 + 0.05) = 21. The next row swaps the
        // colours, as the order must not matter.
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << qreal(21);
        QTest::newRow("white on black") << QColor(Qt::white) << QColor(Qt::black) << qreal(21);
        QTest::newRow("same") << QColor(0x77, 0x33, 0x99) << QColor(0x77, 0x33, 0x99) << qreal(1);
        // This grey and the next are one level apart and lie on either side of 4.5, so a small
        // error in the formula would show.
        QTest::newRow("#777 on white") << QColor(0x77, 0x77, 0x77) << QColor(Qt::white) << qreal(4.48);
        QTest::newRow("#767676 on white") << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << qreal(4.54);
        // An alpha of 128 over white leaves 255 - 128 = 127 in each channel, and that grey is what
        // gets measured.
        QTest::newRow("half black over white")
            << contrast::over(QColor(0, 0, 0, 128), Qt::white) << QColor(Qt::white) << qreal(4.00);
    }

    void theContrastRatioIsTheGuidelinesOne()
    {
        QFETCH(QColor, first);
        QFETCH(QColor, second);
        QFETCH(qreal, expected);
        // The expected values are given to two decimals, hence the tolerance.
        QVERIFY2(std::abs(contrast::ratio(first, second) - expected) < 0.01,
                 qPrintable(QString::number(contrast::ratio(first, second))));
    }

    void textColoursAreTheirTokensDarkenedOrLightenedJustEnough_data()
    {
        QTest::addColumn<AdaptiveColor>("token");
        QTest::addColumn<AdaptiveColor>("text");
        QTest::addColumn<QStringList>("surfaces");
        const QStringList any{QStringLiteral("card"), QStringLiteral("raised card"), QStringLiteral("ground"),
                              QStringLiteral("soft card")};
        QTest::newRow("ok") << ZuvColor::ok << readable_text::ok << any;
        QTest::newRow("you") << ZuvColor::you << readable_text::you << any;
        QTest::newRow("inkTertiary") << ZuvColor::inkTertiary << readable_text::inkTertiary << any;
        QTest::newRow("coral") << ZuvPalette::coral << readable_text::coral << any;
        QTest::newRow("amber") << ZuvPalette::amber << readable_text::amber << any;
        QTest::newRow("mint") << ZuvPalette::mint << readable_text::mint << any;
        // Plum in the light look, the soft coral in the dark one; also on the chip the soft coral fills.
        QTest::newRow("plum") << AdaptiveColor{ZuvPalette::plum.light, ZuvPalette::coralSoft.dark, 1.0}
                              << readable_text::plum << any + QStringList{QStringLiteral("chip")};
    }

    // Each look's text colour reads at 4.5:1 on every surface text is drawn on. Where it differs from its
    // token it is the token mixed with black (light look) or white (dark look), so the same hue, and by just
    // enough: a mix 1.5 % lighter (darker) would not read on one of them.
    void textColoursAreTheirTokensDarkenedOrLightenedJustEnough()
    {
        QFETCH(AdaptiveColor, token);
        QFETCH(AdaptiveColor, text);
        QFETCH(QStringList, surfaces);
        for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            // The lowest ratio over all surfaces of the row decides. It starts from 21, which no
            // pair of colours can exceed.
            const auto worst = [&](const QColor& color) {
                qreal least = 21;
                for (const QString& surface : surfaces)
                    least = std::min(least, contrast::ratio(color, surfaceColor(surface, scheme)));
                return least;
            };
            const QString look = kittest::schemeName(scheme);
            const QColor base = token.resolve(scheme);
            const QColor shown = text.resolve(scheme);
            QVERIFY2(worst(shown) >= contrast::textMinimum,
                     qPrintable(QStringLiteral("%1: %2:1").arg(look).arg(worst(shown), 0, 'f', 2)));
            // A token that already reads needs no mixing, and the checks below would have no share
            // to work with.
            if (shown == base)
                continue;
            const int target = scheme == ColorScheme::light ? 0 : 255;
            const std::array<int, 3> from{base.red(), base.green(), base.blue()};
            const std::array<int, 3> to{shown.red(), shown.green(), shown.blue()};
            // Picks the channel with the longest way to the target. Channels are rounded to whole
            // levels, and over the longest way that rounding disturbs the share least.
            size_t widest = 0;
            for (size_t i = 1; i < 3; ++i)
                if (std::abs(target - from[i]) > std::abs(target - from[widest]))
                    widest = i;
            // How far the colour went from the token toward black or white. In the light look a
            // channel that goes from 200 to 150 gives -50 / -200 = 0.25. A share of 0 or less
            // would mean that it did not move that way.
            const qreal share = qreal(to[widest] - from[widest]) / (target - from[widest]);
            QVERIFY2(share > 0, qPrintable(look));
            // Applies one share to all three channels. With 0.25 toward black, a channel of 80
            // becomes 60.
            const auto mixed = [&](qreal amount) {
                std::array<int, 3> channels{};
                for (size_t i = 0; i < 3; ++i)
                    channels[i] = int(std::lround(from[i] + (target - from[i]) * amount));
                return QColor(channels[0], channels[1], channels[2]);
            };
            const QColor onTheLine = mixed(share);
            // One level of difference is allowed, because the share was worked out from a channel
            // that is itself rounded.
            QVERIFY2(std::abs(onTheLine.red() - shown.red()) <= 1 &&
                         std::abs(onTheLine.green() - shown.green()) <= 1 &&
                         std::abs(onTheLine.blue() - shown.blue()) <= 1,
                     qPrintable(QStringLiteral("%1: %2 is not %3 mixed toward %4")
                                    .arg(look, shown.name(), base.name())
                                    .arg(target)));
            // Hue is a circle, so the shorter way round counts: 358 and 2 degrees are 356 apart by
            // subtraction but only 4 in fact.
            const qreal hueApart = std::abs(shown.hueF() - base.hueF()) * 360;
            QVERIFY2(std::min(hueApart, 360 - hueApart) <= 4,
                     qPrintable(QStringLiteral("%1: hue moved %2 degrees").arg(look).arg(hueApart)));
            // With a share of 0.25 this tries 0.235. It must fall below the minimum on at least
            // one surface, which shows that the text colour was not mixed further than it needs.
            const QColor lessMixed = mixed(share - 0.015);
            QVERIFY2(worst(lessMixed) < contrast::textMinimum,
                     qPrintable(QStringLiteral("%1: %2 would read already, at %3:1")
                                    .arg(look, lessMixed.name())
                                    .arg(worst(lessMixed), 0, 'f', 2)));
        }
    }

    void textsReadOnTheirSurfaces_data()
    {
        QTest::addColumn<AdaptiveColor>("text");
        QTest::addColumn<QString>("surface");
        QTest::addColumn<ColorScheme>("scheme");
        QTest::addColumn<qreal>("minimum");
        struct Pair
        {
            const char* name;
            AdaptiveColor text;
            const char* surface;
            qreal minimum;
        };
        // The invite code is held to the minimum for large text; the other pairs must reach the
        // one for ordinary text.
        const Pair pairs[] = {
            {"create: credits", readable_text::plum, "soft card", contrast::textMinimum},
            {"create: credits' cost", SystemColor::secondary, "soft card", contrast::textMinimum},
            {"create: credits' economy", SystemColor::secondary, "soft card", contrast::textMinimum},
            {"create: unfilled milestone", readable_text::plum, "chip", contrast::textMinimum},
            {"create: future classic", readable_text::coral, "soft card", contrast::textMinimum},
            {"play: unlocked counter", readable_text::plum, "ground", contrast::textMinimum},
            {"play: classic used 15 times", readable_text::amber, "soft card", contrast::textMinimum},
            {"play: classic used 5 times", readable_text::coral, "soft card", contrast::textMinimum},
            {"play: classic used once", readable_text::mint, "soft card", contrast::textMinimum},
            {"pair: invite code", readable_text::plum, "code pill", contrast::largeTextMinimum},
            {"home: caption, partner away", ZuvColor::inkSecondary, "card", contrast::textMinimum},
            {"home: caption, partner here", readable_text::ok, "card", contrast::textMinimum},
            {"home: own caption, mood set", ZuvColor::inkSecondary, "card", contrast::textMinimum},
            {"home: own caption, no mood", readable_text::you, "card", contrast::textMinimum},
            {"inbox: list header", readable_text::inkTertiary, "ground", contrast::textMinimum},
            {"send: tile's creator", readable_text::inkTertiary, "card", contrast::textMinimum},
            {"send: tray hint", readable_text::inkTertiary, "raised card", contrast::textMinimum},
            {"any: ink on card", ZuvColor::ink, "card", contrast::textMinimum},
            {"any: secondary ink on card", ZuvColor::inkSecondary, "card", contrast::textMinimum},
            {"any: tertiary ink on card", readable_text::inkTertiary, "card", contrast::textMinimum},
            {"any: tertiary ink on ground", readable_text::inkTertiary, "ground", contrast::textMinimum},
            {"any: tertiary ink on soft card", readable_text::inkTertiary, "soft card",
             contrast::textMinimum},
            {"any: ink on ground", ZuvColor::ink, "ground", contrast::textMinimum},
            {"any: secondary label on card", SystemColor::secondary, "card", contrast::textMinimum},
            {"any: secondary label on raised card", SystemColor::secondary, "raised card",
             contrast::textMinimum},
            {"pair: destructive row, confirmation", readable_text::coral, "card", contrast::textMinimum},
            {"pair: remove photo", readable_text::coral, "raised card", contrast::textMinimum},
        };
        // Each pair becomes two rows, one for each look, with the look added to the name so that a
        // failure tells which one it was.
        for (const Pair& pair : pairs)
            for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(
                    QLatin1String(pair.name),
                    scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light"))))
                    << pair.text << QString::fromLatin1(pair.surface) << scheme << pair.minimum;
    }

    void textsReadOnTheirSurfaces()
    {
        QFETCH(AdaptiveColor, text);
        QFETCH(QString, surface);
        QFETCH(ColorScheme, scheme);
        QFETCH(qreal, minimum);
        const QColor under = surfaceColor(surface, scheme);
        // The text colour is laid over its surface before measuring, so a translucent one counts
        // as it is seen; an opaque one stays as it is.
        const qreal ratio = contrast::ratio(contrast::over(text.resolve(scheme), under), under);
        QVERIFY2(ratio >= minimum, qPrintable(QStringLiteral("%1:1").arg(ratio, 0, 'f', 2)));
    }
};

// Defines a main() of its own, so this test is built as a separate program from the one for lists.
QTEST_MAIN(KitLookTest)
#include "tst_kitlook.moc"
