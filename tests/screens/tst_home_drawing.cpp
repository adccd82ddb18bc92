// The home section as drawn, offscreen in both looks: the empty door, a full one, the mood ring, a magnet's
// card and the partner's mood time, each saved as a picture and probed at pixels.
#include "ArtifactFolder.h"
#include "HomeTestKit.h"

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

} // namespace

Q_DECLARE_METATYPE(ColorScheme)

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
    QImage picture(const QString& name, ColorScheme scheme)
    {
        QImage image(window->size(), QImage::Format_ARGB32_Premultiplied);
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
