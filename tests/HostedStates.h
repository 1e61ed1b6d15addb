// The bundle loaded through the framework's VST3 hosting, and the states a host
// keeps for it: the host's own XML around the component's state, which is what
// the bundle's wrapper reads and writes.
#pragma once

#include "quoril-host/PluginHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace quoril::test
{
inline constexpr int numHostParameters = 125;  // ours come first; the wrapper's own follow

inline juce::File builtBundle() { return juce::File (QUORIL_BUNDLE_PATH); }

inline std::unique_ptr<juce::AudioPluginInstance> loadBundle (double rate = 48000.0, int block = 512)
{
    juce::String error;
    auto plugin = host::loadPlugin (builtBundle(), rate, block, error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

/** The state a host keeps for a VST3 plug-in, with this component state: the host
    keeps it as Base64 in its own XML and hands those bytes, unchanged, to the
    component on a restore. */
inline juce::MemoryBlock hostStateHolding (const juce::MemoryBlock& componentState)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    return block;
}

/** The component's state inside a state the host keeps: what the bundle wrote. */
inline juce::MemoryBlock componentStateIn (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock component;
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    EXPECT_NE (xml, nullptr);

    if (const auto* child = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr)
        EXPECT_TRUE (component.fromBase64Encoding (child->getAllSubText()));

    return component;
}

/** Our 125 values as the host sees them. */
inline std::vector<float> hostValues (juce::AudioPluginInstance& plugin)
{
    std::vector<float> values;

    for (int i = 0; i < numHostParameters; ++i)
        values.push_back (plugin.getParameters()[i]->getValue());

    return values;
}

/** Every value a host restores: ours, then the wrapper's bypass. */
inline std::vector<float> hostValuesWithBypass (juce::AudioPluginInstance& plugin)
{
    auto values = hostValues (plugin);
    auto* bypass = plugin.getBypassParameter();
    EXPECT_NE (bypass, nullptr);
    values.push_back (bypass != nullptr ? bypass->getValue() : -1.0f);
    return values;
}
} // namespace quoril::test
