/*
 * Cleans, measures, cuts and compares short texts by what a reader sees as one character. ICU's
 * character break iterator finds the boundaries; splitting, counting, cutting and the emoji test
 * all rest on it, so they agree on what one character is. Cleaning and the comparison key work on
 * code points instead and need no iterator. The functions keep no state between calls.
 */
#include "DefinitionText.h"

#include <QChar>

#include <unicode/ubrk.h>
#include <unicode/uchar.h>

#include <memory>

namespace {

constexpr char32_t combiningEnclosingKeycap = 0x20E3;
constexpr char32_t firstRegionalIndicator = 0x1F1E6;
constexpr char32_t lastRegionalIndicator = 0x1F1FF;
// Below this every code point with the Emoji property is a digit, "#" or "*": emoji only as part of a keycap.
constexpr char32_t firstNonASCIIEmoji = 0x80;

bool isNewline(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isControlOrFormat(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

bool hasProperty(char32_t c, UProperty property)
{
    return u_hasBinaryProperty(static_cast<UChar32>(c), property);
}

} // namespace

QString DefinitionText::cleanPhrase(const QString& text)
{
    QString joined;
    joined.reserve(text.size());
    // Going through code points keeps a surrogate pair together, so the category test sees the
    // real character and not its halves.
    for (const uint scalar : text.toUcs4()) {
        const char32_t c = scalar;
        // Newlines are tested before controls because line feed and carriage return are control
        // characters too. A line feed between "a" and "b" gives "a b", whereas a tab there is
        // dropped and gives "ab".
        if (isNewline(c))
            joined.append(QLatin1Char(' '));
        else if (!isControlOrFormat(c))
            joined.append(QString::fromUcs4(&c, 1));
    }
    return joined.simplified();
}

QStringList DefinitionText::characters(const QString& text)
{
    QStringList result;
    if (text.isEmpty())
        return result;
    UErrorCode status = U_ZERO_ERROR;
    // The iterator reads the UTF-16 buffer of `text` in place, so `text` must stay alive and
    // unchanged while it is used. Its offsets count UTF-16 units, the same units QString::mid
    // takes.
    const std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> iterator(
        ubrk_open(UBRK_CHARACTER, "en_US_POSIX", reinterpret_cast<const UChar*>(text.utf16()),
                  static_cast<int32_t>(text.size()), &status),
        &ubrk_close);
    if (U_FAILURE(status)) {
        // Without the break iterator, code points are the best approximation left.
        for (const uint scalar : text.toUcs4()) {
            const char32_t c = scalar;
            result.append(QString::fromUcs4(&c, 1));
        }
        return result;
    }
    int32_t start = ubrk_first(iterator.get());
    for (int32_t end = ubrk_next(iterator.get()); end != UBRK_DONE; end = ubrk_next(iterator.get())) {
        result.append(text.mid(start, end - start));
        start = end;
    }
    return result;
}

qsizetype DefinitionText::characterCount(const QString& text)
{
    if (text.isEmpty())
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> iterator(
        ubrk_open(UBRK_CHARACTER, "en_US_POSIX", reinterpret_cast<const UChar*>(text.utf16()),
                  static_cast<int32_t>(text.size()), &status),
        &ubrk_close);
    // Falls back to the list so that both functions give the same number when ICU cannot open an
    // iterator.
    if (U_FAILURE(status))
        return characters(text).size();
    qsizetype count = 0;
    ubrk_first(iterator.get());
    while (ubrk_next(iterator.get()) != UBRK_DONE)
        ++count;
    return count;
}

QString DefinitionText::leftCharacters(const QString& text, qsizetype count)
{
    const QStringList all = characters(text);
    // A text that is short enough comes back untouched; otherwise whole characters are joined, so
    // a joined emoji is never cut in half.
    if (all.size() <= count)
        return text;
    return all.mid(0, count).join(QString());
}

bool DefinitionText::isSingleEmoji(const QString& text)
{
    if (characters(text).size() != 1)
        return false;
    const QList<uint> scalars = text.toUcs4();
    for (const char32_t c : scalars)
        if (hasProperty(c, UCHAR_EMOJI_PRESENTATION))
            return true;
    // A lone code point needs the ASCII check: "5" has the Emoji property and is refused here,
    // while "©" (U+00A9) has it too and passes. In a longer sequence one code point with the
    // property is enough, as with U+2764 followed by U+FE0F.
    if (scalars.size() == 1) {
        if (hasProperty(scalars.front(), UCHAR_EMOJI) && scalars.front() >= firstNonASCIIEmoji)
            return true;
    } else {
        for (const char32_t c : scalars)
            if (hasProperty(c, UCHAR_EMOJI))
                return true;
    }
    for (const char32_t c : scalars)
        if (c == combiningEnclosingKeycap)
            return true;
    qsizetype regionalIndicators = 0;
    for (const char32_t c : scalars)
        if (c >= firstRegionalIndicator && c <= lastRegionalIndicator)
            ++regionalIndicators;
    return regionalIndicators == 2;
}

QString DefinitionText::duplicateKey(const QString& phrase)
{
    // Normalizing first turns a full-width "Ａ" into "A", which lowercasing then makes "a". The key
    // is for comparing, not for showing.
    return phrase.normalized(QString::NormalizationForm_KC).toLower();
}
