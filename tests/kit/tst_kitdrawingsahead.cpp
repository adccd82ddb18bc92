// A page's drawings noted as it paints and drawn again ahead of its next first frame: a worker's drawing
// keeps exactly the images the page's next frame asks for (at 1x, a fractional ratio and 2x), so that frame
// draws none itself; only the latest visit's drawings are drawn; a page outside the noted one notes nothing;
// the fonts a page measures are noted as plain descriptions that make the same font again.
#include "KitTestSupport.h"

#include "kit/Cards.h"
#include "kit/DrawingCaches.h"
#include "kit/DrawingsAhead.h"
#include "kit/Emoji.h"
#include "kit/ImageCache.h"
#include "kit/Shadow.h"
#include "kit/Symbols.h"
#include "kit/TextMeasures.h"
#include "kit/ZuvType.h"

#include <QPainter>
#include <QTest>
#include <QWidget>

#include <thread>

using namespace kittest;

namespace {

constexpr ShadowStyle glow{SystemColor::black.withOpacity(0.2), 12, {0, 6}};

QPainterPath glowShape(const QSizeF& size)
{
    QPainterPath ellipse;
    ellipse.addEllipse(QRectF(QPointF(), size));
    return ellipse;
}

// A piece of a page drawing through the kit's kept images: an emoji, a symbol and a card, and a glow beneath.
class Piece : public QWidget
{
public:
    explicit Piece(QWidget* parent, QString emoji = QStringLiteral("🍵"))
        : QWidget(parent), m_emoji(std::move(emoji))
    {
        resize(160, 80);
    }

    QString m_emoji;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintKeptCard(painter, QRectF(4, 4, 150, 70), SoftCard{}.look(), ColorScheme::light);
        paintEmoji(painter, QPointF(30, 40), m_emoji, 28);
        Symbols::paint(painter, QPointF(80, 40), QStringLiteral("sparkles"), 17, FontWeight::bold,
                       SymbolColors::monochrome(Qt::darkMagenta));
    }
};

// A page: a piece with a named glow under it, in a frame whose painting is noted.
struct Page
{
    QWidget root;
    Piece* piece;

    explicit Page(DrawingsAhead* drawings, QString emoji = QStringLiteral("🍵"))
    {
        root.resize(220, 140);
        piece = new Piece(&root, std::move(emoji));
        piece->move(30, 20);
        new ShadowUnderlay(piece, glow, glowShape, QStringLiteral("test-glow"));
        DrawingsAhead::notePaintingOf(&root, drawings);
    }
};

