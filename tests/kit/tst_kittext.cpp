#include "FontFiles.h"
#include "KitTestSupport.h"

#include "kit/DrawingCaches.h"
#include "kit/Emoji.h"
#include "kit/TextFit.h"
#include "kit/TextMeasures.h"
#include "kit/ZuvType.h"
#include "kit/controls/ControlLook.h"

#include <QAccessible>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QScreen>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <vector>

namespace {

// A row of capitals I measured in an image of black text on white, in logical points: the cap height (the
// ink of each row over the ink of a row through the stems, summed) and the span from the first stem's left
// edge to the last stem's right edge, both to a fraction of a device pixel from the coverage at the edges.
constexpr QStringView stems = u"IIIIIIIIIIIIIIIIIIII";

struct StemMeasures
{
    qreal capHeight = 0;
    qreal span = 0;
};

StemMeasures measureStems(const QImage& image)
{
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    std::vector<qreal> rows(size_t(gray.height()), 0);
    std::vector<qreal> columns(size_t(gray.width()), 0);
    for (int y = 0; y < gray.height(); ++y) {
        const uchar* line = gray.constScanLine(y);
        for (int x = 0; x < gray.width(); ++x) {
            const qreal coverage = (255 - line[x]) / 255.0;
            rows[size_t(y)] += coverage;
            columns[size_t(x)] += coverage;
        }
    }
    std::vector<qreal> inked;
    for (const qreal row : rows)
        if (row > 0.05)
            inked.push_back(row);
    if (inked.empty())
        return {};
    std::sort(inked.begin(), inked.end());
    const qreal fullRow = inked[inked.size() / 2];
    qreal total = 0;
    for (const qreal row : rows)
        total += row;
    const qreal height = total / fullRow;
    const auto first = std::find_if(columns.begin(), columns.end(), [](qreal c) { return c > 0.05; });
    const auto last = std::find_if(columns.rbegin(), columns.rend(), [](qreal c) { return c > 0.05; });
    const qreal left = qreal(first - columns.begin()) + 1 - std::min<qreal>(1, *first / height);
    const qreal right = qreal(columns.rend() - last - 1) + std::min<qreal>(1, *last / height);
    const qreal ratio = image.devicePixelRatio();
    return {height / ratio, (right - left) / ratio};
}

ZuvTypeStyle stemStyle(qreal size)
{
    return ZuvTypeStyle{ZuvType::body, FontWeight::bold, FontDesign::standard, size, 0, false};
}

} // namespace

