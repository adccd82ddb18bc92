#include "screens/section/SectionView.h"

SectionView::SectionView(const SectionContext& context, QWidget* parent) : QWidget(parent), m_context(context)
{
    Q_ASSERT(m_context.model);
}

std::optional<QString> SectionView::pickFile(const SectionContext::FileRequest& request)
{
    // A copy: the dialog's event loop may delete this section, and with it the context's function.
    const SectionContext::FilePicker picker = m_context.pickFile;
    if (!picker)
        return std::nullopt;
    return picker(request, this);
}

void SectionView::notifyLeft()
{
    resetTransientState();
    setActive(false);
}

void SectionView::notifyPopoverHidden()
{
    resetTransientState();
    setActive(false);
}

void SectionView::notifyPopoverShown()
{
    setActive(true);
}

QWidget* SectionView::initialFocusWidget()
{
    QWidget* candidate = nextInFocusChain();
    while (candidate && candidate != this) {
        if (isAncestorOf(candidate) && candidate->isVisibleTo(this) && candidate->isEnabled() &&
            (candidate->focusPolicy() & Qt::TabFocus))
            return candidate;
        candidate = candidate->nextInFocusChain();
    }
    return nullptr;
}

void SectionView::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    activeStateChanged(active);
    Q_EMIT activeChanged(active);
}
