// The home section as drawn, offscreen in both looks: the empty door, a full one, the mood ring (and a mood's
// focus ring), a magnet's card and the partner's mood time, each saved as a picture and probed at pixels.
#include "ArtifactFolder.h"
#include "HomeTestKit.h"

#include "kit/FocusRing.h"
#include "kit/KitEnvironment.h"
#include "model/Clock.h"
#include "screens/home/FridgeHomeView.h"
#include "screens/home/HomeParts.h"
#include "screens/home/HomeRules.h"

#include <QPainter>
#include <QTest>

using namespace hometest;

namespace {

class UtcClock final : public Clock
{
public:
    QDateTime now() const override { return at(16, 0); }
    QTimeZone timeZone() const override { return QTimeZone::utc(); }
};

void setScheme(ColorScheme scheme)
{
    SystemAppearance appearance = KitEnvironment::shared().appearance();
    appearance.colorScheme = scheme;
    appearance.reduceMotion = true;
    KitEnvironment::shared().setAppearance(appearance);
}

int distance(const QColor& a, const QColor& b)
{
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
}

// Whether any pixel of a rectangle of the picture is near the colour.
bool anyNear(const QImage& image, const QRect& rect, const QColor& color, int tolerance = 24)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.rect().contains(x, y) && distance(image.pixelColor(x, y), color) <= tolerance)
                return true;
    return false;
}

const char* schemeName(ColorScheme scheme)
{
    return scheme == ColorScheme::light ? "light" : "dark";
}

// The five states of the daily question, from the note's first row to its last.
enum class NoteState { revealed, bothIn, waiting, partnerFirst, nobody };

DailyZuvState dailyState(NoteState state)
{
    DailyZuvState daily;
    switch (state) {
    case NoteState::revealed:
        daily.revealedAnswers = QList<DailyZuvAnswer>{};
        break;
    case NoteState::bothIn:
        daily.ownChoiceID = QStringLiteral("c1");
        daily.partnerResponded = true;
        break;
    case NoteState::waiting:
        daily.ownChoiceID = QStringLiteral("c1");
        break;
    case NoteState::partnerFirst:
        daily.partnerResponded = true;
        break;
    case NoteState::nobody:
        break;
    }
    return daily;
}

// Names of twelve characters, a common one and the widest letters.
const QStringList longNames{QStringLiteral("Maximilianne"), QStringLiteral("Wwwwwwwwwwww")};

// Ink of a colour in the picture's pixels (at its ratio) to the right of a logical x.
int inkRightOf(const QImage& image, qreal logicalX, const QColor& ink)
{
    const qreal ratio = image.devicePixelRatio();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = int(std::ceil(logicalX * ratio)); x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > 64 && distance(image.pixelColor(x, y), ink) < 120)
                ++count;
    return count;
}

} // namespace

Q_DECLARE_METATYPE(ColorScheme)
Q_DECLARE_METATYPE(NoteState)

class HomeDrawingTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<HomeModel> model;
    std::unique_ptr<QWidget> window;
    FridgeHomeView* view = nullptr;
    UtcClock clock;

    void build()
    {
        window = std::make_unique<QWidget>();
        window->resize(390, 470);
        view = new FridgeHomeView(
            *model, [] {}, [] {}, window.get(), &clock);
        view->setGeometry(window->rect());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    // The window drawn on the ground colour of the popover, saved as screens/home-<name>-<look>.png.
    QImage picture(const QString& name, ColorScheme scheme, qreal ratio = 1)
    {
        QImage image(window->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(ZuvColor::ground.resolve(scheme));
        {
            QPainter painter(&image);
            window->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        }
        image.save(artifactFolder(QStringLiteral("screens")) +
                   QStringLiteral("/home-%1-%2.png").arg(name, QString::fromLatin1(schemeName(scheme))));
        return image;
    }
    QRect inWindow(QWidget* widget) const
    {
        return QRect(widget->mapTo(window.get(), QPoint()), widget->size());
    }
    template <class T = QWidget> T* find(const QString& name) const
    {
        for (T* widget : view->findChildren<T*>(name))
            if (widget->isVisibleTo(view))
                return widget;
        return nullptr;
    }

private Q_SLOTS:
    void init() { model = std::make_unique<HomeModel>(); }
    void cleanup()
    {
        window.reset();
        model.reset();
        SystemAppearance appearance = KitEnvironment::shared().appearance();
        appearance.textScale = 1;
        KitEnvironment::shared().setAppearance(appearance);
        setScheme(ColorScheme::light);
    }

    void emptyHome_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::newRow("light") << ColorScheme::light;
        QTest::newRow("dark") << ColorScheme::dark;
    }
    void emptyHome()
    {
        QFETCH(ColorScheme, scheme);
        setScheme(scheme);
        model->partnerID.reset();
        build();
        const QImage image = picture(QStringLiteral("empty"), scheme);
        const QRect door = inWindow(view->fridgeArea());
        // The door's card, away from its contents.
        QVERIFY(distance(image.pixelColor(door.center().x(), door.top() + door.height() / 3),
                         ZuvColor::card.resolve(scheme)) < 8);
        // Its handle at the top-trailing corner.
        QVERIFY(anyNear(image, QRect(door.right() - 14, door.top() + 30, 6, 60),
                        ZuvColor::line.resolve(scheme), 6));
        // The invitation under the own creature, in the own colour.
        QVERIFY(
            anyNear(image, inWindow(find(QStringLiteral("ownCaption"))), ZuvColor::you.resolve(scheme), 40));
        // The mood line's ink.
        QVERIFY(
            anyNear(image, inWindow(find(QStringLiteral("moodLine"))), ZuvColor::ink.resolve(scheme), 30));
        // No way to the inbox: the ground shows below the door.
        const QRect below(door.left(), door.bottom() + 14, door.width(),
                          window->height() - door.bottom() - 16);
        QVERIFY(!anyNear(image, below, ZuvColor::themWash.resolve(scheme), 3) || below.height() <= 0);
    }

    void fullDoor_data() { emptyHome_data(); }
    void fullDoor()
    {
        QFETCH(ColorScheme, scheme);
        setScheme(scheme);
        model->fill();
        build();
        const QImage image = picture(QStringLiteral("full"), scheme);
        QCOMPARE(view->magnets().size(), 12);
        // A sealed magnet's ring in the partner's colour, an own one in the own colour.
        auto ringOf = [&](const QString& id) { return inWindow(find(QStringLiteral("magnet-") + id)); };
        QVERIFY(anyNear(image, ringOf(QStringLiteral("z00")), ZuvColor::them.resolve(scheme), 40));
        QVERIFY(anyNear(image, ringOf(QStringLiteral("z02")), ZuvColor::you.resolve(scheme), 40));
        // The note's wash, the unread button's wash and the pins' frames.
        QVERIFY(anyNear(image, inWindow(find(QStringLiteral("dailyNote"))),
                        ZuvColor::togetherWash.resolve(scheme), 4));
        QVERIFY(anyNear(image, inWindow(find(QStringLiteral("unreadButton"))),
                        ZuvColor::themWash.resolve(scheme), 4));
        QVERIFY(anyNear(image, inWindow(find(QStringLiteral("unreadButton"))), ZuvColor::them.resolve(scheme),
                        40));
        const QRect pins = inWindow(find(QStringLiteral("pinnedStickers")));
        QVERIFY(pins.width() > 3 * 20);
        QVERIFY(anyNear(image, pins, ZuvColor::line.resolve(scheme), 12));
        // Both moods colour their creatures.
        QVERIFY(anyNear(image, inWindow(find(QStringLiteral("ownCreature"))), ZuvColor::mood(MoodKind::happy),
                        30));
        QVERIFY(anyNear(image, inWindow(find(QStringLiteral("partnerCreature"))),
                        ZuvColor::mood(MoodKind::chill), 30));
        // The hat sits on the own creature's top: the rest of the door shows no emoji there without one.
        const QRect own = inWindow(find(QStringLiteral("ownCreature")));
        const QRect hatArea(own.left(), own.top(), own.width(), own.height() / 4);
        int coloured = 0;
        for (int y = hatArea.top(); y <= hatArea.bottom(); ++y)
            for (int x = hatArea.left(); x <= hatArea.right(); ++x)
                if (distance(image.pixelColor(x, y), ZuvColor::card.resolve(scheme)) > 60 &&
                    distance(image.pixelColor(x, y), ZuvColor::mood(MoodKind::happy)) > 60)
                    ++coloured;
        QVERIFY2(coloured > 30, qPrintable(QString::number(coloured)));
    }

    // The door at 1x and 2x with the note revealed: the mood line keeps to one line, so the door keeps its
    // height, the note shows its whole status, and no magnet is hidden under the note or another magnet.
    void doorWithTheNoteRevealed_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::addColumn<qreal>("ratio");
        for (const qreal ratio : {1.0, 2.0})
            for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark})
                QTest::addRow("%s %gx", schemeName(scheme), ratio) << scheme << ratio;
    }
    void doorWithTheNoteRevealed()
    {
        QFETCH(ColorScheme, scheme);
        QFETCH(qreal, ratio);
        setScheme(scheme);
        model->fill();
        model->partner = QStringLiteral("Alice");
        model->mood = MoodKind::excited;
        model->theirMood->mood = MoodKind::content;
        model->daily = dailyState(NoteState::revealed);
        build();
        const QImage image = picture(QStringLiteral("note-revealed-%1x").arg(ratio), scheme, ratio);
        QCOMPARE(view->moodLineText(), QStringLiteral("you're excited · alice is content"));
        const FittedLines mood =
            fittedMoodLine(view->moodLineText(), find(QStringLiteral("moodLine"))->width());
        QCOMPARE(mood.lines.size(), 1);
        QVERIFY(!mood.cut);
        QVERIFY(mood.scale >= home_metrics::moodLineMinimumScale);

        const NoteLayout note = noteLayout(QStringLiteral("revealed — capsule earned ✦"));
        QVERIFY(!note.text.cut);
        QCOMPARE(note.text.lines.join(QLatin1Char(' ')), QStringLiteral("revealed — capsule earned ✦"));
        QVERIFY(note.size.width() <= daily_note::maximumWidth);
        const QRect noteRect = inWindow(find(QStringLiteral("dailyNote")));
        QVERIFY(anyNear(image.scaled(window->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                        noteRect, ZuvColor::ink.resolve(scheme), 60));

        // Magnets: the placement puts rows closer than a ball, so neighbours may touch; none is more than a
        // third covered by another or by the note.
        const QList<MagnetButton*> magnets = view->magnets();
        QCOMPARE(magnets.size(), 12);
        const auto ball = [&](MagnetButton* magnet) {
            const QPointF centre = QRectF(inWindow(magnet)).center();
            const qreal side = fridge_magnets::ballSize;
            return QRectF(centre - QPointF(side, side) / 2, QSizeF(side, side));
        };
        const auto area = [](const QRectF& rect) {
            return rect.isEmpty() ? 0.0 : rect.width() * rect.height();
        };
        const qreal ballArea = fridge_magnets::ballSize * fridge_magnets::ballSize;
        const QRectF noteWash = QRectF(noteRect).adjusted(4, 4, -4, -4);
        for (MagnetButton* magnet : magnets) {
            const qreal underNote = area(ball(magnet).intersected(noteWash));
            QVERIFY2(underNote < ballArea / 3,
                     qPrintable(magnet->objectName() + QStringLiteral(" under the note: ") +
                                QString::number(underNote / ballArea)));
            for (MagnetButton* other : magnets)
                if (other != magnet)
                    QVERIFY2(area(ball(magnet).intersected(ball(other))) < ballArea / 3,
                             qPrintable(magnet->objectName() + QLatin1Char('/') + other->objectName()));
        }
    }

    // The door at 1, 1.25 and 1.5 times the text size, at a larger text as short as the popover makes it (the
    // way to the inbox shown), full: twelve magnets, the note, three pins, both creatures. Each magnet shown
    // is at most a third covered by the note, a creature, a caption, the pins and the other magnets together;
    // the ones left off are the oldest; each shows its ring. Pictures at 1x and 2x.
    void aCrowdedDoorAtLargeText_data()
    {
        QTest::addColumn<qreal>("textScale");
        QTest::addColumn<qreal>("ratio");
        for (const qreal scale : {1.0, 1.25, 1.5})
            for (const qreal ratio : {1.0, 2.0})
                QTest::addRow("text %g %gx", scale, ratio) << scale << ratio;
    }
    void aCrowdedDoorAtLargeText()
    {
        QFETCH(qreal, textScale);
        QFETCH(qreal, ratio);
        SystemAppearance appearance = KitEnvironment::shared().appearance();
        appearance.textScale = textScale;
        appearance.reduceMotion = true;
        KitEnvironment::shared().setAppearance(appearance);
        model->fill();
        model->daily = dailyState(NoteState::partnerFirst);
        build();
        // At the normal size the popover leaves the section the room of the other pictures; at a larger text
        // the door is at its least.
        window->resize(390, textScale == 1.0 ? 470 : view->minimumHeight());
        view->setGeometry(window->rect());
        QCoreApplication::processEvents();
        QTRY_VERIFY(view->areMagnetsSettled());
        const QImage image = picture(QStringLiteral("crowded-text-%1-%2x").arg(textScale).arg(ratio),
                                     ColorScheme::light, ratio);
        const QImage seen = image.scaled(window->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

        const QList<MagnetButton*> magnets = view->magnets();
        QVERIFY2(magnets.size() >= 5, qPrintable(QString::number(magnets.size())));
        if (textScale == 1.0)
            QCOMPARE(magnets.size(), 12);
        // The newest: z(12 - shown) .. z11, oldest first.
        for (int i = 0; i < magnets.size(); ++i)
            QCOMPARE(magnets[i]->message().id,
                     QStringLiteral("z%1").arg(12 - magnets.size() + i, 2, 10, QLatin1Char('0')));

        const qreal side = fridge_magnets::ballSize;
        const auto ball = [&](MagnetButton* magnet) {
            const QPointF centre = QRectF(inWindow(magnet)).center();
            return QRectF(centre - QPointF(side, side) / 2, QSizeF(side, side));
        };
        const auto area = [](const QRectF& rect) {
            return rect.isEmpty() ? 0.0 : rect.width() * rect.height();
        };
        const QList<QRectF> covers{
            QRectF(inWindow(find(QStringLiteral("ownCreature"))))
                .adjusted(focus_ring::room, focus_ring::room, -focus_ring::room, -focus_ring::room),
            QRectF(inWindow(find(QStringLiteral("partnerCreature")))),
            QRectF(inWindow(find(QStringLiteral("ownCaption")))),
            QRectF(inWindow(find(QStringLiteral("partnerCaption")))),
            QRectF(inWindow(find(QStringLiteral("pinnedStickers")))),
            QRectF(inWindow(find(QStringLiteral("dailyNote")))).adjusted(4, 4, -4, -4)};
        const QRectF door(inWindow(view->fridgeArea()));
        for (MagnetButton* magnet : magnets) {
            qreal covered = 0;
            for (const QRectF& cover : covers)
                covered += area(ball(magnet) & cover);
            for (MagnetButton* other : magnets)
                if (other != magnet)
                    covered += area(ball(magnet) & ball(other));
            // Widgets sit on whole pixels: a row of the ball's pixels more or less.
            QVERIFY2(covered <= side * side / 3 + side,
                     qPrintable(magnet->objectName() + QStringLiteral(" is covered ") +
                                QString::number(covered / (side * side))));
            QVERIFY(door.contains(ball(magnet)));
            // Its ring shows: the partner's colour on a received one, the own colour on a sent one.
            const AdaptiveColor ring = magnet->isInbound() ? ZuvColor::them : ZuvColor::you;
            QVERIFY2(anyNear(seen, ball(magnet).toAlignedRect(), ring.resolve(ColorScheme::light), 60),
                     qPrintable(magnet->objectName()));
        }
    }

    // Each of the note's five texts shows whole in at most two lines, the note at most 150 wide, also with a
    // partner name of twelve characters; drawn at 1x and 2x no ink passes the note's inner width.
    void noteTextsShowWhole_data()
    {
        QTest::addColumn<NoteState>("state");
        QTest::addColumn<QString>("partner");
        QTest::addColumn<qreal>("ratio");
        const std::pair<NoteState, const char*> states[] = {{NoteState::revealed, "revealed"},
                                                            {NoteState::bothIn, "both in"},
                                                            {NoteState::waiting, "waiting"},
                                                            {NoteState::partnerFirst, "partner first"},
                                                            {NoteState::nobody, "nobody yet"}};
        for (const qreal ratio : {1.0, 2.0})
            for (const auto& [state, name] : states)
                for (const QString& partner : QStringList{QStringLiteral("Bo")} + longNames)
                    QTest::addRow("%s, %s, %gx", name, qPrintable(partner), ratio)
                        << state << partner << ratio;
    }
    void noteTextsShowWhole()
    {
        QFETCH(NoteState, state);
        QFETCH(QString, partner);
        QFETCH(qreal, ratio);
        const QString status = daily_note::text(dailyState(state), partner);
        const NoteLayout note = noteLayout(status);
        QVERIFY2(!note.text.cut, qPrintable(note.text.lines.join(QLatin1Char('|'))));
        QVERIFY(note.text.lines.size() <= 2);
        QCOMPARE(note.text.lines.join(QLatin1Char(' ')), status);
        QVERIFY(note.size.width() <= daily_note::maximumWidth);
        QVERIFY(note.text.scale >= home_metrics::noteMinimumScale);

        // The lines as the note draws them, unturned, on a canvas wider than the note's inside.
        const qreal inner = daily_note::maximumWidth - 2 * home_metrics::notePadding;
        const QFont font = home_styles::noteText().font();
        const QSize canvas(int(inner) + 40, int(fittedLinesHeight(note.text, font)) + 4);
        QImage image(canvas * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
            paintFittedLines(painter, QRectF(0, 0, inner, canvas.height()), note.text, font, Qt::black,
                             Qt::AlignLeft | Qt::AlignTop);
        }
        QVERIFY(inkRightOf(image, 0, Qt::black) > 40);
        QCOMPARE(inkRightOf(image, inner + 0.5, Qt::black), 0);
    }

    // Every fixed text of the door with names of twelve characters: the mood line whole (one line, or two at
    // the smallest scale), the captions whole in their columns, the note whole.
    void fixedTextsShowWholeWithLongNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("partnerHere");
        for (const QString& name : longNames)
            for (const bool here : {false, true})
                QTest::addRow("%s%s", qPrintable(name), here ? ", here" : "") << name << here;
    }
    void fixedTextsShowWholeWithLongNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, partnerHere);
        model->fill();
        model->name = name;
        model->partner = name;
        model->presence = partnerHere ? PartnerPresence::online : PartnerPresence::offline;
        for (const MoodKind mood : {MoodKind::nervous, MoodKind::excited}) {
            model->mood = mood;
            model->theirMood->mood = mood;
            for (const std::optional<DailyZuvState>& daily :
                 {std::optional(dailyState(NoteState::waiting)),
                  std::optional(dailyState(NoteState::partnerFirst))}) {
                model->daily = daily;
                build();
                const FittedLines line =
                    fittedMoodLine(view->moodLineText(), find(QStringLiteral("moodLine"))->width());
                QVERIFY2(!line.cut, qPrintable(view->moodLineText()));
                QCOMPARE(line.lines.join(QLatin1Char(' ')), view->moodLineText());
                const ZuvTypeStyle caption = home_styles::caption();
                const QFontMetricsF metrics(caption.font());
                for (const QString& object :
                     {QStringLiteral("ownCaption"), QStringLiteral("partnerCaption")}) {
                    // One line, or two when the name does not fit half the row: whole, in its column.
                    QWidget* widget = find(object);
                    const QString text = caption.displayText(widget->accessibleName());
                    const QStringList lines =
                        wrapLines(text, caption.font(), widget->width(), home_metrics::captionMaximumLines);
                    QVERIFY2(lines.join(QString()).remove(QLatin1Char(' ')) ==
                                 QString(text).remove(QLatin1Char(' ')),
                             qPrintable(lines.join(QLatin1Char('|'))));
                    QVERIFY(widget->height() >= std::floor(wrappedHeight(lines, caption.font())));
                    for (const QString& line : lines)
                        QVERIFY2(metrics.horizontalAdvance(line) <= widget->width() + 0.5, qPrintable(line));
                    QVERIFY(inWindow(view->fridgeArea()).contains(inWindow(widget)));
                }
                QVERIFY(!noteLayout(daily_note::text(*daily, name)).text.cut);
                picture(QStringLiteral("long-names-%1%2")
                            .arg(name, partnerHere ? QStringLiteral("-here") : QString()),
                        ColorScheme::light);
                window.reset();
            }
        }
    }

    void ringOpen_data() { emptyHome_data(); }
    void ringOpen()
    {
        QFETCH(ColorScheme, scheme);
        setScheme(scheme);
        model->fill();
        build();
        QTest::mouseClick(find<QAbstractButton>(QStringLiteral("ownCreature")), Qt::LeftButton);
        QTRY_VERIFY(view->overlays()->isSettled(view->moodRing()));
        QTRY_VERIFY(view->moodRing()->picker()->reach() > 0.999);
        const QImage image = picture(QStringLiteral("ring"), scheme);
        const QRect door = inWindow(view->fridgeArea());
        // The backdrop darkens the door, and only the door.
        const QColor dimmed = image.pixelColor(door.center().x(), door.top() + 8);
        const QColor card = ZuvColor::card.resolve(scheme);
        const QColor expected(qRound(card.red() * 0.72), qRound(card.green() * 0.72),
                              qRound(card.blue() * 0.72));
        QVERIFY2(distance(dimmed, expected) < 8, qPrintable(dimmed.name()));
        QVERIFY(distance(image.pixelColor(4, 4), ZuvColor::ground.resolve(scheme)) < 6);
        // The disc between the bottom two moods, and the selected mood's wash.
        MoodRingPicker* picker = view->moodRing()->picker();
        const QPoint centre = inWindow(picker).center();
        QVERIFY(distance(image.pixelColor(centre + QPoint(0, 104)), ZuvColor::cardRaised.resolve(scheme)) <
                10);
        QVERIFY(
            anyNear(image, inWindow(picker->button(MoodKind::happy)), ZuvColor::mood(MoodKind::happy), 30));
    }

    // A mood reached with the keyboard shows the kit's ring round it; the ring, halo and all, crosses no
    // mood's word, its own or a neighbour's. Measured against the picture before any ring, at 1x and 2x.
    void theFocusedMoodsRingCrossesNoWord_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("1x") << 1.0;
        QTest::newRow("2x") << 2.0;
    }
    void theFocusedMoodsRingCrossesNoWord()
    {
        QFETCH(qreal, ratio);
        setScheme(ColorScheme::light);
        build();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTest::mouseClick(find<QAbstractButton>(QStringLiteral("ownCreature")), Qt::LeftButton);
        QTRY_VERIFY(view->overlays()->isSettled(view->moodRing()));
        QTRY_VERIFY(view->moodRing()->picker()->reach() > 0.999);
        MoodRingPicker* picker = view->moodRing()->picker();
        // Opened by a click: no ring yet.
        for (const MoodKind mood : allMoodKinds)
            QVERIFY(!picker->button(mood)->showsFocusRing());
        const QImage before =
            picture(QStringLiteral("ring-no-focus-%1x").arg(ratio), ColorScheme::light, ratio);

        QList<QRect> words;
        for (const MoodKind mood : allMoodKinds) {
            const QRectF label = picker->labelRect(mood);
            const QRectF inWindowAt(QPointF(picker->mapTo(window.get(), QPoint())) + label.topLeft(),
                                    label.size());
            words << QRectF(inWindowAt.topLeft() * ratio, inWindowAt.size() * ratio).toAlignedRect();
        }
        for (const MoodKind mood : allMoodKinds) {
            PressButton* button = picker->button(mood);
            view->moodRing()->backdrop()->setFocus(Qt::MouseFocusReason);
            button->setFocus(Qt::TabFocusReason);
            QVERIFY(button->showsFocusRing());
            const QString word = home_texts::moodWord(mood);
            const QImage focused =
                picture(QStringLiteral("ring-focus-%1-%2x").arg(word).arg(ratio), ColorScheme::light, ratio);
            int ring = 0;
            for (int y = 0; y < focused.height(); ++y)
                for (int x = 0; x < focused.width(); ++x)
                    if (distance(focused.pixelColor(x, y), before.pixelColor(x, y)) > 24)
                        ++ring;
            // The ring is there to be measured.
            QVERIFY2(ring > 100 * ratio, qPrintable(QString::number(ring)));
            for (qsizetype i = 0; i < words.size(); ++i) {
                int crossing = 0;
                const QRect box = words[i] & focused.rect();
                for (int y = box.top(); y <= box.bottom(); ++y)
                    for (int x = box.left(); x <= box.right(); ++x)
                        if (distance(focused.pixelColor(x, y), before.pixelColor(x, y)) > 24)
                            ++crossing;
                QVERIFY2(crossing == 0, qPrintable(QStringLiteral("%1's ring: %2 pixels over the word %3")
                                                       .arg(word)
                                                       .arg(crossing)
                                                       .arg(home_texts::moodWord(allMoodKinds[size_t(i)]))));
            }
        }
    }

    void cardAndCapsule_data() { emptyHome_data(); }
    void cardAndCapsule()
    {
        QFETCH(ColorScheme, scheme);
        setScheme(scheme);
        model->fill();
        model->sent.last().readAt = at(9, 0);
        build();
        const QString readSent = model->sent.last().id;
        QTest::mouseClick(find<QAbstractButton>(QStringLiteral("magnet-") + readSent), Qt::LeftButton);
        QTest::mouseClick(find<QAbstractButton>(QStringLiteral("partnerCreature")), Qt::LeftButton);
        QTRY_VERIFY(view->isCardSettled() && view->isPartnerDetailSettled());
        const QImage image = picture(QStringLiteral("card"), scheme);
        const QRect card = inWindow(find(QStringLiteral("magnetCard")));
        QVERIFY(inWindow(view->fridgeArea()).contains(card));
        // The card's surface, its text and the read receipt in the together colour.
        QVERIFY(distance(image.pixelColor(card.left() + 6, card.center().y()),
                         ZuvColor::cardRaised.resolve(scheme)) < 10);
        QVERIFY(anyNear(image, card, ZuvColor::ink.resolve(scheme), 30));
        QVERIFY(anyNear(image, card, ZuvColor::together.resolve(scheme), 40));
        const QRect capsule = inWindow(find(QStringLiteral("partnerMoodTime")));
        QVERIFY(anyNear(image, capsule, ZuvColor::inkSecondary.resolve(scheme), 40));
        QVERIFY(distance(image.pixelColor(capsule.left() + capsule.height() / 2, capsule.top() + 2),
                         ZuvColor::cardRaised.resolve(scheme)) < 12);
    }
};

QTEST_MAIN(HomeDrawingTest)
#include "tst_home_drawing.moc"
