// Numbers in the bundle's states and presets under the process locales that
// hosts and other plug-ins set, as a table: the process locale (classic; a
// global C++ locale with a comma decimal and '.' grouping; the C locale set to a
// comma locale with setlocale) by what crosses between that process and a
// classic one (a state saved there and restored in a classic process, a classic
// state restored there, a preset saved there and loaded in a classic process,
// a classic preset loaded there). Each step runs in a host process of its own
// (QuorilLocaleHost, test-host/LocaleHost.cpp) whose locale is set before the
// bundle loads. Every value, every value's text (and what it reads back as) and
// the rendered audio must equal the classic run's, and what is saved must be the
// classic bytes.
#include "HostedStates.h"
#include "TemporaryFolders.h"
#include "XDisplaySetup.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <optional>
#include <string>

using quoril::test::ScopedHome;
using quoril::test::TemporaryFolder;

namespace
{
constexpr int numOwnParameters = 125;

enum class Row { classic, commaFacet, commaCLocale };

struct ProcessLocale
{
    juce::String argument;      // the locale host's first argument
    juce::String localePath;    // LOCPATH for a locale made here, else empty
};

const ProcessLocale classic { "classic", {} };

/** LOCPATH for the host processes started while it lives, when the path is not
    empty; then as it was. */
class ScopedLocalePath
{
public:
    explicit ScopedLocalePath (const juce::String& path)
    {
        if (path.isEmpty())
            return;

        if (const auto* old = std::getenv ("LOCPATH"))
            previous = old;

        setenv ("LOCPATH", path.toRawUTF8(), 1);
        isSet = true;
    }

    ~ScopedLocalePath()
    {
        if (previous.has_value())
            setenv ("LOCPATH", previous->c_str(), 1);
        else if (isSet)
            unsetenv ("LOCPATH");
    }

private:
    std::optional<std::string> previous;
    bool isSet = false;

    JUCE_DECLARE_NON_COPYABLE (ScopedLocalePath)
};

/** Runs the locale host with these steps in a process of its own, with HOME at the
    given folder; false, with a failure that shows its output, when it fails. */
bool runHost (const ProcessLocale& locale, const juce::StringArray& steps, const juce::File& home = {})
{
    std::optional<ScopedHome> scopedHome;

    if (home != juce::File())
        scopedHome.emplace (home);

    const ScopedLocalePath localePath (locale.localePath);

    juce::StringArray command { QUORIL_LOCALE_HOST_PATH, locale.argument };
    command.addArray (steps);

    juce::ChildProcess host;

    if (! host.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        ADD_FAILURE() << "could not start " << QUORIL_LOCALE_HOST_PATH;
        return false;
    }

    const auto output = host.readAllProcessOutput();
    const auto what = locale.argument + " " + steps.joinIntoString (" ");

    if (! host.waitForProcessToFinish (120000))
    {
        host.kill();
        ADD_FAILURE() << what << ": no end after 120 s\n" << output;
        return false;
    }

    EXPECT_EQ (host.getExitCode(), 0u) << what << "\n" << output;
    return host.getExitCode() == 0;
}

/** A C locale with a comma decimal: an installed one, or else one made with
    localedef from the system's locale sources into the folder (then named through
    LOCPATH). Nothing, with the reason, when there is neither. */
std::optional<ProcessLocale> commaCLocale (const juce::File& folder, juce::String& reason)
{
    for (const auto* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "es_ES.UTF-8",
                              "it_IT.UTF-8", "nl_NL.UTF-8", "pt_BR.UTF-8", "ru_RU.UTF-8" })
    {
        if (const auto installed = newlocale (LC_ALL_MASK, name, (locale_t) nullptr))
        {
            const bool comma = std::strcmp (nl_langinfo_l (RADIXCHAR, installed), ",") == 0;
            freelocale (installed);

            if (comma)
                return ProcessLocale { "c-locale=" + juce::String (name), {} };
        }
    }

    juce::ChildProcess localedef;
    const auto made = folder.getChildFile ("de_DE.UTF-8");
    folder.createDirectory();

    if (! localedef.start ({ "localedef", "-i", "de_DE", "-f", "UTF-8", made.getFullPathName() }))
    {
        reason = "no locale with a comma decimal is installed, and localedef could not be started";
        return std::nullopt;
    }

    const auto output = localedef.readAllProcessOutput();
    localedef.waitForProcessToFinish (60000);

    if (! made.getChildFile ("LC_NUMERIC").existsAsFile())
    {
        reason = "no locale with a comma decimal is installed, and localedef made none (exit code "
                 + juce::String (localedef.getExitCode()) + "; the locales package holds its sources) " + output.trim();
        return std::nullopt;
    }

    return ProcessLocale { "c-locale=de_DE.UTF-8", folder.getFullPathName() };
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    EXPECT_TRUE (file.loadFileAsData (data)) << file.getFullPathName();
    return data;
}