class TestKitText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rounded family stops at bold: heavy and black draw its bold heavier by an outline, in proportion
    // to the missing weight; the standard family has every weight, so nothing is added there.
    void missingWeightsDrawHeavier()
    {
        const QFont black = zuvFont(12, FontWeight::black, FontDesign::rounded);
        const QFont heavy = zuvFont(12, FontWeight::heavy, FontDesign::rounded);
        QVERIFY(missingWeightStroke(black) > 0);
        QVERIFY(std::abs(missingWeightStroke(black) - 2 * missingWeightStroke(heavy)) < 1e-9);
        QCOMPARE(missingWeightStroke(zuvFont(24, FontWeight::black, FontDesign::rounded)),
                 2 * missingWeightStroke(black));
        for (const FontWeight weight : {FontWeight::light, FontWeight::regular, FontWeight::bold})
            QCOMPARE(missingWeightStroke(zuvFont(12, weight, FontDesign::rounded)), 0.0);
        QCOMPARE(missingWeightStroke(zuvFont(12, FontWeight::black, FontDesign::standard)), 0.0);

        // Before and after, at 1x and 2x: the machine's counter and the badge in the rounded black.
        for (const qreal ratio : {1.0, 2.0}) {
            const auto draw = [&](bool weighted) {
                return kittest::render(
                    QSize(120, 40), ratio,
                    [&](QPainter& p) {
                        p.setFont(black);
                        p.setPen(Qt::black);
                        for (const auto& [text, x] :
                             {std::pair{QStringLiteral("NEW!"), 4.0}, {QStringLiteral("12"), 64.0}})
                            if (weighted)
                                drawWeightedText(p, QRectF(x, 4, 52, 32), Qt::AlignCenter, text);
                            else
                                p.drawText(QRectF(x, 4, 52, 32), Qt::AlignCenter, text);
                    },
                    Qt::white);
            };
            const QImage before = draw(false);
            const QImage after = draw(true);
            const QString suffix = QStringLiteral("-%1x.png").arg(ratio);
            QVERIFY(kittest::saveArtifact(before, QStringLiteral("rounded-black-before") + suffix));
            QVERIFY(kittest::saveArtifact(after, QStringLiteral("rounded-black-after") + suffix));
            const auto ink = [](const QImage& image) {
                qreal sum = 0;
                for (int y = 0; y < image.height(); ++y)
                    for (int x = 0; x < image.width(); ++x)
                        sum += 255 - qGray(image.pixel(x, y));
                return sum / 255;
            };
            // Heavier, yet the same text in the same place: about a fifth more ink, not a blot.
            const qreal gain = ink(after) / ink(before);
            QVERIFY2(gain > 1.12 && gain < 1.5, qPrintable(QString::number(gain)));
        }
    }

    // Every size the kit asks draws at that size, fractions kept (a QFont alone draws only whole pixels): the
    // cap height and the span of a row of stems, drawn by the kit's painting routine and by its label, match
    // the same text drawn at the whole sizes 12 and 20 and interpolated to the size (which cancels what the
    // edges' antialiasing adds to each measure), at 1x and 2x.
    void textDrawsAtItsAskedSize_data()
    {
        QTest::addColumn<qreal>("size");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<bool>("label");
        for (const qreal size : {12.5, 13.0, 16.25, 19.5})
            for (const qreal ratio : {1.0, 2.0})
                for (const bool label : {false, true})
                    QTest::newRow(
                        qPrintable(QStringLiteral("%1 pt, %2x, %3")
                                       .arg(size)
                                       .arg(ratio)
                                       .arg(label ? QStringLiteral("label") : QStringLiteral("painted"))))
                        << size << ratio << label;
    }

    void textDrawsAtItsAskedSize()
    {
        QFETCH(qreal, size);
        QFETCH(qreal, ratio);
        QFETCH(bool, label);
        const QString text = stems.toString();
        const auto wholeSize = [&](int whole) {
            return measureStems(kittest::render(
                QSize(whole * 8, whole * 2), ratio,
                [&](QPainter& p) {
                    p.setFont(stemStyle(whole).font());
                    p.setPen(Qt::black);
                    p.drawText(QPointF(4, whole * 1.5), text);
                },
                Qt::white));
        };
        constexpr int small = 12;
        constexpr int large = 20;
        const StemMeasures atSmall = wholeSize(small);
        const StemMeasures atLarge = wholeSize(large);
        const qreal along = (size - small) / (large - small);
        const qreal capHeight = atSmall.capHeight + (atLarge.capHeight - atSmall.capHeight) * along;
        const qreal span = atSmall.span + (atLarge.span - atSmall.span) * along;

        QImage drawn;
        if (label) {
            QWidget parent;
            QLabel* view = makeText(text, stemStyle(size), SystemColor::black, &parent);
            view->resize(view->sizeHint());
            // Read by assistive tools as the QLabel it is.
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view);
            QVERIFY(accessible);
            QCOMPARE(accessible->role(), QAccessible::StaticText);
            QCOMPARE(accessible->text(QAccessible::Name), text);
            // The label's width holds the text's advance at its size, within the pixel it is rounded up by.
            const qreal advance =
                QFontMetricsF(zuvFont(large, FontWeight::bold)).horizontalAdvance(text) * size / large;
            QVERIFY2(view->sizeHint().width() >= advance - 0.01 && view->sizeHint().width() < advance + 1,
                     qPrintable(QStringLiteral("%1 for %2").arg(view->sizeHint().width()).arg(advance)));
            drawn = QImage((QSizeF(view->size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            drawn.setDevicePixelRatio(ratio);
            drawn.fill(Qt::white);
            view->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
        } else {
            drawn = kittest::render(
                QSize(int(size * 8), int(size * 2)), ratio,
                [&](QPainter& p) {
                    p.setFont(stemStyle(size).font());
                    p.setPen(Qt::black);
                    drawWeightedText(p, QPointF(4, size * 1.5), text);
                },
                Qt::white);
        }
        QVERIFY(kittest::saveArtifact(drawn,
                                      QStringLiteral("stems-%1pt-%2x-%3.png")
                                          .arg(size)
                                          .arg(ratio)
                                          .arg(label ? QStringLiteral("label") : QStringLiteral("painted"))));
        const StemMeasures measured = measureStems(drawn);
        // A size rounded to the nearest whole pixel is off by at least a quarter pixel: 0.18 points of cap
        // height and 1.3 of span at 16.25, twice that at 12.5 and 19.5. The edges' antialiasing leaves up to
        // about a tenth either way.
        qInfo("%s: cap height %.3f (%.3f asked), span %.3f (%.3f asked)", QTest::currentDataTag(),
              measured.capHeight, capHeight, measured.span, span);
        QVERIFY2(std::abs(measured.capHeight - capHeight) < 0.16,
                 qPrintable(QStringLiteral("cap height %1, at %2 pt %3")
                                .arg(measured.capHeight)
                                .arg(size)
                                .arg(capHeight)));
        QVERIFY2(std::abs(measured.span - span) < 0.3,
                 qPrintable(QStringLiteral("span %1, at %2 pt %3").arg(measured.span).arg(size).arg(span)));
    }

    // A style's tracking is in points whatever its size: each letter of a tracked text stands that much
    // further from the next, also at a size between whole pixels (drawn from a scaled whole-pixel font).
    void trackingStaysInPoints_data()
    {
        QTest::addColumn<qreal>("size");
        for (const qreal size : {13.0, 13.75, 16.25, 19.5})
            QTest::newRow(qPrintable(QStringLiteral("%1 pt").arg(size))) << size;
    }

    void trackingStaysInPoints()
    {
        QFETCH(qreal, size);
        const QString text = QStringLiteral("ARTWORK");
        const ZuvTypeStyle plain = stemStyle(size);
        const qreal tracking = 1.5;
        const qreal added = TextMetrics(plain.withTracking(tracking).font()).horizontalAdvance(text) -
                            TextMetrics(plain.font()).horizontalAdvance(text);
        // Within the 1/64 of a pixel a QFont keeps its spacing to, each letter (the tracking scaled with the
        // font, as it was, misses by a sixth of a point over these seven letters).
        QVERIFY2(std::abs(added - text.size() * tracking) <= text.size() / 64.0,
                 qPrintable(QString::number(added)));
    }

    void fittingScale_data()
    {
        QTest::addColumn<qreal>("natural");
        QTest::addColumn<qreal>("available");
        QTest::addColumn<qreal>("minimum");
        QTest::addColumn<qreal>("expected");
        QTest::newRow("fits") << 80.0 << 100.0 << 0.5 << 1.0;
        QTest::newRow("exactly fits") << 100.0 << 100.0 << 0.5 << 1.0;
        QTest::newRow("shrinks") << 125.0 << 100.0 << 0.5 << 0.8;
        QTest::newRow("stops at minimum") << 400.0 << 100.0 << 0.5 << 0.5;
        QTest::newRow("no shrinking allowed") << 400.0 << 100.0 << 1.0 << 1.0;
        QTest::newRow("no room") << 50.0 << 0.0 << 0.7 << 0.7;
        QTest::newRow("empty text") << 0.0 << 10.0 << 0.5 << 1.0;
    }

    void fittingScale()
    {
        QFETCH(qreal, natural);
        QFETCH(qreal, available);
        QFETCH(qreal, minimum);
        QFETCH(qreal, expected);
        QCOMPARE(::fittingScale(natural, available, minimum), expected);
    }

    void fitLineShrinksThenElides()
    {
        const QFont font = ZuvTypeStyle::of(ZuvType::title, FontWeight::bold).font();
        const QString text = QStringLiteral("A rather long display name");
        const qreal natural = QFontMetricsF(font).horizontalAdvance(text);

        const FittedLine roomy = fitLine(text, font, natural + 10, 0.5);
        QCOMPARE(roomy.scale, 1.0);
        QCOMPARE(roomy.text, text);

        const FittedLine tight = fitLine(text, font, natural * 0.75, 0.5);
        QVERIFY(std::abs(tight.scale - 0.75) < 1e-6);
        QCOMPARE(tight.text, text);
        QVERIFY(tight.width <= natural * 0.75 + 1e-6);

        const FittedLine cramped = fitLine(text, font, natural * 0.3, 0.5);
        QCOMPARE(cramped.scale, 0.5);
        QVERIFY(cramped.text.endsWith(QChar(0x2026)));
        QVERIFY(cramped.width <= natural * 0.3 + 1e-6);
    }

    void fittedLineStaysInItsRectangle()
    {
        const QFont font = ZuvTypeStyle::of(ZuvType::display, FontWeight::bold).font();
        const QRectF box(20, 10, 120, 40);
        const QImage image = kittest::render(QSize(160, 60), 2, [&](QPainter& p) {
            paintFittedLine(p, box, QStringLiteral("Twinkell together"), font, Qt::black, Qt::AlignCenter,
                            0.4);
        });
        kittest::saveArtifact(image, QStringLiteral("text-fitted.png"));
        const QRect ink = kittest::inkBounds(image);
        QVERIFY(!ink.isEmpty());
        const QRectF inkLogical(ink.x() / 2.0, ink.y() / 2.0, ink.width() / 2.0, ink.height() / 2.0);
        QVERIFY2(inkLogical.left() >= box.left() - 0.5 && inkLogical.right() <= box.right() + 0.5,
                 qPrintable(QStringLiteral("ink %1..%2").arg(inkLogical.left()).arg(inkLogical.right())));
        // Centred: about as much room on each side.
        QVERIFY(std::abs((inkLogical.left() - box.left()) - (box.right() - inkLogical.right())) < 3);
    }

    void wrapKeepsToTheLineLimit()
    {
        const QFont font = ZuvTypeStyle::of(ZuvType::caption, FontWeight::semibold).font();
        const QString text =
            QStringLiteral("Mood sharing will be available after Twinkell reconnects to the room");
        const QStringList free = wrapLines(text, font, 120, 0);
        QVERIFY(free.size() > 2);
        QCOMPARE(free.join(QLatin1Char(' ')).simplified(), text);
        const QStringList two = wrapLines(text, font, 120, 2);
        QCOMPARE(two.size(), 2);
        QCOMPARE(two.front(), free.front());
        QVERIFY(two.back().endsWith(QChar(0x2026)));
        for (const QString& line : two)
            QVERIFY(QFontMetricsF(font).horizontalAdvance(line) <= 120 + 0.5);
        QCOMPARE(wrapLines(QStringLiteral("Short"), font, 120, 2), QStringList{QStringLiteral("Short")});
        QCOMPARE(wrappedHeight(two, font), QFontMetricsF(font).lineSpacing() * 2);
    }

    void fitLinesShrinksBeforeItCuts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qreal>("widthFraction"); // of the text's width in one line at full size
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<QString>("outcome"); // whole, shrunk or cut
        const QString headline = QStringLiteral("you're excited \u00B7 sam is nervous");
        QTest::newRow("fits as it is") << headline << 1.1 << 2 << "whole";
        QTest::newRow("wraps into two lines") << headline << 0.7 << 2 << "whole";
        QTest::newRow("three lines shrink into two") << headline << 0.42 << 2 << "shrunk";
        QTest::newRow("one line shrinks") << headline << 0.8 << 1 << "shrunk";
        QTest::newRow("a long word shrinks rather than breaks")
            << QStringLiteral("supercalifragilistic") << 0.8 << 2 << "shrunk";
        QTest::newRow("too long even at the minimum") << headline << 0.2 << 2 << "cut";
    }

    void fitLinesShrinksBeforeItCuts()
    {
        QFETCH(QString, text);
        QFETCH(qreal, widthFraction);
        QFETCH(int, maxLines);
        QFETCH(QString, outcome);
        constexpr qreal minimum = 0.6;
        const QFont font = ZuvTypeStyle::of(ZuvType::display, FontWeight::bold).font();
        const QFontMetricsF metrics(font);
        const qreal width = metrics.horizontalAdvance(text) * widthFraction;
        const FittedLines fitted = fitLines(text, font, width, maxLines, minimum);
        QVERIFY(!fitted.lines.isEmpty() && fitted.lines.size() <= maxLines);
        for (const QString& line : fitted.lines)
            QVERIFY2(metrics.horizontalAdvance(line) * fitted.scale <= width + 0.5,
                     qPrintable(QStringLiteral("%1 at %2").arg(line).arg(fitted.scale)));
        const QString joined = fitted.lines.join(QLatin1Char(' '));
        if (outcome == QLatin1String("whole")) {
            QCOMPARE(fitted.scale, 1.0);
            QVERIFY(!fitted.cut);
            QCOMPARE(joined, text);
        } else if (outcome == QLatin1String("shrunk")) {
            QVERIFY2(fitted.scale < 1 && fitted.scale > minimum, qPrintable(QString::number(fitted.scale)));
            QVERIFY(!fitted.cut);
            QCOMPARE(joined, text);
            // The largest scale that fits: at full size the text fits into the width divided by the scale,
            // and a little larger does not.
            QVERIFY(!fitLines(text, font, width / fitted.scale, maxLines, 1.0).cut);
            QVERIFY(fitLines(text, font, width / (fitted.scale + 0.01), maxLines, 1.0).cut);
        } else {
            QCOMPARE(fitted.scale, minimum);
            QVERIFY(fitted.cut);
            QCOMPARE(fitted.lines.size(), maxLines);
            QVERIFY(fitted.lines.back().endsWith(QChar(0x2026)));
        }
        QCOMPARE(fittedLinesHeight(fitted, font), metrics.lineSpacing() * fitted.lines.size() * fitted.scale);
    }

    void fittedLinesStayInTheirRectangle()
    {
        const QFont font = ZuvTypeStyle::of(ZuvType::display, FontWeight::bold).font();
        const QRectF box(10, 10, 200, 80);
        const FittedLines fitted = fitLines(QStringList(6, QStringLiteral("zuv")).join(QLatin1Char(' ')) +
                                                QStringLiteral(" is here"),
                                            font, box.width(), 2, 0.6);
        QVERIFY(fitted.scale < 1);
        const QImage image = kittest::render(QSize(220, 100), 2, [&](QPainter& p) {
            paintFittedLines(p, box, fitted, font, Qt::black, Qt::AlignLeft | Qt::AlignTop);
        });
        kittest::saveArtifact(image, QStringLiteral("text-fitted-lines.png"));
        const QRect ink = kittest::inkBounds(image);
        const QRectF inkLogical(ink.x() / 2.0, ink.y() / 2.0, ink.width() / 2.0, ink.height() / 2.0);
        QVERIFY2(box.adjusted(-0.5, -0.5, 0.5, 0.5).contains(inkLogical),
                 qPrintable(QStringLiteral("ink %1,%2 %3x%4")
                                .arg(inkLogical.x())
                                .arg(inkLogical.y())
                                .arg(inkLogical.width())
                                .arg(inkLogical.height())));
        // Two lines of ink: the second starts one scaled line below the first.
        QVERIFY(inkLogical.height() > QFontMetricsF(font).lineSpacing() * fitted.scale);
    }

    void emojiDrawInColour_data()
    {
        QTest::addColumn<QString>("emoji");
        QTest::addColumn<int>("dominantChannel"); // 0 red, 1 green, 2 blue
        QTest::newRow("red heart") << QStringLiteral("\u2764\uFE0F") << 0;
        QTest::newRow("green heart") << QStringLiteral("\U0001F49A") << 1;
        QTest::newRow("blue heart") << QStringLiteral("\U0001F499") << 2;
    }

    void emojiDrawInColour()
    {
        QFETCH(QString, emoji);
        QFETCH(int, dominantChannel);
        const QImage image = kittest::render(
            QSize(60, 60), 2, [&](QPainter& p) { paintEmojiFitting(p, QRectF(5, 5, 50, 50), emoji); });
        kittest::saveArtifact(image, QStringLiteral("emoji-%1.png")
                                         .arg(QString::fromLatin1(QTest::currentDataTag())
                                                  .replace(QLatin1Char(' '), QLatin1Char('-'))));
        const QColor middle = kittest::pixelAt(image, {30, 30});
        QCOMPARE(middle.alpha(), 255);
        const int channels[3] = {middle.red(), middle.green(), middle.blue()};
        for (int c = 0; c < 3; ++c)
            if (c != dominantChannel)
                QVERIFY2(channels[dominantChannel] > channels[c] + 40, qPrintable(kittest::describe(middle)));
        // Fitted: the glyph fills most of the box but stays inside it.
        const QRect ink = kittest::inkBounds(image);
        QVERIFY(ink.width() > 60 && ink.width() <= 104);
        QVERIFY(ink.left() >= 8 && ink.right() <= 112);
    }

    void emojiImagesAreCachedPerResolution()
    {
        const QImage one = renderEmoji(QStringLiteral("\U0001F60A"), 20, 1);
        const QImage two = renderEmoji(QStringLiteral("\U0001F60A"), 20, 2);
        QCOMPARE(two.devicePixelRatio(), 2.0);
        QVERIFY(std::abs(two.width() - 2 * one.width()) <= 2);
        QCOMPARE(emojiSize(QStringLiteral("\U0001F60A"), 20).height(), QFontMetricsF(emojiFont(20)).height());
    }

    // Measures remembered for the run are each font's own: a font of another size, weight, letter spacing,
    // hinting or fallback families is never answered with another font's measure.
    void rememberedMeasuresAreEachFontsOwn()
    {
        const QString text = QStringLiteral("Meet in the middle. Earn one tiny surprise. \U0001F375");
        const QFont base = ZuvTypeStyle::of(ZuvType::caption).font();
        QFont larger = base;
        larger.setPixelSize(base.pixelSize() + 3);
        QFont bold = base;
        bold.setWeight(QFont::Bold);
        QFont tracked = base;
        tracked.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
        QFont hinted = base;
        hinted.setHintingPreference(QFont::PreferFullHinting);
        QFont withoutEmoji = base;
        withoutEmoji.setFamilies({base.families().constFirst()});
        const QList<QFont> fonts{base, larger, bold, tracked, hinted, withoutEmoji, emojiFont(25)};

        text_measures::forget();
        for (const QFont& font : fonts) {
            text_measures::advance(font, text);
            text_measures::lineMetrics(font);
            text_measures::wrappedLines(text, font, 120, 2);
        }
        QSet<qreal> advances;
        for (const QFont& font : fonts) {
            const QFontMetricsF metrics(font);
            QCOMPARE(text_measures::advance(font, text), metrics.horizontalAdvance(text));
            QCOMPARE(text_measures::lineMetrics(font),
                     (FontLineMetrics{metrics.ascent(), metrics.descent(), metrics.height(),
                                      metrics.lineSpacing()}));
            QCOMPARE(text_measures::wrappedLines(text, font, 120, 2), wrapLines(text, font, 120, 2));
            advances.insert(metrics.horizontalAdvance(text));
        }
        // The fonts do measure the text differently: a measure shared between them would have shown.
        QVERIFY(advances.size() >= 5);
        QCOMPARE(text_measures::rememberedCount(), 3 * fonts.size());
    }

    // What a page measured before the popover closed is measured again without loading a font: the closed
    // popover gave the font engines (and their mapped files) back. Forgotten, the measures load them again.
    void measuresTakenBeforeTheCachesWereGivenBackLoadNoFont()
    {
        const QFont title = ZuvTypeStyle::of(ZuvType::title, FontWeight::bold, FontDesign::rounded).font();
        const QFont caption = ZuvTypeStyle::of(ZuvType::caption).font();
        const QString line = QStringLiteral("Meet in the middle. Earn one tiny surprise.");
        const QString tea = QStringLiteral("\U0001F375");
        text_measures::forget();
        const qreal advance = text_measures::advance(title, QStringLiteral("Daily Zuv"));
        const FontLineMetrics metrics = text_measures::lineMetrics(caption);
        const QStringList lines = text_measures::wrappedLines(line, caption, 100, 0);
        const QSizeF emoji = emojiSize(tea, 25);
        QVERIFY(lines.size() > 1);

        releaseDrawingCaches();
        QCOMPARE(mappedFontFiles(), 0);
        QCOMPARE(text_measures::advance(title, QStringLiteral("Daily Zuv")), advance);
        QCOMPARE(text_measures::lineMetrics(caption), metrics);
        QCOMPARE(text_measures::wrappedLines(line, caption, 100, 0), lines);
        QCOMPARE(emojiSize(tea, 25), emoji);
        QCOMPARE(mappedFontFiles(), 0);

        text_measures::forget();
        QCOMPARE(text_measures::rememberedCount(), 0);
        QCOMPARE(emojiSize(tea, 25), emoji);
        QCOMPARE(text_measures::wrappedLines(line, caption, 100, 0), lines);
        QVERIFY(mappedFontFiles() > 0);
    }

    void rememberedMeasuresStayBounded()
    {
        const QFont font = ZuvTypeStyle::of(ZuvType::body).font();
        text_measures::forget();
        for (qsizetype i = 0; i < text_measures::rememberedLimit + 10; ++i)
            text_measures::advance(font, QString::number(i));
        QVERIFY(text_measures::rememberedCount() > 0);
        QVERIFY(text_measures::rememberedCount() <= text_measures::rememberedLimit);
        QCOMPARE(text_measures::advance(font, QStringLiteral("12")),
                 QFontMetricsF(font).horizontalAdvance(QStringLiteral("12")));
    }

    // A font installed while the application runs may measure a remembered text differently (it may now be
    // the one a family names): the remembered measures go.
    void installingAFontForgetsTheMeasures()
    {
        const QFont font = ZuvTypeStyle::of(ZuvType::body).font();
        text_measures::advance(font, QStringLiteral("Zuvball Machine"));
        QVERIFY(text_measures::rememberedCount() > 0);
        const int added = QFontDatabase::addApplicationFont(
            QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        QVERIFY(added >= 0);
        QTRY_COMPARE(text_measures::rememberedCount(), 0);
        text_measures::advance(font, QStringLiteral("Zuvball Machine"));
        QVERIFY(QFontDatabase::removeApplicationFont(added));
        QTRY_COMPARE(text_measures::rememberedCount(), 0);
    }

    // A font given in points takes another pixel size at another logical resolution.
    void aNewScreenResolutionForgetsTheMeasures()
    {
        const QFont font = ZuvTypeStyle::of(ZuvType::body).font();
        QScreen* screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        text_measures::advance(font, QStringLiteral("Zuvball Machine"));
        QVERIFY(text_measures::rememberedCount() > 0);
        Q_EMIT screen->logicalDotsPerInchChanged(screen->logicalDotsPerInch());
        QCOMPARE(text_measures::rememberedCount(), 0);
        text_measures::advance(font, QStringLiteral("Zuvball Machine"));
        QVERIFY(text_measures::rememberedCount() > 0);
        Q_EMIT qGuiApp->primaryScreenChanged(screen);
        QCOMPARE(text_measures::rememberedCount(), 0);
    }
};

QTEST_MAIN(TestKitText)
#include "tst_kittext.moc"
