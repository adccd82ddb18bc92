#pragma once

#include "kit/controls/ControlLook.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>

class FocusRingFrame;

// Text fields of the forms and the captions over them.

// A one-line field: 38 points high (more at a larger text size) on a quiet rounded fill, its text inset from
// the rounded ends. Shows the kit's focus ring round it when it is reached with the keyboard.
class ZuvField : public QLineEdit
{
    Q_OBJECT

public:
    explicit ZuvField(const QString& placeholder, QWidget* parent = nullptr, const ZuvTypeStyle& style = {});

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void applyLook();
    void updateFocusRing();

    ZuvTypeStyle m_style;
    bool m_keyboardFocus = false;
    QPointer<FocusRingFrame> m_ringFrame;
};

// The caption over a field ("EMAIL"): micro, bold, tracked, secondary. When given the field, the caption
// names it for assistive technology and is its buddy.
QLabel* makeFieldCaption(const QString& text, QWidget* parent, QWidget* field = nullptr);
