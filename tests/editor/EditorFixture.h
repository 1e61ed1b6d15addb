/*
    A processor with a user preset folder of its own (empty, deleted afterwards)
    and, on request, an editor opened on it: the starting point of the editor tests.
*/
#pragma once

#include "EditorTestAccess.h"
#include "TemporaryFolders.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <memory>

namespace quoril::test
{

class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A folder named at random: the tests run as parallel processes, and a
        // "next free name" would hand two of them the same folder.
        presetFolder = temporaryFolder.get();
        ASSERT_TRUE (presetFolder.isDirectory());
        processor = std::make_unique<VH_QuorilAudioProcessor>();
        processor->getPresetManager().setUserPresetFolder (presetFolder);
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    /** Opens a new editor on the processor (closing any open one first). */
    VH_QuorilAudioProcessorEditor& openEditor()
    {
        editor.reset();
        editor.reset (dynamic_cast<VH_QuorilAudioProcessorEditor*> (processor->createEditor()));
        return *editor;
    }

    /** Writes a user preset file with this name through the processor. */
    void saveUserPreset (const juce::String& name) { processor->saveUserPreset (name, {}); }

    TemporaryFolder temporaryFolder { "quoril-editor-test" };
    juce::File presetFolder;
    std::unique_ptr<VH_QuorilAudioProcessor> processor;
    std::unique_ptr<VH_QuorilAudioProcessorEditor> editor;
};

} // namespace quoril::test
