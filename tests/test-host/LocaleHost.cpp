/*
    A host whose process locale another host or plug-in has set before the
    bundle loads: the host-level locale tests run it once for each step of their
    table, in a process of its own, since a locale is the whole process's.

        QuorilLocaleHost <locale> <step>...

    The locale: "classic" (left as a process starts), "comma-facet" (a global C++
    locale whose numbers have a comma decimal and '.' grouping, made from the
    classic one with a numpunct facet, as a plug-in may install in its
    constructor; the C locale stays), or "c-locale=<name>" (setlocale (LC_ALL,
    <name>) alone, for a system locale with a comma decimal; exits with 77 when
    it cannot be set or has no comma decimal).

    The steps run in order on one instance of the bundle, loaded through the
    framework's VST3 hosting at 48 kHz:
        sound              every parameter set to the tests' reference sound
        restore=<file>     the host's state read from a file
        save=<file>        the host's state written to a file
        save-preset        SAVE in the plug-in's window, under the name it offers
        load-preset        "<" in the plug-in's window from the first factory
                           preset: the last user preset of the folder
        values=<file>      a line for each of the 125 parameters: its name, its
                           value, the value its text reads back as (both as
                           float bit patterns), its text and the read-back
                           value's text, apart by tabs
        render=<file>      the tests' phrase rendered offline (raw 32-bit floats,
                           the channels one after another)
    User presets live in $HOME's presets folder. Numbers in the files this host
    writes are integers and hexadecimal bit patterns, which no locale changes.
*/
#include "CommaDecimal.h"
#include "XDisplaySetup.h"
#include "quoril-host/PluginHost.h"
#include "test-host/EditorWindow.h"

#include <clocale>
#include <cmath>
#include <cstring>
#include <iostream>
#include <langinfo.h>

using namespace quoril::host;

// With LOCPATH set, glibc's setlocale keeps the locale path it built for the life
// of the process: not a leak of ours, so the leak checker of a sanitizer build
// passes over it.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:__argz_add_sep\n";
}

namespace
{
constexpr int numOwnParameters = 125;
constexpr int exitUnavailable = 77;

// Where SAVE and "<" sit in the plug-in's window (their centres, at a host scale of 1).
const juce::Point<int> saveButton { 700, 85 };
const juce::Point<int> previousPresetButton { 52, 85 };

bool installLocale (const std::string& which)
{
    if (which == "classic")
        return true;

    if (which == "comma-facet")
    {
        std::locale::global (quoril::test::commaDecimalLocale());
        return true;
    }

    const std::string prefix = "c-locale=";

    if (which.rfind (prefix, 0) == 0)
    {
        const auto name = which.substr (prefix.size());

        if (std::setlocale (LC_ALL, name.c_str()) == nullptr)
        {
            std::cerr << "the C locale " << name << " is not installed\n";
            std::exit (exitUnavailable);
        }

        if (std::strcmp (nl_langinfo (RADIXCHAR), ",") != 0)
        {
            std::cerr << "the C locale " << name << " has no comma decimal\n";
            std::exit (exitUnavailable);
        }

        return true;
    }

    std::cerr << "unknown locale: " << which << "\n";
    return false;
}

juce::String bitsOf (float value)
{
    juce::uint32 bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    return juce::String::toHexString ((int) bits).paddedLeft ('0', 8);
}

/** The reference sound: every parameter away from its default, at values whose
    text has many digits, a thousands group, or an exponent; nothing random in it
    (no drift, noise, sample-and-hold or random arpeggio), so that two renders of it
    are the same sample for sample. */
void setReferenceSound (juce::AudioPluginInstance& plugin)
{
    for (int i = 0; i < numOwnParameters; ++i)
    {
        const auto spread = std::fmod (0.1234 + 0.6180339887 * (i + 1), 1.0);
        plugin.getParameters()[i]->setValueNotifyingHost ((float) spread);
    }

    const std::pair<const char*, const char*> texts[] = {
        { "filter_cutoff", "1234.5" },   { "amp_attack", "0.005" },   { "delay_time", "1987.654321" },
        { "drift", "0.0005" },           { "noise_level", "0.000004" }, { "lfo_wave", "Sine" },
        { "step_arp_direction", "1" },   { "master_vol", "-3.5" },    { "osc1_level", "0.75" },
        { "amp_sustain", "0.6" },        { "step_arp_on", "Off" },
    };

    for (const auto& [id, text] : texts)
        if (! setParameterFromText (plugin, id, text))
            std::cerr << "no parameter " << id << "\n";

    runMessageLoop (20);
}

bool writeValues (juce::AudioPluginInstance& plugin, const juce::File& file)
{
    juce::StringArray lines;

    for (int i = 0; i < numOwnParameters; ++i)
    {
        auto* parameter = plugin.getParameters()[i];
        const auto value = parameter->getValue();
        const auto text = parameter->getText (value, 1024);
        const auto readBack = parameter->getValueForText (text);

        lines.add (parameter->getName (64) + "\t" + bitsOf (value) + "\t" + bitsOf (readBack) + "\t" + text + "\t"
                   + parameter->getText (readBack, 1024));
    }

    return file.replaceWithText (lines.joinIntoString ("\n") + "\n");
}

bool writeRender (juce::AudioPluginInstance& plugin, const juce::File& file)
{
    RenderOptions options;
    options.tailSeconds = 0.5;
    const auto audio = render (plugin, demoPhrase(), options);

    juce::MemoryBlock data;

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        data.append (audio.getReadPointer (channel), (size_t) audio.getNumSamples() * sizeof (float));

    return file.replaceWithData (data.getData(), data.getSize());
}

juce::File userPresetFolder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile (".config/VARNHOLTPLUGINS/QUORIL/Presets");
}

