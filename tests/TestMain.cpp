// GoogleTest entry point: the framework's message machinery must exist before
// any processor (its parameter tree runs a timer) or hosted plug-in is made.
#include "XDisplaySetup.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Before the framework's first connection to the X server.
    quoril::test::prepareXDisplayForTests();

    // Counted as a stand-alone application, the framework installs its own X error
    // handlers, which log an error instead of ending the process.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };

    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
