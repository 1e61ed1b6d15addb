/*
    quoril-host: loads a VST3 bundle the way a DAW does and plays it offline.

      quoril-host describe <bundle>
      quoril-host render <bundle> --out <file.wav> [options]

    Options for render:
      --midi <file.mid>      play a standard MIDI file instead of the built-in phrase
      --rate <hz>            sample rate (default 48000)
      --block <samples>      block size (default 512)
      --bpm <tempo>          host tempo (default 120)
      --playing              run the host transport while rendering
      --tail <seconds>       time rendered after the last event (default 1)
      --set <id>=<text>      set a parameter from its display text (repeatable)
      --state-in <file>      restore a saved state before rendering
      --state-out <file>     save the state after rendering
*/
#include "PluginHost.h"

#include <iostream>

namespace
{
    // Prints the message to stderr with the tool's prefix and returns exit code 1, so callers can
    // return its result directly.
    int fail (const juce::String& message)
    {
        std::cerr << "quoril-host: " << message << std::endl;
        return 1;
    }

    // A relative path is resolved against the working directory, while an absolute path is kept as
    // it is.
    juce::File absoluteFile (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    int describe (const juce::File& bundle)
    {
        const auto descriptions = quoril::host::describeBundle (bundle);

        if (descriptions.isEmpty())
            return fail ("no VST3 plug-in in " + bundle.getFullPathName());

        for (auto* d : descriptions)
        {
            std::cout << "name:         " << d->name << "\n"
                      << "manufacturer: " << d->manufacturerName << "\n"
                      << "version:      " << d->version << "\n"
                      << "category:     " << d->category << "\n"
                      << "instrument:   " << (d->isInstrument ? "yes" : "no") << "\n"
                      << "inputs:       " << d->numInputChannels << "\n"
                      << "outputs:      " << d->numOutputChannels << "\n"
                      << "identifier:   " << d->createIdentifierString() << "\n";
        }

        juce::String error;
        // An instance is needed to list parameters, which descriptions don't carry; 48000 Hz and
        // 512 samples match the render defaults.
        auto plugin = quoril::host::loadPlugin (bundle, 48000.0, 512, error);

        if (plugin == nullptr)
            return fail (error);

        int shown = 0;

        for (auto* p : plugin->getParameters())
        {
            // Only automatable parameters are listed and counted. The number shown is the
            // parameter's index, not the id text that --set takes.
            if (! p->isAutomatable())
                continue;

            // Names are cut at 64 characters and padded to 18 so values line up; longer names push
            // the value right.
            std::cout << juce::String (p->getParameterIndex()).paddedLeft (' ', 4) << "  "
                      << p->getName (64).paddedRight (' ', 18) << " " << p->getCurrentValueAsText() << "\n";
            ++shown;
        }

        std::cout << shown << " automatable parameters" << std::endl;
        return 0;
    }

    int renderCommand (const juce::File& bundle, const juce::StringArray& args)
    {
        quoril::host::RenderOptions options;
        juce::File out, midiFile, stateIn, stateOut;
        juce::StringArray settings;

        for (int i = 0; i < args.size(); ++i)
        {
            const auto& a = args[i];
            // next consumes the following argument by advancing i. An option given last gets an
            // empty string: numbers read it as 0, and paths resolve it to the working directory.
            const auto next = [&] { return i + 1 < args.size() ? args[++i] : juce::String(); };

            // Options may come in any order. A repeated option replaces the earlier value, except
            // --set, which collects each entry.
            if (a == "--out")             out = absoluteFile (next());
            else if (a == "--midi")       midiFile = absoluteFile (next());
            else if (a == "--rate")       options.sampleRate = next().getDoubleValue();
            else if (a == "--block")      options.blockSize = next().getIntValue();
            else if (a == "--bpm")        options.bpm = next().getDoubleValue();
            else if (a == "--playing")    options.playing = true;
            else if (a == "--tail")       options.tailSeconds = next().getDoubleValue();
            else if (a == "--set")        settings.add (next());
            else if (a == "--state-in")   stateIn = absoluteFile (next());
            else if (a == "--state-out")  stateOut = absoluteFile (next());
            else return fail ("unknown option " + a);
        }

        // A default File is the empty path, so this checks whether --out was given.
        if (out == juce::File())
            return fail ("render needs --out <file.wav>");
        // The negated form also rejects NaN, which fails every comparison.
        if (! (options.sampleRate >= 8000.0 && options.sampleRate <= 768000.0))
            return fail ("the sample rate must lie between 8000 and 768000 Hz");
        if (options.blockSize < 1 || options.blockSize > 65536)
            return fail ("the block size must lie between 1 and 65536");
        if (! (options.bpm > 0.0 && options.bpm < 1000.0))
            return fail ("the tempo must lie between 0 and 1000 bpm");

        juce::String error;
        auto plugin = quoril::host::loadPlugin (bundle, options.sampleRate, options.blockSize, error);

        if (plugin == nullptr)
            return fail (error);

        // State is restored before the --set entries, so the settings override the restored
        // values.
        if (stateIn != juce::File() && ! quoril::host::restoreState (*plugin, stateIn))
            return fail ("can't read the state file " + stateIn.getFullPathName());

        for (const auto& s : settings)
        {
            // Text before the first '=' is the id and the rest is the display text, both trimmed.
            // An entry without '=' gives the whole entry as id and an empty text.
            const auto id = s.upToFirstOccurrenceOf ("=", false, false).trim();
            const auto text = s.fromFirstOccurrenceOf ("=", false, false).trim();

            // Only an unknown id fails; text the parameter can't parse is still applied.
            if (! quoril::host::setParameterFromText (*plugin, id, text))
                return fail ("no parameter with the id " + id);
        }

        auto sequence = quoril::host::demoPhrase();

        if (midiFile != juce::File())
        {
            sequence = quoril::host::readMidiFile (midiFile, error);

            if (error.isNotEmpty())
                return fail (error);
        }

        const auto audio = quoril::host::render (*plugin, sequence, options);

        if (! quoril::host::writeWav (out, audio, options.sampleRate, error))
            return fail (error);

        // State is saved after rendering, so it includes anything the plug-in changed while
        // playing.
        if (stateOut != juce::File() && ! quoril::host::saveState (*plugin, stateOut))
            return fail ("can't write the state file " + stateOut.getFullPathName());

        const auto levels = quoril::host::measure (audio);
        // Silence maps to the -150 dB floor instead of minus infinity, shown with one decimal
        // place.
        const auto dB = [] (float gain) { return juce::String (juce::Decibels::gainToDecibels (gain, -150.0f), 1) + " dBFS"; };

        // Duration is samples over rate: the 4.5 s demo phrase plus a 1 s tail at 48000 Hz gives
        // 264000 samples, shown as 5.50 s.
        std::cout << "wrote " << out.getFullPathName() << "\n"
                  << "  " << juce::String (audio.getNumSamples() / options.sampleRate, 2) << " s at "
                  << options.sampleRate << " Hz, block " << options.blockSize << "\n"
                  << "  peak " << juce::String (levels.peak, 4) << " (" << dB (levels.peak) << "), rms "
                  << juce::String (levels.rms, 4) << " (" << dB (levels.rms) << ")"
                  << (levels.allFinite ? "" : ", NOT FINITE") << std::endl;
        // Non-finite output fails the run with exit code 1, even though the WAV has already been
        // written.
        return levels.allFinite ? 0 : 1;
    }
} // namespace

int main (int argc, char* argv[])
{
    // Sets up the framework for the whole of main, including the message thread that the host
    // functions must run on.
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    // Both commands need a bundle. Anything else prints usage and exits with 2, distinct from the
    // 1 of a failed command.
    if (args.size() < 2 || (args[0] != "describe" && args[0] != "render"))
    {
        std::cerr << "usage: quoril-host describe <bundle>\n"
                     "       quoril-host render <bundle> --out <file.wav> [--midi <file.mid>] [--rate <hz>]\n"
                     "              [--block <n>] [--bpm <tempo>] [--playing] [--tail <s>] [--set <id>=<text>]\n"
                     "              [--state-in <file>] [--state-out <file>]" << std::endl;
        return 2;
    }

    const auto bundle = absoluteFile (args[1]);
    // Everything after the command and bundle goes to the option parser; describe ignores it.
    const auto rest = juce::StringArray (args.begin() + 2, args.size() - 2);

    return args[0] == "describe" ? describe (bundle) : renderCommand (bundle, rest);
}
