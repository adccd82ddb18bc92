#pragma once

#include "kit/FrameClock.h"
#include "kit/creatures/CreatureDrawing.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

enum class MoodKind;
class QPainter;

// What a drawn creature shows: who it is, how it feels and what it wears.
struct CreatureLook
{
    CreatureSpecies species = CreatureSpecies::bloop;
    std::optional<MoodKind> mood{};    // none: the neutral colour and the plain face
    std::optional<QString> hatEmoji{}; // none: no hat

    bool operator==(const CreatureLook&) const = default;
};

namespace creature_hat {
// Sizes as fractions of the creature's width.
inline constexpr qreal fontSize = 0.24;
inline constexpr QPointF offset{0.14, 0.02};
inline constexpr qreal angle = 12; // degrees, clockwise
} // namespace creature_hat

namespace CreatureDrawing {

// "nib, feeling happy" or "bloop, no mood set".
QString accessibilityDescription(CreatureSpecies species, std::optional<MoodKind> mood);

// Where the hat's centre goes and how it is turned, for a creature `width` points wide whose hat text is
// `hatHeight` tall: the text sits top-centre, is moved by the offset and turned about the centre of the place
// it would take without the offset, so the offset turns with it. Maps the hat's own centre (0, 0).
QTransform hatTransform(qreal width, qreal hatHeight);

} // namespace CreatureDrawing

// Draws a creature `width` points wide (and viewHeight(width) tall) with its top-left corner at `topLeft`.
// Without a time it stands at rest and is drawn from a cache of rendered images; with a time (in seconds) it
// breathes and blinks. The hat is never stretched by the breathing.
void paintCreature(QPainter& painter, QPointF topLeft, qreal width, const CreatureLook& look,
                   std::optional<double> time = std::nullopt);

// A creature as a widget, sized by its width. While it breathes and reduce motion is off, it redraws on the
// shared frame clock (at most 30 times a second, only while visible); otherwise it is drawn once at rest.
class CreatureView : public QWidget
{
    Q_OBJECT

public:
    // Seconds of the animation's time line.
    using TimeSource = std::function<double()>;

    explicit CreatureView(QWidget* parent = nullptr, FrameClock* clock = nullptr);

    void setLook(const CreatureLook& look);
    CreatureLook look() const { return m_look; }
    void setCreatureWidth(qreal width);
    qreal creatureWidth() const { return m_width; }
    void setBreathes(bool breathes);
    bool breathes() const { return m_breathes; }

    // Animating: breathing asked for and reduce motion off.
    bool isAnimating() const;
    // The time the next paint draws at; none when at rest.
    std::optional<double> drawingTime() const;
    // For tests; the default is wall-clock seconds since 2001-01-01 UTC, so two computers breathe alike.
    void setTimeSource(TimeSource source);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateAnimation();
    bool tick(double now);

    QPointer<FrameClock> m_clock;
    CreatureLook m_look;
    qreal m_width = 34;
    bool m_breathes = false;
    TimeSource m_timeSource;
    int m_clockId = 0;
    double m_lastFrame = -1;
};
