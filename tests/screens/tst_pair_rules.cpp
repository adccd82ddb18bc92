// The pair section's rules, without widgets: routing, stages, back navigation, form checks, the review's
// texts, the paired screen's derived values and the custom colours.
#include "screens/pair/PairRules.h"

#include <QTest>

#include <cmath>

// Checks free functions that turn a plain snapshot of the pairing state into a screen, a stage, a
// text or a yes/no answer. Most checks are table-driven: Qt Test first calls the slot ending in
// _data to fill named columns, then runs the slot of the same name once per row, where QFETCH
// reads the columns back. The snapshots come from three small builders that stack on each other,
// so a row spells out only what differs from a signed-out user. No state is carried between rows
// or tests. The type registrations come first because the test data is stored through Qt's
// meta-type system.
Q_DECLARE_METATYPE(PairSituation)
Q_DECLARE_METATYPE(PairStage)
Q_DECLARE_METATYPE(PairContent)
Q_DECLARE_METATYPE(GoBack)
Q_DECLARE_METATYPE(StageReset)
Q_DECLARE_METATYPE(AccountAccessMode)
Q_DECLARE_METATYPE(ConnectionStatus)
Q_DECLARE_METATYPE(PartnerPresence)
Q_DECLARE_METATYPE(StatusDotTone)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<InvitePreview>)

namespace {

// Base snapshot for the other builders. The name "Me" matters: the stage reset treats it as a
// placeholder and does not copy it into the name field, so rows that expect a copied name must set
// another one.
PairSituation signedOut()
{
    PairSituation situation;
    situation.localDisplayName = QStringLiteral("Me");
    return situation;
}

// Adds an account and, optionally, a room to the signed-out snapshot. The status follows from the
// room: online with one, unpaired without.
PairSituation signedIn(std::optional<QString> room = std::nullopt)
{
    PairSituation situation = signedOut();
    situation.hasAccount = true;
    situation.roomCode = std::move(room);
    // Tests whether the optional holds a value, not whether the code has text. signedIn(QString())
    // therefore counts as having a room and comes out online. It reads the member because the
    // parameter has already been moved from.
    situation.status = situation.roomCode ? ConnectionStatus::online : ConnectionStatus::unpaired;
    return situation;
}

// Layers an invite and, if given, a status over an existing snapshot. The snapshot is taken by
// value, so the caller's copy stays as it was. Passing {} for the invite means that none is
// pending.
PairSituation with(PairSituation situation, std::optional<QString> pending, bool confirmed,
                   ConnectionStatus status = ConnectionStatus::unpaired)
{
    situation.pendingInviteCode = std::move(pending);
    situation.pendingInviteConfirmed = confirmed;
    // Unpaired doubles as "keep the status already there". Without this test, a row that sets only
    // an invite on a paired snapshot would lose its online status. It also means this helper
    // cannot switch a snapshot back to unpaired.
    if (status != ConnectionStatus::unpaired)
        situation.status = status;
    return situation;
}

} // namespace

