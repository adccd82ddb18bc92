/*
 * Pins the design values of the kit: colours in the light and dark looks, text sizes and font
 * families, motion presets and card surfaces. Tables of rows feed the tests that repeat one check
 * over many tokens, while the others compare a few values directly. Text styles made without a
 * scale follow the one held by the shared KitEnvironment. One test changes that scale and ends by
 * setting it to 1.0, which the tests declared after it rely on when they expect unscaled pixel
 * sizes. The font checks also need the named families to be installed.
 */
#include "kit/Cards.h"
#include "kit/KitEnvironment.h"
#include "kit/Motion.h"
#include "kit/ZuvColor.h"
#include "kit/ZuvType.h"

#include "domain/records/PlayRecords.h"

#include <QApplication>
#include <QFontInfo>
#include <QTest>

// Test columns find their type through Qt's metatype system, so the types used as columns below
// are declared to it. The macro has to stand outside any namespace or class.
Q_DECLARE_METATYPE(AdaptiveColor)
Q_DECLARE_METATYPE(ZuvType)
Q_DECLARE_METATYPE(FontDesign)
Q_DECLARE_METATYPE(MoodKind)

class TestKitTokens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row holds a token with its opaque colour in both looks. The plain literals become
    // QString when streamed into a row, which matches the column type.
    void tokensResolvePerLook_data()
    {
        QTest::addColumn<AdaptiveColor>("token");
        QTest::addColumn<QString>("light");
        QTest::addColumn<QString>("dark");
        QTest::newRow("you") << ZuvColor::you << "#d8425c"
                             << "#ff8b9e";
        QTest::newRow("youWash") << ZuvColor::youWash << "#fbe4e8"
                                 << "#3a1b23";
        QTest::newRow("them") << ZuvColor::them << "#5250c9"
                              << "#9c9aff";
        QTest::newRow("themWash") << ZuvColor::themWash << "#e6e5f8"
                                  << "#1e1d42";
        QTest::newRow("together") << ZuvColor::together << "#a9761a"
                                  << "#f0c765";
        QTest::newRow("togetherWash") << ZuvColor::togetherWash << "#fbf0d8"
                                      << "#362b12";
        QTest::newRow("ok") << ZuvColor::ok << "#1f8a5f"
                            << "#4fd9a0";
        QTest::newRow("attention") << ZuvColor::attention << "#b4442e"
                                   << "#ff8a6e";
        QTest::newRow("ground") << ZuvColor::ground << "#fbf7f8"
                                << "#17111a";
        // card and cardRaised are both white in the light look and differ only in the dark one, so
        // there the shadow has to tell them apart.
        QTest::newRow("card") << ZuvColor::card << "#ffffff"
                              << "#221a26";
        QTest::newRow("cardRaised") << ZuvColor::cardRaised << "#ffffff"
                                    << "#2b2130";
        QTest::newRow("line") << ZuvColor::line << "#e8dfe4"
                              << "#382b3e";
        QTest::newRow("ink") << ZuvColor::ink << "#241b26"
                             << "#f4eef6";
        QTest::newRow("inkSecondary") << ZuvColor::inkSecondary << "#6a5e70"
                                      << "#ac9eb2";
        QTest::newRow("inkTertiary") << ZuvColor::inkTertiary << "#9a8da0"
                                     << "#7d6f84";
        // Text on a coloured fill flips with the look: white on the deeper light-look colours, and
        // the dark ground's own #17111a on the paler dark-look ones.
        QTest::newRow("inkOnColor") << ZuvColor::inkOnColor << "#ffffff"
                                    << "#17111a";
    }

    void tokensResolvePerLook()
    {
        QFETCH(AdaptiveColor, token);
        QFETCH(QString, light);
        QFETCH(QString, dark);
        QCOMPARE(token.resolve(ColorScheme::light).name(), light);
        QCOMPARE(token.resolve(ColorScheme::dark).name(), dark);
        // name() gives only #rrggbb, so a translucent token would pass the comparisons above;
        // alpha needs its own check.
        QCOMPARE(token.resolve(ColorScheme::light).alpha(), 255);
        QCOMPARE(token.resolve(ColorScheme::dark).alpha(), 255);
    }

    void opacityMultipliesAlpha()
    {
        // Opacity must change alpha alone: the name stays that of youWash in the dark look.
        const QColor washed = ZuvColor::youWash.withOpacity(0.35).resolve(ColorScheme::dark);
        QCOMPARE(washed.name(), QStringLiteral("#3a1b23"));
        // The tolerance leaves room for alpha kept in 8 bits: 0.35 of 255 is 89.25, and 89 / 255
        // is about 0.349.
        QVERIFY(std::abs(washed.alphaF() - 0.35) < 0.01);
        // Opacities stack, as "a colour at opacity x" of an already translucent colour does.
        const QColor tertiary = SystemColor::tertiary.withOpacity(0.5).resolve(ColorScheme::light);
        // The colour's own alpha is 0x42, or 66 of 255, about 0.259. Halved it is about 0.129; if
        // the new opacity replaced the old one, the result would be 0.5.
        QVERIFY(std::abs(tertiary.alphaF() - (0x42 / 255.0) * 0.5) < 0.01);
    }

    void moodColoursIgnoreTheLook_data()
    {
        QTest::addColumn<MoodKind>("mood");
        QTest::addColumn<QString>("expected");
        QTest::newRow("happy") << MoodKind::happy << "#f2b01e";
        QTest::newRow("content") << MoodKind::content << "#3fa97a";
        QTest::newRow("excited") << MoodKind::excited << "#ff3d8f";
        QTest::newRow("nervous") << MoodKind::nervous << "#9aae2e";
        QTest::newRow("sad") << MoodKind::sad << "#4a7fd4";
        QTest::newRow("angry") << MoodKind::angry << "#c93518";
        QTest::newRow("chill") << MoodKind::chill << "#2bb8c4";
    }

    // ZuvColor::mood() takes no colour scheme and returns a finished colour, so there is one
    // expected value per mood.
    void moodColoursIgnoreTheLook()
    {
        QFETCH(MoodKind, mood);
        QFETCH(QString, expected);
        QCOMPARE(ZuvColor::mood(mood).name(), expected);
        QCOMPARE(ZuvColor::mood(mood).alpha(), 255);
    }

    // Rounding matters for the last two components of coral: 86.7 and 109.65 cut off would give 86
    // and 109.
    void paletteRoundsUnitComponents()
    {
        // 0.95, 0.34, 0.43 of 255 round to 242, 87, 110.
        QCOMPARE(ZuvPalette::coral.color(), QColor(242, 87, 110));
        // A palette colour is the same in both looks, unlike the ZuvColor tokens.
        QCOMPARE(ZuvPalette::coral.resolve(ColorScheme::dark), ZuvPalette::coral.resolve(ColorScheme::light));
        QCOMPARE(ZuvPalette::coralSoft.color(), QColor(255, 201, 204));
        QCOMPARE(ZuvPalette::plum.color(), QColor(97, 41, 87));
        QCOMPARE(ZuvPalette::mint.color(), QColor(51, 184, 135));
        QCOMPARE(ZuvPalette::amber.color(), QColor(237, 158, 36));
    }

    // Sizes are the step's base size times the scale, with a floor of 11. The rows at 1.0 pin the
    // base sizes; the rest try the floor and enlargement.
    void typeSizesNeverBelowEleven_data()
    {
        QTest::addColumn<ZuvType>("step");
        QTest::addColumn<qreal>("textScale");
        QTest::addColumn<qreal>("expected");
        QTest::newRow("display") << ZuvType::display << 1.0 << 28.0;
        QTest::newRow("title") << ZuvType::title << 1.0 << 20.0;
        QTest::newRow("heading") << ZuvType::heading << 1.0 << 17.0;
        QTest::newRow("body") << ZuvType::body << 1.0 << 15.0;
        QTest::newRow("label") << ZuvType::label << 1.0 << 13.0;
        QTest::newRow("caption") << ZuvType::caption << 1.0 << 12.0;
        QTest::newRow("micro") << ZuvType::micro << 1.0 << 11.0;
        // 12 × 0.8 = 9.6 is lifted to 11, so caption and micro end up the same size at this scale.
        QTest::newRow("caption small") << ZuvType::caption << 0.8 << 11.0;
        QTest::newRow("micro small") << ZuvType::micro << 0.8 << 11.0;
        // 15 × 0.8 = 12 is still above the floor and stays as computed.
        QTest::newRow("body small") << ZuvType::body << 0.8 << 12.0;
        QTest::newRow("display large") << ZuvType::display << 2.0 << 56.0;
        QTest::newRow("micro large") << ZuvType::micro << 3.0 << 33.0;
    }

    void typeSizesNeverBelowEleven()
    {
        QFETCH(ZuvType, step);
        QFETCH(qreal, textScale);
        QFETCH(qreal, expected);
        QCOMPARE(scaledTypeSize(step, textScale), expected);
        // The scale is passed explicitly, so the result does not depend on the shared environment.
        // QFont takes whole pixels, hence the rounding of the expected value.
        QCOMPARE(ZuvTypeStyle::of(step, std::nullopt, std::nullopt, textScale).font().pixelSize(),
                 int(std::lround(expected)));
    }

    // A style made before the desktop's text size changed renders at the new size; one made at a given scale
    // stays at it; the room kept for a line of text grows with it but never shrinks.
    void stylesFollowTheDesktopsTextScale()
    {
        // No scale is given here, so this style has to look up the current one each time it is
        // rendered; the next one is tied to 1.0.
        const ZuvTypeStyle kept = ZuvTypeStyle::of(ZuvType::body, FontWeight::bold);
        const ZuvTypeStyle fixed = ZuvTypeStyle::of(ZuvType::body, std::nullopt, std::nullopt, 1.0);
        // Holds only while the environment's text scale is 1.0 on entry.
        QCOMPARE(kept.font().pixelSize(), 15);
        QCOMPARE(textScaled(38), 38);
        // The order matters: 1.0 comes last and puts the shared environment back for the tests
        // that follow.
        for (const qreal scale : {1.5, 0.8, 1.0}) {
            // Works on a copy of the current appearance, so that only the text scale changes when
            // it is set again.
            SystemAppearance appearance = KitEnvironment::shared().appearance();
            appearance.textScale = scale;
            KitEnvironment::shared().setAppearance(appearance);
            QCOMPARE(currentTextScale(), scale);
            QCOMPARE(kept.renderSize(), scaledTypeSize(ZuvType::body, scale));
            // At 1.5 the size is 22.5 and lround takes it away from zero to 23 pixels; at 0.8 it
            // is 12.
            QCOMPARE(kept.font().pixelSize(), int(std::lround(scaledTypeSize(ZuvType::body, scale))));
            QCOMPARE(kept.font().weight(), QFont::Bold);
            // A style created now already carries the new scale in its size field, while the older
            // one reaches it through renderSize().
            QCOMPARE(ZuvTypeStyle::of(ZuvType::body).size, scaledTypeSize(ZuvType::body, scale));
            QCOMPARE(fixed.font().pixelSize(), 15);
            // At 1.5 the room grows from 38 to 57. At 0.8 the factor is held at 1.0 and it stays
            // 38. Rounding up keeps a fraction of a pixel from cutting the line short.
            QCOMPARE(textScaled(38), int(std::ceil(38 * std::max(1.0, scale))));
        }
    }

    void microShowsCapitalsOnly()
    {
        const ZuvTypeStyle micro = ZuvTypeStyle::of(ZuvType::micro, FontWeight::semibold);
        QCOMPARE(micro.displayText(QStringLiteral("happy")), QStringLiteral("HAPPY"));
        // Walks the list of steps itself, so a step added to allZuvTypes is covered without a
        // change here.
        for (ZuvType step : allZuvTypes) {
            if (step == ZuvType::micro)
                continue;
            // The sample has both capitals and small letters, so a conversion in either direction
            // would show.
            QCOMPARE(ZuvTypeStyle::of(step).displayText(QStringLiteral("Mixed case")),
                     QStringLiteral("Mixed case"));
        }
    }

    void defaultsAreRegularStandard()
    {
        const ZuvTypeStyle style = ZuvTypeStyle::of(ZuvType::label);
        QCOMPARE(style.weight, FontWeight::regular);
        QCOMPARE(style.design, FontDesign::standard);
        QCOMPARE(style.font().weight(), QFont::Normal);
        // The kit's semibold corresponds to the weight Qt calls DemiBold.
        QCOMPARE(ZuvTypeStyle::of(ZuvType::label, FontWeight::semibold).font().weight(), QFont::DemiBold);
        QCOMPARE(ZuvTypeStyle::of(ZuvType::title).withTracking(2).font().letterSpacing(), 2.0);
    }

    // Title is the one step whose default is the rounded design.
    void eachStepHasItsDefaultDesign_data()
    {
        QTest::addColumn<ZuvType>("step");
        QTest::addColumn<FontDesign>("design");
        QTest::newRow("display") << ZuvType::display << FontDesign::standard;
        QTest::newRow("title") << ZuvType::title << FontDesign::rounded;
        QTest::newRow("heading") << ZuvType::heading << FontDesign::standard;
        QTest::newRow("body") << ZuvType::body << FontDesign::standard;
        QTest::newRow("label") << ZuvType::label << FontDesign::standard;
        QTest::newRow("caption") << ZuvType::caption << FontDesign::standard;
        QTest::newRow("micro") << ZuvType::micro << FontDesign::standard;
    }

    void eachStepHasItsDefaultDesign()
    {
        QFETCH(ZuvType, step);
        QFETCH(FontDesign, design);
        QCOMPARE(ZuvTypeStyle::of(step, FontWeight::bold).design, design);
        // QFontInfo reports the font that was really matched, whereas QFont would just repeat the
        // family asked for. A missing font therefore fails here instead of being silently
        // substituted.
        QCOMPARE(QFontInfo(ZuvTypeStyle::of(step, FontWeight::bold).font()).family(), fontFamily(design));
        // A design the caller names wins.
        QCOMPARE(ZuvTypeStyle::of(step, FontWeight::bold, FontDesign::monospaced).design,
                 FontDesign::monospaced);
    }

    void designsResolveToInstalledFamilies_data()
    {
        QTest::addColumn<FontDesign>("design");
        QTest::addColumn<QString>("family");
        QTest::newRow("standard") << FontDesign::standard << "Inter";
        QTest::newRow("rounded") << FontDesign::rounded << "Comfortaa";
        QTest::newRow("monospaced") << FontDesign::monospaced << "DejaVu Sans Mono";
    }

    void designsResolveToInstalledFamilies()
    {
        QFETCH(FontDesign, design);
        QFETCH(QString, family);
        const QFont font = ZuvTypeStyle::of(ZuvType::body, FontWeight::regular, design).font();
        QCOMPARE(QFontInfo(font).family(), family);
        // The style is made without a scale, so 15 pixels assumes the environment is at 1.0.
        QCOMPARE(QFontInfo(font).pixelSize(), 15);
    }

    void motionPresets()
    {
        QCOMPARE(RorAzodov::sendSpring.response, 0.42);
        QCOMPARE(RorAzodov::sendSpring.dampingFraction, 0.72);
        QCOMPARE(RorAzodov::arrivalSpring.response, 0.26);
        QCOMPARE(RorAzodov::arrivalSpring.dampingFraction, 0.62);
        QCOMPARE(RorAzodov::reducedFade.curve, TimingCurve::easeInOut);
        QCOMPARE(RorAzodov::reducedFade.duration, 0.12);
        // opening() returns a variant: a timed motion for true and a spring for false. The flag is
        // thus checked by the type held, and std::get below throws if the type is the wrong one.
        QVERIFY(std::holds_alternative<TimedMotion>(RorAzodov::opening(true)));
        QCOMPARE(std::get<SpringMotion>(RorAzodov::opening(false)), RorAzodov::arrivalSpring);
    }

    void cardLooks()
    {
        // The second member selects the raised look, and the third is an optional fill that is
        // left empty here.
        const CardLook raised = ZuvCardStyle{16, true, std::nullopt}.look();
        QCOMPARE(raised.fill, ZuvColor::cardRaised);
        QCOMPARE(raised.shadow.radius, 18.0);
        QCOMPARE(raised.shadow.offset, QPointF(0, 8));
        // Compared with a tolerance, since 0.1 has no exact 8-bit alpha.
        QVERIFY(std::abs(raised.shadow.color.resolve(ColorScheme::light).alphaF() - 0.1) < 0.01);
        const CardLook flat = ZuvCardStyle{16, false, std::nullopt}.look();
        QCOMPARE(flat.fill, ZuvColor::card);
        QCOMPARE(flat.shadow.radius, 10.0);
        QCOMPARE(flat.shadow.offset, QPointF(0, 4));
        QCOMPARE(flat.stroke, ZuvColor::line);
        QCOMPARE(flat.cornerRadius, 20.0);
        // A fill wins over the surface colour but the raised shadow stays.
        const CardLook filled = ZuvCardStyle{16, true, ZuvColor::youWash}.look();
        QCOMPARE(filled.fill, ZuvColor::youWash);
        QCOMPARE(filled.shadow, raised.shadow);
        // The soft card follows the control background in both looks, at 0.82.
        const CardLook soft = SoftCard{16, std::nullopt}.look();
        // 0.82 × 255 = 209.1, so the alpha byte is 209.
        QCOMPARE(soft.fill.resolve(ColorScheme::light).rgba(), qRgba(255, 255, 255, 209));
        // name() leaves out alpha, so in the dark look only the base colour is compared.
        QCOMPARE(soft.fill.resolve(ColorScheme::dark).name(), QStringLiteral("#1e1e1e"));
        QCOMPARE(soft.shadow.radius, 12.0);
        QVERIFY(std::abs(soft.stroke.resolve(ColorScheme::dark).alphaF() - 0.055) < 0.01);
    }
};

// Matching fonts needs a GUI application, so this test gets a full QApplication and a Qt platform
// plugin to run on.
QTEST_MAIN(TestKitTokens)
#include "tst_kittokens.moc"
