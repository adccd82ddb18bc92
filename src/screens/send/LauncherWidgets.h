#pragma once

#include "screens/send/LauncherDrawing.h"

#include "kit/FrameClock.h"
#include "kit/ListTransitions.h"
#include "kit/PressButton.h"
#include "kit/RorazodovArtworkViews.h"

#include <QAbstractButton>
#include <QHash>
#include <QPointer>
#include <QScrollBar>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class ZuvCoupleModel;

// The send section's widgets. Each reads a content value and calls the painters of LauncherDrawing.h; the
// section (LauncherSendView) owns the state and hands it down.

// The artwork of every zuvmotion the section shows, loaded once per picture and shared by the tiles, the
// tray, the flight and the receipt.
class ArtworkShelf : public QObject
{
    Q_OBJECT

public:
    ArtworkShelf(ZuvCoupleModel& model, QObject* parent = nullptr);

    // What the artwork shows now; starts loading a picture the first time it is asked for. The emoji is made
    // safe to draw first (see sanitizedEmojiText).
    RorazodovArtworkFace face(const QString& emoji, const std::optional<RorazodovImage>& image);

Q_SIGNALS:
    // A picture finished loading.
    void changed();

private:
    QPointer<ZuvCoupleModel> m_model;
    std::map<QString, RorazodovArtworkLoader*> m_loaders; // children, by image id
};

