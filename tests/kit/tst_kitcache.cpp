#include "FontFiles.h"

#include "kit/DrawingCaches.h"
#include "kit/ImageCache.h"
#include "kit/Symbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QTest>

#include <malloc.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

QImage square(int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    return image;
}

} // namespace

class TestKitCache : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keysTellTheirInputsApart()
    {
        // Texts carry their length, so neighbouring fields cannot run together.
        QVERIFY(!(ImageCacheKey("k").add(QStringLiteral("ab")).add(QStringLiteral("c")) ==
                  ImageCacheKey("k").add(QStringLiteral("a")).add(QStringLiteral("bc"))));
        QVERIFY(!(ImageCacheKey("k").add(1.0) == ImageCacheKey("k").add(2.0)));
        QVERIFY(!(ImageCacheKey("a").add(1) == ImageCacheKey("b").add(1)));
        QVERIFY(
            !(ImageCacheKey("k").add(QColor(255, 0, 0)) == ImageCacheKey("k").add(QColor(255, 0, 0, 128))));
        QVERIFY(ImageCacheKey("k").add(QSizeF(3, 4)).add(true) ==
                ImageCacheKey("k").add(QSizeF(3, 4)).add(true));
    }

    void rendersOncePerKey()
    {
        ImageCache cache;
        int renders = 0;
        const auto render = [&] {
            ++renders;
            return square(10);
        };
        const ImageCacheKey key = ImageCacheKey("square").add(10).add(2.0);
        QCOMPARE(cache.image(key, render).size(), QSize(10, 10));
        QCOMPARE(cache.image(key, render).size(), QSize(10, 10));
        QCOMPARE(renders, 1);
        QVERIFY(cache.contains(key));
        QCOMPARE(cache.pixels(), qint64(100));
        cache.clear();
        QVERIFY(!cache.contains(key));
        cache.image(key, render);
        QCOMPARE(renders, 2);
    }

    void dropsTheLeastRecentlyUsedOverBudget()
    {
        ImageCache cache(300); // three 10 × 10 images
        const auto key = [](int i) { return ImageCacheKey("n").add(i); };
        for (int i = 0; i < 3; ++i)
            cache.image(key(i), [] { return square(10); });
        cache.image(key(0), [] { return square(10); }); // 0 is now the most recent
        cache.image(key(3), [] { return square(10); });
        QCOMPARE(cache.count(), 3);
        QVERIFY(cache.contains(key(0)));
        QVERIFY(!cache.contains(key(1)));
        QVERIFY(cache.contains(key(2)));
        QVERIFY(cache.contains(key(3)));
        QVERIFY(cache.pixels() <= 300);
        // An image larger than the whole budget is still kept as the newest, alone.
        cache.image(key(4), [] { return square(40); });
        QCOMPARE(cache.count(), 1);
        QVERIFY(cache.contains(key(4)));
    }

    void onlyTheLastRoundIsKept()
    {
        ImageCache cache;
        const auto key = [](int i) { return ImageCacheKey("n").add(i); };
        int renders = 0;
        const auto render = [&] {
            ++renders;
            return square(10);
        };
        cache.image(key(0), render);
        cache.image(key(1), render);
        cache.keepOnlyLastRound(); // both were asked for in the round that ends
        QCOMPARE(cache.count(), 2);
        cache.image(key(0), render); // asked for again: kept past the next round's end
        cache.image(key(2), render); // new in this round: kept
        cache.keepOnlyLastRound();
        QCOMPARE(cache.count(), 2);
        QVERIFY(cache.contains(key(0)));
        QVERIFY(!cache.contains(key(1)));
        QVERIFY(cache.contains(key(2)));
        QCOMPARE(cache.pixels(), qint64(200));
        // A round in which nothing is asked for leaves nothing for the one after.
        cache.keepOnlyLastRound();
        cache.keepOnlyLastRound();
        QCOMPARE(cache.count(), 0);
        QCOMPARE(cache.pixels(), qint64(0));
        cache.image(key(1), render);
        QCOMPARE(renders, 4);
    }

    // Kept small pictures cost about their pixels: not the paint engine and outline buffers they were drawn
    // with (twice as much again as a 24-pixel picture's own bytes).
    void aSmallPaintedImageIsKeptForItsPixels()
    {
        ImageCache cache(1 << 30);
        constexpr int pictures = 400;
        constexpr int side = 24;
        const std::size_t before = mallinfo2().uordblks;
        for (int i = 0; i < pictures; ++i)
            cache.image(ImageCacheKey("painted").add(i), [] {
                QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::transparent);
                QPainter painter(&image);
                painter.setRenderHint(QPainter::Antialiasing);
                QPainterPath path;
                path.addEllipse(QRectF(2, 3, side - 5, side - 6));
                painter.fillPath(path, Qt::black);
                return image;
            });
        const double perPicture = double(mallinfo2().uordblks - before) / pictures;
        const double pixelBytes = side * side * 4;
        QVERIFY2(
            perPicture < pixelBytes + 1024,
            qPrintable(QStringLiteral("%1 bytes a picture of %2 bytes").arg(perPicture).arg(pixelBytes)));
    }

    void takeFromMovesEveryImageAndKeepsWhatIsThere()
    {
        ImageCache into;
        ImageCache from;
        const auto key = [](int i) { return ImageCacheKey("n").add(i); };
        into.image(key(0), [] { return square(10); });
        from.image(key(0), [] { return square(20); });
        from.image(key(1), [] { return square(10); });
        into.takeFrom(from);
        QCOMPARE(from.count(), 0);
        QCOMPARE(from.pixels(), qint64(0));
        QCOMPARE(into.count(), 2);
        QCOMPARE(into.pixels(), qint64(200));
        // What the cache had stays; what it took is drawn no more.
        QCOMPARE(into.image(key(0), [] { return square(30); }).size(), QSize(10, 10));
        QCOMPARE(into.image(key(1), [] { return square(30); }).size(), QSize(10, 10));
        // Over budget, the oldest of what was taken goes first.
        ImageCache small(200);
        for (int i = 2; i < 5; ++i)
            from.image(key(i), [] { return square(10); });
        small.takeFrom(from);
        QCOMPARE(small.count(), 2);
        QVERIFY(!small.contains(key(2)));
        QVERIFY(small.contains(key(4)));
    }

    void manyThreadsShareOneCache()
    {
        // Every thread asks for the same images and some of its own while the main thread empties the
        // caches: each answer is the image asked for, and the cache's count and pixels agree at the end.
        ImageCache cache(50 * 100);
        const quint64 generation = ImageCache::generation();
        std::vector<std::thread> workers;
        std::atomic<int> wrong = 0;
        for (int t = 0; t < 4; ++t)
            workers.emplace_back([&cache, &wrong, t] {
                for (int i = 0; i < 400; ++i) {
                    const int side = 1 + (i + t * (i % 2)) % 60;
                    const QImage image =
                        cache.image(ImageCacheKey("side").add(side), [side] { return square(side); });
                    if (image.width() != side)
                        ++wrong;
                }
            });
        for (int i = 0; i < 20; ++i) {
            ImageCache::clearAll();
            std::this_thread::yield();
        }
        for (std::thread& worker : workers)
            worker.join();
        QCOMPARE(wrong.load(), 0);
        QCOMPARE(ImageCache::generation(), generation + 20);
        QVERIFY(cache.pixels() <= 50 * 100 || cache.count() == 1);
        qint64 pixels = 0;
        for (int side = 1; side <= 60; ++side)
            if (cache.contains(ImageCacheKey("side").add(side)))
                pixels += side * side;
        QCOMPARE(cache.pixels(), pixels);
    }

    void clearAllEmptiesEveryCache()
    {
        const ImageCacheKey key = ImageCacheKey("square").add(10);
        sharedImageCache().image(key, [] { return square(10); });
        ImageCache own;
        own.image(key, [] { return square(10); });
        {
            // A cache that is gone is no longer reached.
            ImageCache gone;
            gone.image(key, [] { return square(10); });
        }
        ImageCache::clearAll();
        QCOMPARE(sharedImageCache().count(), 0);
        QCOMPARE(sharedImageCache().pixels(), qint64(0));
        QCOMPARE(own.count(), 0);
        // Drawn again when next asked for.
        int renders = 0;
        own.image(key, [&] {
            ++renders;
            return square(10);
        });
        QCOMPARE(renders, 1);
    }

    void releasingDrawingCachesGivesBackWhatIsRebuilt()
    {
        const ImageCacheKey key = ImageCacheKey("square").add(10);
        sharedImageCache().image(key, [] { return square(10); });
        const SymbolShape heart = Symbols::shape(QStringLiteral("heart.fill"), FontWeight::regular);
        QVERIFY(!heart.isEmpty());
        QVERIFY(Symbols::cachedShapeCount() > 0);
        const QPixmapCache::Key pixmap = QPixmapCache::insert(QPixmap::fromImage(square(10)));
        QVERIFY(QPixmapCache::find(pixmap, nullptr));
        QImage text(200, 40, QImage::Format_ARGB32_Premultiplied);
        text.fill(Qt::white);
        {
            QPainter painter(&text);
            painter.drawText(text.rect(), QStringLiteral("Hello"));
        }
        QVERIFY(mappedFontFiles() > 0);

        releaseDrawingCaches();
        QCOMPARE(sharedImageCache().count(), 0);
        QCOMPARE(Symbols::cachedShapeCount(), 0);
        QVERIFY(!QPixmapCache::find(pixmap, nullptr));
        // The font engines went, and with them the font files they had mapped.
        QCOMPARE(mappedFontFiles(), 0);

        // All of it comes back when drawn again, the same as before.
        QCOMPARE(Symbols::shape(QStringLiteral("heart.fill"), FontWeight::regular).bounds(), heart.bounds());
        QImage again(200, 40, QImage::Format_ARGB32_Premultiplied);
        again.fill(Qt::white);
        {
            QPainter painter(&again);
            painter.drawText(again.rect(), QStringLiteral("Hello"));
        }
        QCOMPARE(again, text);
        QVERIFY(mappedFontFiles() > 0);
    }
};

QTEST_MAIN(TestKitCache)
#include "tst_kitcache.moc"
