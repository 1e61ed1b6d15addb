/*
    The starting point of the host-level window tests: the built bundle loaded
    through the framework's VST3 hosting (48 kHz, 512-sample blocks), with the X
    server's pointer and focus reset. Skips without an X display, and without a
    window manager where the suite needs one. What the suites ask of the plug-in
    as a host sees it (its saved preset, blocks rendered on the message thread, a
    home folder for user presets) is here too.
*/
#pragma once

#include "TemporaryFolders.h"
#include "XDisplaySetup.h"
#include "quoril-host/PluginHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace quoril::test
{

class HostedPluginOnScreen : public ::testing::Test
{
protected:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    enum class Needs
    {
        aDisplay,
        aWindowManager,       // skips on a server without one
        blocksRenderedHere    // prepared for renderBlock before each test
    };

    explicit HostedPluginOnScreen (Needs needsToUse = Needs::aDisplay) : needs (needsToUse) {}

    void SetUp() override
    {
        if (! hasXDisplay())
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";

        if (needs == Needs::aWindowManager && ! hasWindowManager())
            GTEST_SKIP() << "needs a window manager (run through tests/with-window-manager.sh)";

        resetXPointerAndFocus();

        juce::String error;
        plugin = host::loadPlugin (juce::File (QUORIL_BUNDLE_PATH), sampleRate, blockSize, error);
        ASSERT_NE (plugin, nullptr) << error;

        if (needs == Needs::blocksRenderedHere)
            prepareToRenderHere();
    }

    void TearDown() override
    {
        if (preparedHere && plugin != nullptr)
            plugin->releaseResources();
    }

    /** Prepares the plug-in for renderBlock, as an offline host does; its
        resources are released after the test. */
    void prepareToRenderHere()
    {
        plugin->enableAllBuses();
        plugin->setRateAndBufferSizeDetails (sampleRate, blockSize);
        plugin->prepareToPlay (sampleRate, blockSize);
        preparedHere = true;
    }

    /** Renders one block on this thread (after prepareToRenderHere) and returns its peak. */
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

    /** The current preset's name as the host's saved state gives it. */
    juce::String savedPresetName()
    {
        const auto state = savedPluginState();
        return state != nullptr ? state->getStringAttribute ("currentPresetName") : juce::String();
    }

    /** The current preset as the host saves it: "index name". */
    juce::String savedPreset()
    {
        const auto state = savedPluginState();
        return state == nullptr ? juce::String ("no state")
                                : state->getStringAttribute ("currentPresetIndex") + " "
                                      + state->getStringAttribute ("currentPresetName");
    }

    /** Gives the test a home folder of its own, removed after it, and returns the
        plug-in's user preset folder in it (not created). */
    juce::File userPresetFolderInAHomeOfItsOwn (const juce::String& prefix)
    {
        sandbox.emplace (prefix);
        home.emplace (sandbox->get());
        return sandbox->getChildFile (".config/VARNHOLTPLUGINS/QUORIL/Presets");
    }

    std::optional<TemporaryFolder> sandbox;
    std::optional<ScopedHome> home;
    std::unique_ptr<juce::AudioPluginInstance> plugin;

private:
    const Needs needs;
    bool preparedHere = false;
};

} // namespace quoril::test
