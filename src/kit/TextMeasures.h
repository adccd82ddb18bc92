#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <functional>

// Measures of texts, remembered for the rest of the run.
//
// Measuring a text shapes it, and loads its font's engine the first time (font files opened, the system's
// font rules run). A page built again as the popover reopens asks for the same texts in the same fonts only
// to lay itself out: the few numbers are kept here so that it need not shape them again before its first
// frame.
//
// A measure depends only on the text, the font (every attribute that changes its outlines or its advances)
// and the fonts installed; remembered measures are dropped when the installed fonts change, and all at once
// past a bound. Any thread.

// A font's vertical measures, as QFontMetricsF gives them.
struct FontLineMetrics
{
    qreal ascent = 0;
    qreal descent = 0;
    qreal height = 0;
    qreal lineSpacing = 0;

    bool operator==(const FontLineMetrics&) const = default;
};

// Every attribute of a font that changes its outlines or advances (what QFont compares, less the lines drawn
// over or under the text). Kept instead of the font itself: a QFont that has measured holds on to its font
// engines' table after the engines are given back.
struct FontIdentity
{
    QStringList families;
    QString styleName;
    int pixelSize = 0;
    qreal pointSize = 0;
    int weight = 0;
    int style = 0;
    int stretch = 0;
    int styleHint = 0;
    int styleStrategy = 0;
    int hinting = 0;
    int capitalization = 0;
    bool kerning = true;
    bool fixedPitch = false;
    int spacingType = 0;
    qreal letterSpacing = 0;
    qreal wordSpacing = 0;

    static FontIdentity of(const QFont& font);
    // A new font of these attributes, holding no engine yet.
    QFont font() const;

    bool operator==(const FontIdentity&) const = default;
};

size_t qHash(const FontIdentity& font, size_t seed = 0);

namespace text_measures {

// At most this many measures are remembered; past it they are all dropped and measured again as asked.
inline constexpr qsizetype rememberedLimit = 256;

FontLineMetrics lineMetrics(const QFont& font);
// QFontMetricsF::horizontalAdvance.
qreal advance(const QFont& font, const QString& text);
// wrapLines (kit/TextFit.h).
QStringList wrappedLines(const QString& text, const QFont& font, qreal width, int maxLines);

// Drops every remembered measure (the installed fonts changed, or a caller wants the first measuring again).
void forget();
qsizetype rememberedCount();

} // namespace text_measures
