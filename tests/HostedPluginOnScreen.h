/*
    The starting point of the host-level window tests: the built bundle loaded
    through the framework's VST3 hosting (48 kHz, 512-sample blocks), with the X
    server's pointer and focus reset. Skips without an X display.
*/
#pragma once

#include "XDisplaySetup.h"
#include "host/PluginHost.h"

#include <gtest/gtest.h>

namespace quoril::test
{

class HostedPluginOnScreen : public ::testing::Test
{
protected:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    void SetUp() override
    {
        if (! hasXDisplay())
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";

        resetXPointerAndFocus();

        juce::String error;
        plugin = host::loadPlugin (juce::File (QUORIL_BUNDLE_PATH), sampleRate, blockSize, error);
        ASSERT_NE (plugin, nullptr) << error;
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

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

} // namespace quoril::test
