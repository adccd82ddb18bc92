#pragma once

#include "screens/inbox/InboxDrawing.h"

#include "kit/FrameClock.h"
#include "kit/PressButton.h"

#include <QMap>
#include <QPointer>
#include <QWidget>

#include <vector>

class CreatureView;
class TextButton;
class QVBoxLayout;
class RorazodovArtworkLoader;
class SharedRorazodovArtwork;
class ZuvCoupleModel;

// The inbox section's thin widgets: each keeps its content value, draws it with the painters of
// InboxDrawing.h and repaints only when the value changes.

// "From <partner>", the count of sealed balls and, while anything is unread, the "Open all" button.
class InboxHeaderView : public QWidget
{
    Q_OBJECT

public:
    explicit InboxHeaderView(QWidget* parent = nullptr);

    void setContent(const InboxHeaderContent& content);
    InboxHeaderContent content() const { return m_content; }
    TextButton* openAllButton() const { return m_openAll; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void openAllRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeButton();

    InboxHeaderContent m_content;
    TextButton* m_openAll = nullptr;
};

// One row of the day's lists. Its ball's picture, for a zuvmotion that has one, loads through the model; a
// spinner turns on the frame clock meanwhile.
class InboxRowView : public QWidget
{
    Q_OBJECT

public:
    InboxRowView(ZuvCoupleModel& model, const InboxRowContent& content, QWidget* parent = nullptr,
                 FrameClock* clock = nullptr);
    ~InboxRowView() override;

    void setContent(const InboxRowContent& content);
    const InboxRowContent& content() const { return m_content; }
    // What the row's ball shows now.
    RorazodovArtworkFace face() const;
    InboxRowLayout rowLayout() const { return m_layout; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void artworkChanged();

    InboxRowContent m_content;
    InboxRowLayout m_layout;
    RorazodovArtworkLoader* m_loader = nullptr;
    QPointer<FrameClock> m_clock;
    int m_spinnerClockId = 0;
    mutable int m_hintWidth = 0; // the width the size hint was last measured at
};

// "opened today" or "launched today" with its rows, keyed by message; absent (hidden) without rows.
class TodayListView : public QWidget
{
    Q_OBJECT

public:
    TodayListView(TodayList list, ZuvCoupleModel& model, QWidget* parent = nullptr,
                  FrameClock* clock = nullptr);

    TodayList list() const { return m_list; }
    // Rows that stay keep their widget and repaint only when their content changed.
    void setRows(const std::vector<InboxRowContent>& rows);
    QStringList rowIDs() const { return m_order; }
    InboxRowView* row(const QString& messageID) const { return m_rows.value(messageID); }
    // Space kept above the header (the basin's creature reaches into it).
    void setTopInset(int inset);

private:
    TodayList m_list;
    ZuvCoupleModel& m_model;
    QPointer<FrameClock> m_clock;
    QVBoxLayout* m_layout = nullptr;
    QStringList m_order;
    QMap<QString, InboxRowView*> m_rows;
};

// The empty day: the own creature breathing, "quiet in zuvland" and where the partner's feelings will land.
class EmptyDayView : public QWidget
{
    Q_OBJECT

public:
    explicit EmptyDayView(QWidget* parent = nullptr, FrameClock* clock = nullptr);

    void setContent(const EmptyDayContent& content);
    EmptyDayContent content() const { return m_content; }
    CreatureView* creature() const { return m_creature; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeCreature();

    EmptyDayContent m_content;
    CreatureView* m_creature = nullptr;
};

// The card of a cracked zuvmotion, shown over the dimmed inbox: its artwork, its whole phrase and who sent it
// when. A click on it does nothing; the backdrop and Escape close it (its overlay host does).
class RevealCard : public QWidget
{
    Q_OBJECT

public:
    RevealCard(ZuvCoupleModel& model, const RevealContent& content, qreal maximumWidth,
               QWidget* parent = nullptr, FrameClock* clock = nullptr);

    void setContent(const RevealContent& content);
    const RevealContent& content() const { return m_content; }
    RevealCardLayout cardLayout() const { return m_layout; }
    SharedRorazodovArtwork* artwork() const { return m_artwork; }
    // The card's rectangle in the widget, which keeps room around it for the shadow.
    QRectF cardRect() const;
    // The room the shadow takes on the card's left and right.
    static qreal sideShadowRoom();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void relayout();

    RevealContent m_content;
    qreal m_maximumWidth;
    RevealCardLayout m_layout;
    SharedRorazodovArtwork* m_artwork = nullptr;
};
