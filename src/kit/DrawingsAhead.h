#pragma once

#include "kit/ImageCache.h"
#include "kit/TextMeasures.h"

#include <QByteArray>
#include <QHash>
#include <QObject>

#include <functional>

class QPainter;
class QWidget;

// What a page drew through the kit's kept images, and the fonts it laid its texts out in, noted as it went,
// so that a later opening of the page has them ready before its first frame. The closed popover gives every
// kept image and every font engine back; drawn cold, a page's emoji, symbols, cards and glows, and the
// loading of its fonts, cost its first frame more than a frame has.
//
// A kit painter that keeps an image notes with it a recipe: a function of plain values that draws the same
// image again through the same painter into any painter, at that painter's resolution (the job draws each at
// the resolution it was noted at). The images are drawn
// again on a worker (drawingJob), the fonts loaded again on the main thread (loadFonts: a font engine belongs
// to the thread that loads it). What is drawn ahead is what the page's latest visit noted: a visit that drew
// something new replaces what an older one drew. Main thread.
class DrawingsAhead
{
public:
    using Recipe = std::function<void(QPainter&)>;

    // At most this many drawings, and as many fonts, are noted; past it a new one is not.
    static constexpr qsizetype limit = 256;

    // The page is built anew: what it notes from now on is its latest visit's (and what the visit before it
    // noted stays until the new visit notes something of the same kind).
    void beginVisit();

    // Notes how to draw again the image kept under `key`; `makeRecipe` is asked only for a key not noted yet.
    void note(const QByteArray& key, const std::function<Recipe()>& makeRecipe);
    void noteFont(const FontIdentity& font);

    // The latest visit's drawings as one job for any thread: each drawn into an image of one pixel, at the
    // device pixels a point it was drawn at, so that what it keeps goes to that thread's sharedImageCache().
    std::function<void()> drawingJob() const;
    // Loads, on the calling thread, the engines of the latest visit's fonts, and shapes a word in each.
    void loadFonts() const;
    // The same, one font each turn of the calling thread's event loop (a font takes a millisecond or more):
    // no turn is held up long. Given up when every kept image is given back meanwhile (the popover closed).
    void loadFontsInTurns();
    bool isLoadingFonts() const { return !m_fontsToLoad.isEmpty(); }

    qsizetype drawingCount() const;
    qsizetype fontCount() const;

    // The painting of `widget` and of everything inside it is noted in `drawings` (nullptr: no longer).
    static void notePaintingOf(QWidget* widget, DrawingsAhead* drawings);
    // The drawings the painting `painter` does now is noted in: those of the nearest widget around the one it
    // paints that has some. None while it paints an image or any other device.
    static DrawingsAhead* of(const QPainter& painter);

    // While it lives, every font measured on this thread (text_measures) is noted in `drawings`.
    class NotingFonts
    {
    public:
        explicit NotingFonts(DrawingsAhead& drawings);
        ~NotingFonts();
        NotingFonts(const NotingFonts&) = delete;
        NotingFonts& operator=(const NotingFonts&) = delete;

    private:
        text_measures::FontNoting m_noting;
    };

private:
    struct NotedDrawing
    {
        Recipe recipe;
        quint64 visit = 0;
    };

    quint64 m_visit = 0;
    // The latest visit that noted a drawing, and a font.
    quint64 m_latestDrawingVisit = 0;
    quint64 m_latestFontVisit = 0;
    QHash<QByteArray, NotedDrawing> m_drawings;
    // Each font with the visit that noted it last.
    QHash<FontIdentity, quint64> m_fonts;
    QList<FontIdentity> latestFonts() const;
    void loadNextFont();
    QList<FontIdentity> m_fontsToLoad;
    quint64 m_fontsGeneration = 0;
    // The turns' context: a turn never comes after the drawings end.
    QObject m_turns;
};

// A kit painter's note of the image it keeps under `key`, for the page `painter` paints if that page's
// drawings are noted. The key names the image at the painter's resolution (the same drawing at another keeps
// another image).
void noteDrawingAhead(const QPainter& painter, const ImageCacheKey& key,
                      const std::function<DrawingsAhead::Recipe()>& makeRecipe);
