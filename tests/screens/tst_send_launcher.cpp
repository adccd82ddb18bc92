// The send section on one computer whose connection is down, so every send waits in the outbox where the test
// reads it: loading by clicks, firing by a real drag on the plunger, by a double click, by the keyboard and
// by the accessibility press; what leaving mid-flight does; the flight on the test's frame clock; the
// just-sent dimming; and the pictures of each state in both looks, probed at named points.
#include "SendTestKit.h"

#include "../kit/KitTestSupport.h"

#include "kit/KitEnvironment.h"
#include "kit/TimeFormat.h"
#include "kit/creatures/CreatureSpecies.h"
#include "shell/popover/ToastView.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QSignalSpy>

using kittest::describe;
using kittest::near;
using namespace sendtest;

namespace {

const QString me = QStringLiteral("me-account");
const QString sam = QStringLiteral("sam-account");
const QString roomCode = QStringLiteral("ABCD2345");

const QString cheemi = QStringLiteral("builtin-cheemi");
const QString hungazoid = QStringLiteral("builtin-hungazoid");
const QString thinking = QStringLiteral("builtin-thinking");
const QString zuvTime = QStringLiteral("builtin-zuv-time");

// A server the socket cannot reach: the client goes offline at once without touching the network.
BackendCredentials credentials(std::optional<QString> room = roomCode)
{
    return {QUrl(QStringLiteral("ftp://127.0.0.1")), std::move(room),         me,
            QStringLiteral("me@example.org"),        QStringLiteral("token"), 4102444800000};
}

RoomSnapshot room(const QList<RorazodovMessage>& messages = {})
{
    RoomSnapshot snapshot;
    snapshot.capabilities = QList<QString>{QStringLiteral("mood-v1")};
    snapshot.stateVersion = 5;
    snapshot.roomCode = roomCode;
    snapshot.members = {{me, QStringLiteral("Ada"), 5}, {sam, QStringLiteral("Sam"), 5}};
    snapshot.definitions = RorazodovDefinition::defaults();
    snapshot.messages = messages;
    return snapshot;
}

RorazodovMessage sentMessage(const QDateTime& sentAt, std::optional<QDateTime> readAt = std::nullopt)
{
    RorazodovMessage message;
    message.id = QStringLiteral("m-1");
    message.idempotencyKey = message.id;
    message.definitionID = cheemi;
    message.senderID = me;
    message.recipientID = sam;
    message.text = QStringLiteral("feelin cheemi");
    message.emoji = QStringLiteral("👀");
    message.sentAt = sentAt;
    message.readAt = readAt;
    return message;
}

// A paired computer whose connection is down, its state in memory.
AppModel& startPaired(Computer& computer, const RoomSnapshot& snapshot = room())
{
    computer.keychain = credentials();
    CachedState state = CachedState::empty();
    state.snapshot = snapshot;
    computer.useStateInMemory(state);
    return computer.start();
}

BackendEvent snapshotEvent(const RoomSnapshot& snapshot)
{
    BackendEvent event;
    event.type = BackendEventType::snapshot;
    event.snapshot = snapshot;
    event.stateVersion = snapshot.stateVersion;
    return event;
}

// Counts the paints of a widget and everything inside it.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget* root)
    {
        root->installEventFilter(this);
        for (QWidget* child : root->findChildren<QWidget*>())
            child->installEventFilter(this);
    }
    int paints = 0;
    QStringList painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            painted << QString::fromLatin1(watched->metaObject()->className()) + QLatin1Char('/') +
                           watched->objectName();
        }
        return false;
    }
};

