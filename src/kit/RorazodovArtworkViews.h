#pragma once

#include "kit/RorazodovBall.h"

#include "domain/records/RoomRecords.h"
#include "model/ZuvCoupleModel.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class FrameClock;

namespace artwork_loading {
// Memory one decode of a downloaded picture may take; more is a decompression bomb, shown as no picture.
inline constexpr int decodeAllocationLimitMiB = 64;
} // namespace artwork_loading

// The bytes of a zuvmotion's uploaded picture, fetched through the model and decoded once. A new picture
// (another id) clears the old one and loads afresh; an answer to an earlier load is dropped, so a reused
// artwork never shows the previous zuvmotion's picture.
class RorazodovArtworkLoader : public QObject
{
    Q_OBJECT

public:
    RorazodovArtworkLoader(ZuvCoupleModel& model, QObject* parent = nullptr);

    // Starts loading the picture, or ends at once without one. Loading again the picture already loaded or
    // loading does nothing.
    void load(const std::optional<RorazodovImage>& image);

    bool hasImage() const { return m_image.has_value(); }
    bool finishedLoading() const { return m_finished; }
    const QImage& picture() const { return m_picture; }
    // What an artwork of this zuvmotion shows now.
    RorazodovArtworkFace face(const QString& emoji) const
    {
        return {emoji, hasImage(), m_finished, m_picture};
    }
    // How many loads were started (a sealed ball starts none).
    int loadsStarted() const { return m_loadsStarted; }

Q_SIGNALS:
    void changed();

private:
    QPointer<ZuvCoupleModel> m_model;
    std::optional<RorazodovImage> m_image;
    bool m_started = false;
    bool m_finished = false;
    QImage m_picture;
    quint64 m_generation = 0;
    int m_loadsStarted = 0;
};

// A zuvmotion's picture in a square of `size` points: its emoji, or its uploaded picture with a spinner while
// it loads and the photo symbol when it cannot be shown.
class SharedRorazodovArtwork : public QWidget
{
    Q_OBJECT

public:
    SharedRorazodovArtwork(const QString& emoji, const std::optional<RorazodovImage>& image,
                           ZuvCoupleModel& model, qreal size, QWidget* parent = nullptr,
                           FrameClock* clock = nullptr);
    ~SharedRorazodovArtwork() override;

    // Shows another zuvmotion in the same artwork.
    void setContent(const QString& emoji, const std::optional<RorazodovImage>& image);

    RorazodovArtworkFace face() const;
    const RorazodovArtworkLoader& loader() const { return m_loader; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void loaderChanged();

    QString m_emoji;
    qreal m_size;
    RorazodovArtworkLoader m_loader;
    QPointer<FrameClock> m_clock;
    int m_spinnerClockId = 0;
};

// A zuvmotion as a shaded ball with a coloured ring: sealed behind a heart, or open on its artwork. The
// widget reaches beyond the ball by the ring's and the shadow's bleed on every side, so place it by its
// centre; ballFrame() is the ball's circle in widget coordinates.
class RorazodovBallView : public QWidget
{
    Q_OBJECT

public:
    RorazodovBallView(const QString& emoji, const std::optional<RorazodovImage>& image, ZuvCoupleModel& model,
                      qreal size, const AdaptiveColor& ring, bool sealed, QWidget* parent = nullptr,
                      FrameClock* clock = nullptr);
    ~RorazodovBallView() override;

    void setSealed(bool sealed);
    bool isSealed() const { return m_sealed; }

    QRectF ballFrame() const;
    // The widget's size for a ball of `size` points.
    static QSize widgetSize(qreal size);

    const RorazodovArtworkLoader& loader() const { return m_loader; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void loaderChanged();

    QString m_emoji;
    std::optional<RorazodovImage> m_image;
    qreal m_size;
    AdaptiveColor m_ring;
    bool m_sealed;
    RorazodovArtworkLoader m_loader;
    QPointer<FrameClock> m_clock;
    int m_spinnerClockId = 0;
};
