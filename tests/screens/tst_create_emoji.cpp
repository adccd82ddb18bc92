// The emoji picker and the emoji field: the catalogue read from a small fixture and from the installed
// Unicode list (its counts), search, skin tones, recents; then the picker over the create form, driven by
// mouse, keyboard and accessibility; the field's one character; and the real tray controller keeping the
// popover open while the picker is used, and letting it go 0.5 s after it closes, with or without a choice.
#include "CreateTestKit.h"

#include "screens/create/EmojiCatalogue.h"
#include "screens/create/EmojiPicker.h"
#include "shell/MenuBarController.h"
#include "shell/popover/ClickAwayPolicy.h"

#include "platform/desktop/CharacterPaletteEvents.h"

#include <QAccessible>
#include <QFile>
#include <QScrollArea>
#include <QSignalSpy>

using namespace createtest;

namespace {

// Laid out like the Unicode emoji list: code points, status, then emoji, version and name. It
// holds an unqualified repeat, toned forms that follow their plain emoji, a toned handshake with
// no plain one, a component and two broken lines. The tests refer to entries by index, 0 for the
// grinning face to 8 for the rainbow flag, so a new emoji put in the middle shifts the numbers
// they expect.
const QString fixture = QStringLiteral(
    "# group: Smileys & Emotion\n"
    "# subgroup: face-smiling\n"
    "1F600                                                  ; fully-qualified     # 😀 E1.0 grinning face\n"
    "263A FE0F                                              ; fully-qualified     # ☺️ E0.6 smiling "
    "face\n"
    "263A                                                   ; unqualified         # ☺ E0.6 smiling face\n"
    "# group: People & Body\n"
    "1F44B                                                  ; fully-qualified     # 👋 E0.6 waving hand\n"
    "1F44B 1F3FB                                            ; fully-qualified     # 👋🏻 E1.0 waving "
    "hand: "
    "light skin tone\n"
    "1F44B 1F3FD                                            ; fully-qualified     # 👋🏽 E1.0 waving "
    "hand: "
    "medium skin tone\n"
    "1F468 200D 1F9B0                                       ; fully-qualified     # 👨‍🦰 E11.0 man: "
    "red "
    "hair\n"
    "1F468 1F3FF 200D 1F9B0                                 ; fully-qualified     # 👨🏿‍🦰 E11.0 "
    "man: "
    "dark skin tone, red hair\n"
    "1F91D 1F3FB                                            ; fully-qualified     # 🤝🏻 E14.0 "
    "handshake: light skin tone\n"
    "1F48F ; fully-qualified # 💏 E0.6 kiss\n"
    "1F9D1 1F3FB 200D 2764 FE0F 200D 1F48B 200D 1F9D1 1F3FF ; fully-qualified # "
    "🧑🏻‍❤️‍💋‍🧑🏿 E13.1 "
    "kiss: person, person, light skin tone, dark skin tone\n"
    "# group: Component\n"
    "1F3FB                                                  ; component           # 🏻 E1.0 light skin "
    "tone\n"
    "# group: Flags\n"
    "1F1EB 1F1F7                                            ; fully-qualified     # 🇫🇷 E0.6 flag: France\n"
    "1F1EF 1F1F5                                            ; fully-qualified     # 🇯🇵 E0.6 flag: Japan\n"
    "1F3F3 FE0F 200D 1F308                                  ; fully-qualified     # 🏳️‍🌈 E4.0 "
    "rainbow "
    "flag\n"
    "nonsense line\n"
    "ZZZZ ; fully-qualified # ? E1.0 broken\n");

// Whether something is drawn in a rectangle of the picture: enough of its pixels differ from the surface.
bool hasInk(const QImage& picture, const QRect& area, const QColor& surface)
{
    int differing = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            // The three channel differences are added, so the sum runs from 0 to 765 and slight
            // shading does not count. Against white, a pixel of (225, 225, 225) differs by exactly
            // 90 and is passed over; (224, 225, 225) differs by 91 and counts.
            if (std::abs(c.red() - surface.red()) + std::abs(c.green() - surface.green()) +
                    std::abs(c.blue() - surface.blue()) >
                90)
                ++differing;
        }
    // More than a tenth of the area has to differ. For a 30 by 30 rectangle that is 900 / 10 = 90,
    // so 91 pixels are needed; an empty rectangle gives 0 > 0, which is false.
    return differing > area.width() * area.height() / 10;
}

} // namespace

