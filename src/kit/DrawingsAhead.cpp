#include "kit/DrawingsAhead.h"

#include "kit/Layer.h"

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTextLayout>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>

namespace {

// The widgets whose painting is noted, and where. Main thread.
QHash<const QWidget*, DrawingsAhead*>& notedWidgets()
{
    static QHash<const QWidget*, DrawingsAhead*> widgets;
    return widgets;
}

// The latest visit that noted anything: the highest visit of the values, as `visitOf` reads it.
template <typename Hash, typename VisitOf> quint64 latestVisit(const Hash& noted, VisitOf visitOf)
{
    quint64 latest = 0;
    for (const auto& value : noted)
        latest = std::max(latest, quint64(std::invoke(visitOf, value)));
    return latest;
}

quint64 itself(quint64 visit)
{
    return visit;
}

} // namespace

void DrawingsAhead::beginVisit()
{
    // Only what the latest visit that noted anything noted is kept; the new visit's notes join it.
    const quint64 latestDrawings = latestVisit(m_drawings, &NotedDrawing::visit);
    m_drawings.removeIf([latestDrawings](const auto& entry) { return entry.value().visit < latestDrawings; });
    const quint64 latestFonts = latestVisit(m_fonts, itself);
    m_fonts.removeIf([latestFonts](const auto& entry) { return entry.value() < latestFonts; });
    ++m_visit;
}

void DrawingsAhead::note(const QByteArray& key, const std::function<Recipe()>& makeRecipe)
{
    if (const auto found = m_drawings.find(key); found != m_drawings.end()) {
        found->visit = m_visit;
        return;
    }
    if (m_drawings.size() >= limit)
        return;
    m_drawings.insert(key, {makeRecipe(), m_visit});
}

void DrawingsAhead::noteFont(const FontIdentity& font)
{
    if (const auto found = m_fonts.find(font); found != m_fonts.end()) {
        *found = m_visit;
        return;
    }
    if (m_fonts.size() < limit)
        m_fonts.insert(font, m_visit);
}

std::function<void()> DrawingsAhead::drawingJob() const
{
    const quint64 latest = latestVisit(m_drawings, &NotedDrawing::visit);
    QList<Recipe> recipes;
    for (const NotedDrawing& drawing : m_drawings)
        if (drawing.visit == latest)
            recipes.append(drawing.recipe);
    return [recipes = std::move(recipes)] {
        QImage throwaway(1, 1, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&throwaway);
        for (const Recipe& recipe : recipes) {
            painter.save();
            recipe(painter);
            painter.restore();
        }
    };
}

QList<FontIdentity> DrawingsAhead::latestFonts() const
{
    const quint64 latest = latestVisit(m_fonts, itself);
    QList<FontIdentity> fonts;
    for (auto font = m_fonts.cbegin(); font != m_fonts.cend(); ++font)
        if (font.value() == latest)
            fonts.append(font.key());
    return fonts;
}

namespace {

void loadFont(const FontIdentity& identity)
{
    // A new font each time: the engines stay with the thread's font cache, not with a font kept here.
    QTextLayout layout(QStringLiteral("Ag"), identity.font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
}

} // namespace

void DrawingsAhead::loadFonts() const
{
    for (const FontIdentity& font : latestFonts())
        loadFont(font);
}

void DrawingsAhead::loadFontsInTurns()
{
    const bool turnsRunning = isLoadingFonts();
    m_fontsToLoad = latestFonts();
    m_fontsGeneration = ImageCache::generation();
    if (!turnsRunning && !m_fontsToLoad.isEmpty())
        QTimer::singleShot(0, &m_turns, [this] { loadNextFont(); });
}

void DrawingsAhead::loadNextFont()
{
    if (m_fontsToLoad.isEmpty())
        return;
    if (ImageCache::generation() != m_fontsGeneration) {
        m_fontsToLoad.clear();
        return;
    }
    loadFont(m_fontsToLoad.takeFirst());
    if (!m_fontsToLoad.isEmpty())
        QTimer::singleShot(0, &m_turns, [this] { loadNextFont(); });
}

qsizetype DrawingsAhead::drawingCount() const
{
    return m_drawings.size();
}

qsizetype DrawingsAhead::fontCount() const
{
    return m_fonts.size();
}

void DrawingsAhead::notePaintingOf(QWidget* widget, DrawingsAhead* drawings)
{
    if (!widget)
        return;
    QHash<const QWidget*, DrawingsAhead*>& widgets = notedWidgets();
    if (!drawings) {
        widgets.remove(widget);
        return;
    }
    if (!widgets.contains(widget))
        QObject::connect(widget, &QObject::destroyed, widget, [widget] { notedWidgets().remove(widget); });
    widgets.insert(widget, drawings);
}

DrawingsAhead* DrawingsAhead::of(const QPainter& painter)
{
    // Widgets paint on the main thread only: a painter on anything else (a worker's image) never reads the
    // main thread's table.
    QPaintDevice* device = painter.device();
    if (!device || device->devType() != QInternal::Widget)
        return nullptr;
    const QHash<const QWidget*, DrawingsAhead*>& widgets = notedWidgets();
    for (const QWidget* widget = static_cast<const QWidget*>(device); widget; widget = widget->parentWidget())
        if (DrawingsAhead* drawings = widgets.value(widget))
            return drawings;
    return nullptr;
}

DrawingsAhead::NotingFonts::NotingFonts(DrawingsAhead& drawings)
    : m_noting([&drawings](const FontIdentity& font) { drawings.noteFont(font); })
{}

DrawingsAhead::NotingFonts::~NotingFonts() = default;

void noteDrawingAhead(const QPainter& painter, const ImageCacheKey& key,
                      const std::function<DrawingsAhead::Recipe()>& makeRecipe)
{
    DrawingsAhead* drawings = DrawingsAhead::of(painter);
    if (!drawings)
        return;
    // The same drawing at another resolution keeps another image.
    const qreal scale = paintScale(painter);
    drawings->note(ImageCacheKey(key).add(scale).bytes(), [&]() -> DrawingsAhead::Recipe {
        // Drawn again at the same device pixels a point as here, whatever device the drawing ahead has: a
        // page drawn into an image (a grab) may have more than its widgets' own ratio.
        return [scale, recipe = makeRecipe()](QPainter& p) {
            p.scale(scale, scale);
            recipe(p);
        };
    });
}
