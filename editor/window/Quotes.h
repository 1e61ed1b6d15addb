/*
    The texts the tagline shows: 20 quotes, and one line for each of the 50
    factory presets (line i belongs to the factory preset at index i).
*/
#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** The quotes, built when the module is loaded; read-only afterwards. */
extern const juce::StringArray quoteList;

/** The factory presets' own lines, in factory order. */
extern const std::array<const char*, 50> taglineTable;
