#include "kit/DrawingCaches.h"

#include "kit/ImageCache.h"
#include "kit/Symbols.h"

#include <QFont>
#include <QPixmapCache>

void releaseDrawingCaches()
{
    ImageCache::clearAll();
    Symbols::releaseShapes();
    QPixmapCache::clear();
    // Drops this thread's font cache. Fonts in use notice the new cache and load their engines again; an
    // engine a text layout still holds stays alive until the layout lets it go.
    QFont::cleanup();
}
