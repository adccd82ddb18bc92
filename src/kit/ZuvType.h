#pragma once

#include <QFont>
#include <QString>
#include <Qt>

class QPainter;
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
qreal scaledTypeSize(ZuvType step, qreal textScale = 1.0);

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
    qreal size = type_scale::baseSizes[3];
    qreal tracking = 0; // extra space between letters, in points

    bool operator==(const ZuvTypeStyle&) const = default;

    // The style of a step; weight and design default to regular and the step's default design.
    static ZuvTypeStyle of(ZuvType step, std::optional<FontWeight> weight = std::nullopt,
                           std::optional<FontDesign> design = std::nullopt, qreal textScale = 1.0);

    ZuvTypeStyle withTracking(qreal points) const;

    // The font: the design's family, the weight, a pixel size of `size` rounded to whole pixels.
    QFont font() const;
    // The text as it shows in this step: capitals for micro, unchanged otherwise.
    QString displayText(const QString& text) const;
};

// A font of an arbitrary size (for texts that give a size rather than a step, such as a 38 pt symbol or
// emoji).
QFont zuvFont(qreal size, FontWeight weight = FontWeight::regular, FontDesign design = FontDesign::standard);

// The width of an outline stroked around each glyph to make up for a weight the font's family does not have
// (0 when it has it or a heavier one). The rounded family stops at bold, so the black the machine's counters
// and badges ask for is its bold, drawn heavier by this much.
qreal missingWeightStroke(const QFont& font);

// A line of text in the painter's font and pen colour, drawn heavier by missingWeightStroke (as an outline,
// so only for texts of letters and digits, not emoji).
void drawWeightedText(QPainter& painter, const QPointF& baseline, const QString& text);
// The same, placed in a rectangle as drawText places one line (horizontal and vertical alignment).
void drawWeightedText(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text);
