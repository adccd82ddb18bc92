/*
 * Paints the kit's cards, buttons, type steps, symbols and form controls in the light and the dark
 * look, saves each picture as an artifact and samples pixels from it. The gallery page and the
 * symbol sheets are drawn straight into an image, with the look passed in as a value. The two
 * widget tests build real controls, show them and grab the window; they put the look into the
 * shared KitEnvironment first and reset it at their end. Both hand their controls a manual frame
 * clock, so animation does not follow real time.
 */
#include "KitTestSupport.h"

#include "kit/Cards.h"
#include "kit/Emoji.h"
#include "kit/FrameClock.h"
#include "kit/Gradients.h"
#include "kit/KitEnvironment.h"
#include "kit/LabelRow.h"
#include "kit/PressButton.h"
#include "kit/Shapes.h"
#include "kit/Spinner.h"
#include "kit/Symbols.h"
#include "kit/TextFit.h"
#include "kit/ZuvType.h"
#include "kit/controls/Buttons.h"
#include "kit/controls/Fields.h"
#include "kit/controls/SegmentedPicker.h"
#include "kit/controls/SettingsRows.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <QTest>

// Pictures of the kit's pieces in both looks, for a person to look over; each also checks a few pixels.

namespace {

// The size is in points: at the scale of 2 the picture is 780 by 1520 pixels. Checks that index
// the image directly multiply by galleryScale first, while kittest::pixelAt is given points.
constexpr QSize gallerySize(390, 760);
constexpr qreal galleryScale = 2;

// paintGallery and the checks in gallery() share these rectangles, so a card that moves takes its
// sample points along. Two columns fill the width exactly: 16 + 172 + 14 + 172 + 16 = 390.
const QRectF raisedCard(16, 16, 172, 96);
const QRectF flatCard(202, 16, 172, 96);
const QRectF filledCard(16, 128, 172, 96);
const QRectF softCard(202, 128, 172, 96);
// The two buttons need the same top and height, because gallery() looks for both left edges along
// a single pixel row.
const QRectF normalButton(16, 244, 172, 43);
const QRectF pressedButton(202, 244, 172, 43);
// Symbol i goes to column i % 8 and row i / 8, so symbol 10 starts at (16 + 2 × 44, 480 + 44) =
// (104, 524). gallery() repeats this sum to find the cells again, and the two places have to
// change together. From y 480 down to 760 there is room for six full rows, or 48 symbols.
constexpr QPointF symbolGridOrigin(16, 480);
constexpr qreal symbolCell = 44;
constexpr int symbolColumns = 8;

// The pair screen's primary button: a coral gradient under a white symbol and rounded bold title.
void paintPrimaryButton(QPainter& p, const QRectF& rect, ColorScheme scheme, qreal scale)
{
    // Moving the centre to the origin, scaling and moving back shrinks the button about its own
    // middle, gradient and label together. At a scale of 0.96 a width of 172 loses 3.44 on each
    // side. Without the save and restore the scaling would carry over into whatever is painted
    // next.
    p.save();
    p.translate(rect.center());
    p.scale(scale, scale);
    p.translate(-rect.center());
    p.fillPath(continuousRoundedRect(rect, card_metrics::controlCornerRadius),
               linearGradient(standardGradient(ZuvPalette::coral.color()), unit_point::top,
                              unit_point::bottom, rect));
    const ZuvTypeStyle style = ZuvTypeStyle::of(ZuvType::label, FontWeight::bold, FontDesign::rounded);
    LabelRow{
        {RowSymbol{QStringLiteral("heart.fill"), style}, RowText{QStringLiteral("Join this pair"), style}},
        label_row::defaultSpacing,
        SystemColor::white}
        .paint(p, rect, scheme);
    p.restore();
}

void paintCardCaption(QPainter& p, const QRectF& card, const QString& title, ColorScheme scheme)
{
    const ZuvTypeStyle heading = ZuvTypeStyle::of(ZuvType::heading, FontWeight::semibold);
    const ZuvTypeStyle caption = ZuvTypeStyle::of(ZuvType::micro, FontWeight::semibold);
    // On a card of 172 by 96 this leaves a box of 140 by 30 that ends 46 below the card's top,
    // clear of the second line, which starts at 56.
    paintFittedLine(p, card.adjusted(16, 16, -16, -50), title, heading.font(), ZuvColor::ink.resolve(scheme),
                    Qt::AlignLeft | Qt::AlignTop, 0.7);
    p.setFont(caption.font());
    p.setPen(ZuvColor::inkSecondary.resolve(scheme));
    // The radius is plain text and not read from the card's look, so a new corner radius needs a
    // change here too. Both lines are set from the left, which leaves the lower right of the card
    // bare for the colour samples in gallery().
    p.drawText(card.adjusted(16, 56, -16, -16), Qt::AlignLeft | Qt::AlignTop,
               caption.displayText(QStringLiteral("radius 20")));
}

QImage paintGallery(ColorScheme scheme)
{
    return kittest::render(gallerySize, galleryScale, [&](QPainter& p) {
        // The ground goes down first: the cards' shadows have to blend with it, and gallery()
        // compares bare spots and symbol cells with this very colour.
        p.fillRect(QRectF(QPointF(), QSizeF(gallerySize)), ZuvColor::ground.resolve(scheme));

        // Without a fill of its own a card picks one by its kind: gallery() expects cardRaised for
        // the raised card and card for the flat one. The filled card is raised as well, yet its
        // explicit youWash has to win.
        paintCard(p, raisedCard, ZuvCardStyle{16, true, std::nullopt}.look(), scheme);
        paintCardCaption(p, raisedCard, QStringLiteral("Raised card"), scheme);
        paintCard(p, flatCard, ZuvCardStyle{16, false, std::nullopt}.look(), scheme);
        paintCardCaption(p, flatCard, QStringLiteral("Flat card"), scheme);
        paintCard(p, filledCard, ZuvCardStyle{16, true, ZuvColor::youWash}.look(), scheme);
        paintCardCaption(p, filledCard, QStringLiteral("Filled card"), scheme);
        paintCard(p, softCard, SoftCard{16, std::nullopt}.look(), scheme);
        paintCardCaption(p, softCard, QStringLiteral("Soft card"), scheme);

        // The scale is asked for directly, so the pressed picture shows the end state of a press
        // without a clock or a mouse event.
        paintPrimaryButton(p, normalButton, scheme, ZuvPressButtonStyle::scaleFor(false));
        paintPrimaryButton(p, pressedButton, scheme, ZuvPressButtonStyle::scaleFor(true));

        // The type scale, each step in its own font.
        qreal y = 300;
        // y is the top of the current line, but drawText with a point wants the baseline, hence
        // the added ascent. The list starts at 300 and the symbol grid at 480, so the line
        // spacings of the steps together have to stay within 180.
        for (ZuvType step : allZuvTypes) {
            const ZuvTypeStyle style =
                ZuvTypeStyle::of(step, FontWeight::semibold,
                                 step == ZuvType::title ? FontDesign::rounded : FontDesign::standard);
            const QFont font = style.font();
            p.setFont(font);
            p.setPen(ZuvColor::ink.resolve(scheme));
            p.drawText(QPointF(16, y + QFontMetricsF(font).ascent()),
                       style.displayText(QStringLiteral("Twinkell %1 pt").arg(style.size)));
            y += QFontMetricsF(font).lineSpacing();
        }
        paintSpinner(p, QRectF(340, 300, 24, 24), 0.3, ZuvColor::inkSecondary.resolve(scheme));
        paintEmoji(p, QPointF(352, 350), QStringLiteral("\U0001FAF6"), 28);
        // The first and the last stop are the same colour, so the two ends of the full turn meet
        // at the east without a visible seam.
        p.fillRect(
            QRectF(300, 376, 74, 28),
            angularGradient(evenStops({ZuvColor::you.resolve(scheme), ZuvColor::together.resolve(scheme),
                                       ZuvColor::them.resolve(scheme), ZuvColor::you.resolve(scheme)}),
                            unit_point::center, 0, 360, QRectF(300, 376, 74, 28)));

        const QStringList names = Symbols::names();
        const QFont nameFont = zuvFont(6.5);
        for (int i = 0; i < names.size(); ++i) {
            const QPointF cell = symbolGridOrigin +
                                 QPointF((i % symbolColumns) * symbolCell, (i / symbolColumns) * symbolCell);
            const QColor ink = ZuvColor::ink.resolve(scheme);
            // One symbol is painted with two colours, which brings palette painting into the
            // picture beside the single ink of the others.
            const SymbolColors colors = names[i] == u"checkmark.circle.fill"
                                            ? SymbolColors::palette(Qt::white, ZuvPalette::coral.color())
                                            : SymbolColors::monochrome(ink);
            // The symbol is placed 16 below the top of its cell and the name begins at 31.
            // gallery() counts ink in the top 30 points only, so a name cannot pass for a symbol
            // that drew nothing.
            Symbols::paint(p, cell + QPointF(symbolCell / 2, 16), names[i], 17, FontWeight::semibold, colors);
            paintFittedLine(p, QRectF(cell.x() + 1, cell.y() + 31, symbolCell - 2, 9), names[i], nameFont,
                            ZuvColor::inkTertiary.resolve(scheme), Qt::AlignHCenter | Qt::AlignTop, 0.5);
        }
    });
}

QImage paintSymbolSheet(ColorScheme scheme, FontWeight weight)
{
    const QStringList names = Symbols::names();
    constexpr qreal cell = 64;
    constexpr int columns = 8;
    // Rounds up, so a last row that is only partly filled still gets its height: 20 names give (20
    // + 7) / 8 = 3 rows.
    const int rows = int((names.size() + columns - 1) / columns);
    return kittest::render(QSize(int(cell * columns), int(cell * rows)), 2, [&](QPainter& p) {
        p.fillRect(QRectF(0, 0, cell * columns, cell * rows), ZuvColor::card.resolve(scheme));
        for (int i = 0; i < names.size(); ++i) {
            // The row is found by whole-number division before the half is added. Symbol 9 is in
            // column 1 and row 1, and its centre is (1.5 × 64, 1.5 × 64) = (96, 96).
            const QPointF centre((i % columns + 0.5) * cell, (i / columns + 0.5) * cell);
            Symbols::paint(p, centre, names[i], 34, weight,
                           SymbolColors::monochrome(ZuvColor::ink.resolve(scheme)));
        }
    });
}

// The form controls on a page of the ground colour, each in its states, as a section lays them out.
struct ControlsPage
{
    // The controls are children of this window, which deletes them; the pointers below only give
    // the test access and end with it. The clock given to the constructor is passed on to buttons
    // and pickers, so the test declares it before the page and it outlives them.
    QWidget window;
    PrimaryButton* coral = nullptr;
    PrimaryButton* coralDisabled = nullptr;
    PrimaryButton* grey = nullptr;
    PrimaryButton* busy = nullptr;
    TextButton* text = nullptr;
    TextButton* textDisabled = nullptr;
    SwitchView* switchOn = nullptr;
    SegmentedPicker* picker = nullptr;

