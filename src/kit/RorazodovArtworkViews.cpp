/*
 * Loads an uploaded picture through the model and shows it, or an emoji, in a plain square or in a
 * ball. The loader keeps the state of one load and signals each change; a widget answers by
 * starting or stopping its spinner's clock and repainting. Painting builds a face from the
 * loader's current state, so the widgets keep no copy of the picture. Signals must be connected
 * before the first load, because a load can report its change before it returns.
 */
#include "kit/RorazodovArtworkViews.h"

#include "kit/Accessibility.h"
#include "kit/FrameClock.h"
#include "kit/KitEnvironment.h"

#include "media/images/ImageFiles.h"
#include "model/ZuvCoupleModel.h"

#include <QPainter>

#include <cmath>

namespace {

// Runs the widget's repaints on the frame clock while its spinner shows, and stops them after.
void keepSpinning(FrameClock* clock, QWidget* owner, int& clockId, bool spinning)
{
    if (!clock)
        return;
    // Asking isRegistered() makes repeated calls harmless: a spinner already running gets no
    // second callback, and an id that is no longer registered is replaced by a new one.
    if (spinning && !clock->isRegistered(clockId)) {
        clockId = clock->start(owner, [owner](double) {
            owner->update();
            return true;
        });
    } else if (!spinning && clockId != 0) {
        clock->stop(clockId);
        // Zero means no callback is held, so a later call with `spinning` false does nothing.
        clockId = 0;
    }
}

double clockTime(const FrameClock* clock)
{
    // The clock is held weakly and may be gone. Time then stands at 0 and the spinner is drawn
    // still.
    return clock ? clock->now() : 0;
}

} // namespace

RorazodovArtworkLoader::RorazodovArtworkLoader(ZuvCoupleModel& model, QObject* parent)
    : QObject(parent), m_model(&model)
{}

void RorazodovArtworkLoader::load(const std::optional<RorazodovImage>& image)
{
    // Two images are the same when both are absent or both have the same id; other fields are not
    // compared. `m_started` lets the first call through even without an image: `m_image` starts
    // empty too, so that call would otherwise look like a repeat and never finish.
    const bool sameImage = image.has_value() == m_image.has_value() && (!image || image->id == m_image->id);
    if (m_started && sameImage)
        return;
    m_started = true;
    m_image = image;
    m_picture = QImage();
    m_finished = false;
    // Each load takes the next number and its answer carries it. If picture A loads as 1 and B
    // then as 2, a late answer for A finds 1 against 2 and is dropped.
    const quint64 generation = ++m_generation;
    if (!m_image || !m_model) {
        // The load ends here with no picture. Without an image the face shows the emoji; with an
        // image but no model left it shows the photo symbol.
        m_finished = true;
        Q_EMIT changed();
        return;
    }
    ++m_loadsStarted;
    // Emitted before the bytes are asked for, so that the views clear the old picture and start
    // their spinner before an answer can arrive.
    Q_EMIT changed();
    m_model->imageData(*m_image, this, [this, generation](std::optional<QByteArray> bytes) {
        if (generation != m_generation)
            return;
        if (bytes)
            m_picture =
                ImageFiles::decodeUpright(*bytes, std::nullopt, artwork_loading::decodeAllocationLimitMiB);
        // Set also when no bytes came or they did not decode. The picture is then still null,
        // which turns the spinner into the photo symbol.
        m_finished = true;
        Q_EMIT changed();
    });
}

SharedRorazodovArtwork::SharedRorazodovArtwork(const QString& emoji,
                                               const std::optional<RorazodovImage>& image,
                                               ZuvCoupleModel& model, qreal size, QWidget* parent,
                                               FrameClock* clock)
    : QWidget(parent), m_emoji(artworkEmoji(emoji)), m_size(size), m_loader(model),
      m_clock(clock ? clock : &FrameClock::shared())
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The picture of a zuvmotion always stands beside the words that name it.
    kit_accessibility::hideAsDecoration(this);
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
    connect(&m_loader, &RorazodovArtworkLoader::changed, this, &SharedRorazodovArtwork::loaderChanged);
    connect(&KitEnvironment::shared(), &KitEnvironment::appearanceChanged, this, [this] { update(); });
    m_loader.load(image);
}

SharedRorazodovArtwork::~SharedRorazodovArtwork()
{
    // The clock's callback holds a bare pointer to this widget, so it must be stopped before the
    // widget goes away.
    keepSpinning(m_clock, this, m_spinnerClockId, false);
}

