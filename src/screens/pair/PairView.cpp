#include "PairView.h"

#include "ColorPanel.h"
#include "InviteQr.h"
#include "PairParts.h"
#include "WallpaperSettingsSheet.h"

#include "kit/Cards.h"
#include "kit/KitEnvironment.h"
#include "kit/OverlayHost.h"
#include "kit/Shapes.h"
#include "kit/controls/Confirmation.h"
#include "model/AppModel.h"
#include "platform/updates/UpdateService.h"
#include "rules/ZuvInvite.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {

const ZuvTypeStyle microBold = ZuvTypeStyle::of(ZuvType::micro, FontWeight::bold);
const ZuvTypeStyle quietButtonStyle = ZuvTypeStyle::of(ZuvType::label, FontWeight::semibold);
const ZuvTypeStyle captionStyle = ZuvTypeStyle::of(ZuvType::caption);
const ZuvTypeStyle headingRounded = ZuvTypeStyle::of(ZuvType::heading, FontWeight::bold, FontDesign::rounded);

namespace invite_look {
inline constexpr int spacing = 9;
inline constexpr qreal captionTracking = 1.15;
inline constexpr qreal captionOpacity = 0.78;
inline constexpr int qrSide = 108;
inline constexpr int qrPadding = 7;
inline constexpr int codeSpacing = 9;
inline constexpr qreal codeTracking = 2;
inline constexpr int codeSidePadding = 14;
inline constexpr int codeHeight = 40;
inline constexpr qreal codeFillOpacity = 0.42;
inline constexpr int linkSpacing = 15;
} // namespace invite_look

namespace review_look {
inline constexpr qreal symbolSize = 38;
inline constexpr qreal codeTracking = 1.5;
} // namespace review_look

namespace expired_look {
inline constexpr qreal symbolSize = 30;
inline constexpr int spacing = 6;
} // namespace expired_look

namespace paired_look {
inline constexpr int cardSpacing = 13;
inline constexpr int cardPadding = 17;
inline constexpr int settingsPadding = 7;
inline constexpr int statusSpacing = 6;
inline constexpr int noteSideInset = 4;
} // namespace paired_look

// The QR picture at its shown size, drawn with hard module edges.
class QrView : public QWidget
{
public:
    QrView(QImage image, QWidget* parent) : QWidget(parent), m_image(std::move(image))
    {
        setFixedSize(invite_look::qrSide + 2 * invite_look::qrPadding,
                     invite_look::qrSide + 2 * invite_look::qrPadding);
    }
    const QImage& image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(continuousRoundedRect(rect(), control_metrics::cornerRadius), Qt::white);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(
            QRect(invite_look::qrPadding, invite_look::qrPadding, invite_look::qrSide, invite_look::qrSide),
            m_image);
    }

private:
    QImage m_image;
};

// The back button: a bold chevron on a quiet circle.
PressButton* makeBackButton(QWidget* parent)
{
    auto* button = new PressButton(parent);
    button->setFixedSize(pair_metrics::backButtonSide, pair_metrics::backButtonSide);
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(QStringLiteral("Back"));
    button->setLabelPainter([](QPainter& painter, const QRectF& rect, ColorScheme scheme) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(control_colors::quietFill.resolve(scheme));
        painter.drawEllipse(rect);
        Symbols::paint(painter, rect.center(), QStringLiteral("chevron.left"), microBold,
                       SymbolColors::monochrome(SystemColor::primary.resolve(scheme)));
    });
    return button;
}

// A swatch button of the custom inbox colours, titled beside its colour.
class ColorWell : public PressButton
{
public:
    ColorWell(const QString& title, QColor color, QWidget* parent) : PressButton(parent), m_color(color)
    {
        setText(title);
        setCursor(Qt::PointingHandCursor);
        const QSizeF titleSize = LabelRow{.items = {RowText{title, quietButtonStyle}}}.size();
        setPreferredSize(
            QSize(int(titleSize.width()) + swatchWidth + spacing, control_metrics::controlRowHeight));
        setLabelPainter([this, title](QPainter& painter, const QRectF& rect, ColorScheme scheme) {
            painter.setFont(quietButtonStyle.font());
            painter.setPen(SystemColor::primary.resolve(scheme));
            painter.drawText(rect.adjusted(0, 0, -swatchWidth - spacing, 0), Qt::AlignLeft | Qt::AlignVCenter,
                             title);
            const QRectF swatch(rect.right() - swatchWidth, rect.center().y() - swatchHeight / 2, swatchWidth,
                                swatchHeight);
            painter.setPen(QPen(soft_card_colors::stroke.resolve(scheme), card_metrics::strokeWidth));
            painter.setBrush(m_color);
            painter.drawPath(continuousRoundedRect(swatch, swatchRadius));
        });
    }
    QColor color() const { return m_color; }

private:
    static constexpr int swatchWidth = 38;
    static constexpr qreal swatchHeight = 22;
    static constexpr qreal swatchRadius = 6;
    static constexpr int spacing = 8;
    QColor m_color;
};

} // namespace

PairView::PairView(const SectionContext& context, QWidget* parent)
    : SectionView(context, parent), m_model(*context.model), m_updates(context.updates)
{
    setObjectName(QStringLiteral("pairView"));
    // The view itself holds the focus between fields, so replaced content does not pass it on to a button.
    setFocusPolicy(Qt::ClickFocus);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(pair_metrics::stackSpacing);
    m_layout->addWidget(buildHeader());
    m_content = new QWidget(this);
    m_layout->addWidget(m_content, 1);
    m_layout->addWidget(buildFooter());
    m_overlays = new OverlayHost(this);

    connect(&m_model, &AppModel::credentialsChanged, this, [this] {
        deriveStage();
        refresh();
    });
    connect(&m_model, &AppModel::pendingInviteCodeChanged, this, [this] {
        pendingInviteChanged();
        refresh();
    });
    connect(&m_model, &ZuvCoupleModel::changed, this, &PairView::refresh);
    connect(&KitEnvironment::shared(), &KitEnvironment::appearanceChanged, this, &PairView::refresh);
    deriveStage();
    refresh();
}

