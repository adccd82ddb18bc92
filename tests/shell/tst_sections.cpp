// The sections' life in the popover: built from the model's choice, left and deleted outside their own calls,
// told when the popover hides and shows, kept through a file dialog; and what the closed popover gives back.
#include "ManualTimers.h"
#include "ShellTestKit.h"

#include "scenes/ZuvballScenePreparation.h"
#include "shell/MenuBarController.h"
#include "shell/popover/FileDialog.h"
#include "shell/popover/PopoverParts.h"
#include "shell/popover/PopoverPlacement.h"
#include "shell/popover/PopoverRoot.h"
#include "shell/popover/PopoverWindow.h"

#include "backend/CredentialsStore.h"
#include "backend/StateStore.h"
#include "domain/preferences/KeyValueStore.h"
#include "kit/ImageCache.h"
#include "kit/KeyboardFocus.h"
#include "kit/OverlayHost.h"
#include "kit/PressButton.h"
#include "kit/WallpaperBackground.h"
#include "model/AppModel.h"
#include "screens/pair/PairView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// What the test sections lived through, kept outside them so that it outlasts them.
struct Journal
{
    QStringList events;
    int stepsRun = 0;
};

// A section with one button. A press runs the step the test gives it; a press may also start a delayed step
// on the context's timers, which an open ring or a reveal would be. The step is transient: leaving the
// section or closing the popover drops it.
class TestSection : public SectionView
{
    Q_OBJECT

public:
    using Step = std::function<void(TestSection& section)>;

    TestSection(const SectionContext& context, QString name, Journal& journal, Step onPress, QWidget* parent)
        : SectionView(context, parent), m_name(std::move(name)), m_journal(journal),
          m_onPress(std::move(onPress))
    {
        setObjectName(m_name);
        auto* layout = new QVBoxLayout(this);
        m_button = new PressButton(this);
        m_button->setObjectName(m_name + QStringLiteral("Button"));
        m_button->setAccessibleName(m_name);
        m_button->setText(m_name);
        m_button->setFocusPolicy(Qt::StrongFocus);
        m_button->setMinimumSize(80, 30);
        layout->addWidget(m_button);
        layout->addStretch(1);
        connect(m_button, &QAbstractButton::clicked, this, [this] {
            if (m_onPress)
                m_onPress(*this);
            // Its own state, after the step: with the section deleted inside the step this would be a use
            // after free.
            ++m_presses;
            m_journal.events << m_name + QStringLiteral(" pressed ") + QString::number(m_presses);
        });
    }

    QAbstractButton* button() const { return m_button; }
    bool hasPendingStep() const { return m_pendingStep != nullptr; }

    // Starts the delayed step: it ends `delay` from now unless something resets it first.
    void startDelayedStep(std::chrono::milliseconds delay)
    {
        m_pendingStep = context().timers->schedule(delay, this, [this] {
            m_pendingStep.reset();
            ++m_journal.stepsRun;
            m_journal.events << m_name + QStringLiteral(" step ran");
        });
    }

protected:
    void resetTransientState() override
    {
        m_pendingStep.reset();
        m_journal.events << m_name + QStringLiteral(" reset");
    }
    void activeStateChanged(bool active) override
    {
        m_journal.events << m_name + (active ? QStringLiteral(" active") : QStringLiteral(" inactive"));
    }

private:
    QString m_name;
    Journal& m_journal;
    Step m_onPress;
    QAbstractButton* m_button = nullptr;
    int m_presses = 0;
    std::unique_ptr<ScheduledCall> m_pendingStep;
};

SectionFactory testSection(const QString& name, Journal& journal, TestSection::Step onPress = {})
{
    return [name, &journal, onPress](const SectionContext& context, QWidget* parent) -> SectionView* {
        return new TestSection(context, name, journal, onPress, parent);
    };
}

// Parts with one section, which the model selects.
PopoverRoot::Parts showingOnly(AppModel& model, AppSection section, SectionFactory factory)
{
    PopoverRoot::Parts parts;
    parts.sections[section] = std::move(factory);
    model.setSelectedSection(section);
    return parts;
}

// A picture file to choose.
QString writePicture(const QTemporaryDir& folder, const QString& name, const QColor& color)
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(color);
    const QString path = folder.filePath(name);
    return picture.save(path) ? path : QString();
}

