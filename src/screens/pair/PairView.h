#pragma once

#include "PairRules.h"

#include "preferences/InboxAppearance.h"
#include "screens/section/SectionView.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class AppModel;
class OverlayHost;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class UpdateService;

// The pair section of the popover: the re-login screen after an expired session, the paired screen with the
// pair's settings, or the onboarding stage of someone without a room, chosen afresh from the model on every
// change. It keeps only what the person is typing, the stage, the focused field and the open dialogs; every
// durable change goes through the model.
class PairView : public SectionView
{
    Q_OBJECT

public:
    explicit PairView(const SectionContext& context, QWidget* parent = nullptr);
    ~PairView() override;

    PairStage stage() const { return m_stage; }
    PairContent shownContent() const { return m_shownContent; }
    std::optional<PairField> focusedField() const { return m_focusedField; }
    OverlayHost* overlays() const { return m_overlays; }

    // Opens the wallpaper sheet (the "Wallpaper" row does this).
    void showWallpaperSettings();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // What the content is built from; a change rebuilds it, anything else only updates it in place.
    struct Shape
    {
        PairContent content = PairContent::onboarding;
        PairStage stage;
        std::optional<QString> roomCode;
        bool hasPartner = false;
        QString ownName;
        QString partnerName;
        bool customColors = false;

        bool operator==(const Shape&) const = default;
    };
    Shape currentShape() const;

    void refresh();
    void rebuild();
    void updateLiveParts();
    void deriveStage();
    void pendingInviteChanged();
    void setStage(const PairStage& stage);
    void goBack();

    QWidget* buildHeader();
    QWidget* buildFooter();
    QWidget* buildOnboarding();
    QWidget* buildExpired();
    QWidget* buildPaired();
    QWidget* buildAccountChoice(QWidget* parent);
    QWidget* buildAccountForm(AccountAccessMode mode, QWidget* parent);
    QWidget* buildPairChoice(QWidget* parent);
    QWidget* buildJoinEntry(QWidget* parent);
    QWidget* buildInviteReview(QWidget* parent);
    QWidget* buildPairCard(QWidget* parent);
    QWidget* buildInviteSection(const QString& code, QWidget* parent);
    QWidget* buildSettingsCard(QWidget* parent);
    QWidget* buildMenuBarStylePicker(QWidget* parent);
    QWidget* buildInboxColorPicker(QWidget* parent);
    QWidget* buildNotificationToggle(QWidget* parent);
    // A stage's outer column, optionally in a soft card.
    QWidget* stageColumn(QWidget* parent, int spacing, Qt::Alignment alignment, bool inCard,
                         const std::function<void(QWidget* column, QVBoxLayout* layout)>& fill);
    QScrollArea* scrolling(QWidget* content, bool padded);

    void submitAccount(AccountAccessMode mode);
    void reviewInvite();
    void copyPairCode();
    void shareByMail(const QString& code);
    void requestSignOut();
    void showUnpairConfirmation();
    void pickCustomColor(CustomInboxColorSlot slot);
    void focusField(std::optional<PairField> field);
    // Keeps updaters for the parts of the content that follow the model without a rebuild.
    void live(std::function<void()> update) { m_updaters.push_back(std::move(update)); }

    AppModel& m_model;
    QPointer<UpdateService> m_updates;

    PairStage m_stage = PairStage::accountChoice();
    QString m_name;
    QString m_email;
    QString m_password;
    QString m_inviteInput;
    std::optional<PairField> m_focusedField;

    QVBoxLayout* m_layout = nullptr;
    QWidget* m_content = nullptr;
    OverlayHost* m_overlays = nullptr;
    std::optional<Shape> m_shape;
    PairContent m_shownContent = PairContent::onboarding;
    std::vector<std::function<void()>> m_headerUpdaters;
    std::vector<std::function<void()>> m_updaters;
    QPointer<QLineEdit> m_nameField;
    QPointer<QLineEdit> m_emailField;
    QPointer<QLineEdit> m_passwordField;
    QPointer<QLineEdit> m_inviteField;
};