    explicit ControlsPage(ColorScheme scheme, FrameClock* clock)
    {
        // The window fills itself with its palette's Window colour. Setting that to the ground
        // gives the checks a known colour behind faint or transparent controls. The palette is a
        // copy and takes effect only through setPalette.
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, ZuvColor::ground.resolve(scheme));
        window.setPalette(palette);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(10);
        // Makes one horizontal row of the given widgets. addLayout hands the row over to the
        // column, so nothing here has to delete it.
        const auto addRow = [&](std::initializer_list<QWidget*> widgets) {
            auto* row = new QHBoxLayout;
            row->setSpacing(10);
            for (QWidget* widget : widgets)
                row->addWidget(widget);
            column->addLayout(row);
        };
        coral =
            new PrimaryButton(QStringLiteral("Join this pair"), QStringLiteral("heart.fill"), &window, clock);
        coralDisabled =
            new PrimaryButton(QStringLiteral("Review invite"), QStringLiteral("arrow.right"), &window, clock);
        coralDisabled->setEnabled(false);
        addRow({coral, coralDisabled});
        grey = new PrimaryButton(QStringLiteral("Create for 2 credits"), QStringLiteral("sparkles"), &window,
                                 clock);
        grey->setTint(PrimaryTint::gray);
        busy =
            new PrimaryButton(QStringLiteral("Connecting…"), QStringLiteral("arrow.right"), &window, clock);
        busy->setBusy(true);
        addRow({grey, busy});

