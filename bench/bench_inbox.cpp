// The inbox section's frame drawn straight onto a painter at 2 device pixels a point, with the image caches
// warm as they are from the second frame on: the basin with 12 sealed balls at rest and the day's 20 rows
// below it (the column the section scrolls), the same with the balls moving (arriving, sliding, popping) and
// two puffs, and the parts on their own. The budget is 4 ms a frame.
#include "BenchGuiMain.h"

#include "screens/inbox/InboxDrawing.h"

#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

// Times the inbox drawing functions directly, with no widget involved. Made-up messages become
// placed rows, a basin scene supplies the balls and puffs, and a Frame supplies the image and
// painter that receive them. Each benchmark builds its data and layouts first, paints once
// untimed, then repeats the same paint call in the loop, so the figures leave out layout and
// first-time cache filling. The basin, the header and the rows share one coordinate system in
// points, which is why their offsets must agree.
constexpr qreal retina = 2;
constexpr qreal width = 362;
constexpr int ballCount = 12;
constexpr int rowCount = 20;
// With 14 points on each side, the width of 362 fills the 390 points a Frame is wide.
const QRectF basin(14, 0, width, basin_metrics::height);

// The result depends on the index alone, so every run draws the same content. Index 5 gives "miss
// you lots" with the tulip, sent at 9:05 UTC and unread.
RorazodovMessage message(int index)
{
    static const QStringList phrases{
        QStringLiteral("feelin cheemi"), QStringLiteral("miss you lots"),
        QStringLiteral("a long one that wraps over two lines because it keeps going on"),
        QStringLiteral("tiny win!!")};
    static const QStringList emoji{QStringLiteral("👀"), QStringLiteral("🌷"), QStringLiteral("🫶"),
                                   QStringLiteral("✨")};
    RorazodovMessage m;
    m.id = QStringLiteral("message-%1").arg(index);
    m.text = phrases.at(index % phrases.size());
    m.emoji = emoji.at(index % emoji.size());
    m.sentAt = QDateTime(QDate(2026, 6, 15), QTime(9, 0), Qt::UTC).addSecs(60 * index);
    // Indices 0, 3, 6 up to 18 are read, so 7 of the 20 rows carry the read caption and 13 the
    // sent one.
    if (index % 3 == 0)
        m.readAt = m.sentAt.addSecs(30);
    return m;
}

// Ball centres are computed from the basin's size alone, so they cannot include its 14 point left
// offset.
BasinScene restingBasin()
{
    BasinScene scene;
    scene.anythingSealed = true;
    scene.creature = CreatureLook{CreatureSpecies::pip, MoodKind::happy, std::nullopt};
    for (int i = 0; i < ballCount; ++i)
        scene.balls.push_back(SealedBallPaint{InboxRules::sealedBallCenter(i, message(i).id, basin.size())});
    return scene;
}

// One frozen moment of the movement: the scene does not advance between iterations.
BasinScene movingBasin()
{
    BasinScene scene = restingBasin();
    // The newest dropping in, the rest sliding a column on, one popping.
    scene.balls[0].center += QPointF(0, -84);
    scene.balls[0].opacity = 0.4;
    for (int i = 1; i < ballCount; ++i)
        scene.balls[size_t(i)].center += QPointF(-9.5, 3);
    // Appended after the loop, so this thirteenth ball keeps its place while balls 1 to 11 shift.
    // It takes slot 3 under an id that no message has.
    scene.balls.push_back(
        {InboxRules::sealedBallCenter(3, QStringLiteral("gone"), basin.size()), 1.125, 0.5, 1});
    scene.puffs.push_back({QPointF(120, 110), 0.1});
    scene.puffs.push_back({QPointF(260, 64), 0.35});
    return scene;
}

// A row as its widget keeps it: its content, the face of its ball and its layout, made when it last changed.
struct Row
{
    // Painting reads the layout and not the rect, so a changed rect or content has no effect until
    // the layout is made again.
    InboxRowContent content;
    RorazodovArtworkFace face;
    QRectF rect;
    InboxRowLayout layout;
};

std::vector<Row> rows()
{
    std::vector<Row> placed;
    // Starts below the header, using the same basin bottom and section spacing as drawColumn. A
    // change to one must be made in the other, or the header and rows drift apart.
    qreal y = basin.bottom() + inbox_metrics::sectionSpacing + TodayListDrawing::headerHeight() +
              today_lists::listSpacing;
    for (int i = 0; i < rowCount; ++i) {
        const RorazodovMessage m = message(i);
        const QColor tint =
            InboxRules::rowTint(InboxColorScheme::zuvClassic, i, InboxCustomPalette::defaultPalette());
        const InboxRowContent content = InboxRowContent::launched(
            m, m.readAt ? QStringLiteral("Read by Sam · 9:31 AM") : QStringLiteral("Sent · 9:30 AM"), tint);
        // The height depends on the content, so the content comes first, then the rect, then the
        // layout made from that rect.
        const qreal height = InboxRowDrawing::height(width, content);
        const QRectF rect(14, y, width, height);
        placed.push_back({content, RorazodovArtworkFace{m.emoji, false, true, {}}, rect,
                          InboxRowDrawing::layout(rect, content)});
        y += height + today_lists::listSpacing;
    }
    return placed;
}

