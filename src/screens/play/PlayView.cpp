#include "screens/play/PlayView.h"

#include "domain/json/JsonReader.h"
#include "domain/machine/ZuvballScheduler.h"
#include "domain/preferences/KeyValueStore.h"
#include "kit/Cards.h"
#include "kit/Contrast.h"
#include "kit/KeyboardFocus.h"
#include "kit/KitEnvironment.h"
#include "kit/PressButton.h"
#include "kit/Symbols.h"
#include "kit/controls/ScrollArea.h"
#include "media/audio/ZuvballAudioConsole.h"
#include "model/SectionModel.h"
#include "platform/Timers.h"
#include "scenes/ZuvballScenePreparation.h"
#include "scenes/ZuvballSceneView.h"
#include "screens/play/ClassicsCard.h"
#include "screens/play/DailyCard.h"
#include "screens/play/PlayRules.h"
#include "screens/play/PlayWidgets.h"
#include "screens/play/ZuvballMachineStage.h"
#include "screens/play/ZuvdexCard.h"

#include <QActionGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPalette>
#include <QVBoxLayout>

namespace {

namespace page_metrics {
constexpr int spacing = 13;
constexpr int sideInset = 14;
constexpr int bottomInset = 14;
constexpr int titleInset = 4;
constexpr int titleSpacing = 2;
constexpr qreal machineCardPadding = 13;
constexpr int machineCardSpacing = 10;
constexpr int stageMaxWidth = 258;
constexpr QSize styleButtonSize{26, 22};
// A menu row's symbol, at the size of the row's text.
constexpr qreal menuSymbolSize = 13;
} // namespace page_metrics

ZuvTypeStyle captionStyle()
{
    return ZuvTypeStyle::of(ZuvType::caption);
}

// The machine's stage: at most 258 points wide, as tall as the machine's box.
QSize stageSize()
{
    return QSize(page_metrics::stageMaxWidth, machine_stage::stageHeight(page_metrics::stageMaxWidth));
}

// What the stage's scene draws in a style at `ratio` device pixels a point.
ZuvballScenePreparation::Target machineTarget(ZuvballMachineStyle style, qreal ratio)
{
    return {style, machine_stage::sceneSize(stageSize()), ratio};
}

ZuvballMachineStyle styleIn(const SectionModel& model)
{
    return play_rules::styleFromRaw(model.userDefaults().string(QString::fromUtf16(zuvballMachineStyleKey)));
}

qint64 readyCapsulesIn(const SectionModel& model)
{
    return play_rules::readyCapsules(model.stickerCollection().capsules, model.capsulesHeldByQueuedPulls());
}

// Prepares the machine when the pointer or the keyboard focus comes to a control, unless the play page is
// already shown.
class ApproachWatcher : public QObject
{
public:
    ApproachWatcher(QWidget* control, const SectionModel& model) : QObject(control), m_model(model)
    {
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool approached = event->type() == QEvent::Enter || event->type() == QEvent::FocusIn;
        if (approached && m_model.selectedSection() != AppSection::play)
            PlayView::prepareMachine(m_model, static_cast<QWidget*>(watched)->devicePixelRatioF());
        return QObject::eventFilter(watched, event);
    }

private:
    const SectionModel& m_model;
};

ZuvballStageInputs stageInputs(const SectionModel& model, bool dispensing, bool active)
{
    const SystemAppearance appearance = KitEnvironment::shared().appearance();
    const qint64 ready = readyCapsulesIn(model);
    ZuvballStageInputs inputs;
    inputs.capsules = ready;
    inputs.mascotEmoji = mascotEmoji(model);
    inputs.canDispense = play_rules::canDispense(ready, dispensing);
    inputs.style = styleIn(model);
    inputs.hostActive = active;
    inputs.reduceMotion = appearance.reduceMotion;
    inputs.lowPower = appearance.lowPower;
    return inputs;
}

} // namespace

