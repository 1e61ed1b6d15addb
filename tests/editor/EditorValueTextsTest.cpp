// The texts the knobs show for their values, and the LFO's SYNC switch that
// swaps the rate knob for the division knob in the same place.
#include "../TestHelpers.h"
#include "EditorFixture.h"
#include "GuiTestHelpers.h"

#include <thread>

namespace quoril::test
{
namespace
{
    using Access = EditorTestAccess;
    using Editor = VH_QuorilAudioProcessorEditor;

    struct TextCase
    {
        double value;
        const char* text;
    };

    void expectTexts (juce::Slider& knob, std::initializer_list<TextCase> cases)
    {
        for (const auto& c : cases)
            EXPECT_EQ (knob.getTextFromValue (c.value), juce::String (c.text)) << "value " << c.value;
    }

    /** The caption under the LFO's rate and division knobs, as the window paints it. */
    juce::Image rateCaption (Editor& editor)
    {
        juce::Image image (juce::Image::ARGB, 86, 14, true);
        juce::Graphics g (image);
        g.setOrigin (-958, -289);
        editor.paint (g);
        return image;
    }

    bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }
} // namespace

class EditorValueTexts : public EditorFixture
{
protected:
    void setSync (bool on) { setPlain (*processor, "lfo_sync", on ? 1.0f : 0.0f); }

    /** Which of the two knobs in the LFO's rate place is seen: true for the division knob. */
    void expectDivisionShown (bool division)
    {
        auto& e = *editor;
        EXPECT_EQ (Access::lfoSyncButton (e).getToggleState(), division);
        EXPECT_EQ (Access::lfoDivisionKnob (e).isVisible(), division);
        EXPECT_EQ (Access::lfoRateKnob (e).isVisible(), ! division);
    }
};

TEST_F (EditorValueTexts, CutoffShowsHertzBelowOneKilohertzAndKilohertzFromThere)
{
    auto& e = openEditor();
    expectTexts (Access::cutoffKnob (e), { { 20.0, "20 Hz" }, { 999.9, "999 Hz" }, { 1000.0, "1.0 kHz" },
                                           { 1234.5, "1.2 kHz" }, { 8000.0, "8.0 kHz" }, { 20000.0, "20.0 kHz" } });
}

TEST_F (EditorValueTexts, DivisionShowsItsNameAndStaysInsideTheTable)
{
    auto& e = openEditor();
    expectTexts (Access::lfoDivisionKnob (e), { { -1.0, "OFF" }, { 0.0, "OFF" }, { 3.0, "1/4" }, { 9.0, "1/4." },
                                                { 12.0, "1/4T" }, { 14.0, "1/16T" }, { 15.0, "1/16T" },
                                                { std::nan (""), "OFF" } });
}

TEST_F (EditorValueTexts, OtherKnobsShowTheirParametersOwnTexts)
{
    auto& e = openEditor();
    expectTexts (Access::lfoRateKnob (e), { { 3.0, "3.00" } });
    expectTexts (Access::ampAttackKnob (e), { { 0.005, "0.005" } });
    expectTexts (Access::osc1LevelKnob (e), { { 0.5, "0.5000000" } });
    expectTexts (Access::unisonDetuneKnob (e), { { 15.0, "15.0" } });
    expectTexts (Access::unisonKnob (e), { { 2.0, "2" } });
    expectTexts (Access::subFreqKnob (e), { { 0.0, "20 Hz" }, { 3.0, "100 Hz" } });
    expectTexts (Access::masterTuneKnob (e), { { 0.0, "0.0 ct" } });   // the suffix outlives the attachment
}

TEST_F (EditorValueTexts, PresetAndInitTurningSyncOffBringBackTheRateKnob)
{
    openEditor();

    setSync (true);
    processor->loadFactoryPreset (4);      // every factory preset turns sync off
    expectDivisionShown (false);

    setSync (true);
    resetToDefaults (*processor);          // as INIT does: sync is off by default
    expectDivisionShown (false);
}

TEST_F (EditorValueTexts, SyncFollowsAutomationFromAnotherThread)
{
    openEditor();
    std::thread host ([this] { setSync (true); });
    host.join();

    // The attachment hands the change to the message thread.
    EXPECT_TRUE (gui::pumpUntil ([this] { return Access::lfoDivisionKnob (*editor).isVisible(); }));
    expectDivisionShown (true);
}

TEST_F (EditorValueTexts, CaptionUnderTheRatePlaceFollowsTheSwitch)
{
    auto& e = openEditor();
    const auto rate = rateCaption (e);

    setSync (true);
    const auto division = rateCaption (e);
    EXPECT_FALSE (samePixels (rate, division));

    setSync (false);
    EXPECT_TRUE (samePixels (rate, rateCaption (e)));
}

} // namespace quoril::test
