#include "kit/ImageCache.h"

#include <cstring>
#include <mutex>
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

// Every cache alive, so that they can be emptied together; a cache may be made or ended on any thread.
struct LiveCaches
{
    std::mutex mutex;
    std::vector<ImageCache*> caches;
    std::atomic<quint64> generation = 0;
};

// Never destroyed: a cache may end at any moment of the process's end, a static one or one held by another
// static (a gone view's kept images) after this registry would have gone with the exit handlers.
LiveCaches& liveCaches()
{
    static LiveCaches* const live = new LiveCaches;
    return *live;
}

} // namespace

ImageCache::ImageCache(qint64 pixelBudget) : m_budget(pixelBudget)
{
    LiveCaches& live = liveCaches();
    const std::lock_guard lock(live.mutex);
    live.caches.push_back(this);
}

ImageCache::~ImageCache()
{
    LiveCaches& live = liveCaches();
    const std::lock_guard lock(live.mutex);
    std::erase(live.caches, this);
}

void ImageCache::clearAll()
{
    LiveCaches& live = liveCaches();
    const std::lock_guard lock(live.mutex);
    ++live.generation;
    for (ImageCache* cache : live.caches)
        cache->clear();
}

quint64 ImageCache::generation()
{
    return liveCaches().generation.load();
}

QImage ImageCache::image(const ImageCacheKey& key, const std::function<QImage()>& render)
{
    std::string raw = key.bytes().toStdString();
    {
        const std::lock_guard lock(m_mutex);
        if (auto found = m_index.find(raw); found != m_index.end()) {
            m_entries.splice(m_entries.begin(), m_entries, found->second);
            found->second->round = m_round;
            return found->second->image;
        }
    }
    QImage image = render();
    // An image painted on keeps its paint engine, and the engine its outline buffers, for as long as the
    // image lives: several kilobytes, more than a small picture's own pixels. A small one is kept as a plain
    // copy.
    if (qint64(image.width()) * image.height() <= smallImagePixels)
        image = image.copy();
    ++m_renders;
    const std::lock_guard lock(m_mutex);
    if (auto found = m_index.find(raw); found != m_index.end())
        return found->second->image;
    insert(std::move(raw), image);
    trim();
    return image;
}

bool ImageCache::contains(const ImageCacheKey& key) const
{
    const std::lock_guard lock(m_mutex);
    return m_index.count(key.bytes().toStdString()) != 0;
}

int ImageCache::count() const
{
    const std::lock_guard lock(m_mutex);
    return int(m_entries.size());
}

qint64 ImageCache::pixels() const
{
    const std::lock_guard lock(m_mutex);
    return m_pixels;
}

void ImageCache::clear()
{
    const std::lock_guard lock(m_mutex);
    m_entries.clear();
    m_index.clear();
    m_pixels = 0;
}

void ImageCache::takeFrom(ImageCache& other)
{
    if (&other == this)
        return;
    std::list<Entry> taken;
    {
        const std::lock_guard lock(other.m_mutex);
        taken.swap(other.m_entries);
        other.m_index.clear();
        other.m_pixels = 0;
    }
    const std::lock_guard lock(m_mutex);
    // Oldest first, so the most recently used of `other` ends up the most recently used here.
    for (auto entry = taken.rbegin(); entry != taken.rend(); ++entry)
        if (m_index.find(entry->key) == m_index.end())
            insert(std::move(entry->key), entry->image);
    trim();
}

void ImageCache::keepOnlyLastRound()
{
    const std::lock_guard lock(m_mutex);
    for (auto entry = m_entries.begin(); entry != m_entries.end();) {
        if (entry->round == m_round) {
            ++entry;
            continue;
        }
        m_pixels -= qint64(entry->image.width()) * entry->image.height();
        m_index.erase(entry->key);
        entry = m_entries.erase(entry);
    }
    ++m_round;
}

void ImageCache::insert(std::string key, const QImage& image)
{
    m_entries.push_front(Entry{key, image, m_round});
    m_index.emplace(std::move(key), m_entries.begin());
    m_pixels += qint64(image.width()) * image.height();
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