        const ZuvTypeStyle label = ZuvTypeStyle::of(ZuvType::label, FontWeight::semibold);
        auto* bordered =
            new BorderedButton(QStringLiteral("Choose a photo…"), label, SystemColor::primary, &window);
        auto* remove = new BorderedButton(QStringLiteral("Remove photo"), label, ZuvPalette::coral, &window);
        text = new TextButton(QStringLiteral("Quit Twinkell"), label, SystemColor::secondary, &window);
        textDisabled =
            new TextButton(QStringLiteral("Check for Updates…"), label, SystemColor::secondary, &window);
        textDisabled->setEnabled(false);
        addRow({bordered, remove, text, textDisabled});

        column->addWidget(new ChoiceButton(QStringLiteral("Create account"),
                                           QStringLiteral("New here? Make your private Twinkell identity."),
                                           QStringLiteral("person.crop.circle.badge.plus"), &window));
        // The field is made before its caption because makeFieldCaption takes a pointer to it; the
        // layout still gets the caption first, which puts it above.
        auto* field = new ZuvField(QStringLiteral("robin@example.com"), &window);
        column->addWidget(makeFieldCaption(QStringLiteral("EMAIL"), &window, field));
        column->addWidget(field);
        auto* typed = new ZuvField(QStringLiteral("Password"), &window);
        typed->setText(QStringLiteral("ada.lovelace@example.org"));
        column->addWidget(typed);

