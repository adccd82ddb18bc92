// The paired screen's settings driven with clicks and keys: the menu-bar style, the inbox colours with the
// custom wells, notifications (refused, then granted), the wallpaper sheet with a photo chosen, replaced and
// removed; everything read back after the model restarts. Also the invite section's edge cases: an empty
// room code and a clipboard that refuses the text.
#include "ScreenTestKit.h"

#include "TestBackendProcess.h"
#include "domain/rules/ZuvInvite.h"
#include "platform/updates/UpdateService.h"
#include "screens/pair/ColorPanel.h"
#include "screens/pair/PairParts.h"
#include "screens/pair/WallpaperSettingsSheet.h"

#include <QAccessible>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cmath>

using namespace screentest;

namespace {

// In milliseconds. Used with the _WITH_TIMEOUT macros where a wait may need the backend; the plain
// QTRY macros give up after Qt's default of five seconds.
constexpr int networkWaitMs = 15000;

// Writes a one-colour picture into the temporary directory and returns its path, or an empty
// string when saving fails. The file format follows the suffix of the name, so "coral.png" becomes
// a PNG.
QString writePicture(const QTemporaryDir& dir, const QString& name, const QColor& color)
{
    // A QImage made from a size starts with undefined pixels, so the fill has to come before the
    // save. RGB32 has no alpha: the file holds opaque colour only.
    QImage picture(320, 200, QImage::Format_RGB32);
    picture.fill(color);
    const QString path = dir.filePath(name);
    return picture.save(path) ? path : QString();
}

// Colours go through single-precision components on the way: equal to a millionth.
bool sameColor(const InboxCustomColor& color, double red, double green, double blue)
{
    // The tolerance absorbs rounding but still separates neighbouring 8-bit colours: 0.2 in single
    // precision is off by about 3e-9, while 51/255 and 52/255 are about 0.0039 apart.
    return std::abs(color.red - red) < 1e-6 && std::abs(color.green - green) < 1e-6 &&
           std::abs(color.blue - blue) < 1e-6;
}

// Collects the entries in index order, so a comparison with an expected list also checks their
// order, which the Up, Down, Home and End keys in these tests depend on.
QStringList itemTexts(const QComboBox* box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts.append(box->itemText(i));
    return texts;
}

} // namespace

// The slots run in the order they are declared and share one backend, one computer and one
// popover. Settings left by one slot are what a later one reads: everythingSurvivesARestart
// expects the values set by menuBarStyle, inboxColours, notifications and wallpaperSheet, so it
// cannot run alone, and moving or reordering slots changes the results. The last two slots build a
// Computer of their own and share only the backend and its pair.
class PairSettingsTest : public QObject
{
    Q_OBJECT

    TestBackendProcess backend;
    TestPair pair;
    // Declared before the popover, which is built on this computer's model: members are destroyed
    // in reverse order, so the popover goes first even when cleanup did not reset it.
    std::unique_ptr<Computer> computer;
    std::unique_ptr<Popover> screen;
    // Lives as long as the test object, so a photo written in one slot keeps its file until the
    // whole run ends.
    QTemporaryDir pictures;

    // Looks the sheet up by name on each call instead of keeping a pointer, because it is opened
    // and closed several times. Null while it is not on screen.
    WallpaperSettingsSheet* sheet()
    {
        return screen->find<WallpaperSettingsSheet>(QStringLiteral("wallpaperSheet"));
    }
    // Gives -1 without a sheet, so a polling comparison simply sees a wrong count instead of
    // reaching visibleTiles, which dereferences the sheet.
    int tileCount() { return sheet() ? int(visibleTiles().size()) : -1; }
    // Needs an open sheet. isVisibleTo asks about the tile relative to the sheet, so tiles hidden
    // inside it are left out whatever the state of the widgets around the sheet.
    QList<WallpaperTile*> visibleTiles()
    {
        QList<WallpaperTile*> shown;
        for (WallpaperTile* tile : sheet()->tiles())
            if (tile->isVisibleTo(sheet()))
                shown.append(tile);
        return shown;
    }
    // True when the sheet itself or a widget inside it has the focus. With no focused widget, or
    // no sheet, the answer is false.
    bool focusInSheet()
    {
        QWidget* focused = QApplication::focusWidget();
        return sheet() && (focused == sheet() || sheet()->isAncestorOf(focused));
    }
    // Finds the visible tile for a choice, or null. Selecting replaces tiles, so callers ask again
    // after each click rather than holding the pointer.
    WallpaperTile* tile(WallpaperChoice choice)
    {
        for (WallpaperTile* tile : visibleTiles())
            if (tile->choice() == choice)
                return tile;
        return nullptr;
    }

private Q_SLOTS:
    // Prepares what the other slots share. When a check fails here, Qt Test skips the test slots,
    // so they may rely on a paired, connected model and an open popover.
    void initTestCase()
    {
        QVERIFY2(startServer(backend), qPrintable(backend.errorString()));
        setLook(ColorScheme::light);
        pair = backend.makePair(QStringLiteral("Ada"), QStringLiteral("Bo"));
        QVERIFY(pair.creator.isValid() && pair.partner.isValid());
        computer = std::make_unique<Computer>(QDateTime::currentDateTimeUtc());
        // The desktop refuses notifications to begin with; notifications() sees the refusal first
        // and grants the permission itself.
        computer->grantsNotifications = false;
        startConnected(*computer, backend, pair.creator, pair.roomCode);
        screen = std::make_unique<Popover>(*computer->model);
        QVERIFY(screen->find(QStringLiteral("pairedContent")));
    }

