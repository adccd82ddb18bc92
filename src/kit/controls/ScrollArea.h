#pragma once

#include "kit/KitStyle.h"
#include "kit/ZuvColor.h"

#include <QScrollArea>

class QBoxLayout;

namespace scroll_bar_colors {
// The handle stands out from the groove (the window colour) in either look.
inline constexpr AdaptiveColor handle = AdaptiveColor::rgb(0xC2C2C2, 0x575757);
} // namespace scroll_bar_colors

// A vertical scroll view through which the background behind it shows: neither it nor its page paints a
// surface, and its scroll bar follows the look. The page takes the view's whole width and scrolls vertically
// only; the bar, when the page scrolls, stands over the page's right edge (the kit's style lays it there), so
// the page keeps its width whether it scrolls or not.
class TransparentScrollArea : public QScrollArea
{
    Q_OBJECT

public:
    // Kept in sight around the control that has the focus, in points.
    static constexpr int focusMargin = 8;
    // The room a page whose content runs to its right edge leaves there for the bar, which stands over the
    // page: the bar and a gap before the content.
    static constexpr int barRoom = kit_style::scrollBarExtent + 4;

    explicit TransparentScrollArea(QWidget* parent = nullptr);

    // Shows `page` (taking ownership); the page keeps its own background clear.
    void setPage(QWidget* page);
};

// A row that heads a scrolled page (a section's title, its back row) stays fixed above it while the page
// keeps at least this much height under it; in a shorter section it scrolls at the page's top, so a short
// popover leaves the page more than a sliver.
namespace scrolled_page {
inline constexpr int leastPageUnderFixedRow = 200;
bool headRowScrolls(int sectionHeight, int rowHeight);
// Puts `row` first in `pageColumn` (the scrolled page's layout) when `scrolls`, else first in `fixedColumn`
// (above the scroll area). Moving keeps the row's place in the focus chain, and the focus when it had it.
void placeHeadRow(QWidget* row, QBoxLayout* fixedColumn, QBoxLayout* pageColumn, bool scrolls);
} // namespace scrolled_page
