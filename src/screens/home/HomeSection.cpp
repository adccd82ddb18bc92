/*
 * Puts the fridge door view in a scroll area that fills the section, and passes the section's
 * active state and resets on to it. The view's two callbacks switch section by setting the
 * selected one on the model.
 */
#include "screens/home/HomeSection.h"

#include "kit/controls/ScrollArea.h"
#include "model/SectionModel.h"
#include "screens/home/FridgeHomeView.h"

#include <QVBoxLayout>

HomeSection::HomeSection(const SectionContext& context, QWidget* parent, FrameClock* frames)
    : SectionView(context, parent)
{
    setObjectName(QStringLiteral("homeView"));
    SectionModel* model = context.model;
    // The callbacks keep the plain model pointer, so the model must outlive the view.
    m_view = new FridgeHomeView(
        *model, [model] { model->setSelectedSection(AppSection::inbox); },
        [model] { model->setSelectedSection(AppSection::play); }, this, context.clock, frames);
    // activeStateChanged passes on later changes; this sets the state the section starts in.
    m_view->setAnimating(isActive());
    // The door keeps its least height: a shorter section scrolls the whole page, and the control that the
    // keyboard reaches comes into sight.
    auto* scroll = new TransparentScrollArea(this);
    scroll->setObjectName(QStringLiteral("homeContent"));
    scroll->setPage(m_view);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
}

SectionView* HomeSection::create(const SectionContext& context, QWidget* parent)
{
    return new HomeSection(context, parent);
}

void HomeSection::resetTransientState()
{
    m_view->resetTransientState();
}

void HomeSection::activeStateChanged(bool active)
{
    m_view->setAnimating(active);
}
