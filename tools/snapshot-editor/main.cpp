/*
    quoril-snapshot-editor: opens the plug-in's window in-process on a new
    processor (its factory state, no user presets) and writes a picture of it.

      quoril-snapshot-editor <out.png> [scale percent, default 100]

    Needs no window on screen; tools/snapshot-editor.sh runs it under a virtual
    X server and writes docs/editor.png.
*/
#include "processor/PluginProcessor.h"

#include <iostream>
#include <memory>

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: quoril-snapshot-editor <out.png> [scale percent]" << std::endl;
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;

    const auto out = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const auto percent = argc > 2 ? juce::String (argv[2]).getIntValue() : 100;

    if (percent < 25 || percent > 400)
    {
        std::cerr << "quoril-snapshot-editor: the scale must lie between 25 and 400 percent" << std::endl;
        return 2;
    }

    // The picture shows the factory state, whatever presets the user has saved.
    VH_QuorilAudioProcessor processor;
    processor.getPresetManager().setUserPresetFolder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                       .getNonexistentChildFile ("quoril-snapshot", "", false));

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, (float) percent / 100.0f);
    editor.reset();

    if (! out.getParentDirectory().createDirectory() || (out.exists() && ! out.deleteFile()))
    {
        std::cerr << "quoril-snapshot-editor: cannot write " << out.getFullPathName() << std::endl;
        return 1;
    }

    juce::FileOutputStream stream (out);

    if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, stream))
    {
        std::cerr << "quoril-snapshot-editor: cannot write " << out.getFullPathName() << std::endl;
        return 1;
    }

    std::cout << out.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")" << std::endl;
    return 0;
}
