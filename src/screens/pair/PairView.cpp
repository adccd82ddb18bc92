#include "PairView.h"

#include "ColorPanel.h"
#include "PairViewParts.h"
#include "WallpaperSettingsSheet.h"

#include "domain/rules/ZuvInvite.h"
#include "kit/Cards.h"
#include "kit/KeyboardFocus.h"
#include "kit/OverlayHost.h"
#include "kit/controls/Confirmation.h"
#include "model/SectionModel.h"
#include "platform/updates/UpdateService.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QUrlQuery>
#include <QVBoxLayout>

PairView::PairView(const SectionContext& context, QWidget* parent)
    : SectionView(context, parent), m_model(*context.model), m_updates(context.updates)
{
    setObjectName(QStringLiteral("pairView"));
    // The view itself holds the focus between fields, so a part that hides does not pass it on to a button.
    setFocusPolicy(Qt::ClickFocus);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(pair_metrics::stackSpacing);
    // In reading order, which is also the order Tab visits: header, the three contents, footer.
    buildHeader();
    buildOnboarding();
    buildExpired();
    buildPaired();
    buildFooter();
    m_overlays = makeOverlayHost();

    connect(&m_model, &SectionModel::credentialsChanged, this, [this] {
        deriveStage();
        refresh();
    });
    connect(&m_model, &SectionModel::pendingInviteCodeChanged, this, [this] {
        pendingInviteChanged();
        refresh();
    });
    connect(&m_model, &ZuvCoupleModel::changed, this, &PairView::refresh);
    deriveStage();
    refresh();
}

PairView::~PairView()
{
    // The host lives in the popover's root, beside this section.
    if (m_overlays && m_overlays->parentWidget() != this) {
        m_overlays->hide();
        m_overlays->deleteLater();
    }
}

OverlayHost* PairView::overlays() const
{
    return m_overlays;
}

OverlayHost* PairView::makeOverlayHost()
{
    // Over the popover's root when there is one, so the wallpaper sheet dims the header as well.
    auto* host = new OverlayHost(parentWidget() ? parentWidget() : this);
    host->setObjectName(QStringLiteral("pairOverlays"));
    // A leaving overlay hands the focus back to the host's parent; within the popover, this section holds it.
    connect(host, &OverlayHost::dismissed, this, [this, host] {
        if (host->parentWidget() != this && QApplication::focusWidget() == host->parentWidget())
            setFocus(Qt::OtherFocusReason);
    });
    return host;
}

void PairView::resetTransientState()
{
    if (!m_overlays || !m_overlays->isPresenting())
        return;
    // An overlay's own click may have led here: the old host goes once that has returned.
    m_overlays->hide();
    m_overlays->deleteLater();
    m_overlays = makeOverlayHost();
}

// State.

void PairView::deriveStage()
{
    const StageReset reset = resetStage(PairSituation::of(m_model), m_form.name);
    if (reset.inviteInput)
        m_form.inviteInput = *reset.inviteInput;
    if (reset.name)
        m_form.name = *reset.name;
    if (reset.stage)
        m_form.stage = *reset.stage;
}

void PairView::pendingInviteChanged()
{
    // An invite from outside (or the one just typed) opens its review at once, whatever the stage.
    if (const std::optional<QString>& code = m_model.pendingInviteCode()) {
        m_form.inviteInput = *code;
        m_form.stage = PairStage::inviteReview();
    }
}

void PairView::setStage(const PairStage& stage)
{
    m_form.stage = stage;
    refresh();
}

void PairView::goBack()
{
    const GoBack step = ::goBack(PairSituation::of(m_model), m_form.stage);
    if (step.leavesSection) {
        // Back to the section the person came from (the gear is in every section's header).
        const AppSection from = m_model.previousSection();
        m_model.setSelectedSection(from == AppSection::pair ? AppSection::home : from);
        return;
    }
    if (step.clearsPendingInvite)
        m_model.clearPendingInvite();
    if (step.stage)
        setStage(*step.stage);
}

void PairView::typed(std::optional<PairField> field, const QString& text)
{
    if (!field)
        return;
    switch (*field) {
    case PairField::name:
        m_form.name = text;
        break;
    case PairField::email:
        m_form.email = text;
        break;
    case PairField::password:
        m_form.password = text;
        break;
    case PairField::invite:
        m_form.inviteInput = text;
        break;
    }
    refresh();
}

void PairView::refresh()
{
    const PairScreenContent content = pairScreenContent(PairModelReading::of(m_model), m_form);
    if (m_applied && content == m_shown)
        return;
    apply(content);
}

