#include "StatusNotifierPictures.h"

#include <QtEndian>

#include <algorithm>

StatusNotifierItem::Picture StatusNotifierPictures::fromImage(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    StatusNotifierItem::Picture picture{argb.width(), argb.height(),
                                        QByteArray(qsizetype(argb.width()) * argb.height() * 4, '\0')};
    auto* out = reinterpret_cast<uchar*>(picture.argb.data());
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const quint32*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x, out += 4)
            qToBigEndian<quint32>(line[x], out);
    }
    return picture;
}

QList<StatusNotifierItem::Picture> StatusNotifierPictures::pictures(const IndicatorFrame& frame)
{
    const auto kept = std::find_if(m_kept.begin(), m_kept.end(),
                                   [&frame](const auto& entry) { return entry.first == frame; });
    if (kept != m_kept.end()) {
        auto entry = std::move(*kept);
        m_kept.erase(kept);
        m_kept.push_front(std::move(entry));
        return m_kept.front().second;
    }
    QList<StatusNotifierItem::Picture> drawn;
    for (const int pixels : pixelSizes)
        drawn << fromImage(renderTrayIcon(frame, pixels));
    ++m_drawn;
    m_kept.emplace_front(frame, drawn);
    if (m_kept.size() > keptFrames)
        m_kept.pop_back();
    return drawn;
}
