// placeholder until the widgets branch lands
#pragma once
#include <juce_gui_basics/juce_gui_basics.h>
class VHPKnob : public juce::Slider { public: VHPKnob() { setWantsKeyboardFocus (true); } };
inline void applyKnobStyle (juce::Slider& s) { s.setSliderStyle (juce::Slider::RotaryVerticalDrag); s.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0); }
