#include "kit/controls/Confirmation.h"

#include "kit/Cards.h"
#include "kit/controls/Buttons.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr int dialogWidth = 300;
constexpr int dialogPadding = 18;
constexpr int dialogSpacing = 10;
constexpr int buttonHeight = 34;
} // namespace

ConfirmationDialog::ConfirmationDialog(const ConfirmationQuestion& question, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(question.objectName);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(dialogPadding, dialogPadding, dialogPadding, dialogPadding);
    layout->setSpacing(dialogSpacing);
    QLabel* heading =
        makeText(question.title, ZuvTypeStyle::of(ZuvType::heading, FontWeight::bold, FontDesign::rounded),
                 SystemColor::primary, this, Qt::AlignCenter, true);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    layout->addWidget(heading);
    QLabel* body = makeText(question.message, ZuvTypeStyle::of(ZuvType::caption), SystemColor::secondary,
                            this, Qt::AlignCenter, true);
    body->setObjectName(QStringLiteral("dialogMessage"));
    layout->addWidget(body);
    setAccessibleName(question.title);
    setAccessibleDescription(question.message);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(dialogSpacing);
    auto* cancel =
        new TextButton(QStringLiteral("Cancel"), ZuvTypeStyle::of(ZuvType::label, FontWeight::semibold),
                       SystemColor::secondary, this);
    cancel->setObjectName(QStringLiteral("cancelAction"));
    keepTextHeight(cancel, buttonHeight);
    auto* action = new TextButton(question.actionTitle, ZuvTypeStyle::of(ZuvType::label, FontWeight::bold),
                                  question.destructive ? readable_text::coral : SystemColor::primary, this);
    action->setObjectName(QStringLiteral("confirmAction"));
    keepTextHeight(action, buttonHeight);
    buttons->addWidget(cancel, 1);
    buttons->addWidget(action, 1);
    if (!question.offersCancel)
        cancel->hide();
    layout->addLayout(buttons);

    connect(cancel, &QAbstractButton::clicked, this, &ConfirmationDialog::cancelled);
    connect(action, &QAbstractButton::clicked, this, &ConfirmationDialog::confirmed);
}

QSize ConfirmationDialog::sizeHint() const
{
    return {dialogWidth, layout()->heightForWidth(dialogWidth) > 0 ? layout()->heightForWidth(dialogWidth)
                                                                   : layout()->sizeHint().height()};
}

void ConfirmationDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintCard(painter, rect(), ZuvCardStyle{.padding = 0, .raised = true}.look(), currentScheme());
}

ConfirmationDialog* askToConfirm(OverlayHost& host, const ConfirmationQuestion& question, QObject* context,
                                 std::function<void()> onConfirm, const OverlayOptions& options)
{
    auto* dialog = new ConfirmationDialog(question);
    const QPointer<OverlayHost> hostGuard(&host);
    QObject::connect(dialog, &ConfirmationDialog::confirmed, context,
                     [hostGuard, dialog, onConfirm = std::move(onConfirm)] {
                         if (hostGuard)
                             hostGuard->dismiss(dialog);
                         if (onConfirm)
                             onConfirm();
                     });
    QObject::connect(dialog, &ConfirmationDialog::cancelled, dialog, [hostGuard, dialog] {
        if (hostGuard)
            hostGuard->dismiss(dialog);
    });
    host.present(dialog, options);
    return dialog;
}