// Private slots are what Qt Test discovers and runs, so a new check has to be declared in this
// section. Slots ending in _data are not run as tests of their own.
class PairRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void routingAndHeader_data()
    {
        QTest::addColumn<PairSituation>("situation");
        QTest::addColumn<PairContent>("content");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("signed out") << signedOut() << PairContent::onboarding
                                    << QStringLiteral("Pair your zuvs")
                                    << QStringLiteral("A tiny private room for exactly two.");
        QTest::newRow("signed in without room")
            << signedIn() << PairContent::onboarding << QStringLiteral("Pair your zuvs")
            << QStringLiteral("A tiny private room for exactly two.");
        QTest::newRow("paired") << signedIn(QStringLiteral("ABCD2345")) << PairContent::paired
                                << QStringLiteral("Your zuv link")
                                << QStringLiteral("Only you two have the room secret.");
        // The model treats any stored code as a room; the screen follows it (the invite section does not).
        QTest::newRow("empty room code still routes to the paired screen")
            << signedIn(QString()) << PairContent::paired << QStringLiteral("Your zuv link")
            << QStringLiteral("Only you two have the room secret.");
        // The room alone would route to the paired screen; the expired status has to win over it.
        // The next row gives the same result without a room, so expiry does not depend on pairing.
        QTest::newRow("expired with a room")
            << with(signedIn(QStringLiteral("ABCD2345")), {}, false, ConnectionStatus::expired)
            << PairContent::expired << QStringLiteral("Sign in again")
            << QStringLiteral("Your Twinkell session expired.");
        QTest::newRow("expired without a room")
            << with(signedIn(), {}, false, ConnectionStatus::expired) << PairContent::expired
            << QStringLiteral("Sign in again") << QStringLiteral("Your Twinkell session expired.");
    }

    void routingAndHeader()
    {
        QFETCH(PairSituation, situation);
        QFETCH(PairContent, content);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QCOMPARE(pairContent(situation), content);
        // The extra parentheses keep the preprocessor from splitting the braced value at its comma
        // into separate macro arguments. The same is done wherever a braced list is compared.
        QCOMPARE(pairHeader(situation), (PairHeaderText{title, subtitle}));
    }

    // Expected values name only the fields that should be set; the rest keep their defaults. As
    // whole structs are compared, a field left out is also a check that the reset leaves it alone.
    void resetStage_data()
    {
        QTest::addColumn<PairSituation>("situation");
        QTest::addColumn<QString>("currentName");
        QTest::addColumn<StageReset>("expected");
        QTest::newRow("fresh: account choice, \"Me\" not copied")
            << signedOut() << QString() << StageReset{.stage = PairStage::accountChoice()};
        PairSituation named = signedIn();
        named.localDisplayName = QStringLiteral("Ada");
        QTest::newRow("signed in: pair choice, the name taken")
            << named << QString()
            << StageReset{.stage = PairStage::pairChoice(), .name = QStringLiteral("Ada")};
        // The snapshot's name is "Ada", but "Robin" is already in the field, so the expected reset
        // carries a stage and no name.
        QTest::newRow("a typed name is kept")
            << named << QStringLiteral("Robin") << StageReset{.stage = PairStage::pairChoice()};
        QTest::newRow("unconfirmed invite without account: review")
            << with(signedOut(), QStringLiteral("ABCD2345"), false) << QString()
            << StageReset{.stage = PairStage::inviteReview(), .inviteInput = QStringLiteral("ABCD2345")};
        // Confirming matters only while there is no account: the user has agreed to the invite and
        // now needs to sign in, so the account choice comes next. With an account, the row below
        // stays on the review. Both keep the code in the input.
        QTest::newRow("confirmed invite without account: account choice")
            << with(signedOut(), QStringLiteral("ABCD2345"), true) << QString()
            << StageReset{.stage = PairStage::accountChoice(), .inviteInput = QStringLiteral("ABCD2345")};
        QTest::newRow("confirmed invite with account: review")
            << with(signedIn(), QStringLiteral("ABCD2345"), true) << QString()
            << StageReset{.stage = PairStage::inviteReview(), .inviteInput = QStringLiteral("ABCD2345")};
        // Having a room outranks a pending invite. Even with ZZZZ2345 waiting, the result is an
        // entirely default reset, with neither a stage nor an input text.
        QTest::newRow("paired: nothing changes")
            << with(signedIn(QStringLiteral("ABCD2345")), QStringLiteral("ZZZZ2345"), false) << QString()
            << StageReset{};
    }

    void resetStage()
    {
        QFETCH(PairSituation, situation);
        QFETCH(QString, currentName);
        QFETCH(StageReset, expected);
        // The leading :: is required. Inside this class the plain name finds the test slot, which
        // hides the free function under test.
        QCOMPARE(::resetStage(situation, currentName), expected);
    }

    // The root stage depends on the account: account choice without one, pair choice with one.
    // Going back from the root leaves the section; the other root's stage leads to the proper root
    // instead.
    void goBack_data()
    {
        QTest::addColumn<PairSituation>("situation");
        QTest::addColumn<PairStage>("stage");
        QTest::addColumn<GoBack>("expected");
        // The stage passed here is join entry, which would normally lead back to the pair choice.
        // A room makes the stage irrelevant, so the section is left.
        QTest::newRow("paired: home") << signedIn(QStringLiteral("ABCD2345")) << PairStage::joinEntry()
                                      << GoBack{.leavesSection = true};
        QTest::newRow("root without account: home")
            << signedOut() << PairStage::accountChoice() << GoBack{.leavesSection = true};
        QTest::newRow("root with account: home")
            << signedIn() << PairStage::pairChoice() << GoBack{.leavesSection = true};
        QTest::newRow("pair choice without account: root")
            << signedOut() << PairStage::pairChoice() << GoBack{.stage = PairStage::accountChoice()};
        QTest::newRow("account choice with account: root")
            << signedIn() << PairStage::accountChoice() << GoBack{.stage = PairStage::pairChoice()};
        QTest::newRow("join entry: pair choice")
            << signedIn() << PairStage::joinEntry() << GoBack{.stage = PairStage::pairChoice()};
        // Leaving the review drops the pending invite as well as changing the stage. The target
        // depends on the account: join entry with one, account choice without.
        QTest::newRow("review with account: join entry, invite cleared")
            << signedIn() << PairStage::inviteReview()
            << GoBack{.stage = PairStage::joinEntry(), .clearsPendingInvite = true};
        QTest::newRow("review without account: account choice, invite cleared")
            << signedOut() << PairStage::inviteReview()
            << GoBack{.stage = PairStage::accountChoice(), .clearsPendingInvite = true};
        QTest::newRow("register form: account choice")
            << signedOut() << PairStage::accountForm(AccountAccessMode::registerAccount)
            << GoBack{.stage = PairStage::accountChoice()};
        // The expired screen covers the stages, yet back still acts on the stage underneath: join
        // entry goes to pair choice, as it would without the expiry.
        QTest::newRow("expired without room: the hidden stage")
            << with(signedIn(), {}, false, ConnectionStatus::expired) << PairStage::joinEntry()
            << GoBack{.stage = PairStage::pairChoice()};
    }

    void goBack()
    {
        QFETCH(PairSituation, situation);
        QFETCH(PairStage, stage);
        QFETCH(GoBack, expected);
        QCOMPARE(::goBack(situation, stage), expected);
    }

    // Equality has to include the form's mode, or the table tests above could not tell a login
    // form from a registration form.
    void stagesCompareWithTheirMode()
    {
        QVERIFY(PairStage::accountForm(AccountAccessMode::login) ==
                PairStage::accountForm(AccountAccessMode::login));
        QVERIFY(PairStage::accountForm(AccountAccessMode::login) !=
                PairStage::accountForm(AccountAccessMode::registerAccount));
        QVERIFY(PairStage::joinEntry() != PairStage::inviteReview());
    }

    void accountForm_data()
    {
        QTest::addColumn<AccountAccessMode>("mode");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        const auto reg = AccountAccessMode::registerAccount;
        const auto login = AccountAccessMode::login;
        const QString mail = QStringLiteral("a@example.org");
        // Registration needs at least 12 characters, so 11 and 12 sit on either side of the limit.
        // Plain string literals streamed into a row are stored as QString, which is why "Ada" fits
        // the name column.
        QTest::newRow("register, 11 characters")
            << reg << mail << QStringLiteral("12345678901") << "Ada" << false;
        QTest::newRow("register, 12 characters")
            << reg << mail << QStringLiteral("123456789012") << "Ada" << true;
        QTest::newRow("register, 12 emoji")
            << reg << mail << QString(QStringLiteral("👩‍👩‍👧").repeated(12)) << "Ada" << true;
        // This row shows that UTF-16 units are not what is counted: each of these emoji takes two,
        // so 11 of them make 22 units, well over 12, and are still refused.
        QTest::newRow("register, 11 emoji")
            << reg << mail << QString(QStringLiteral("🫶").repeated(11)) << "Ada" << false;
        QTest::newRow("register, 200 characters") << reg << mail << QString(200, u'x') << "Ada" << true;
        QTest::newRow("register, blank name")
            << reg << mail << QStringLiteral("123456789012") << " \n " << false;
        // Login applies neither the length limit nor the name requirement: one character and an
        // empty name pass, while an empty password does not.
        QTest::newRow("login, one character") << login << mail << QStringLiteral("x") << "" << true;
        QTest::newRow("login, empty password") << login << mail << QString() << "Ada" << false;
        QTest::newRow("e-mail of spaces")
            << login << QStringLiteral("   ") << QStringLiteral("x") << "" << false;
        QTest::newRow("e-mail with spaces around")
            << login << QStringLiteral("  a@b.c ") << QStringLiteral("x") << "" << true;
    }

    void accountForm()
    {
        QFETCH(AccountAccessMode, mode);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(accountFormIsValid(mode, email, password, name), valid);
        // With nothing running, submission is allowed exactly when the form is valid.
        QCOMPARE(accountSubmitAllowed(mode, email, password, name, false), valid);
        // A running sign-in blocks every further submission, the Return key's included.
        QVERIFY(!accountSubmitAllowed(mode, email, password, name, true));
    }

    // The review opens only if the entry yields a code and that code is the pending one.
    // "abcd-2345" and the link both reduce to ABCD2345. An unreadable entry must not open the
    // review for an invite left from earlier.
    void reviewEntry_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::optional<QString>>("pending");
        QTest::addColumn<bool>("opens");
        // The optional type is written out because a row's values must match the column type
        // exactly; a bare QString would not fit this column.
        QTest::newRow("the typed code")
            << QStringLiteral("abcd-2345") << std::optional<QString>(u"ABCD2345"_qs) << true;
        QTest::newRow("a link to the code") << QStringLiteral("https://twinkell.app/join/ABCD2345")
                                            << std::optional<QString>(u"ABCD2345"_qs) << true;
        QTest::newRow("unparsable entry over an older invite")
            << QStringLiteral("hello") << std::optional<QString>(u"ABCD2345"_qs) << false;
        QTest::newRow("blank entry over an older invite")
            << QStringLiteral("   ") << std::optional<QString>(u"ABCD2345"_qs) << false;
        QTest::newRow("no pending invite") << QStringLiteral("ABCD2345") << std::optional<QString>() << false;
    }

    void reviewEntry()
    {
        QFETCH(QString, typed);
        QFETCH(std::optional<QString>, pending);
        QFETCH(bool, opens);
        QCOMPARE(reviewOpensStage(typed, pending), opens);
    }

    // Blank text is judged after ignoring whitespace, and a running request disables the button
    // even for a good code. Enabling does not require a valid code: " x " is enough.
    void reviewButton()
    {
        QVERIFY(!reviewButtonEnabled(QStringLiteral("   \n"), false));
        QVERIFY(reviewButtonEnabled(QStringLiteral(" x "), false));
        QVERIFY(!reviewButtonEnabled(QStringLiteral("ABCD2345"), true));
    }

    void reviewText_data()
    {
        QTest::addColumn<std::optional<InvitePreview>>("preview");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        QTest::newRow("open") << std::optional<InvitePreview>(InvitePreview{u"ABCD2345"_qs, u"Ada"_qs, true})
                              << false << QStringLiteral("Join Ada?")
                              << QStringLiteral("You’ll share a private Twinkell pair.");
        // Busy is true here on purpose: once a preview exists it decides the text, and the
        // checking message appears only without one. The false in the preview selects the "already
        // has two" wording.
        QTest::newRow("full") << std::optional<InvitePreview>(InvitePreview{u"ABCD2345"_qs, u"Ada"_qs, false})
                              << true << QStringLiteral("This pair already has two zuvs")
                              << QStringLiteral(
                                     "If this is your existing pair, sign in and continue with this code.");
        QTest::newRow("checking") << std::optional<InvitePreview>() << true
                                  << QStringLiteral("Checking invite…") << QString();
        QTest::newRow("no preview") << std::optional<InvitePreview>() << false
                                    << QStringLiteral("Ready to join this pair?") << QString();
    }

    void reviewText()
    {
        QFETCH(std::optional<InvitePreview>, preview);
        QFETCH(bool, busy);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        QCOMPARE(inviteReviewText(preview, busy), (InviteReviewText{title, detail}));
        // The pending code takes precedence, and the typed text is shown only when there is none.
        // These two checks use fixed values, so they repeat identically for each row.
        QCOMPARE(inviteReviewCode(std::nullopt, QStringLiteral("typed")), QStringLiteral("typed"));
        QCOMPARE(inviteReviewCode(QStringLiteral("ABCD2345"), QStringLiteral("typed")),
                 QStringLiteral("ABCD2345"));
    }

    void inviteSection()
    {
        QVERIFY(showsInviteSection(false, QStringLiteral("ABCD2345")));
        QVERIFY(!showsInviteSection(true, QStringLiteral("ABCD2345")));
        // An empty code has nothing to copy, encode or send.
        QVERIFY(!showsInviteSection(false, QString()));
        QVERIFY(!showsInviteSection(false, std::nullopt));
    }

    void avatar_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::newRow("plain") << QStringLiteral("ada") << QStringLiteral("A");
        QTest::newRow("your zuv") << QStringLiteral("your zuv") << QStringLiteral("Y");
        // Upper-casing can lengthen the text: "ß" becomes "SS", so an initial may be two letters
        // and a layout cannot count on one.
        QTest::newRow("sharp s") << QStringLiteral("ßara") << QStringLiteral("SS");
        QTest::newRow("emoji") << QStringLiteral("🫶 Bo") << QStringLiteral("🫶");
        // The family is several emoji joined by zero-width joiners, eight UTF-16 units in all.
        // Taking the first unit or the first code point would break it up; the initial has to be
        // the whole visible character.
        QTest::newRow("family emoji")
            << QStringLiteral("👩‍👩‍👧x") << QStringLiteral("👩‍👩‍👧");
        QTest::newRow("empty") << QString() << QString();
    }

    void avatar()
    {
        QFETCH(QString, name);
        QFETCH(QString, initial);
        QCOMPARE(avatarInitial(name), initial);
    }

    // The partner's presence colours the dot only while the own connection is online. Otherwise
    // the tone is secondary, even if the last known presence is online or away.
    void statusTone_data()
    {
        QTest::addColumn<ConnectionStatus>("status");
        QTest::addColumn<PartnerPresence>("presence");
        QTest::addColumn<StatusDotTone>("tone");
        QTest::newRow("online, online")
            << ConnectionStatus::online << PartnerPresence::online << StatusDotTone::ok;
        QTest::newRow("online, away")
            << ConnectionStatus::online << PartnerPresence::away << StatusDotTone::amber;
        QTest::newRow("online, offline")
            << ConnectionStatus::online << PartnerPresence::offline << StatusDotTone::secondary;
        QTest::newRow("connecting, online")
            << ConnectionStatus::connecting << PartnerPresence::online << StatusDotTone::secondary;
        QTest::newRow("expired, away")
            << ConnectionStatus::expired << PartnerPresence::away << StatusDotTone::secondary;
        QTest::newRow("offline, online")
            << ConnectionStatus::offline << PartnerPresence::online << StatusDotTone::secondary;
    }

    void statusTone()
    {
        QFETCH(ConnectionStatus, status);
        QFETCH(PartnerPresence, presence);
        QFETCH(StatusDotTone, tone);
        QCOMPARE(partnerStatusTone(status, presence), tone);
    }

    // Comparing the whole list fixes the order and number of the styles as well as their titles,
    // so adding or moving a style means updating this expectation.
    void presenceStyles()
    {
        QStringList titles;
        for (const MenuBarPresenceStyle style : allPresenceStyles)
            titles.append(presenceStyleTitle(style));
        QCOMPARE(titles, (QStringList{u"Orbiting Buddy"_qs, u"Two-Heart Pair"_qs, u"Heart Aura"_qs}));
    }

    void pickedColours()
    {
        const InboxCustomPalette start = InboxCustomPalette::defaultPalette();
        // Transparency is dropped; the other slot stays.
        const auto second =
            paletteWithPickedColor(start, CustomInboxColorSlot::second, QColor(0, 128, 255, 40));
        // QVERIFY returns from the test on failure, so the dereferences below are reached only
        // with a value present.
        QVERIFY(second);
        QCOMPARE(second->first, start.first);
        QCOMPARE(second->second.red, 0.0);
        // The ends of the range map to exactly 0 and 1, but 128/255, about 0.50196, may be rounded
        // on the way through QColor. QCOMPARE's tolerance for doubles is far tighter than this
        // one.
        QVERIFY(std::abs(second->second.green - 128 / 255.0) < 1e-6);
        QCOMPARE(second->second.blue, 1.0);
        QCOMPARE(customInboxColor(*second, CustomInboxColorSlot::second).alpha(), 255);
        // Extended-range components are clamped into sRGB.
        const auto extended = paletteWithPickedColor(start, CustomInboxColorSlot::first,
                                                     QColor::fromRgbF(1.4f, -0.2f, 0.5f).toExtendedRgb());
        QVERIFY(extended);
        // Each component is limited on its own: 1.4 becomes 1, -0.2 becomes 0, and 0.5 passes
        // unchanged.
        QCOMPARE(extended->first, InboxCustomColor::clamped(1, 0, 0.5));
        QCOMPARE(extended->second, start.second);
        // A colour with no sRGB form is ignored.
        QCOMPARE(paletteWithPickedColor(start, CustomInboxColorSlot::first, QColor()), std::nullopt);
    }

    // Nothing queued means no warning. The count selects singular or plural; only the opening
    // words are checked, so the rest of the sentence can change freely.
    void signOutWarnings()
    {
        QCOMPARE(signOutWarning(0), std::nullopt);
        QVERIFY(signOutWarning(1)->startsWith(QStringLiteral("1 queued send is")));
        QVERIFY(signOutWarning(3)->startsWith(QStringLiteral("3 queued sends are")));
    }
};

// The guiless main creates a QCoreApplication, so the rules must work without a GUI application or
// a display. The moc include after it is needed because the Q_OBJECT class is defined in a source
// file rather than a header.
QTEST_GUILESS_MAIN(PairRulesTest)
#include "tst_pair_rules.moc"
