/*
 * Paints creatures through paintCreature and wraps that in a widget. A creature without a time is
 * rendered to an image kept in the shared cache; with a time it is drawn live as shapes, and in
 * both cases the hat goes on top afterwards. In the widget, setters change state and ask for a
 * repaint, updateAnimation starts or stops the clock subscription held in m_clockId, and tick only
 * paces repaints. The time drawn is read from m_timeSource when painting.
 */
#include "kit/creatures/CreatureView.h"

#include "domain/records/PlayRecords.h"
#include "kit/Emoji.h"
#include "kit/ImageCache.h"
#include "kit/KitEnvironment.h"
#include "kit/Layer.h"

#include <QDateTime>
#include <QPainter>

#include <cmath>

namespace {

// Seconds between the Unix epoch and 2001-01-01 00:00:00 UTC, the reference of the animation's time line.
constexpr double referenceEpochOffset = 978307200;

double secondsSinceReference()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - referenceEpochOffset;
}

QSizeF canvasSize(qreal width)
{
    return {width, CreatureDrawing::viewHeight(width)};
}

void drawFigure(QPainter& painter, qreal width, const CreatureLook& look, std::optional<double> time)
{
    const CreaturePose pose = CreaturePose::at(look.species, time);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Like a canvas, the figure stays inside its frame (the chill face's rest dashes reach just beyond it).
    painter.setClipRect(QRectF(QPointF(), canvasSize(width)), Qt::IntersectClip);
    // Applied after the clip is set, so the clip keeps the view's fixed frame and does not breathe
    // with the figure.
    painter.setTransform(CreatureDrawing::bodyFrameTransform(width, pose), true);
    CreatureDrawing::fillShapes(painter,
                                CreatureDrawing::figureShapes(look.species, look.mood, pose.blinking));
    painter.restore();
}

QImage renderFigure(qreal width, const CreatureLook& look, qreal scale)
{
    const QSizeF logical = canvasSize(width);
    // Rounding up keeps partial pixels: width 34 at scale 2 needs 68 by 80.75 and gets 68 by 81.
    QImage image(int(std::ceil(logical.width() * scale)), int(std::ceil(logical.height() * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // Scaled by the painter, not the image's ratio: Qt's painter takes no ratio below 1 (a creature on a
        // pressed button at one device pixel a point).
        QPainter painter(&image);
        painter.scale(scale, scale);
        drawFigure(painter, width, look, std::nullopt);
    }
    image.setDevicePixelRatio(scale);
    return image;
}

void drawHat(QPainter& painter, qreal width, const QString& hatText)
{
    // The hat is a sticker's emoji from the server: one character of it, nothing that breaks or reorders
    // text.
    const QString hat = sanitizedEmojiText(hatText, 1);
    const qreal fontSize = creature_hat::fontSize * width;
    const qreal hatHeight = emojiSize(hat, fontSize).height();
    painter.save();
    painter.setTransform(CreatureDrawing::hatTransform(width, hatHeight), true);
    paintEmoji(painter, QPointF(), hat, fontSize);
    painter.restore();
}

} // namespace

QString CreatureDrawing::accessibilityDescription(CreatureSpecies species, std::optional<MoodKind> mood)
{
    const QString name = json::rawValue(species);
    if (!mood)
        return name + QStringLiteral(", no mood set");
    return name + QStringLiteral(", feeling ") + json::rawValue(*mood);
}

QTransform CreatureDrawing::hatTransform(qreal width, qreal hatHeight)
{
    QTransform transform;
    // The last call acts first on the hat's centre: offset, then turn, then move. For width 100
    // and hat height 30 the offset (14, 2) turns into about (13.3, 4.9), putting the centre near
    // (63.3, 19.9).
    transform.translate(width / 2, hatHeight / 2);
    transform.rotate(creature_hat::angle);
    transform.translate(creature_hat::offset.x() * width, creature_hat::offset.y() * width);
    return transform;
}

void paintCreature(QPainter& painter, QPointF topLeft, qreal width, const CreatureLook& look,
                   std::optional<double> time)
{
    if (width <= 0)
        return;
    painter.save();
    painter.translate(topLeft);
    if (time) {
        drawFigure(painter, width, look, time);
    } else {
        const qreal scale = paintScale(painter);
        // The key must name everything renderFigure reads, with no mood keyed as -1. The hat is
        // left out because it is painted separately, so looks that differ only in their hat share
        // an image.
        ImageCacheKey key("creature");
        key.add(int(look.species)).add(look.mood ? int(*look.mood) : -1).add(width).add(scale);
        const QImage figure = sharedImageCache().image(key, [&] { return renderFigure(width, look, scale); });
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(QPointF(), canvasSize(width)), figure);
    }
    if (look.hatEmoji)
        drawHat(painter, width, *look.hatEmoji);
    painter.restore();
}

CreatureView::CreatureView(QWidget* parent, FrameClock* clock)
    : QWidget(parent), m_clock(clock ? clock : &FrameClock::shared()), m_timeSource(secondsSinceReference)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(CreatureDrawing::accessibilityDescription(m_look.species, m_look.mood));
    connect(&KitEnvironment::shared(), &KitEnvironment::appearanceChanged, this,
            [this] { updateAnimation(); });
}