PairView::~PairView() = default;

void PairView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_overlays->setGeometry(rect());
}

// State.

void PairView::deriveStage()
{
    const StageReset reset = resetStage(PairSituation::of(m_model), m_name);
    if (reset.inviteInput)
        m_inviteInput = *reset.inviteInput;
    if (reset.name)
        m_name = *reset.name;
    if (reset.stage)
        m_stage = *reset.stage;
}

void PairView::pendingInviteChanged()
{
    // An invite from outside (or the one just typed) opens its review at once, whatever the stage.
    if (const std::optional<QString>& code = m_model.pendingInviteCode()) {
        m_inviteInput = *code;
        m_stage = PairStage::inviteReview();
    }
}

void PairView::setStage(const PairStage& stage)
{
    m_stage = stage;
    refresh();
}

void PairView::goBack()
{
    const GoBack step = ::goBack(PairSituation::of(m_model), m_stage);
    if (step.leavesForHome) {
        m_model.setSelectedSection(AppSection::home);
        return;
    }
    if (step.clearsPendingInvite)
        m_model.clearPendingInvite();
    if (step.stage)
        setStage(*step.stage);
}

// Building.

PairView::Shape PairView::currentShape() const
{
    const PairSituation situation = PairSituation::of(m_model);
    Shape shape;
    shape.content = pairContent(situation);
    shape.stage = m_stage;
    if (shape.content == PairContent::paired) {
        shape.roomCode = situation.roomCode;
        const std::optional<ZuvMember> partner = m_model.partner();
        const std::optional<ZuvMember> own = m_model.currentMember();
        shape.hasPartner = partner.has_value();
        shape.ownName = own ? own->displayName : m_model.state().localDisplayName;
        shape.partnerName = partner ? partner->displayName : QStringLiteral("your zuv");
        shape.customColors = m_model.inboxColorScheme() == InboxColorScheme::custom;
    }
    return shape;
}

void PairView::refresh()
{
    const Shape shape = currentShape();
    if (shape != m_shape) {
        m_shape = shape;
        rebuild();
    }
    updateLiveParts();
}

void PairView::updateLiveParts()
{
    for (const auto& update : m_headerUpdaters)
        update();
    for (const auto& update : m_updaters)
        update();
}

void PairView::rebuild()
{
    m_updaters.clear();
    m_nameField = m_emailField = m_passwordField = m_inviteField = nullptr;
    m_shownContent = m_shape->content;
    QWidget* content = nullptr;
    switch (m_shownContent) {
    case PairContent::expired:
        content = buildExpired();
        break;
    case PairContent::paired:
        content = buildPaired();
        break;
    case PairContent::onboarding:
        content = buildOnboarding();
        break;
    }
    // The old content may hold the button whose click led here: it goes once that click has returned.
    if (m_content->isAncestorOf(focusWidget()))
        setFocus(Qt::OtherFocusReason);
    // The layout hands back the old content's item, which is the caller's to delete.
    delete m_layout->replaceWidget(m_content, content);
    m_content->hide();
    m_content->deleteLater();
    m_content = content;
    m_content->show();
    m_overlays->raise();
    // Focus left in the old content would otherwise wander to the next control (and show its focus ring).
    if (m_focusedField)
        focusField(m_focusedField);
    else
        setFocus(Qt::OtherFocusReason);
}

QScrollArea* PairView::scrolling(QWidget* content, bool padded)
{
    auto* area = new TransparentScrollArea(this);
    area->setObjectName(QStringLiteral("pairContent"));
    // The page's height is what its lines need at the width it is given. Its minimum size hint would take
    // wrapped text at its narrowest, taller than it ever is, and show a scroll bar with nothing to scroll.
    content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    if (padded)
        content->layout()->setContentsMargins(pair_metrics::screenSideInset, 0, pair_metrics::screenSideInset,
                                              pair_metrics::contentBottomInset);
    area->setPage(content);
    return area;
}

QWidget* PairView::stageColumn(QWidget* parent, int spacing, Qt::Alignment alignment, bool inCard,
                               const std::function<void(QWidget*, QVBoxLayout*)>& fill)
{
    QWidget* column =
        inCard ? static_cast<QWidget*>(new CardFrame(
                     SoftCard{.padding = qreal(pair_metrics::cardPadding), .fill = std::nullopt}, parent))
               : new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    if (inCard)
        layout->setContentsMargins(pair_metrics::cardPadding, pair_metrics::cardPadding,
                                   pair_metrics::cardPadding, pair_metrics::cardPadding);
    else
        layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->setAlignment(alignment);
    fill(column, layout);
    return column;
}

