#pragma once

#include <QWidget>

class PressButton;

// A question inside the popover: a title, a message, the action and "Cancel". The action button carries the
// object name "confirmAction", the other "cancelAction"; either closes the dialog through its host.
class ConfirmationDialog : public QWidget
{
    Q_OBJECT

public:
    ConfirmationDialog(const QString& title, const QString& message, const QString& actionTitle,
                       bool destructive, QWidget* parent = nullptr);

    QSize sizeHint() const override;

Q_SIGNALS:
    void confirmed();
    void cancelled();

protected:
    void paintEvent(QPaintEvent* event) override;
};
