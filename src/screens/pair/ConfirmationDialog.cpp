/*
 * Lays out a question card with a title, a message and two buttons, and passes the answer on as a
 * signal. Neither button closes the dialog here, so the owner has to act on cancelled and
 * confirmed. The preferred width is constant, and the preferred height is what the layout needs at
 * that width.
 */
#include "ConfirmationDialog.h"

#include "PairParts.h"

#include "kit/Cards.h"
#include "kit/KitEnvironment.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {
// The width at which sizeHint measures the content; the padding of 18 on each side leaves 264 for
// the texts and buttons.
constexpr int dialogWidth = 300;
constexpr int dialogPadding = 18;
// Used twice: between the stacked items and between the two buttons.
constexpr int dialogSpacing = 10;
constexpr int buttonHeight = 34;
} // namespace

ConfirmationDialog::ConfirmationDialog(const QString& title, const QString& message,
                                       const QString& actionTitle, bool destructive, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(dialogPadding, dialogPadding, dialogPadding, dialogPadding);
    layout->setSpacing(dialogSpacing);
    QLabel* heading =
        makeText(title, ZuvTypeStyle::of(ZuvType::heading, FontWeight::bold, FontDesign::rounded),
                 SystemColor::primary, this, Qt::AlignCenter, true);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    layout->addWidget(heading);
    QLabel* body = makeText(message, ZuvTypeStyle::of(ZuvType::caption), SystemColor::secondary, this,
                            Qt::AlignCenter, true);
    body->setObjectName(QStringLiteral("dialogMessage"));
    layout->addWidget(body);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(dialogSpacing);
    const ZuvTypeStyle style = ZuvTypeStyle::of(ZuvType::label, FontWeight::semibold);
    PressButton* cancel = makeTextButton(QStringLiteral("Cancel"), style, SystemColor::secondary, this);
    cancel->setObjectName(QStringLiteral("cancelAction"));
    cancel->setFixedHeight(buttonHeight);
    // Only the colour of the title sets a destructive action apart; its weight, height and signal
    // are the same as for a plain one.
    PressButton* action = makeTextButton(actionTitle, ZuvTypeStyle::of(ZuvType::label, FontWeight::bold),
                                         destructive ? ZuvPalette::coral : SystemColor::primary, this);
    action->setObjectName(QStringLiteral("confirmAction"));
    action->setFixedHeight(buttonHeight);
    // Equal stretch splits the row evenly as long as both titles fit: 264 less the gap of 10 gives
    // each button 127.
    buttons->addWidget(cancel, 1);
    buttons->addWidget(action, 1);
    layout->addLayout(buttons);

    connect(cancel, &QAbstractButton::clicked, this, &ConfirmationDialog::cancelled);
    connect(action, &QAbstractButton::clicked, this, &ConfirmationDialog::confirmed);
}

QSize ConfirmationDialog::sizeHint() const
{
    // A layout whose height does not depend on its width answers -1, and the height of its plain
    // size hint is used then. Otherwise a longer message gives a taller dialog of the same width.
    return {dialogWidth, layout()->heightForWidth(dialogWidth) > 0 ? layout()->heightForWidth(dialogWidth)
                                                                   : layout()->sizeHint().height()};
}

void ConfirmationDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The card's padding is 0 because the layout's margins already hold that space; only the
    // card's look is painted, over the whole widget and behind the child widgets.
    paintCard(painter, rect(), ZuvCardStyle{.padding = 0, .raised = true}.look(),
              KitEnvironment::shared().colorScheme());
}