// A widget drawn by itself on transparency at a pixel ratio, without the window's background under it.
QImage alone(QWidget* widget, qreal ratio)
{
    QImage image(int(std::ceil(widget->width() * ratio)), int(std::ceil(widget->height() * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Loads a definition and fires it with a double click on the plunger: its tile is the just-sent one then.
DefinitionTileButton* loadAndFire(SendScreen& screen, const QString& definitionID)
{
    if (!screen.clickTile(definitionID))
        return nullptr;
    QTest::mouseDClick(screen.plunger(), Qt::LeftButton, {}, screen.knobCenter());
    // The model tells its views once the turn that sent it ends.
    QCoreApplication::processEvents();
    return screen.tile(definitionID);
}

QImage picture(QWidget* root)
{
    QCoreApplication::processEvents();
    return root->grab().toImage();
}

// A widget's rectangle in the popover's picture.
QRectF inRoot(QWidget* root, QWidget* widget, const QRectF& local)
{
    return local.translated(widget->mapTo(root, QPoint(0, 0)));
}

QColor pixel(const QImage& image, QWidget* root, QWidget* widget, QPointF local)
{
    return kittest::pixelAt(image, inRoot(root, widget, QRectF(local, QSizeF())).topLeft());
}

// Pixels of a rectangle of a widget close to a colour.
int countNear(const QImage& image, QWidget* root, QWidget* widget, const QRectF& local, const QColor& color,
              int tolerance)
{
    return kittest::countNear(image, inRoot(root, widget, local), color, tolerance);
}

// The rows of a test that runs with motion and with reduced motion.
void addMotionRows()
{
    QTest::addColumn<bool>("reduceMotion");
    QTest::newRow("motion") << false;
    QTest::newRow("reduced motion") << true;
}

void save(const QImage& image, const QString& name, ColorScheme scheme)
{
    const QString path =
        screentest::artifactDir() + QStringLiteral("/send-") + name +
        (scheme == ColorScheme::dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"));
    QVERIFY(image.save(path));
}

} // namespace

Q_DECLARE_METATYPE(ColorScheme)

class SendLauncherTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { setMotion(false); }
    void cleanupTestCase() { setMotion(false); }

    void tilesLoadAtMostThreeAndASecondClickUnloads()
    {
        Computer computer;
        startPaired(computer);
        FrameTime frames;
        SendScreen screen(computer, frames);
        LauncherSendView* view = screen.view();
        QVERIFY(view);
        QCOMPARE(view->dock()->accessibleName(), QStringLiteral("Launcher. Nothing loaded."));
        QCOMPARE(screen.tile(cheemi)->accessibleName(), QStringLiteral("Load feelin cheemi 👀"));

        for (const QString& id : {cheemi, hungazoid, thinking, zuvTime})
            QVERIFY(screen.clickTile(id));
        QCOMPARE(view->loaded().size(), 3);
        QCOMPARE(view->loaded().at(0).id, cheemi);
        QCOMPARE(view->loaded().at(2).id, thinking);
        QVERIFY(!screen.tile(zuvTime)->face().loaded);
        QCOMPARE(screen.tile(cheemi)->accessibleName(), QStringLiteral("feelin cheemi 👀, loaded"));
        QCOMPARE(view->dock()->accessibleName(),
                 QStringLiteral("Launcher. 3 loaded. Pull the plunger or press to send."));
        QVERIFY(screen.plunger()->isLoaded());

        // A second click unloads; the fourth then goes in last.
        QVERIFY(screen.clickTile(hungazoid));
        QVERIFY(screen.clickTile(zuvTime));
        QStringList order;
        for (const RorazodovDefinition& d : view->loaded())
            order << d.id;
        QCOMPARE(order, QStringList({cheemi, thinking, zuvTime}));
        QVERIFY(!screen.tile(hungazoid)->face().loaded);
        // Loading sends nothing.
        QCOMPARE(queuedSends(*computer.model), QStringList());
    }

    void theCreateTileOpensTheEditor()
    {
        Computer computer;
        startPaired(computer);
        FrameTime frames;
        SendScreen screen(computer, frames);
        auto* create = screentest::visible<CreateTileButton>(screen.root.get(), QStringLiteral("createTile"));
        QVERIFY(create);
        QCOMPARE(create->accessibleName(), QStringLiteral("New zuvmotion, costs 2 credits"));
        screen.view()->tileScroller()->ensureWidgetVisible(create);
        QTest::mouseClick(create, Qt::LeftButton, {}, create->rect().center());
        QCOMPARE(computer.model->selectedSection(), AppSection::create);
    }

    // Letting go at a pull decides by the pointer's travel on the screen, not by where the moving knob has
    // carried the plunger's own coordinates (which would read 30 points as about 19).
    void theDragPullsByThePointersTravel_data()
    {
        QTest::addColumn<int>("travel");
        QTest::addColumn<qreal>("heldPull");
        QTest::addColumn<bool>("fires");
        QTest::newRow("21 springs back") << 21 << 21.0 << false;
        QTest::newRow("22 fires") << 22 << 22.0 << true;
        QTest::newRow("30 fires") << 30 << 30.0 << true;
        QTest::newRow("100 held at 56") << 100 << 56.0 << true;
        QTest::newRow("to the left stays at rest") << -40 << 0.0 << false;
    }
    void theDragPullsByThePointersTravel()
    {
        QFETCH(int, travel);
        QFETCH(qreal, heldPull);
        QFETCH(bool, fires);
        Computer computer;
        startPaired(computer);
        FrameTime frames;
        SendScreen screen(computer, frames);
        QVERIFY(screen.clickTile(cheemi));
        QVERIFY(screen.clickTile(thinking));

        screen.pullBy(travel, frames);
        QCOMPARE(screen.plunger()->pull(), heldPull);
        frames.run(0.1);
        // Drawn where the pull is: the knob slid right by its share of the reach the dock card leaves it, the
        // tray 0.2 of the pull to the left.
        const PlungerPose pose = screen.plunger()->pose();
        const QPointF plungerOrigin = screen.plunger()->geometry().topLeft();
        DockView* dock = screen.view()->dock();
        const QRectF card = dock->cardInWidget().translated(dock->geometry().topLeft());
        const qreal reach = plungerReach(card, screen.plunger()->restingFrame().translated(plungerOrigin));
        QVERIFY(reach > 0);
        QVERIFY(std::abs(pose.plungerShift - reach * heldPull / 56) < 1e-6);
        // At any pull the knob stays on the dock card, clear of its line.
        const PlungerGeometry parts = plungerGeometry(screen.plunger()->restingFrame(), pose);
        const QRectF knob = parts.knob.translated(plungerOrigin);
        QVERIFY2(knob.right() <= card.right() - 2, qPrintable(QString::number(knob.right())));
        QVERIFY(std::abs(pose.trayShift + 0.2 * heldPull) < 1e-6);
        QVERIFY(std::abs(pose.coilWidth - (26 - 0.22 * heldPull)) < 1e-6);

        screen.release(travel);
        if (fires) {
            QCOMPARE(queuedSends(*computer.model), QStringList({cheemi, thinking}));
            QVERIFY(screen.view()->loaded().isEmpty());
        } else {
            QCOMPARE(queuedSends(*computer.model), QStringList());
            QCOMPARE(screen.view()->loaded().size(), 2);
        }
        frames.run(1.0);
        QCOMPARE(screen.plunger()->pose(), PlungerPose::forPull(0));
    }

    void aDragWithNothingLoadedDoesNotMove()
    {
        Computer computer;
        startPaired(computer);
        FrameTime frames;
        SendScreen screen(computer, frames);
        screen.pullBy(40, frames);
        QCOMPARE(screen.plunger()->pull(), 0.0);
        screen.release(40);
        QTest::mouseDClick(screen.plunger(), Qt::LeftButton, {}, screen.knobCenter());
        QCOMPARE(computer.model->state().pendingActions.size(), 0);
        QCOMPARE(computer.model->toast(), std::nullopt);
    }

    void aShortMoveIsNoDragAndAPressBesideTheKnobGrabsIt()
    {
        Computer computer;
        startPaired(computer);
        FrameTime frames;
        SendScreen screen(computer, frames);
        QVERIFY(screen.clickTile(cheemi));
        PlungerButton* plunger = screen.plunger();
        const QRectF knob = plungerGeometry(plunger->restingFrame(), plunger->pose()).knob;
        // 11 points above the knob's frame still grabs it; 14 does not.
        const QPoint beside(int(knob.center().x()), int(knob.top() - 11));
        QVERIFY(plunger->hitArea().contains(beside));
        QVERIFY(!plunger->hitArea().contains(QPoint(beside.x(), int(knob.top() - 14))));
        QTest::mousePress(plunger, Qt::LeftButton, {}, beside);
        QTest::mouseMove(plunger, beside + QPoint(1, 0));
        QVERIFY(!plunger->isDragging());
        QTest::mouseMove(plunger, beside + QPoint(30, 0));
        QVERIFY(plunger->isDragging());
        QCOMPARE(plunger->pull(), 30.0);
        QTest::mouseRelease(plunger, Qt::LeftButton, {}, beside + QPoint(30, 0));
        QCOMPARE(queuedSends(*computer.model), QStringList({cheemi}));
    }

    void aDoubleClickFires()
    {
        Computer computer;
        startPaired(computer);
        FrameTime frames;
        SendScreen screen(computer, frames);
        QVERIFY(screen.clickTile(zuvTime));
        QVERIFY(screen.clickTile(cheemi));
        QTest::mouseDClick(screen.plunger(), Qt::LeftButton, {}, screen.knobCenter());
        QCOMPARE(queuedSends(*computer.model), QStringList({zuvTime, cheemi}));
        QCOMPARE(toastText(*computer.model), QStringLiteral("Queued for Sam"));
    }

    // Firing hands every loaded definition to the model before anything else can happen, in load order; the
    // balls flying afterwards are a picture. Leaving the section or closing the popover during the flight
    // used to lose the definitions whose balls had not left yet.
    void firingSendsEverythingAtOnce_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<QString>("afterwards");
        QTest::newRow("flight, stays") << false << "stay";
        QTest::newRow("flight, tab switch right away") << false << "switch tab";
        QTest::newRow("flight, popover closes right away") << false << "close popover";
        QTest::newRow("reduced motion") << true << "stay";
        QTest::newRow("reduced motion, tab switch") << true << "switch tab";
    }
    void firingSendsEverythingAtOnce()
    {
        QFETCH(bool, reduceMotion);
        QFETCH(QString, afterwards);
        setMotion(reduceMotion);
        Computer computer;
        startPaired(computer);
        FrameTime frames;
        SendScreen screen(computer, frames);
        for (const QString& id : {thinking, cheemi, hungazoid})
            QVERIFY(screen.clickTile(id));
        screen.pullBy(30, frames);
        screen.release(30);
        // No frame and no timer has run yet.
        QCOMPARE(queuedSends(*computer.model), QStringList({thinking, cheemi, hungazoid}));
        LauncherSendView* view = screen.view();
        QVERIFY(view->loaded().isEmpty());
        QCOMPARE(view->flightLayer()->balls().size(), reduceMotion ? 0 : 3);
        QCOMPARE(view->dock()->accessibleName(), QStringLiteral("Launcher. Nothing loaded."));

        if (afterwards == QLatin1String("switch tab")) {
            frames.run(0.05);
            computer.model->setSelectedSection(AppSection::home);
        } else if (afterwards == QLatin1String("close popover")) {
            frames.run(0.05);
            view->notifyPopoverHidden();
            screen.root->hide();
            QVERIFY(!view->flightLayer()->isFlying());
        }
        frames.run(1.0);
        computer.timers.advance(1s);
        QCOMPARE(queuedSends(*computer.model), QStringList({thinking, cheemi, hungazoid}));
    }

    // The balls leave the dock one after another and are gone after their flight, on the frame clock; then
    // nothing repaints.
    void theFlightRunsOnTheFrameClockAndThenStops()
    {
        Computer computer;
        startPaired(computer);
        FrameTime frames;
        SendScreen screen(computer, frames);
        for (const QString& id : {thinking, cheemi, hungazoid})
            QVERIFY(screen.clickTile(id));
        frames.run(1.0);
        LauncherSendView* view = screen.view();
        const double fireTime = frames.time;
        QTest::mouseDClick(screen.plunger(), Qt::LeftButton, {}, screen.knobCenter());
        FlightLayer* flight = view->flightLayer();
        QVERIFY(flight->isFlying());
        const QList<FlyingBall> balls = flight->balls();
        QCOMPARE(balls.size(), 3);
        for (int i = 0; i < 3; ++i)
            QVERIFY(std::abs(balls.at(i).launchAt - (fireTime + 0.07 * i)) < 1e-9);
        QCOMPARE(balls.at(2).definition.id, hungazoid);
        QVERIFY(flight->testAttribute(Qt::WA_TransparentForMouseEvents));

        const QSizeF layer = flight->size();
        frames.run(0.1);
        // The first has left and is on its way up; the third waits at the start.
        QVERIFY(flightPose(layer, balls.at(0), frames.time).center.y() < layer.height() - 48 - 50);
        QCOMPARE(flightPose(layer, balls.at(2), fireTime + 0.1).center,
                 QPointF(0.42 * layer.width(), layer.height() - 48));
        frames.run(0.45 + 0.001);
        QCOMPARE(flight->balls().size(), 2);
        frames.run(0.07);
        QCOMPARE(flight->balls().size(), 1);
        frames.run(0.07);
        QCOMPARE(flight->balls().size(), 0);
        QVERIFY(!flight->isFlying());

        // Once the motion has ended, frames come and go without a single repaint. The dimming of the sent
        // tiles and the toast end first.
        frames.run(0.3);
        computer.timers.advance(10s);
        QTRY_VERIFY(screen.root->toastView()->isHidden());
        QCoreApplication::processEvents();
        PaintCounter counter(screen.root.get());
        frames.run(0.5);
        QTest::qWait(50);
        QVERIFY2(counter.paints == 0, qPrintable(counter.painted.join(QStringLiteral(", "))));
        QCOMPARE(frames.clock.registeredCount(), 0);
    }

    void aJustSentTileIsDimmedForAMoment()
    {
        Computer computer;
        startPaired(computer);
        FrameTime frames;
        SendScreen screen(computer, frames);
        DefinitionTileButton* tile = loadAndFire(screen, cheemi);
        QVERIFY(tile);
        QTRY_VERIFY(tile->face().recent);
        QVERIFY(!tile->isEnabled());
        // A click on it now loads nothing.
        screen.view()->load(tile->definition());
        QVERIFY(screen.view()->loaded().isEmpty());
        computer.timers.advance(699ms);
        QVERIFY(!screen.tile(cheemi)->isEnabled());
        computer.timers.advance(1ms);
        QTRY_VERIFY(!screen.tile(cheemi)->face().recent);
        QVERIFY(screen.tile(cheemi)->isEnabled());
        QVERIFY(screen.clickTile(cheemi));
        QCOMPARE(screen.view()->loaded().size(), 1);
    }

    // While it ignores clicks the just-sent tile is drawn at 0.45 of its opacity, no fainter: the card's fill
    // keeps its colour and 0.45 of its alpha, measured on the tile drawn alone on transparency.
    void aJustSentTileIsDrawnAtTheJustSentOpacity_data() { kittest::addRatioAndSchemeRows(); }
    void aJustSentTileIsDrawnAtTheJustSentOpacity()
    {
        QFETCH(qreal, ratio);
        QFETCH(ColorScheme, scheme);
        setMotion(true, scheme);
        Computer computer;
        startPaired(computer);
        FrameTime frames;
        SendScreen screen(computer, frames);
        DefinitionTileButton* tile = loadAndFire(screen, cheemi);
        QVERIFY(tile && !tile->isEnabled());
        const QImage sent = alone(tile, ratio);
        computer.timers.advance(700ms);
        QTRY_VERIFY(screen.tile(cheemi)->isEnabled());
        const QImage shown = alone(screen.tile(cheemi), ratio);
        const QString name = QStringLiteral("just-sent-tile-%1x").arg(ratio);
        save(sent, name, scheme);
        save(shown, QStringLiteral("shown-tile-%1x").arg(ratio), scheme);
        setMotion(false);

        // Right of the text, on the card's fill alone.
        const QPointF fill(tile->width() - 12, tile->height() / 2.0);
        const QColor card = ZuvColor::card.resolve(scheme);
        const QColor full = kittest::pixelAt(shown, fill);
        QVERIFY2(near(full, card, 2), qPrintable(describe(full)));
        const QColor faint = kittest::pixelAt(sent, fill);
        const qreal opacity = faint.alphaF() / full.alphaF();
        QVERIFY2(std::abs(opacity - launcher_metrics::recentTileOpacity) < 0.01,
                 qPrintable(QStringLiteral("drawn at %1").arg(opacity)));
        QVERIFY2(near(QColor(faint.red(), faint.green(), faint.blue()), card, 3),
                 qPrintable(describe(faint)));
        // The tile fades as one picture: the ball and the phrase over the card, too, are 0.45 of what they
        // were, not the card's 0.45 with theirs over it.
        int apart = 0;
        for (int y = 0; y < sent.height(); ++y)
            for (int x = 0; x < sent.width(); ++x)
                apart += std::abs(qAlpha(sent.pixel(x, y)) - 0.45 * qAlpha(shown.pixel(x, y))) > 2 ? 1 : 0;
        QCOMPARE(apart, 0);
    }

    // Pulled all the way, the knob stays on the dock card, two points inside its edge: right of it, along the
    // knob's rows, the card's face, its line and then the page show no pixel of the knob's colour.
    void theKnobStaysOnTheCardAtFullPull_data() { kittest::addRatioAndSchemeRows(); }
    void theKnobStaysOnTheCardAtFullPull()
    {
        QFETCH(qreal, ratio);
        QFETCH(ColorScheme, scheme);
        setMotion(false, scheme);
        Computer computer;
        startPaired(computer);
        FrameTime frames;
        SendScreen screen(computer, frames);
        QWidget* root = screen.root.get();
        QVERIFY(screen.clickTile(cheemi));
        frames.run(1.0);
        screen.pullBy(80, frames);
        frames.run(0.2);
        PlungerButton* plunger = screen.plunger();
        QCOMPARE(plunger->pull(), launcher_rules::maxPull);
        const QImage image = screentest::pictureAt(root, ratio);
        save(image, QStringLiteral("knob-full-pull-%1x").arg(ratio), scheme);
        screen.release(80);
        setMotion(false);

        DockView* dock = screen.view()->dock();
        const QRectF card = inRoot(root, dock, dock->cardInWidget());
        const QRectF knob =
            inRoot(root, plunger, plungerGeometry(plunger->restingFrame(), plunger->pose()).knob);
        QVERIFY2(
            knob.right() <= card.right() - 2,
            qPrintable(QStringLiteral("knob ends at %1, card at %2").arg(knob.right()).arg(card.right())));
        const QColor you = ZuvColor::you.resolve(scheme);
        // The knob is where the pull put it.
        QVERIFY(kittest::near(kittest::pixelAt(image, QPointF(knob.right() - 3, knob.center().y())), you, 6));
        // From just right of the knob to the page beyond the card, along the knob's rows: no knob.
        const QRectF beside(knob.right() + 1, knob.top(), card.right() + 6 - (knob.right() + 1),
                            knob.height());
        QCOMPARE(kittest::countNear(image, beside, you, 60), 0);
    }

    // A loaded definition deleted elsewhere leaves the dock when the list changes, so firing never asks for
    // one the room no longer has.
    void aDefinitionThatLeavesTheListLeavesTheDock()
    {
        Computer computer;
        AppModel& model = startPaired(computer);
        FrameTime frames;
        SendScreen screen(computer, frames);
        QVERIFY(screen.clickTile(cheemi));
        QVERIFY(screen.clickTile(thinking));
        QVERIFY(screen.clickTile(hungazoid));

        RoomSnapshot changed = room();
        changed.stateVersion = 6;
        changed.definitions.removeIf([&](const RorazodovDefinition& d) { return d.id == thinking; });
        model.handle(snapshotEvent(changed));
        QTRY_VERIFY(!screen.tile(thinking));
        QStringList order;
        for (const RorazodovDefinition& d : screen.view()->loaded())
            order << d.id;
        QCOMPARE(order, QStringList({cheemi, hungazoid}));
        QCOMPARE(screen.view()->dock()->accessibleName(),
                 QStringLiteral("Launcher. 2 loaded. Pull the plunger or press to send."));
        // With room again, another one goes in.
        QVERIFY(screen.clickTile(zuvTime));
        QTest::mouseDClick(screen.plunger(), Qt::LeftButton, {}, screen.knobCenter());
        QCOMPARE(queuedSends(model), QStringList({cheemi, hungazoid, zuvTime}));
    }

    // A definition made elsewhere may carry anything as its emoji: the tile draws a few whole emoji on one
    // line.
    void anEmojiFromElsewhereIsDrawnSafely()
    {
        Computer computer;
        RoomSnapshot snapshot = room();
        RorazodovDefinition odd;
        odd.id = QStringLiteral("def-odd");
        odd.creatorID = sam;
        odd.text = QStringLiteral("odd one");
        odd.emoji =
            QStringLiteral("\u202E") + QString(QStringLiteral("😀")).repeated(500) + QStringLiteral("\n");
        odd.createdAt = computer.clock.now();
        snapshot.definitions.append(odd);
        startPaired(computer, snapshot);
        FrameTime frames;
        SendScreen screen(computer, frames);
        DefinitionTileButton* tile = screen.tile(odd.id);
        QVERIFY(tile);
        QCOMPARE(tile->face().artwork.emoji, QString(QStringLiteral("😀")).repeated(8));
        QCOMPARE(tile->face().creator, QStringLiteral("sam"));
        QVERIFY(screen.clickTile(odd.id));
        frames.run(1.0);
        QCOMPARE(screen.view()->dock()->content().balls.at(0).artwork.emoji, tile->face().artwork.emoji);
        // It still goes as it is: what it carries is the model's business.
        QTest::mouseDClick(screen.plunger(), Qt::LeftButton, {}, screen.knobCenter());
        QCOMPARE(queuedSends(*computer.model), QStringList({odd.id}));
    }

    void loadingMovesTheTrayBalls_data() { addMotionRows(); }
    void loadingMovesTheTrayBalls()
    {
        QFETCH(bool, reduceMotion);
        setMotion(reduceMotion);
        Computer computer;
        startPaired(computer);
        FrameTime frames;
        SendScreen screen(computer, frames);
        QVERIFY(screen.clickTile(cheemi));
        DockView* dock = screen.view()->dock();
        QCOMPARE(dock->content().balls.size(), 1);
        QCOMPARE(dock->content().balls.at(0).opacity, 0.0);
        if (!reduceMotion)
            QCOMPARE(dock->content().balls.at(0).scale, 0.3);
        frames.run(0.06);
        const qreal halfway = dock->content().balls.at(0).opacity;
        QVERIFY2(halfway > 0 && halfway < 1, qPrintable(QString::number(halfway)));
        frames.run(0.07);
        // The fade is done after its 0.12 s; the spring is not.
        if (reduceMotion)
            QCOMPARE(dock->content().balls.at(0).opacity, 1.0);
        else
            QVERIFY(dock->content().balls.at(0).scale != 1.0);
        frames.run(1.5);
        QCOMPARE(dock->content().balls.at(0).opacity, 1.0);
        QCOMPARE(dock->content().balls.at(0).scale, 1.0);

        // Unloading fades out, whatever the setting.
        QVERIFY(screen.clickTile(cheemi));
        frames.run(0.06);
        QCOMPARE(dock->content().balls.size(), 1);
        QVERIFY(dock->content().balls.at(0).opacity < 1);
        frames.run(0.07);
        QVERIFY(dock->content().balls.isEmpty());
    }

    void closingThePopoverDropsThePullButKeepsTheLoad()
    {
        Computer computer;
        startPaired(computer);
        FrameTime frames;
        SendScreen screen(computer, frames);
        QVERIFY(screen.clickTile(cheemi));
        screen.pullBy(40, frames);
        LauncherSendView* view = screen.view();
        view->notifyPopoverHidden();
        QCOMPARE(screen.plunger()->pull(), 0.0);
        QCOMPARE(screen.plunger()->shownPull(), 0.0);
        QVERIFY(!screen.plunger()->isDragging());
        screen.release(40);
        QCOMPARE(queuedSends(*computer.model), QStringList());
        QCOMPARE(view->loaded().size(), 1);
    }

    void theKeyboardReachesEveryTileAndThePlunger()
    {
        Computer computer;
        startPaired(computer);
        FrameTime frames;
        SendScreen screen(computer, frames);
        LauncherSendView* view = screen.view();
        screen.root->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(screen.root.get()));
        QWidget* first = view->initialFocusWidget();
        QCOMPARE(first, screen.tile(RorazodovDefinition::defaults().first().id));
        first->setFocus(Qt::TabFocusReason);
        // Space loads the focused tile; Tab moves on through the tiles, the create tile, then the plunger.
        QTest::keyClick(first, Qt::Key_Space);
        QCOMPARE(view->loaded().size(), 1);
        QList<QWidget*> visited{first};
        for (int i = 0; i < 12 && QApplication::focusWidget() != screen.plunger(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget();
        }
        QCOMPARE(QApplication::focusWidget(), screen.plunger());
        QCOMPARE(visited.size(), 10); // eight tiles, the create tile, the plunger
        QVERIFY(visited.contains(
            screentest::visible<CreateTileButton>(screen.root.get(), QStringLiteral("createTile"))));
        // Enter on the plunger fires; back past the create tile, Enter loads the last definition's tile.
        QTest::keyClick(screen.plunger(), Qt::Key_Return);
        QCOMPARE(queuedSends(*computer.model), QStringList({RorazodovDefinition::defaults().first().id}));
        QVERIFY(view->loaded().isEmpty());
        QTest::keyClick(screen.plunger(), Qt::Key_Backtab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(view->loaded().size(), 1);
        QCOMPARE(view->loaded().first().id, RorazodovDefinition::defaults().at(7).id);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), screen.plunger());
        QTest::keyClick(screen.plunger(), Qt::Key_Space);
        QCOMPARE(queuedSends(*computer.model).size(), 2);
    }

    void theAccessibilityPressFires()
    {
        Computer computer;
        startPaired(computer);
        FrameTime frames;
        SendScreen screen(computer, frames);
        LauncherSendView* view = screen.view();
        QAccessibleInterface* plunger = QAccessible::queryAccessibleInterface(screen.plunger());
        QVERIFY(plunger);
        QCOMPARE(plunger->role(), QAccessible::Button);
        QCOMPARE(plunger->text(QAccessible::Name), QStringLiteral("Plunger"));
        QCOMPARE(plunger->text(QAccessible::Description),
                 QStringLiteral("Press to launch the loaded zuvmotions"));
        QAccessibleActionInterface* actions = plunger->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));

        // Nothing loaded: the press sends nothing.
        actions->doAction(QAccessibleActionInterface::pressAction());
        QTest::qWait(200);
        QCOMPARE(computer.model->state().pendingActions.size(), 0);

        QAccessibleInterface* tile = QAccessible::queryAccessibleInterface(screen.tile(hungazoid));
        QCOMPARE(tile->role(), QAccessible::Button);
        QCOMPARE(tile->text(QAccessible::Name), QStringLiteral("Load I am hungazoid 🍛"));
        tile->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(view->loaded().size(), 1);
        QCOMPARE(tile->text(QAccessible::Name), QStringLiteral("I am hungazoid 🍛, loaded"));

        QAccessibleInterface* dock = QAccessible::queryAccessibleInterface(view->dock());
        QCOMPARE(dock->role(), QAccessible::Grouping);
        QCOMPARE(dock->text(QAccessible::Name),
                 QStringLiteral("Launcher. 1 loaded. Pull the plunger or press to send."));
        QAccessibleInterface* header = QAccessible::queryAccessibleInterface(view->header());
        QCOMPARE(header->role(), QAccessible::StaticText);
        QCOMPARE(header->text(QAccessible::Name), QStringLiteral("How are you, zuv?"));
        QVERIFY(QAccessible::queryAccessibleInterface(view->flightLayer())->state().invisible);

        actions->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(queuedSends(*computer.model), QStringList({hungazoid}));
    }

    void firingWithoutARoomGoesToThePairSection_data() { addMotionRows(); }
    void firingWithoutARoomGoesToThePairSection()
    {
        QFETCH(bool, reduceMotion);
        setMotion(reduceMotion);
        Computer computer;
        // Signed in, not paired: no room code.
        computer.keychain = credentials(std::nullopt);
        computer.useStateInMemory();
        computer.start();
        FrameTime frames;
        SendScreen screen(computer, frames);
        // No partner: the name reads "your zuv" and the creature is drawn faint.
        const LauncherHeaderContent header = screen.view()->header()->content();
        QVERIFY(!header.hasPartner);
        QCOMPARE(header.partnerName, QStringLiteral("your zuv"));
        QVERIFY(screen.clickTile(cheemi));
        QVERIFY(screen.clickTile(zuvTime));
        screen.pullBy(40, frames);
        screen.release(40);
        QCOMPARE(computer.model->selectedSection(), AppSection::pair);
        QCOMPARE(computer.model->toast()->kind, ToastMessage::Kind::error);
        QCOMPARE(toastText(*computer.model), QStringLiteral("Pair with your zuv first"));
        QCOMPARE(queuedSends(*computer.model), QStringList());
        frames.run(1.0);
        QCoreApplication::processEvents();
        QVERIFY(
            !screentest::visible<LauncherSendView>(screen.root.get(), QStringLiteral("launcherSendView")));
    }

    void theReceiptFollowsTheLatestSentMessage()
    {
        Computer computer;
        const QDateTime sentAt = computer.clock.now().addSecs(-120);
        AppModel& model = startPaired(computer, room({sentMessage(sentAt)}));
        FrameTime frames;
        SendScreen screen(computer, frames);
        ReceiptStrip* receipt = screen.view()->receipt();
        QVERIFY(receipt->isVisible());
        const QString sentTime = TimeFormat::shortTime(sentAt, computer.clock);
        QCOMPARE(receipt->content().line, QStringLiteral("Sent · ") + sentTime);
        QVERIFY(!receipt->content().read);
        QCOMPARE(receipt->accessibleName(), QStringLiteral("feelin cheemi, Sent · ") + sentTime);

        BackendEvent read;
        read.type = BackendEventType::messagesRead;
        read.messageIDs = QList<QString>{QStringLiteral("m-1")};
        read.readAt = sentAt.addSecs(60);
        read.stateVersion = 6;
        model.handle(read);
        const QString readTime = TimeFormat::shortTime(sentAt.addSecs(60), computer.clock);
        QTRY_COMPARE(receipt->content().line, QStringLiteral("Read by Sam · ") + readTime);
        QVERIFY(receipt->content().read);
    }

    // Without a partner the header's creature is drawn at 0.35 of its opacity; the name is in the partner's
    // colour, in capitals.
    void theHeadersCreatureFadesWithoutAPartner()
    {
        const QRectF header(0, 0, 354, launcherHeaderHeight());
        LauncherHeaderContent content{CreatureLook{CreatureSpecies::pip, MoodKind::happy, std::nullopt}, true,
                                      QStringLiteral("Sam")};
        const auto draw = [&](const LauncherHeaderContent& shown) {
            return kittest::render(header.size().toSize(), 2, [&](QPainter& painter) {
                paintLauncherHeader(painter, header, shown, ColorScheme::light);
            });
        };
        const LauncherHeaderLayout layout = launcherHeaderLayout(header, content);
        const auto creatureCoverage = [&](const QImage& image) {
            return kittest::coverage(image.copy(
                QRectF(layout.creature.topLeft() * 2, layout.creature.size() * 2).toAlignedRect()));
        };
        const QImage present = draw(content);
        content.hasPartner = false;
        const QImage absent = draw(content);
        const double ratio = creatureCoverage(absent) / creatureCoverage(present);
        QVERIFY2(std::abs(ratio - 0.35) < 0.03, qPrintable(QString::number(ratio)));
        QVERIFY(kittest::countNear(present, layout.name, ZuvColor::them.resolve(ColorScheme::light), 60) >
                10);
        QVERIFY(layout.name.top() >= layout.creature.bottom());
        QVERIFY(layout.title.right() < layout.creature.left());
    }

    void withoutASentMessageTheTilesFollowTheHeader()
    {
        Computer computer;
        startPaired(computer);
        FrameTime frames;
        SendScreen screen(computer, frames);
        LauncherSendView* view = screen.view();
        QVERIFY(!view->receipt()->isVisible());
        QCOMPARE(view->tileScroller()->geometry().top(), view->header()->geometry().bottom() + 1 + 12);
    }

    // Pictures of each state, light and dark, checked at the points that tell the states apart.
    void pictures_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::newRow("light") << ColorScheme::light;
        QTest::newRow("dark") << ColorScheme::dark;
    }
    void pictures()
    {
        QFETCH(ColorScheme, scheme);
        setMotion(false, scheme);
        Computer computer;
        AppModel& model = startPaired(computer, room({sentMessage(computer.clock.now().addSecs(-300))}));
        FrameTime frames;
        SendScreen screen(computer, frames);
        QWidget* root = screen.root.get();
        LauncherSendView* view = screen.view();
        PlungerButton* plunger = screen.plunger();
        DockView* dock = view->dock();
        const QColor you = ZuvColor::you.resolve(scheme);
        const QColor tertiary = ZuvColor::inkTertiary.resolve(scheme);
        const auto knobProbe = [&] {
            const PlungerGeometry parts = plungerGeometry(plunger->restingFrame(), plunger->pose());
            // Beside the grip, inside the knob.
            return QPointF(parts.knob.left() + 3, parts.knob.center().y());
        };

        // Empty: the hint in the tray, the knob in the tertiary ink, the receipt unread.
        QImage image = picture(root);
        save(image, QStringLiteral("launcher-empty"), scheme);
        QVERIFY2(near(pixel(image, root, plunger, knobProbe()), tertiary, 6),
                 qPrintable(describe(pixel(image, root, plunger, knobProbe()))));
        const QRectF tray = dockLayout(dock->cardInWidget()).tray;
        QVERIFY(countNear(image, root, dock, tray, readable_text::inkTertiary.resolve(scheme), 40) >
                30); // the hint text, in the tertiary ink's text colour
        ReceiptStrip* receipt = view->receipt();
        const ReceiptLayout unread = receiptLayout(QRectF(receipt->rect()), receipt->content());
        QVERIFY(countNear(image, root, receipt, unread.line, ZuvColor::inkSecondary.resolve(scheme), 40) >
                20);
        save(receipt->grab().toImage(), QStringLiteral("receipt-unread"), scheme);

        // Loaded with three: balls in the tray, the knob in the own colour, the loaded tiles washed.
        for (const QString& id : {cheemi, hungazoid, thinking})
            QVERIFY(screen.clickTile(id));
        view->tileScroller()->verticalScrollBar()->setValue(0);
        frames.run(1.5);
        image = picture(root);
        save(image, QStringLiteral("launcher-loaded-three"), scheme);
        QVERIFY(near(pixel(image, root, plunger, knobProbe()), you, 6));
        for (int slot = 0; slot < 3; ++slot) {
            const QRectF ball = trayBallFrame(tray, slot);
            // The ring at the ball's left edge is in the own colour.
            QVERIFY2(countNear(image, root, dock, QRectF(ball.left() - 1, ball.center().y() - 3, 3, 6), you,
                               50) > 0,
                     qPrintable(QStringLiteral("ball %1").arg(slot)));
        }
        DefinitionTileButton* loadedTile = screen.tile(cheemi);
        const QPointF washProbe(loadedTile->width() - 12, loadedTile->height() / 2.0);
        QVERIFY2(near(pixel(image, root, loadedTile, washProbe), ZuvColor::youWash.resolve(scheme), 6),
                 qPrintable(describe(pixel(image, root, loadedTile, washProbe))));

        // Pulled to 22 and to 56: the knob moved its share of the reach to the right (all of it at 56, its
        // right edge still on the dock card), the tray 0.2 of the pull to the left.
        const QPointF restingKnob = knobProbe();
        const QRectF restingKnobFrame = plungerGeometry(plunger->restingFrame(), plunger->pose()).knob;
        const QPointF restingKnobEdge(restingKnobFrame.left() + 0.5, restingKnobFrame.center().y());
        QVERIFY(near(pixel(image, root, plunger, restingKnobEdge), you, 6));
        const qreal reach = dockLayout(dock->cardInWidget()).plungerReach;
        QVERIFY(reach * 22 / launcher_rules::maxPull > 1.5);
        for (const int pull : {22, 56}) {
            screen.pullBy(pull, frames);
            frames.run(0.2);
            image = picture(root);
            save(image, QStringLiteral("launcher-pulled-%1").arg(pull), scheme);
            const QPointF moved = restingKnob + QPointF(reach * pull / launcher_rules::maxPull, 0);
            QVERIFY2(near(pixel(image, root, plunger, moved), you, 6),
                     qPrintable(describe(pixel(image, root, plunger, moved))));
            const QRectF knob = plungerGeometry(plunger->restingFrame(), plunger->pose()).knob;
            QVERIFY(inRoot(root, plunger, knob).right() < inRoot(root, dock, dock->cardInWidget()).right());
            // Where the knob's left edge was is clear of it now.
            QVERIFY(!near(pixel(image, root, plunger, restingKnobEdge), you, 30));
            // The tray's left end moved left: its capsule starts 0.2 × pull earlier.
            const QRectF shifted = tray.translated(-0.2 * pull, 0);
            QVERIFY(countNear(image, root, dock, QRectF(shifted.left() + 1, shifted.center().y() - 2, 2, 4),
                              ZuvColor::ground.resolve(scheme), 10) +
                        countNear(image, root, dock,
                                  QRectF(shifted.left() + 1, shifted.center().y() - 2, 2, 4),
                                  ZuvColor::line.resolve(scheme), 30) >
                    0);
            if (pull == 22) {
                // Back to where it was pressed and let go: short of the threshold, it springs back.
                QTest::mouseMove(plunger, screen.pressStart);
                screen.release(0);
                QCOMPARE(queuedSends(model), QStringList());
                frames.run(1.0);
            }
        }
        // Let go at 56: it fires; mid-flight the balls are on their way to the top right.
        screen.release(56);
        QCOMPARE(queuedSends(model), QStringList({cheemi, hungazoid, thinking}));
        frames.run(0.12);
        image = picture(root);
        save(image, QStringLiteral("launcher-mid-flight"), scheme);
        FlightLayer* flight = view->flightLayer();
        QCOMPARE(flight->balls().size(), 3);
        int probed = 0;
        for (const FlyingBall& ball : flight->balls()) {
            const FlightPose pose = flightPose(flight->size(), ball, frames.time);
            // The first ball has faded too far to tell its ring from what lies beneath.
            if (pose.opacity < 0.6)
                continue;
            ++probed;
            const qreal radius = flight_metrics::ballSize * pose.scale / 2;
            // The ring crosses the ball's left edge.
            QVERIFY2(countNear(image, root, flight,
                               QRectF(pose.center.x() - radius - 1.5, pose.center.y() - 2, 3, 4), you,
                               120) > 0,
                     qPrintable(ball.definition.id));
        }
        QVERIFY(probed >= 2);

        // The partner read it: the receipt turns to the together colour.
        BackendEvent read;
        read.type = BackendEventType::messagesRead;
        read.messageIDs = QList<QString>{QStringLiteral("m-1")};
        read.readAt = computer.clock.now();
        read.stateVersion = 7;
        model.handle(read);
        frames.run(1.0);
        image = picture(root);
        const ReceiptLayout readLayout = receiptLayout(QRectF(receipt->rect()), receipt->content());
        QVERIFY(receipt->content().line.startsWith(QStringLiteral("Read by Sam · ")));
        QVERIFY(countNear(image, root, receipt, readLayout.line, ZuvColor::together.resolve(scheme), 40) >
                20);
        QCOMPARE(countNear(image, root, receipt, readLayout.line, ZuvColor::inkSecondary.resolve(scheme), 12),
                 0);
        save(receipt->grab().toImage(), QStringLiteral("receipt-read"), scheme);
    }
};

QTEST_MAIN(SendLauncherTest)
#include "tst_send_launcher.moc"
