/*
 * Answers text measures from one table shared by the whole process, and computes a measure only
 * when the table lacks it. The measuring functions in text_measures hand a font, a kind, their
 * inputs and a lambda to RememberedMeasures::measure, which turns the font into a number through
 * its FontIdentity and then looks for a key holding that number. One mutex guards both the font
 * numbers and the measures, and the two are emptied together, since a key means nothing without
 * the numbering it was made under. Font and screen signals empty them through forget().
 */
#include "kit/TextMeasures.h"

#include "kit/TextFit.h"
#include "kit/ZuvType.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>

#include <functional>
#include <mutex>
#include <variant>
#include <vector>

namespace {

// Each kind goes with one alternative of Measure: lineMetrics with FontLineMetrics, advance with
// qreal, lines with QStringList. Asking for a stored kind as another type makes std::get throw.
enum class MeasureKind : quint8 { lineMetrics, advance, lines };

struct MeasureKey
{
    int font = 0; // the font's number in the table's fonts
    MeasureKind kind = MeasureKind::advance;
    QString text;
    qreal width = 0;
    int maxLines = 0;

    // Widths compare exactly, so one text wrapped at 200 and at 200.5 has two entries.
    bool operator==(const MeasureKey&) const = default;
};

size_t qHash(const MeasureKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.font, int(key.kind), key.text, key.width, key.maxLines);
}

using Measure = std::variant<FontLineMetrics, qreal, QStringList>;

class RememberedMeasures
{
public:
    static RememberedMeasures& shared()
    {
        static RememberedMeasures table;
        return table;
    }

    template <typename T>
    T measure(const QFont& font, MeasureKind kind, const QString& text, qreal width, int maxLines,
              const std::function<T()>& measureNow)
    {
        watchInstalledFonts();
        const FontIdentity identity = FontIdentity::of(font);
        {
            const std::lock_guard lock(m_mutex);
            if (const auto known = m_fonts.constFind(identity); known != m_fonts.constEnd()) {
                const auto found = m_measures.constFind({*known, kind, text, width, maxLines});
                if (found != m_measures.constEnd())
                    return std::get<T>(*found);
            }
        }
        // Measured outside the lock: it may take a while, and two threads measuring the same text both get
        // the same answer.
        const T value = measureNow();
        const std::lock_guard lock(m_mutex);
        // Checked before inserting, so the limit is never passed: with 256 measures held, the next
        // one stored clears them and becomes the only entry. Clearing m_fonts alone would restart
        // the numbering and let a font match measures kept for another.
        if (m_measures.size() >= text_measures::rememberedLimit) {
            m_measures.clear();
            m_fonts.clear();
        }
        // Looked up again because another thread may have added this font or emptied the tables
        // while the lock was released. The size is a free number since fonts are never removed
        // singly: with 0, 1 and 2 taken, a new font gets 3.
        const auto known = m_fonts.constFind(identity);
        const int number = known != m_fonts.constEnd() ? *known : int(m_fonts.size());
        if (known == m_fonts.constEnd())
            m_fonts.insert(identity, number);
        m_measures.insert({number, kind, text, width, maxLines}, value);
        return value;
    }

    void forget()
    {
        const std::lock_guard lock(m_mutex);
        m_measures.clear();
        m_fonts.clear();
    }

    qsizetype count()
    {
        const std::lock_guard lock(m_mutex);
        return m_measures.size();
    }

private:
    // Fonts installed or removed while the application runs measure differently, and so does every font
    // given in points once the primary screen's logical resolution changes (the desktop's font resolution
    // set anew, or another primary screen).
    void watchInstalledFonts()
    {
        // The first thread to measure makes the connections. With qGuiApp as their context, the
        // lambdas run in the application's thread, so forget() has to take the mutex.
        std::call_once(m_watching, [this] {
            if (!qGuiApp)
                return;
            QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, qGuiApp, [this] { forget(); });
            QObject::connect(qGuiApp, &QGuiApplication::primaryScreenChanged, qGuiApp,
                             [this](QScreen* screen) {
                                 forget();
                                 watchResolution(screen);
                             });
            // The signal above reports only later changes, so the present primary screen is
            // watched from here.
            watchResolution(QGuiApplication::primaryScreen());
        });
    }

    void watchResolution(QScreen* screen)
    {
        if (screen)
            QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, qGuiApp, [this] { forget(); });
    }

    std::mutex m_mutex;
    std::once_flag m_watching;
    // Each font is kept once and its measures name it by number.
    QHash<FontIdentity, int> m_fonts;
    QHash<MeasureKey, Measure> m_measures;
};

} // namespace

