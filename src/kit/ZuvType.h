#pragma once

#include <QFont>
#include <QString>
#include <Qt>

#include <QFontMetricsF>

class QPainter;
class QPainterPath;
class QPointF;
class QRectF;

#include <array>
#include <optional>

// The seven type steps of every screen, largest first.
enum class ZuvType { display, title, heading, body, label, caption, micro };

inline constexpr std::array<ZuvType, 7> allZuvTypes{ZuvType::display, ZuvType::title, ZuvType::heading,
                                                    ZuvType::body,    ZuvType::label, ZuvType::caption,
                                                    ZuvType::micro};

enum class FontWeight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };

enum class FontDesign { standard, rounded, serif, monospaced };

namespace type_scale {
// Base size in points (1 pt = 1 logical pixel) of each step, in the order of ZuvType.
inline constexpr std::array<qreal, 7> baseSizes{28, 20, 17, 15, 13, 12, 11};
// No step renders below this, whatever the text scale.
inline constexpr qreal minimumSize = 11;
} // namespace type_scale

// The size a step renders at under a text scale factor (1 = the desktop's normal size).
qreal scaledTypeSize(ZuvType step, qreal textScale);

// The desktop's text scale now (1 = normal size), as the kit's environment holds it.
qreal currentTextScale();

// A length that holds text (a row's height, a button's), grown with the text scale; never smaller than at
// the normal size.
int textScaled(int length);
qreal textScaled(qreal length);
// The lines a text of a fixed width may wrap to: more as the text grows, so larger words are not cut short.
int textScaledLineCount(int lines);

// The design a step shows in when its caller names none: rounded for the title, the standard design for the
// rest.
FontDesign defaultDesign(ZuvType step);

// The font family standing in for each design.
QString fontFamily(FontDesign design);

QFont::Weight qtWeight(FontWeight weight);

// One applied type step: the step, its weight and design, and the size it renders at.
struct ZuvTypeStyle
{
    ZuvType step = ZuvType::body;
    FontWeight weight = FontWeight::regular;
    FontDesign design = FontDesign::standard;
    qreal size = type_scale::baseSizes[3]; // at the text scale the style was made at
    qreal tracking = 0;                    // extra space between letters, in points
    // Made at the desktop's text scale rather than a given one (or a size of its own): it renders at the
    // text scale of the moment it is measured or painted, so a style kept by a widget follows a change of
    // the desktop's text size.
    bool followsTextScale = true;

    bool operator==(const ZuvTypeStyle&) const = default;

    // The style of a step; weight and design default to regular and the step's default design. Without a
    // text scale the style follows the desktop's (KitEnvironment): it renders at the scale of the moment it
    // is measured or painted, so a kept style follows a change. A given text scale stays fixed.
    static ZuvTypeStyle of(ZuvType step, std::optional<FontWeight> weight = std::nullopt,
                           std::optional<FontDesign> design = std::nullopt,
                           std::optional<qreal> textScale = std::nullopt);

    ZuvTypeStyle withTracking(qreal points) const;

    // The size it renders at now: `size`, or for a style that follows the text scale, its step at the
    // current one.
    qreal renderSize() const;

    // The font (zuvFont): the design's family, the weight, renderSize() with its fractions.
    QFont font() const;
    // The text as it shows in this step: capitals for micro, unchanged otherwise.
    QString displayText(const QString& text) const;
};

// A font of an arbitrary size (for texts that give a size rather than a step, such as a 38 pt symbol or
// emoji). A QFont draws only at whole pixels (Qt rounds a pixel or point size alike as it loads the font's
// engine), so a fractional size is kept beside a whole one: the font draws at the nearest whole size where
// Qt draws it directly, and at its own size through the kit's text routines below (paintText, TextMetrics,
// makeText's labels), which scale the whole-pixel font by fontSizeScale.
QFont zuvFont(qreal size, FontWeight weight = FontWeight::regular, FontDesign design = FontDesign::standard);

// The size a font was asked at, fractions kept (zuvFont's size; the pixel or point size of any other font).
qreal fontSize(const QFont& font);
// The asked size over the whole-pixel size the font draws at: 1 for a whole size or a font not made by
// zuvFont.
qreal fontSizeScale(const QFont& font);
// The font at another size, fractions kept (a shrunk line, a grown count).
QFont resizedFont(const QFont& font, qreal size);

// QFontMetricsF at the font's asked size: the whole-pixel font's measures, scaled by fontSizeScale. The one
// way the kit measures a line it draws with paintText.
class TextMetrics
{
public:
    explicit TextMetrics(const QFont& font);

    qreal ascent() const { return m_metrics.ascent() * m_scale; }
    qreal descent() const { return m_metrics.descent() * m_scale; }
    qreal height() const { return m_metrics.height() * m_scale; }
    qreal lineSpacing() const { return m_metrics.lineSpacing() * m_scale; }
    qreal capHeight() const { return m_metrics.capHeight() * m_scale; }
    qreal horizontalAdvance(const QString& text) const { return m_metrics.horizontalAdvance(text) * m_scale; }
    QString elidedText(const QString& text, Qt::TextElideMode mode, qreal width, int flags = 0) const;
    QRectF boundingRect(const QString& text) const;
    // The ink's own box from the baseline's start.
    QRectF tightBoundingRect(const QString& text) const;
    // The rectangle paintText fills with the text laid out in `rect` by `flags` (alignment, wrapping).
    QRectF boundingRect(const QRectF& rect, int flags, const QString& text) const;

private:
    QFontMetricsF m_metrics;
    qreal m_scale = 1;
};

// A line of text in the painter's font and pen colour at the font's asked size, from a baseline.
void paintText(QPainter& painter, const QPointF& baseline, const QString& text);
// The same laid out in a rectangle as QPainter::drawText lays it (alignment, wrapping and the other flags).
void paintText(QPainter& painter, const QRectF& rect, int flags, const QString& text);

// The outline of a line of text in a font at its asked size, from a baseline.
QPainterPath textPath(const QFont& font, const QPointF& baseline, const QString& text);

// The width of an outline stroked around each glyph to make up for a weight the font's family does not have
// (0 when it has it or a heavier one). The rounded family stops at bold, so the black the machine's counters
// and badges ask for is its bold, drawn heavier by this much.
qreal missingWeightStroke(const QFont& font);

// A line of text as paintText draws it, heavier by missingWeightStroke (as an outline, so only for texts of
// letters and digits, not emoji).
void drawWeightedText(QPainter& painter, const QPointF& baseline, const QString& text);
// The same, placed in a rectangle as drawText places one line (horizontal and vertical alignment).
void drawWeightedText(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text);