    // Tears down against the order of creation: the popover uses the model, and the model talks to
    // the backend, so the server stops last. A server that does not stop cleanly fails the run.
    void cleanupTestCase()
    {
        screen.reset();
        computer.reset();
        QVERIFY(backend.stop());
    }

    // Qt Test calls this before the slot of the same name and then runs that slot once for each
    // row, here twice. The strings are object names and visible captions.
    void pickersAreLabelledByTheirCaptions_data()
    {
        QTest::addColumn<QString>("picker");
        QTest::addColumn<QString>("caption");
        QTest::newRow("tray style") << "menuBarStylePicker"
                                    << "Tray style";
        QTest::newRow("row colours") << "inboxColorPicker"
                                     << "Inbox & sent colors";
    }

    // A screen reader on this desktop names a picker by the label that labels it (its own name is the value
    // it shows): each picker is labelled by its caption, and the value stays its value.
    void pickersAreLabelledByTheirCaptions()
    {
        QFETCH(QString, picker);
        QFETCH(QString, caption);
        auto* box = screen->find<QComboBox>(picker);
        QVERIFY(box);
        // The interface belongs to Qt's accessibility cache and must not be deleted here.
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(box);
        QStringList labels;
        for (const auto& [label, relation] : control->relations(QAccessible::Label))
            labels << label->text(QAccessible::Name);
        // Comparing whole lists also rejects a picker with no label, or with a second one beside
        // its caption.
        QCOMPARE(labels, QStringList{caption});
        QCOMPARE(control->text(QAccessible::Value), box->currentText());
    }

    // The two initials over "Ada + Bo" say nothing more: they are not in the tree as nameless parts.
    void theAvatarsAreLeftOutOfTheTree()
    {
        QWidget* avatars = screen->find(QStringLiteral("pairAvatars"));
        QVERIFY(avatars);
        QAccessibleInterface* picture = QAccessible::queryAccessibleInterface(avatars);
        // Querying the widget directly still gives an interface, so its absence has to be shown in
        // three ways: it reports itself invisible, it has no children, and its parent does not
        // count it among its own, which is what the index -1 means.
        QVERIFY(picture->state().invisible);
        QCOMPARE(picture->childCount(), 0);
        QCOMPARE(picture->parent()->indexOfChild(picture), -1);
        QCOMPARE(screen->find<QLabel>(QStringLiteral("pairTitleLine"))->text(), QStringLiteral("Ada + Bo"));
    }

    void menuBarStyle()
    {
        auto* picker = screen->find<QComboBox>(QStringLiteral("menuBarStylePicker"));
        QVERIFY(picker);
        QCOMPARE(itemTexts(picker),
                 (QStringList{u"Orbiting Buddy"_qs, u"Two-Heart Pair"_qs, u"Heart Aura"_qs}));
        QCOMPARE(picker->currentText(), QStringLiteral("Orbiting Buddy"));
        // One step down from index 0 reaches index 1, which is why the starting entry is checked
        // first: from another entry the same key would land on another style.
        QTest::keyClick(picker, Qt::Key_Down);
        QCOMPARE(computer->model->menuBarPresenceStyle(), MenuBarPresenceStyle::twoHeartPair);
        // The stored form is a name of its own, not the text shown in the picker. The restart test
        // reads this setting back.
        QCOMPARE(computer->defaults.string(QStringLiteral("menuBarPresenceStyle")),
                 QStringLiteral("twoHeartPair"));
    }

