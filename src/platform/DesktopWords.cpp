/*
 * Holds one table of word pairs and uses it two ways: to rewrite a text, and to report which
 * foreign words it still contains. Both walk the table from the top and match case-sensitively
 * anywhere in the text, which is why "menu bar", "Menu bar" and "Menu Bar" each have a row.
 */
#include "platform/DesktopWords.h"

const std::vector<DesktopWord>& desktop_words::table()
{
    static const std::vector<DesktopWord> words{
        {QStringLiteral("System Settings"), QStringLiteral("the desktop's settings")},
        {QStringLiteral("System Preferences"), QStringLiteral("the desktop's settings")},
        {QStringLiteral("Option-click"), QStringLiteral("Alt-click")},
        {QStringLiteral("Command key"), QStringLiteral("Ctrl key")},
        {QStringLiteral("menu bar"), QStringLiteral("tray")},
        {QStringLiteral("Menu bar"), QStringLiteral("Tray")},
        {QStringLiteral("Menu Bar"), QStringLiteral("Tray")},
        {QStringLiteral("this Mac"), QStringLiteral("this computer")},
        {QStringLiteral("This Mac"), QStringLiteral("This computer")},
        {QStringLiteral("⌥-click"), QStringLiteral("Alt-click")},
        {QStringLiteral("⌥"), QStringLiteral("Alt")},
        {QStringLiteral("⌘"), QStringLiteral("Ctrl+")},
        // A touch screen reader's gesture; a screen reader here activates a control with a press.
        {QStringLiteral("Double-tap"), QStringLiteral("Press")},
        {QStringLiteral("double-tap"), QStringLiteral("press")},
    };
    return words;
}

QString desktop_words::inDesktopWords(QString text)
{
    // Each replacement works on the result of the ones before, so "⌘C" becomes "Ctrl+C".
    for (const DesktopWord& word : table())
        text.replace(word.elsewhere, word.here);
    return text;
}

QStringList desktop_words::wordsFromElsewhere(const QString& text)
{
    QStringList found;
    // Rows can overlap: "⌥-click" is reported both as itself and as "⌥".
    for (const DesktopWord& word : table())
        if (text.contains(word.elsewhere))
            found << word.elsewhere;
    return found;
}