void CreatureView::setLook(const CreatureLook& look)
{
    if (look == m_look)
        return;
    m_look = look;
    setAccessibleName(CreatureDrawing::accessibilityDescription(m_look.species, m_look.mood));
    update();
}

void CreatureView::setCreatureWidth(qreal width)
{
    m_width = width;
    // The Fixed size policy follows sizeHint, which depends on the width, so the layout has to be
    // told.
    updateGeometry();
    update();
}

void CreatureView::setBreathes(bool breathes)
{
    m_breathes = breathes;
    updateAnimation();
}

bool CreatureView::isAnimating() const
{
    return m_breathes && !KitEnvironment::shared().reduceMotion();
}

std::optional<double> CreatureView::drawingTime() const
{
    if (!isAnimating())
        return std::nullopt;
    return m_timeSource();
}

void CreatureView::setTimeSource(TimeSource source)
{
    // An empty source falls back to the wall clock, so drawingTime can call m_timeSource without a
    // check.
    m_timeSource = source ? std::move(source) : TimeSource(secondsSinceReference);
    update();
}

QSize CreatureView::sizeHint() const
{
    const QSizeF size = canvasSize(m_width);
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

void CreatureView::updateAnimation()
{
    const bool wanted = isAnimating();
    // An id of 0 means not subscribed, so repeated calls do not start a second subscription. The
    // QPointer turns null if the clock is destroyed first; then there is nothing to stop and only
    // the id is cleared.
    if (wanted && m_clockId == 0 && m_clock)
        m_clockId = m_clock->start(this, [this](double now) { return tick(now); });
    else if (!wanted && m_clockId != 0) {
        if (m_clock)
            m_clock->stop(m_clockId);
        m_clockId = 0;
    }
    update();
}

bool CreatureView::tick(double now)
{
    if (!isAnimating()) {
        // Clearing the id lets a later updateAnimation subscribe again.
        m_clockId = 0;
        update();
        return false;
    }
    // Half a clock frame of slack, so 30 frames a second are not rounded down to every third clock frame.
    const double interval = 1.0 / creature_motion::framesPerSecond - FrameClock::frameIntervalMs / 2000.0;
    // The second test covers a clock that jumps back, which would otherwise hold up repaints until
    // it had passed the old value.
    if (now - m_lastFrame >= interval || now < m_lastFrame) {
        m_lastFrame = now;
        update();
    }
    return true;
}

void CreatureView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // This size can be fractional while the widget has whole pixels: at width 34 the height is
    // 40.375, and in a widget of the hinted 41 that leaves 0.3125 above.
    const QSizeF size = canvasSize(m_width);
    // Centred in whatever rectangle the layout gave.
    const QPointF topLeft((width() - size.width()) / 2, (height() - size.height()) / 2);
    paintCreature(painter, topLeft, m_width, m_look, drawingTime());
}
