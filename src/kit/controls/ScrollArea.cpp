#include "kit/controls/ScrollArea.h"

#include "kit/KeyboardFocus.h"
#include "kit/controls/ControlLook.h"

#include <QApplication>
#include <QBoxLayout>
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
    // However the keyboard brings the focus (Tab, which the popover routes itself, or a control handing it on
    // after a key), the control that has it scrolls into sight whole, ring and all (Qt's own
    // ensureWidgetVisible shows only a text field's cursor). A press's focus moves nothing: the page sliding
    // under a held pointer would carry the control away from it, and the click would come to nothing.
    InputModality::shared();
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (!now || !widget() || !widget()->isAncestorOf(now) || InputModality::shared().pointerIsDown())
            return;
        const QRect place(now->mapTo(widget(), QPoint()), now->size());
        ensureVisible(place.center().x(), place.center().y(), place.width() / 2 + focusMargin,
                      place.height() / 2 + focusMargin);
    });
}

void TransparentScrollArea::setPage(QWidget* page)
{
    setWidget(page);
    // QScrollArea gives its page a background of its own; the view's background shows through instead.
    page->setAutoFillBackground(false);
}

bool scrolled_page::headRowScrolls(int sectionHeight, int rowHeight)
{
    return sectionHeight - rowHeight < leastPageUnderFixedRow;
}

void scrolled_page::placeHeadRow(QWidget* row, QBoxLayout* fixedColumn, QBoxLayout* pageColumn, bool scrolls)
{
    QBoxLayout* wanted = scrolls ? pageColumn : fixedColumn;
    if (wanted->indexOf(row) == 0)
        return;
    QWidget* focused = QApplication::focusWidget();
    const bool hadFocus = focused && row->isAncestorOf(focused);
    wanted->insertWidget(0, row);
    row->show();
    if (hadFocus)
        focused->setFocus(Qt::OtherFocusReason);
}