QWidget* PairView::buildHeader()
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("pairHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(pair_metrics::screenSideInset, pair_metrics::headerTopInset,
                            pair_metrics::screenSideInset, 0);
    PressButton* back = makeBackButton(header);
    back->setObjectName(QStringLiteral("pairBack"));
    connect(back, &QAbstractButton::clicked, this, &PairView::goBack);
    row->addWidget(back);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(control_metrics::titleStackSpacing);
    QLabel* title =
        makeText({}, ZuvTypeStyle::of(ZuvType::title, FontWeight::bold), SystemColor::primary, header);
    title->setObjectName(QStringLiteral("pairTitle"));
    QLabel* subtitle = makeText({}, captionStyle, SystemColor::secondary, header);
    subtitle->setObjectName(QStringLiteral("pairSubtitle"));
    titles->addWidget(title);
    titles->addWidget(subtitle);
    row->addLayout(titles, 1);
    m_headerUpdaters.push_back([this, title, subtitle] {
        const PairHeaderText text = pairHeader(PairSituation::of(m_model));
        title->setText(text.title);
        subtitle->setText(text.subtitle);
        styleText(title, ZuvTypeStyle::of(ZuvType::title, FontWeight::bold), SystemColor::primary);
        styleText(subtitle, captionStyle, SystemColor::secondary);
    });
    return header;
}

QWidget* PairView::buildFooter()
{
    auto* footer = new QWidget(this);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(pair_metrics::screenSideInset, 0, pair_metrics::screenSideInset,
                            pair_metrics::footerBottomInset);
    const ZuvTypeStyle style = ZuvTypeStyle::of(ZuvType::caption, FontWeight::medium);
    auto* quit = new TextButton(QStringLiteral("Quit Twinkell"), style, SystemColor::secondary, footer);
    quit->setObjectName(QStringLiteral("quitButton"));
    connect(quit, &QAbstractButton::clicked, this, [] { QCoreApplication::quit(); });
    auto* updates =
        new TextButton(QStringLiteral("Check for Updates…"), style, SystemColor::secondary, footer);
    updates->setObjectName(QStringLiteral("updatesButton"));
    updates->setEnabled(m_updates && m_updates->isConfigured());
    connect(updates, &QAbstractButton::clicked, this, [this] {
        if (m_updates && m_updates->isConfigured())
            m_updates->checkForUpdates();
    });
    row->addWidget(quit);
    row->addStretch(1);
    row->addWidget(updates);
    return footer;
}

// Onboarding.

QWidget* PairView::buildOnboarding()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(pair_metrics::stackSpacing);
    layout->setAlignment(Qt::AlignTop);
    QWidget* block = nullptr;
    switch (m_stage.kind) {
    case PairStageKind::accountChoice:
        block = buildAccountChoice(page);
        break;
    case PairStageKind::accountForm:
        block = buildAccountForm(m_stage.mode.value_or(AccountAccessMode::login), page);
        break;
    case PairStageKind::pairChoice:
        block = buildPairChoice(page);
        break;
    case PairStageKind::joinEntry:
        block = buildJoinEntry(page);
        break;
    case PairStageKind::inviteReview:
        block = buildInviteReview(page);
        break;
    }
    layout->addWidget(block);
    return scrolling(page, true);
}

QWidget* PairView::buildAccountChoice(QWidget* parent)
{
    return stageColumn(
        parent, pair_metrics::stackSpacing, Qt::AlignTop, false,
        [this](QWidget* column, QVBoxLayout* layout) {
            column->setObjectName(QStringLiteral("accountChoice"));
            layout->addWidget(makeIntro(QStringLiteral("Welcome to Twinkell"),
                                        QStringLiteral("First, choose how you want to access your account."),
                                        column));
            auto* create = new ChoiceButton(QStringLiteral("Create account"),
                                            QStringLiteral("New here? Make your private Twinkell identity."),
                                            QStringLiteral("person.crop.circle.badge.plus"), column);
            create->setObjectName(QStringLiteral("chooseCreateAccount"));
            connect(create, &QAbstractButton::clicked, this, [this] {
                m_focusedField = PairField::name;
                setStage(PairStage::accountForm(AccountAccessMode::registerAccount));
            });
            auto* signIn = new ChoiceButton(QStringLiteral("Sign in"),
                                            QStringLiteral("Use an account you already created."),
                                            QStringLiteral("person.crop.circle"), column);
            signIn->setObjectName(QStringLiteral("chooseSignIn"));
            connect(signIn, &QAbstractButton::clicked, this, [this] {
                m_focusedField = PairField::email;
                setStage(PairStage::accountForm(AccountAccessMode::login));
            });
            layout->addWidget(create);
            layout->addWidget(signIn);
        });
}

