#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <unordered_map>

// A cache key built from every input that changes a drawn image (sizes, colours, the device pixel ratio...).
class ImageCacheKey
{
public:
    explicit ImageCacheKey(const char* kind) { m_bytes.append(kind); }

    ImageCacheKey& add(qreal value);
    ImageCacheKey& add(int value);
    ImageCacheKey& add(bool value) { return add(int(value)); }
    ImageCacheKey& add(const QString& text);
    ImageCacheKey& add(const QColor& color);
    ImageCacheKey& add(const QSizeF& size) { return add(size.width()).add(size.height()); }

    const QByteArray& bytes() const { return m_bytes; }
    bool operator==(const ImageCacheKey&) const = default;

private:
    QByteArray m_bytes;
};

// Rendered images kept by their inputs, least recently used dropped first once the pixel budget is spent.
// Images carry their device pixel ratio; the key must include it. Any thread may use a cache (a worker
// prepares a scene's images ahead of its first frame); an image is rendered outside the cache's lock, so a
// drawing may use the cache it is being kept in, and two threads asking for the same absent image may both
// render it (the first one kept wins).
class ImageCache
{
public:
    explicit ImageCache(qint64 pixelBudget = defaultPixelBudget);
    ~ImageCache();
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // Empties every image cache of the process: all of it is drawn again when next asked for (the popover
    // gives its memory back this way while it is closed).
    static void clearAll();
    // Counts the times clearAll has run: images rendered across a change of it may be kept no longer.
    static quint64 generation();

    static constexpr qint64 defaultPixelBudget = 4 * 1024 * 1024;
    // Images up to this many pixels are kept without the paint engine they were drawn with.
    static constexpr qint64 smallImagePixels = 128 * 128;

    // The cached image for the key, rendering it with `render` when absent.
    QImage image(const ImageCacheKey& key, const std::function<QImage()>& render);

    // Starts a new round and drops every image not asked for in the round before. The popover's closing calls
    // it on the shared cache: what the last showing drew is there for the next, and what passing animation
    // frames or pages since left out drew goes, so many showings hold no more than the last one did.
    void keepOnlyLastRound();

    bool contains(const ImageCacheKey& key) const;
    int count() const;
    // How many images `image` has rendered for want of one kept (a measure of the drawing a frame did).
    quint64 renders() const { return m_renders.load(); }
    qint64 pixels() const;
    void clear();
    // Moves every image of `other` into this cache (an image this cache already has stays), leaving `other`
    // empty.
    void takeFrom(ImageCache& other);

private:
    struct Entry
    {
        std::string key;
        QImage image;
        quint64 round = 0; // the round it was last asked for in
    };

    // Both with m_mutex held.
    void insert(std::string key, const QImage& image);
    void trim();

    mutable std::mutex m_mutex;
    std::atomic<quint64> m_renders = 0;
    qint64 m_budget;
    qint64 m_pixels = 0;
    quint64 m_round = 0;
    std::list<Entry> m_entries; // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> m_index;
};

// The one cache the kit's painters share (shadows, symbols, emoji, cards): their keys start with their own
// kind. It is kept across the popover's closings, within its budget.
ImageCache& sharedImageCache();
