#pragma once

#include "kit/PressButton.h"
#include "kit/controls/ControlLook.h"

// The rows of a settings list: an action row (symbol, title, chevron), a row that holds a control at its
// trailing edge (a picker, a switch), the divider between rows, and the switch.

struct SettingsRowLook
{
    QString symbol;
    QString title;
    bool destructive = false; // drawn in coral

    bool operator==(const SettingsRowLook&) const = default;
};

namespace ControlDrawing {
void settingsRow(QPainter& painter, const QRectF& rect, const SettingsRowLook& look, ColorScheme scheme);
// The switch's track and knob, centred vertically in `rect` and starting at its left edge.
void switchTrack(QPainter& painter, const QRectF& rect, bool on, ColorScheme scheme);
} // namespace ControlDrawing

// One action row of a settings list; its whole rectangle is the hit area.
class SettingsRow : public PressButton
{
    Q_OBJECT

public:
    SettingsRow(const QString& symbol, const QString& title, bool destructive, QWidget* parent = nullptr);
    QSize sizeHint() const override;

private:
    SettingsRowLook m_look;
};

// A row of a settings list that holds a control: the symbol column and the title, then the control at the
// trailing edge. The row and the control carry the tooltip, and the control is named by the title for
// assistive technology.
QWidget* makeControlRow(const QString& symbol, const QString& title, QWidget* control, const QString& tooltip,
                        QWidget* parent);

// A thin separator line, starting `leadingInset` points in.
class Divider : public QWidget
{
    Q_OBJECT

public:
    explicit Divider(int leadingInset = control_metrics::settingsDividerInset, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_leadingInset;
};

// An on/off switch that shows a value it is given: a click (or Space) asks for the other value through
// `toggleRequested`, and the switch changes only when its owner sets the new value. Assistive technology
// sees a check box with its state.
class SwitchView : public PressButton
{
    Q_OBJECT

public:
    explicit SwitchView(QWidget* parent = nullptr);
    void setOn(bool on);
    bool isOn() const { return isChecked(); }
    QSize sizeHint() const override;

Q_SIGNALS:
    void toggleRequested(bool wanted);

protected:
    void nextCheckState() override;
};