QWidget* PairView::buildAccountForm(AccountAccessMode mode, QWidget* parent)
{
    return stageColumn(
        parent, pair_metrics::formSpacing, Qt::AlignTop, true,
        [this, mode](QWidget* column, QVBoxLayout* layout) {
            column->setObjectName(QStringLiteral("accountForm"));
            const bool registering = mode == AccountAccessMode::registerAccount;
            layout->addWidget(
                makeIntro(accountAccessModeTitle(mode),
                          registering ? QStringLiteral("Create one account for all your Twinkell devices.")
                                      : QStringLiteral("You’ll enter your pair code again on this device."),
                          column));
            if (registering) {
                m_nameField = new ZuvField(QStringLiteral("e.g. Robin"), column);
                layout->addWidget(makeFieldCaption(QStringLiteral("YOUR NAME"), column, m_nameField));
                m_nameField->setObjectName(QStringLiteral("nameField"));
                m_nameField->setText(m_name);
                connect(m_nameField, &QLineEdit::textEdited, this, [this](const QString& text) {
                    m_name = text;
                    updateLiveParts();
                });
                connect(m_nameField, &QLineEdit::returnPressed, this,
                        [this] { focusField(PairField::email); });
                layout->addWidget(m_nameField);
            }
            m_emailField = new ZuvField(QStringLiteral("robin@example.com"), column);
            layout->addWidget(makeFieldCaption(QStringLiteral("EMAIL"), column, m_emailField));
            m_emailField->setObjectName(QStringLiteral("emailField"));
            m_emailField->setText(m_email);
            connect(m_emailField, &QLineEdit::textEdited, this, [this](const QString& text) {
                m_email = text;
                updateLiveParts();
            });
            connect(m_emailField, &QLineEdit::returnPressed, this,
                    [this] { focusField(PairField::password); });
            layout->addWidget(m_emailField);

            m_passwordField = new ZuvField(QStringLiteral("Password"), column);
            layout->addWidget(makeFieldCaption(QStringLiteral("PASSWORD"), column, m_passwordField));
            m_passwordField->setObjectName(QStringLiteral("passwordField"));
            m_passwordField->setEchoMode(QLineEdit::Password);
            m_passwordField->setText(m_password);
            connect(m_passwordField, &QLineEdit::textEdited, this, [this](const QString& text) {
                m_password = text;
                updateLiveParts();
            });
            connect(m_passwordField, &QLineEdit::returnPressed, this, [this, mode] { submitAccount(mode); });
            layout->addWidget(m_passwordField);

            layout->addWidget(makeText(registering ? QStringLiteral("Use 12–128 characters.")
                                                   : QStringLiteral("Passwords are case-sensitive."),
                                       captionStyle, SystemColor::secondary, column));

            auto* submit =
                new PrimaryButton(accountAccessModeTitle(mode), QStringLiteral("arrow.right"), column);
            submit->setObjectName(QStringLiteral("accountSubmit"));
            connect(submit, &QAbstractButton::clicked, this, [this, mode] { submitAccount(mode); });
            layout->addWidget(submit);
            live([this, submit, mode] {
                const bool busy = m_model.isPairing();
                submit->setBusy(busy);
                submit->setTitle(busy ? QStringLiteral("Connecting…") : accountAccessModeTitle(mode));
                submit->setEnabled(!busy && accountFormIsValid(mode, m_email, m_password, m_name));
            });
        });
}

void PairView::submitAccount(AccountAccessMode mode)
{
    // Return in the password field reaches here even while the button is disabled: a running sign-in must not
    // be started a second time.
    if (!accountSubmitAllowed(mode, m_email, m_password, m_name, m_model.isPairing()))
        return;
    m_focusedField.reset();
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
    m_model.authenticate(mode, m_email, m_password, m_name, this, [view = QPointer<PairView>(this)] {
        if (!view)
            return;
        view->m_password.clear();
        if (view->m_passwordField)
            view->m_passwordField->clear();
        view->updateLiveParts();
    });
}

QWidget* PairView::buildPairChoice(QWidget* parent)
{
    return stageColumn(
        parent, pair_metrics::stackSpacing, Qt::AlignTop, false,
        [this](QWidget* column, QVBoxLayout* layout) {
            column->setObjectName(QStringLiteral("pairChoice"));
            layout->addWidget(makeIntro(
                QStringLiteral("Now, find your zuv"),
                QStringLiteral("Create a new private pair or use the invite they sent you."), column));
            auto* start = new ChoiceButton(QStringLiteral("Start a pair"),
                                           QStringLiteral("Create an invite link, QR code, and backup code."),
                                           QStringLiteral("link.badge.plus"), column);
            start->setObjectName(QStringLiteral("startPair"));
            connect(start, &QAbstractButton::clicked, this, [this] { m_model.createPair(); });
            auto* join = new ChoiceButton(QStringLiteral("Join an invite"),
                                          QStringLiteral("Paste a link or enter the 8-character code."),
                                          QStringLiteral("person.2.fill"), column);
            join->setObjectName(QStringLiteral("joinInvite"));
            connect(join, &QAbstractButton::clicked, this, [this] {
                m_focusedField = PairField::invite;
                setStage(PairStage::joinEntry());
            });
            auto* signOut =
                new TextButton(QStringLiteral("Sign out"), quietButtonStyle, SystemColor::secondary, column);
            signOut->setObjectName(QStringLiteral("signOut"));
            connect(signOut, &QAbstractButton::clicked, this, &PairView::requestSignOut);
            layout->addWidget(start);
            layout->addWidget(join);
            layout->addWidget(signOut, 0, Qt::AlignHCenter);
            live([this, start] { start->setEnabled(!m_model.isPairing()); });
        });
}

QWidget* PairView::buildJoinEntry(QWidget* parent)
{
    return stageColumn(
        parent, pair_metrics::formSpacing, Qt::AlignTop, true, [this](QWidget* column, QVBoxLayout* layout) {
            column->setObjectName(QStringLiteral("joinEntry"));
            layout->addWidget(makeIntro(QStringLiteral("Join your zuv"),
                                        QStringLiteral("Paste their full invite link or enter the code."),
                                        column));
            m_inviteField =
                new ZuvField(QStringLiteral("ZUV7K2QX"), column,
                             ZuvTypeStyle::of(ZuvType::label, FontWeight::semibold, FontDesign::monospaced));
            layout->addWidget(makeFieldCaption(QStringLiteral("INVITE LINK OR CODE"), column, m_inviteField));
            m_inviteField->setObjectName(QStringLiteral("inviteField"));
            m_inviteField->setText(m_inviteInput);
            connect(m_inviteField, &QLineEdit::textEdited, this, [this](const QString& text) {
                m_inviteInput = text;
                updateLiveParts();
            });
            connect(m_inviteField, &QLineEdit::returnPressed, this, &PairView::reviewInvite);
            layout->addWidget(m_inviteField);
            auto* review =
                new PrimaryButton(QStringLiteral("Review invite"), QStringLiteral("arrow.right"), column);
            review->setObjectName(QStringLiteral("reviewInvite"));
            connect(review, &QAbstractButton::clicked, this, &PairView::reviewInvite);
            layout->addWidget(review);
            live([this, review] {
                const bool busy = m_model.isPairing();
                review->setBusy(busy);
                review->setTitle(busy ? QStringLiteral("Checking invite…") : QStringLiteral("Review invite"));
                review->setEnabled(reviewButtonEnabled(m_inviteInput, busy));
            });
        });
}

