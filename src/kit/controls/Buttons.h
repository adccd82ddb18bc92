#pragma once

#include "kit/FrameClock.h"
#include "kit/LabelRow.h"
#include "kit/PressButton.h"
#include "kit/controls/ControlLook.h"

#include <QPointer>
#include <QStringList>

// The buttons of the forms: the main button (coral, or grey where what it offers is out of reach), the
// bordered button for buttons over pictures, the plain text button, and the full-width choice row. Each is a
// PressButton: it shrinks while held, shows the focus ring after Tab, presses with Space, draws faint while
// disabled, and is named for assistive technology by its title.

// The main button's fill.
enum class PrimaryTint { coral, gray };

// Everything the main button draws.
struct PrimaryButtonLook
{
    QString title;
    QString symbol;
    PrimaryTint tint = PrimaryTint::coral;
    bool busy = false; // a spinner in place of the symbol

    bool operator==(const PrimaryButtonLook&) const = default;
};

// A row of a title over a wrapped detail line, with a symbol before and a chevron after.
struct ChoiceRowLook
{
    QString title;
    QString detail;
    QString symbol;

    bool operator==(const ChoiceRowLook&) const = default;
};

namespace ControlDrawing {
// The main button: the tint's gradient on a rounded rectangle, the symbol (or a spinner at `spinnerTime`) and
// the title in white.
void primaryButton(QPainter& painter, const QRectF& rect, const PrimaryButtonLook& look, ColorScheme scheme,
                   double spinnerTime = 0);
// The bordered button: the row on the control surface inside a hairline.
void borderedButton(QPainter& painter, const QRectF& rect, const LabelRow& row, ColorScheme scheme);
// The choice row on its quiet fill; the detail wraps into `detailLines`.
void choiceRow(QPainter& painter, const QRectF& rect, const ChoiceRowLook& look, ColorScheme scheme);
// The detail's lines at a row width, and the row's height at that width.
QStringList choiceDetailLines(const ChoiceRowLook& look, qreal rowWidth);
qreal choiceRowHeight(const ChoiceRowLook& look, qreal rowWidth);
} // namespace ControlDrawing

// The main button of a form: full width, 43 points high.
class PrimaryButton : public PressButton
{
    Q_OBJECT

public:
    PrimaryButton(const QString& title, const QString& symbol, QWidget* parent = nullptr,
                  FrameClock* clock = nullptr);

    void setTitle(const QString& title);
    QString title() const { return m_look.title; }
    void setBusy(bool busy);
    bool isBusy() const { return m_look.busy; }
    void setTint(PrimaryTint tint);
    PrimaryTint tint() const { return m_look.tint; }
    PrimaryButtonLook look() const { return m_look; }

    QSize sizeHint() const override;

private:
    void startSpinning();

    PrimaryButtonLook m_look;
    QPointer<FrameClock> m_clock;
    int m_spinId = 0;
    double m_spinStart = 0;
};

// A plain text button in a type step and colour (the quiet "Cancel", "Sign out", the footer's buttons).
class TextButton : public PressButton
{
    Q_OBJECT

public:
    TextButton(const QString& title, const ZuvTypeStyle& style, const AdaptiveColor& color,
               QWidget* parent = nullptr);
    void setTitle(const QString& title);

private:
    ZuvTypeStyle m_style;
    AdaptiveColor m_color;
};

// A button with the bordered look: its title on the control surface inside a hairline.
class BorderedButton : public PressButton
{
    Q_OBJECT

public:
    BorderedButton(const QString& title, const ZuvTypeStyle& style, const AdaptiveColor& color,
                   QWidget* parent = nullptr);
    void setTitle(const QString& title);

private:
    void applyTitle(const QString& title);

    ZuvTypeStyle m_style;
    AdaptiveColor m_color;
};

// A full-width row: symbol, title over detail, chevron, on a quiet rounded fill. The detail describes the
// button to assistive technology.
class ChoiceButton : public PressButton
{
    Q_OBJECT

public:
    ChoiceButton(const QString& title, const QString& detail, const QString& symbol,
                 QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, heightForWidth(width())}; }

private:
    ChoiceRowLook m_look;
};