        picker = new SegmentedPicker(QStringLiteral("Artwork"),
                                     {QStringLiteral("Emoji"), QStringLiteral("Image")}, &window, clock);
        column->addWidget(picker);
        column->addWidget(new SegmentedPicker(
            QStringLiteral("Look"), {QStringLiteral("Light"), QStringLiteral("Dark"), QStringLiteral("Auto")},
            &window, clock));

        auto* card = new CardFrame(SoftCard{.padding = 7, .fill = std::nullopt}, &window);
        auto* list = new QVBoxLayout(card);
        // This layout adds neither margin nor spacing of its own, so rows and dividers follow each
        // other without gaps.
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(0);
        switchOn = new SwitchView(card);
        switchOn->setOn(true);
        list->addWidget(makeControlRow(QStringLiteral("bell.fill"), QStringLiteral("Rorazodov notifications"),
                                       switchOn, QStringLiteral("Show a desktop alert"), card));
        list->addWidget(new Divider(control_metrics::settingsDividerInset, card));
        list->addWidget(makeControlRow(QStringLiteral("clock.fill"), QStringLiteral("Quiet hours"),
                                       new SwitchView, QStringLiteral("No alerts at night"), card));
        list->addWidget(new Divider(control_metrics::settingsDividerInset, card));
        list->addWidget(
            new SettingsRow(QStringLiteral("arrow.clockwise"), QStringLiteral("Reconnect now"), false, card));
        list->addWidget(new Divider(control_metrics::settingsDividerInset, card));
        list->addWidget(new SettingsRow(QStringLiteral("trash"), QStringLiteral("Delete pair"), true, card));
        column->addWidget(card);
        // The stretch takes up whatever height is left over at the bottom, so the controls above
        // are not pulled apart to fill the window's 640.
        column->addStretch(1);
        window.resize(gallerySize.width(), 640);
    }

    // The colour at a point of a control, in the picture of the window.
    static QColor at(const QImage& image, QWidget* widget, QPoint point)
    {
        // The image has to be a grab of the window that holds the widget. The point is moved into
        // window coordinates and then multiplied by the pixel ratio: 8 points into a control that
        // starts at x 16 is x 24, which is pixel 48 at a ratio of 2.
        const QPoint inWindow = widget->mapTo(widget->window(), point);
        return image.pixelColor(QPointF(inWindow * image.devicePixelRatio()).toPoint());
    }
};

} // namespace

