/*
    The built bundle loaded through the framework's VST3 hosting, ready for its
    editor to be shown on the (virtual) X server: the start of the tests that open
    the plug-in's window as a DAW does. Suites using it end in "OnScreen".
*/
#pragma once

#include "XDisplaySetup.h"
#include "host/EditorWindow.h"
#include "host/PluginHost.h"

#include <gtest/gtest.h>

namespace quoril::test
{

class HostEditorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! hasXDisplay())
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";

        resetXPointerAndFocus();

        juce::String error;
        plugin = quoril::host::loadPlugin (juce::File (QUORIL_BUNDLE_PATH), 48000.0, 512, error);
        ASSERT_NE (plugin, nullptr) << error;
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

} // namespace quoril::test