    void inboxColours()
    {
        auto* picker = screen->find<QComboBox>(QStringLiteral("inboxColorPicker"));
        QCOMPARE(itemTexts(picker), (QStringList{u"Zuv Classic"_qs, u"Sunset"_qs, u"Ocean"_qs, u"Meadow"_qs,
                                                 u"Transparent"_qs, u"Custom"_qs}));
        QVERIFY(!screen->find(QStringLiteral("customColorWells")));
        // End selects the last entry, so this relies on Custom staying last in the list compared
        // above.
        QTest::keyClick(picker, Qt::Key_End);
        QCOMPARE(computer->model->inboxColorScheme(), InboxColorScheme::custom);
        QTRY_VERIFY(screen->find(QStringLiteral("customColorWells")));

        // The first well: a colour picked with transparency is stored opaque; the second stays.
        const InboxCustomPalette before = computer->model->inboxCustomPalette();
        QVERIFY(screen->click(QStringLiteral("customColorFirst")));
        QTRY_VERIFY(screen->overlaySettled(QStringLiteral("colorPanel")));
        auto* colours = screen->find<ColorPanel>(QStringLiteral("colorPicker"));
        QVERIFY(colours);
        // A colour with transparency, as a colour source may give it.
        colours->pick(QColor(51, 102, 204, 90));
        // The channels are stored as picked, not scaled by the alpha: 51/255 = 0.2, 102/255 = 0.4
        // and 204/255 = 0.8, while red multiplied by 90/255 would be about 0.07.
        QVERIFY(sameColor(computer->model->inboxCustomPalette().first, 0.2, 0.4, 0.8));
        QCOMPARE(computer->model->inboxCustomPalette().second, before.second);
        QVERIFY(computer->defaults.data(QStringLiteral("inboxCustomPalette-v1")).has_value());
        // The scheme and the palette have separate keys, which lets the palette outlive a change
        // of scheme.
        QCOMPARE(computer->defaults.string(QStringLiteral("inboxColorScheme-v1")), QStringLiteral("custom"));
        // Read as a Qt property, so the check does not depend on the widget class of the well.
        QCOMPARE(screen->find<QWidget>(QStringLiteral("customColorFirst"))->property("text").toString(),
                 QStringLiteral("First"));
        snapshot(screen->root.get(), QStringLiteral("12a-custom-colour-panel"));
        // A typed value, and a swatch clicked, for the second colour.
        QVERIFY(screen->click(QStringLiteral("colorPanelDone")));
        // The first panel has to be gone before the second well is clicked; otherwise the next
        // wait could be met by the old panel, and the typed value would go to the first colour.
        QTRY_VERIFY(!screen->find(QStringLiteral("colorPanel")));
        QVERIFY(screen->click(QStringLiteral("customColorSecond")));
        QTRY_VERIFY(screen->overlaySettled(QStringLiteral("colorPanel")));
        auto* hex = screen->find<QLineEdit>(QStringLiteral("colorHex"));
        // With the old value selected, typing replaces it instead of adding to it.
        hex->selectAll();
        QTest::keyClicks(hex, QStringLiteral("33cc66"));
        QTest::keyClick(hex, Qt::Key_Return);
        // Hex 33, cc and 66 are 51, 204 and 102, which gives 0.2, 0.8 and 0.4. This entry is lower
        // case without a hash sign; the later one is upper case with it and has to give the same
        // colour.
        QVERIFY(sameColor(computer->model->inboxCustomPalette().second, 0.2, 0.8, 0.4));
        QVERIFY(sameColor(computer->model->inboxCustomPalette().first, 0.2, 0.4, 0.8));
        // The panel stays open after a swatch, so the field found above is still usable. The
        // swatch also moves the colour away from 33cc66, so typing it again has a change to prove.
        QVERIFY(screen->click(QStringLiteral("swatch-0")));
        const QColor firstSwatch = colorPanelSwatches().first();
        QVERIFY(sameColor(computer->model->inboxCustomPalette().second, firstSwatch.redF(),
                          firstSwatch.greenF(), firstSwatch.blueF()));
        hex->selectAll();
        QTest::keyClicks(hex, QStringLiteral("#33CC66"));
        QTest::keyClick(hex, Qt::Key_Return);
        QVERIFY(sameColor(computer->model->inboxCustomPalette().second, 0.2, 0.8, 0.4));
        QVERIFY(screen->click(QStringLiteral("colorPanelDone")));
        QTRY_VERIFY(!screen->find(QStringLiteral("colorPanel")));
        // The picture once the panel has faded out entirely.
        QTRY_VERIFY(!screen->view()->overlays()->isPresenting());
        snapshot(screen->root.get(), QStringLiteral("12-settings-custom-colours"));

        // Another scheme hides the wells and keeps the palette for later.
        picker = screen->find<QComboBox>(QStringLiteral("inboxColorPicker"));
        // Home selects index 0, Zuv Classic.
        QTest::keyClick(picker, Qt::Key_Home);
        QCOMPARE(computer->model->inboxColorScheme(), InboxColorScheme::zuvClassic);
        QTRY_VERIFY(!screen->find(QStringLiteral("customColorWells")));
        QVERIFY(sameColor(computer->model->inboxCustomPalette().first, 0.2, 0.4, 0.8));
        // Back to Custom, because the restart test expects this scheme together with the two
        // colours set here.
        QTest::keyClick(screen->find<QComboBox>(QStringLiteral("inboxColorPicker")), Qt::Key_End);
        QCOMPARE(computer->model->inboxColorScheme(), InboxColorScheme::custom);
    }

