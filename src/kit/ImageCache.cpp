#include "kit/ImageCache.h"

#include <cstring>
#include <vector>

namespace {

template <typename T> void appendRaw(QByteArray& bytes, T value)
{
    char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    bytes.append(raw, qsizetype(sizeof(T)));
}

} // namespace

ImageCacheKey& ImageCacheKey::add(qreal value)
{
    appendRaw(m_bytes, double(value));
    return *this;
}

ImageCacheKey& ImageCacheKey::add(int value)
{
    appendRaw(m_bytes, value);
    return *this;
}

ImageCacheKey& ImageCacheKey::add(const QString& text)
{
    // Length first, so two texts can never run together into the same bytes.
    appendRaw(m_bytes, int(text.size()));
    m_bytes.append(reinterpret_cast<const char*>(text.constData()), text.size() * qsizetype(sizeof(QChar)));
    return *this;
}

ImageCacheKey& ImageCacheKey::add(const QColor& color)
{
    appendRaw(m_bytes, color.rgba64());
    return *this;
}

namespace {

// Every cache alive, so that they can be emptied together.
std::vector<ImageCache*>& liveCaches()
{
    static std::vector<ImageCache*> caches;
    return caches;
}

} // namespace

ImageCache::ImageCache(qint64 pixelBudget) : m_budget(pixelBudget)
{
    liveCaches().push_back(this);
}

ImageCache::~ImageCache()
{
    std::erase(liveCaches(), this);
}

void ImageCache::clearAll()
{
    for (ImageCache* cache : liveCaches())
        cache->clear();
}

QImage ImageCache::image(const ImageCacheKey& key, const std::function<QImage()>& render)
{
    std::string raw = key.bytes().toStdString();
    if (auto found = m_index.find(raw); found != m_index.end()) {
        m_entries.splice(m_entries.begin(), m_entries, found->second);
        return found->second->image;
    }
    QImage image = render();
    m_entries.push_front(Entry{raw, image});
    m_index.emplace(std::move(raw), m_entries.begin());
    m_pixels += qint64(image.width()) * image.height();
    trim();
    return image;
}

void ImageCache::clear()
{
    m_entries.clear();
    m_index.clear();
    m_pixels = 0;
}

void ImageCache::trim()
{
    // The newest entry always stays, even when it alone is over budget.
    while (m_pixels > m_budget && m_entries.size() > 1) {
        const Entry& last = m_entries.back();
        m_pixels -= qint64(last.image.width()) * last.image.height();
        m_index.erase(last.key);
        m_entries.pop_back();
    }
}

ImageCache& sharedImageCache()
{
    static ImageCache cache;
    return cache;
}
