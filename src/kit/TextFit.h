#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

// Text that shrinks to fit its width down to a minimum scale, and is cut with an ellipsis when even that is
// not enough.

// The scale that fits a natural width into an available width: 1 when it fits, never below the minimum.
qreal fittingScale(qreal naturalWidth, qreal availableWidth, qreal minimumScale);

struct FittedLine
{
    QString text;    // the text as drawn (elided when the minimum scale was not enough)
    qreal scale = 1; // applied to the font's size
    qreal width = 0; // drawn width in points, after scaling

    bool operator==(const FittedLine&) const = default;
};

FittedLine fitLine(const QString& text, const QFont& font, qreal availableWidth, qreal minimumScale);

// Draws one line, fitted, aligned in the rectangle (vertically centred unless aligned top or bottom).
void paintFittedLine(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
                     const QColor& color, Qt::Alignment alignment, qreal minimumScale = 1);

// Lines of a text wrapped at word boundaries to a width, at most maxLines (0 = no limit); the last kept line
// ends in an ellipsis when text was left over.
QStringList wrapLines(const QString& text, const QFont& font, qreal width, int maxLines);

// The height wrapped lines take.
qreal wrappedHeight(const QStringList& lines, const QFont& font);

// Draws wrapped lines from the top of the rectangle, each aligned horizontally as asked.
void paintWrappedLines(QPainter& painter, const QRectF& rect, const QStringList& lines, const QFont& font,
                       const QColor& color, Qt::Alignment alignment);

// A text in at most a number of lines that shrinks, down to a minimum scale, before it is cut: words are not
// broken while shrinking can keep them whole.
struct FittedLines
{
    QStringList lines; // as drawn
    qreal scale = 1;   // applied to the font's size
    // Even the minimum scale was not enough: words may be broken, and the last line ends in an ellipsis
    // when text was left over.
    bool cut = false;

    bool operator==(const FittedLines&) const = default;
};

FittedLines fitLines(const QString& text, const QFont& font, qreal width, int maxLines, qreal minimumScale);

// The height the fitted lines take, after scaling.
qreal fittedLinesHeight(const FittedLines& lines, const QFont& font);

// Draws fitted lines from the top of the rectangle (vertically centred when aligned so), each aligned
// horizontally as asked.
void paintFittedLines(QPainter& painter, const QRectF& rect, const FittedLines& lines, const QFont& font,
                      const QColor& color, Qt::Alignment alignment);