QImage frameOf(QWidget& widget, qreal ratio)
{
    QImage image(int(std::ceil(widget.width() * ratio)), int(std::ceil(widget.height() * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    widget.render(&image);
    return image;
}

// Runs a drawing job on a thread of its own, keeping what it draws apart, as the preparation's worker does.
void drawAheadInto(ImageCache& kept, const std::function<void()>& job)
{
    std::thread worker([&] {
        const SharedImageCacheScope scope(kept);
        job();
    });
    worker.join();
}

} // namespace

class KitDrawingsAheadTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { releaseDrawingCaches(); }

    void aWorkerDrawsWhatTheNextFrameKeeps_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("1x") << 1.0;
        QTest::newRow("1.5x") << 1.5;
        QTest::newRow("2x") << 2.0;
    }

    void aWorkerDrawsWhatTheNextFrameKeeps()
    {
        QFETCH(qreal, ratio);
        DrawingsAhead drawings;
        QImage first;
        {
            Page page(&drawings);
            drawings.beginVisit();
            first = frameOf(page.root, ratio);
        }
        // The card, the emoji, the symbol and the glow.
        QCOMPARE(drawings.drawingCount(), 4);

        // Everything kept is given back (the popover closed); a worker draws the page's drawings ahead.
        releaseDrawingCaches();
        ImageCache kept;
        drawAheadInto(kept, drawings.drawingJob());
        QVERIFY(kept.count() >= 4);
        sharedImageCache().takeFrom(kept);

        Page page(&drawings);
        drawings.beginVisit();
        const quint64 rendersBefore = sharedImageCache().renders();
        const QImage again = frameOf(page.root, ratio);
        QCOMPARE(sharedImageCache().renders(), rendersBefore);
        QCOMPARE(again, first);
        saveArtifact(again, QStringLiteral("drawings-ahead-%1x.png").arg(ratio));
    }

    void onlyTheLatestVisitIsDrawnAhead()
    {
        DrawingsAhead drawings;
        {
            Page page(&drawings, QStringLiteral("🍞"));
            drawings.beginVisit();
            frameOf(page.root, 2);
        }
        {
            // A new visit that has not drawn yet: the visit before it is what is drawn ahead.
            Page page(&drawings, QStringLiteral("🌵"));
            drawings.beginVisit();
            releaseDrawingCaches();
            ImageCache kept;
            drawAheadInto(kept, drawings.drawingJob());
            QVERIFY(
                kept.contains(ImageCacheKey("emoji").add(QStringLiteral("🍞")).add(qreal(28)).add(qreal(2))));
            frameOf(page.root, 2);
        }
        releaseDrawingCaches();
        ImageCache kept;
        drawAheadInto(kept, drawings.drawingJob());
        QVERIFY(kept.contains(ImageCacheKey("emoji").add(QStringLiteral("🌵")).add(qreal(28)).add(qreal(2))));
        QVERIFY(!kept.contains(ImageCacheKey("emoji").add(QStringLiteral("🍞")).add(qreal(28)).add(qreal(2))));
        // The older visit's notes go as the next one begins.
        QCOMPARE(drawings.drawingCount(), 5);
        drawings.beginVisit();
        QCOMPARE(drawings.drawingCount(), 4);
    }

    void paintingOutsideTheNotedPageNotesNothing()
    {
        DrawingsAhead drawings;
        Page page(&drawings);
        QWidget elsewhere;
        elsewhere.resize(220, 140);
        auto* piece = new Piece(&elsewhere, QStringLiteral("🐱"));
        piece->move(10, 10);
        frameOf(elsewhere, 2);
        QCOMPARE(drawings.drawingCount(), 0);
        // Drawing into an image notes nothing either, on any thread.
        render(QSize(100, 100), 2,
               [](QPainter& p) { paintEmoji(p, QPointF(50, 50), QStringLiteral("🐱"), 20); });
        QCOMPARE(drawings.drawingCount(), 0);
        // Nor does the page once it is no longer noted.
        DrawingsAhead::notePaintingOf(&page.root, nullptr);
        frameOf(page.root, 2);
        QCOMPARE(drawings.drawingCount(), 0);
    }

    void aBoundedNumberIsNoted()
    {
        DrawingsAhead drawings;
        int made = 0;
        for (int i = 0; i < DrawingsAhead::limit + 40; ++i)
            drawings.note(QByteArray::number(i), [&made] {
                ++made;
                return DrawingsAhead::Recipe([](QPainter&) {});
            });
        QCOMPARE(drawings.drawingCount(), DrawingsAhead::limit);
        QCOMPARE(made, DrawingsAhead::limit);
        // A drawing noted again makes no new recipe.
        drawings.note(QByteArray::number(3), [&made] {
            ++made;
            return DrawingsAhead::Recipe([](QPainter&) {});
        });
        QCOMPARE(made, DrawingsAhead::limit);
    }

    void theFontsMeasuredWhileNotingAreNoted()
    {
        DrawingsAhead drawings;
        const QFont measuredBefore = zuvFont(13, FontWeight::regular);
        text_measures::advance(measuredBefore, QStringLiteral("before"));
        QFont spaced = zuvFont(15, FontWeight::bold);
        spaced.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        {
            const DrawingsAhead::NotingFonts noting(drawings);
            text_measures::advance(spaced, QStringLiteral("Daily Zuv"));
            text_measures::lineMetrics(spaced);
            text_measures::wrappedLines(QStringLiteral("Meet in the middle"), zuvFont(11, FontWeight::light),
                                        80, 2);
        }
        text_measures::advance(zuvFont(19, FontWeight::regular), QStringLiteral("after"));
        QCOMPARE(drawings.fontCount(), 2);
        drawings.loadFonts();
    }

    void aFontIsMadeAgainFromItsDescription_data()
    {
        QTest::addColumn<QFont>("font");
        QTest::newRow("rounded regular") << zuvFont(13, FontWeight::regular);
        QTest::newRow("bold, spaced") << [] {
            QFont font = zuvFont(15, FontWeight::bold);
            font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
            return font;
        }();
        QTest::newRow("pixels, italic, capitals") << [] {
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPixelSize(18);
            font.setItalic(true);
            font.setCapitalization(QFont::AllUppercase);
            font.setKerning(false);
            return font;
        }();
    }

    void aFontIsMadeAgainFromItsDescription()
    {
        QFETCH(QFont, font);
        const FontIdentity identity = FontIdentity::of(font);
        const QFont again = identity.font();
        QCOMPARE(FontIdentity::of(again), identity);
        QCOMPARE(QFontInfo(again).family(), QFontInfo(font).family());
        QCOMPARE(QFontMetricsF(again).horizontalAdvance(QStringLiteral("Daily Zuv")),
                 QFontMetricsF(font).horizontalAdvance(QStringLiteral("Daily Zuv")));
    }
};

QTEST_MAIN(KitDrawingsAheadTest)
#include "tst_kitdrawingsahead.moc"