// Some slots check the catalogue, search, recents and grid layout functions alone; others call
// startScreen() and drive the picker over the create form; the last ones build a MenuBarController
// over a Computer to test the popover around it. Those leave `screen` empty, and their controller
// is a local, so it is gone before cleanup() destroys the model it was given.
class CreateEmojiTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<Computer> computer;
    // Declared after `computer` so that it is destroyed before it: the screen shows the computer's
    // model and must not outlive it. The resets in startScreen() and cleanup() keep the same order
    // by hand.
    std::unique_ptr<CreateScreen> screen;

    // Each call begins with a new Computer, so no recents or skin tone carry over from an earlier
    // test. The credentials are put in before start(), so that they are there when the model comes
    // up.
    void startScreen()
    {
        screen.reset();
        computer = std::make_unique<Computer>();
        computer->keychain = offlineCredentials();
        computer->start();
        screen = std::make_unique<CreateScreen>(*computer->model, &computer->timers);
        // Only the active window has keyboard focus, and the tests check hasFocus() and a
        // placeholder that depends on focus, so nothing goes on until the window is active.
        screen->root->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(screen->root.get()));
    }

    // The picker is asked for straight after the click, so the field has to open it during the
    // click itself. Null means either that no picker was made or that it was still hidden after 2
    // s.
    EmojiPickerSheet* openPickerByClick()
    {
        EmojiField* field = screen->view()->emojiField();
        QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
        EmojiPickerSheet* picker = screen->view()->emojiPicker();
        if (picker && !QTest::qWaitFor([picker] { return picker->isVisible(); }, 2000))
            return nullptr;
        return picker;
    }

    // The grid cell of an emoji as shown, or -1.
    static int cellOf(EmojiGrid* grid, const QString& emoji)
    {
        // The first match wins, so if an emoji is shown in two sections, the cell returned is the
        // one in the earlier section.
        for (int i = 0; i < grid->cellCount(); ++i)
            if (grid->emojiAt(i) == emoji)
                return i;
        return -1;
    }

    // The cell's rectangle is in the grid's own coordinates, which scrolling does not change, so
    // the same centre serves for scrolling and for clicking. `cell` has to be a real index: the -1
    // from cellOf() would turn into a huge number in the cast.
    static void clickCell(EmojiPickerSheet* picker, int cell, Qt::MouseButton button = Qt::LeftButton)
    {
        EmojiGrid* grid = picker->grid();
        const QRectF rect = grid->gridLayout().cells.at(size_t(cell));
        picker->scroller()->ensureVisible(int(rect.center().x()), int(rect.center().y()));
        // Lets the scroll take effect before the click arrives.
        QCoreApplication::processEvents();
        QTest::mouseClick(grid, button, {}, rect.center().toPoint());
    }