    void notifications()
    {
        auto* toggle = screen->find<SwitchView>(QStringLiteral("notificationToggle"));
        QVERIFY(toggle && !toggle->isOn());
        QVERIFY(screen->click(QStringLiteral("notificationToggle")));
        // The answer to the permission request may come later than the click, so the toast is
        // polled. Once it is there, the model and the switch can be checked directly: both have to
        // be off still.
        QTRY_COMPARE(toastText(*computer->model),
                     QStringLiteral("Notifications are disabled in the desktop's settings"));
        QVERIFY(!computer->model->notificationsEnabled());
        QVERIFY(!screen->find<SwitchView>(QStringLiteral("notificationToggle"))->isOn());

        computer->notifications->grantsAuthorization = true;
        QVERIFY(screen->click(QStringLiteral("notificationToggle")));
        QTRY_COMPARE(toastText(*computer->model), QStringLiteral("Notifications are on"));
        QTRY_VERIFY(screen->find<SwitchView>(QStringLiteral("notificationToggle"))->isOn());
        QCOMPARE(computer->defaults.boolean(QStringLiteral("notifications-enabled-v1")), true);

        // Off at once, without a toast.
        const QUuid shown = computer->model->toast()->id;
        QVERIFY(screen->click(QStringLiteral("notificationToggle")));
        QVERIFY(!computer->model->notificationsEnabled());
        QCOMPARE(computer->model->toast()->id, shown);
        QTRY_VERIFY(!screen->find<SwitchView>(QStringLiteral("notificationToggle"))->isOn());
        // Left switched on for the restart test.
        QVERIFY(screen->click(QStringLiteral("notificationToggle")));
        QTRY_VERIFY(computer->model->notificationsEnabled());
    }

    void pickersAndScrollBarFollowTheLook()
    {
        // The platform's own palette stays light here: the controls take the popover's look themselves.
        const auto lightness = [](QWidget* widget) {
            const QImage picture = widget->grab().toImage();
            double sum = 0;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    sum += picture.pixelColor(x, y).lightnessF();
            return sum / (picture.width() * picture.height());
        };
        const QList<QWidget*> controls{
            screen->find<QComboBox>(QStringLiteral("menuBarStylePicker")),
            screen->find<QComboBox>(QStringLiteral("inboxColorPicker")),
            screen->find<QScrollArea>(QStringLiteral("pairContent"))->verticalScrollBar()};
        for (QWidget* control : controls) {
            QVERIFY(control && control->isVisible());
            setLook(ColorScheme::dark);
            // The two limits leave a gap, so a control that ignores the look fails at least one of
            // them: a constant 0.9 fails here, a constant 0.1 fails the light check, and 0.5 fails
            // both.
            QVERIFY2(lightness(control) < 0.4, qPrintable(control->objectName()));
            // Each round ends in the light look, the one initTestCase set and the following slots
            // continue with.
            setLook(ColorScheme::light);
            QVERIFY2(lightness(control) > 0.6, qPrintable(control->objectName()));
        }
    }

