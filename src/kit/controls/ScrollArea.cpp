#include "kit/controls/ScrollArea.h"

#include "kit/controls/ControlLook.h"

#include <QScrollBar>

TransparentScrollArea::TransparentScrollArea(QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // A container, no stop of its own for Tab: the keyboard goes from control to control inside it (and the
    // view scrolls to show the one reached).
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    QScrollBar* bar = verticalScrollBar();
    followLookInControl(bar);
    followLook(bar, [bar] {
        QPalette palette = bar->palette();
        palette.setColor(QPalette::Button, scroll_bar_colors::handle.resolve(currentScheme()));
        bar->setPalette(palette);
    });
}

void TransparentScrollArea::setPage(QWidget* page)
{
    setWidget(page);
    // QScrollArea gives its page a background of its own; the view's background shows through instead.
    page->setAutoFillBackground(false);
}
