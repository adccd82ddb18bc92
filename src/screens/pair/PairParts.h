#pragma once

#include "kit/LabelRow.h"
#include "kit/PressButton.h"
#include "kit/ZuvColor.h"
#include "kit/ZuvType.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>

#include <functional>

// The pair screen's building blocks: stage headings, choice rows, the main button of a form, field captions
// and fields, settings rows, avatars and the switch. Each is a widget that paints from the kit's tokens.

namespace pair_metrics {
inline constexpr int screenSideInset = 18;
inline constexpr int contentBottomInset = 12;
inline constexpr int stackSpacing = 12;
inline constexpr int formSpacing = 11;
inline constexpr int cardPadding = 16;
inline constexpr int introSpacing = 4;
inline constexpr int titleStackSpacing = 2;
inline constexpr qreal controlCornerRadius = 12;
inline constexpr qreal quietFillOpacity = 0.055; // the primary colour behind choice rows, fields, back button
// Widths a stretching control asks for before the layout gives it its own.
inline constexpr int preferredRowWidth = 300;
inline constexpr int preferredButtonWidth = 200;
// The narrowest a wrapped detail line is laid out in.
inline constexpr qreal minimumDetailWidth = 40;
// Choice rows.
inline constexpr int choicePadding = 16;
inline constexpr int choiceSpacing = 12;
inline constexpr qreal choiceSymbolColumn = 26;
// The main button.
inline constexpr int primaryButtonHeight = 43;
// Fields.
inline constexpr int fieldHeight = 38;
inline constexpr int fieldSidePadding = 12;
inline constexpr qreal fieldLabelTracking = 0.7;
// Header.
inline constexpr int backButtonSide = 28;
inline constexpr int headerTopInset = 14;
// Footer.
inline constexpr int footerBottomInset = 15;
// Settings rows and controls.
inline constexpr int settingsRowHeight = 38;
inline constexpr int settingsRowSidePadding = 7;
inline constexpr int settingsRowSpacing = 11;
inline constexpr qreal settingsSymbolColumn = 18;
inline constexpr int controlRowHeight = 36;
inline constexpr int controlSidePadding = 8;
inline constexpr int dividerLeadingInset = 39;
inline constexpr int colorWellSideInset = 47;
inline constexpr int colorWellSpacing = 18;
// The switch.
inline constexpr QSizeF switchSize{32, 18};
inline constexpr qreal switchKnobInset = 2;
inline constexpr qreal switchOffTrackOpacity = 0.15;
// Bordered buttons.
inline constexpr int borderedSidePadding = 12;
inline constexpr int borderedHeight = 28;
inline constexpr qreal borderedCornerRadius = 7;
// Avatars.
inline constexpr int avatarSide = 43;
inline constexpr qreal avatarRingWidth = 3;
inline constexpr int avatarOverlap = 8;
inline constexpr int statusDotSide = 7;
} // namespace pair_metrics

// The look the screens draw in now.
ColorScheme currentScheme();

// Runs `apply` now and again whenever the look changes, for as long as the widget lives.
void followLook(QWidget* widget, const std::function<void()>& apply);

// A label in a type step and colour; `wraps` lets it break lines.
QLabel* makeText(const QString& text, const ZuvTypeStyle& style, const AdaptiveColor& color, QWidget* parent,
                 Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter, bool wraps = false);
void styleText(QLabel* label, const ZuvTypeStyle& style, const AdaptiveColor& color);

// The heading block of a stage: a bold rounded title over a secondary detail line, centred.
QWidget* makeIntro(const QString& title, const QString& detail, QWidget* parent);

// The caption over a field ("EMAIL"): micro, bold, tracked, secondary.
QLabel* makeFieldLabel(const QString& text, QWidget* parent);

// A one-line field in the pair screen's look: 38 points high on a quiet rounded fill.
QLineEdit* makePairField(const QString& placeholder, QWidget* parent, const ZuvTypeStyle& style = {});

// A plain text button in a type step (the quiet "Sign out", "Cancel", footer buttons).
PressButton* makeTextButton(const QString& title, const ZuvTypeStyle& style, const AdaptiveColor& color,
                            QWidget* parent);

// A button with the bordered look: its title on the control surface with a hairline, for buttons over
// pictures.
PressButton* makeBorderedButton(const QString& title, const ZuvTypeStyle& style, const AdaptiveColor& color,
                                QWidget* parent);

// Gives a platform control (a menu picker, a scroll bar) the kit's colours of the current look, now and on
// every change of look.
void followLookInControl(QWidget* control);

// Lets the background behind a scroll view show through it and its page; its scroll bar follows the look.
void makeTransparent(QScrollArea* area);

// A full-width row: symbol, title over detail, chevron, on a quiet rounded fill.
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
    void paintLabel(QPainter& painter, const QRectF& rect, ColorScheme scheme) const;
    QStringList detailLines(qreal width) const;

    QString m_title;
    QString m_detail;
    QString m_symbol;
};

// The main button of a form: full width, 43 points high, the coral gradient, a symbol (a spinner while busy)
// and the title in white.
class PrimaryButton : public PressButton
{
    Q_OBJECT

public:
    PrimaryButton(const QString& title, const QString& symbol, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const { return m_title; }
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

    QSize sizeHint() const override;

private:
    void paintLabel(QPainter& painter, const QRectF& rect, ColorScheme scheme) const;

    QString m_title;
    QString m_symbol;
    bool m_busy = false;
    QTimer m_spin; // repaints the spinner while busy
    double m_spinStart = 0;
};

// One action row of the settings card: symbol, title, chevron; coral when destructive.
class SettingsRow : public PressButton
{
    Q_OBJECT

public:
    SettingsRow(const QString& symbol, const QString& title, bool destructive, QWidget* parent = nullptr);
    QSize sizeHint() const override;

private:
    QString m_symbol;
    QString m_title;
    bool m_destructive;
};

// A symbol drawn as a label.
class SymbolView : public QWidget
{
    Q_OBJECT

public:
    SymbolView(const QString& name, const ZuvTypeStyle& style, const AdaptiveColor& color, qreal width,
               QWidget* parent = nullptr);
    SymbolView(const QString& name, qreal pointSize, const AdaptiveColor& color, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    qreal m_pointSize;
    FontWeight m_weight;
    AdaptiveColor m_color;
    qreal m_width;
};

// The round initial badge of a member, ringed in the window colour.
class AvatarBadge : public QWidget
{
    Q_OBJECT

public:
    AvatarBadge(const QString& name, const AdaptiveColor& color, QWidget* parent = nullptr);
    QString initial() const { return m_initial; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_initial;
    AdaptiveColor m_color;
};

// An on/off switch that shows a value it is given: a click asks for the other value through `toggleRequested`
// and the switch changes only when the owner sets the new value.
class SwitchView : public QAbstractButton
{
    Q_OBJECT

public:
    explicit SwitchView(QWidget* parent = nullptr);
    void setOn(bool on);
    bool isOn() const { return m_on; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void toggleRequested(bool wanted);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_on = false;
};

// A thin separator line with a leading inset.
QWidget* makeDivider(int leadingInset, QWidget* parent);
