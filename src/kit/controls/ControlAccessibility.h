#pragma once

class QAccessibleInterface;
class SwitchView;

// How assistive technology sees the controls whose meaning Qt cannot guess from their base class: the switch
// as a check box whose state is the value it shows, the segmented picker as a named group of radio buttons.
// Installed once, by the first such control.
void installControlAccessibility();

QAccessibleInterface* switchAccessible(SwitchView* view);
