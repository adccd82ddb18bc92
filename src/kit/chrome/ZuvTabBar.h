#pragma once

#include "domain/records/PlayRecords.h"
#include "kit/FrameClock.h"
#include "kit/PressButton.h"
#include "kit/Shadow.h"
#include "kit/ZuvColor.h"
#include "kit/creatures/CreatureView.h"

#include <QMargins>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class ZuvCoupleModel;
class QPainter;

// The floating capsule of four tabs at the foot of the popover. The selected tab sits on a raised capsule,
// the lens, that slides from tab to tab; while the partner is here, their small creature peeks over the home
// tab; while unread zuvmotions wait, the inbox tab carries a count badge. A press only reports the tab: the
// caller owns the selection and hands it back.

enum class ZuvTab { home, send, inbox, play };

template <> struct json::EnumTable<ZuvTab>
{
    static constexpr std::array<std::pair<ZuvTab, const char16_t*>, 4> values{{
        {ZuvTab::home, u"home"},
        {ZuvTab::send, u"send"},
        {ZuvTab::inbox, u"inbox"},
        {ZuvTab::play, u"play"},
    }};
};

// The tabs from left to right.
inline constexpr std::array<ZuvTab, 4> allZuvTabs{ZuvTab::home, ZuvTab::send, ZuvTab::inbox, ZuvTab::play};

namespace tab_bar_metrics {
inline constexpr qreal tabSpacing = 2;
inline constexpr qreal padding = 5;
inline constexpr qreal tabHeight = 52;
inline constexpr qreal labelSpacing = 3;
inline constexpr qreal barHeight = tabHeight + 2 * padding;
inline constexpr qreal badgePadding = 4;
inline constexpr qreal badgeMinimumSize = 17;
inline constexpr QPointF badgeOffset{12, -7};
inline constexpr qreal creatureWidth = 20;
inline constexpr QPointF creatureOffset{22, -15};
// How far the peeking creature reaches above its tab, and above the bar.
inline constexpr qreal creatureReach = -creatureOffset.y();
inline constexpr qreal overhang = creatureReach - padding;
inline constexpr qreal borderWidth = 1;
inline constexpr int maximumBadgeCount = 99;
} // namespace tab_bar_metrics

namespace tab_bar_style {
inline constexpr AdaptiveColor lensFill = ZuvColor::cardRaised.withOpacity(0.92);
inline constexpr ShadowStyle lensShadow{SystemColor::black.withOpacity(0.12), 6, {0, 2}};
inline constexpr ShadowStyle barShadow{SystemColor::black.withOpacity(0.16), 17, {0, 7}};
inline constexpr AdaptiveColor border = SystemColor::white.withOpacity(0.4);
// The thinnest frosted surface: the bar lets the wallpaper show through, lightened or darkened.
inline constexpr AdaptiveColor ultraThinMaterial = {0x8CFFFFFF, 0x8C1E1722, 1.0};
inline constexpr TimedMotion creatureFade{TimingCurve::easeOut, 0.2};
} // namespace tab_bar_style

// The fixed words and symbols of a tab.
QString zuvTabTitle(ZuvTab tab);
QString zuvTabSymbol(ZuvTab tab);
int zuvTabIndex(ZuvTab tab);

// Everything the bar shows, read from the model.
struct TabBarContent
{
    bool partnerIsHere = false;
    CreatureSpecies partnerSpecies = CreatureSpecies::bloop;
    std::optional<MoodKind> partnerMood{};
    QString partnerName;
    int unreadCount = 0;

    bool operator==(const TabBarContent&) const = default;

    static TabBarContent of(const ZuvCoupleModel& model);
};

// The moving parts: where the lens is (a tab index, fractional while it slides) and how visible the peeking
// creature is.
struct TabBarPose
{
    qreal lensPosition = 0;
    qreal creatureOpacity = 0;

    bool operator==(const TabBarPose&) const = default;

    // At rest on a selection.
    static TabBarPose resting(ZuvTab selection, const TabBarContent& content);
};

// Where the parts of one tab go, in the bar's coordinates.
struct TabLayout
{
    QRectF tab;
    QRectF icon;
    QRectF title;
    std::optional<QRectF> badge{};
    std::optional<QRectF> creature{};

    bool operator==(const TabLayout&) const = default;
};

namespace ZuvTabBarDrawing {

// "3", ..., "99", then "99+".
QString unreadBadgeText(int unreadCount);
QString accessibilityLabel(ZuvTab tab, const TabBarContent& content);

// A tab's height: tabHeight, or more where a larger text size needs it for the symbol over the title.
qreal tabHeight();
// The capsule's full height: a tab and the padding around it.
qreal barHeight();
// The capsule of a bar drawn in `bar` (its full height is barHeight()), and its tab at a fractional index.
QRectF tabRect(const QRectF& bar, qreal position);
TabLayout tabLayout(const QRectF& bar, ZuvTab tab, const TabBarContent& content);
// How much of the selected colour a tab takes while the lens is at a position: all of it under the lens,
// fading out over one tab's distance.
qreal selectionWeight(ZuvTab tab, qreal lensPosition);

// The bar with its shadow, surface, lens and tabs. The peeking creature reaches overhang points above `bar`.
void paint(QPainter& painter, const QRectF& bar, const TabBarContent& content, const TabBarPose& pose,
           ColorScheme scheme);
// What the widget needs around its capsule for the creature and the shadow.
QMargins outsideMargins();
// The bar's shadow, kept outside the capsule, and the capsule's frosted surface and border.
void paintBackground(QPainter& painter, const QRectF& bar, ColorScheme scheme);
// The raised capsule under the selected tab, wherever the pose has it.
void paintLens(QPainter& painter, const QRectF& bar, const TabBarPose& pose, ColorScheme scheme);
// One tab's creature, icon, badge and title.
void paintTab(QPainter& painter, const QRectF& bar, ZuvTab tab, const TabBarContent& content,
              const TabBarPose& pose, ColorScheme scheme);

} // namespace ZuvTabBarDrawing

// The bar as a widget over a couple model. Its contents margins hold what it draws beyond its capsule (the
// peeking creature above, the shadow all round): the capsule itself is the rectangle inside them.
class ZuvTabBar : public QWidget
{
    Q_OBJECT

public:
    ZuvTabBar(ZuvCoupleModel& model, ZuvTab selection, std::function<void(ZuvTab)> onSelect,
              QWidget* parent = nullptr, FrameClock* clock = nullptr);

    ZuvTab selection() const { return m_selection; }
    // The caller's new selection; the lens slides to it (or fades quickly under reduce motion).
    void setSelection(ZuvTab selection);

    TabBarContent content() const { return m_content; }
    TabBarPose pose() const;
    QRectF barRect() const;
    PressButton* tabButton(ZuvTab tab) const { return m_buttons[size_t(zuvTabIndex(tab))]; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void placeButtons();

    QPointer<ZuvCoupleModel> m_model;
    std::function<void(ZuvTab)> m_onSelect;
    ZuvTab m_selection;
    TabBarContent m_content;
    AnimatedValue m_lens;
    AnimatedValue m_creature;
    std::array<PressButton*, 4> m_buttons{};
};