PlayView::PlayView(const SectionContext& context, QWidget* parent, PlayMachineServices services)
    : SectionView(context, parent), m_services(services)
{
    setObjectName(QStringLiteral("playView"));
    if (!m_services.scheduler)
        m_services.scheduler = &ZuvballEventLoopScheduler::shared();
    if (!m_services.sound)
        m_services.sound = &ZuvballAudioConsole::shared();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new TransparentScrollArea(this);
    scroll->setObjectName(QStringLiteral("playContent"));
    outer->addWidget(scroll);
    auto* page = new QWidget;
    m_pageLayout = new QVBoxLayout(page);
    m_pageLayout->setSpacing(page_metrics::spacing);
    m_pageLayout->setContentsMargins(page_metrics::sideInset, 0, page_metrics::sideInset,
                                     page_metrics::bottomInset);
    buildTitle(m_pageLayout);
    m_dailyCard = new DailyCard;
    m_pageLayout->addWidget(m_dailyCard);
    connect(m_dailyCard, &DailyCard::choiceClicked, this,
            [this](const DailyPromptChoice& choice) { model().answerDaily(choice); });
    buildMachineCard(m_pageLayout);
    m_zuvdexCard = new ZuvdexCard;
    m_pageLayout->addWidget(m_zuvdexCard);
    connect(m_zuvdexCard, &ZuvdexCard::pinRequested, this,
            [this](const QString& stickerID) { model().togglePinnedSticker(stickerID); });
    connect(m_zuvdexCard, &ZuvdexCard::mascotRequested, this,
            [this](const QString& stickerID) { model().setMascot(stickerID); });
    m_classicsCard = new ClassicsCard;
    m_pageLayout->addWidget(m_classicsCard);
    m_pageLayout->addStretch(1);
    scroll->setPage(page);

    SectionModel& appModel = model();
    connect(&appModel, &SectionModel::stateChanged, this, [this] {
        settleRejectedPull();
        refresh();
    });
    connect(&appModel, &SectionModel::lastStickerPullChanged, this, &PlayView::lastPullChanged);
    connect(&KitEnvironment::shared(), &KitEnvironment::appearanceChanged, this,
            [this] { refreshMachine(); });
    connect(m_stage, &ZuvballMachineStage::dispenseRequested, this, &PlayView::dispenseSticker);
    refresh();
}

PlayView::~PlayView() = default;

SectionView* PlayView::create(const SectionContext& context, QWidget* parent)
{
    return new PlayView(context, parent);
}

void PlayView::prepareWhenApproached(QWidget* control, const SectionModel& model)
{
    if (control)
        new ApproachWatcher(control, model);
}

void PlayView::prepareMachine(const SectionModel& model, qreal ratio)
{
    // The machine as a new page first shows it: nothing pending, not yet active.
    const ZuvballStageInputs inputs = stageInputs(model, false, false);
    // The stage's floor glow under it is made in the same task.
    ZuvballScenePreparation::shared().prepare(machineTarget(inputs.style, ratio),
                                              ZuvballMachineStage::restingSceneInputs(inputs), nullptr,
                                              ZuvballMachineStage::floorGlowMaking(stageSize(), ratio));
}

void PlayView::prepareStyle(ZuvballMachineStyle style)
{
    // The shown style's images are the view's own.
    if (style == machineStyle())
        return;
    ZuvballStageInputs inputs = stageInputs(model(), isDispensing(), isActive());
    inputs.style = style;
    ZuvballScenePreparation::shared().prepare(machineTarget(style, machineRatio()),
                                              ZuvballMachineStage::restingSceneInputs(inputs));
}

qreal PlayView::machineRatio() const
{
    // The ratio the machine was last painted at: its window's, or the image's it was drawn into.
    if (const ZuvballSceneView* scene = m_stage->sceneView())
        if (const std::optional<ZuvballScenePreparation::Target>& drawn = scene->drawnTarget())
            return drawn->ratio;
    return devicePixelRatioF();
}

