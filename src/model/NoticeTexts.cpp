/*
 * Builds the sentences shown for problems with the keyring, the saved state, the room and the
 * disk, and makes foreign text fit for a toast. Toasts stay short and name at most a file, while
 * notices add where things were kept and what happens to unsent changes. The notice list is put
 * together from whichever problems currently hold, each tested on its own, so several can appear
 * at once. Nothing is remembered here: callers pass in the present state each time.
 */
#include "NoticeTexts.h"

#include "DefinitionText.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The home folder written as "~", so a path fits the line it is shown on.
QString shortPath(const QString& path)
{
    // The slash is part of the match so that a folder that merely starts alike is left alone: with
    // the home /home/me, /home/me/x becomes ~/x but /home/me2/x stays whole.
    const QString home = QDir::homePath();
    if (!home.isEmpty() && path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

bool reordersText(char32_t code)
{
    // Embeddings, overrides and isolates: they can make a text read differently from what it says.
    return (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

// Several of these are control characters, which toastText would otherwise delete, gluing the
// words on either side together.
bool breaksLine(char32_t code)
{
    return code == u'\n' || code == u'\r' || code == u'\t' || code == 0x0B || code == 0x0C || code == 0x85 ||
           code == 0x2028 || code == 0x2029;
}

} // namespace

QString NoticeTexts::keyringToast(const CredentialsReadProblem& problem)
{
    return QStringLiteral("Twinkell could not open your keyring: ") + problem.description();
}

QString NoticeTexts::keyringNotice(const CredentialsReadProblem& problem)
{
    // The notice continues the toast's sentence, so the toast must keep ending without a full
    // stop.
    return keyringToast(problem) +
           QStringLiteral(
               ". Your pair and the changes waiting to be sent are kept; Twinkell tries again when "
               "the keyring opens, or when you sign in.");
}

QString NoticeTexts::rescuedStateToast(const QString& path)
{
    // The file name alone keeps the toast short; the notice gives the whole path.
    return QStringLiteral("Twinkell could not read its saved state and kept it as ") +
           QFileInfo(path).fileName();
}

QString NoticeTexts::otherAccountStateToast(const QString& path)
{
    return QStringLiteral("Changes another account had not sent yet were kept as ") +
           QFileInfo(path).fileName();
}

QString NoticeTexts::rescuedStateNotice(const QString& path)
{
    return QStringLiteral("Twinkell could not read its saved state and kept it at ") + shortPath(path) +
           QStringLiteral(". Changes not yet sent may be in it.");
}

QString NoticeTexts::unreadableRoomToast()
{
    return QStringLiteral("This version of Twinkell cannot read your room — check for updates");
}

QString NoticeTexts::unreadableRoomNotice()
{
    return QStringLiteral("This version of Twinkell cannot read your room. Your changes stay queued; "
                          "Check for Updates… may bring a version that can.");
}

QString NoticeTexts::roomMissingStatus()
{
    return QStringLiteral("Your pair's room can't be found");
}

QString NoticeTexts::roomMissingNotice()
{
    return QStringLiteral("Your pair's room can't be found: it may have been deleted, or this account is no "
                          "longer in it. Twinkell keeps trying and your changes stay queued; to start again, "
                          "unpair and create or join a new pair.");
}

QString NoticeTexts::stateWriteToast()
{
    return QStringLiteral(
        "Twinkell cannot save to this computer's disk — your changes are kept while it runs");
}

QString NoticeTexts::stateWriteNotice(const QString& problem)
{
    return QStringLiteral("Twinkell cannot save to this computer's disk (") + problem +
           QStringLiteral("). Your pair and the changes waiting to be sent are kept while Twinkell runs, and "
                          "saved as soon as the disk has room again.");
}

QStringList NoticeTexts::notices(const std::optional<CredentialsReadProblem>& keyringProblem,
                                 const std::optional<QString>& rescuedStatePath, bool roomUnreadable,
                                 bool roomMissing, const std::optional<QString>& stateWriteProblem)
{
    // The order of these tests is the order on screen. With no problem the list is empty.
    QStringList lines;
    if (keyringProblem)
        lines << keyringNotice(*keyringProblem);
    if (rescuedStatePath)
        lines << rescuedStateNotice(*rescuedStatePath);
    if (roomUnreadable)
        lines << unreadableRoomNotice();
    if (roomMissing)
        lines << roomMissingNotice();
    if (stateWriteProblem)
        lines << stateWriteNotice(*stateWriteProblem);
    return lines;
}

QString NoticeTexts::toastText(const QString& text)
{
    // Far more than the toast can show is never looked at (a code point takes at most two code units, and a
    // character seldom more than a few code points).
    const QString head = text.left(maxToastCharacters * 8);
    // The head holds at most 160 * 8 = 1280 UTF-16 units, which bounds the work below however long
    // the text is.
    QString cleaned;
    cleaned.reserve(head.size());
    bool pendingSpace = false;
    for (const char32_t code : head.toUcs4()) {
        const bool space = breaksLine(code) || QChar::isSpace(code);
        if (space) {
            // A space is only noted here and written once a visible character follows. Leading and
            // trailing white space therefore vanish, and a run of any length gives one space: "  a
            // b " becomes "a b".
            pendingSpace = !cleaned.isEmpty();
            continue;
        }
        // Only control characters are dropped by category. Format characters as a whole must not
        // be, since the zero-width joiner is one and emoji sequences would fall apart. Skipping
        // leaves a noted space standing, so a mark between two spaces still yields one space.
        if (QChar::category(code) == QChar::Other_Control || reordersText(code))
            continue;
        if (pendingSpace)
            cleaned += QLatin1Char(' ');
        pendingSpace = false;
        cleaned += QString::fromUcs4(&code, 1);
    }
    if (DefinitionText::characters(cleaned).size() <= maxToastCharacters)
        return cleaned;
    // Exactly 160 characters pass unchanged; 161 are cut to 159 plus the ellipsis, 160 again.
    // Trimming keeps a space from standing before the ellipsis.
    return DefinitionText::leftCharacters(cleaned, maxToastCharacters - 1).trimmed() + QStringLiteral("…");
}
