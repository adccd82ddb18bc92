#pragma once

#include "kit/WallpaperBackground.h"
#include "kit/ZuvColor.h"
#include "kit/creatures/CreatureView.h"
#include "model/CoupleDerivation.h"

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>

class AccessibleElement;
class PressButton;
class ZuvCoupleModel;
class QPainter;

// The one-line header at the top of the popover: the own creature wearing the mascot as a hat, the word mark
// with the partner's status under it, the pill of creation credits and the gear that opens pairing and
// settings. The same in every section; the popover root decides where it stands and what the gear does.

namespace header_metrics {
inline constexpr qreal spacing = 12;
inline constexpr qreal creatureWidth = 34;
inline constexpr qreal textLineSpacing = 1;
inline constexpr qreal statusSpacing = 5;
inline constexpr qreal statusDot = 6;
inline constexpr qreal minimumSpacer = 8;
inline constexpr qreal pillSpacing = 4;
inline constexpr qreal pillPadding = 9;
inline constexpr qreal pillHeight = 27;
inline constexpr qreal gearSize = 30;
inline constexpr qreal gearStrokeWidth = 1;
// The status row lies on a capsule of the ground, so the status reads at 4.5:1 over any wallpaper or photo:
// at 90 % the ground keeps even black (white in the dark look) under it far enough from the secondary ink.
// The capsule reaches this far above and below the row and beyond the dot, and its round end clears the
// text's box.
inline constexpr qreal statusBackingOutset = 2;
inline constexpr qreal statusBackingLead = 4;
inline constexpr AdaptiveColor statusBacking = ZuvColor::ground.withOpacity(0.9);
// The word mark lies on a tight glow of the veil's colour: its glyphs grown by `wordMarkGlowReach` and
// softened by a blur of `wordMarkGlowBlur`, so the strokes read at 4.5:1 where a motif of the wallpaper
// shows through the veil, while the glow itself stays a faint deepening of the veil hugging the letters.
inline constexpr qreal wordMarkGlowReach = 1;
inline constexpr qreal wordMarkGlowBlur = 1;
inline constexpr AdaptiveColor wordMarkGlow = readabilityVeilColor.withOpacity(0.2);
} // namespace header_metrics

namespace header_text {
inline constexpr QStringView symbolSparkle = u"sparkle";
inline constexpr QStringView symbolGear = u"gearshape.fill";
} // namespace header_text

// Everything the header shows, read from the model.
struct HeaderContent
{
    CreatureLook creature;
    ZuvStatusTone tone = ZuvStatusTone::neutral;
    QString statusLabel;
    qint64 credits = 0;

    bool operator==(const HeaderContent&) const = default;

    static HeaderContent of(const ZuvCoupleModel& model);
};

// Where each part of the header goes in a row of a given size.
struct HeaderLayout
{
    QRectF creature;
    QRectF wordMark;
    QString shownWordMark; // the word mark as it fits in its box
    QRectF statusDot;
    QRectF statusText;
    QRectF statusBacking; // the capsule under the dot and the text
    QString shownStatus;  // the status as it fits on its one line
    QRectF pill;
    QRectF sparkle;
    QRectF creditsText;
    QRectF gear;

    bool operator==(const HeaderLayout&) const = default;
};

namespace ZuvHeader {

// The row's height: its tallest part.
qreal height();
HeaderLayout layout(const HeaderContent& content, const QSizeF& size);

AdaptiveColor toneColor(ZuvStatusTone tone);
QString wordMark();
QString creditsText(qint64 credits);
QString creditsAccessibilityLabel(qint64 credits);
QString creditsHelp();
QString gearAccessibilityLabel();
QString gearHelp();

// The whole header into a rectangle of the painter's coordinates.
void paint(QPainter& painter, const QRectF& rect, const HeaderContent& content, ColorScheme scheme);
// Everything but the gear, which the widget's button draws so it can shrink when pressed.
void paintWithoutGear(QPainter& painter, const HeaderLayout& layout, const HeaderContent& content,
                      ColorScheme scheme);
void paintGear(QPainter& painter, const QRectF& gear, ColorScheme scheme);
// What the header's text lies on over the wallpaper: the word mark's glow and the status row's capsule.
void paintTextBackings(QPainter& painter, const HeaderLayout& layout, ColorScheme scheme);

} // namespace ZuvHeader

// The header as a widget over a couple model; it redraws on every change the model announces and keeps no
// state of its own. Pressing the gear calls `onGear`.
class ZuvHeaderView : public QWidget
{
    Q_OBJECT

public:
    ZuvHeaderView(ZuvCoupleModel& model, std::function<void()> onGear, QWidget* parent = nullptr);

    HeaderContent content() const { return m_content; }
    HeaderLayout currentLayout() const;
    PressButton* gearButton() const { return m_gear; }

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void placeChildren();

    QPointer<ZuvCoupleModel> m_model;
    std::function<void()> m_onGear;
    HeaderContent m_content;
    PressButton* m_gear = nullptr;
    // Stand-ins that give the drawn parts their roles, accessible names and help, in reading order.
    AccessibleElement* m_creatureArea = nullptr;
    AccessibleElement* m_title = nullptr;
    AccessibleElement* m_status = nullptr;
    AccessibleElement* m_creditsArea = nullptr;
};
