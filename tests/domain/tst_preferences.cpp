/*
 * Checks that the inbox colours and the wallpaper choice survive being stored, and that stored
 * values which are absent, unknown, malformed or of the wrong type lead to a default instead of an
 * error. The loading tests put a raw value under a key, call the loader and compare; the saving
 * tests go the other way, look at what was stored and then load it back. The remaining tests cover
 * clamping, the tables of names, titles and colours, and the store itself. Each test that needs a
 * store makes its own, so the tests share nothing but constants and can run in any order.
 */
#include "domain/preferences/InboxAppearance.h"
#include "domain/preferences/KeyValueStore.h"
#include "domain/preferences/WallpaperChoice.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <limits>

namespace {

// The keys are spelled out here, so a key renamed in the tested code fails these tests. Such a
// rename would otherwise make values stored earlier look absent and load as defaults.
const QString schemeKey = QStringLiteral("inboxColorScheme-v1");
const QString paletteKey = QStringLiteral("inboxCustomPalette-v1");
const QString wallpaperKey = QStringLiteral("wallpaperChoice-v1");

// Neither this nor infinity can be written as a JSON number, which matters for saving a palette as
// well as for clamping.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// How a value sits in the store before loading.
enum class Stored { nothing, text, bytes };

// Puts the row's value in the store as the given type. For Stored::nothing it leaves the store
// untouched and ignores the value, so the key is absent, which is a different case from a stored
// empty text.
void put(MemoryKeyValueStore& store, const QString& key, Stored kind, const QByteArray& value)
{
    if (kind == Stored::text)
        store.setString(key, QString::fromUtf8(value));
    else if (kind == Stored::bytes)
        store.setData(key, value);
}

} // namespace

// These let Qt Test carry the types in data columns and hand them back through QFETCH.
Q_DECLARE_METATYPE(InboxColorScheme)
Q_DECLARE_METATYPE(InboxCustomPalette)
Q_DECLARE_METATYPE(WallpaperChoice)
Q_DECLARE_METATYPE(Stored)

