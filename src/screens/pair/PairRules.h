#pragma once

#include "backend/BackendAPIClient.h"
#include "domain/indicator/MenuBarIndicatorPolicy.h"
#include "domain/preferences/InboxAppearance.h"
#include "domain/records/BackendMessages.h"
#include "domain/records/StoredState.h"

#include <QColor>
#include <QString>

#include <optional>

class SectionModel;

// The pair section's rules as pure functions of the model's state: which content shows, which onboarding
// stage, where back leads, what the forms accept. The widgets only read these and draw.

enum class PairStageKind { accountForm, accountChoice, pairChoice, joinEntry, inviteReview };

// One onboarding stage; the account form carries its mode.
struct PairStage
{
    PairStageKind kind = PairStageKind::accountChoice;
    std::optional<AccountAccessMode> mode{}; // present exactly for the account form

    bool operator==(const PairStage&) const = default;

    static PairStage accountForm(AccountAccessMode accessMode)
    {
        return {PairStageKind::accountForm, accessMode};
    }
    static PairStage accountChoice() { return {PairStageKind::accountChoice, std::nullopt}; }
    static PairStage pairChoice() { return {PairStageKind::pairChoice, std::nullopt}; }
    static PairStage joinEntry() { return {PairStageKind::joinEntry, std::nullopt}; }
    static PairStage inviteReview() { return {PairStageKind::inviteReview, std::nullopt}; }
};

// The focusable text fields of the pair screen.
enum class PairField { name, email, password, invite };

// What the pair screen reads of the model.
struct PairSituation
{
    bool hasAccount = false;
    std::optional<QString> roomCode{}; // present (any value) once this computer holds a room
    ConnectionStatus status = ConnectionStatus::unpaired;
    std::optional<QString> pendingInviteCode{};
    bool pendingInviteConfirmed = false;
    QString localDisplayName{};

    bool operator==(const PairSituation&) const = default;

    bool hasRoom() const { return hasAccount && roomCode.has_value(); }
    static PairSituation of(const SectionModel& model);
};

enum class PairContent { expired, paired, onboarding };

PairContent pairContent(const PairSituation& situation);

struct PairHeaderText
{
    QString title;
    QString subtitle;

    bool operator==(const PairHeaderText&) const = default;
};
PairHeaderText pairHeader(const PairSituation& situation);

// What deriving the stage afresh changes; absent fields stay as they are.
struct StageReset
{
    std::optional<PairStage> stage{};
    std::optional<QString> inviteInput{};
    std::optional<QString> name{};

    bool operator==(const StageReset&) const = default;
};
// Runs when the screen appears and on every change of the credentials. `currentName` is the name field.
StageReset resetStage(const PairSituation& situation, const QString& currentName);

// The stage at the root of the onboarding for this account state.
PairStage rootStage(bool hasAccount);

// Where the back button leads.
struct GoBack
{
    bool leavesSection = false; // back to the section the person came from
    std::optional<PairStage> stage{};
    bool clearsPendingInvite = false; // the pending invite and its preview are dropped first

    bool operator==(const GoBack&) const = default;
};
GoBack goBack(const PairSituation& situation, const PairStage& stage);

// The account form's local check: a non-blank e-mail, a password of at least 1 (sign-in) or 12 (register)
// characters as people count them, and in register mode a non-blank name.
bool accountFormIsValid(AccountAccessMode mode, const QString& email, const QString& password,
                        const QString& name);
// Whether a submission (button or Return) may start a sign-in: a valid form and no sign-in running, so a
// second Return cannot register the account twice.
bool accountSubmitAllowed(AccountAccessMode mode, const QString& email, const QString& password,
                          const QString& name, bool isPairing);
inline constexpr qsizetype minimumRegisterPasswordLength = 12;

// The join stage's button: something typed and no request running.
bool reviewButtonEnabled(const QString& inviteInput, bool isPairing);
// After a review request: the review stage only for the code the person typed, never for an older pending
// invite left from before an entry that did not parse.
bool reviewOpensStage(const QString& typedInput, const std::optional<QString>& pendingInviteCode);

// The review's title and line below it (the line may be empty).
struct InviteReviewText
{
    QString title;
    QString detail;

    bool operator==(const InviteReviewText&) const = default;
};
InviteReviewText inviteReviewText(const std::optional<InvitePreview>& preview, bool isPairing);
// The code the review shows: the pending code, else what was typed.
QString inviteReviewCode(const std::optional<QString>& pendingInviteCode, const QString& inviteInput);

