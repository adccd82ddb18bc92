#pragma once

#include "screens/section/SectionView.h"
#include "screens/send/LauncherRules.h"

#include <QPointer>

class ArtworkShelf;
class DockView;
class FlightLayer;
class FrameClock;
class LauncherHeaderView;
class PlungerButton;
class QScrollArea;
class ReceiptStrip;
class TileGrid;
class ZuvCoupleModel;

// The send section: the header with the partner's creature, the receipt of the latest sent zuvmotion, the
// tiles that load zuvmotions into the launcher (at most three), and the dock whose plunger fires them at the
// partner. Firing hands every loaded zuvmotion to the model at once, in load order; the balls that fly to the
// top right afterwards are only a picture, so leaving the section or closing the popover mid-flight loses
// nothing.
class LauncherSendView : public SectionView
{
    Q_OBJECT

public:
    LauncherSendView(const SectionContext& context, QWidget* parent = nullptr, FrameClock* clock = nullptr);
    ~LauncherSendView() override;

    // The loaded definitions in load order.
    const QList<RorazodovDefinition>& loaded() const { return m_loaded; }
    // A click on a definition's tile: loads it, or unloads it when it is loaded.
    void load(const RorazodovDefinition& definition);
    // Sends everything loaded and empties the launcher; nothing when it is empty.
    void fire();

    PlungerButton* plunger() const { return m_plunger; }
    FlightLayer* flightLayer() const { return m_flight; }
    TileGrid* tileGrid() const { return m_grid; }
    DockView* dock() const { return m_dock; }
    ReceiptStrip* receipt() const { return m_receipt; }
    LauncherHeaderView* header() const { return m_header; }
    QScrollArea* tileScroller() const { return m_scroll; }

protected:
    void resetTransientState() override;
    void activeStateChanged(bool active) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ZuvCoupleModel& coupleModel() const;
    void refresh();
    void refreshTiles();
    void refreshDock();
    void setLoaded(const QList<RorazodovDefinition>& loaded, const std::optional<Motion>& motion);
    void layoutChildren();
    // The grid laid out in the scroll view's viewport, beside its bar when one shows.
    void fitGrid();

    QPointer<FrameClock> m_clock;
    ArtworkShelf* m_shelf = nullptr;
    LauncherHeaderView* m_header = nullptr;
    ReceiptStrip* m_receipt = nullptr;
    QScrollArea* m_scroll = nullptr;
    TileGrid* m_grid = nullptr;
    DockView* m_dock = nullptr;
    PlungerButton* m_plunger = nullptr;
    FlightLayer* m_flight = nullptr;

    QList<RorazodovDefinition> m_loaded;
    quint64 m_nextBallID = 1;
};
