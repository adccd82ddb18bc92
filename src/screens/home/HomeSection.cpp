#include "screens/home/HomeSection.h"

#include "model/AppModel.h"
#include "screens/home/FridgeHomeView.h"

#include <QVBoxLayout>

HomeSection::HomeSection(const SectionContext& context, QWidget* parent, FrameClock* frames)
    : SectionView(context, parent)
{
    setObjectName(QStringLiteral("homeView"));
    AppModel* model = context.model;
    m_view = new FridgeHomeView(
        *model, [model] { model->setSelectedSection(AppSection::inbox); },
        [model] { model->setSelectedSection(AppSection::play); }, this, context.clock, frames);
    m_view->setAnimating(isActive());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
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