class TestPreferences : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void colorComponentClamping_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("clamped");
        QTest::newRow("below zero") << -0.2 << 0.0;
        QTest::newRow("above one") << 1.7 << 1.0;
        QTest::newRow("inside") << 0.5 << 0.5;
        QTest::newRow("zero") << 0.0 << 0.0;
        QTest::newRow("one") << 1.0 << 1.0;
        // NaN compares false with everything, so a clamp made of < and > alone could let it
        // through. It has to be caught by itself and becomes 0.
        QTest::newRow("NaN") << notANumber << 0.0;
        // Becomes 0 and not 1, though it lies above the range: a value that is not finite counts
        // as unusable, not as very large. A plain clamp to the upper bound would give 1.
        QTest::newRow("plus infinity") << infinity << 0.0;
        QTest::newRow("minus infinity") << -infinity << 0.0;
    }
    void colorComponentClamping()
    {
        QFETCH(double, value);
        QFETCH(double, clamped);
        // Each component is clamped on its own, whatever position it takes.
        QCOMPARE(InboxCustomColor::clamped(value, 0.5, 0.5), (InboxCustomColor{clamped, 0.5, 0.5}));
        QCOMPARE(InboxCustomColor::clamped(0.5, value, 0.5), (InboxCustomColor{0.5, clamped, 0.5}));
        QCOMPARE(InboxCustomColor::clamped(0.5, 0.5, value), (InboxCustomColor{0.5, 0.5, clamped}));
    }

    // Three components that need different treatment in one colour: -0.2 rises to 0, 1.7 drops to
    // 1 and 0.5 stays.
    void mixedColorClamping()
    {
        QCOMPARE(InboxCustomColor::clamped(-0.2, 1.7, 0.5), (InboxCustomColor{0, 1, 0.5}));
    }

    void colorSchemeRawValuesAndTitles_data()
    {
        QTest::addColumn<InboxColorScheme>("scheme");
        // Qt Test turns the char literals of the rows into QString, so they match this column's
        // type.
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("title");
        QTest::newRow("zuvClassic") << InboxColorScheme::zuvClassic << "zuvClassic"
                                    << "Zuv Classic";
        QTest::newRow("sunset") << InboxColorScheme::sunset << "sunset"
                                << "Sunset";
        QTest::newRow("ocean") << InboxColorScheme::ocean << "ocean"
                               << "Ocean";
        QTest::newRow("meadow") << InboxColorScheme::meadow << "meadow"
                                << "Meadow";
        QTest::newRow("transparent") << InboxColorScheme::transparent << "transparent"
                                     << "Transparent";
        QTest::newRow("custom") << InboxColorScheme::custom << "custom"
                                << "Custom";
    }
    void colorSchemeRawValuesAndTitles()
    {
        QFETCH(InboxColorScheme, scheme);
        QFETCH(QString, raw);
        QFETCH(QString, title);
        QCOMPARE(json::rawValue(scheme), raw);
        QCOMPARE(inboxColorSchemeTitle(scheme), title);

        // Saving writes the raw value as text; loading it back gives the scheme.
        MemoryKeyValueStore store;
        // The raw value is what stays in storage. If one were renamed, a choice saved under the
        // old name would be unknown on loading and come back as zuvClassic.
        InboxAppearancePreferences::saveColorScheme(scheme, store);
        QCOMPARE(store.string(schemeKey), std::optional<QString>(raw));
        // For zuvClassic this would hold even if loading failed, as that is also the fallback; the
        // other rows show that the stored name is really read.
        QCOMPARE(InboxAppearancePreferences::loadColorScheme(store), scheme);
    }

    void colorSchemeOrder()
    {
        // The sizes are compared first, so the loop cannot index past the end of the enum table,
        // and a scheme added to one list but not the other is caught.
        QCOMPARE(allInboxColorSchemes.size(), json::EnumTable<InboxColorScheme>::values.size());
        for (size_t i = 0; i < allInboxColorSchemes.size(); ++i)
            QCOMPARE(allInboxColorSchemes[i], json::EnumTable<InboxColorScheme>::values[i].first);
        QCOMPARE(allInboxColorSchemes.front(), InboxColorScheme::zuvClassic);
        QCOMPARE(allInboxColorSchemes.back(), InboxColorScheme::custom);
    }

    void colorSchemeLoading_data()
    {
        QTest::addColumn<Stored>("kind");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<InboxColorScheme>("expected");
        QTest::newRow("nothing stored") << Stored::nothing << QByteArray() << InboxColorScheme::zuvClassic;
        QTest::newRow("sunset") << Stored::text << QByteArray("sunset") << InboxColorScheme::sunset;
        // Names are matched with their case: "Sunset" is the title of a scheme, not its raw value,
        // so it counts as unknown.
        QTest::newRow("capital letter")
            << Stored::text << QByteArray("Sunset") << InboxColorScheme::zuvClassic;
        QTest::newRow("unknown name") << Stored::text << QByteArray("aurora") << InboxColorScheme::zuvClassic;
        QTest::newRow("empty text") << Stored::text << QByteArray() << InboxColorScheme::zuvClassic;
        // The bytes spell a valid name, but the scheme is read as text and a value stored as bytes
        // is not converted.
        QTest::newRow("bytes, not text")
            << Stored::bytes << QByteArray("ocean") << InboxColorScheme::zuvClassic;
    }
    void colorSchemeLoading()
    {
        QFETCH(Stored, kind);
        QFETCH(QByteArray, value);
        QFETCH(InboxColorScheme, expected);
        MemoryKeyValueStore store;
        put(store, schemeKey, kind, value);
        QCOMPARE(InboxAppearancePreferences::loadColorScheme(store), expected);
    }

    void paletteLoading_data()
    {
        // What a palette that cannot be read loads as. It is taken whole: one bad component
        // discards the other five, even when they are valid.
        const InboxCustomPalette fallback = InboxCustomPalette::defaultPalette();
        QTest::addColumn<Stored>("kind");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<InboxCustomPalette>("expected");
        QTest::newRow("nothing stored") << Stored::nothing << QByteArray() << fallback;
        // The whole numbers 1 and 0 are accepted beside the fractions, since JSON has a single
        // number type.
        QTest::newRow("in range")
            << Stored::bytes
            << QByteArray(
                   R"({"first":{"red":0.1,"green":0.2,"blue":0.3},"second":{"red":1,"green":0,"blue":0.5}})")
            << InboxCustomPalette{{0.1, 0.2, 0.3}, {1, 0, 0.5}};
        QTest::newRow("out of range is clamped")
            << Stored::bytes
            << QByteArray(R"({"first":{"red":2,"green":0,"blue":0},"second":{"red":0,"green":0,"blue":0}})")
            << InboxCustomPalette{{1, 0, 0}, {0, 0, 0}};
        // A number out of range is still a number, so it is clamped and the palette kept: -3 and
        // -0.5 become 0, while 1e300 and 7 become 1.
        QTest::newRow("negative and huge are clamped")
            << Stored::bytes
            << QByteArray(R"({"first":{"red":-3,"green":1e300,"blue":0.25},"second":{"red":0,"green":-0.5,)"
                          R"("blue":7}})")
            << InboxCustomPalette{{0, 1, 0.25}, {0, 0, 1}};
        // Neither version nor alpha is part of a palette, and their presence must not make it
        // unreadable. The two raw strings join into one JSON text.
        QTest::newRow("other keys are ignored")
            << Stored::bytes
            << QByteArray(R"({"version":3,"first":{"red":0.5,"green":0.5,"blue":0.5,"alpha":0.1},)"
                          R"("second":{"red":0.25,"green":0.25,"blue":0.25}})")
            << InboxCustomPalette{{0.5, 0.5, 0.5}, {0.25, 0.25, 0.25}};
        QTest::newRow("blue missing in first")
            << Stored::bytes
            << QByteArray(R"({"first":{"red":0.1,"green":0.2},"second":{"red":0,"green":0,"blue":0}})")
            << fallback;
        QTest::newRow("blue missing in second")
            << Stored::bytes
            << QByteArray(R"({"first":{"red":0.1,"green":0.2,"blue":0.3},"second":{"red":0,"green":0}})")
            << fallback;
        QTest::newRow("second missing")
            << Stored::bytes << QByteArray(R"({"first":{"red":0.1,"green":0.2,"blue":0.3}})") << fallback;
        // The text "0.1" is not converted to a number, so the palette is refused although its
        // meaning would be plain.
        QTest::newRow("text where a number belongs")
            << Stored::bytes
            << QByteArray(
                   R"({"first":{"red":"0.1","green":0.2,"blue":0.3},"second":{"red":0,"green":0,"blue":0}})")
            << fallback;
        // A null is not read as 0 either. Were it accepted, first would load as a colour without
        // red in place of the default.
        QTest::newRow("null where a number belongs")
            << Stored::bytes
            << QByteArray(
                   R"({"first":{"red":null,"green":0.2,"blue":0.3},"second":{"red":0,"green":0,"blue":0}})")
            << fallback;
        QTest::newRow("not JSON") << Stored::bytes << QByteArray("coral and mint") << fallback;
        // Parses as JSON, but is an array where an object is needed, so a successful parse alone
        // is not enough.
        QTest::newRow("JSON array") << Stored::bytes << QByteArray("[1,2,3]") << fallback;
        // The same JSON as in the "in range" row, which loads there; here the type it is stored
        // under is what makes it fail.
        QTest::newRow("stored as text, not bytes")
            << Stored::text
            << QByteArray(
                   R"({"first":{"red":0.1,"green":0.2,"blue":0.3},"second":{"red":1,"green":0,"blue":0.5}})")
            << fallback;
    }
    void paletteLoading()
    {
        QFETCH(Stored, kind);
        QFETCH(QByteArray, value);
        QFETCH(InboxCustomPalette, expected);
        MemoryKeyValueStore store;
        put(store, paletteKey, kind, value);
        QCOMPARE(InboxAppearancePreferences::loadCustomPalette(store), expected);
    }

    void defaultPalette()
    {
        // The numbers are fixed here because they are what appears whenever no readable palette is
        // stored.
        QCOMPARE(InboxCustomPalette::defaultPalette(),
                 (InboxCustomPalette{{0.95, 0.36, 0.43}, {0.30, 0.69, 0.49}}));
    }

    void paletteStoredForm_data()
    {
        QTest::addColumn<InboxCustomPalette>("palette");
        QTest::newRow("default") << InboxCustomPalette::defaultPalette();
        QTest::newRow("corners") << InboxCustomPalette{{0, 1, 0}, {1, 0, 1}};
        // Values that suffer from rounding: 0.1 + 0.2 as a double is slightly more than 0.3, and a
        // writer with six decimals would turn 1e-9 into 0.
        QTest::newRow("fine fractions")
            << InboxCustomPalette{{1.0 / 3, 0.1 + 0.2, 1e-9}, {0.999999, 0.5, 0.25}};
    }
    void paletteStoredForm()
    {
        QFETCH(InboxCustomPalette, palette);
        MemoryKeyValueStore store;
        InboxAppearancePreferences::saveCustomPalette(palette, store);

        // Stored as JSON bytes: {"first":{"red","green","blue"},"second":{...}} with numbers.
        QVERIFY(!store.string(paletteKey));
        const std::optional<QByteArray> bytes = store.data(paletteKey);
        QVERIFY(bytes);
        QJsonParseError error;
        // A failed parse gives a null document whose object is empty, so the error is checked
        // before the keys are.
        const QJsonObject object = QJsonDocument::fromJson(*bytes, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        // QJsonObject gives its keys sorted, so this list and the one for the components are
        // alphabetical whatever order they were written in. Comparing whole lists also rules out
        // extra keys.
        QCOMPARE(object.keys(), (QStringList{"first", "second"}));
        const std::pair<const char*, InboxCustomColor> colors[] = {{"first", palette.first},
                                                                   {"second", palette.second}};
        for (const auto& [name, color] : colors) {
            const QJsonObject stored = object.value(QLatin1String(name)).toObject();
            QCOMPARE(stored.keys(), (QStringList{"blue", "green", "red"}));
            // The -1 is returned when the value is missing or not a number. No component in the
            // rows is negative, so a number stored as text fails here.
            QCOMPARE(stored.value("red").toDouble(-1), color.red);
            QCOMPARE(stored.value("green").toDouble(-1), color.green);
            QCOMPARE(stored.value("blue").toDouble(-1), color.blue);
        }

        // And it loads back as the same palette, exactly.
        QCOMPARE(InboxAppearancePreferences::loadCustomPalette(store), palette);
    }

    void paletteThatCannotBeWrittenKeepsThePreviousOne_data()
    {
        QTest::addColumn<InboxCustomPalette>("palette");
        // Built with braces and not through clamped(), which would have turned the NaN into 0.
        // This row has the bad value in the first component and the next one in the last, so a
        // check of just one end would miss a case.
        QTest::newRow("NaN") << InboxCustomPalette{{notANumber, 0, 0}, {0, 0, 0}};
        QTest::newRow("infinity") << InboxCustomPalette{{0, 0, 0}, {0, 0, infinity}};
    }
    void paletteThatCannotBeWrittenKeepsThePreviousOne()
    {
        QFETCH(InboxCustomPalette, palette);
        // Differs from the default palette, so falling back to the default after a failed save
        // cannot pass for having kept this one.
        const InboxCustomPalette previous{{0.1, 0.2, 0.3}, {0.4, 0.5, 0.6}};
        MemoryKeyValueStore store;
        InboxAppearancePreferences::saveCustomPalette(previous, store);
        const std::optional<QByteArray> before = store.data(paletteKey);

        InboxAppearancePreferences::saveCustomPalette(palette, store);
        // The stored bytes must be untouched. Had the bad component been written as null, the next
        // load would refuse the palette and the previous colours would be lost.
        QCOMPARE(store.data(paletteKey), before);
        QCOMPARE(InboxAppearancePreferences::loadCustomPalette(store), previous);
    }

    void customBands()
    {
        const InboxCustomPalette palette{{0.9, 0.1, 0.2}, {0.3, 0.4, 0.5}};
        const std::array<InboxPaletteBand, 2> bands = palette.bands();
        // The three colour components pass through unchanged. The fourth number does not come from
        // the palette: it is 0.22 for the first band and 0.2 for the second.
        QCOMPARE(bands[0], (InboxPaletteBand{0.9, 0.1, 0.2, 0.22}));
        QCOMPARE(bands[1], (InboxPaletteBand{0.3, 0.4, 0.5, 0.2}));
    }

    void wallpaperChoiceTable_data()
    {
        QTest::addColumn<WallpaperChoice>("choice");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QList<WallpaperColor>>("colors");
        QTest::newRow("zuvClassic") << WallpaperChoice::zuvClassic << "zuvClassic"
                                    << "Zuv Classic" << QList<WallpaperColor>{};
        QTest::newRow("sweethearts") << WallpaperChoice::sweethearts << "sweethearts"
                                     << "Sweethearts"
                                     << QList<WallpaperColor>{{0.99, 0.63, 0.72}, {0.53, 0.18, 0.42}};
        QTest::newRow("sillyKittens")
            << WallpaperChoice::sillyKittens << "sillyKittens"
            << "Silly Kittens" << QList<WallpaperColor>{{0.98, 0.73, 0.50}, {0.50, 0.25, 0.48}};
        QTest::newRow("daydream") << WallpaperChoice::daydream << "daydream"
                                  << "Daydream"
                                  << QList<WallpaperColor>{{0.46, 0.76, 0.94}, {0.55, 0.42, 0.76}};
        QTest::newRow("bubblegum") << WallpaperChoice::bubblegum << "bubblegum"
                                   << "Bubblegum"
                                   << QList<WallpaperColor>{{0.98, 0.51, 0.72}, {0.32, 0.70, 0.78}};
        QTest::newRow("starglow") << WallpaperChoice::starglow << "starglow"
                                  << "Starglow"
                                  << QList<WallpaperColor>{{0.08, 0.06, 0.20}, {0.31, 0.13, 0.46}};
        // Like zuvClassic, it has no colours of its own, so the list is empty and code that draws
        // from it must not expect two entries. The title is also not just the raw name with
        // spaces.
        QTest::newRow("photo") << WallpaperChoice::photo << "photo"
                               << "Your Photo" << QList<WallpaperColor>{};
    }
    void wallpaperChoiceTable()
    {
        QFETCH(WallpaperChoice, choice);
        QFETCH(QString, raw);
        QFETCH(QString, title);
        QFETCH(QList<WallpaperColor>, colors);
        QCOMPARE(json::rawValue(choice), raw);
        // The way back from a name gives an optional, so a caller can tell an unknown name from a
        // valid choice.
        QCOMPARE(json::fromRawValue<WallpaperChoice>(raw), std::optional<WallpaperChoice>(choice));
        QCOMPARE(wallpaperChoiceTitle(choice), title);
        QCOMPARE(wallpaperChoiceColors(choice), colors);
    }

    void wallpaperChoiceOrder()
    {
        QCOMPARE(allWallpaperChoices.size(), json::EnumTable<WallpaperChoice>::values.size());
        for (size_t i = 0; i < allWallpaperChoices.size(); ++i)
            QCOMPARE(allWallpaperChoices[i], json::EnumTable<WallpaperChoice>::values[i].first);
        QCOMPARE(allWallpaperChoices.back(), WallpaperChoice::photo);
    }

    void storedWallpaperChoice_data()
    {
        QTest::addColumn<Stored>("kind");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<WallpaperChoice>("expected");
        QTest::newRow("nothing stored") << Stored::nothing << QByteArray() << WallpaperChoice::zuvClassic;
        QTest::newRow("daydream") << Stored::text << QByteArray("daydream") << WallpaperChoice::daydream;
        // Loading gives photo without asking whether there is a picture to show. That is decided
        // separately, by shownSelection.
        QTest::newRow("photo") << Stored::text << QByteArray("photo") << WallpaperChoice::photo;
        // A well-formed name that is not in the table leads to the default, so a choice stored by
        // a newer version does no harm to loading.
        QTest::newRow("a later version's design")
            << Stored::text << QByteArray("moonlitMeadow") << WallpaperChoice::zuvClassic;
        QTest::newRow("capital letter")
            << Stored::text << QByteArray("Starglow") << WallpaperChoice::zuvClassic;
        QTest::newRow("bytes, not text")
            << Stored::bytes << QByteArray("starglow") << WallpaperChoice::zuvClassic;
    }
    void storedWallpaperChoice()
    {
        QFETCH(Stored, kind);
        QFETCH(QByteArray, value);
        QFETCH(WallpaperChoice, expected);
        MemoryKeyValueStore store;
        put(store, wallpaperKey, kind, value);
        QCOMPARE(WallpaperPreferenceStore::loadSelection(store), expected);
    }

    void shownWallpaperChoice_data()
    {
        QTest::addColumn<WallpaperChoice>("stored");
        QTest::addColumn<bool>("hasUsablePhoto");
        QTest::addColumn<WallpaperChoice>("shown");
        QTest::newRow("photo with a photo") << WallpaperChoice::photo << true << WallpaperChoice::photo;
        // The one combination in which the result differs from the stored choice. A design needs
        // no photo, so for designs the flag changes nothing.
        QTest::newRow("photo without a photo")
            << WallpaperChoice::photo << false << WallpaperChoice::zuvClassic;
        QTest::newRow("design with a photo")
            << WallpaperChoice::sweethearts << true << WallpaperChoice::sweethearts;
        QTest::newRow("design without a photo")
            << WallpaperChoice::starglow << false << WallpaperChoice::starglow;
    }
    void shownWallpaperChoice()
    {
        QFETCH(WallpaperChoice, stored);
        QFETCH(bool, hasUsablePhoto);
        QFETCH(WallpaperChoice, shown);
        // Works from the two values passed and is given no store, so a stored photo choice is not
        // overwritten and can apply again once a photo is usable.
        QCOMPARE(WallpaperPreferenceStore::shownSelection(stored, hasUsablePhoto), shown);
    }

    void memoryStoreKeepsValuesTyped()
    {
        MemoryKeyValueStore store;
        store.setString("text", "hello");
        store.setData("bytes", "\x01\x02");
        store.setBool("flag", true);
        QCOMPARE(store.string("text"), std::optional<QString>("hello"));
        // Reading under another type than the one stored gives no value, not a converted one. The
        // loaders' fallback for text kept as bytes, and the reverse, rests on this.
        QVERIFY(!store.data("text"));
        QCOMPARE(store.data("bytes"), std::optional<QByteArray>("\x01\x02"));
        QVERIFY(!store.string("bytes"));
        // An optional, so a flag that was not stored can be told from one stored as false.
        QCOMPARE(store.boolean("flag"), std::optional<bool>(true));
        QVERIFY(!store.string("flag"));
        store.remove("text");
        QVERIFY(!store.contains("text"));
        // Removing one key must leave the others in place.
        QVERIFY(store.contains("bytes"));
    }
};

// Runs without an application object, so nothing tested here may depend on one, such as an event
// loop.
QTEST_APPLESS_MAIN(TestPreferences)
#include "tst_preferences.moc"
