// GoogleTest entry point: the framework's message machinery must exist before
// any processor (its parameter tree runs a timer) or hosted plug-in is made.
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
