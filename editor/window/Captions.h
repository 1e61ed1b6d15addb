/*
    The captions painted under the window's knobs and selectors, in the order
    they are drawn. Each is 14 pixels high and centred in its place (the large
    "CUTOFF" caption is 16 high). Most places are fixed; a few follow the
    window's width W, as the controls above them do:
        D = (W - 1270) / 2, the width of each of the mixer's two columns (133);
        P = (W - 96) / 3, the width of each of the three bottom panels (480).
*/
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/** Where a caption's left edge and width come from. */
enum class CaptionPlace
{
    fixed,        // x and width as written
    mixerLeft,    // x as written, width D
    mixerRight,   // x + D, width D
    noteRepeat    // x + 2P, width as written; drawn over the note-repeat backdrop
};

enum class CaptionStyle
{
    small,        // the caption font, accent at 80 %
    cutoff        // the filter's large "CUTOFF", in the full accent
};

struct Caption
{
    const char* text;
    int x, y, width;
    CaptionPlace place = CaptionPlace::fixed;
    const char* syncedText = nullptr;   // shown instead while the LFO follows the tempo
    CaptionStyle style = CaptionStyle::small;
};

inline constexpr std::array<Caption, 44> captionTable { {
    // Oscillators.
    { "OSC 1", 44, 162, 137 },
    { "OSC 2", 197, 162, 137 },
    { "Osc1", 44, 277, 86 },
    { "Osc2", 146, 277, 86 },
    { "Sub", 248, 277, 86 },
    { "Coarse", 44, 366, 86 },
    { "Osc2 Coarse", 146, 366, 86 },
    { "Noise", 248, 366, 86 },
    { "Fine", 44, 455, 86 },
    { "Osc2 Fine", 146, 455, 86 },
    { "Unison", 248, 455, 86 },
    { "Type", 44, 530, 86 },
    { "Detune", 171, 544, 52 },

    // Filter.
    { "CUTOFF", 437, 246, 110, CaptionPlace::fixed, nullptr, CaptionStyle::cutoff },
    { "Reso", 460, 346, 64 },
    { "EnvAmt", 398, 437, 86 },
    { "Key Trk", 500, 437, 86 },
    { "Overd", 398, 554, 86 },
    { "Drive", 500, 554, 86 },

    // Filter envelope, then amplifier envelope.
    { "Attack", 650, 200, 90 },
    { "Decay", 650, 302, 90 },
    { "Sustain", 650, 404, 90 },
    { "Release", 650, 506, 90 },
    { "Pitch", 650, 608, 90 },
    { "Attack", 804, 200, 90 },
    { "Decay", 804, 302, 90 },
    { "Sustain", 804, 404, 90 },
    { "Release", 804, 506, 90 },
    { "Gain", 804, 608, 90 },

    // LFO and sub boost.
    { "Rate", 958, 289, 86, CaptionPlace::fixed, "Div" },
    { "Depth", 1060, 289, 86 },
    { "Filter", 958, 378, 86 },
    { "Pitch", 1060, 378, 86 },
    { "Amp", 1020, 467, 64 },
    { "Sub Boost", 958, 556, 86 },
    { "Sub Freq", 1060, 556, 86 },

    // Mixer.
    { "Width", 1210, 200, 0, CaptionPlace::mixerLeft },
    { "Spread", 1226, 200, 0, CaptionPlace::mixerRight },
    { "Glide", 1210, 348, 0, CaptionPlace::mixerLeft },
    { "Drift", 1226, 348, 0, CaptionPlace::mixerRight },
    { "Vol", 1210, 496, 0, CaptionPlace::mixerLeft },
    { "Limit", 1226, 496, 0, CaptionPlace::mixerRight },

    // Note repeat.
    { "Oct", 278, 728, 48, CaptionPlace::noteRepeat },
    { "Gate", 332, 728, 48, CaptionPlace::noteRepeat },
} };

/** The caption's area in a window of width W. */
inline juce::Rectangle<float> captionArea (const Caption& c, int windowWidth) noexcept
{
    const int panel = (windowWidth - 96) / 3;
    const int column = (windowWidth - 1270) / 2;
    int x = c.x;
    int width = c.width;

    switch (c.place)
    {
        case CaptionPlace::mixerLeft:   width = column; break;
        case CaptionPlace::mixerRight:  x += column; width = column; break;
        case CaptionPlace::noteRepeat:  x += 2 * panel; break;
        case CaptionPlace::fixed:       break;
    }

    return { (float) x, (float) c.y, (float) width, c.style == CaptionStyle::cutoff ? 16.0f : 14.0f };
}
