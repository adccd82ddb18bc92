#pragma once

#include "kit/OverlayHost.h"

#include <QPointer>
#include <QWidget>

#include <functional>

// A question inside the popover: a title, a message, the action and "Cancel" (or a notice without it). The
// action button carries the object name "confirmAction", the other "cancelAction"; either answer dismisses
// the dialog from its host.

struct ConfirmationQuestion
{
    QString title;
    QString message;
    QString actionTitle;
    bool destructive = false; // the action is drawn in coral
    QString objectName;       // the dialog's, for finding it
    bool offersCancel = true; // false: a notice, answered only by its action (or Escape)

    bool operator==(const ConfirmationQuestion&) const = default;
};

class ConfirmationDialog : public QWidget
{
    Q_OBJECT

public:
    explicit ConfirmationDialog(const ConfirmationQuestion& question, QWidget* parent = nullptr);

    QSize sizeHint() const override;

Q_SIGNALS:
    void confirmed();
    void cancelled();

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Asks the question on the host. Once the person confirms, the dialog leaves and `onConfirm` runs, unless
// `context` has gone by then; "Cancel" (or Escape) only dismisses it. Returns the dialog, owned by the host.
ConfirmationDialog* askToConfirm(OverlayHost& host, const ConfirmationQuestion& question, QObject* context,
                                 std::function<void()> onConfirm, const OverlayOptions& options = {});
