#include "FakeCoupleModel.h"
#include "KitTestSupport.h"

#include "kit/Contrast.h"
#include "kit/KitEnvironment.h"
#include "kit/PressButton.h"
#include "kit/WallpaperBackground.h"
#include "kit/ZuvColor.h"
#include "kit/ZuvType.h"
#include "kit/chrome/ZuvHeaderView.h"
#include "kit/creatures/CreatureSpecies.h"

#include <QFontMetricsF>
#include <QTest>
#include <QToolTip>

// The popover's header: what it reads of the model, its layout, what the gear reports, and the drawn result
// probed at named points.

namespace {

using kittest::countNear;

constexpr qreal scale = 2;
constexpr QSizeF headerSize(354, 41);

QImage drawHeader(const HeaderContent& content, ColorScheme scheme)
{
    return kittest::render(headerSize.toSize(), scale, [&](QPainter& p) {
        p.fillRect(QRectF(QPointF(), headerSize), ZuvColor::ground.resolve(scheme));
        ZuvHeader::paint(p, QRectF(QPointF(), headerSize), content, scheme);
    });
}

HeaderContent sampleHeader(ZuvStatusTone tone, qint64 credits)
{
    return {CreatureLook{CreatureSpecies::pip, MoodKind::happy, std::nullopt}, tone,
            tone == ZuvStatusTone::ok          ? QStringLiteral("Sam is here")
            : tone == ZuvStatusTone::attention ? QStringLiteral("Offline · sends will queue")
                                               : QStringLiteral("Connecting"),
            credits};
}

// Where the popover puts its header, and its size.
constexpr QPointF headerInPopover(18, 17);
constexpr QSizeF popoverSize(390, 570);

struct WallpaperRow
{
    const char* name;
    WallpaperChoice choice;
    QColor photo; // the photo's one colour, for the photo choice
};

// The header over a wallpaper as the popover draws it, where the popover puts it and five steps of 13 points
// lower (so its text meets the motifs of every row of the lattice). Each place gives what lies under the
// header's text (wallpaper, veil and the text's backings) and the whole header drawn over that.
struct HeaderOverWallpaper
{
    QPointF at;
    QImage under;
    QImage whole;
};

struct WallpaperedHeader
{
    HeaderLayout layout;
    QList<HeaderOverWallpaper> places;
};

WallpaperedHeader headerOverWallpaper(WallpaperChoice choice, const QColor& photo, ColorScheme scheme,
                                      qreal ratio)
{
    QImage photoImage;
    if (photo.isValid()) {
        photoImage = QImage(popoverSize.toSize(), QImage::Format_RGB32);
        photoImage.fill(photo);
    }
    const ZuvWallpaperBackground background = popoverWallpaper(choice, photoImage);
    const QSizeF size(popoverSize.width() - 2 * headerInPopover.x(), ZuvHeader::height());
    const HeaderContent content = sampleHeader(ZuvStatusTone::neutral, 12);
    WallpaperedHeader result{ZuvHeader::layout(content, size), {}};
    for (int step = 0; step < 6; ++step) {
        const QPointF at = headerInPopover + QPointF(0, 13 * step);
        const auto draw = [&](bool whole) {
            return kittest::render(popoverSize.toSize(), ratio, [&](QPainter& p) {
                drawWallpaperBackground(p, QRectF(QPointF(), popoverSize), background, scheme);
                p.translate(at);
                if (whole)
                    ZuvHeader::paint(p, QRectF(QPointF(), size), content, scheme);
                else
                    ZuvHeader::paintTextBackings(p, result.layout, scheme);
            });
        };
        result.places.append({at, draw(false), draw(true)});
    }
    return result;
}

// The device pixels of a box in the popover's points.
QRect devicePixels(const QRectF& box, const QImage& image)
{
    const qreal ratio = image.devicePixelRatio();
    return QRectF(box.topLeft() * ratio, box.size() * ratio).toAlignedRect() & image.rect();
}

QString wallpaperPictureName(const char* part, ColorScheme scheme, qreal ratio)
{
    return QStringLiteral("header-%1-over-%2-%3-%4x.png")
        .arg(QLatin1String(part),
             QString(QTest::currentDataTag()).section(QLatin1Char(','), 0, 0).replace(' ', '-'),
             kittest::schemeName(scheme))
        .arg(ratio);
}

} // namespace