FontIdentity FontIdentity::of(const QFont& font)
{
    // The values must follow the order of the fields in FontIdentity: many neighbours are ints,
    // and two swapped ones would still compile.
    return {font.families(),
            font.styleName(),
            font.pixelSize(),
            font.pointSizeF(),
            int(font.weight()),
            int(font.style()),
            font.stretch(),
            int(font.styleHint()),
            int(font.styleStrategy()),
            int(font.hintingPreference()),
            int(font.capitalization()),
            font.kerning(),
            font.fixedPitch(),
            int(font.letterSpacingType()),
            font.letterSpacing(),
            font.wordSpacing()};
}

QFont FontIdentity::font() const
{
    QFont result;
    result.setFamilies(families);
    result.setStyleName(styleName);
    // QFont reports -1 for the size it was not given: a font set to 13 pixels has pixelSize 13 and
    // pointSize -1, so only the pixel size is applied.
    if (pixelSize > 0)
        result.setPixelSize(pixelSize);
    else if (pointSize > 0)
        result.setPointSizeF(pointSize);
    result.setWeight(QFont::Weight(weight));
    result.setStyle(QFont::Style(style));
    result.setStretch(stretch);
    result.setStyleHint(QFont::StyleHint(styleHint), QFont::StyleStrategy(styleStrategy));
    result.setHintingPreference(QFont::HintingPreference(hinting));
    result.setCapitalization(QFont::Capitalization(capitalization));
    result.setKerning(kerning);
    result.setFixedPitch(fixedPitch);
    result.setLetterSpacing(QFont::SpacingType(spacingType), letterSpacing);
    result.setWordSpacing(wordSpacing);
    return result;
}

size_t qHash(const FontIdentity& font, size_t seed)
{
    // Fonts differing only in a field left out here, such as kerning, share a hash and are told
    // apart by operator==.
    return qHashMulti(seed, font.families, font.styleName, font.pixelSize, font.pointSize, font.weight,
                      font.style, font.stretch, font.styleStrategy, font.hinting, font.letterSpacing,
                      font.wordSpacing);
}

namespace text_measures {

FontLineMetrics lineMetrics(const QFont& font)
{
    return RememberedMeasures::shared().measure<FontLineMetrics>(
        font, MeasureKind::lineMetrics, {}, 0, 0, [&] {
            const TextMetrics metrics(font);
            return FontLineMetrics{metrics.ascent(), metrics.descent(), metrics.height(),
                                   metrics.lineSpacing()};
        });
}

qreal advance(const QFont& font, const QString& text)
{
    return RememberedMeasures::shared().measure<qreal>(
        font, MeasureKind::advance, text, 0, 0, [&] { return TextMetrics(font).horizontalAdvance(text); });
}

QStringList wrappedLines(const QString& text, const QFont& font, qreal width, int maxLines)
{
    // The limit is kept as passed, so 0 and a limit the text never reaches are separate entries
    // even when their lines are equal.
    return RememberedMeasures::shared().measure<QStringList>(
        font, MeasureKind::lines, text, width, maxLines,
        [&] { return wrapLines(text, font, width, maxLines); });
}

void forget()
{
    RememberedMeasures::shared().forget();
}

qsizetype rememberedCount()
{
    return RememberedMeasures::shared().count();
}

} // namespace text_measures