void PairView::reviewInvite()
{
    m_focusedField.reset();
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
    const QString typed = m_inviteInput;
    m_model.reviewInvite(typed, this, [view = QPointer<PairView>(this), typed] {
        // Only the invite the person typed opens the review: an entry that did not parse leaves an older
        // pending invite where it was.
        if (view && reviewOpensStage(typed, view->m_model.pendingInviteCode()))
            view->setStage(PairStage::inviteReview());
    });
}

QWidget* PairView::buildInviteReview(QWidget* parent)
{
    return stageColumn(
        parent, pair_metrics::stackSpacing, Qt::AlignTop, true, [this](QWidget* column, QVBoxLayout* layout) {
            column->setObjectName(QStringLiteral("inviteReview"));
            layout->addWidget(new SymbolView(QStringLiteral("person.2.circle.fill"), review_look::symbolSize,
                                             ZuvPalette::coral, column),
                              0, Qt::AlignHCenter);
            QLabel* title = makeText({}, headingRounded, SystemColor::primary, column, Qt::AlignCenter, true);
            title->setObjectName(QStringLiteral("reviewTitle"));
            QLabel* detail =
                makeText({}, captionStyle, SystemColor::secondary, column, Qt::AlignCenter, true);
            detail->setObjectName(QStringLiteral("reviewDetail"));
            QLabel* code =
                makeText({},
                         ZuvTypeStyle::of(ZuvType::heading, FontWeight::bold, FontDesign::monospaced)
                             .withTracking(review_look::codeTracking),
                         SystemColor::primary, column, Qt::AlignCenter);
            code->setObjectName(QStringLiteral("reviewCode"));
            layout->addWidget(title);
            layout->addWidget(detail);
            layout->addWidget(code);
            auto* join =
                new PrimaryButton(QStringLiteral("Join this pair"), QStringLiteral("heart.fill"), column);
            join->setObjectName(QStringLiteral("joinPair"));
            connect(join, &QAbstractButton::clicked, this, [this] {
                m_model.confirmPendingInvite(this, [view = QPointer<PairView>(this)] {
                    if (view && !view->m_model.hasAccount())
                        view->setStage(PairStage::accountChoice());
                });
            });
            layout->addWidget(join);
            auto* cancel =
                new TextButton(QStringLiteral("Cancel"), quietButtonStyle, SystemColor::secondary, column);
            cancel->setObjectName(QStringLiteral("cancelInvite"));
            connect(cancel, &QAbstractButton::clicked, this, [this] {
                m_model.clearPendingInvite();
                setStage(rootStage(m_model.hasAccount()));
            });
            layout->addWidget(cancel, 0, Qt::AlignHCenter);
            live([this, title, detail, code, join] {
                const bool busy = m_model.isPairing();
                const InviteReviewText text = inviteReviewText(m_model.invitePreview(), busy);
                title->setText(text.title);
                detail->setText(text.detail);
                detail->setVisible(!text.detail.isEmpty());
                code->setText(inviteReviewCode(m_model.pendingInviteCode(), m_inviteInput));
                join->setBusy(busy);
                join->setTitle(busy ? QStringLiteral("Joining…") : QStringLiteral("Join this pair"));
                join->setEnabled(!busy);
            });
        });
}

// Expired session.

QWidget* PairView::buildExpired()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(pair_metrics::stackSpacing);
    layout->setAlignment(Qt::AlignTop);
    page->setObjectName(QStringLiteral("expiredContent"));
    layout->addWidget(
        stageColumn(page, expired_look::spacing, Qt::AlignTop, true, [](QWidget* card, QVBoxLayout* column) {
            column->addWidget(new SymbolView(QStringLiteral("clock.badge.exclamationmark.fill"),
                                             expired_look::symbolSize, ZuvPalette::coral, card),
                              0, Qt::AlignHCenter);
            column->addWidget(makeText(QStringLiteral("Your session expired"), headingRounded,
                                       SystemColor::primary, card, Qt::AlignCenter, true));
            column->addWidget(makeText(QStringLiteral("Sign in again and anything queued will send."),
                                       captionStyle, SystemColor::secondary, card, Qt::AlignCenter, true));
        }));
    layout->addWidget(buildAccountForm(AccountAccessMode::login, page));
    auto* signOut =
        new TextButton(QStringLiteral("Sign out"), quietButtonStyle, SystemColor::secondary, page);
    signOut->setObjectName(QStringLiteral("signOut"));
    connect(signOut, &QAbstractButton::clicked, this, &PairView::requestSignOut);
    layout->addWidget(signOut, 0, Qt::AlignHCenter);
    return scrolling(page, true);
}

void PairView::requestSignOut()
{
    const std::optional<QString> warning = signOutWarning(m_model.state().pendingActions.size());
    if (!warning) {
        m_model.signOut();
        return;
    }
    // Signing out forgets the outbox: the person hears so before anything queued is lost.
    askToConfirm(*m_overlays,
                 {QStringLiteral("Sign out with unsent zuvmotions?"), *warning,
                  QStringLiteral("Sign out anyway"), true, QStringLiteral("signOutDialog")},
                 this, [this] { m_model.signOut(); });
}

// Paired.