void SharedRorazodovArtwork::setContent(const QString& emoji, const std::optional<RorazodovImage>& image)
{
    m_emoji = artworkEmoji(emoji);
    m_loader.load(image);
    // Needed besides the loader's signal: when only the emoji changes, load() returns early and
    // emits nothing.
    update();
}

RorazodovArtworkFace SharedRorazodovArtwork::face() const
{
    return m_loader.face(m_emoji);
}

QSize SharedRorazodovArtwork::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void SharedRorazodovArtwork::loaderChanged()
{
    // Whether to spin is worked out from the face on each change, so the clock runs only while a
    // spinner is what gets painted.
    keepSpinning(m_clock, this, m_spinnerClockId, face().content() == ArtworkContent::spinner);
    update();
}

void SharedRorazodovArtwork::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // The widget's side is rounded up to whole units while the artwork keeps its exact size. For
    // 30.5 the widget is 31 wide and the square starts at 0.25.
    const QRectF square(QPointF((width() - m_size) / 2, (height() - m_size) / 2), QSizeF(m_size, m_size));
    paintRorazodovArtwork(painter, square, face(), KitEnvironment::shared().colorScheme(),
                          clockTime(m_clock));
}

RorazodovBallView::RorazodovBallView(const QString& emoji, const std::optional<RorazodovImage>& image,
                                     ZuvCoupleModel& model, qreal size, const AdaptiveColor& ring,
                                     bool sealed, QWidget* parent, FrameClock* clock)
    : QWidget(parent), m_emoji(artworkEmoji(emoji)), m_image(image), m_size(size), m_ring(ring),
      m_sealed(sealed), m_loader(model), m_clock(clock ? clock : &FrameClock::shared())
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The ball has no label of its own: the control that holds it names the zuvmotion.
    kit_accessibility::hideAsDecoration(this);
    setFixedSize(widgetSize(size));
    connect(&m_loader, &RorazodovArtworkLoader::changed, this, &RorazodovBallView::loaderChanged);
    connect(&KitEnvironment::shared(), &KitEnvironment::appearanceChanged, this, [this] { update(); });
    // A sealed ball hides its artwork, so it never fetches the picture.
    if (!m_sealed)
        m_loader.load(m_image);
}

RorazodovBallView::~RorazodovBallView()
{
    keepSpinning(m_clock, this, m_spinnerClockId, false);
}

void RorazodovBallView::setSealed(bool sealed)
{
    if (sealed == m_sealed)
        return;
    m_sealed = sealed;
    // Opening the ball fetches the picture the first time; later openings find it loaded or
    // loading, and load() returns at once. Sealing keeps what was loaded.
    if (!m_sealed)
        m_loader.load(m_image);
    // Called directly because sealing, or opening with the picture already there, brings no signal
    // from the loader. The spinner must still stop or start, and the ball must be repainted.
    loaderChanged();
}

QSize RorazodovBallView::widgetSize(qreal size)
{
    const QMarginsF bleed = rorazodovBallGeometry(QRectF(0, 0, size, size)).bleed();
    // The same margin on every side keeps the ball at the widget's centre.
    const qreal margin = std::max({bleed.left(), bleed.top(), bleed.right(), bleed.bottom()});
    // The largest bleed is added on both sides. If the bleeds were 10, 10, 10 and 20 for a ball of
    // 60, the side would be 60 + 2 * 20 = 100.
    const int side = int(std::ceil(size + 2 * margin));
    return {side, side};
}

QRectF RorazodovBallView::ballFrame() const
{
    return {QPointF((width() - m_size) / 2, (height() - m_size) / 2), QSizeF(m_size, m_size)};
}

QSize RorazodovBallView::sizeHint() const
{
    return widgetSize(m_size);
}

void RorazodovBallView::loaderChanged()
{
    // A sealed ball shows no artwork, so its clock stays off even while a load begun earlier is
    // still running.
    keepSpinning(m_clock, this, m_spinnerClockId,
                 !m_sealed && m_loader.face(m_emoji).content() == ArtworkContent::spinner);
    update();
}

void RorazodovBallView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const ColorScheme scheme = KitEnvironment::shared().colorScheme();
    paintRorazodovBall(painter, ballFrame(), RorazodovBallLook{m_ring.resolve(scheme), m_sealed},
                       m_loader.face(m_emoji), scheme, clockTime(m_clock));
}
