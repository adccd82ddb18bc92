#pragma once

#include "model/ModelValues.h"
#include "platform/SystemAppearance.h"

#include <QRectF>
#include <QSizeF>
#include <QWidget>

class QPainter;

// One toast: the kind's symbol and up to two lines of text on a capsule of the kind's colour, with a soft shadow.
namespace ToastLayout {

inline constexpr qreal spacing = 8;
inline constexpr qreal horizontalPadding = 13;
inline constexpr qreal verticalPadding = 9;
inline constexpr int maximumLines = 2;

struct KindStyle
{
    const char* symbol;
};
KindStyle kindStyle(ToastMessage::Kind kind);

// The capsule's size for a text within `availableWidth`.
QSizeF sizeFor(const QString& text, qreal availableWidth);

} // namespace ToastLayout

void paintToast(QPainter& painter, const QRectF& capsule, const ToastMessage& toast, ColorScheme scheme);

// The toast's widget: sized to its capsule plus room for the shadow; it takes no input.
class ToastView : public QWidget
{
    Q_OBJECT

public:
    explicit ToastView(QWidget* parent = nullptr);

    void setToast(const ToastMessage& toast);
    const ToastMessage& toast() const { return m_toast; }

    // Places the capsule centred horizontally in `container`, its bottom `bottomInset` above the bottom edge, with
    // `sideInset` free on either side.
    void place(const QRect& container, int sideInset, int bottomInset);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ToastMessage m_toast;
    QRectF m_capsule;
};
