#pragma once

#include "PairRules.h"

#include "screens/section/SectionView.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class SectionModel;
class OverlayHost;
class QAbstractButton;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class UpdateService;

// The pair section of the popover: the re-login screen after an expired session, the paired screen with the
// pair's settings, or the onboarding stage of someone without a room. Each of the three is built once; a
// change of the model or of what the person types makes a new content value, which is set on the widgets in
// place. The view keeps only what the person is typing, the stage, the focused field and the open dialogs;
// every durable change goes through the model.
class PairView : public SectionView
{
    Q_OBJECT

public:
    explicit PairView(const SectionContext& context, QWidget* parent = nullptr);
    ~PairView() override;

    PairStage stage() const { return m_form.stage; }
    PairContent shownContent() const { return m_shown.content; }
    // What the screen shows now.
    const PairScreenContent& content() const { return m_shown; }
    std::optional<PairField> focusedField() const { return m_focusedField; }
    // The sheets and dialogs over the popover. The wallpaper sheet covers the whole popover, header included;
    // the questions and the colour panel cover this section.
    OverlayHost* overlays() const;

    // Opens the wallpaper sheet (the "Wallpaper" row does this).
    void showWallpaperSettings();

protected:
    // Leaving the section, or the popover closing, closes its sheets and dialogs.
    void resetTransientState() override;

private:
    struct Header;
    struct AccountForm;
    struct OnboardingPage;
    struct ExpiredPage;
    struct PairedPage;

    // State.
    void deriveStage();
    void pendingInviteChanged();
    void setStage(const PairStage& stage);
    void goBack();
    void refresh();
    void apply(const PairScreenContent& content);
    void focusField(std::optional<PairField> field);
    QScrollArea* shownArea() const;
    // The part of the shown content a person works in now: the onboarding stage's card or column, else the
    // content's scrolled page.
    QWidget* shownPage() const;
    static QWidget* firstStop(const QWidget* page);
    // After a press that waits for the model (signing in, reviewing or joining an invite): the view holds the
    // focus, no field has it, and the page that comes next moves it on.
    void holdFocusBetweenPages();

    // Building, once per part.
    void buildHeader();
    void buildFooter();
    // The line over the footer's buttons that says what the last update check found.
    void buildUpdateStatus(QWidget* footer, QVBoxLayout* column, QAbstractButton* checkButton);
    std::unique_ptr<AccountForm> buildAccountForm(QWidget* parent);
    void buildOnboarding();
    void buildExpired();
    void buildPaired();
    QWidget* buildAccountChoice(QWidget* parent);
    QWidget* buildPairChoice(QWidget* parent);
    QWidget* buildJoinEntry(QWidget* parent);
    QWidget* buildInviteReview(QWidget* parent);
    QWidget* buildPairCard(QWidget* parent);
    QWidget* buildInviteSection(QWidget* parent);
    QWidget* buildSettingsCard(QWidget* parent);
    QWidget* buildInboxColorPicker(QWidget* parent);
    QScrollArea* scrolling(QWidget* page);
    OverlayHost* makeOverlayHost();

    // Setting a content value on the built parts.
    void applyAccountForm(AccountForm& form, const PairScreenContent& content);
    void applyOnboarding(const PairScreenContent& content);
    void applyPaired(const PairScreenContent& content);

    // Actions.
    void submitAccount(AccountAccessMode mode);
    void reviewInvite();
    void copyPairCode();
    void shareByMail();
    void requestSignOut();
    void showUnpairConfirmation();
    void pickCustomColor(CustomInboxColorSlot slot);
    void typed(std::optional<PairField> field, const QString& text);

    SectionModel& m_model;
    QPointer<UpdateService> m_updates;

    PairFormState m_form;
    std::optional<PairField> m_focusedField;
    PairScreenContent m_shown;
    bool m_applied = false;
    // A new page came after a press that held the focus: it goes on to the page's next control.
    bool m_focusMovesOn = false;

    QVBoxLayout* m_layout = nullptr;
    std::unique_ptr<Header> m_header;
    std::unique_ptr<OnboardingPage> m_onboarding;
    std::unique_ptr<ExpiredPage> m_expired;
    std::unique_ptr<PairedPage> m_paired;
    QPointer<OverlayHost> m_overlays; // a child of the popover's root, so it can cover the header too
};
