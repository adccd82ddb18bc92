// The pair screen's shape, each test on a computer of its own that never reaches a server: the screen is
// built once and set in place (the scroll position and the widgets stay), each card's padding is applied
// once, the header starts at the top of the section, disabled buttons look disabled, the wallpaper sheet
// covers the whole popover at its own size, and the form's fields are named by their captions.
#include "ScreenTestKit.h"

#include "screens/pair/ColorPanel.h"
#include "screens/pair/PairParts.h"
#include "screens/pair/WallpaperSettingsSheet.h"

#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>

#include <functional>

using namespace screentest;

namespace {

// Credentials for a server the socket cannot reach: the computer goes offline at once, without the network.
BackendCredentials offlineCredentials(std::optional<QString> room)
{
    return {QUrl(QStringLiteral("ftp://127.0.0.1")), std::move(room),         QStringLiteral("me"),
            QStringLiteral("me@example.org"),        QStringLiteral("token"), 4102444800000};
}

enum class Account { none, withoutRoom, paired };

// One computer with the pair section open, signed out, signed in without a room, or holding a room.
struct World
{
    explicit World(Account account)
    {
        if (account != Account::none)
            computer.keychain = offlineCredentials(
                account == Account::paired ? std::optional(QStringLiteral("ABCD2345")) : std::nullopt);
        screen = std::make_unique<Popover>(computer.start());
    }

    Computer computer;
    std::unique_ptr<Popover> screen;
};

// A widget's picture as the popover shows it.
QImage shown(QWidget* root, QWidget* widget)
{
    return root->grab(QRect(widget->mapTo(root, QPoint()), widget->size())).toImage();
}

// How far a picture's pixels lie from the colour of its top-left corner (the background, beside a rounded
// corner or before a text), summed.
double inkOf(const QImage& image)
{
    const QColor background = image.pixelColor(0, 0);
    double total = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            total += std::abs(pixel.red() - background.red()) + std::abs(pixel.green() - background.green()) +
                     std::abs(pixel.blue() - background.blue());
        }
    return total;
}

double meanLightness(const QImage& image, const QRect& area)
{
    double total = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            total += image.pixelColor(x, y).lightnessF();
    return total / (area.width() * area.height());
}

void typeInto(Popover& screen, const QString& field, const QString& text)
{
    auto* edit = screen.find<QLineEdit>(field);
    QVERIFY2(edit, qPrintable(field));
    QTest::keyClicks(edit, text);
}

// Brings a world to a place of the section, for the table rows.
using Setup = std::function<void(Popover& screen)>;

void registerForm(Popover& screen)
{
    QVERIFY(screen.click(QStringLiteral("chooseCreateAccount")));
}

void joinEntry(Popover& screen)
{
    QVERIFY(screen.click(QStringLiteral("joinInvite")));
}

void nothing(Popover&) {}

} // namespace

Q_DECLARE_METATYPE(Account)
Q_DECLARE_METATYPE(Setup)

class PairViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { setLook(ColorScheme::light); }

    void theScreenIsBuiltOnceAndSetInPlace()
    {
        World world(Account::withoutRoom);
        Popover& screen = *world.screen;
        QCOMPARE(screen.view()->stage(), PairStage::pairChoice());
        const QPointer<QWidget> area = screen.find(QStringLiteral("pairContent"));
        const QPointer<QWidget> start = screen.find(QStringLiteral("startPair"));
        QVERIFY(area && start);

        QVERIFY(screen.click(QStringLiteral("joinInvite")));
        QCOMPARE(screen.view()->stage(), PairStage::joinEntry());
        const QPointer<QLineEdit> field = screen.find<QLineEdit>(QStringLiteral("inviteField"));
        QVERIFY(field && field->hasFocus());
        QTest::keyClicks(field, QStringLiteral("abcd"));
        // A change of the model only sets what changed.
        world.computer.model->showToast(QStringLiteral("hello"), ToastMessage::Kind::success);
        QCOMPARE(screen.find<QLineEdit>(QStringLiteral("inviteField")), field.data());
        QCOMPARE(field->text(), QStringLiteral("abcd"));
        QCOMPARE(field->cursorPosition(), 4);

        QVERIFY(screen.click(QStringLiteral("pairBack")));
        QCOMPARE(screen.view()->stage(), PairStage::pairChoice());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The same page and controls as before, nothing thrown away.
        QVERIFY(area && start && field);
        QCOMPARE(screen.find(QStringLiteral("pairContent")), area.data());
        QCOMPARE(screen.find(QStringLiteral("startPair")), start.data());
        QVERIFY(screen.click(QStringLiteral("joinInvite")));
        QCOMPARE(screen.find<QLineEdit>(QStringLiteral("inviteField")), field.data());
        QCOMPARE(field->text(), QStringLiteral("abcd"));
    }

    void pickingCustomColoursKeepsTheScrollPosition()
    {
        World world(Account::paired);
        Popover& screen = *world.screen;
        QVERIFY(screen.find(QStringLiteral("pairedContent")));
        QVERIFY(screen.contentScrolls());
        auto* area = screen.find<QScrollArea>(QStringLiteral("pairContent"));
        QScrollBar* bar = area->verticalScrollBar();
        bar->setValue(bar->maximum());
        const int scrolled = bar->value();
        QVERIFY(scrolled > 0);
        QVERIFY(!screen.find(QStringLiteral("customColorWells")));

        QTest::keyClick(screen.find<QComboBox>(QStringLiteral("inboxColorPicker")), Qt::Key_End);
        QCOMPARE(world.computer.model->inboxColorScheme(), InboxColorScheme::custom);
        QCoreApplication::processEvents();
        QVERIFY(screen.find(QStringLiteral("customColorWells")));
        QCOMPARE(screen.find<QScrollArea>(QStringLiteral("pairContent")), area);
        QCOMPARE(bar->value(), scrolled);

        // A colour picked keeps it too.
        QVERIFY(screen.click(QStringLiteral("customColorFirst")));
        QTRY_VERIFY(screen.overlaySettled(QStringLiteral("colorPanel")));
        screen.find<ColorPanel>(QStringLiteral("colorPicker"))->pick(QColor(51, 102, 204));
        QCOMPARE(screen.find<QScrollArea>(QStringLiteral("pairContent")), area);
        QCOMPARE(bar->value(), scrolled);
    }

    void aCardsPaddingIsAppliedOnce_data()
    {
        QTest::addColumn<Account>("account");
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("inner");
        QTest::addColumn<int>("padding");
        QTest::newRow("join entry") << Account::withoutRoom << Setup(joinEntry) << "joinEntry"
                                    << "inviteField" << pair_metrics::cardPadding;
        QTest::newRow("account form") << Account::none << Setup(registerForm) << "accountForm"
                                      << "nameField" << pair_metrics::cardPadding;
        QTest::newRow("pair card") << Account::paired << Setup(nothing) << "pairCard"
                                   << "pairTitleLine" << pair_metrics::pairCardPadding;
        // The settings card's rows: the first one holds the menu-bar picker.
        QTest::newRow("settings card") << Account::paired << Setup(nothing) << "settingsCard"
                                       << "menuBarStylePicker" << pair_metrics::settingsCardPadding;
    }

    void aCardsPaddingIsAppliedOnce()
    {
        QFETCH(Account, account);
        QFETCH(Setup, setup);
        QFETCH(QString, card);
        QFETCH(QString, inner);
        QFETCH(int, padding);
        World world(account);
        Popover& screen = *world.screen;
        setup(screen);
        QWidget* frame = screen.find(card);
        QWidget* content = screen.find(inner);
        QVERIFY(frame && content);
        // A control sits in a row that spans the card's column.
        while (content->parentWidget() != frame)
            content = content->parentWidget();
        const QPoint at = content->mapTo(frame, QPoint());
        QCOMPARE(at.x(), padding);
        QCOMPARE(frame->width() - at.x() - content->width(), padding);
    }

    void theHeaderStartsAtTheTopOfTheSection()
    {
        World world(Account::none);
        Popover& screen = *world.screen;
        PairView* view = screen.view();
        // The popover's root spaces the section from its own header; the pair header adds nothing above. Its
        // title block is its tallest item, so the title's top is the section's top.
        QCOMPARE(screen.find(QStringLiteral("pairHeader"))->mapTo(view, QPoint()).y(), 0);
        QCOMPARE(screen.find(QStringLiteral("pairTitle"))->mapTo(view, QPoint()).y(), 0);
    }

    void disabledButtonsLookDisabled_data()
    {
        QTest::addColumn<Account>("account");
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QString>("button");
        QTest::addColumn<Setup>("enable");
        // No update feed in this build: nothing to check, and it shows. Its enabled look is a feed's.
        QTest::newRow("check for updates")
            << Account::none << Setup(nothing) << "updatesButton"
            << Setup([](Popover& screen) { screen.find(QStringLiteral("updatesButton"))->setEnabled(true); });
        // Five characters of the twelve a new account needs.
        QTest::newRow("create account") << Account::none << Setup([](Popover& screen) {
            registerForm(screen);
            typeInto(screen, QStringLiteral("nameField"), QStringLiteral("Ada"));
            typeInto(screen, QStringLiteral("emailField"), QStringLiteral("ada@example.org"));
            typeInto(screen, QStringLiteral("passwordField"), QStringLiteral("12345"));
        }) << "accountSubmit" << Setup([](Popover& screen) {
            typeInto(screen, QStringLiteral("passwordField"), QStringLiteral("6789012"));
        });
        // Nothing typed yet.
        QTest::newRow("review invite")
            << Account::withoutRoom << Setup(joinEntry) << "reviewInvite" << Setup([](Popover& screen) {
                   typeInto(screen, QStringLiteral("inviteField"), QStringLiteral("ABCD2345"));
               });
    }

    void disabledButtonsLookDisabled()
    {
        QFETCH(Account, account);
        QFETCH(Setup, setup);
        QFETCH(QString, button);
        QFETCH(Setup, enable);
        World world(account);
        Popover& screen = *world.screen;
        setup(screen);
        auto* control = screen.find<QAbstractButton>(button);
        QVERIFY(control);
        QVERIFY(!control->isEnabled());
        const QImage disabled = shown(screen.root.get(), control);
        enable(screen);
        QVERIFY(control->isEnabled());
        const QImage enabled = shown(screen.root.get(), control);
        QCOMPARE(disabled.size(), enabled.size());
        // The same button, faint: its ink stands far less apart from what is behind it.
        QVERIFY2(inkOf(disabled) < 0.6 * inkOf(enabled),
                 qPrintable(QStringLiteral("%1 against %2").arg(inkOf(disabled)).arg(inkOf(enabled))));
        QVERIFY(inkOf(disabled) > 0.2 * inkOf(enabled));
        QVERIFY(
            disabled.save(artifactDir() + QStringLiteral("/disabled-") + button + QStringLiteral(".png")));
        QVERIFY(enabled.save(artifactDir() + QStringLiteral("/enabled-") + button + QStringLiteral(".png")));
    }

    void theWallpaperSheetCoversThePopover()
    {
        World world(Account::paired);
        Popover& screen = *world.screen;
        QWidget* root = screen.root.get();
        const QRect popoverHeader(0, 0, root->width(), PopoverRoot::headerPadding.top() + 40);
        // Measured without a focus ring in the header: closing the sheet gives the focus back to its button.
        if (QWidget* focused = QApplication::focusWidget())
            focused->clearFocus();
        const double before = meanLightness(root->grab().toImage(), popoverHeader);

        QVERIFY(screen.click(QStringLiteral("settingsWallpaper")));
        QTRY_VERIFY(screen.overlaySettled(QStringLiteral("wallpaperSheet")));
        QWidget* sheet = screen.find(QStringLiteral("wallpaperSheet"));
        QCOMPARE(sheet->size(), wallpaper_sheet::size);
        const QPoint at = sheet->mapTo(root, QPoint());
        QCOMPARE(at.x(), (root->width() - wallpaper_sheet::size.width()) / 2);
        QCOMPARE(at.y(), (root->height() - wallpaper_sheet::size.height()) / 2);
        // The popover's own header, above the sheet, lies under the backdrop too.
        QVERIFY(popoverHeader.bottom() < at.y());
        const double under = meanLightness(root->grab().toImage(), popoverHeader);
        QVERIFY2(under < before * 0.85, qPrintable(QStringLiteral("%1 then %2").arg(before).arg(under)));

        QVERIFY(screen.click(QStringLiteral("wallpaperDone")));
        QTRY_VERIFY(!screen.view()->overlays()->isPresenting());
        QCOMPARE(meanLightness(root->grab().toImage(), popoverHeader), before);

        // A question covers only the section: the popover's header stays as it was.
        QVERIFY(screen.click(QStringLiteral("settingsDeletePair")));
        QTRY_VERIFY(screen.overlaySettled(QStringLiteral("unpairDialog")));
        QCOMPARE(meanLightness(root->grab().toImage(), popoverHeader), before);
        QVERIFY(screen.click(QStringLiteral("cancelAction")));
        QTRY_VERIFY(!screen.view()->overlays()->isPresenting());
    }

    void theWallpaperTilesFollowTheChoiceInPlace()
    {
        World world(Account::paired);
        Popover& screen = *world.screen;
        QVERIFY(screen.click(QStringLiteral("settingsWallpaper")));
        QTRY_VERIFY(screen.overlaySettled(QStringLiteral("wallpaperSheet")));
        const QPointer<WallpaperTile> classic =
            screen.find<WallpaperTile>(QStringLiteral("wallpaperTile-zuvClassic"));
        const QPointer<WallpaperTile> starglow =
            screen.find<WallpaperTile>(QStringLiteral("wallpaperTile-starglow"));
        QVERIFY(classic && starglow && classic->isSelected() && !starglow->isSelected());
        // No photo stored: its tile waits hidden.
        QVERIFY(!screen.find(QStringLiteral("wallpaperTile-photo")));

        QTest::mouseClick(starglow, Qt::LeftButton);
        QCOMPARE(world.computer.model->wallpaperSelection(), WallpaperChoice::starglow);
        world.computer.model->chooseWallpaper(WallpaperChoice::daydream);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(classic && starglow);
        QVERIFY(!classic->isSelected() && !starglow->isSelected());
        QVERIFY(screen.find<WallpaperTile>(QStringLiteral("wallpaperTile-daydream"))->isSelected());
        QCOMPARE(starglow->accessibleDescription(), QStringLiteral("Not selected"));
    }

    void leavingTheSectionClosesItsSheets()
    {
        World world(Account::paired);
        Popover& screen = *world.screen;
        QVERIFY(screen.click(QStringLiteral("settingsWallpaper")));
        QTRY_VERIFY(screen.overlaySettled(QStringLiteral("wallpaperSheet")));
        world.computer.model->setSelectedSection(AppSection::home);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!screen.find(QStringLiteral("wallpaperSheet")));
        QVERIFY(!screen.find(QStringLiteral("pairOverlays")));
    }

    void tabFollowsTheReadingOrder()
    {
        World world(Account::none);
        Popover& screen = *world.screen;
        screen.find(QStringLiteral("pairBack"))->setFocus(Qt::TabFocusReason);
        // Header, content, footer; the scroll view around the content is no stop of its own, and the update
        // check without a feed is skipped.
        QStringList visited;
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited.append(QApplication::focusWidget()->objectName());
        }
        QCOMPARE(visited, (QStringList{u"chooseCreateAccount"_qs, u"chooseSignIn"_qs, u"quitButton"_qs}));
    }

    void theFormsFieldsAreNamedByTheirCaptions()
    {
        World world(Account::none);
        Popover& screen = *world.screen;
        registerForm(screen);
        const auto name = [&](const QString& field) {
            return QAccessible::queryAccessibleInterface(screen.find(field))->text(QAccessible::Name);
        };
        QCOMPARE(name(QStringLiteral("nameField")), QStringLiteral("YOUR NAME"));
        QCOMPARE(name(QStringLiteral("emailField")), QStringLiteral("EMAIL"));
        QCOMPARE(name(QStringLiteral("passwordField")), QStringLiteral("PASSWORD"));
        // The hint under the password describes it, in the form's mode.
        QCOMPARE(QAccessible::queryAccessibleInterface(screen.find(QStringLiteral("passwordField")))
                     ->text(QAccessible::Description),
                 QStringLiteral("Use 12–128 characters."));
    }

    void aKeyringThatCannotBeReadIsSaidUnderTheHeader()
    {
        Computer computer;
        computer.keychainReadProblem = CredentialsReadProblem{CredentialsReadProblem::Kind::locked, {}};
        Popover screen(computer.start());
        QCOMPARE(screen.view()->shownContent(), PairContent::onboarding);
        const QPointer<QLabel> notice = screen.find<QLabel>(QStringLiteral("pairSafetyNotice"));
        QVERIFY(notice);
        QVERIFY2(
            notice->text().startsWith(QLatin1String("Twinkell could not open your keyring: it is locked.")),
            qPrintable(notice->text()));
        // Between the header and the form.
        QVERIFY(notice->mapTo(screen.root.get(), QPoint()).y() >
                screen.find(QStringLiteral("pairHeader"))->mapTo(screen.root.get(), QPoint()).y());
        QVERIFY(notice->mapTo(screen.root.get(), QPoint()).y() <
                screen.find(QStringLiteral("pairContent"))->mapTo(screen.root.get(), QPoint()).y());
        // Drawn in the colour that asks for attention.
        const QImage picture = shown(screen.root.get(), notice);
        bool reddish = false;
        for (int y = 0; y < picture.height() && !reddish; ++y)
            for (int x = 0; x < picture.width() && !reddish; ++x) {
                const QColor pixel = picture.pixelColor(x, y);
                reddish = pixel.red() > pixel.green() + 60 && pixel.red() > pixel.blue() + 60;
            }
        QVERIFY(reddish);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(notice);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Notice"));
        QCOMPARE(accessible->text(QAccessible::Description), notice->text());
        snapshot(screen.root.get(), QStringLiteral("pair-keyring-notice"));

        // The keyring opens, and holds no session after all: the notice goes; the form stays.
        computer.credentialsStore->readProblem.reset();
        computer.credentialsStore->announceAvailabilityChange();
        QTRY_VERIFY(notice && !notice->isVisible());
        QCOMPARE(screen.view()->shownContent(), PairContent::onboarding);
    }
};

QTEST_MAIN(PairViewTest)
#include "tst_pair_view.moc"
