// placeholder until the widgets branch lands
#pragma once
#include <juce_gui_basics/juce_gui_basics.h>
class VHPKnobLAF : public juce::LookAndFeel_V4 { public: juce::Colour accentColour { 0xFF00FF66 }; };
