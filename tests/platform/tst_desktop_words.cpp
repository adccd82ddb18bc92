// The program speaks this desktop's words: the table's rule on the texts as they were first written, and
// every text in the program's source following it (the screens still to come included, as they land).
#include "platform/DesktopWords.h"

#include <QDirIterator>
#include <QFile>
#include <QTest>

namespace {

// The string literals of a C++ source, outside comments, each with its line.
struct Literal
{
    // Counted from 1, and the line of the opening quote, so a report leads to where the literal
    // starts.
    int line = 0;
    // The text as spelled in the source, without the quotes and with escapes left undecoded: a
    // quote inside it stays a backslash and a quote.
    QString text;
};

// Walks the source once, one character at a time with one of look-ahead, and keeps track of
// whether it is in code, a comment, a string or a character literal. Quotes count as the start of
// a string only in code, and comment signs inside a string are plain text. Adjacent literals are
// returned separately, and one still open at the end of the source is not returned.
QList<Literal> stringLiterals(const QString& source)
{
    QList<Literal> literals;
    enum class State { code, lineComment, blockComment, string, character } state = State::code;
    int line = 1;
    Literal current;
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QChar c = source.at(i);
        // A null character stands in past the end, so the comparisons below need no bounds check
        // of their own.
        const QChar next = i + 1 < source.size() ? source.at(i + 1) : QChar();
        // Counted before the state is looked at, so that line breaks inside comments count as
        // well.
        if (c == u'\n')
            ++line;
        switch (state) {
        case State::code:
            if (c == u'/' && next == u'/')
                state = State::lineComment;
            else if (c == u'/' && next == u'*')
                state = State::blockComment;
            else if (c == u'"') {
                state = State::string;
                // Starts a fresh literal at the current line, dropping the text of the one before.
                current = {line, {}};
            } else if (c == u'\'')
                state = State::character;
            break;
        case State::lineComment:
            if (c == u'\n')
                state = State::code;
            break;
        case State::blockComment:
            if (c == u'*' && next == u'/') {
                state = State::code;
                // Steps over the closing slash. Left to the code state, it could open a new
                // comment together with a slash or star right behind it.
                ++i;
            }
            break;
        case State::string:
            // An escape is taken as a pair, so an escaped quote does not end the string, and
            // neither does the second backslash of a pair escape the quote that follows it.
            if (c == u'\\') {
                current.text += c;
                current.text += next;
                ++i;
            } else if (c == u'"') {
                literals.append(current);
                state = State::code;
            } else {
                current.text += c;
            }
            break;
        case State::character:
            // Skips the escaped character, so that an escaped apostrophe does not end the literal
            // early.
            if (c == u'\\')
                ++i;
            else if (c == u'\'')
                state = State::code;
            break;
        }
    }
    return literals;
}

} // namespace

class DesktopWordsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The texts as first written for the other desktop, and as this program shows them.
    void inDesktopWords_data()
    {
        // Each row holds a text as written and as shown. Rows where both are equal check that a
        // text without foreign words is left alone.
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("shown");
        QTest::newRow("signed out") << "Signed out on this Mac"
                                    << "Signed out on this computer";
        QTest::newRow("unpair") << "Unpair this Mac?"
                                << "Unpair this computer?";
        QTest::newRow("already paired") << "This Mac is already paired"
                                        << "This computer is already paired";
        QTest::newRow("sign out row") << "Sign out on this Mac"
                                      << "Sign out on this computer";
        QTest::newRow("wallpaper") << "Choose one background for every Twinkell screen on this Mac."
                                   << "Choose one background for every Twinkell screen on this computer.";
        QTest::newRow("notifications refused") << "Notifications are disabled in System Settings"
                                               << "Notifications are disabled in the desktop's settings";
        // The replacement keeps the case of what it replaces: "Menu bar" at the start gives
        // "Tray", while "menu bar" inside a sentence gives "tray".
        QTest::newRow("the place on screen") << "Menu bar style"
                                             << "Tray style";
        QTest::newRow("in a sentence") << "Shown in the menu bar"
                                       << "Shown in the tray";
        QTest::newRow("a click with a key") << "⌥-click to skip"
                                            << "Alt-click to skip";
        QTest::newRow("the option key alone") << "Hold ⌥"
                                              << "Hold Alt";
        // The command sign joined to a letter gains a plus, so ⌘V becomes Ctrl+V, whereas ⌥-click
        // above keeps its own hyphen and becomes Alt-click.
        QTest::newRow("the command key") << "⌘V pastes"
                                         << "Ctrl+V pastes";
        QTest::newRow("the command key named") << "Hold the Command key"
                                               << "Hold the Ctrl key";
        QTest::newRow("a screen reader's gesture") << "Double-tap to launch the loaded zuvmotions"
                                                   << "Press to launch the loaded zuvmotions";
        QTest::newRow("the gesture in a sentence") << "Sealed. double-tap to open"
                                                   << "Sealed. press to open";
        QTest::newRow("nothing to change") << "Wallpaper updated"
                                           << "Wallpaper updated";
        // A text already in this desktop's words must pass through unchanged, so converting twice
        // does no harm here.
        QTest::newRow("a place of this desktop") << "Shown in the tray"
                                                 << "Shown in the tray";
    }

    void inDesktopWords()
    {
        QFETCH(QString, written);
        QFETCH(QString, shown);
        QCOMPARE(desktop_words::inDesktopWords(written), shown);
        // The converted text must satisfy the same check that the scan of the program's source
        // applies below.
        QVERIFY(desktop_words::wordsFromElsewhere(shown).isEmpty());
        // Detection and conversion must agree: a text is reported exactly when converting changes
        // it. "⌘V pastes" is reported and changes, so both sides are false; "Wallpaper updated" is
        // neither, so both are true.
        QCOMPARE(desktop_words::wordsFromElsewhere(written).isEmpty(), written == shown);
    }

    // Guards entries added to the table. A replacement must not itself contain a foreign word, or
    // converted texts would be reported, and the word it replaces must be one the check
    // recognises, or the scan would miss it.
    void theTableNeverLeadsBackElsewhere()
    {
        for (const DesktopWord& word : desktop_words::table()) {
            QVERIFY2(desktop_words::wordsFromElsewhere(word.here).isEmpty(), qPrintable(word.here));
            QVERIFY(!desktop_words::wordsFromElsewhere(word.elsewhere).isEmpty());
        }
    }

    void literalsAreFoundOutsideComments()
    {
        // Unescaped, this is three lines of C++ with four double-quoted pieces, two of them in
        // comments. The quote in the character literal must not open a string, or "three" would be
        // read wrongly.
        const QString source =
            QStringLiteral("// \"in a comment\"\nauto a = QStringLiteral(\"one \\\"two\\\"\");\n"
                           "/* \"block\" */ char q = '\"'; auto b = u\"three\";");
        const QList<Literal> literals = stringLiterals(source);
        QCOMPARE(literals.size(), 2);
        // The backslashes are still there, since the scanner does not decode escapes.
        QCOMPARE(literals.at(0).text, QStringLiteral("one \\\"two\\\""));
        QCOMPARE(literals.at(0).line, 2);
        QCOMPARE(literals.at(1).text, QStringLiteral("three"));
    }

    // Every text in the program, wherever it is written, uses this desktop's words.
    void everyTextInTheProgramFollowsTheRule()
    {
        // The table's own source has to spell out the words it replaces, so it is left out of the
        // scan.
        const QString ownTable = QStringLiteral("platform/DesktopWords.cpp");
        QStringList offenders;
        int files = 0;
        QDirIterator sources(QStringLiteral(TWINKELL_SOURCE_DIR),
                             {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                             QDirIterator::Subdirectories);
        while (sources.hasNext()) {
            const QString path = sources.next();
            if (path.endsWith(ownTable))
                continue;
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            ++files;
            // Read as UTF-8, since signs such as ⌘ and ⌥ lie outside ASCII. The literal and its
            // words fill the last two places in a single call, so a percent sign and digit inside
            // the literal are not taken for a placeholder.
            for (const Literal& literal : stringLiterals(QString::fromUtf8(file.readAll())))
                if (const QStringList words = desktop_words::wordsFromElsewhere(literal.text);
                    !words.isEmpty())
                    offenders << QStringLiteral("%1:%2: \"%3\" (%4)")
                                     .arg(path)
                                     .arg(literal.line)
                                     .arg(literal.text, words.join(u", "));
        }
        // Without a minimum, a wrong directory would yield no files, hence no offenders, and the
        // test would pass without having looked at anything.
        QVERIFY2(files > 100, "the program's source was not found");
        // Offenders are gathered over all files and reported together, one to a line with path and
        // line number, rather than stopping at the first.
        QVERIFY2(offenders.isEmpty(), qPrintable(offenders.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(DesktopWordsTest)
#include "tst_desktop_words.moc"