struct Frame
{
    // Takes the height in points and allocates pixels: 360 points give an image of 780 by 720.
    explicit Frame(qreal height)
        : image(QSizeF(QSizeF(390, height) * retina).toSize(), QImage::Format_ARGB32_Premultiplied)
    {
        // Set before the painter begins, so that the painter works in points and the callers need
        // no scaling of their own.
        image.setDevicePixelRatio(retina);
        image.fill(QColor(0xFBF7F8));
        painter.begin(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                               QPainter::SmoothPixmapTransform);
    }

    // Declared before the painter, so it is destroyed after it: a QPainter must end before its
    // image goes away.
    QImage image;
    QPainter painter;
};

void paintRow(QPainter& painter, const Row& row)
{
    InboxRowDrawing::paintSurface(painter, row.layout, row.content, ColorScheme::light);
    InboxRowDrawing::paintBall(painter, row.layout.ball, row.content.list, row.face, ColorScheme::light);
}

void drawColumn(QPainter& painter, const BasinScene& scene, const std::vector<Row>& list)
{
    BasinDrawing::paint(painter, basin, scene, ColorScheme::light);
    TodayListDrawing::paintHeader(
        painter,
        QRectF(14, basin.bottom() + inbox_metrics::sectionSpacing, width, TodayListDrawing::headerHeight()),
        TodayList::launched, ColorScheme::light);
    for (const Row& row : list)
        paintRow(painter, row);
}

void BM_InboxFrameAtRest(benchmark::State& state)
{
    const std::vector<Row> list = rows();
    // The image reaches just past the last row, so no row is cut off. Calling back() needs a
    // non-empty list, which rowCount ensures.
    Frame frame(list.back().rect.bottom() + inbox_metrics::contentBottomInset);
    const BasinScene scene = restingBasin();
    drawColumn(frame.painter, scene, list); // warms the caches
    for (auto _ : state)
        drawColumn(frame.painter, scene, list);
}
BENCHMARK(BM_InboxFrameAtRest)->Unit(benchmark::kMillisecond);

void BM_InboxFrameMoving(benchmark::State& state)
{
    const std::vector<Row> list = rows();
    Frame frame(list.back().rect.bottom() + inbox_metrics::contentBottomInset);
    const BasinScene scene = movingBasin();
    drawColumn(frame.painter, scene, list);
    for (auto _ : state)
        drawColumn(frame.painter, scene, list);
}
BENCHMARK(BM_InboxFrameMoving)->Unit(benchmark::kMillisecond);

// Uses the moving scene, so its figure is a share of BM_InboxFrameMoving, not of the frame at
// rest.
void BM_BasinOnly(benchmark::State& state)
{
    Frame frame(basin.bottom() + 10);
    const BasinScene scene = movingBasin();
    BasinDrawing::paint(frame.painter, basin, scene, ColorScheme::light);
    for (auto _ : state)
        BasinDrawing::paint(frame.painter, basin, scene, ColorScheme::light);
}
BENCHMARK(BM_BasinOnly)->Unit(benchmark::kMicrosecond);

void BM_OneRow(benchmark::State& state)
{
    const std::vector<Row> list = rows();
    // The row keeps its place in the column, so the image also spans the unpainted space of the
    // basin and header above it.
    Frame frame(list.front().rect.bottom() + 10);
    paintRow(frame.painter, list.front());
    for (auto _ : state)
        paintRow(frame.painter, list.front());
}
BENCHMARK(BM_OneRow)->Unit(benchmark::kMicrosecond);

void BM_RevealCard(benchmark::State& state)
{
    Frame frame(360);
    const RevealContent content{QStringLiteral("feelin cheemi and a little sleepy today"),
                                QStringLiteral("👀"), std::nullopt, QStringLiteral("Sam · 9:30 AM")};
    // The layout is given only a width; the card's position is passed at each paint, so one layout
    // serves any place.
    const RevealCardLayout layout = RevealCardDrawing::layout(390 - 2 * reveal_card::sideInset, content);
    const RorazodovArtworkFace face{content.emoji, false, true, {}};
    RevealCardDrawing::paint(frame.painter, QPointF(32, 80), layout, face, ColorScheme::light);
    for (auto _ : state)
        RevealCardDrawing::paint(frame.painter, QPointF(32, 80), layout, face, ColorScheme::light);
}
BENCHMARK(BM_RevealCard)->Unit(benchmark::kMicrosecond);

} // namespace

// The BENCHMARK macros register their functions during static initialisation, before main runs, so
// a new benchmark needs no entry here.
int main(int argc, char** argv)
{
    return runDrawingBenchmarks(argc, argv);
}