// Runs what the model would deliver while a modal dialog waits for the person: `step` inside a nested event
// loop, the way a dialog's own loop runs events, deferred deletions included.
void runInsideANestedLoop(const std::function<void()>& step)
{
    QEventLoop loop;
    QMetaObject::invokeMethod(
        &loop,
        [&] {
            step();
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    loop.exec();
}

} // namespace

class SectionsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aSectionsOwnClickMovesToAnotherSection()
    {
        SignedOutModel fixture;
        AppModel& model = *fixture.model;
        Journal journal;
        PopoverRoot::Parts parts;
        // A send without a room selects the pair section from inside the send section's click.
        parts.sections[AppSection::send] =
            testSection(QStringLiteral("send"), journal,
                        [](TestSection& section) { section.model().setSelectedSection(AppSection::pair); });
        parts.sections[AppSection::pair] = testSection(QStringLiteral("pair"), journal);
        model.setSelectedSection(AppSection::send);
        PopoverRoot root(model, std::move(parts));
        root.resize(PopoverPlacement::popoverSize);
        root.show();
        root.popoverShown();

        const QPointer<SectionView> send = root.sectionWidget();
        QCOMPARE(send->objectName(), QStringLiteral("send"));
        QTest::mouseClick(static_cast<TestSection*>(send.data())->button(), Qt::LeftButton);

        // The pair section shows at once; the send section finished its own click, was told it was left, and
        // is hidden until the event loop deletes it.
        QCOMPARE(root.sectionWidget()->objectName(), QStringLiteral("pair"));
        QVERIFY(root.sectionWidget()->isVisible());
        QVERIFY(send);
        QVERIFY(!send->isVisible());
        QVERIFY(journal.events.contains(QStringLiteral("send pressed 1")));
        QVERIFY(journal.events.indexOf(QStringLiteral("send reset")) <
                journal.events.indexOf(QStringLiteral("send pressed 1")));
        QVERIFY(journal.events.contains(QStringLiteral("send inactive")));
        // The new section is active in the shown popover.
        QVERIFY(root.sectionWidget()->isActive());
        QTRY_VERIFY(!send);
    }

    void theShownSectionHearsThePopoverCloseAndOpen()
    {
        SignedOutModel fixture;
        AppModel& model = *fixture.model;
        Journal journal;
        MenuBarController controller(
            model, showingOnly(model, AppSection::home, testSection(QStringLiteral("home"), journal)));

        controller.showPopover();
        auto* home = qobject_cast<TestSection*>(controller.popoverRoot()->sectionWidget());
        QVERIFY(home);
        const QPointer<TestSection> built(home);
        QVERIFY(home->isActive());
        QCOMPARE(journal.events, QStringList{QStringLiteral("home active")});
        // Opened by a click, the section holds the keyboard focus itself: no control a key would press
        // unseen.
        QCOMPARE(controller.popover()->focusWidget(), home);

        controller.togglePopover();
        QVERIFY(!home->isActive());
        QCOMPARE(journal.events, (QStringList{QStringLiteral("home active"), QStringLiteral("home reset"),
                                              QStringLiteral("home inactive")}));

        // Opened again: the same section, active again.
        controller.showPopover();
        QCOMPARE(controller.popoverRoot()->sectionWidget(), home);
        QVERIFY(built && home->isActive());
        QCOMPARE(journal.events.last(), QStringLiteral("home active"));
        controller.togglePopover();

        // Opened after a key, its first control takes the focus, with its ring.
        InputModality::shared().setLastInputWasKeyboard(true);
        controller.showPopover();
        InputModality::shared().setLastInputWasKeyboard(false);
        QCOMPARE(controller.popover()->focusWidget(), home->button());
        QVERIFY(qobject_cast<PressButton*>(home->button())->showsFocusRing());
    }

    void thePopoverClosesWhileASectionsTimerIsPending()
    {
        SignedOutModel fixture;
        AppModel& model = *fixture.model;
        ManualTimers timers;
        Journal journal;
        PopoverRoot::Parts parts;
        parts.sections[AppSection::inbox] = testSection(
            QStringLiteral("inbox"), journal, [](TestSection& section) { section.startDelayedStep(2s); });
        parts.sections[AppSection::home] = testSection(
            QStringLiteral("home"), journal, [](TestSection& section) { section.startDelayedStep(2s); });
        model.setSelectedSection(AppSection::inbox);
        MenuBarController controller(model, std::move(parts), &timers);
        controller.showPopover();

        // Closed with the step pending: the step is dropped with the transient state, and never runs.
        auto* inbox = qobject_cast<TestSection*>(controller.popoverRoot()->sectionWidget());
        QTest::mouseClick(inbox->button(), Qt::LeftButton);
        QVERIFY(inbox->hasPendingStep());
        controller.togglePopover();
        QVERIFY(!inbox->hasPendingStep());
        timers.advance(5s);
        QCOMPARE(journal.stepsRun, 0);

        // Left with the step pending, and deleted: nothing runs on the gone section either.
        controller.showPopover();
        QTest::mouseClick(inbox->button(), Qt::LeftButton);
        const QPointer<TestSection> left(inbox);
        model.setSelectedSection(AppSection::home);
        QTRY_VERIFY(!left);
        timers.advance(5s);
        QCOMPARE(journal.stepsRun, 0);

        // A step left to run does run.
        auto* home = qobject_cast<TestSection*>(controller.popoverRoot()->sectionWidget());
        QTest::mouseClick(home->button(), Qt::LeftButton);
        timers.advance(2s);
        QCOMPARE(journal.stepsRun, 1);
    }

    void theClosedPopoverGivesBackItsWindowAndKeepsWhatItDrew()
    {
        SignedOutModel fixture;
        AppModel& model = *fixture.model;
        Journal journal;
        PopoverRoot::Parts parts = standardPopoverParts();
        parts.sections[AppSection::home] = testSection(QStringLiteral("home"), journal);
        model.setSelectedSection(AppSection::home);
        MenuBarController controller(model, std::move(parts));

        controller.showPopover();
        PopoverWindow* popover = controller.popover();
        QTRY_VERIFY(wallpaperImageCache().count() > 0);
        QVERIFY(popover->windowHandle());
        SectionView* home = controller.popoverRoot()->sectionWidget();

        controller.togglePopover();
        QTRY_VERIFY(!popover->windowHandle());
        // What the kit drew stays for the next opening, within its caches' budgets.
        const int wallpapersKept = wallpaperImageCache().count();
        QVERIFY(wallpapersKept > 0);

        // Opening again builds the window anew and draws again, with the same content.
        controller.showPopover();
        QVERIFY(popover->windowHandle());
        QCOMPARE(controller.popoverRoot()->sectionWidget(), home);
        QVERIFY(!popover->grab().isNull());
        QVERIFY(wallpaperImageCache().count() >= wallpapersKept);
    }

    // The play page's machine is made ahead, off the main thread, whenever nothing is ready for it: once the
    // launch has handed control to the event loop, and as the popover opens on another section. Opened with
    // it ready, nothing more is asked; opened on the play page, the page makes its own.
    void thePlayMachineIsMadeAheadWhenNothingIsReadyForIt()
    {
        SignedOutModel fixture;
        AppModel& model = *fixture.model;
        ZuvballScenePreparation& preparation = ZuvballScenePreparation::shared();
        preparation.cancel();
        model.setSelectedSection(AppSection::home);
        MenuBarController controller(model, standardPopoverParts());
        QCoreApplication::processEvents();
        QVERIFY(!preparation.isPreparing());
        // Asked once the launch's icon is up.
        controller.prepareAhead();
        QVERIFY(preparation.isPreparing());
        QTRY_VERIFY_WITH_TIMEOUT(!preparation.isPreparing(), 20'000);

        controller.showPopover();
        QVERIFY(!preparation.isPreparing());
        controller.togglePopover();

        preparation.cancel();
        controller.showPopover();
        QVERIFY(preparation.isPreparing());
        controller.togglePopover();

        preparation.cancel();
        model.setSelectedSection(AppSection::play);
        controller.showPopover();
        QVERIFY(!preparation.isPreparing());
        controller.togglePopover();
        preparation.cancel();
    }

    void fileDialogStartFolder_data()
    {
        QTest::addColumn<bool>("picturesExist");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("expected");
        QTest::newRow("the pictures folder") << true << QString() << QStringLiteral("HOME/Pictures");
        QTest::newRow("no pictures folder: home") << false << QString() << QStringLiteral("HOME");
        QTest::newRow("a folder asked for")
            << true << QStringLiteral("/srv/photos") << QStringLiteral("/srv/photos");
    }
    void fileDialogStartFolder()
    {
        QFETCH(bool, picturesExist);
        QFETCH(QString, asked);
        QFETCH(QString, expected);
        QTemporaryDir home;
        const QByteArray savedHome = qgetenv("HOME");
        const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
        if (picturesExist)
            QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Pictures")));
        const QString folder = ::fileDialogStartFolder({QStringLiteral("Choose"), QString(), asked});
        qputenv("HOME", savedHome);
        qputenv("XDG_CONFIG_HOME", savedConfig);
        QCOMPARE(folder, QString(expected).replace(QStringLiteral("HOME"), home.path()));
    }

    void aFileDialogKeepsTheSectionAndItsState()
    {
        SignedOutModel fixture;
        AppModel& model = *fixture.model;
        model.setSelectedSection(AppSection::pair);
        MenuBarController controller(model, standardPopoverParts());
        const QString picture = writePicture(fixture.folder, QStringLiteral("plum.png"), QColor(97, 41, 87));
        struct Seen
        {
            bool popoverShown = true;
            bool modelSawItOpen = false;
            QString startFolder;
        } seen;
        controller.setFileDialog([&](const SectionContext::FileRequest& request) -> std::optional<QString> {
            seen.popoverShown = controller.isPopoverShown();
            seen.modelSawItOpen = model.isPopoverVisible();
            seen.startFolder = request.startFolder;
            return picture;
        });
        controller.showPopover();
        auto* pair = qobject_cast<PairView*>(controller.popoverRoot()->sectionWidget());
        QVERIFY(pair);
        QSignalSpy activity(pair, &SectionView::activeChanged);
        pair->showWallpaperSettings();
        QWidget* sheet = pair->overlays()->topContent();
        QVERIFY(sheet && sheet->objectName() == QStringLiteral("wallpaperSheet"));
        auto* choose = sheet->findChild<QAbstractButton*>(QStringLiteral("wallpaperPhotoButton"));
        QVERIFY(choose);
        QTest::mouseClick(choose, Qt::LeftButton, {}, choose->rect().center());

        // The popover made way for the dialog, which opened in the pictures folder; the person was never
        // away, and the section never left.
        QVERIFY(!seen.popoverShown);
        QVERIFY(seen.modelSawItOpen);
        QCOMPARE(seen.startFolder, ::fileDialogStartFolder({}));
        QCOMPARE(activity.count(), 0);
        // Back with the same section and its open sheet, and the photo on its way to the wallpaper.
        QVERIFY(controller.isPopoverShown());
        QCOMPARE(controller.popoverRoot()->sectionWidget(), pair);
        QCOMPARE(pair->overlays()->topContent(), sheet);
        QTRY_COMPARE(model.wallpaperSelection(), WallpaperChoice::photo);
        QVERIFY(!model.wallpaperPhotoImage().isNull());
    }

    void aSectionLeftDuringTheFileDialogIsNotUsedAfterIt()
    {
        SignedOutModel fixture;
        AppModel& model = *fixture.model;
        model.setSelectedSection(AppSection::pair);
        MenuBarController controller(model, standardPopoverParts());
        const QString picture =
            writePicture(fixture.folder, QStringLiteral("mint.png"), QColor(80, 200, 160));
        // While the dialog waits, the model moves to the home section (a link opened, a session expired): the
        // pair section and its sheet are deleted under the dialog.
        controller.setFileDialog([&](const SectionContext::FileRequest&) -> std::optional<QString> {
            runInsideANestedLoop([&] { model.setSelectedSection(AppSection::home); });
            return picture;
        });
        controller.showPopover();
        const QPointer<PairView> pair = qobject_cast<PairView*>(controller.popoverRoot()->sectionWidget());
        QVERIFY(pair);
        pair->showWallpaperSettings();
        auto* choose = pair->overlays()->topContent()->findChild<QAbstractButton*>(
            QStringLiteral("wallpaperPhotoButton"));
        QVERIFY(choose);
        QTest::mouseClick(choose, Qt::LeftButton, {}, choose->rect().center());

        QVERIFY(!pair);
        QVERIFY(controller.isPopoverShown());
        QCOMPARE(model.selectedSection(), AppSection::home);
        QVERIFY(controller.popoverRoot()->sectionWidget());
        QVERIFY(!qobject_cast<PairView*>(controller.popoverRoot()->sectionWidget()));
        // What the person chose is not lost with the sheet.
        QTRY_COMPARE(model.wallpaperSelection(), WallpaperChoice::photo);
    }

    void aShowAskedForDuringTheDialogWaitsForIt()
    {
        SignedOutModel fixture;
        AppModel& model = *fixture.model;
        Journal journal;
        MenuBarController controller(
            model, showingOnly(model, AppSection::home, testSection(QStringLiteral("home"), journal)));
        bool shownDuringTheDialog = true;
        controller.setFileDialog([&](const SectionContext::FileRequest&) -> std::optional<QString> {
            // A clicked notification asks for the popover meanwhile.
            controller.showPopover();
            shownDuringTheDialog = controller.isPopoverShown();
            return std::nullopt;
        });
        controller.showPopover();
        SectionView* home = controller.popoverRoot()->sectionWidget();
        QCOMPARE(home->pickFile({QStringLiteral("Choose"), QString(), QString()}), std::nullopt);
        QVERIFY(!shownDuringTheDialog);
        QVERIFY(controller.isPopoverShown());
        QVERIFY(model.isPopoverVisible());
        QVERIFY(home->isActive());
    }
};

QTEST_MAIN(SectionsTest)
#include "tst_sections.moc"