    void reconnectNow()
    {
        // The socket has to be online before it is dropped, and seen offline before the click.
        // Without the second wait, the final check could be met by the old connection.
        QTRY_VERIFY_WITH_TIMEOUT(computer->model->isSocketOnline(), networkWaitMs);
        QVERIFY(dropConnections(backend, pair.creator.id));
        QTRY_VERIFY_WITH_TIMEOUT(!computer->model->isSocketOnline(), networkWaitMs);
        // The automatic retry waits on its (manual) timer; the row reconnects at once.
        QVERIFY(screen->click(QStringLiteral("settingsReconnect")));
        QTRY_VERIFY_WITH_TIMEOUT(computer->model->isSocketOnline(), networkWaitMs);
    }

    void wallpaperSheet()
    {
        QVERIFY(screen->click(QStringLiteral("settingsWallpaper")));
        QTRY_VERIFY(screen->overlaySettled(QStringLiteral("wallpaperSheet")));
        // Six tiles are the built-in designs; a photo adds a seventh, which is how the later
        // counts tell whether one is stored.
        QCOMPARE(tileCount(), 6);
        QVERIFY(!screen->find(QStringLiteral("wallpaperRemovePhoto")));
        QCOMPARE(screen->find<QAbstractButton>(QStringLiteral("wallpaperPhotoButton"))->text(),
                 QStringLiteral("Choose a photo…"));
        QVERIFY(tile(WallpaperChoice::zuvClassic)->isSelected());
        QCOMPARE(tile(WallpaperChoice::sweethearts)->accessibleDescription(), QStringLiteral("Not selected"));

        QTest::mouseClick(tile(WallpaperChoice::sweethearts), Qt::LeftButton);
        QCOMPARE(computer->model->wallpaperSelection(), WallpaperChoice::sweethearts);
        // The null check comes first because the tile is looked up on each poll and may be missing
        // while the tiles are being replaced.
        QTRY_VERIFY(tile(WallpaperChoice::sweethearts) && tile(WallpaperChoice::sweethearts)->isSelected());
        QCOMPARE(tile(WallpaperChoice::sweethearts)->accessibleDescription(), QStringLiteral("Selected"));
        QVERIFY(!tile(WallpaperChoice::zuvClassic)->isSelected());
        // The clicked tile gave way to a new one: the focus stays in the sheet, not passed on like a Tab
        // press to a button outside it.
        QVERIFY(focusInSheet());

        // A cancelled choice changes nothing and says nothing.
        const std::optional<ToastMessage> toastBefore = computer->model->toast();
        // An empty optional stands for a picker closed without a choice, unlike a path to an
        // unusable file, which is tried next.
        screen->pickedPhoto.reset();
        QVERIFY(screen->click(QStringLiteral("wallpaperPhotoButton")));
        QCOMPARE(computer->model->toast(), toastBefore);
        QCOMPARE(tileCount(), 6);

        // A file that is no picture.
        const QString notAPicture = pictures.filePath(QStringLiteral("notes.txt"));
        QFile text(notAPicture);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a picture");
        // Closing writes the buffered bytes to disk before the click has the file read.
        text.close();
        screen->pickedPhoto = notAPicture;
        QVERIFY(screen->click(QStringLiteral("wallpaperPhotoButton")));
        QTRY_COMPARE(toastText(*computer->model), QStringLiteral("That file is not a supported picture."));
        QCOMPARE(computer->model->wallpaperSelection(), WallpaperChoice::sweethearts);

        // A photo: a seventh tile, selected.
        screen->pickedPhoto = writePicture(pictures, QStringLiteral("coral.png"), QColor(240, 90, 110));
        QVERIFY(screen->click(QStringLiteral("wallpaperPhotoButton")));
        QTRY_COMPARE_WITH_TIMEOUT(toastText(*computer->model), QStringLiteral("Wallpaper updated"),
                                  networkWaitMs);
        QTRY_COMPARE(tileCount(), 7);
        QVERIFY(tile(WallpaperChoice::photo)->isSelected());
        QCOMPARE(tile(WallpaperChoice::photo)->text(), QStringLiteral("Your Photo"));
        QCOMPARE(screen->find<QAbstractButton>(QStringLiteral("wallpaperPhotoButton"))->text(),
                 QStringLiteral("Replace photo…"));
        QVERIFY(screen->find(QStringLiteral("wallpaperRemovePhoto")));
        QVERIFY(focusInSheet());
        snapshot(screen->root.get(), QStringLiteral("13-wallpaper-sheet"));

        // Replaced by another.
        const QImage first = computer->model->wallpaperPhotoImage();
        screen->pickedPhoto = writePicture(pictures, QStringLiteral("mint.png"), QColor(50, 180, 130));
        computer->timers.advance(3s);
        QVERIFY(screen->click(QStringLiteral("wallpaperPhotoButton")));
        // Neither the toast text nor the selection would show the replacement, since both could be
        // left from the first photo. QImage compares pixel contents, so only a different picture
        // ends this wait.
        QTRY_VERIFY_WITH_TIMEOUT(computer->model->wallpaperPhotoImage() != first, networkWaitMs);
        QCOMPARE(computer->model->wallpaperSelection(), WallpaperChoice::photo);

        // Return closes the sheet.
        sheet()->setFocus();
        QTest::keyClick(sheet(), Qt::Key_Return);
        QTRY_VERIFY(!screen->find(QStringLiteral("wallpaperSheet")));
        // The focus goes back to the control that opened the sheet, not on to the next button.
        QCOMPARE(QApplication::focusWidget(), screen->find(QStringLiteral("settingsWallpaper")));
    }