void PairView::apply(const PairScreenContent& content)
{
    const bool pageChanges = !m_applied || content.content != m_shown.content;
    const bool stageChanges = !m_applied || content.stage != m_shown.stage;
    const bool newPlace = pageChanges || (content.content == PairContent::onboarding && stageChanges);
    // A part about to hide, or a button about to turn busy as a request starts, would pass a focus it holds
    // on to the next control, as a Tab press does (and that control would show its keyboard ring): the view
    // takes it first, and the focus moves on once the new page is there and the request has ended.
    QWidget* focused = QApplication::focusWidget();
    const bool holdsFocus = holdsFocusWithin(this);
    const bool waitStarts = m_applied && content.isPairing && !m_shown.isPairing && holdsFocus &&
                            !focused->testAttribute(Qt::WA_InputMethodEnabled);
    if ((newPlace && holdsFocus) || waitStarts)
        setFocus(Qt::OtherFocusReason);
    const bool movesOn = m_applied && ((newPlace && holdsFocus) || waitStarts);

    m_shown = content;
    m_applied = true;
    m_header->apply(content.header);
    m_header->applyNotices(content.safetyNotices);
    // Only the content shown is set; another is set when it comes to be shown.
    switch (content.content) {
    case PairContent::onboarding:
        applyOnboarding(content);
        break;
    case PairContent::expired:
        applyAccountForm(*m_expired->form, content);
        m_expired->signOut->setEnabled(!content.isPairing);
        break;
    case PairContent::paired:
        applyPaired(content);
        break;
    }
    m_onboarding->area->setVisible(content.content == PairContent::onboarding);
    m_expired->area->setVisible(content.content == PairContent::expired);
    m_paired->area->setVisible(content.content == PairContent::paired);

    if (newPlace) {
        // Another screen or stage starts at its top; a change within one keeps where the person had scrolled.
        if (QScrollArea* area = shownArea())
            area->verticalScrollBar()->setValue(0);
        m_focusMovesOn = false;
        if (m_focusedField)
            focusField(m_focusedField);
    }
    if (movesOn && !(newPlace && m_focusedField))
        m_focusMovesOn = true;
    if (!m_focusMovesOn)
        return;
    // The page's next control may wait, off, for the request to end (signing in, reviewing an invite):
    // meanwhile the page holds the focus, so Tab leads into it; then the focus moves on, unless the person
    // has put it somewhere else.
    QWidget* page = shownPage();
    focused = QApplication::focusWidget();
    const bool stillHeld = focused == this || (page && focused == page);
    if (!stillHeld) {
        m_focusMovesOn = false;
    } else if (!content.isPairing) {
        m_focusMovesOn = false;
        moveFocusOnTo(firstStop(page), page);
    } else if (canHoldFocus(page)) {
        page->setFocus(Qt::OtherFocusReason);
    }
}

QWidget* PairView::shownPage() const
{
    if (m_shown.content != PairContent::onboarding) {
        const QScrollArea* area = shownArea();
        return area ? area->widget() : nullptr;
    }
    switch (m_shown.stage.kind) {
    case PairStageKind::accountChoice:
        return m_onboarding->accountChoice;
    case PairStageKind::accountForm:
        return m_onboarding->form->card;
    case PairStageKind::pairChoice:
        return m_onboarding->pairChoice;
    case PairStageKind::joinEntry:
        return m_onboarding->joinEntry;
    case PairStageKind::inviteReview:
        return m_onboarding->inviteReview;
    }
    return nullptr;
}

QWidget* PairView::firstStop(const QWidget* page)
{
    const QList<QWidget*> stops = tabStopsWithin(page);
    return stops.isEmpty() ? nullptr : stops.first();
}

void PairView::holdFocusBetweenPages()
{
    // A pressed control may turn busy or hide: the view keeps the focus until the next page says where it
    // goes on.
    m_focusedField.reset();
    if (holdsFocusWithin(this))
        setFocus(Qt::OtherFocusReason);
}

QScrollArea* PairView::shownArea() const
{
    switch (m_shown.content) {
    case PairContent::onboarding:
        return m_onboarding->area;
    case PairContent::expired:
        return m_expired->area;
    case PairContent::paired:
        return m_paired->area;
    }
    return nullptr;
}

void PairView::focusField(std::optional<PairField> field)
{
    m_focusedField = field;
    if (!field)
        return;
    AccountForm& form = m_shown.content == PairContent::expired ? *m_expired->form : *m_onboarding->form;
    QLineEdit* target = nullptr;
    switch (*field) {
    case PairField::name:
        target = form.name;
        break;
    case PairField::email:
        target = form.email;
        break;
    case PairField::password:
        target = form.password;
        break;
    case PairField::invite:
        target = m_onboarding->inviteField;
        break;
    }
    if (target && target->isVisibleTo(this))
        target->setFocus(Qt::OtherFocusReason);
}

// Actions.

void PairView::submitAccount(AccountAccessMode mode)
{
    // Return in the password field reaches here even while the button is disabled: a running sign-in must not
    // be started a second time.
    if (!accountSubmitAllowed(mode, m_form.email, m_form.password, m_form.name, m_model.isPairing()))
        return;
    holdFocusBetweenPages();
    m_model.authenticate(mode, m_form.email, m_form.password, m_form.name, this,
                         [view = QPointer<PairView>(this)] {
                             if (!view)
                                 return;
                             view->m_form.password.clear();
                             view->refresh();
                         });
}

