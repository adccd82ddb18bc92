/*
 * Turns a snapshot of the model and the typed form into what the pair screen shows, changing
 * neither. The two "of" functions copy the model's values, the rules decide from those copies, and
 * pairScreenContent runs the display rules together to fill one comparable value. Stage moves take
 * another path: resetStage and goBack return the changes to make, and the view applies them to its
 * own form state.
 */
#include "PairRules.h"

#include "domain/rules/ZuvInvite.h"
#include "model/SectionModel.h"

#include <QTextBoundaryFinder>

namespace {

// The finder starts at 0, so each boundary reached closes one visible character, and empty text
// gives 0. An "e" followed by a combining accent counts as 1 although the string holds two code
// units.
qsizetype graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

} // namespace

PairSituation PairSituation::of(const SectionModel& model)
{
    // Missing credentials and credentials without a room both give an absent room code. An empty
    // code stays present, and hasRoom counts it as a room.
    return PairSituation{
        .hasAccount = model.hasAccount(),
        .roomCode = model.credentials() ? model.credentials()->roomCode : std::nullopt,
        .status = model.connectionStatus(),
        .pendingInviteCode = model.pendingInviteCode(),
        .pendingInviteConfirmed = model.pendingInviteConfirmed(),
        .localDisplayName = model.state().localDisplayName,
    };
}

PairContent pairContent(const PairSituation& situation)
{
    // Expiry is tested before the room: an expired session may still hold its account and room
    // code, and would otherwise show as paired.
    if (situation.status == ConnectionStatus::expired)
        return PairContent::expired;
    if (situation.hasRoom())
        return PairContent::paired;
    return PairContent::onboarding;
}

PairHeaderText pairHeader(const PairSituation& situation)
{
    switch (pairContent(situation)) {
    case PairContent::expired:
        return {QStringLiteral("Sign in again"), QStringLiteral("Your Twinkell session expired.")};
    case PairContent::paired:
        return {QStringLiteral("Your zuv link"), QStringLiteral("Only you two have the room secret.")};
    case PairContent::onboarding:
        break;
    }
    return {QStringLiteral("Pair your zuvs"), QStringLiteral("A tiny private room for exactly two.")};
}

PairStage rootStage(bool hasAccount)
{
    return hasAccount ? PairStage::pairChoice() : PairStage::accountChoice();
}

// With a room all fields stay absent, so the form is left alone. A name is offered only for an
// empty name field, so a change of credentials does not overwrite what was typed.
StageReset resetStage(const PairSituation& situation, const QString& currentName)
{
    StageReset reset;
    if (situation.hasRoom())
        return reset;
    // A pending invite outranks the root stage. Only a confirmed one without an account goes to
    // the account choice; an unconfirmed one, or one with an account, opens the review. The input
    // is filled in each case, so the code is still there after signing in.
    if (situation.pendingInviteCode) {
        reset.inviteInput = *situation.pendingInviteCode;
        reset.stage = situation.pendingInviteConfirmed && !situation.hasAccount ? PairStage::accountChoice()
                                                                                : PairStage::inviteReview();
    } else {
        reset.stage = rootStage(situation.hasAccount);
    }
    // "Me" is what a fresh state calls this computer's person: not a name they gave.
    if (currentName.isEmpty() && !situation.localDisplayName.isEmpty() &&
        situation.localDisplayName != QStringLiteral("Me"))
        reset.name = situation.localDisplayName;
    return reset;
}

GoBack goBack(const PairSituation& situation, const PairStage& stage)
{
    if (situation.hasRoom())
        return {.leavesSection = true};
    const PairStage root = rootStage(situation.hasAccount);
    // At the root there is no earlier stage. The root depends on the account: the account choice
    // is a root when signed out, but with an account it leads to the pair choice below.
    if (stage == root)
        return {.leavesSection = true};
    switch (stage.kind) {
    case PairStageKind::accountChoice:
    case PairStageKind::pairChoice:
        return {.stage = root};
    case PairStageKind::joinEntry:
        return {.stage = PairStage::pairChoice()};
    // The pending invite has to go as well: if it stayed, the next resetStage could put the person
    // straight back into the review they just left.
    case PairStageKind::inviteReview:
        return {.stage = situation.hasAccount ? PairStage::joinEntry() : PairStage::accountChoice(),
                .clearsPendingInvite = true};
    case PairStageKind::accountForm:
        return {.stage = PairStage::accountChoice()};
    }
    return {};
}

