/*
 * Builds the COLOUR menu with one item per theme and ticks the current one.
 */
#include "Themes.h"

juce::PopupMenu buildColourMenu (int currentTheme)
{
    juce::PopupMenu menu;

    for (int i = 0; i < numThemes; ++i)
        menu.addItem (i + 1, themeTable[(size_t) i].name, true, i == currentTheme);

    return menu;
}
