// A factory preset chosen in the plug-in's window, as a DAW user would: the built
// bundle loaded through the framework's VST3 hosting, its editor on screen, a
// click on ">" in the plug-in's own window, a key held meanwhile.
#include "HostedPluginOnScreen.h"
#include "host/EditorWindow.h"

using namespace quoril::host;

namespace
{
// Where ">" sits in the window (its centre, at a host scale of 1).
const juce::Point<int> nextPresetButton { 652, 85 };

class HostPresetsOnScreen : public quoril::test::HostedPluginOnScreen
{
protected:
    void SetUp() override
    {
        HostedPluginOnScreen::SetUp();

        if (IsSkipped() || HasFatalFailure())
            return;

        plugin->enableAllBuses();
        plugin->setRateAndBufferSizeDetails (sampleRate, blockSize);
        plugin->prepareToPlay (sampleRate, blockSize);
    }

    void TearDown() override
    {
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    /** Renders one block (on this thread, as an offline host does) and returns its peak. */
    float renderBlock (const juce::MidiBuffer& midi = {})
    {
        juce::AudioBuffer<float> block (std::max (2, plugin->getTotalNumOutputChannels()), blockSize);
        block.clear();
        juce::MidiBuffer events (midi);
        plugin->processBlock (block, events);
        return block.getMagnitude (0, blockSize);
    }

    /** The plug-in's own state inside the one the host saves: the host keeps the
        plug-in's block, base64-encoded, in its "IComponent" element. */
    std::unique_ptr<juce::XmlElement> savedPluginState()
    {
        juce::MemoryBlock hostState;
        plugin->getStateInformation (hostState);
        const auto host = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());

        if (host == nullptr || host->getChildByName ("IComponent") == nullptr)
            return {};

        juce::MemoryBlock component;
        component.fromBase64Encoding (host->getChildByName ("IComponent")->getAllSubText());
        return juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
    }
};
} // namespace

TEST_F (HostPresetsOnScreen, APresetChosenInTheWindowIsHeardInTheNextBlockAndSavedByTheHost)
{
    // The first preset with no sustain: once its quick decay is over, the held key is silent.
    ASSERT_TRUE (setParameterFromText (*plugin, "amp_sustain", "0"));
    ASSERT_TRUE (setParameterFromText (*plugin, "amp_decay", "0.01"));

    EditorWindow window (*plugin);
    ASSERT_TRUE (window.isOpen());

    juce::MidiBuffer keyDown;
    keyDown.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0);
    EXPECT_GT (renderBlock (keyDown), 0.01f);

    for (int i = 0; i < 40; ++i)
        renderBlock();

    ASSERT_LT (renderBlock(), 1.0e-4f);

    // ">" selects the box's next item, "Sub Bass", which loads through the box's
    // notification; its sustain is full.
    auto* sustain = findParameter (*plugin, "amp_sustain");
    ASSERT_NE (sustain, nullptr);
    ASSERT_TRUE (window.click (nextPresetButton));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return sustain->getValue() == 1.0f; }, 5000));
    runMessageLoop (20);

    // The key, still held, sounds with the new preset from the next block on.
    EXPECT_GT (renderBlock(), 0.01f);
    EXPECT_GT (renderBlock(), 0.01f);

    // The host's saved state names it.
    const auto state = savedPluginState();
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getStringAttribute ("currentPresetIndex"), "1");
    EXPECT_EQ (state->getStringAttribute ("currentPresetName"), "Sub Bass");
}