bool accountFormIsValid(AccountAccessMode mode, const QString& email, const QString& password,
                        const QString& name)
{
    // Trimming serves this test alone; the caller's text is unchanged.
    if (email.trimmed().isEmpty())
        return false;
    // The password is not trimmed, so its spaces count. When registering, 11 characters fail and
    // 12 pass.
    const qsizetype minimum = mode == AccountAccessMode::registerAccount ? minimumRegisterPasswordLength : 1;
    if (graphemeCount(password) < minimum)
        return false;
    // Signing in needs no name, so an empty name field does not block it.
    if (mode == AccountAccessMode::login)
        return true;
    return !name.trimmed().isEmpty();
}

bool accountSubmitAllowed(AccountAccessMode mode, const QString& email, const QString& password,
                          const QString& name, bool isPairing)
{
    return !isPairing && accountFormIsValid(mode, email, password, name);
}

bool reviewButtonEnabled(const QString& inviteInput, bool isPairing)
{
    return !isPairing && !inviteInput.trimmed().isEmpty();
}

bool reviewOpensStage(const QString& typedInput, const std::optional<QString>& pendingInviteCode)
{
    const std::optional<QString> typed = ZuvInvite::code(typedInput);
    // The typed code must be present before the comparison: two absent optionals are equal, so an
    // entry that did not parse, with nothing pending, would otherwise open the review.
    return typed && pendingInviteCode == typed;
}

InviteReviewText inviteReviewText(const std::optional<InvitePreview>& preview, bool isPairing)
{
    // A preview decides the text even while a request runs; isPairing matters only when there is
    // none.
    if (preview && preview->available)
        return {QStringLiteral("Join ") + preview->inviterDisplayName + QStringLiteral("?"),
                QStringLiteral("You’ll share a private Twinkell pair.")};
    if (preview)
        return {QStringLiteral("This pair already has two zuvs"),
                QStringLiteral("If this is your existing pair, sign in and continue with this code.")};
    return {isPairing ? QStringLiteral("Checking invite…") : QStringLiteral("Ready to join this pair?"), {}};
}

QString inviteReviewCode(const std::optional<QString>& pendingInviteCode, const QString& inviteInput)
{
    // Presence decides, not content: a pending code that is empty still wins over the typed text.
    return pendingInviteCode.value_or(inviteInput);
}

bool showsInviteSection(bool hasPartner, const std::optional<QString>& roomCode)
{
    // This is stricter than hasRoom: a room with an empty code shows the paired screen but no
    // invite section.
    return !hasPartner && roomCode && !roomCode->isEmpty();
}

QString avatarInitial(const QString& name)
{
    if (name.isEmpty())
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    // The cut falls after a whole visible character, so a letter and its combining accent stay
    // together. Upper-casing follows the cut, which is how "ß" can become "SS".
    const qsizetype end = finder.toNextBoundary();
    return name.left(end < 0 ? name.size() : end).toUpper();
}

StatusDotTone partnerStatusTone(ConnectionStatus status, PartnerPresence presence)
{
    // The partner's presence counts only while this computer is online: with an expired session,
    // even a partner marked online gets the secondary tone.
    if (status != ConnectionStatus::online)
        return StatusDotTone::secondary;
    switch (presence) {
    case PartnerPresence::online:
        return StatusDotTone::ok;
    case PartnerPresence::away:
        return StatusDotTone::amber;
    case PartnerPresence::offline:
        break;
    }
    return StatusDotTone::secondary;
}

QString presenceStyleTitle(MenuBarPresenceStyle style)
{
    switch (style) {
    case MenuBarPresenceStyle::orbitingBuddy:
        return QStringLiteral("Orbiting Buddy");
    case MenuBarPresenceStyle::twoHeartPair:
        return QStringLiteral("Two-Heart Pair");
    case MenuBarPresenceStyle::heartAura:
        return QStringLiteral("Heart Aura");
    }
    return {};
}

std::optional<QString> signOutWarning(qsizetype queuedActions)
{
    if (queuedActions <= 0)
        return std::nullopt;
    // The verb goes with the count: 1 gives "1 queued send is", 3 gives "3 queued sends are". The
    // text appended below begins with the space that joins them.
    const QString count = queuedActions == 1 ? QStringLiteral("1 queued send is")
                                             : QStringLiteral("%1 queued sends are").arg(queuedActions);
    return count +
           QStringLiteral(" still waiting on this computer. Signing out deletes them; sign in again instead "
                          "to send them.");
}