QWidget* PairView::buildPaired()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("pairedContent"));
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(pair_metrics::stackSpacing);
    layout->setAlignment(Qt::AlignTop);
    layout->addWidget(buildPairCard(page));
    layout->addWidget(buildSettingsCard(page));
    auto* note = new QWidget(page);
    auto* noteRow = new QHBoxLayout(note);
    noteRow->setContentsMargins(paired_look::noteSideInset, 0, paired_look::noteSideInset, 0);
    noteRow->addWidget(
        new SymbolView(QStringLiteral("lock.fill"), captionStyle, SystemColor::secondary, 0, note));
    QLabel* noteText =
        makeText(QStringLiteral("Shared with your zuv. We keep only the latest mood."), captionStyle,
                 SystemColor::secondary, note, Qt::AlignLeft | Qt::AlignVCenter, true);
    noteRow->addWidget(noteText, 1);
    layout->addWidget(note);
    return scrolling(page, true);
}

QWidget* PairView::buildPairCard(QWidget* parent)
{
    auto* card =
        new CardFrame(SoftCard{.padding = qreal(paired_look::cardPadding), .fill = std::nullopt}, parent);
    card->setObjectName(QStringLiteral("pairCard"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(paired_look::cardPadding, paired_look::cardPadding, paired_look::cardPadding,
                               paired_look::cardPadding);
    layout->setSpacing(paired_look::cardSpacing);

    // The badges overlap; a layout cannot space its items closer than nothing, so they are placed by hand.
    auto* avatars = new QWidget(card);
    avatars->setFixedSize(2 * pair_metrics::avatarSide - pair_metrics::avatarOverlap,
                          pair_metrics::avatarSide);
    auto* own = new AvatarBadge(m_shape->ownName, ZuvColor::you, avatars);
    own->setObjectName(QStringLiteral("ownAvatar"));
    auto* partner = new AvatarBadge(m_shape->partnerName, ZuvColor::them, avatars);
    partner->setObjectName(QStringLiteral("partnerAvatar"));
    partner->move(pair_metrics::avatarSide - pair_metrics::avatarOverlap, 0);
    layout->addWidget(avatars, 0, Qt::AlignHCenter);

    const QString title = m_shape->hasPartner
                              ? m_shape->ownName + QStringLiteral(" + ") + m_shape->partnerName
                              : QStringLiteral("Waiting for your zuv…");
    QLabel* titleLabel =
        makeText(title, ZuvTypeStyle::of(ZuvType::body, FontWeight::bold, FontDesign::rounded),
                 SystemColor::primary, card, Qt::AlignCenter, true);
    titleLabel->setObjectName(QStringLiteral("pairTitleLine"));
    layout->addWidget(titleLabel);

    auto* status = new QHBoxLayout;
    status->setSpacing(paired_look::statusSpacing);
    auto* dot = new QWidget(card);
    dot->setObjectName(QStringLiteral("statusDot"));
    dot->setFixedSize(pair_metrics::statusDotSide, pair_metrics::statusDotSide);
    QLabel* statusLabel =
        makeText({}, ZuvTypeStyle::of(ZuvType::caption, FontWeight::semibold), SystemColor::secondary, card);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    status->addStretch(1);
    status->addWidget(dot);
    status->addWidget(statusLabel);
    status->addStretch(1);
    layout->addLayout(status);
    live([this, dot, statusLabel] {
        statusLabel->setText(m_model.partnerStatusLabel());
        AdaptiveColor color = SystemColor::secondary;
        switch (partnerStatusTone(m_model.connectionStatus(), m_model.partnerPresence())) {
        case StatusDotTone::ok:
            color = ZuvColor::ok;
            break;
        case StatusDotTone::amber:
            color = ZuvPalette::amber;
            break;
        case StatusDotTone::secondary:
            break;
        }
        dot->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                               .arg(color.resolve(currentScheme()).name(QColor::HexArgb))
                               .arg(pair_metrics::statusDotSide / 2));
        dot->setProperty("tone",
                         int(partnerStatusTone(m_model.connectionStatus(), m_model.partnerPresence())));
    });

    if (showsInviteSection(m_shape->hasPartner, m_shape->roomCode))
        layout->addWidget(buildInviteSection(*m_shape->roomCode, card));
    return card;
}

QWidget* PairView::buildInviteSection(const QString& code, QWidget* parent)
{
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("inviteSection"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(invite_look::spacing);
    layout->setAlignment(Qt::AlignHCenter);
    layout->addWidget(
        makeText(
            QStringLiteral("SHARE YOUR INVITE"),
            ZuvTypeStyle::of(ZuvType::micro, FontWeight::heavy).withTracking(invite_look::captionTracking),
            SystemColor::foreground.withOpacity(invite_look::captionOpacity), section, Qt::AlignCenter),
        0, Qt::AlignHCenter);
    const QUrl link = ZuvInvite::shareURL(code);
    if (const std::optional<QImage> qr = inviteQrImage(link)) {
        auto* view = new QrView(*qr, section);
        view->setObjectName(QStringLiteral("inviteQr"));
        layout->addWidget(view, 0, Qt::AlignHCenter);
    }

    auto* copyCode = new PressButton(section);
    copyCode->setObjectName(QStringLiteral("copyCode"));
    copyCode->setText(code);
    copyCode->setCursor(Qt::PointingHandCursor);
    const LabelRow codeRow{
        .items = {RowText{code, ZuvTypeStyle::of(ZuvType::title, FontWeight::bold, FontDesign::monospaced)
                                    .withTracking(invite_look::codeTracking)},
                  RowSymbol{QStringLiteral("doc.on.doc"),
                            ZuvTypeStyle::of(ZuvType::micro, FontWeight::semibold)}},
        .spacing = invite_look::codeSpacing,
        .color = ZuvPalette::plum};
    copyCode->setPreferredSize(QSize(
        int(std::ceil(codeRow.size().width())) + 2 * invite_look::codeSidePadding, invite_look::codeHeight));
    copyCode->setLabelPainter([codeRow](QPainter& painter, const QRectF& rect, ColorScheme scheme) {
        painter.fillPath(capsulePath(rect),
                         ZuvPalette::coralSoft.withOpacity(invite_look::codeFillOpacity).resolve(scheme));
        codeRow.paint(painter, rect, scheme);
    });
    connect(copyCode, &QAbstractButton::clicked, this, &PairView::copyPairCode);
    layout->addWidget(copyCode, 0, Qt::AlignHCenter);

    auto* links = new QHBoxLayout;
    links->setSpacing(invite_look::linkSpacing);
    const ZuvTypeStyle linkStyle = ZuvTypeStyle::of(ZuvType::label, FontWeight::bold);
    auto* copyLink = new TextButton(QStringLiteral("Copy link"), linkStyle, SystemColor::primary, section);
    copyLink->setObjectName(QStringLiteral("copyLink"));
    connect(copyLink, &QAbstractButton::clicked, this, [this] { m_model.copyInviteLink(); });
    auto* share = new TextButton(QStringLiteral("Share…"), linkStyle, SystemColor::primary, section);
    share->setObjectName(QStringLiteral("shareInvite"));
    auto* menu = new QMenu(share);
    menu->setObjectName(QStringLiteral("shareMenu"));
    QAction* copyAction = menu->addAction(QStringLiteral("Copy link"));
    copyAction->setObjectName(QStringLiteral("shareCopyLink"));
    connect(copyAction, &QAction::triggered, this, [this] { m_model.copyInviteLink(); });
    QAction* mailAction = menu->addAction(QStringLiteral("Send by e-mail"));
    mailAction->setObjectName(QStringLiteral("shareByMail"));
    connect(mailAction, &QAction::triggered, this, [this, code] { shareByMail(code); });
    connect(share, &QAbstractButton::clicked, this,
            [share, menu] { menu->popup(share->mapToGlobal(QPoint(0, share->height()))); });
    links->addStretch(1);
    links->addWidget(copyLink);
    links->addWidget(share);
    links->addStretch(1);
    layout->addLayout(links);
    return section;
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

void PairView::shareByMail(const QString& code)
{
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

QWidget* PairView::buildSettingsCard(QWidget* parent)
{
    auto* card =
        new CardFrame(SoftCard{.padding = qreal(paired_look::settingsPadding), .fill = std::nullopt}, parent);
    card->setObjectName(QStringLiteral("settingsCard"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(paired_look::settingsPadding, paired_look::settingsPadding,
                               paired_look::settingsPadding, paired_look::settingsPadding);
    layout->setSpacing(0);
    const auto separator = [card, layout] {
        layout->addWidget(new Divider(control_metrics::settingsDividerInset, card));
    };
    layout->addWidget(buildMenuBarStylePicker(card));
    separator();
    layout->addWidget(buildInboxColorPicker(card));
    separator();
    auto* wallpaper = new SettingsRow(QStringLiteral("photo.on.rectangle.angled"),
                                      QStringLiteral("Wallpaper"), false, card);
    wallpaper->setObjectName(QStringLiteral("settingsWallpaper"));
    connect(wallpaper, &QAbstractButton::clicked, this, &PairView::showWallpaperSettings);
    layout->addWidget(wallpaper);
    separator();
    layout->addWidget(buildNotificationToggle(card));
    separator();
    auto* reconnect =
        new SettingsRow(QStringLiteral("arrow.clockwise"), QStringLiteral("Reconnect now"), false, card);
    reconnect->setObjectName(QStringLiteral("settingsReconnect"));
    connect(reconnect, &QAbstractButton::clicked, this, [this] { m_model.reconnect(); });
    layout->addWidget(reconnect);
    separator();
    auto* signOut = new SettingsRow(QStringLiteral("rectangle.portrait.and.arrow.right"),
                                    QStringLiteral("Sign out on this Mac"), false, card);
    signOut->setObjectName(QStringLiteral("settingsSignOut"));
    connect(signOut, &QAbstractButton::clicked, this, &PairView::requestSignOut);
    layout->addWidget(signOut);
    separator();
    auto* remove = new SettingsRow(QStringLiteral("trash"), QStringLiteral("Delete pair"), true, card);
    remove->setObjectName(QStringLiteral("settingsDeletePair"));
    connect(remove, &QAbstractButton::clicked, this, &PairView::showUnpairConfirmation);
    layout->addWidget(remove);
    return card;
}

QWidget* PairView::buildMenuBarStylePicker(QWidget* parent)
{
    auto* picker = new QComboBox;
    picker->setObjectName(QStringLiteral("menuBarStylePicker"));
    picker->setFont(quietButtonStyle.font());
    followLookInControl(picker);
    for (const MenuBarPresenceStyle style : allPresenceStyles)
        picker->addItem(presenceStyleTitle(style), int(style));
    connect(picker, &QComboBox::activated, this, [this, picker](int index) {
        m_model.setMenuBarPresenceStyle(MenuBarPresenceStyle(picker->itemData(index).toInt()));
    });
    live([this, picker] { picker->setCurrentIndex(picker->findData(int(m_model.menuBarPresenceStyle()))); });
    return makeControlRow(QStringLiteral("paintpalette.fill"), QStringLiteral("Menu bar style"), picker,
                          QStringLiteral("Choose how your zuv’s presence appears beside the heart"), parent);
}

QWidget* PairView::buildInboxColorPicker(QWidget* parent)
{
    auto* block = new QWidget(parent);
    const QString tooltip = QStringLiteral("Choose alternating colors for inbox and sent rows on this Mac");
    block->setToolTip(tooltip);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* picker = new QComboBox;
    picker->setObjectName(QStringLiteral("inboxColorPicker"));
    picker->setFont(quietButtonStyle.font());
    followLookInControl(picker);
    for (const InboxColorScheme scheme : allInboxColorSchemes)
        picker->addItem(inboxColorSchemeTitle(scheme), int(scheme));
    connect(picker, &QComboBox::activated, this, [this, picker](int index) {
        m_model.setInboxColorScheme(InboxColorScheme(picker->itemData(index).toInt()));
    });
    live([this, picker] { picker->setCurrentIndex(picker->findData(int(m_model.inboxColorScheme()))); });
    layout->addWidget(makeControlRow(QStringLiteral("rectangle.split.2x1.fill"),
                                     QStringLiteral("Inbox & sent colors"), picker, tooltip, block));
    if (m_shape->customColors) {
        layout->addWidget(new Divider(control_metrics::settingsDividerInset, block));
        auto* wells = new QWidget(block);
        wells->setObjectName(QStringLiteral("customColorWells"));
        wells->setAccessibleName(QStringLiteral("Custom alternating row colors"));
        wells->setFixedHeight(control_metrics::controlRowHeight);
        auto* row = new QHBoxLayout(wells);
        row->setContentsMargins(pair_metrics::colorWellSideInset, 0, pair_metrics::colorWellSideInset, 0);
        row->setSpacing(pair_metrics::colorWellSpacing);
        const InboxCustomPalette palette = m_model.inboxCustomPalette();
        auto* first = new ColorWell(QStringLiteral("First"),
                                    customInboxColor(palette, CustomInboxColorSlot::first), wells);
        first->setObjectName(QStringLiteral("customColorFirst"));
        auto* second = new ColorWell(QStringLiteral("Second"),
                                     customInboxColor(palette, CustomInboxColorSlot::second), wells);
        second->setObjectName(QStringLiteral("customColorSecond"));
        connect(first, &QAbstractButton::clicked, this,
                [this] { pickCustomColor(CustomInboxColorSlot::first); });
        connect(second, &QAbstractButton::clicked, this,
                [this] { pickCustomColor(CustomInboxColorSlot::second); });
        row->addStretch(1);
        row->addWidget(first);
        row->addWidget(second);
        row->addStretch(1);
        layout->addWidget(wells);
    }
    return block;
}

void PairView::pickCustomColor(CustomInboxColorSlot slot)
{
    // The colour panel lives inside the popover: a window of its own would close it.
    auto* card = new CardFrame(ZuvCardStyle{.padding = qreal(pair_metrics::cardPadding), .raised = true});
    card->setObjectName(QStringLiteral("colorPanel"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(pair_metrics::cardPadding, pair_metrics::cardPadding,
                               pair_metrics::cardPadding, pair_metrics::cardPadding);
    auto* panel = new ColorPanel(customInboxColor(m_model.inboxCustomPalette(), slot), card);
    panel->setObjectName(QStringLiteral("colorPicker"));
    layout->addWidget(panel);
    // Every colour picked is applied and stored at once.
    connect(panel, &ColorPanel::colorPicked, this, [this, slot](const QColor& color) {
        const std::optional<InboxCustomPalette> palette =
            paletteWithPickedColor(m_model.inboxCustomPalette(), slot, color);
        if (!palette)
            return;
        m_model.setInboxCustomPalette(*palette);
        m_model.setInboxColorScheme(InboxColorScheme::custom);
        m_shape.reset(); // the wells show the new colour
        refresh();
    });
    connect(panel, &ColorPanel::doneRequested, this, [this, card] { m_overlays->dismiss(card); });
    m_overlays->present(card);
}

QWidget* PairView::buildNotificationToggle(QWidget* parent)
{
    auto* toggle = new SwitchView;
    toggle->setObjectName(QStringLiteral("notificationToggle"));
    connect(toggle, &SwitchView::toggleRequested, this,
            [this](bool wanted) { m_model.setNotificationsEnabled(wanted); });
    live([this, toggle] { toggle->setOn(m_model.notificationsEnabled()); });
    return makeControlRow(QStringLiteral("bell.fill"), QStringLiteral("Rorazodov notifications"), toggle,
                          QStringLiteral("Show a desktop alert when your zuv sends a zuvmotion"), parent);
}

void PairView::showUnpairConfirmation()
{
    askToConfirm(
        *m_overlays,
        {QStringLiteral("Unpair this Mac?"),
         QStringLiteral("The shared room, both inboxes, and queued sends will be deleted. Your account "
                        "stays signed in."),
         QStringLiteral("Delete pair"), true, QStringLiteral("unpairDialog")},
        this, [this] { m_model.unpair(); });
}

void PairView::showWallpaperSettings()
{
    auto* sheet = new WallpaperSettingsSheet(m_model, [self = QPointer<PairView>(this)](QWidget*) {
        return self ? self->pickFile(WallpaperSettingsSheet::photoFileRequest()) : std::nullopt;
    });
    sheet->setObjectName(QStringLiteral("wallpaperSheet"));
    connect(sheet, &WallpaperSettingsSheet::doneRequested, this,
            [this, sheet] { m_overlays->dismiss(sheet); });
    m_overlays->present(sheet, OverlayOptions{.dismissOnBackdropClick = false});
}

void PairView::focusField(std::optional<PairField> field)
{
    m_focusedField = field;
    if (!field)
        return;
    QLineEdit* target = nullptr;
    switch (*field) {
    case PairField::name:
        target = m_nameField;
        break;
    case PairField::email:
        target = m_emailField;
        break;
    case PairField::password:
        target = m_passwordField;
        break;
    case PairField::invite:
        target = m_inviteField;
        break;
    }
    if (target)
        target->setFocus(Qt::OtherFocusReason);
}