float peakOf (const juce::MemoryBlock& rawFloats)
{
    float peak = 0.0f;
    const auto* samples = static_cast<const float*> (rawFloats.getData());

    for (size_t i = 0; i < rawFloats.getSize() / sizeof (float); ++i)
        peak = std::max (peak, std::abs (samples[i]));

    return peak;
}

/** One parameter as the locale host reports it (see test-host/LocaleHost.cpp). */
struct ReportedValue
{
    juce::String line, name, valueBits, readBackBits, text, readBackText;
};

std::vector<ReportedValue> valuesIn (const juce::File& file)
{
    std::vector<ReportedValue> values;
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    lines.removeEmptyStrings();

    for (const auto& line : lines)
    {
        juce::StringArray fields;
        fields.addTokens (line, "\t", {});
        fields.ensureStorageAllocated (5);

        while (fields.size() < 5)
            fields.add ({});

        values.push_back ({ line, fields[0], fields[1], fields[2], fields[3], fields[4] });
    }

    return values;
}

/** What a run left in a folder: its values and its audio. */
struct Sound
{
    juce::File values, audio;
};

Sound soundIn (const juce::File& folder, const juce::String& name)
{
    return { folder.getChildFile (name + ".values"), folder.getChildFile (name + ".audio") };
}

/** The steps, then those that report the sound into the files. */
juce::StringArray thenReport (juce::StringArray steps, const Sound& sound)
{
    steps.addArray ({ "values=" + sound.values.getFullPathName(), "render=" + sound.audio.getFullPathName() });
    return steps;
}

/** Every value, every value's text and what it reads back as, and the audio, as in
    the classic run; and each text reads back to a value of the same text. */
void expectTheClassicSound (const Sound& classicRun, const Sound& run)
{
    const auto expected = valuesIn (classicRun.values), seen = valuesIn (run.values);
    ASSERT_EQ (expected.size(), (size_t) numOwnParameters);
    ASSERT_EQ (seen.size(), (size_t) numOwnParameters);

    juce::StringArray values, texts;

    for (size_t i = 0; i < seen.size(); ++i)
    {
        const auto& a = seen[i];
        const auto& classicA = expected[i];

        if (a.valueBits != classicA.valueBits)
            values.add (a.name + ": " + a.text + " (" + a.valueBits + "), classic " + classicA.text + " (" + classicA.valueBits + ")");

        if (a.text != classicA.text || a.readBackBits != classicA.readBackBits || a.readBackText != a.text)
            texts.add (a.name + ": \"" + a.text + "\" reads back as \"" + a.readBackText + "\" (" + a.readBackBits
                       + "), classic \"" + classicA.text + "\" as \"" + classicA.readBackText + "\" (" + classicA.readBackBits + ")");
    }

    EXPECT_TRUE (values.isEmpty()) << values.size() << " of " << numOwnParameters << " values differ from the classic run's:\n"
                                   << values.joinIntoString ("\n");
    EXPECT_TRUE (texts.isEmpty()) << texts.size() << " of " << numOwnParameters
                                  << " texts differ from the classic run's or do not read back to themselves:\n"
                                  << texts.joinIntoString ("\n");

    const auto classicAudio = bytesOf (classicRun.audio), audio = bytesOf (run.audio);
    EXPECT_GT (peakOf (classicAudio), 0.01f) << "the reference sound is silent";
    EXPECT_TRUE (audio == classicAudio) << "the render differs from the classic run's";
}

/** The process locale of a row of the table; nothing, with the reason, when it is not here. */
std::optional<ProcessLocale> localeOf (Row row, const TemporaryFolder& work, juce::String& reason)
{
    switch (row)
    {
        case Row::classic:       return classic;
        case Row::commaFacet:    return ProcessLocale { "comma-facet", {} };
        case Row::commaCLocale:  return commaCLocale (work.getChildFile ("locales"), reason);
    }

    return std::nullopt;
}

/** The plug-in's own XML in a state file a host saved, or in a preset file. */
std::unique_ptr<juce::XmlElement> pluginXmlIn (const juce::File& file, bool isHostState)
{
    if (! isHostState)
        return juce::parseXML (file);

    const auto component = quoril::test::componentStateIn (bytesOf (file));
    return juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
}

/** The same bytes as the classic file; where they differ, which values' texts do. */
void expectTheClassicBytes (const juce::File& classicFile, const juce::File& file, bool isHostState)
{
    if (bytesOf (file) == bytesOf (classicFile))
        return;

    juce::StringArray differences;
    const auto expected = pluginXmlIn (classicFile, isHostState), seen = pluginXmlIn (file, isHostState);
    ASSERT_TRUE (expected != nullptr && seen != nullptr);

    for (const auto* param : seen->getChildIterator())
    {
        const auto id = param->getStringAttribute ("id");
        const auto* classicParam = expected->getChildByAttribute ("id", id);
        const auto text = param->getStringAttribute ("value");

        if (classicParam == nullptr || classicParam->getStringAttribute ("value") != text)
            differences.add (id + "=\"" + text + "\", classic \""
                             + (classicParam != nullptr ? classicParam->getStringAttribute ("value") : "none") + "\"");
    }

    ADD_FAILURE() << file.getFileName() << " differs from the classic bytes; " << differences.size()
                  << " values are written otherwise:\n" << differences.joinIntoString ("\n");
}

