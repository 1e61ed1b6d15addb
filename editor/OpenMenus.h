/*
    Pop-up menus that close with the window that opened them.

    The editor deletes the components in its list of open windows when it closes.
    A menu's own window belongs to the framework, which deletes it when the menu
    ends, so it must not be deleted from outside: the list holds a stand-in
    instead, whose deletion dismisses the menu.
*/
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quoril::editor
{

using OpenWindowList = juce::Array<juce::Component::SafePointer<juce::Component>>;

/** Shows the menu asynchronously at `target` and later calls `handler` with the
    chosen id (0 when the menu is dismissed), but only while `owner` exists.
    Adds a stand-in for the menu to `openWindows`; deleting it dismisses the menu. */
void showMenuClosingWithOwner (juce::PopupMenu menu, juce::Component& target, juce::Component& owner,
                               OpenWindowList& openWindows, std::function<void (int)> handler);

} // namespace quoril::editor
