#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

#include <functional>
#include <list>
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
// Images carry their device pixel ratio; the key must include it. Main thread only.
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

    static constexpr qint64 defaultPixelBudget = 4 * 1024 * 1024;

    // The cached image for the key, rendering it with `render` when absent.
    QImage image(const ImageCacheKey& key, const std::function<QImage()>& render);

    bool contains(const ImageCacheKey& key) const { return m_index.count(key.bytes().toStdString()) != 0; }
    int count() const { return int(m_entries.size()); }
    qint64 pixels() const { return m_pixels; }
    void clear();

private:
    struct Entry
    {
        std::string key;
        QImage image;
    };

    void trim();

    qint64 m_budget;
    qint64 m_pixels = 0;
    std::list<Entry> m_entries; // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> m_index;
};

// The one cache the kit's painters share (shadows, symbols, emoji): their keys start with their own kind.
ImageCache& sharedImageCache();
