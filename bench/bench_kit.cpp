// The drawing kit's costly pieces at the popover's size (390 × 570 points at 2 device pixels a point):
// blurring a whole layer, casting a card's shadow fresh and from the cache, drawing symbols and building
// rounded outlines, drawing emoji fresh and from the cache.
#include "BenchGuiMain.h"
#include "kit/Blur.h"
#include "kit/Cards.h"
#include "kit/Emoji.h"
#include "kit/ImageCache.h"
#include "kit/Shadow.h"
#include "kit/Shapes.h"
#include "kit/SymbolCatalogue.h"
#include "kit/Symbols.h"

#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

constexpr QSize popover(390, 570);
constexpr qreal retina = 2;

QImage popoverLayer(QImage::Format format)
{
    QImage image(popover * retina, format);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(retina, retina);
    for (int i = 0; i < 6; ++i)
        p.fillPath(continuousRoundedRect(QRectF(16, 16 + i * 90, 358, 76), 20), QColor(200, 90, 120));
    return image;
}

// A whole ARGB layer blurred with the radius of a raised card's shadow.
void BM_BlurPopoverLayerArgb(benchmark::State& state)
{
    // Blurred again and again in place: the cost does not depend on the content, and no copy is measured.
    QImage image = popoverLayer(QImage::Format_ARGB32_Premultiplied);
    const qreal radius = qreal(state.range(0));
    for (auto _ : state) {
        blurImage(image, radius * blur_model::sigmaPerRadius * retina);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel("390x570 pt at 2x");
}
BENCHMARK(BM_BlurPopoverLayerArgb)->Arg(4)->Arg(18)->Arg(40)->Unit(benchmark::kMillisecond);

// The same with one channel, as shadows are blurred.
void BM_BlurPopoverLayerAlpha(benchmark::State& state)
{
    QImage image = popoverLayer(QImage::Format_Alpha8);
    for (auto _ : state) {
        blurImage(image, 18 * blur_model::sigmaPerRadius * retina);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_BlurPopoverLayerAlpha)->Unit(benchmark::kMillisecond);

void BM_CardShadowFresh(benchmark::State& state)
{
    QImage target(popover * retina, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(retina);
    QPainter p(&target);
    const QPainterPath card = continuousRoundedRect(QRectF(16, 16, 358, 160), 20);
    for (auto _ : state)
        paintShadow(p, card, card_shadows::raised, ColorScheme::light);
}
BENCHMARK(BM_CardShadowFresh)->Unit(benchmark::kMicrosecond);

// The popover's shadow as its first frame after a reopening draws it, the image cache emptied by the close:
// blurred whole (0) or from the small tile (1), at 1 or 2 device pixels a point.
void BM_PopoverShadowAfterReopening(benchmark::State& state)
{
    const qreal scale = qreal(state.range(0));
    const bool sliced = state.range(1) != 0;
    const ShadowStyle style{SystemColor::black.withOpacity(0.28), 22, {0, 6}};
    const QRectF content(QPointF(33, 27), QSizeF(popover));
    QImage target((popover + QSize(66, 72)) * scale, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(scale);
    target.fill(Qt::transparent);
    QPainter p(&target);
    for (auto _ : state) {
        sharedImageCache().clear();
        if (sliced)
            paintOpaqueRoundedRectShadow(p, content, 0, style, ColorScheme::light);
        else
            paintRoundedRectShadow(p, content, 0, style, ColorScheme::light);
    }
    state.SetLabel(sliced ? "from a tile" : "blurred whole");
}
BENCHMARK(BM_PopoverShadowAfterReopening)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Unit(benchmark::kMicrosecond);

void BM_CardShadowCached(benchmark::State& state)
{
    QImage target(popover * retina, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(retina);
    QPainter p(&target);
    for (auto _ : state)
        paintRoundedRectShadow(p, QRectF(16, 16, 358, 160), 20, card_shadows::raised, ColorScheme::light);
}
BENCHMARK(BM_CardShadowCached)->Unit(benchmark::kMicrosecond);

void BM_WholeCardCached(benchmark::State& state)
{
    QImage target(popover * retina, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(retina);
    QPainter p(&target);
    const CardLook look = ZuvCardStyle{16, true, std::nullopt}.look();
    for (auto _ : state)
        paintCard(p, QRectF(16, 16, 358, 160), look, ColorScheme::light);
}
BENCHMARK(BM_WholeCardCached)->Unit(benchmark::kMicrosecond);

// Building an icon's outline from scratch (path booleans); Symbols::shape keeps each result afterwards.
void BM_SymbolShapeBuild(benchmark::State& state)
{
    const QStringList names = Symbols::names();
    qsizetype i = 0;
    for (auto _ : state) {
        const SymbolShape shape =
            buildSymbol(names[i % names.size()], Symbols::strokeWidth(FontWeight::semibold));
        benchmark::DoNotOptimize(shape.layers.data());
        ++i;
    }
}
BENCHMARK(BM_SymbolShapeBuild)->Unit(benchmark::kMicrosecond);

void BM_SymbolPaintCached(benchmark::State& state)
{
    QImage target(QSize(64, 64), QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(retina);
    QPainter p(&target);
    for (auto _ : state)
        Symbols::paint(p, QPointF(16, 16), QStringLiteral("gearshape.fill"), 13, FontWeight::semibold,
                       SymbolColors::monochrome(Qt::black));
}
BENCHMARK(BM_SymbolPaintCached)->Unit(benchmark::kMicrosecond);

void BM_ContinuousRoundedRect(benchmark::State& state)
{
    qreal height = 40;
    for (auto _ : state) {
        benchmark::DoNotOptimize(continuousRoundedRect(QRectF(0, 0, 358, height), 20));
        height = height > 200 ? 40 : height + 1;
    }
}
BENCHMARK(BM_ContinuousRoundedRect)->Unit(benchmark::kMicrosecond);

// A magnet's emoji (46 pt) rendered from the font every time, as without the cache.
void BM_EmojiRenderFresh(benchmark::State& state)
{
    const QString emoji = QStringLiteral("\u2764\uFE0F\u200D\U0001F525");
    for (auto _ : state) {
        const QImage image = renderEmoji(emoji, 46, retina);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_EmojiRenderFresh)->Unit(benchmark::kMicrosecond);

// The same drawn through the painter's cache, at rest.
void BM_EmojiPaintCached(benchmark::State& state)
{
    QImage target(QSize(120, 120) * retina, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(retina);
    QPainter p(&target);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QString emoji = QStringLiteral("\u2764\uFE0F\u200D\U0001F525");
    for (auto _ : state)
        paintEmoji(p, QPointF(60, 60), emoji, 46);
}
BENCHMARK(BM_EmojiPaintCached)->Unit(benchmark::kMicrosecond);

// Growing from 0.4 to full size as a new magnet does: the scale changes every frame, the cached image stays.
void BM_EmojiPaintCachedGrowing(benchmark::State& state)
{
    QImage target(QSize(120, 120) * retina, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(retina);
    QPainter p(&target);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QString emoji = QStringLiteral("\U0001F496");
    int frame = 0;
    for (auto _ : state) {
        const qreal grow = 0.4 + 0.6 * (frame % 30) / 29.0;
        p.save();
        p.translate(60, 60);
        p.scale(grow, grow);
        paintEmoji(p, QPointF(), emoji, 46);
        p.restore();
        ++frame;
    }
    state.counters["cached images"] = sharedImageCache().count();
}
BENCHMARK(BM_EmojiPaintCachedGrowing)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return runDrawingBenchmarks(argc, argv);
}
