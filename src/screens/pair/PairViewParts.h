#pragma once

// The pair screen's built parts, shared by the files that build them and set content values on them.

#include "PairParts.h"
#include "PairView.h"

#include "kit/Cards.h"
#include "kit/OverlayHost.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QScrollArea>

#include <memory>
#include <optional>

// Where an overlay of the section goes: over the section only, not over the popover's header.
OverlayOptions sectionOverlay(QWidget* section);

// Sets a field's text only when it differs, so the caret and selection of someone typing stay.
void setFieldText(QLineEdit* field, const QString& text);

// The QR picture at its shown size, drawn with hard module edges; hidden while there is none.
class QrView : public QWidget
{
    Q_OBJECT

public:
    explicit QrView(QWidget* parent = nullptr);
    void setImage(const std::optional<QImage>& image);
    const QImage& image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
};

// The partner's status dot, in the colour of its tone. Its "tone" property is the tone's number.
class StatusDot : public QWidget
{
    Q_OBJECT

public:
    explicit StatusDot(QWidget* parent = nullptr);
    void setTone(StatusDotTone tone);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StatusDotTone m_tone = StatusDotTone::secondary;
};

// A swatch button of the custom inbox colours, titled beside its colour.
class ColorWell : public PressButton
{
    Q_OBJECT

public:
    ColorWell(const QString& title, QWidget* parent = nullptr);
    void setColor(const QColor& color);
    QColor color() const { return m_color; }

private:
    QColor m_color;
};

struct PairView::Header
{
    QLabel* title = nullptr;
    QLabel* subtitle = nullptr;
    // The safety notices, one paragraph each; hidden while there are none.
    QLabel* notice = nullptr;

    void apply(const PairHeaderText& text) const;
    void applyNotices(const QStringList& notices) const;
};

// The account form, in register or sign-in mode.
struct PairView::AccountForm
{
    CardFrame* card = nullptr;
    IntroBlock* intro = nullptr;
    QLabel* nameCaption = nullptr;
    ZuvField* name = nullptr;
    ZuvField* email = nullptr;
    ZuvField* password = nullptr;
    QLabel* hint = nullptr;
    PrimaryButton* submit = nullptr;
};

struct PairView::OnboardingPage
{
    QScrollArea* area = nullptr;
    QWidget* accountChoice = nullptr;
    std::unique_ptr<AccountForm> form;
    QWidget* pairChoice = nullptr;
    ChoiceButton* startPair = nullptr;
    QAbstractButton* signOut = nullptr;
    QWidget* joinEntry = nullptr;
    ZuvField* inviteField = nullptr;
    PrimaryButton* review = nullptr;
    QWidget* inviteReview = nullptr;
    QLabel* reviewTitle = nullptr;
    QLabel* reviewDetail = nullptr;
    QLabel* reviewCode = nullptr;
    PrimaryButton* join = nullptr;
};

struct PairView::ExpiredPage
{
    QScrollArea* area = nullptr;
    std::unique_ptr<AccountForm> form;
    QAbstractButton* signOut = nullptr;
};

struct PairView::PairedPage
{
    QScrollArea* area = nullptr;
    AvatarBadge* own = nullptr;
    AvatarBadge* partner = nullptr;
    QLabel* title = nullptr;
    StatusDot* dot = nullptr;
    QLabel* status = nullptr;
    QWidget* inviteSection = nullptr;
    QrView* qr = nullptr;
    PressButton* copyCode = nullptr;
    std::optional<QString> shownCode;
    QComboBox* presencePicker = nullptr;
    QComboBox* inboxPicker = nullptr;
    QWidget* customDivider = nullptr;
    QWidget* wells = nullptr;
    ColorWell* first = nullptr;
    ColorWell* second = nullptr;
    SwitchView* notifications = nullptr;
    QAbstractButton* signOut = nullptr;
    QAbstractButton* deletePair = nullptr;
};