    void everythingSurvivesARestart()
    {
        // The popover was built on the model that restart replaces, so it has to go first. A new
        // one is made below, once the settings have been read from the model itself.
        screen.reset();
        AppModel& model = computer->restart();
        QCOMPARE(model.menuBarPresenceStyle(), MenuBarPresenceStyle::twoHeartPair);
        QCOMPARE(model.inboxColorScheme(), InboxColorScheme::custom);
        // These are the last values set in inboxColours: the picked first colour and the hex value
        // typed after the swatch.
        QVERIFY(sameColor(model.inboxCustomPalette().first, 0.2, 0.4, 0.8));
        QVERIFY(sameColor(model.inboxCustomPalette().second, 0.2, 0.8, 0.4));
        QVERIFY(model.notificationsEnabled());
        QCOMPARE(model.wallpaperSelection(), WallpaperChoice::photo);
        QVERIFY(!model.wallpaperPhotoImage().isNull());

        screen = std::make_unique<Popover>(model);
        QCOMPARE(screen->find<QComboBox>(QStringLiteral("menuBarStylePicker"))->currentText(),
                 QStringLiteral("Two-Heart Pair"));
        QCOMPARE(screen->find<QComboBox>(QStringLiteral("inboxColorPicker"))->currentText(),
                 QStringLiteral("Custom"));
        QVERIFY(screen->find(QStringLiteral("customColorWells")));
        QVERIFY(screen->find<SwitchView>(QStringLiteral("notificationToggle"))->isOn());

        // Removing the selected photo falls back to the classic design.
        screen->view()->showWallpaperSettings();
        QTRY_VERIFY(screen->overlaySettled(QStringLiteral("wallpaperSheet")));
        QCOMPARE(tileCount(), 7);
        QVERIFY(screen->click(QStringLiteral("wallpaperRemovePhoto")));
        QCOMPARE(toastText(model), QStringLiteral("Photo wallpaper removed"));
        QCOMPARE(model.wallpaperSelection(), WallpaperChoice::zuvClassic);
        QTRY_COMPARE(tileCount(), 6);
        QVERIFY(!screen->find(QStringLiteral("wallpaperRemovePhoto")));
        QTest::mouseClick(tile(WallpaperChoice::starglow), Qt::LeftButton);

        // Removing a photo that is not the chosen wallpaper keeps the chosen design.
        screen->pickedPhoto = writePicture(pictures, QStringLiteral("plum.png"), QColor(97, 41, 87));
        QVERIFY(screen->click(QStringLiteral("wallpaperPhotoButton")));
        QTRY_COMPARE_WITH_TIMEOUT(tileCount(), 7, networkWaitMs);
        // Adding a photo selects it, so a design has to be chosen again before the removal. It is
        // deliberately not Zuv Classic: that is the fallback after removing a selected photo, and
        // a wrong fallback would then look like a kept choice.
        QTest::mouseClick(tile(WallpaperChoice::starglow), Qt::LeftButton);
        QCOMPARE(model.wallpaperSelection(), WallpaperChoice::starglow);
        QVERIFY(screen->click(QStringLiteral("wallpaperRemovePhoto")));
        QCOMPARE(model.wallpaperSelection(), WallpaperChoice::starglow);
        QTRY_COMPARE(tileCount(), 6);

        // The popover goes before its model once more and is not rebuilt; the slots after this one
        // create their own views.
        screen.reset();
        AppModel& again = computer->restart();
        QCOMPARE(again.wallpaperSelection(), WallpaperChoice::starglow);
        // The removal has to last as well: after the restart no photo comes back beside the chosen
        // design.
        QVERIFY(again.wallpaperPhotoImage().isNull());
    }