// QTest runs the private slots as tests and takes the rows for a test from the slot of the same
// name with _data added. The class has no fields, so what can leak from one test into the next is
// the global KitEnvironment.
class TestKitGallery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows have to fill a column called "scheme", since gallery() fetches its look by that
    // name.
    void gallery_data() { kittest::addSchemeRows(); }

    void gallery()
    {
        QFETCH(ColorScheme, scheme);
        const QString look = kittest::schemeName(scheme);
        const QImage image = paintGallery(scheme);
        // The picture is saved before any colour is checked, so it is there to look at when a
        // later check fails.
        QVERIFY(kittest::saveArtifact(image, QStringLiteral("gallery-%1.png").arg(look)));

        // x 2 lies in the left margin of 16, where nothing but the ground is painted.
        KIT_COMPARE_COLOR(kittest::pixelAt(image, {2, 400}), ZuvColor::ground.resolve(scheme), 1);
        // An offset of (60, 30) from the centre (102, 64) gives (162, 94). That is 26 from the
        // right edge and 18 from the bottom, to the right of the short caption and inside the
        // rounded corner.
        KIT_COMPARE_COLOR(kittest::pixelAt(image, raisedCard.center() + QPointF(60, 30)),
                          ZuvColor::cardRaised.resolve(scheme), 1);
        KIT_COMPARE_COLOR(kittest::pixelAt(image, flatCard.center() + QPointF(60, 30)),
                          ZuvColor::card.resolve(scheme), 1);
        KIT_COMPARE_COLOR(kittest::pixelAt(image, filledCard.center() + QPointF(60, 30)),
                          ZuvColor::youWash.resolve(scheme), 1);
        // The hairline of the flat card at its middle, on the ground.
        const QColor hairline = kittest::pixelAt(image, {flatCard.center().x(), flatCard.top() + 0.25});
        QVERIFY(!kittest::near(hairline, ZuvColor::card.resolve(scheme), 2));
        // The shadow darkens the ground under a raised card more than above it.
        const QColor ground = ZuvColor::ground.resolve(scheme);
        const QColor below = kittest::pixelAt(image, {raisedCard.center().x(), raisedCard.bottom() + 5});
        const QColor above = kittest::pixelAt(image, {raisedCard.center().x(), raisedCard.top() - 5});
        // Lightness is a whole number, and on a dark ground a shadow may be too faint to change
        // it. The dark look therefore accepts equal values, while the light look must show a real
        // difference.
        QVERIFY(below.lightness() < above.lightness() ||
                (scheme == ColorScheme::dark && below.lightness() <= above.lightness()));
        QVERIFY(below.lightness() <= ground.lightness());

        // The pressed button is 4 % smaller: its left edge sits 0.02 × 172 points further in.
        const int row = int((normalButton.center().y() + 12) * galleryScale);
        // Walks right from a point and returns, in points, the first x whose pixel looks coral.
        // Red alone would also accept pale pixels with a similar red, so green has to be low too.
        // The -1 for "not found" cannot pass the comparison below: with both edges missing, the
        // offsets would be -17 and -203.
        auto firstInk = [&](qreal fromX) {
            for (int x = int(fromX * galleryScale); x < image.width(); ++x)
                if (std::abs(image.pixelColor(x, row).red() - ZuvPalette::coral.color().red()) < 20 &&
                    image.pixelColor(x, row).green() < 140)
                    return x / galleryScale;
            return -1.0;
        };
        // Each scan starts 4 points left of its button's frame; for the pressed one that is x 198,
        // already past the normal button's right edge at 188. Expected are offsets of about 0 and
        // 3.44, and the tolerance of one point is two pixels.
        const qreal normalEdge = firstInk(normalButton.left() - 4) - normalButton.left();
        const qreal pressedEdge = firstInk(pressedButton.left() - 4) - pressedButton.left();
        QVERIFY2(std::abs(pressedEdge - normalEdge - 0.02 * 172) < 1.0,
                 qPrintable(QStringLiteral("%1 vs %2").arg(pressedEdge).arg(normalEdge)));

        // Every symbol left ink in its cell.
        const QStringList names = Symbols::names();
        for (int i = 0; i < names.size(); ++i) {
            const QPointF cell = symbolGridOrigin +
                                 QPointF((i % symbolColumns) * symbolCell, (i / symbolColumns) * symbolCell);
            // The crop is 88 by 60 pixels, or 5280 in all, and leaves out the name under the
            // symbol. More than 40 of them must differ clearly from the ground, which even a thin
            // symbol should reach but an empty cell cannot.
            const QImage cellImage =
                image.copy(QRectF(cell * galleryScale, QSizeF(symbolCell, 30) * galleryScale).toRect());
            int differing = 0;
            for (int y = 0; y < cellImage.height(); ++y)
                for (int x = 0; x < cellImage.width(); ++x)
                    differing += kittest::near(cellImage.pixelColor(x, y), ground, 8) ? 0 : 1;
            QVERIFY2(differing > 40, qPrintable(names[i]));
        }
    }

    void symbolSheets()
    {
        for (FontWeight weight : {FontWeight::regular, FontWeight::bold}) {
            const QString suffix =
                weight == FontWeight::bold ? QStringLiteral("bold") : QStringLiteral("regular");
            const QImage light = paintSymbolSheet(ColorScheme::light, weight);
            const QImage dark = paintSymbolSheet(ColorScheme::dark, weight);
            QVERIFY(kittest::saveArtifact(light, QStringLiteral("symbols-light-%1.png").arg(suffix)));
            QVERIFY(kittest::saveArtifact(dark, QStringLiteral("symbols-dark-%1.png").arg(suffix)));
            // The first cell's centre region holds ink of the look's ink colour somewhere.
            bool found = false;
            // A cell is 64 points or 128 pixels wide. A symbol of size 34 covers roughly pixels 30
            // to 98 around the centre at 64, so the window from 20 to 107 takes it in without
            // reaching a neighbour.
            for (int y = 20; y < 108 && !found; ++y)
                for (int x = 20; x < 108 && !found; ++x)
                    found = kittest::near(dark.pixelColor(x, y), ZuvColor::ink.resolve(ColorScheme::dark), 6);
            QVERIFY(found);
        }
    }

    void controlsInBothLooks_data() { kittest::addSchemeRows(); }

    void controlsInBothLooks()
    {
        QFETCH(ColorScheme, scheme);
        // ControlsPage uses its scheme for the window's ground only and passes none to the
        // controls, so the shared environment has to hold the same look before they are built and
        // painted.
        KitEnvironment::shared().setAppearance(SystemAppearance{scheme, false, false, false});
        kittest::ManualClock manual;
        ControlsPage page(scheme, &manual.clock);
        // The test does not advance the clock, so the thumb checks further down rely on this
        // choice being in place without any frames run.
        page.picker->setSelectedIndex(1);
        page.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page.window));
        const QImage image = page.window.grab().toImage();
        QVERIFY(
            kittest::saveArtifact(image, QStringLiteral("controls-%1.png").arg(kittest::schemeName(scheme))));

        // Away from the labels, at the vertical middle of the left end: each main button's own fill.
        const QPoint fillPoint(8, control_metrics::primaryButtonHeight / 2);
        // The measured colour is kept because the disabled button is compared with it below. It
        // already contains the gradient's shade at this height, which the plain palette coral does
        // not.
        const QColor coral = ControlsPage::at(image, page.coral, fillPoint);
        KIT_COMPARE_COLOR(coral, ZuvPalette::coral.color(), 24);
        KIT_COMPARE_COLOR(ControlsPage::at(image, page.grey, fillPoint), SystemColor::gray.resolve(scheme),
                          24);
        // Disabled, the same coral lies faint over the ground.
        const QColor ground = ZuvColor::ground.resolve(scheme);
        const QColor faint = ControlsPage::at(image, page.coralDisabled, fillPoint);
        KIT_COMPARE_COLOR(
            faint,
            kittest::over(QColor(coral.red(), coral.green(), coral.blue(), int(255 * disabled_look::opacity)),
                          ground),
            12);
        // A disabled text button's ink is nearer the ground than an enabled one's.
        const auto inkDistance = [&](QWidget* widget) {
            int farthest = 0;
            for (int y = 0; y < widget->height(); ++y)
                for (int x = 0; x < widget->width(); ++x) {
                    const QColor pixel = ControlsPage::at(image, widget, QPoint(x, y));
                    farthest = std::max(farthest, std::abs(pixel.lightness() - ground.lightness()));
                }
            return farthest;
        };
        // With a distance of 100 for the enabled button the disabled one has to stay under 60, so
        // a barely visible dimming is not enough.
        QVERIFY(inkDistance(page.textDisabled) < inkDistance(page.text) * 0.6);
        // The switch that is on shows the "ok" colour at its leading end, the knob at its trailing one.
        KIT_COMPARE_COLOR(ControlsPage::at(image, page.switchOn, QPoint(6, page.switchOn->height() / 2)),
                          ZuvColor::ok.resolve(scheme), 2);
        // The picker's chosen segment is the second: the raised thumb lies under it, not under the first.
        const QRectF thumb = SegmentedPickerDrawing::thumbRect(page.picker->rect(), 2, 1);
        // Four points in from the left end is past the thumb's edge but well before the label. The
        // rectangles come from the picker's own drawing code, so the probes follow a change of its
        // layout.
        const QPoint onThumb(int(thumb.left()) + 4, int(thumb.center().y()));
        KIT_COMPARE_COLOR(ControlsPage::at(image, page.picker, onThumb),
                          segmented_style::thumbFill.resolve(scheme), 3);
        const QPoint offThumb(int(SegmentedPickerDrawing::segmentRect(page.picker->rect(), 2, 0).left()) + 4,
                              onThumb.y());
        QVERIFY(!kittest::near(ControlsPage::at(image, page.picker, offThumb),
                               segmented_style::thumbFill.resolve(scheme), 6));
        KitEnvironment::shared().setAppearance(SystemAppearance{});
    }

    void pressButtonWidgetsInBothLooks()
    {
        FrameClock clock;
        double time = 0;
        // The clock reads the local variable by reference, so time moves only when the loop below
        // adds to it. It is not set back between the two looks, which means the clock never sees
        // time run backwards.
        clock.setTimeSource([&] { return time; });
        clock.setManual(true);
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            KitEnvironment::shared().setAppearance(SystemAppearance{scheme, false, false, false});
            // The window is declared before the buttons on purpose: locals are destroyed in
            // reverse order, so the buttons leave their parent before it goes. The other way
            // round, the window would try to delete objects that live on the stack.
            QWidget window;
            window.resize(390, 80);
            window.setAutoFillBackground(true);
            QPalette palette = window.palette();
            palette.setColor(QPalette::Window, ZuvColor::ground.resolve(scheme));
            window.setPalette(palette);
            PressButton normal(&window, &clock);
            PressButton held(&window, &clock);
            for (PressButton* button : {&normal, &held}) {
                // The painter draws at a scale of 1 because the button applies its own label
                // scale; passing the pressed scale here would shrink the label twice.
                button->setLabelPainter(
                    [](QPainter& p, const QRectF& r, ColorScheme s) { paintPrimaryButton(p, r, s, 1); });
                button->setPreferredSize(QSize(172, 43));
            }
            // The window has no layout, so the preferred size alone places nothing and position
            // and size are set by hand.
            normal.setGeometry(16, 18, 172, 43);
            held.setGeometry(202, 18, 172, 43);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QTest::mousePress(&held, Qt::LeftButton, {}, QPoint(86, 21));
            // Twelve frames of 1/60 are 0.2 seconds. The press animation has to be over by then,
            // as the scale is compared with its final value.
            for (int i = 0; i < 12; ++i) {
                time += 1.0 / 60;
                clock.advance();
            }
            QCOMPARE(held.labelScale(), ZuvPressButtonStyle::pressedScale);
            const QImage image = window.grab().toImage();
            const QString look =
                scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
            QVERIFY(kittest::saveArtifact(image, QStringLiteral("buttons-%1.png").arg(look)));
            // The held button's corner pulls in; the normal one reaches its own corner region.
            const qreal dpr = image.devicePixelRatio();
            // Both probes sit 2 points inside the button's frame at mid height. The normal button
            // is painted there, but the held one has drawn back 0.02 × 172 = 3.44 points, so the
            // bare ground must show.
            const QColor normalEdge = image.pixelColor(int((16 + 2) * dpr), int((18 + 21) * dpr));
            const QColor heldEdge = image.pixelColor(int((202 + 2) * dpr), int((18 + 21) * dpr));
            QVERIFY(!kittest::near(normalEdge, ZuvColor::ground.resolve(scheme), 10));
            KIT_COMPARE_COLOR(heldEdge, ZuvColor::ground.resolve(scheme), 2);
            // Ends the press while the button still exists, so no held mouse button is carried
            // over into the next look.
            QTest::mouseRelease(&held, Qt::LeftButton, {}, QPoint(86, 21));
        }
        KitEnvironment::shared().setAppearance(SystemAppearance{});
    }
};

// A class with Q_OBJECT inside a .cpp file needs its moc output included in that same file, after
// the class.
QTEST_MAIN(TestKitGallery)
#include "tst_kitgallery.moc"