Q_DECLARE_METATYPE(WallpaperChoice)

class TestHeader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { KitEnvironment::shared().setAppearance(SystemAppearance{}); }

    // Header

    void headerReadsTheModel()
    {
        FakeCoupleModel model;
        model.mood = MoodKind::sad;
        model.tone = ZuvStatusTone::attention;
        model.statusLabel = QStringLiteral("Offline · sends will queue");
        model.credits = 7;
        model.setMascot(QStringLiteral("🐸"));
        const HeaderContent content = HeaderContent::of(model);
        QCOMPARE(content.creature.species, CreatureSpecies::pip); // "abc"
        QCOMPARE(content.creature.mood, MoodKind::sad);
        QCOMPARE(content.creature.hatEmoji, QStringLiteral("🐸"));
        QCOMPARE(content.tone, ZuvStatusTone::attention);
        QCOMPARE(content.statusLabel, model.statusLabel);
        QCOMPARE(content.credits, 7);
    }

    void headerWithoutMascotOrMoodOrAccount()
    {
        FakeCoupleModel model;
        QCOMPARE(HeaderContent::of(model).creature.hatEmoji, std::nullopt);
        QCOMPARE(HeaderContent::of(model).creature.mood, std::nullopt);
        // A mascot id the catalog does not hold: no hat either.
        model.collection.mascotStickerID = QStringLiteral("gone");
        QCOMPARE(HeaderContent::of(model).creature.hatEmoji, std::nullopt);
        model.selfID.reset();
        QCOMPARE(HeaderContent::of(model).creature.species, CreatureSpecies::bloop);
    }

    void toneColours_data()
    {
        QTest::addColumn<ZuvStatusTone>("tone");
        QTest::addColumn<AdaptiveColor>("color");
        QTest::newRow("ok") << ZuvStatusTone::ok << ZuvColor::ok;
        QTest::newRow("neutral") << ZuvStatusTone::neutral << ZuvColor::inkTertiary;
        QTest::newRow("attention") << ZuvStatusTone::attention << ZuvColor::attention;
    }
    void toneColours()
    {
        QFETCH(ZuvStatusTone, tone);
        QFETCH(AdaptiveColor, color);
        QCOMPARE(ZuvHeader::toneColor(tone), color);
        // Drawn: the status dot's centre.
        for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            const HeaderContent content = sampleHeader(tone, 5);
            const HeaderLayout layout = ZuvHeader::layout(content, headerSize);
            KIT_COMPARE_COLOR(kittest::pixelAt(drawHeader(content, scheme), layout.statusDot.center()),
                              color.resolve(scheme), 3);
        }
    }

    void creditTexts()
    {
        QCOMPARE(ZuvHeader::creditsText(0), QStringLiteral("0"));
        QCOMPARE(ZuvHeader::creditsAccessibilityLabel(0),
                 QStringLiteral("0 creation credits — they buy custom zuvmotions"));
        QCOMPARE(ZuvHeader::creditsAccessibilityLabel(12),
                 QStringLiteral("12 creation credits — they buy custom zuvmotions"));
        QCOMPARE(ZuvHeader::creditsHelp(), QStringLiteral("Creation credits — they buy custom zuvmotions"));
        QCOMPARE(ZuvHeader::gearAccessibilityLabel(), QStringLiteral("Pairing and settings"));
        QCOMPARE(ZuvHeader::gearHelp(), QStringLiteral("Pairing & settings"));
    }

    void headerLayout()
    {
        const HeaderLayout layout = ZuvHeader::layout(sampleHeader(ZuvStatusTone::ok, 5), headerSize);
        QCOMPARE(layout.creature.left(), 0.0);
        QCOMPARE(layout.creature.width(), 34.0);
        QCOMPARE(layout.creature.center().y(), headerSize.height() / 2);
        QCOMPARE(layout.gear.size(), QSizeF(30, 30));
        QCOMPARE(layout.gear.right(), headerSize.width());
        QCOMPARE(layout.pill.height(), 27.0);
        QCOMPARE(layout.pill.right(), layout.gear.left() - 12);
        QCOMPARE(layout.wordMark.left(), 34.0 + 12);
        QCOMPARE(layout.statusDot.size(), QSizeF(6, 6));
        QCOMPARE(layout.statusText.left(), layout.statusDot.right() + 5);
        QCOMPARE(layout.shownStatus, QStringLiteral("Sam is here"));
        QVERIFY(ZuvHeader::height() <= headerSize.height());
    }

    void longStatusStaysOnOneLineBeforeTheSpacer()
    {
        HeaderContent content = sampleHeader(ZuvStatusTone::neutral, 5);
        content.statusLabel =
            QStringLiteral("A status line far too long to fit beside the credits pill and gear");
        const HeaderLayout layout = ZuvHeader::layout(content, headerSize);
        QVERIFY(layout.shownStatus.endsWith(QChar(0x2026)));
        QVERIFY(layout.shownStatus.size() < content.statusLabel.size());
        // Spacing, the spacer of at least 8, spacing: 32 points at least between the column and the pill.
        QVERIFY(layout.pill.left() - layout.statusText.right() >= 32 - 1e-9);
        QVERIFY(layout.statusText.height() < 20);
    }

    void theStatusReadsOverEveryWallpaper_data()
    {
        QTest::addColumn<WallpaperChoice>("choice");
        QTest::addColumn<QColor>("photo");
        QTest::addColumn<ColorScheme>("scheme");
        QTest::addColumn<qreal>("ratio");
        const WallpaperRow rows[] = {
            {"classic", WallpaperChoice::zuvClassic, {}},
            {"sweethearts", WallpaperChoice::sweethearts, {}},
            {"silly kittens", WallpaperChoice::sillyKittens, {}},
            {"daydream", WallpaperChoice::daydream, {}},
            {"bubblegum", WallpaperChoice::bubblegum, {}},
            {"starglow", WallpaperChoice::starglow, {}},
            {"a black photo", WallpaperChoice::photo, Qt::black},
            {"a white photo", WallpaperChoice::photo, Qt::white},
        };
        for (const WallpaperRow& row : rows)
            for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark})
                for (const qreal ratio : {1.0, 2.0})
                    QTest::newRow(qPrintable(QStringLiteral("%1, %2, %3x")
                                                 .arg(QLatin1String(row.name), kittest::schemeName(scheme))
                                                 .arg(ratio)))
                        << row.choice << row.photo << scheme << ratio;
    }

    // The status over the wallpaper as the popover draws it, the header where the popover puts it and a few
    // steps lower (so it meets the motifs of every row of the lattice): the text colour against every device
    // pixel drawn under the text's box (wallpaper, veil and the status's backing) reads at 4.5:1.
    void theStatusReadsOverEveryWallpaper()
    {
        QFETCH(WallpaperChoice, choice);
        QFETCH(QColor, photo);
        QFETCH(ColorScheme, scheme);
        QFETCH(qreal, ratio);
        const WallpaperedHeader header = headerOverWallpaper(choice, photo, scheme, ratio);
        const QColor text = ZuvColor::inkSecondary.resolve(scheme);
        QVERIFY(kittest::saveArtifact(header.places.first().whole.copy(QRect(
                                          QPoint(), (QSizeF(popoverSize.width(), 80) * ratio).toSize())),
                                      wallpaperPictureName("status", scheme, ratio)));
        qreal worst = 21;
        for (const HeaderOverWallpaper& place : header.places) {
            const QRect pixels = devicePixels(header.layout.statusText.translated(place.at), place.under);
            for (int y = pixels.top(); y <= pixels.bottom(); ++y)
                for (int x = pixels.left(); x <= pixels.right(); ++x)
                    worst = std::min(worst, contrast::ratio(text, place.under.pixelColor(x, y)));
        }
        QVERIFY2(worst >= contrast::textMinimum, qPrintable(QStringLiteral("%1:1").arg(worst, 0, 'f', 2)));
    }

    void theWordMarkReadsOverEveryWallpaper_data() { theStatusReadsOverEveryWallpaper_data(); }

    // The word mark over the wallpaper as the popover draws it, the header where the popover puts it and a
    // few steps lower (so it crosses the motifs of every row of the lattice): wherever the mark lays ink
    // (half a device pixel's coverage or more), its colour against what lies behind it there (wallpaper,
    // veil and the mark's glow) reads at 4.5:1, as text under 18.66 points bold must (it is 17 points). The
    // motifs' own colours read far worse against the ink (a star about 1.3:1 in the dark look); the
    // pattern's opacity, the popover's veil and the glow are what keep the mark readable, so this checks
    // them where the mark meets them.
    void theWordMarkReadsOverEveryWallpaper()
    {
        QFETCH(WallpaperChoice, choice);
        QFETCH(QColor, photo);
        QFETCH(ColorScheme, scheme);
        QFETCH(qreal, ratio);
        const WallpaperedHeader header = headerOverWallpaper(choice, photo, scheme, ratio);
        const QColor ink = ZuvColor::ink.resolve(scheme);
        qreal worst = 21;
        QImage worstPicture;
        for (const HeaderOverWallpaper& place : header.places) {
            const QRect pixels =
                devicePixels(header.layout.wordMark.translated(place.at).adjusted(-2, -2, 2, 2), place.under);
            qreal placeWorst = 21;
            int inked = 0;
            for (int y = pixels.top(); y <= pixels.bottom(); ++y)
                for (int x = pixels.left(); x <= pixels.right(); ++x) {
                    const QColor behind = place.under.pixelColor(x, y);
                    const QColor shown = place.whole.pixelColor(x, y);
                    // The share of the ink in the pixel, from how far it moved from what lies behind towards
                    // the ink, on the channel that moved most.
                    qreal coverage = 0;
                    for (const auto channel : {&QColor::redF, &QColor::greenF, &QColor::blueF}) {
                        const qreal span = (ink.*channel)() - (behind.*channel)();
                        if (std::abs(span) > 0.1)
                            coverage = std::max(coverage, ((shown.*channel)() - (behind.*channel)()) / span);
                    }
                    if (coverage < 0.5)
                        continue;
                    ++inked;
                    placeWorst = std::min(placeWorst, contrast::ratio(ink, behind));
                }
            QVERIFY2(inked > 40 * ratio * ratio, qPrintable(QString::number(inked)));
            if (placeWorst < worst || worstPicture.isNull()) {
                worst = std::min(worst, placeWorst);
                worstPicture = place.whole.copy(
                    QRectF(place.at * ratio,
                           QSizeF(popoverSize.width() - place.at.x(), ZuvHeader::height()) * ratio)
                        .toRect());
            }
        }
        QVERIFY(kittest::saveArtifact(worstPicture, wallpaperPictureName("word-mark", scheme, ratio)));
        qInfo("%s: %.2f:1", QTest::currentDataTag(), worst);
        QVERIFY2(worst >= contrast::textMinimum, qPrintable(QStringLiteral("%1:1").arg(worst, 0, 'f', 2)));
    }

    void theStatusTakesAllTheRoomItHas_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("1x") << qreal(1);
        QTest::newRow("1.25x") << qreal(1.25);
        QTest::newRow("2x") << qreal(2);
    }

    // At the desktop's text size 1.5 the status is measured in the room the row leaves it (up to the spacing,
    // the spacer's 8 points and the spacing before the pill): cut, it keeps every letter that fits there;
    // in a header wide enough for all of it, it shows whole.
    void theStatusTakesAllTheRoomItHas()
    {
        QFETCH(qreal, ratio);
        SystemAppearance appearance;
        appearance.textScale = 1.5;
        KitEnvironment::shared().setAppearance(appearance);
        HeaderContent content = sampleHeader(ZuvStatusTone::neutral, 5);
        content.statusLabel = QStringLiteral("Waiting for your zuv");
        const QFontMetricsF metrics(ZuvTypeStyle::of(ZuvType::caption, FontWeight::medium).font());
        const auto room = [](const HeaderLayout& layout) {
            return layout.pill.left() - 12 - 8 - 12 - layout.statusText.left();
        };
        const auto picture = [&](const QSizeF& size) {
            return kittest::render(size.toSize(), ratio, [&](QPainter& p) {
                p.fillRect(QRectF(QPointF(), size), ZuvColor::ground.resolve(ColorScheme::light));
                ZuvHeader::paint(p, QRectF(QPointF(), size), content, ColorScheme::light);
            });
        };

        const QSizeF narrow(354, ZuvHeader::height());
        const HeaderLayout cut = ZuvHeader::layout(content, narrow);
        QVERIFY(kittest::saveArtifact(picture(narrow),
                                      QStringLiteral("header-status-text-1.5-%1x.png").arg(ratio)));
        const QString ellipsis(QChar(0x2026));
        QVERIFY(cut.shownStatus.endsWith(ellipsis));
        const qsizetype kept = cut.shownStatus.size() - 1;
        QVERIFY(metrics.horizontalAdvance(cut.shownStatus) <= room(cut) + 1e-6);
        // One more letter and the ellipsis would not fit: the cut leaves no room a letter could take.
        const QString longer = content.statusLabel.left(kept + 1) + ellipsis;
        QVERIFY2(metrics.horizontalAdvance(longer) > room(cut),
                 qPrintable(QStringLiteral("%1 fits in %2").arg(longer).arg(room(cut))));

        // Just wide enough for the whole status.
        const qreal wanting = metrics.horizontalAdvance(content.statusLabel) - room(cut);
        const QSizeF wide(std::ceil(narrow.width() + wanting), narrow.height());
        const HeaderLayout whole = ZuvHeader::layout(content, wide);
        QVERIFY(kittest::saveArtifact(picture(wide),
                                      QStringLiteral("header-status-text-1.5-whole-%1x.png").arg(ratio)));
        QCOMPARE(whole.shownStatus, content.statusLabel);
        QVERIFY(whole.statusText.right() <= whole.pill.left() - 32 + 1e-6);
    }

    void gearCallsOnGearOnlyOnce()
    {
        FakeCoupleModel model;
        int presses = 0;
        ZuvHeaderView header(model, [&] { ++presses; });
        header.resize(header.sizeHint());
        header.show();
        QCOMPARE(header.gearButton()->accessibleName(), QStringLiteral("Pairing and settings"));
        QCOMPARE(header.gearButton()->toolTip(), QStringLiteral("Pairing & settings"));
        QCOMPARE(header.gearButton()->geometry().size(), QSize(30, 30));
        QTest::mouseClick(header.gearButton(), Qt::LeftButton);
        QCOMPARE(presses, 1);
        QTest::mouseClick(header.gearButton(), Qt::LeftButton);
        QCOMPARE(presses, 2);
        QCOMPARE(model.operations, 0);
    }

    // Resting the pointer on the credits pill shows what credits are for; elsewhere on the header it does
    // not.
    void theCreditsPillShowsItsHelpWhereThePointerRests()
    {
        FakeCoupleModel model;
        model.credits = 4;
        ZuvHeaderView header(model, {});
        header.resize(header.sizeHint());
        header.show();
        QVERIFY(QTest::qWaitForWindowExposed(&header));
        const auto hover = [&header](const QPoint& point) {
            QHelpEvent help(QEvent::ToolTip, point, header.mapToGlobal(point));
            QWidget* under = header.childAt(point);
            QCoreApplication::sendEvent(under ? under : &header, &help);
        };
        const HeaderLayout layout = header.currentLayout();
        hover(layout.wordMark.center().toPoint());
        QVERIFY(!QToolTip::isVisible());
        hover(layout.pill.center().toPoint());
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("Creation credits — they buy custom zuvmotions"));
        QToolTip::hideText();
    }

    void headerFollowsTheModel()
    {
        FakeCoupleModel model;
        model.credits = 0;
        ZuvHeaderView header(model, {});
        header.resize(header.sizeHint());
        auto* credits = header.findChild<QWidget*>(QStringLiteral("headerCredits"));
        auto* creature = header.findChild<QWidget*>(QStringLiteral("headerCreature"));
        QVERIFY(credits && creature);
        QCOMPARE(credits->accessibleName(),
                 QStringLiteral("0 creation credits — they buy custom zuvmotions"));
        QCOMPARE(creature->accessibleName(), QStringLiteral("pip, no mood set"));
        model.credits = 3;
        model.mood = MoodKind::chill;
        model.announce();
        QCOMPARE(header.content().credits, 3);
        QCOMPARE(credits->accessibleName(),
                 QStringLiteral("3 creation credits — they buy custom zuvmotions"));
        QCOMPARE(creature->accessibleName(), QStringLiteral("pip, feeling chill"));
        QCOMPARE(credits->geometry().size(), header.currentLayout().pill.size().toSize());
    }

    void headerDrawing()
    {
        const ColorScheme scheme = ColorScheme::light;
        HeaderContent content = sampleHeader(ZuvStatusTone::ok, 5);
        const HeaderLayout layout = ZuvHeader::layout(content, headerSize);
        const QImage image = drawHeader(content, scheme);
        // The pill's wash just inside its left end; its number in the together colour.
        KIT_COMPARE_COLOR(kittest::pixelAt(image, QPointF(layout.pill.left() + 4, layout.pill.center().y())),
                          ZuvColor::togetherWash.resolve(scheme), 3);
        QVERIFY(countNear(image, layout.creditsText, ZuvColor::together.resolve(scheme), 30) > 4);
        // The gear's card circle between its ring and its symbol.
        KIT_COMPARE_COLOR(kittest::pixelAt(image, layout.gear.center() + QPointF(0, 12)),
                          ZuvColor::card.resolve(scheme), 3);
        // The creature's belly in the happy colour.
        const QPointF belly = layout.creature.topLeft() + QPointF(48, 22 + 23.76 + 58) * (34.0 / 96);
        KIT_COMPARE_COLOR(kittest::pixelAt(image, belly), ZuvColor::mood(MoodKind::happy), 4);
        // The word mark in ink.
        QVERIFY(countNear(image, layout.wordMark, ZuvColor::ink.resolve(scheme), 40) > 20);
    }

    void headerGallery_data() { kittest::addSchemeRows(); }
    void headerGallery()
    {
        QFETCH(ColorScheme, scheme);
        struct Row
        {
            ZuvStatusTone tone;
            qint64 credits;
            std::optional<QString> hat;
            QString status;
        };
        const std::array<Row, 5> rows{{
            {ZuvStatusTone::ok, 5, std::nullopt, QStringLiteral("Sam is here")},
            {ZuvStatusTone::neutral, 12, QStringLiteral("🐸"), QStringLiteral("Sam is away")},
            {ZuvStatusTone::attention, 0, QStringLiteral("👑"), QStringLiteral("Offline · sends will queue")},
            {ZuvStatusTone::neutral, 1234, std::nullopt, QStringLiteral("Waiting for your zuv")},
            {ZuvStatusTone::attention, 3, QStringLiteral("🎀"),
             QStringLiteral("Sign in again to reconnect, a long line that must be cut")},
        }};
        constexpr qreal rowHeight = 58;
        const QSize size(390, int(rowHeight * rows.size()));
        const QImage image = kittest::render(size, scale, [&](QPainter& p) {
            p.fillRect(QRectF(QPointF(), QSizeF(size)), ZuvColor::ground.resolve(scheme));
            for (size_t i = 0; i < rows.size(); ++i) {
                const HeaderContent content{CreatureLook{allCreatureSpecies[i], MoodKind(i), rows[i].hat},
                                            rows[i].tone, rows[i].status, rows[i].credits};
                ZuvHeader::paint(p, QRectF(18, i * rowHeight + 8, 354, 41), content, scheme);
            }
        });
        QVERIFY(
            kittest::saveArtifact(image, QStringLiteral("header-%1.png").arg(kittest::schemeName(scheme))));
        const HeaderLayout first = ZuvHeader::layout(
            HeaderContent{{}, rows[0].tone, rows[0].status, rows[0].credits}, QSizeF(354, 41));
        KIT_COMPARE_COLOR(kittest::pixelAt(image, first.statusDot.center() + QPointF(18, 8)),
                          ZuvColor::ok.resolve(scheme), 3);
    }
};

QTEST_MAIN(TestHeader)
#include "tst_header.moc"
