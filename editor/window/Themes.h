/*
    The window's colour themes: a name and one accent colour each. Everything
    accent-coloured (header, titles, captions, tagline, the knobs' value arcs,
    most button and selector texts, menus and dialogs) takes the current theme's
    accent; panel outlines, indicator dots, the top bar and the backdrops keep
    their fixed colours in every theme.

    The theme is not stored: every new window starts with theme 0.
*/
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** A theme: its name (on the theme button and in the COLOUR menu) and its accent, ARGB. */
struct ColourTheme
{
    const char* name;
    juce::uint32 accent;
};

/** The themes, in menu order. */
inline constexpr std::array<ColourTheme, 10> themeTable { {
    { "VHP GREEN", 0xFF00FF66 },
    { "ICE BLUE",  0xFF0088FF },
    { "PURPLE",    0xFFAA44FF },
    { "RED",       0xFFDD0022 },
    { "ORANGE",    0xFFFF8800 },
    { "GOLD",      0xFFFFCC00 },
    { "WHITE",     0xFFCCCCCC },   // a light grey: pure white would glare on the dark panels
    { "PINK",      0xFFFF44AA },
    { "CYAN",      0xFF00FFCC },
    { "OLIVE",     0xFF8BAA70 },
} };

inline constexpr int numThemes = (int) themeTable.size();

/** The index limited to 0..9. */
constexpr int clampThemeIndex (int index) noexcept
{
    return index < 0 ? 0 : (index >= numThemes ? numThemes - 1 : index);
}

/** The accent of the theme at the index (limited to 0..9). */
inline juce::Colour themeAccent (int index) noexcept
{
    return juce::Colour (themeTable[(size_t) clampThemeIndex (index)].accent);
}

/** The COLOUR menu: one enabled item per theme, ids 1..10 in table order, the
    current theme's item ticked. */
juce::PopupMenu buildColourMenu (int currentTheme);

/** The theme a COLOUR menu result chooses: result − 1 for results 1..10; -1 for 0
    (the menu was dismissed) and any other value, which keep the theme. */
constexpr int themeForMenuResult (int result) noexcept
{
    return result >= 1 && result <= numThemes ? result - 1 : -1;
}