QColor customInboxColor(const InboxCustomPalette& palette, CustomInboxColorSlot slot)
{
    const InboxCustomColor& color = slot == CustomInboxColorSlot::first ? palette.first : palette.second;
    return QColor::fromRgbF(float(color.red), float(color.green), float(color.blue), 1.0f);
}

std::optional<InboxCustomPalette> paletteWithPickedColor(const InboxCustomPalette& palette,
                                                         CustomInboxColorSlot slot, const QColor& picked)
{
    if (!picked.isValid())
        return std::nullopt;
    // Extended-range colours keep components outside 0...1; clamping brings them back into sRGB.
    const QColor rgb = picked.spec() == QColor::ExtendedRgb ? picked : picked.toRgb();
    const InboxCustomColor color = InboxCustomColor::clamped(rgb.redF(), rgb.greenF(), rgb.blueF());
    // The change is made on a copy, so the other slot keeps its colour and the caller's palette is
    // untouched.
    InboxCustomPalette result = palette;
    (slot == CustomInboxColorSlot::first ? result.first : result.second) = color;
    return result;
}

PairModelReading PairModelReading::of(const SectionModel& model)
{
    // An absent member becomes an absent name, not an empty one; pairScreenContent relies on that
    // to tell whether there is a partner.
    const std::optional<ZuvMember> own = model.currentMember();
    const std::optional<ZuvMember> partner = model.partner();
    return PairModelReading{
        .situation = PairSituation::of(model),
        .isPairing = model.isPairing(),
        .invitePreview = model.invitePreview(),
        .ownMemberName = own ? std::optional<QString>(own->displayName) : std::nullopt,
        .partnerName = partner ? std::optional<QString>(partner->displayName) : std::nullopt,
        .partnerStatusLabel = model.partnerStatusLabel(),
        .partnerPresence = model.partnerPresence(),
        .presenceStyle = model.menuBarPresenceStyle(),
        .inboxColorScheme = model.inboxColorScheme(),
        .customPalette = model.inboxCustomPalette(),
        .notificationsEnabled = model.notificationsEnabled(),
        .safetyNotices = model.safetyNotices(),
    };
}

PairScreenContent pairScreenContent(const PairModelReading& model, const PairFormState& form)
{
    // Fields of screens not on show are filled too. The typed e-mail, password and name enter only
    // as whether they are accepted, so a keystroke that does not alter that gives an equal value
    // and PairView::refresh skips it.
    PairScreenContent content;
    content.content = pairContent(model.situation);
    content.stage = form.stage;
    content.header = pairHeader(model.situation);
    content.isPairing = model.isPairing;
    content.safetyNotices = model.safetyNotices;
    // The expired screen signs in whatever stage was left behind. With a register stage left over,
    // a 5-character password is enough here, where registering would ask for 12 and a name. The
    // mode must be set before the submit check below reads it.
    content.formMode = content.content == PairContent::expired
                           ? AccountAccessMode::login
                           : form.stage.mode.value_or(AccountAccessMode::login);
    content.accountSubmitEnabled =
        accountSubmitAllowed(content.formMode, form.email, form.password, form.name, model.isPairing);
    content.reviewEnabled = reviewButtonEnabled(form.inviteInput, model.isPairing);
    content.review = inviteReviewText(model.invitePreview, model.isPairing);
    content.reviewCode = inviteReviewCode(model.situation.pendingInviteCode, form.inviteInput);

    content.ownName = model.ownMemberName.value_or(model.situation.localDisplayName);
    content.partnerName = model.partnerName.value_or(QStringLiteral("your zuv"));
    // The test uses the model's optional name, because content.partnerName already holds its
    // fallback and could not show that nobody has joined. With both names known the title reads
    // like "Ana + Ben".
    content.pairTitle = model.partnerName ? content.ownName + QStringLiteral(" + ") + content.partnerName
                                          : QStringLiteral("Waiting for your zuv…");
    content.partnerStatus = model.partnerStatusLabel;
    content.statusTone = partnerStatusTone(model.situation.status, model.partnerPresence);
    // Left absent when the section is hidden; PairView::shareByMail does nothing without it.
    if (showsInviteSection(model.partnerName.has_value(), model.situation.roomCode))
        content.inviteCode = model.situation.roomCode;
    content.presenceStyle = model.presenceStyle;
    content.inboxColorScheme = model.inboxColorScheme;
    content.firstCustomColor = customInboxColor(model.customPalette, CustomInboxColorSlot::first);
    content.secondCustomColor = customInboxColor(model.customPalette, CustomInboxColorSlot::second);
    content.notificationsEnabled = model.notificationsEnabled;
    return content;
}
