#include "kit/ZuvScatter.h"

namespace {

constexpr quint64 offsetBasis = 0xCBF29CE484222325ull;
constexpr quint64 prime = 0x100000001B3ull;
// The unit value has four decimal places.
constexpr quint64 unitSteps = 10000;
// What an unpaired surrogate becomes in UTF-8, as in every other text conversion of the application.
constexpr char32_t replacementCharacter = 0xFFFD;

struct Hasher
{
    quint64 h;

    void byte(quint8 b) { h = (h ^ b) * prime; }

    void codePoint(char32_t c)
    {
        if (c < 0x80) {
            byte(quint8(c));
        } else if (c < 0x800) {
            byte(quint8(0xC0 | (c >> 6)));
            byte(quint8(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            byte(quint8(0xE0 | (c >> 12)));
            byte(quint8(0x80 | ((c >> 6) & 0x3F)));
            byte(quint8(0x80 | (c & 0x3F)));
        } else {
            byte(quint8(0xF0 | (c >> 18)));
            byte(quint8(0x80 | ((c >> 12) & 0x3F)));
            byte(quint8(0x80 | ((c >> 6) & 0x3F)));
            byte(quint8(0x80 | (c & 0x3F)));
        }
    }
};

} // namespace

quint64 ZuvScatter::hash(QStringView key, quint64 salt)
{
    // UTF-8 is produced on the fly from the UTF-16 units, so no byte array is allocated.
    Hasher hasher{offsetBasis ^ salt};
    const qsizetype n = key.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t unit = key[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < n && QChar::isLowSurrogate(key[i + 1].unicode())) {
            hasher.codePoint(QChar::surrogateToUcs4(unit, key[i + 1].unicode()));
            ++i;
        } else if (QChar::isSurrogate(unit)) {
            hasher.codePoint(replacementCharacter);
        } else {
            hasher.codePoint(unit);
        }
    }
    return hasher.h;
}

double ZuvScatter::unit(QStringView key, quint64 salt)
{
    return double(hash(key, salt) % unitSteps) / double(unitSteps);
}
