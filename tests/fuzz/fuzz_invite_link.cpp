// Whatever is pasted into the invite field or opened as a twinkell: link: a code comes out only as eight
// characters of the alphabet, and its share link reads back as the same code.
#include "FuzzDecoding.h"

#include "domain/rules/ZuvInvite.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(fuzzing::bytesOf(data, size));
    (void)ZuvInvite::normalizedCode(text);
    const std::optional<QString> code = ZuvInvite::code(text);
    if (!code)
        return 0;
    if (code->size() != 8)
        fuzzing::failed("a code that is not eight characters", *code);
    for (const QChar c : *code)
        if (!ZuvInvite::alphabet.contains(c))
            fuzzing::failed("a code with a character outside the alphabet", *code);
    const QString link = ZuvInvite::shareURL(*code).toString();
    if (ZuvInvite::code(link) != code)
        fuzzing::failed("a share link that does not read back as its code", link);
    return 0;
}