//==============================================================================
/** States: the reference sound saved by a classic host, and restored by a
    classic host (the classic run); the same sound saved there, which must give
    the same bytes and restore in a classic process to the classic sound; and the
    classic state restored there, to the classic sound. */
void checkStatesUnder (Row row)
{
    const TemporaryFolder work ("quoril-locale-states");
    juce::String reason;
    const auto there = localeOf (row, work, reason);

    if (! there.has_value())
        GTEST_SKIP() << reason;

    const auto classicState = work.getChildFile ("classic.state"), stateThere = work.getChildFile ("there.state");
    const auto classicRun = soundIn (work.get(), "classic"), restoredThere = soundIn (work.get(), "restored-there"),
               savedThere = soundIn (work.get(), "saved-there");

    ASSERT_TRUE (runHost (classic, { "sound", "save=" + classicState.getFullPathName() }));
    ASSERT_TRUE (runHost (classic, thenReport ({ "restore=" + classicState.getFullPathName() }, classicRun)));

    ASSERT_TRUE (runHost (*there, { "sound", "save=" + stateThere.getFullPathName() }));

    {
        SCOPED_TRACE ("a state saved there, restored in a classic process");
        expectTheClassicBytes (classicState, stateThere, true);
        ASSERT_TRUE (runHost (classic, thenReport ({ "restore=" + stateThere.getFullPathName() }, savedThere)));
        expectTheClassicSound (classicRun, savedThere);
    }

    {
        SCOPED_TRACE ("a classic state restored there");
        ASSERT_TRUE (runHost (*there, thenReport ({ "restore=" + classicState.getFullPathName() }, restoredThere)));
        expectTheClassicSound (classicRun, restoredThere);
    }
}

/** Presets: the reference sound saved as a user preset by a classic host, and
    loaded by another (the classic run); the same sound saved there, which must
    give the same file and load in a classic process to the classic sound; and
    the classic preset loaded there, to the classic sound. */
void checkPresetsUnder (Row row)
{
    if (! quoril::test::hasXDisplay())
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";

    const TemporaryFolder work ("quoril-locale-presets");
    juce::String reason;
    const auto there = localeOf (row, work, reason);

    if (! there.has_value())
        GTEST_SKIP() << reason;

    const auto classicHome = work.getChildFile ("classic-home"), homeThere = work.getChildFile ("home-there");
    const auto classicRun = soundIn (work.get(), "classic"), loadedThere = soundIn (work.get(), "loaded-there"),
               savedThere = soundIn (work.get(), "saved-there");
    const auto presetIn = [] (const juce::File& home)
    {
        return home.getChildFile (".config/VARNHOLTPLUGINS/QUORIL/Presets").findChildFiles (juce::File::findFiles, false, "*.xml");
    };

    ASSERT_TRUE (classicHome.createDirectory() && homeThere.createDirectory());
    ASSERT_TRUE (runHost (classic, { "sound", "save-preset" }, classicHome));
    ASSERT_TRUE (runHost (classic, thenReport ({ "load-preset" }, classicRun), classicHome));

    ASSERT_TRUE (runHost (*there, { "sound", "save-preset" }, homeThere));

    {
        SCOPED_TRACE ("a preset saved there, loaded in a classic process");
        const auto classicPreset = presetIn (classicHome), presetThere = presetIn (homeThere);
        ASSERT_EQ (classicPreset.size(), 1);
        ASSERT_EQ (presetThere.size(), 1);
        EXPECT_EQ (presetThere[0].getFileName(), classicPreset[0].getFileName());
        expectTheClassicBytes (classicPreset[0], presetThere[0], false);

        ASSERT_TRUE (runHost (classic, thenReport ({ "load-preset" }, savedThere), homeThere));
        expectTheClassicSound (classicRun, savedThere);
    }

    {
        SCOPED_TRACE ("a classic preset loaded there");
        ASSERT_TRUE (runHost (*there, thenReport ({ "load-preset" }, loadedThere), classicHome));
        expectTheClassicSound (classicRun, loadedThere);
    }
}
} // namespace

TEST (HostLocale, StatesUnderTheClassicLocale)           { checkStatesUnder (Row::classic); }
TEST (HostLocale, StatesUnderACommaDecimalCppLocale)     { checkStatesUnder (Row::commaFacet); }
TEST (HostLocale, StatesUnderACommaDecimalCLocale)       { checkStatesUnder (Row::commaCLocale); }

TEST (HostLocaleOnScreen, PresetsUnderTheClassicLocale)       { checkPresetsUnder (Row::classic); }
TEST (HostLocaleOnScreen, PresetsUnderACommaDecimalCppLocale) { checkPresetsUnder (Row::commaFacet); }
TEST (HostLocaleOnScreen, PresetsUnderACommaDecimalCLocale)   { checkPresetsUnder (Row::commaCLocale); }
