/*
 * Draws a ring of spokes whose opacities follow from the time alone, so no animation state is kept
 * between frames. The widget's clock callback merely requests a repaint. The paint event then
 * reads the clock and passes its time to the drawing function, which scales the colour's alpha for
 * each spoke.
 */
#include "kit/Spinner.h"

#include "kit/FrameClock.h"
#include "kit/KitEnvironment.h"
#include "kit/ZuvColor.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

qreal spinnerSpokeOpacity(int spoke, double time)
{
    using namespace spinner_metrics;
    const double turn = std::fmod(time / period, 1.0);
    // At 0.25 s the turn is 0.3125, times 8 is 2.5, so spoke 2 is bright. Spoke 1 is one step
    // behind at about 0.89; spoke 3, next to light, is seven behind at 0.22.
    const int bright = int(std::floor(turn * spokes)) % spokes;
    // How many steps behind the bright spoke this one is; trailing spokes fade linearly.
    const int behind = ((bright - spoke) % spokes + spokes) % spokes;
    return 1.0 - (1.0 - faintestOpacity) * behind / (spokes - 1);
}

void paintSpinner(QPainter& painter, const QRectF& rect, double time, const QColor& color)
{
    using namespace spinner_metrics;
    const qreal radius = std::min(rect.width(), rect.height()) / 2;
    if (radius <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.center());
    QPen pen(color, radius * spokeWidth, Qt::SolidLine, Qt::RoundCap);
    // Round caps add half the pen's width at both ends, so the line is shortened by that much to
    // stay within the radius.
    const qreal cap = radius * spokeWidth / 2;
    for (int spoke = 0; spoke < spokes; ++spoke) {
        QColor c = color;
        c.setAlphaF(float(color.alphaF() * spinnerSpokeOpacity(spoke, time)));
        pen.setColor(c);
        painter.setPen(pen);
        const double angle = 2 * std::numbers::pi * spoke / spokes;
        const QPointF direction(std::sin(angle), -std::cos(angle));
        painter.drawLine(direction * (radius * innerRadius + cap), direction * (radius - cap));
    }
    painter.restore();
}

SpinnerWidget::SpinnerWidget(QWidget* parent, FrameClock* clock)
    : QWidget(parent), m_clock(clock ? clock : &FrameClock::shared())
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Runs for as long as the widget lives; the clock skips it whenever it is not on screen.
    m_clockId = m_clock->start(this, [this](double) {
        update();
        return true;
    });
    connect(&KitEnvironment::shared(), &KitEnvironment::appearanceChanged, this, [this] { update(); });
}

SpinnerWidget::~SpinnerWidget()
{
    // The guarded pointer is null if the clock was destroyed first.
    if (m_clock)
        m_clock->stop(m_clockId);
}

void SpinnerWidget::setColor(const QColor& color)
{
    m_color = color;
    update();
}

QSize SpinnerWidget::sizeHint() const
{
    const int side = int(spinner_metrics::smallDiameter);
    return {side, side};
}

void SpinnerWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Resolved at every paint, so an unset colour follows appearance changes.
    const QColor color =
        m_color.isValid() ? m_color : SystemColor::secondary.resolve(KitEnvironment::shared().colorScheme());
    paintSpinner(painter, rect(), m_clock ? m_clock->now() : 0.0, color);
}