void PlayView::buildTitle(QVBoxLayout* page)
{
    auto* title = new QWidget;
    auto* layout = new QVBoxLayout(title);
    layout->setContentsMargins(page_metrics::titleInset, 0, page_metrics::titleInset, 0);
    layout->setSpacing(page_metrics::titleSpacing);
    auto* heading = new PlayText(ZuvTypeStyle::of(ZuvType::title, FontWeight::bold), ZuvColor::ink);
    heading->setObjectName(QStringLiteral("playTitle"));
    heading->markAsHeading();
    heading->setText(QStringLiteral("Daily Zuv"));
    auto* subtitle = new PlayText(captionStyle(), ZuvColor::inkSecondary);
    subtitle->setText(QStringLiteral("Meet in the middle. Earn one tiny surprise."));
    layout->addWidget(heading);
    layout->addWidget(subtitle);
    page->addWidget(title);
}

void PlayView::buildMachineCard(QVBoxLayout* page)
{
    m_machineCard = new CardFrame(SoftCard{page_metrics::machineCardPadding});
    m_machineCard->setObjectName(QStringLiteral("machineCard"));
    auto* layout = new QVBoxLayout(m_machineCard);
    layout->setSpacing(page_metrics::machineCardSpacing);

    // Header: the name and the capsule line, the style menu, the unlocked counter.
    auto* header = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    auto* name =
        new PlayText(ZuvTypeStyle::of(ZuvType::body, FontWeight::bold, FontDesign::rounded), ZuvColor::ink);
    name->markAsHeading();
    name->setText(QStringLiteral("Zuvball Machine"));
    m_capsuleLine = new PlayText(captionStyle(), ZuvColor::inkSecondary);
    m_capsuleLine->setObjectName(QStringLiteral("capsuleLine"));
    names->addWidget(name);
    names->addWidget(m_capsuleLine);
    header->addLayout(names, 1);

    m_styleButton = new PressButton(m_machineCard);
    m_styleButton->setObjectName(QStringLiteral("machineStyleButton"));
    m_styleButton->setAccessibleName(QStringLiteral("Machine style"));
    m_styleButton->setToolTip(QStringLiteral("Machine style"));
    m_styleButton->setPreferredSize(page_metrics::styleButtonSize);
    m_styleButton->setLabelPainter([](QPainter& painter, const QRectF& rect, ColorScheme scheme) {
        Symbols::paint(painter, rect.center(), QStringLiteral("paintpalette.fill"),
                       ZuvTypeStyle::of(ZuvType::micro, FontWeight::bold),
                       SymbolColors::monochrome(ZuvPalette::coral.resolve(scheme)));
    });
    connect(m_styleButton, &QAbstractButton::clicked, this, [this] {
        refreshStyleMenu();
        m_styleMenu->popup(m_styleButton->mapToGlobal(QPoint(0, m_styleButton->height())));
    });
    header->addWidget(m_styleButton, 0, Qt::AlignVCenter);

    m_counter = new RowLabel;
    m_counter->setObjectName(QStringLiteral("unlockedCounter"));
    header->addWidget(m_counter, 0, Qt::AlignVCenter);
    layout->addLayout(header);

    // The machine, at most 258 points wide, centred.
    auto* stageRow = new QHBoxLayout;
    m_stage =
        new ZuvballMachineStage(*m_services.scheduler, *m_services.sound, m_machineCard, m_services.frames);
    m_stage->setFixedSize(stageSize());
    stageRow->addStretch(1);
    stageRow->addWidget(m_stage);
    stageRow->addStretch(1);
    layout->addLayout(stageRow);

    m_hint = new PlayText(captionStyle(), ZuvColor::inkSecondary);
    m_hint->setObjectName(QStringLiteral("machineHint"));
    m_hint->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_hint);

    m_lastPull = new LastPullRow;
    layout->addWidget(m_lastPull);
    page->addWidget(m_machineCard);
}

