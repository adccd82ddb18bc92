#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// The words the program's texts use for places and keys of the desktop. The texts were first written for a
// desktop with a menu bar at the top of the screen, an Option and a Command key and a settings application of
// its own; a Linux user reads those words as wrong. This is the rule every text that is shown follows, in one
// table: each word from there and the word used here.

struct DesktopWord
{
    QString elsewhere;
    QString here;

    bool operator==(const DesktopWord&) const = default;
};

namespace desktop_words {
// The table, longest words first, so that "⌥-click" becomes "Alt-click" before a lone "⌥" would.
const std::vector<DesktopWord>& table();
// The text in this desktop's words.
QString inDesktopWords(QString text);
// The words from elsewhere that `text` still uses, in the table's order; empty when it follows the rule.
QStringList wordsFromElsewhere(const QString& text);
} // namespace desktop_words