private Q_SLOTS:
    // setLook() also turns on reduced motion, so the picker comes and goes with a short fade and
    // the waits in the tests end soon.
    void initTestCase() { screentest::setLook(ColorScheme::light); }
    // Runs after each test, failed ones included. Resetting an empty pointer does nothing, so
    // tests that never made a screen need no special case.
    void cleanup()
    {
        screen.reset();
        computer.reset();
    }

    // Of the fixture's seventeen lines that are not headings, nine become entries. One
    // unqualified, one component and two broken lines are dropped, and four toned forms (two
    // hands, the red-haired man and the kissing couple) are stored under their plain emoji.
    void catalogueOfAFixture()
    {
        const EmojiCatalogue catalogue = EmojiCatalogue::parse(fixture);
        QCOMPARE(int(catalogue.groups.size()), 3);
        QCOMPARE(catalogue.groups[0].name, QStringLiteral("Smileys & Emotion"));
        QCOMPARE(catalogue.groups[1].name, QStringLiteral("People & Body"));
        QCOMPARE(catalogue.groups[2].name, QStringLiteral("Flags")); // the component group is left out
        QStringList names;
        for (const EmojiEntry& entry : catalogue.entries)
            names << entry.name;
        // The handshake keeps its full toned name as an entry of its own, because the fixture has
        // no plain handshake for it to join. The other toned names are absent here.
        QCOMPARE(names, (QStringList{QStringLiteral("grinning face"), QStringLiteral("smiling face"),
                                     QStringLiteral("waving hand"), QStringLiteral("man: red hair"),
                                     QStringLiteral("handshake: light skin tone"), QStringLiteral("kiss"),
                                     QStringLiteral("flag: France"), QStringLiteral("flag: Japan"),
                                     QStringLiteral("rainbow flag")}));
        QCOMPARE(catalogue.entries[1].emoji, QStringLiteral("☺️")); // fully-qualified, with its selector
        const EmojiEntry& wave = catalogue.entries[2];
        // Tones stay in file order: light is at 0 and medium at 1.
        QCOMPARE(int(wave.tones.size()), 2);
        QCOMPARE(wave.tones[1],
                 (ToneVariant{QStringLiteral("medium skin tone"), QStringLiteral("👋🏽")}));
        // A toned form with other qualifiers joins the emoji with the same others.
        QCOMPARE(catalogue.entries[3].tones, (std::vector<ToneVariant>{{QStringLiteral("dark skin tone"),
                                                                        QStringLiteral("👨🏿‍🦰")}}));
        // A toned form is found through its plain entry, so the index is that of the waving hand,
        // while nameOf() still tells the tone.
        QCOMPARE(catalogue.indexOf(QStringLiteral("👋🏽")), 2);
        QCOMPARE(catalogue.nameOf(QStringLiteral("👋🏽")),
                 QStringLiteral("waving hand: medium skin tone"));
        // A bare skin tone swatch belongs to the component group and is no emoji to choose, so it
        // is not found.
        QCOMPARE(catalogue.indexOf(QStringLiteral("🏻")), -1);
        // Groups hold indexes into the one list of entries, counted across the whole catalogue and
        // not from the start of the group.
        QCOMPARE(catalogue.groups[2].entries, (QList<int>{6, 7, 8}));
        // A two-person form whose people are named joins the plain emoji.
        QCOMPARE(catalogue.nameOf(QStringLiteral("🧑🏻‍❤️‍💋‍🧑🏿")),
                 QStringLiteral("kiss: person, person, light skin tone, dark skin tone"));
        QCOMPARE(catalogue.indexOf(QStringLiteral("🧑🏻‍❤️‍💋‍🧑🏿")), 5);
    }

    // Compares load() with a count made by plain text search, so a mistake in the parser is not
    // repeated in the expected numbers. It is skipped where the list is not installed.
    void installedCatalogueMatchesTheFilesCounts()
    {
        QFile file(emoji_catalogue::installedPath);
        if (!file.open(QIODevice::ReadOnly))
            QSKIP("unicode-data is not installed");
        const QString text = QString::fromUtf8(file.readAll());
        const std::optional<EmojiCatalogue> catalogue = EmojiCatalogue::load();
        QVERIFY(catalogue);
        // Counted from the file by a plainer reading: its fully-qualified lines per group, and those of them
        // that name a skin tone.
        QMap<QString, int> lines;
        QMap<QString, int> toned;
        QString group;
        // A heading names the group of the lines after it; mid(9) cuts off the nine characters of
        // "# group: ". Searching for "; fully-qualified" with its semicolon passes over the
        // unqualified and minimally-qualified lines.
        for (const QString& line : text.split(u'\n')) {
            if (line.startsWith(QStringLiteral("# group: ")))
                group = line.mid(9).trimmed();
            else if (line.contains(QStringLiteral("; fully-qualified")))
                (line.contains(QStringLiteral("skin tone")) ? toned : lines)[group] += 1;
        }
        QVERIFY(!lines.contains(emoji_catalogue::componentGroup)); // it has components only
        // Every group in `lines` has at least one line without a skin tone, so the map's size is
        // the number of groups the catalogue should have.
        QCOMPARE(int(catalogue->groups.size()), int(lines.size()));
        QCOMPARE(catalogue->groups.front().name, QStringLiteral("Smileys & Emotion"));
        int total = 0;
        for (const EmojiGroup& g : catalogue->groups) {
            QVERIFY(g.name != emoji_catalogue::componentGroup);
            // The entries must equal the lines without a tone, and the forms under them the toned
            // lines. A toned form that found no plain emoji would raise the first number and lower
            // the second, so both comparisons would fail.
            QCOMPARE(g.entries.size(), lines.value(g.name));
            int forms = 0;
            for (const int index : g.entries)
                forms += int(catalogue->entries[size_t(index)].tones.size());
            QCOMPARE(forms, toned.value(g.name));
            total += int(g.entries.size());
        }
        // These two totals belong to the installed edition of the list and have to be changed with
        // it when emoji are added; the comparisons per group above follow the file by themselves.
        QCOMPARE(total, 1870);
        QCOMPARE(toned.value(QStringLiteral("People & Body")), 1785);
        QVERIFY(catalogue->indexOf(QStringLiteral("🫶")) >= 0);
        QCOMPARE(tonedEmoji(catalogue->entries[size_t(catalogue->indexOf(QStringLiteral("🫶")))],
                            SkinTone::dark),
                 QStringLiteral("🫶🏿"));
    }

    // The names found are compared as a list, so their order counts too: results come in the order
    // of the file.
    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("flag fr") << QStringLiteral("flag fr") << QStringList{QStringLiteral("flag: France")};
        QTest::newRow("case") << QStringLiteral("GRIN") << QStringList{QStringLiteral("grinning face")};
        // "rinning" is inside "grinning" but does not begin a word, so it finds nothing.
        QTest::newRow("word start only") << QStringLiteral("rinning") << QStringList{};
        // Each word of the query has to begin some word of the name: all three flags match "flag",
        // but only Japan also has a word that starts with "j".
        QTest::newRow("every word") << QStringLiteral("flag j") << QStringList{QStringLiteral("flag: Japan")};
        QTest::newRow("flag") << QStringLiteral("flag")
                              << QStringList{QStringLiteral("flag: France"), QStringLiteral("flag: Japan"),
                                             QStringLiteral("rainbow flag")};
        QTest::newRow("punctuation ignored")
            << QStringLiteral("  man:  red ") << QStringList{QStringLiteral("man: red hair")};
        // A query of spaces has no words left to look for. It gives no results, not the whole
        // catalogue.
        QTest::newRow("empty") << QStringLiteral("   ") << QStringList{};
        QTest::newRow("nothing") << QStringLiteral("qqq") << QStringList{};
    }

    void search()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, found);
        const EmojiCatalogue catalogue = EmojiCatalogue::parse(fixture);
        QStringList names;
        for (const int index : searchEmoji(catalogue, query))
            names << catalogue.entries[size_t(index)].name;
        QCOMPARE(names, found);
    }

    // The tone is carried as an int and cast back in toneVariants(). The expected text is what the
    // grid should show for that emoji while the tone is selected.
    void toneVariants_data()
    {
        QTest::addColumn<QString>("emoji");
        QTest::addColumn<int>("tone");
        QTest::addColumn<QString>("shown");
        QTest::newRow("medium") << QStringLiteral("👋") << int(SkinTone::medium) << QStringLiteral("👋🏽");
        // The fixture has the waving hand in light and medium only, so dark falls back to the
        // plain hand instead of making up a form that the file does not list.
        QTest::newRow("not in the file: plain")
            << QStringLiteral("👋") << int(SkinTone::dark) << QStringLiteral("👋");
        QTest::newRow("default") << QStringLiteral("👋") << int(SkinTone::none) << QStringLiteral("👋");
        QTest::newRow("no tones") << QStringLiteral("😀") << int(SkinTone::light) << QStringLiteral("😀");
        // The tone sits inside the sequence, after the man and before the joiner and the hair:
        // 1F468 1F3FF 200D 1F9B0. Adding it at the end of the plain emoji would give a different
        // text.
        QTest::newRow("hair kept") << QStringLiteral("👨‍🦰") << int(SkinTone::dark)
                                   << QStringLiteral("👨🏿‍🦰");
    }

    void toneVariants()
    {
        QFETCH(QString, emoji);
        QFETCH(int, tone);
        QFETCH(QString, shown);
        const EmojiCatalogue catalogue = EmojiCatalogue::parse(fixture);
        const int index = catalogue.indexOf(emoji);
        QVERIFY(index >= 0);
        QCOMPARE(tonedEmoji(catalogue.entries[size_t(index)], SkinTone(tone)), shown);
        // The chosen tone is stored as text, so each tone used in the rows, none included, has to
        // come back unchanged from its stored form.
        QCOMPARE(skin_tones::fromRawValue(skin_tones::rawValue(SkinTone(tone))), SkinTone(tone));
    }

    // Thirty choices, newest first, leave "29" down to "6": 24 are kept and the six oldest, "0" to
    // "5", fall off the end.
    void recents()
    {
        QStringList recents;
        for (int i = 0; i < 30; ++i)
            recents = recentsAfterChoosing(recents, QString::number(i));
        QCOMPARE(recents.size(), emoji_catalogue::maxRecents);
        QCOMPARE(recents.first(), QStringLiteral("29"));
        QCOMPARE(recents.last(), QStringLiteral("6"));
        // "20" is in the list already, so it moves to the front instead of appearing twice, and
        // the length stays the same.
        recents = recentsAfterChoosing(recents, QStringLiteral("20"));
        QCOMPARE(recents.mid(0, 3),
                 (QStringList{QStringLiteral("20"), QStringLiteral("29"), QStringLiteral("28")}));
        QCOMPARE(recents.size(), emoji_catalogue::maxRecents);
        const QStringList stored{QStringLiteral("👋🏽"), QStringLiteral("🇫🇷"),
                                 QStringLiteral("👨‍👩‍👧‍👦")};
        // The three samples are each made of several code points, so this shows that storing does
        // not split a toned hand, a flag or a joined family.
        QCOMPARE(decodeRecents(encodeRecents(stored)), stored);
        // A hand-edited file: blank lines, repeats and control characters go.
        QCOMPARE(decodeRecents(QStringLiteral("🥨\n\n🥨\n\u0007🫠")),
                 (QStringList{QStringLiteral("🥨"), QStringLiteral("🫠")}));
    }

    void gridKeyboardMoves_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("to");
        // Two sections of 10 and 3 cells, 8 columns: rows [0-7], [8-9], then [10-12].
        QTest::newRow("right") << 0 << int(Qt::Key_Right) << 1;
        QTest::newRow("left at start") << 0 << int(Qt::Key_Left) << 0;
        // Cell 1 is in column 1, and column 1 of the row that starts at 8 is 8 + 1 = 9.
        QTest::newRow("down keeps column") << 1 << int(Qt::Key_Down) << 9;
        // Column 5 does not exist in the row [8-9], so the cursor stops at that row's last cell.
        QTest::newRow("down to a short row") << 5 << int(Qt::Key_Down) << 9;
        // Cell 9 is in column 1, and the next section's row starts at 10, so the cursor lands on
        // 11.
        QTest::newRow("down across sections") << 9 << int(Qt::Key_Down) << 11;
        // Cell 12 is in column 2; the row above has columns 0 and 1 only, so the cursor goes to
        // its last cell, 9.
        QTest::newRow("up across sections") << 12 << int(Qt::Key_Up) << 9;
        QTest::newRow("down at the end") << 12 << int(Qt::Key_Down) << 12;
        // End goes to the last cell of the whole grid, not of the row or the section.
        QTest::newRow("end") << 3 << int(Qt::Key_End) << 12;
        QTest::newRow("home") << 12 << int(Qt::Key_Home) << 0;
    }

    void gridKeyboardMoves()
    {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, to);
        // The width is exactly eight cells and the padding on both sides, so the layout has to
        // come to the eight columns that the rows of data count on.
        const EmojiGridLayout layout = emojiGridLayout({10, 3}, 8 * emoji_picker_metrics::cellSide +
                                                                    2 * emoji_picker_metrics::sidePadding);
        QCOMPARE(layout.columns, 8);
        QCOMPARE(movedCursor(layout, from, key), to);
    }

    void theFieldKeepsOneCharacter()
    {
        startScreen();
        EmojiField* field = screen->view()->emojiField();
        QSignalSpy chosen(&CharacterPaletteEvents::shared(), &CharacterPaletteEvents::didChooseEmoji);
        QVERIFY(field->showsPlaceholder());
        field->setFocus(Qt::OtherFocusReason);
        // Focus alone hides the placeholder, though the field is still empty.
        QVERIFY(!field->showsPlaceholder());
        QTest::keyClick(field, Qt::Key_A);
        QTest::keyClick(field, Qt::Key_B);
        // The first character stays and the second is dropped, but both keys count as a choice,
        // which is why the signal came twice.
        QCOMPARE(field->value(), QStringLiteral("a"));
        QCOMPARE(screen->view()->form().emoji, QStringLiteral("a"));
        QCOMPARE(chosen.size(), 2);
        QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(screen->view()->form().emoji, QString());
        QCOMPARE(chosen.size(), 2); // deleting chooses nothing
        // A family pasted whole stays whole; what follows it goes.
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown,
                            QStringLiteral("👨‍👩‍👧‍👦🇫🇷"), Qt::NoModifier);
        // The family is seven code points, four people and three joiners, and counts as one
        // character. The field cuts between whole characters, so the flag after it is dropped.
        QCOMPARE(screen->view()->form().emoji, QStringLiteral("👨‍👩‍👧‍👦"));
        // The placeholder needs an empty field without focus, so the text is cleared and the focus
        // moved to the phrase field before it is checked.
        field->clear();
        screen->view()->phraseField()->setFocus();
        QVERIFY(field->showsPlaceholder());
    }

    void choosingThroughThePicker()
    {
        startScreen();
        QSignalSpy opened(&CharacterPaletteEvents::shared(), &CharacterPaletteEvents::willOpen);
        QSignalSpy chosen(&CharacterPaletteEvents::shared(), &CharacterPaletteEvents::didChooseEmoji);
        EmojiPickerSheet* picker = openPickerByClick();
        QVERIFY(picker);
        QCOMPARE(opened.size(), 1);
        // Focus may arrive a little after the picker shows, so this waits for it; on failure the
        // message names the widget that has the focus instead.
        QTRY_VERIFY2(picker->searchField()->hasFocus(),
                     qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                            : QStringLiteral("none")));
        // The rest of this test needs the installed emoji list; without one the notice would be
        // showing here.
        QVERIFY(picker->missingNotice()->isHidden());
        // A new computer has no recents, so the list's own first group is at the top.
        QCOMPARE(picker->grid()->sections().front().title, QStringLiteral("Smileys & Emotion"));
        QCOMPARE(picker->grid()->emojiAt(0), QStringLiteral("😀"));
        screentest::snapshot(screen->root.get(), QStringLiteral("create-picker-smileys"));
        {
            const QImage picture = picker->grab().toImage();
            const QRectF first = picker->grid()->gridLayout().cells.front();
            // The cell is measured in the grid, while the picture is of the whole picker, so its
            // corner is mapped from one to the other.
            const QRect inPicker(picker->grid()->mapTo(picker, first.topLeft().toPoint()),
                                 first.size().toSize());
            // The background colour is read from a spot near the bottom edge, in the middle, and
            // the first cell is compared with it. This shows that the emoji is really painted,
            // which the grid's data cannot tell.
            const QColor surface = picture.pixelColor(picture.width() / 2, picture.height() - 4);
            QVERIFY(hasInk(picture, inPicker, surface));
        }

        // Typing searches; the arrows move into the results; Enter chooses.
        QTest::keyClicks(picker->searchField(), QStringLiteral("flag fr"));
        const std::vector<EmojiGridSection>& sections = picker->grid()->sections();
        QCOMPARE(int(sections.size()), 1);
        QVERIFY(sections.front().emoji.contains(QStringLiteral("🇫🇷")));
        QVERIFY(picker->noMatchLabel()->isHidden());
        screentest::snapshot(screen->root.get(), QStringLiteral("create-picker-search"));
        // In the full list "flag fr" also finds flags such as French Guiana's, so France's place
        // is looked up and not assumed to be 0.
        const int france = cellOf(picker->grid(), QStringLiteral("🇫🇷"));
        // Down moves the focus from the search field to the first result, so pressing Right
        // `france` times ends exactly on France.
        QTest::keyClick(picker->searchField(), Qt::Key_Down);
        QVERIFY(picker->grid()->hasFocus());
        for (int i = 0; i < france; ++i)
            QTest::keyClick(picker->grid(), Qt::Key_Right);
        QCOMPARE(picker->grid()->cursor(), france);
        QTest::keyClick(picker->grid(), Qt::Key_Return);
        QCOMPARE(screen->view()->form().emoji, QStringLiteral("🇫🇷"));
        QCOMPARE(screen->view()->emojiField()->value(), QStringLiteral("🇫🇷"));
        // The form has its emoji at once, but the picker takes a moment to go, so its end is
        // waited for.
        QTRY_VERIFY(!screen->view()->emojiPicker());
        QVERIFY(chosen.size() >= 1);
        // The choice is read from the stored defaults, not from the picker, because the next
        // picker takes its recents from there.
        QCOMPARE(decodeRecents(computer->defaults.string(emoji_picker_keys::recents).value_or(QString())),
                 QStringList{QStringLiteral("🇫🇷")});
        QVERIFY(screen->root->isVisible());

        // A click on a cell chooses too; it replaces the emoji, and the recents come first next time.
        picker = openPickerByClick();
        QVERIFY(picker);
        QCOMPARE(picker->grid()->sections().front().title, recentlyUsedTitle);
        QCOMPARE(picker->grid()->emojiAt(0), QStringLiteral("🇫🇷"));
        QTest::keyClicks(picker->searchField(), QStringLiteral("pretzel"));
        clickCell(picker, 0);
        // The form holds the pretzel alone: a second choice replaces the flag and is not added
        // after it.
        QCOMPARE(screen->view()->form().emoji, QStringLiteral("🥨"));
        QTRY_VERIFY(!screen->view()->emojiPicker());
        picker = openPickerByClick();
        QCOMPARE(picker->grid()->sections().front().emoji.mid(0, 2),
                 (QStringList{QStringLiteral("🥨"), QStringLiteral("🇫🇷")}));
        screentest::snapshot(screen->root.get(), QStringLiteral("create-picker-recents"));
    }

    void escapeClearsTheSearchThenClosesThePicker()
    {
        startScreen();
        QSignalSpy chosen(&CharacterPaletteEvents::shared(), &CharacterPaletteEvents::didChooseEmoji);
        EmojiPickerSheet* picker = openPickerByClick();
        QVERIFY(picker);
        QTest::keyClicks(picker->searchField(), QStringLiteral("qqqzzz"));
        QVERIFY(picker->noMatchLabel()->isVisible());
        QCOMPARE(picker->noMatchLabel()->text(), QStringLiteral("No emoji match “qqqzzz”"));
        screentest::snapshot(screen->root.get(), QStringLiteral("create-picker-no-match"));
        // The first Escape finds text in the search field and only clears it; the picker stays.
        // The second finds the field empty and closes the picker, but does not reach the popover,
        // which stays open.
        QTest::keyClick(picker->searchField(), Qt::Key_Escape);
        QCOMPARE(picker->searchField()->text(), QString());
        QVERIFY(picker->noMatchLabel()->isHidden());
        QVERIFY(screen->view()->emojiPicker());
        QTest::keyClick(picker->searchField(), Qt::Key_Escape);
        QTRY_VERIFY(!screen->view()->emojiPicker());
        QVERIFY(screen->root->isVisible());
        QCOMPARE(screen->view()->form().emoji, QString());
        // Closed without a choice, it still ends the palette's grace.
        QCOMPARE(chosen.size(), 1);
        // Closing gives the focus back to the field that opened the picker, so a keyboard user
        // goes on from the same place.
        QTRY_VERIFY(screen->view()->emojiField()->hasFocus());
    }

    void theKeyboardOpensThePicker_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier);
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("Ctrl+.") << int(Qt::Key_Period) << int(Qt::ControlModifier);
    }

    void theKeyboardOpensThePicker()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        startScreen();
        EmojiField* field = screen->view()->emojiField();
        field->setFocus(Qt::TabFocusReason);
        // The key goes to the field, which has to take it as a command before it is treated as
        // text; otherwise Space or the full stop would become the field's one character.
        QTest::keyClick(field, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(screen->view()->emojiPicker());
        QCOMPARE(field->value(), QString()); // the key typed nothing
    }

    void skinTonesAreKeptAndListed()
    {
        startScreen();
        EmojiPickerSheet* picker = openPickerByClick();
        QVERIFY(picker);
        QVERIFY(screen->click(QStringLiteral("tone-medium")));
        QCOMPARE(picker->skinTone(), SkinTone::medium);
        QVERIFY(cellOf(picker->grid(), QStringLiteral("👋🏽")) >= 0);
        // The toned hand takes the plain one's place in the grid and does not stand beside it, so
        // the plain one is not found.
        QCOMPARE(cellOf(picker->grid(), QStringLiteral("👋")), -1);
        QTest::keyClicks(picker->searchField(), QStringLiteral("waving"));
        QCOMPARE(picker->grid()->emojiAt(0), QStringLiteral("👋🏽"));
        screentest::snapshot(screen->root.get(), QStringLiteral("create-picker-tone"));
        // With text in the search field Escape clears it and leaves the picker open, so the whole
        // grid is back and the hand's cell has to be looked up again.
        QTest::keyClick(picker->searchField(), Qt::Key_Escape);

        // A right click lists every toned form the file has for the emoji, the plain one first.
        const int wave = cellOf(picker->grid(), QStringLiteral("👋🏽"));
        clickCell(picker, wave, Qt::RightButton);
        QWidget* variants = picker->toneVariants();
        QVERIFY(variants && variants->isVisible());
        const QList<PressButton*> forms = variants->findChildren<PressButton*>();
        // The plain hand and its five skin tones. The list does not depend on the selected tone,
        // which is still medium.
        QCOMPARE(forms.size(), 6);
        QCOMPARE(forms.at(0)->accessibleName(), QStringLiteral("waving hand"));
        QCOMPARE(forms.at(5)->accessibleName(), QStringLiteral("waving hand: dark skin tone"));
        QTest::mouseClick(forms.at(5), Qt::LeftButton, {}, forms.at(5)->rect().center());
        // One form picked from this list overrides the selected tone for this choice only: the
        // form gets the dark hand, while the stored tone stays medium.
        QCOMPARE(screen->view()->form().emoji, QStringLiteral("👋🏿"));
        QTRY_VERIFY(!screen->view()->emojiPicker());

        // The tone is kept for the next picker, across a restart of the application.
        QCOMPARE(computer->defaults.string(emoji_picker_keys::skinTone), QStringLiteral("medium"));
        screen.reset(); // the popover goes before the model it shows
        computer->restart();
        screen = std::make_unique<CreateScreen>(*computer->model);
        picker = openPickerByClick();
        QVERIFY(picker);
        // The new picker belongs to a new screen and a restarted model, so the tone and the
        // recents can only have come from the stored defaults. The recent emoji is kept in the
        // very form that was chosen, dark, not in the selected medium.
        QCOMPARE(picker->skinTone(), SkinTone::medium);
        QCOMPARE(picker->recents().value(0), QStringLiteral("👋🏿"));
    }

    void aLongPressListsTheTones()
    {
        startScreen();
        EmojiPickerSheet* picker = openPickerByClick();
        QVERIFY(picker);
        // A new computer has no skin tone selected, so the grid shows the plain hand.
        const int wave = cellOf(picker->grid(), QStringLiteral("👋"));
        QVERIFY(wave >= 0);
        EmojiGrid* grid = picker->grid();
        const QRectF rect = grid->gridLayout().cells.at(size_t(wave));
        picker->scroller()->ensureVisible(int(rect.center().x()), int(rect.center().y()));
        // Press and release are sent apart so that the long press time can pass between them with
        // the button held.
        QTest::mousePress(grid, Qt::LeftButton, {}, rect.center().toPoint());
        // The picker's timer runs on the computer's manual timers, which startScreen() handed to
        // the screen, so the press becomes long at once and without a real wait.
        computer->timers.advance(emoji_picker_metrics::longPress);
        QVERIFY(picker->toneVariants());
        QTest::mouseRelease(grid, Qt::LeftButton, {}, rect.center().toPoint());
        // The release after a long press chooses nothing.
        QCOMPARE(screen->view()->form().emoji, QString());
        // The list of tones stays open after the button is let go, so that a form can then be
        // clicked.
        QVERIFY(picker->toneVariants());
    }

    void thePickerThroughAccessibility()
    {
        startScreen();
        EmojiPickerSheet* picker = openPickerByClick();
        QVERIFY(picker);
        QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(picker->grid());
        QVERIFY(grid);
        QCOMPARE(grid->role(), QAccessible::List);
        QCOMPARE(grid->text(QAccessible::Name), QStringLiteral("Emoji"));
        // The grid is one accessible list whose value is the name of the emoji under the cursor,
        // cell 0 when the picker opens. Moving the cursor has to change the value, or a screen
        // reader would go on telling the old name.
        QCOMPARE(grid->text(QAccessible::Value), QStringLiteral("grinning face"));
        picker->grid()->setCursor(1);
        QCOMPARE(grid->text(QAccessible::Value), picker->grid()->nameAt(1));
        QVERIFY(grid->actionInterface());
        QVERIFY(grid->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // Pressing through accessibility acts on the cell under the cursor, as Enter does, so the
        // form gets the emoji of cell 1.
        grid->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(screen->view()->form().emoji, picker->grid()->emojiAt(1));

        picker = openPickerByClick();
        QAccessibleInterface* tone =
            QAccessible::queryAccessibleInterface(screen->find<PressButton>(QStringLiteral("tone-dark")));
        QVERIFY(tone);
        // A radio button tells a screen reader that one tone of the row is selected at a time.
        QCOMPARE(tone->role(), QAccessible::RadioButton);
        QCOMPARE(tone->text(QAccessible::Name), QStringLiteral("Dark skin tone"));
        QAccessibleInterface* field = QAccessible::queryAccessibleInterface(screen->view()->emojiField());
        QCOMPARE(field->text(QAccessible::Name), QStringLiteral("Choose one emoji"));
    }

    void aMissingListLeavesTheFieldWorking()
    {
        MemoryKeyValueStore defaults;
        // Both pointers are null, so the picker has no catalogue: it shows its notice and an empty
        // grid.
        EmojiPickerSheet picker(nullptr, defaults, nullptr);
        picker.resize(picker.sizeHint());
        picker.show();
        QVERIFY(picker.missingNotice()->isVisible());
        QCOMPARE(picker.grid()->cellCount(), 0);
        // Choosing needs no catalogue: the emoji is still put among the recents, here in the
        // test's own store.
        picker.choose(QStringLiteral("🥨"));
        QCOMPARE(picker.recents(), QStringList{QStringLiteral("🥨")});
        // With nothing to search, any query matches nothing, and the label says so as it does with
        // a full list.
        picker.searchField()->setText(QStringLiteral("x"));
        QVERIFY(picker.noMatchLabel()->isVisible());
    }

    void theTrayKeepsThePopoverOpenWhileThePickerIsUsed()
    {
        computer = std::make_unique<Computer>();
        computer->keychain = offlineCredentials();
        AppModel& model = computer->start();
        model.setSelectedSection(AppSection::create);
        MenuBarController controller(model, standardPopoverParts(), &computer->timers);
        QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
        // The controller reads the time through this function, and `now` is held by reference, so
        // changing the variable moves the controller's clock.
        controller.setNow([&now] { return now; });
        controller.showPopover();
        QVERIFY(controller.isPopoverShown());
        auto* view = controller.popoverRoot()->findChild<CreateView*>(QStringLiteral("createSection"));
        QVERIFY(view);

        QTest::mouseClick(view->emojiField(), Qt::LeftButton, {}, view->emojiField()->rect().center());
        QVERIFY(view->emojiPicker());
        QCOMPARE(controller.characterPaletteInteractionStartedAt(), now);
        // Half a minute passes with the picker still open. A click outside would normally close
        // the popover, but the interaction that began at the first time is not over, so the
        // popover stays.
        now = now.addSecs(30);
        QTest::mouseClick(controller.popover(), Qt::LeftButton, {}, QPoint(-20, -20));
        QVERIFY(controller.isPopoverShown());

        // Choosing ends the grace half a second later.
        view->emojiPicker()->choose(QStringLiteral("🥨"));
        // The choice alone does not end the grace; it starts a delay, and until that has passed
        // the start time is still set.
        QVERIFY(controller.characterPaletteInteractionStartedAt());
        computer->timers.advance(PopoverClickAwayPolicy::paletteFinishDelay);
        QVERIFY(!controller.characterPaletteInteractionStartedAt());

        // Closed without a choice: the same.
        QTRY_VERIFY(!view->emojiPicker());
        // Opened and closed by direct calls this time, with nothing chosen, so that only the
        // closing can start the delay.
        view->openEmojiPicker();
        QVERIFY(controller.characterPaletteInteractionStartedAt());
        view->closeEmojiPicker();
        computer->timers.advance(PopoverClickAwayPolicy::paletteFinishDelay);
        QVERIFY(!controller.characterPaletteInteractionStartedAt());
        // The same outside click as before now closes the popover, since no picker interaction is
        // left to hold it open.
        QTest::mouseClick(controller.popover(), Qt::LeftButton, {}, QPoint(-20, -20));
        QVERIFY(!controller.isPopoverShown());
    }

    void theEmojiListIsGivenBackWhenThePopoverCloses_data()
    {
        QTest::addColumn<bool>("pickerOpenAtClose");
        QTest::newRow("picker closed before") << false;
        QTest::newRow("picker open") << true;
    }

    // The loaded list is shared by all pickers, so it is asked about through the class and not
    // through one picker. It has to be let go when the popover closes, whether or not a picker is
    // open at that moment.
    void theEmojiListIsGivenBackWhenThePopoverCloses()
    {
        QFETCH(bool, pickerOpenAtClose);
        if (!EmojiPickerSheet::installedCatalogue())
            QSKIP("the emoji list is not installed");
        computer = std::make_unique<Computer>();
        computer->keychain = offlineCredentials();
        AppModel& model = computer->start();
        model.setSelectedSection(AppSection::create);
        MenuBarController controller(model, standardPopoverParts(), &computer->timers);
        controller.showPopover();
        auto* view = controller.popoverRoot()->findChild<CreateView*>(QStringLiteral("createSection"));
        QVERIFY(view);

        view->openEmojiPicker();
        // Kept to compare with the grid after the list is read again. Nothing is chosen in this
        // test, so no section of recents is added that would change the number.
        const int cells = view->emojiPicker()->grid()->cellCount();
        QVERIFY(cells > 0);
        view->closeEmojiPicker();
        QTRY_VERIFY(!view->emojiPicker());
        // Kept while the popover stays open, for the next opening of the picker.
        QVERIFY(EmojiPickerSheet::holdsInstalledCatalogue());
        // In this row the popover closes over an open picker, which still uses the list, so the
        // picker has to give it up as part of the closing.
        if (pickerOpenAtClose)
            view->openEmojiPicker();

        controller.togglePopover();
        QVERIFY(!controller.isPopoverShown());
        QVERIFY(!EmojiPickerSheet::holdsInstalledCatalogue());

        // Read again when the picker next opens, the same as before.
        controller.showPopover();
        // `view` was found before the popover closed and is used again here: this relies on the
        // controller keeping the same create section while the popover is hidden.
        view->openEmojiPicker();
        QVERIFY(EmojiPickerSheet::holdsInstalledCatalogue());
        QCOMPARE(view->emojiPicker()->grid()->cellCount(), cells);
        // Closes the popover so that the shared list is let go again before the next test.
        controller.togglePopover();
    }

    void thePopoverComesBackAfterTheFileDialogWithTheForm()
    {
        computer = std::make_unique<Computer>();
        computer->keychain = offlineCredentials();
        AppModel& model = computer->start();
        model.setSelectedSection(AppSection::create);
        MenuBarController controller(model, standardPopoverParts(), &computer->timers);
        QTemporaryDir files;
        const QString path = files.filePath(QStringLiteral("pic.png"));
        QImage picture(30, 20, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(path));
        // Starts as true so that the check below also fails if the dialog is never asked for; only
        // a call made with the popover hidden turns it false.
        bool popoverShownDuringDialog = true;
        // Stands in for the file dialog: it notes whether the popover is showing at the moment of
        // the call and answers at once with the picture saved above.
        controller.setFileDialog([&](const SectionContext::FileRequest&) {
            popoverShownDuringDialog = controller.isPopoverShown();
            return std::optional<QString>(path);
        });
        controller.showPopover();
        auto* view = controller.popoverRoot()->findChild<CreateView*>(QStringLiteral("createSection"));
        QVERIFY(view);
        QTest::keyClicks(view->phraseField(), QStringLiteral("kept"));
        // The second segment switches the artwork to a picture, which the image button clicked
        // next is for.
        QTest::mouseClick(view->artworkPicker()->segmentButton(1), Qt::LeftButton);
        QTest::mouseClick(view->imageButton(), Qt::LeftButton, {}, view->imageButton()->rect().center());
        QVERIFY(!popoverShownDuringDialog);
        // The popover is back by the time the click returns, because the dialog's answer came
        // during that click.
        QVERIFY(controller.isPopoverShown());
        // The picture's data may reach the form later than the click, so it is waited for. The
        // phrase typed before the dialog has to be there still, as the form must survive the
        // hiding.
        QTRY_VERIFY(view->form().imageData.has_value());
        QCOMPARE(view->form().phrase, QStringLiteral("kept"));
        QCOMPARE(view->form().visualChoice, VisualChoice::image);
    }
};

// The test class is declared in this source file, so the include that follows brings in the code
// generated for its Q_OBJECT; without it the program would not link.
QTEST_MAIN(CreateEmojiTest)
#include "tst_create_emoji.moc"