QMenu* PlayView::styleMenu()
{
    // Made when it is first asked for (as it first opens): a page built as the popover opens should not lay
    // out a menu nobody opened.
    if (m_styleMenu)
        return m_styleMenu;
    m_styleMenu = new QMenu(m_styleButton);
    m_styleMenu->setObjectName(QStringLiteral("machineStyleMenu"));
    m_styleMenu->setTitle(QStringLiteral("Machine style"));
    auto* group = new QActionGroup(m_styleMenu);
    group->setExclusive(true);
    for (const ZuvballMachineStyle style : allZuvballMachineStyles) {
        QAction* action = m_styleMenu->addAction(play_rules::styleTitle(style));
        action->setObjectName(QStringLiteral("machineStyle-") + json::rawValue(style));
        action->setCheckable(true);
        action->setData(json::rawValue(style));
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, style] { setMachineStyle(style); });
        // A style pointed at (or reached by the keys) is made ahead, so that picking it finds it ready.
        connect(action, &QAction::hovered, this, [this, style] { prepareStyle(style); });
    }
    // Closed without a pick: what was made ahead for a style not chosen is not held. Once the pick, if any,
    // has been taken.
    connect(m_styleMenu, &QMenu::aboutToHide, this, [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                ZuvballScenePreparation::shared().keepOnlyFor(machineTarget(machineStyle(), machineRatio()));
            },
            Qt::QueuedConnection);
    });
    // Takes the application's menu look now: its rows' symbols are drawn in its text colours before it shows.
    m_styleMenu->ensurePolished();
    markStyleInMenu();
    return m_styleMenu;
}

ZuvballMachineStyle PlayView::machineStyle() const
{
    return styleIn(model());
}

void PlayView::setMachineStyle(ZuvballMachineStyle style)
{
    model().userDefaults().setString(QString::fromUtf16(zuvballMachineStyleKey), json::rawValue(style));
    refreshMachine();
}

qint64 PlayView::readyCapsules() const
{
    return readyCapsulesIn(model());
}

QString PlayView::capsuleLineText() const
{
    return m_capsuleLine->text();
}

QString PlayView::unlockedCounterText() const
{
    return m_counter->accessibleName();
}

QString PlayView::hintText() const
{
    return m_hint->text();
}

void PlayView::dispenseSticker()
{
    if (readyCapsules() < 1 || isDispensing())
        return;
    SectionModel& appModel = model();
    const qsizetype before = appModel.state().pendingActions.size();
    appModel.pullSticker();
    const QList<BackendAction>& outbox = appModel.state().pendingActions;
    // The model queued the pull as the outbox's newest action (unless it refused).
    if (outbox.size() <= before || outbox.last().type != BackendActionType::pullSticker)
        return;
    m_pendingPullID = outbox.last().id;
    m_candidatePull.reset();
    m_dispenseTimeout = context().timers->schedule(dispenseTimeout, this, [this] { endPendingPull(); });
    refreshMachine();
}

void PlayView::lastPullChanged()
{
    refreshMachine();
    const std::optional<StickerPullResult>& pull = model().lastStickerPull();
    if (!pull || !isDispensing())
        return;
    // The model publishes the result before it acknowledges the request; whose pull it was is known once the
    // event is done.
    m_candidatePull = pull;
    if (!m_candidateCheckPosted) {
        m_candidateCheckPosted = true;
        QMetaObject::invokeMethod(this, &PlayView::settlePendingPull, Qt::QueuedConnection);
    }
}

void PlayView::settlePendingPull()
{
    m_candidateCheckPosted = false;
    const std::optional<StickerPullResult> pull = std::exchange(m_candidatePull, std::nullopt);
    if (!pull || !m_pendingPullID)
        return;
    const QList<BackendAction>& outbox = model().state().pendingActions;
    const bool ownPullAnswered =
        std::none_of(outbox.begin(), outbox.end(),
                     [this](const BackendAction& action) { return action.id == *m_pendingPullID; });
    // The partner's pull: only the row changes; this computer's pull is still waiting.
    if (!ownPullAnswered)
        return;
    endPendingPull();
    m_celebration = play_rules::celebrationFor(*pull, QUuid::createUuid());
    m_stage->setCelebration(m_celebration);
}

void PlayView::settleRejectedPull()
{
    if (!m_pendingPullID || m_candidatePull)
        return;
    const QList<BackendAction>& outbox = model().state().pendingActions;
    const bool stillQueued = std::any_of(outbox.begin(), outbox.end(), [this](const BackendAction& action) {
        return action.id == *m_pendingPullID;
    });
    // Gone from the outbox without a result: refused by the server, or the outbox was cleared.
    if (!stillQueued)
        endPendingPull();
}

