#pragma once

#include "kit/chrome/ZuvTabBar.h"
#include "model/ModelValues.h"
#include "shell/popover/PopoverRoot.h"

#include <optional>

// The tab that shows a section as selected; none for the pair section, which has no tab.
std::optional<ZuvTab> tabForSection(AppSection section);
// The section a pressed tab opens.
AppSection sectionForTab(ZuvTab tab);

// The popover's header, tab bar and sections, wired to the model's selected section: the gear opens the pair
// section, a tab opens its section, and the bar follows the section the model shows.
PopoverRoot::Parts standardPopoverParts();
