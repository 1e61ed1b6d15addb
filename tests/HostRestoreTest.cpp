// What a DAW sees of the parameters after it restores a saved state: loaded
// through the framework's VST3 hosting from the built bundle, never linked.
#include "host/PluginHost.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quoril::host;

namespace
{
constexpr int numParameters = 125;  // ours come first; the wrapper's own follow

std::unique_ptr<juce::AudioPluginInstance> load()
{
    juce::String error;
    auto plugin = loadPlugin (juce::File (QUORIL_BUNDLE_PATH), 48000.0, 512, error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

// Every parameter at a random normalised value, as automation or a host's generic
// sliders leave them: switches and choices at values between their steps.
void setRandomValues (juce::AudioPluginInstance& plugin, juce::int64 seed)
{
    juce::Random random (seed);

    for (int i = 0; i < numParameters; ++i)
        plugin.getParameters()[i]->setValueNotifyingHost (random.nextFloat());

    runMessageLoop (20);
}

juce::MemoryBlock stateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    return state;
}

void restore (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state)
{
    plugin.setStateInformation (state.getData(), (int) state.getSize());
    runMessageLoop (50);
}

std::vector<float> hostValues (juce::AudioPluginInstance& plugin)
{
    std::vector<float> values;

    for (int i = 0; i < numParameters; ++i)
        values.push_back (plugin.getParameters()[i]->getValue());

    return values;
}

juce::String nameOf (juce::AudioPluginInstance& plugin, int index)
{
    return plugin.getParameters()[index]->getName (64);
}
} // namespace

TEST (HostRestore, EveryValueTheHostSeesIsTheSavedOneWhateverItHeldBefore)
{
    for (const juce::int64 seed : { 1, 2, 3, 4, 5 })
    {
        SCOPED_TRACE ("seed " + juce::String (seed));

        auto source = load();
        ASSERT_NE (source, nullptr);
        setRandomValues (*source, seed);
        const auto saved = stateOf (*source);

        // The saved values as a host sees them after restoring into a fresh instance,
        // where every parameter starts from its exact default.
        auto fresh = load();
        ASSERT_NE (fresh, nullptr);
        restore (*fresh, saved);
        const auto expected = hostValues (*fresh);

        // The same state restored over other values, between the steps of every switch and choice.
        setRandomValues (*source, seed + 100);
        restore (*source, saved);
        const auto seen = hostValues (*source);

        for (int i = 0; i < numParameters; ++i)
        {
            EXPECT_EQ (seen[(size_t) i], expected[(size_t) i]) << nameOf (*source, i);

            // A switch or a choice sits on one of its steps.
            auto* parameter = source->getParameters()[i];
            if (parameter->isDiscrete() && parameter->getNumSteps() > 1)
            {
                const auto step = seen[(size_t) i] * (float) (parameter->getNumSteps() - 1);
                EXPECT_NEAR (step, std::round (step), 1.0e-4f) << nameOf (*source, i);
            }
        }

        // Saving again gives the same values back.
        auto again = load();
        ASSERT_NE (again, nullptr);
        restore (*again, stateOf (*source));
        EXPECT_EQ (hostValues (*again), expected);
    }
}