void PlayView::endPendingPull()
{
    m_dispenseTimeout.reset();
    m_pendingPullID.reset();
    m_candidatePull.reset();
    refreshMachine();
}

void PlayView::resetTransientState()
{
    m_stage->putAway();
    // A result lost while hidden must not keep the machine from dispensing: the queued pull still holds its
    // capsule back until the server answers.
    endPendingPull();
}

void PlayView::activeStateChanged(bool)
{
    refreshMachine();
}

void PlayView::refresh()
{
    refreshDaily();
    refreshMachine();
    m_zuvdexCard->setTiles(zuvdexTiles(model().stickerCatalog(), model().stickerCollection()));
    const QList<ClassicDefinition> classics = model().classicDefinitions();
    m_classicsCard->setClassics(classics);
    m_classicsCard->setVisible(!classics.isEmpty());
    orderTabStops();
}

void PlayView::orderTabStops()
{
    // The day's choices and the Zuvdex's tiles are made when the room changes, after the machine card's
    // controls: left alone, Tab would reach them in the order they were made, not as the page reads.
    QList<QWidget*> stops;
    for (PressButton* choice : m_dailyCard->choiceButtons())
        stops << choice;
    stops << m_styleButton << m_stage;
    for (ZuvdexTile* tile : m_zuvdexCard->tiles())
        stops << tile;
    chainTabOrder(stops);
}

void PlayView::refreshDaily()
{
    const SectionModel& appModel = model();
    const std::optional<DailyZuvState> daily = appModel.dailyZuv();
    if (!daily) {
        m_dailyCard->hide();
        return;
    }
    DailyCardContent content{*daily, std::nullopt, std::nullopt};
    if (appModel.credentials())
        content.ownAccountID = appModel.credentials()->accountID;
    if (const std::optional<ZuvMember> partner = appModel.partner())
        content.partnerName = partner->displayName;
    m_dailyCard->setContent(content);
    m_dailyCard->show();
}

void PlayView::refreshMachine()
{
    const SectionModel& appModel = model();
    const qint64 ready = readyCapsules();
    m_capsuleLine->setText(play_rules::capsuleLine(ready));
    const QString counter =
        play_rules::unlockedCounter(appModel.unlockedStickers().size(), appModel.stickerCatalog().size());
    const ZuvTypeStyle micro = ZuvTypeStyle::of(ZuvType::micro, FontWeight::bold);
    m_counter->setRow(
        LabelRow{{RowSymbol{QStringLiteral("square.grid.3x3.fill"), micro}, RowText{counter, micro}},
                 3,
                 readable_text::plum},
        counter);
    m_hint->setText(play_rules::machineHint(ready));
    m_styleButton->setAccessibleValue(play_rules::styleTitle(machineStyle()));
    markStyleInMenu();
    m_stage->setInputs(stageInputs(appModel, isDispensing(), isActive()));

    if (const std::optional<StickerPullResult>& pull = appModel.lastStickerPull()) {
        m_lastPull->setPull(pull->sticker.emoji, play_rules::lastPullTitle(*pull),
                            play_rules::lastPullDetail(*pull));
        m_lastPull->show();
    } else {
        m_lastPull->hide();
    }
}

void PlayView::markStyleInMenu()
{
    if (!m_styleMenu)
        return;
    const QString current = json::rawValue(machineStyle());
    for (QAction* action : m_styleMenu->actions())
        action->setChecked(action->data().toString() == current);
}

void PlayView::refreshStyleMenu()
{
    QMenu* menu = styleMenu();
    markStyleInMenu();
    // The symbols take the menu's own text colours, which follow the look. Drawn as the menu opens, not with
    // the page: their shapes are dear to build.
    const QPalette palette = menu->palette();
    for (QAction* action : menu->actions()) {
        if (const std::optional<ZuvballMachineStyle> style =
                json::fromRawValue<ZuvballMachineStyle>(action->data().toString()))
            action->setIcon(Symbols::icon(play_rules::styleSymbol(*style),
                                          textScaled(page_metrics::menuSymbolSize), FontWeight::regular,
                                          palette.color(QPalette::Text),
                                          palette.color(QPalette::HighlightedText)));
    }
}