bool savePresetInTheWindow (juce::AudioPluginInstance& plugin)
{
    const auto before = userPresetFolder().findChildFiles (juce::File::findFiles, false, "*.xml").size();

    EditorWindow window (plugin);

    if (! window.isOpen())
        return false;

    // SAVE opens a dialog with the sound's name in its name field, which has the
    // keys; tab goes on to its "Save" button, which return presses.
    if (! window.click (saveButton))
        return false;

    runMessageLoop (300);

    for (const auto* key : { "Tab", "Return" })
        if (! window.userKey (key))
            return false;

    return runMessageLoopUntil ([&]
    {
        return userPresetFolder().findChildFiles (juce::File::findFiles, false, "*.xml").size() > before;
    }, 5000);
}

bool loadPresetInTheWindow (juce::AudioPluginInstance& plugin)
{
    std::vector<float> before;

    for (int i = 0; i < numOwnParameters; ++i)
        before.push_back (plugin.getParameters()[i]->getValue());

    EditorWindow window (plugin);

    if (! window.isOpen() || ! window.click (previousPresetButton))
        return false;

    const auto changed = runMessageLoopUntil ([&]
    {
        for (int i = 0; i < numOwnParameters; ++i)
            if (plugin.getParameters()[i]->getValue() != before[(size_t) i])
                return true;

        return false;
    }, 5000);

    runMessageLoop (50);
    return changed;
}

bool runStep (juce::AudioPluginInstance& plugin, const juce::String& step)
{
    const auto name = step.upToFirstOccurrenceOf ("=", false, false);
    const juce::File file (step.fromFirstOccurrenceOf ("=", false, false));

    if (name == "sound")        { setReferenceSound (plugin); return true; }
    if (name == "restore")      { const auto ok = restoreState (plugin, file); runMessageLoop (50); return ok; }
    if (name == "save")         return saveState (plugin, file);
    if (name == "save-preset")  return savePresetInTheWindow (plugin);
    if (name == "load-preset")  return loadPresetInTheWindow (plugin);
    if (name == "values")       return writeValues (plugin, file);
    if (name == "render")       return writeRender (plugin, file);

    std::cerr << "unknown step: " << step << "\n";
    return false;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2 || ! installLocale (argv[1]))
        return 2;

    quoril::test::prepareXDisplayForTests();
    quoril::test::resetXPointerAndFocus();

    // Counted as a stand-alone application, the framework installs its own X error
    // handlers, which log an error instead of ending the process.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI juce;

    juce::String error;
    auto plugin = loadPlugin (juce::File (QUORIL_BUNDLE_PATH), 48000.0, 512, error);

    if (plugin == nullptr)
    {
        std::cerr << error << "\n";
        return 1;
    }

    for (int i = 2; i < argc; ++i)
    {
        if (! runStep (*plugin, argv[i]))
        {
            std::cerr << "step failed: " << argv[i] << "\n";
            return 1;
        }
    }

    return 0;
}
