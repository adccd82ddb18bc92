#pragma once

#include "kit/ZuvColor.h"
#include "kit/controls/Buttons.h"
#include "kit/controls/ControlLook.h"
#include "kit/controls/Fields.h"
#include "kit/controls/ScrollArea.h"
#include "kit/controls/SettingsRows.h"

#include <QLabel>
#include <QWidget>

// What only the pair screen draws: its screen measures, the heading block of a stage and the members'
// avatars. The controls it is built from come from the kit.

namespace pair_metrics {
inline constexpr int screenSideInset = 18;
inline constexpr int contentBottomInset = 12;
inline constexpr int stackSpacing = 12;
inline constexpr int formSpacing = 11;
inline constexpr int cardPadding = 16; // the cards of the forms and the invite review
inline constexpr int pairCardPadding = 17;
inline constexpr int settingsCardPadding = 7;
inline constexpr int introSpacing = 4;
// Header.
inline constexpr int backButtonSide = 28;
// Footer.
inline constexpr int footerBottomInset = 15;
// The custom colour wells.
inline constexpr int colorWellSideInset = 47;
inline constexpr int colorWellSpacing = 18;
// Avatars.
inline constexpr int avatarSide = 43;
inline constexpr qreal avatarRingWidth = 3;
inline constexpr int avatarOverlap = 8;
inline constexpr int statusDotSide = 7;
} // namespace pair_metrics

// The heading block of a stage: a bold rounded title over a secondary detail line, centred.
class IntroBlock : public QWidget
{
    Q_OBJECT

public:
    IntroBlock(const QString& title, const QString& detail, QWidget* parent = nullptr);
    void setTexts(const QString& title, const QString& detail);

private:
    QLabel* m_title;
    QLabel* m_detail;
};

// The round initial badge of a member, ringed in the window colour.
class AvatarBadge : public QWidget
{
    Q_OBJECT

public:
    AvatarBadge(const QString& name, const AdaptiveColor& color, QWidget* parent = nullptr);
    void setName(const QString& name);
    QString initial() const { return m_initial; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_initial;
    AdaptiveColor m_color;
};
