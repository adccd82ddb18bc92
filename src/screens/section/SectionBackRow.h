#pragma once

#include <QMargins>
#include <QWidget>

class PressButton;

// A row at the top of a section with a way back to the section it was opened from: a chevron and "Back to
// …" in the secondary ink, on the left. The section decides where back leads.
class SectionBackRow : public QWidget
{
    Q_OBJECT

public:
    // Layout in points.
    static constexpr QMargins padding{18, 0, 18, 4};
    static constexpr qreal labelSpacing = 4;

    // `label`: what the button says, e.g. "Back to Send"; `buttonName`: the button's object name.
    SectionBackRow(const QString& label, const QString& buttonName, QWidget* parent = nullptr);

    PressButton* button() const { return m_button; }

Q_SIGNALS:
    void backRequested();

private:
    PressButton* m_button = nullptr;
};