    void theUpdateCheckRunsWhenConfigured()
    {
        // A feed on this machine that answers nothing useful: the check starts, and that is all asked here.
        UpdateService updates(UpdateConfiguration{QUrl(QStringLiteral("http://127.0.0.1:9/appcast.xml")),
                                                  QStringLiteral("not a key")});
        QVERIFY(updates.isConfigured());
        SectionContext context;
        context.model = computer->model.get();
        context.updates = &updates;
        // The paired view stands alone here, without a popover around it, so it has to be given
        // its size and shown before its button can be found and clicked.
        PairView view(context);
        view.resize(popoverSize);
        view.show();
        auto* button = visible<QAbstractButton>(&view, QStringLiteral("updatesButton"));
        QVERIFY(button && button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(updates.isStarted());
        // Any state but idle will do, so the result does not depend on how quickly the feed's
        // address fails.
        QVERIFY(updates.state() != UpdateService::State::idle);
    }

    void anEmptyRoomCodeHasNoInviteToShare()
    {
        Computer other(QDateTime::currentDateTimeUtc());
        BackendCredentials stored = backend.credentials(pair.creator, QString());
        // The credentials have to be in place before start, which builds the model from what the
        // keychain holds.
        other.keychain = stored;
        AppModel& model = other.start();
        // Checks that a code is present, not that it has any text. An empty code is a different
        // case from no code, and the paired screen below depends on that difference.
        QVERIFY(model.credentials()->roomCode);
        Popover empty(model);
        // Still the paired screen (the model holds a room), but nothing to copy, encode or send.
        QVERIFY(empty.find(QStringLiteral("pairedContent")));
        QVERIFY(!empty.find(QStringLiteral("inviteSection")));
        QVERIFY(!empty.find(QStringLiteral("inviteQr")));
        // A known text to begin with: finding it unchanged shows that the copy wrote nothing, not
        // even an empty string.
        QGuiApplication::clipboard()->setText(QStringLiteral("earlier"));
        model.copyInviteLink();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("earlier"));
        QVERIFY(toastText(model) != QStringLiteral("Invite link copied"));
        // The way out is still there.
        QVERIFY(empty.find(QStringLiteral("settingsSignOut")));
        QVERIFY(empty.find(QStringLiteral("settingsDeletePair")));
    }

    void aRefusedClipboardIsNotReportedAsCopied()
    {
        Computer other(QDateTime::currentDateTimeUtc());
        QStringList offered;
        // Takes the place of the clipboard: it records each text offered and returns false, the
        // answer for a refused write. The list then shows what was attempted even though nothing
        // was copied.
        other.writeClipboard = [&offered](const QString& text) {
            offered.append(text);
            return false;
        };
        // A room nobody has joined yet: its invite section shows.
        const TestAccount alone = backend.registerAccount(QStringLiteral("Cleo"));
        const std::optional<QString> room = backend.createRoom(alone);
        QVERIFY(room);
        other.keychain = backend.credentials(alone, *room);
        AppModel& model = other.start();
        Popover popover(model);
        QVERIFY(popover.click(QStringLiteral("copyCode")));
        QCOMPARE(toastText(model), QStringLiteral("Could not copy the pair code"));
        QCOMPARE(model.toast()->kind, ToastMessage::Kind::error);
        QVERIFY(popover.click(QStringLiteral("copyLink")));
        QCOMPARE(toastText(model), QStringLiteral("Could not copy the invite link"));
        // Exactly two entries, in click order: the bare code, then the full link. A repeated
        // attempt after a refusal would add an entry and fail here.
        QCOMPARE(offered, (QStringList{*room, ZuvInvite::shareURL(*room).toString()}));
    }
};

// The test class is declared in this source file, so its moc output has to be included below;
// without it the Q_OBJECT class would not link.
QTEST_MAIN(PairSettingsTest)
#include "tst_pair_settings.moc"
