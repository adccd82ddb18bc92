#include "kit/DrawingsAhead.h"

#include "kit/Layer.h"

#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <QTimer>
#include <QWidget>

namespace {

// The widgets whose painting is noted, and where. Main thread.
QHash<const QWidget*, DrawingsAhead*>& notedWidgets()
{
    static QHash<const QWidget*, DrawingsAhead*> widgets;
    return widgets;
}

} // namespace

void DrawingsAhead::beginVisit()
{
    // Only what the latest visit that noted anything noted is kept; the new visit's notes join it.
    m_drawings.removeIf([this](const auto& entry) { return entry.value().visit < m_latestDrawingVisit; });
    m_fonts.removeIf([this](const auto& entry) { return entry.value() < m_latestFontVisit; });
    ++m_visit;
}

void DrawingsAhead::note(const QByteArray& key, const std::function<Recipe()>& makeRecipe)
{
    if (const auto found = m_drawings.find(key); found != m_drawings.end())
        found->visit = m_visit;
    else if (m_drawings.size() < limit)
        m_drawings.insert(key, {makeRecipe(), m_visit});
    else
        return;
    m_latestDrawingVisit = m_visit;
}

void DrawingsAhead::noteFont(const FontIdentity& font)
{
    if (const auto found = m_fonts.find(font); found != m_fonts.end())
        *found = m_visit;
    else if (m_fonts.size() < limit)
        m_fonts.insert(font, m_visit);
    else
        return;
    m_latestFontVisit = m_visit;
}

std::function<void()> DrawingsAhead::drawingJob() const
{
    QList<Recipe> recipes;
    for (const NotedDrawing& drawing : m_drawings)
        if (drawing.visit == m_latestDrawingVisit)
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
    QList<FontIdentity> fonts;
    for (auto font = m_fonts.cbegin(); font != m_fonts.cend(); ++font)
        if (font.value() == m_latestFontVisit)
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
    drawings->note(key.bytes(), [&]() -> DrawingsAhead::Recipe {
        // Drawn again at the same device pixels a point as here, whatever device the drawing ahead has: a
        // page drawn into an image (a grab) may have more than its widgets' own ratio.
        return [scale = paintScale(painter), recipe = makeRecipe()](QPainter& p) {
            p.scale(scale, scale);
            recipe(p);
        };
    });
}