// A painted tile button: Space and Enter press it, like a click.
class SendTileButton : public PressButton
{
    Q_OBJECT

public:
    explicit SendTileButton(QWidget* parent = nullptr, FrameClock* clock = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class DefinitionTileButton : public SendTileButton
{
    Q_OBJECT

public:
    DefinitionTileButton(const RorazodovDefinition& definition, QWidget* parent = nullptr,
                         FrameClock* clock = nullptr);

    const RorazodovDefinition& definition() const { return m_definition; }
    const DefinitionTileFace& face() const { return m_face; }
    void setTile(const RorazodovDefinition& definition, const DefinitionTileFace& face);

private:
    RorazodovDefinition m_definition;
    DefinitionTileFace m_face;
};

class CreateTileButton : public SendTileButton
{
    Q_OBJECT

public:
    explicit CreateTileButton(QWidget* parent = nullptr, FrameClock* clock = nullptr);
};

// The tiles' scroll bar, drawn as a slim capsule in the popover's look: the thumb only, over no track. It is
// a real scroll bar, so it drags, pages and steps like any other.
class TileScrollBar : public QScrollBar
{
    Q_OBJECT

public:
    explicit TileScrollBar(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // Where the thumb is drawn, in the bar's coordinates.
    QRectF thumbRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The grid's page inside the scroll area: tiles in rows of two, as tall as their rows need.
class TileGrid : public QWidget
{
    Q_OBJECT

public:
    explicit TileGrid(QWidget* parent = nullptr);

    // The tiles row by row (create tile last) and their faces; reuses the buttons of tiles that stay.
    void setTiles(const QList<QList<SendTile>>& rows, const std::map<QString, DefinitionTileFace>& faces,
                  FrameClock* clock);
    DefinitionTileButton* definitionTile(const QString& definitionID) const;
    CreateTileButton* createTile() const { return m_create; }
    // The tile buttons in the order they are shown.
    QList<QAbstractButton*> buttons() const;
    // Lays the tiles out for a width and takes the height they need.
    void fitWidth(int width);

Q_SIGNALS:
    void definitionClicked(const RorazodovDefinition& definition);
    void createClicked();

private:
    QList<QList<SendTile>> m_rows;
    std::map<QString, DefinitionTileButton*> m_definitionTiles;
    CreateTileButton* m_create = nullptr;
};

class LauncherHeaderView : public QWidget
{
    Q_OBJECT

public:
    explicit LauncherHeaderView(QWidget* parent = nullptr);

    void setContent(const LauncherHeaderContent& content);
    const LauncherHeaderContent& content() const { return m_content; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LauncherHeaderContent m_content;
};

class ReceiptStrip : public QWidget
{
    Q_OBJECT

public:
    explicit ReceiptStrip(QWidget* parent = nullptr);

    void setContent(const ReceiptContent& content);
    const ReceiptContent& content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ReceiptContent m_content;
};

// The dock's card with the tray; the plunger is a sibling above it, as its pull carries it past the card.
class DockView : public QWidget
{
    Q_OBJECT

public:
    DockView(ArtworkShelf& artwork, QWidget* parent = nullptr, FrameClock* clock = nullptr);

    // The card's rectangle in the parent's coordinates; the widget grows around it for the shadow.
    void setCard(const QRectF& card);
    QRectF cardInWidget() const;
    // The loaded definitions in load order, and how the change moves: a loaded ball grows in, an unloaded one
    // shrinks away, the others slide; without a motion the tray follows at once (a fire empties it).
    void setLoaded(const QList<RorazodovDefinition>& loaded, const std::optional<Motion>& motion);
    // Where the pull has moved the tray.
    void setPose(const PlungerPose& pose);
    // What the dock draws now.
    DockContent content() const;
    bool isMoving() const { return m_balls.isAnimating(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<ArtworkShelf> m_artwork;
    ListTransitionAnimator m_balls;
    QList<RorazodovDefinition> m_loaded;
    // Every ball still drawn, by id: a departing one keeps its artwork until it has gone.
    QHash<QString, RorazodovDefinition> m_drawn;
    PlungerPose m_pose;
};

// The coil and the knob. Dragging the knob to the right pulls it; letting go at the threshold or more fires,
// short of it the knob springs back. A double click, Space, Enter or the accessibility press fire as well.
// The widget covers every place the knob can reach, so it never moves itself: the pull is the pointer's
// travel in a frame that stays put, whatever the drawn knob does.
class PlungerButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit PlungerButton(QWidget* parent = nullptr, FrameClock* clock = nullptr);

    // The plunger's frame at rest, in this widget's coordinates.
    void setRestingFrame(const QRectF& frame);
    // How far the knob slides at full pull (see plungerReach).
    void setReach(qreal reach);
    QRectF restingFrame() const { return m_restingFrame; }
    // Whether anything is loaded: only then does a drag pull.
    void setLoaded(bool loaded);
    bool isLoaded() const { return m_loaded; }

    // The pull the drag holds now, which a release decides on.
    qreal pull() const { return m_pull; }
    bool isDragging() const { return m_dragging; }
    // The pull as drawn: the knob follows every change with a short ease; the tray follows the drag as it is
    // and springs back, or eases back after a fire.
    qreal shownPull() const { return m_shownPull.value(); }
    qreal trayPull() const { return m_trayPull.value(); }
    PlungerPose pose() const;
    // Where a press grabs the knob now, in this widget's coordinates.
    QRectF hitArea() const;

    // After a fire: back to rest with a short ease-out.
    void easeBack();
    // Drops a drag and the pull at once (the popover closed or the section was left).
    void reset();

Q_SIGNALS:
    void fireRequested();
    void poseChanged();

protected:
    bool hitButton(const QPoint& pos) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setPull(qreal pull);

    QRectF m_restingFrame;
    qreal m_reach = plunger_metrics::fullReach;
    bool m_loaded = false;
    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_pressPoint; // global, where the press went down
    qreal m_pull = 0;
    AnimatedValue m_shownPull;
    AnimatedValue m_trayPull;
    bool m_keyboardFocus = false;
};

// The balls a fire sends flying, over the whole section. It takes no input: clicks reach what lies beneath.
// It ticks on the frame clock only while a ball flies and repaints only where the balls were and are.
class FlightLayer : public QWidget
{
    Q_OBJECT

public:
    FlightLayer(ArtworkShelf& artwork, QWidget* parent = nullptr, FrameClock* clock = nullptr);

    void launch(const QList<FlyingBall>& balls);
    void clear();
    const QList<FlyingBall>& balls() const { return m_balls; }
    bool isFlying() const { return m_clockId != 0; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool tick(double now);
    // Where the balls are drawn at the current frame's time.
    QRegion ballsRegion() const;

    QPointer<ArtworkShelf> m_artwork;
    QPointer<FrameClock> m_clock;
    QList<FlyingBall> m_balls;
    double m_time = 0; // the frame being drawn
    QRegion m_painted; // where the balls were drawn last
    int m_clockId = 0;
};

// The accessibility interfaces of the painted widgets above: the header and the receipt read as text, the
// dock as a group named for what it holds, the flight layer not at all. Installed once.
void installLauncherAccessibility();
