#pragma once

#include "screens/section/SectionView.h"

#include <optional>

class QLabel;
class SectionBackRow;

// Stands in for a section whose screen is not part of this build yet: the notice "Nothing to show here yet.",
// under a way back to another section when it has one.
class PlaceholderSection : public SectionView
{
    Q_OBJECT

public:
    struct Back
    {
        QString label;      // "Back to Send"
        QString buttonName; // the button's object name
        AppSection section; // where it leads
    };

    PlaceholderSection(const SectionContext& context, std::optional<Back> back, QWidget* parent = nullptr);

    QLabel* notice() const { return m_notice; }
    SectionBackRow* backRow() const { return m_backRow; }

private:
    void applyLook();

    SectionBackRow* m_backRow = nullptr;
    QLabel* m_notice = nullptr;
};
