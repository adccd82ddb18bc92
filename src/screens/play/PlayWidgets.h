#pragma once

#include "kit/Cards.h"
#include "kit/LabelRow.h"
#include "kit/ZuvColor.h"
#include "kit/ZuvType.h"

#include <QList>
#include <QStaticText>
#include <QString>
#include <QWidget>

#include <functional>

// The small painted pieces the play section's cards are built from.

// A text in one type step and colour, wrapped over as many lines as it needs (or `maxLines`, the last one
// elided), exposed to assistive technologies as static text.
class PlayText : public QWidget
{
    Q_OBJECT

public:
    PlayText(const ZuvTypeStyle& style, const AdaptiveColor& color, QWidget* parent = nullptr);
    // Read as a heading (a page's or a card's title) rather than a line of text. Set it as the text is made.
    void markAsHeading();

    void setText(const QString& text);
    QString text() const { return m_text; }
    void setColor(const AdaptiveColor& color);
    const ZuvTypeStyle& style() const { return m_style; }
    const AdaptiveColor& color() const { return m_color; }
    void setAlignment(Qt::Alignment alignment);
    // 0: as many as the text needs.
    void setMaxLines(int lines);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList lines(int width) const;
    const QList<QStaticText>& preparedLines(int width) const;

    QString m_text;
    // The lines at the last width and text scale asked for: layout runs once per text, width and scale,
    // not on every paint.
    mutable int m_linesWidth = -1;
    mutable qreal m_linesScale = 0;
    mutable QStringList m_lines;
    // The same lines shaped for drawing, made on the first paint after a change.
    mutable int m_preparedWidth = -1;
    mutable qreal m_preparedScale = 0;
    mutable QList<QStaticText> m_prepared;
    ZuvTypeStyle m_style;
    AdaptiveColor m_color;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    int m_maxLines = 0;
};

// A painted row of symbols and texts (LabelRow) as a widget of the row's size.
class RowLabel : public QWidget
{
    Q_OBJECT

public:
    explicit RowLabel(QWidget* parent = nullptr);

    void setRow(const LabelRow& row, const QString& accessibleText);
    const LabelRow& row() const { return m_row; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LabelRow m_row;
};

// The last pull under the machine: the sticker's emoji, "New! Title" or the title, and its finish and rarity,
// on a faint mint plate.
class LastPullRow : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal padding = 9;
    static constexpr qreal spacing = 9;
    static constexpr qreal emojiSize = 25;

    explicit LastPullRow(QWidget* parent = nullptr);

    void setPull(const QString& emoji, const QString& title, const QString& detail);
    QString title() const { return m_title; }
    QString detail() const { return m_detail; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_emoji;
    QString m_title;
    QString m_detail;
};
