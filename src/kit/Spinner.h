#pragma once

#include "kit/FrameClock.h"

#include <QColor>
#include <QPointer>
#include <QRectF>
#include <QWidget>

class QPainter;

// The small progress spinner: spokes around a circle whose brightness chases round.

namespace spinner_metrics {
inline constexpr int spokes = 8;
inline constexpr double period = 0.8;      // seconds a turn of the bright spoke takes
inline constexpr qreal innerRadius = 0.48; // per outer radius
inline constexpr qreal spokeWidth = 0.22;  // per outer radius
inline constexpr qreal faintestOpacity = 0.22;
inline constexpr qreal smallDiameter = 16; // the "small" control size, in points
} // namespace spinner_metrics

// Opacity of a spoke (0 points up, counting clockwise) at a time in seconds.
qreal spinnerSpokeOpacity(int spoke, double time);

// Draws the spinner centred in the rectangle, as large as fits.
void paintSpinner(QPainter& painter, const QRectF& rect, double time, const QColor& color);

// A spinner widget; it moves on the shared frame clock only while it is visible.
class SpinnerWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SpinnerWidget(QWidget* parent = nullptr, FrameClock* clock = nullptr);
    ~SpinnerWidget() override;

    // Absent: the primary text colour of the current look.
    void setColor(const QColor& color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<FrameClock> m_clock;
    int m_clockId = 0;
    QColor m_color;
};
