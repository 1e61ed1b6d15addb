/*
    The version as the window shows it, in the footer and the about panel. It
    comes from the plug-in's one version setting (the project's version in
    CMake), the same one every host is told, so a user reporting a fault quotes
    the version they really run.
*/
#pragma once

#include <juce_core/juce_core.h>

namespace quoril::editor
{

/** "v" and the plug-in's version, e.g. "v1.1.16". */
inline juce::String versionText() { return juce::String ("v") + JucePlugin_VersionString; }

/** The footer line painted above the on-screen keyboard. */
inline juce::String footerText() { return "Quoril " + versionText() + "  -  Varnholt"; }

} // namespace quoril::editor
