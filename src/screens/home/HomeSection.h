#pragma once

#include "screens/section/SectionView.h"

class FrameClock;
class FridgeHomeView;

// The popover's home section: the fridge door over the application's model. The inbox and play section are
// reached by asking the model for them.
class HomeSection : public SectionView
{
    Q_OBJECT

public:
    HomeSection(const SectionContext& context, QWidget* parent = nullptr, FrameClock* frames = nullptr);

    FridgeHomeView* view() const { return m_view; }

    static SectionView* create(const SectionContext& context, QWidget* parent);

protected:
    void resetTransientState() override;
    void activeStateChanged(bool active) override;

private:
    FridgeHomeView* m_view;
};