// The paired screen.
// The invite section shows while no partner has joined and the room has a code to share: an empty code has
// nothing to copy, encode or send.
bool showsInviteSection(bool hasPartner, const std::optional<QString>& roomCode);
// The first character as people see it, upper-cased (which may give more than one letter); empty for "".
QString avatarInitial(const QString& name);
enum class StatusDotTone { ok, amber, secondary };
StatusDotTone partnerStatusTone(ConnectionStatus status, PartnerPresence presence);

// The menu-bar style picker's labels.
QString presenceStyleTitle(MenuBarPresenceStyle style);
inline constexpr std::array<MenuBarPresenceStyle, 3> allPresenceStyles{
    MenuBarPresenceStyle::orbitingBuddy, MenuBarPresenceStyle::twoHeartPair, MenuBarPresenceStyle::heartAura};

// Signing out forgets the outbox; with zuvmotions still queued the person is asked first. The question's
// text for a count of queued actions, or nothing when nothing is queued.
std::optional<QString> signOutWarning(qsizetype queuedActions);

// The colour wells of the custom inbox scheme.
enum class CustomInboxColorSlot { first, second };
// The colour a well shows: the slot's colour, opaque.
QColor customInboxColor(const InboxCustomPalette& palette, CustomInboxColorSlot slot);
// The palette with the slot's colour replaced by a picked one, its opacity dropped and its components clamped
// to the sRGB range; nothing for a colour that has no sRGB form (an invalid colour).
std::optional<InboxCustomPalette> paletteWithPickedColor(const InboxCustomPalette& palette,
                                                         CustomInboxColorSlot slot, const QColor& picked);

// What the person has typed and where the onboarding stands: the pair screen's own state.
struct PairFormState
{
    PairStage stage;
    QString name;
    QString email;
    QString password;
    QString inviteInput;

    bool operator==(const PairFormState&) const = default;
};

// What the pair screen reads of the model besides the situation.
struct PairModelReading
{
    PairSituation situation;
    bool isPairing = false;
    std::optional<InvitePreview> invitePreview{};
    std::optional<QString> ownMemberName{}; // the own member of the room, when it is known
    std::optional<QString> partnerName{};   // present exactly while there is a partner
    QString partnerStatusLabel;
    PartnerPresence partnerPresence = PartnerPresence::offline;
    MenuBarPresenceStyle presenceStyle = MenuBarPresenceStyle::orbitingBuddy;
    InboxColorScheme inboxColorScheme = InboxColorScheme::zuvClassic;
    InboxCustomPalette customPalette{};
    bool notificationsEnabled = false;
    // What went wrong outside the room (the keyring, a saved state, a room this version cannot read).
    QStringList safetyNotices{};

    bool operator==(const PairModelReading&) const = default;
    static PairModelReading of(const SectionModel& model);
};

// Everything the pair screen shows. Its widgets are built once; a new value is set on them in place, so what
// the person is doing there (the scroll position, the focus, the text being typed) stays.
struct PairScreenContent
{
    PairContent content = PairContent::onboarding;
    PairStage stage;
    PairHeaderText header;
    bool isPairing = false;
    // The account form: in the stage's mode while onboarding, signing in on the expired screen.
    AccountAccessMode formMode = AccountAccessMode::login;
    bool accountSubmitEnabled = false;
    bool reviewEnabled = false;
    InviteReviewText review;
    QString reviewCode;
    // The paired screen.
    QString ownName;
    QString partnerName;
    QString pairTitle;
    QString partnerStatus;
    StatusDotTone statusTone = StatusDotTone::secondary;
    std::optional<QString> inviteCode{}; // present while the invite section shows
    MenuBarPresenceStyle presenceStyle = MenuBarPresenceStyle::orbitingBuddy;
    InboxColorScheme inboxColorScheme = InboxColorScheme::zuvClassic;
    QColor firstCustomColor;
    QColor secondCustomColor;
    bool notificationsEnabled = false;
    // Shown under the header on every screen of the section while they hold.
    QStringList safetyNotices;

    bool operator==(const PairScreenContent&) const = default;
    bool showsCustomColors() const { return inboxColorScheme == InboxColorScheme::custom; }
};
PairScreenContent pairScreenContent(const PairModelReading& model, const PairFormState& form);