void PairView::reviewInvite()
{
    holdFocusBetweenPages();
    const QString typed = m_form.inviteInput;
    m_model.reviewInvite(typed, this, [view = QPointer<PairView>(this), typed] {
        // Only the invite the person typed opens the review: an entry that did not parse leaves an older
        // pending invite where it was.
        if (view && reviewOpensStage(typed, view->m_model.pendingInviteCode()))
            view->setStage(PairStage::inviteReview());
    });
}

void PairView::requestSignOut()
{
    const std::optional<QString> warning = signOutWarning(m_model.state().pendingActions.size());
    if (!warning) {
        m_model.signOut();
        return;
    }
    // Signing out forgets the outbox: the person hears so before anything queued is lost.
    askToConfirm(
        *m_overlays,
        {QStringLiteral("Sign out with unsent zuvmotions?"), *warning, QStringLiteral("Sign out anyway"),
         true, QStringLiteral("signOutDialog")},
        this, [this] { m_model.signOut(); }, sectionOverlay(this));
}

void PairView::showUnpairConfirmation()
{
    askToConfirm(
        *m_overlays,
        {QStringLiteral("Unpair this computer?"),
         QStringLiteral("The shared room, both inboxes, and queued sends will be deleted. Your account "
                        "stays signed in."),
         QStringLiteral("Delete pair"), true, QStringLiteral("unpairDialog")},
        this, [this] { m_model.unpair(); }, sectionOverlay(this));
}

void PairView::copyPairCode()
{
    // The code is read again now: the pair may have changed since the button was drawn.
    const std::optional<BackendCredentials>& credentials = m_model.credentials();
    if (!credentials || !credentials->roomCode || credentials->roomCode->isEmpty())
        return;
    if (m_model.copyToClipboard(*credentials->roomCode))
        m_model.showToast(QStringLiteral("Pair code copied"), ToastMessage::Kind::success);
    else
        m_model.showToast(QStringLiteral("Could not copy the pair code"), ToastMessage::Kind::error);
}

void PairView::shareByMail()
{
    if (!m_shown.inviteCode)
        return;
    const QString code = *m_shown.inviteCode;
    const QString link = ZuvInvite::shareURL(code).toString();
    QUrl mail(QStringLiteral("mailto:"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), QStringLiteral("Join me on Twinkell"));
    query.addQueryItem(QStringLiteral("body"), QStringLiteral("Here is our private Twinkell pair: ") + link +
                                                   QStringLiteral("\nOr enter the code ") + code +
                                                   QStringLiteral("."));
    mail.setQuery(query);
    if (!QDesktopServices::openUrl(mail))
        m_model.showToast(QStringLiteral("No e-mail program could open the invite"),
                          ToastMessage::Kind::error);
}

void PairView::pickCustomColor(CustomInboxColorSlot slot)
{
    // The colour panel lives inside the popover: a window of its own would close it.
    auto* card = new CardFrame(ZuvCardStyle{.padding = qreal(pair_metrics::cardPadding), .raised = true});
    card->setObjectName(QStringLiteral("colorPanel"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel = new ColorPanel(customInboxColor(m_model.inboxCustomPalette(), slot), card);
    panel->setObjectName(QStringLiteral("colorPicker"));
    layout->addWidget(panel);
    // Every colour picked is applied and stored at once; the wells follow the model.
    connect(panel, &ColorPanel::colorPicked, this, [this, slot](const QColor& color) {
        const std::optional<InboxCustomPalette> palette =
            paletteWithPickedColor(m_model.inboxCustomPalette(), slot, color);
        if (!palette)
            return;
        m_model.setInboxCustomPalette(*palette);
        m_model.setInboxColorScheme(InboxColorScheme::custom);
    });
    const QPointer<OverlayHost> host = m_overlays;
    connect(panel, &ColorPanel::doneRequested, this, [host, card] {
        if (host)
            host->dismiss(card);
    });
    m_overlays->present(card, sectionOverlay(this));
}

void PairView::showWallpaperSettings()
{
    auto* sheet = new WallpaperSettingsSheet(m_model, [self = QPointer<PairView>(this)](QWidget*) {
        return self ? self->pickFile(WallpaperSettingsSheet::photoFileRequest()) : std::nullopt;
    });
    sheet->setObjectName(QStringLiteral("wallpaperSheet"));
    const QPointer<OverlayHost> host = m_overlays;
    connect(sheet, &WallpaperSettingsSheet::doneRequested, this, [host, sheet] {
        if (host)
            host->dismiss(sheet);
    });
    // Over the whole popover, header included, at the sheet's own size: the popover is wider than it.
    m_overlays->present(sheet, OverlayOptions{.dismissOnBackdropClick = false, .margin = 0});
}
