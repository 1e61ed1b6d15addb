// User preset files: the folder, safe file names, listing, loading, saving, saves
// that fail, and files that are broken or hostile.
//
// Every test works in a sandbox folder of its own, with HOME pointed into the
// sandbox too, so nothing is ever written into the real ~/.config.
#include "HiddenNests.h"
#include "SaveFailures.h"
#include "TemporaryUserPresets.h"
#include "TestHelpers.h"
#include "processor/HostState.h"
#include "processor/UserPresets.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quoril::test;
namespace up = quoril::userpresets;

namespace
{
/** A file or folder named by bytes that need not be UTF-8 text, removed without
    the framework when it goes (the framework's paths are text: its folder walk
    would read such a name as another one, or overrun a buffer with it). */
struct RawPath
{
    explicit RawPath (std::string bytes) : path (std::move (bytes)) {}
    ~RawPath() { std::error_code ignored; std::filesystem::remove_all (path, ignored); }

    /** Writes a file at `relative` under it (or at it, for an empty `relative`),
        making the folders on the way. */
    void writeFile (const std::string& relative, const std::string& text) const
    {
        const auto file = relative.empty() ? path : path / relative;
        std::filesystem::create_directories (file.parent_path());
        std::ofstream (file, std::ios::binary) << text;
    }

    /** The names in the folder at `relative` under it, sorted. */
    std::vector<std::string> namesIn (const std::string& relative) const
    {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator (path / relative, error))
            names.push_back (entry.path().filename().string());
        std::sort (names.begin(), names.end());
        return names;
    }

    const std::filesystem::path path;

    JUCE_DECLARE_NON_COPYABLE (RawPath)
};

class UserPresets : public ::testing::Test
{
protected:
    /** Every file in the sandbox, relative to the presets folder ("../x" when outside it). */
    juce::StringArray filesInSandbox() const
    {
        juce::StringArray names;
        for (const auto& file : sandbox.findChildFiles (juce::File::findFiles, true, "*"))
            names.add (file.getRelativePathFrom (folder));
        names.sort (false);
        return names;
    }

    juce::File writeFile (const juce::String& name, const juce::String& text) const
    {
        const auto file = presets.writeFile (name, text);
        EXPECT_TRUE (file.existsAsFile()) << name;
        return file;
    }

    static juce::String presetXml (const juce::String& rootAttributes, const juce::String& children = {})
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARAMETERS " + rootAttributes + ">" + children + "</PARAMETERS>\n";
    }

    juce::StringArray listedNames() const
    {
        juce::StringArray names;
        for (const auto& entry : processor.getUserPresets())
            names.add (entry.name);
        return names;
    }

    VH_QuorilAudioProcessor processor;
    TemporaryUserPresets presets { processor };
    const juce::File& sandbox = presets.root();
    const juce::File& folder = presets.folder();
};
} // namespace

TEST_F (UserPresets, SaveListLoadRoundTripsEveryParameter)
{
    randomise (processor, 11);
    const auto saved = allValues (processor);
    processor.currentPresetIndex = 7;

    processor.saveUserPreset ("Bass 1", "User");
    processor.saveUserPreset ("Bass 1", "User");  // the same name replaces the file

    EXPECT_EQ (filesInSandbox(), juce::StringArray ({ "Bass 1.xml" }));

    const auto list = processor.getUserPresets();
    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0].name, juce::String ("Bass 1"));
    EXPECT_EQ (list[0].category, juce::String ("User"));

    const auto xml = juce::parseXML (folder.getChildFile ("Bass 1.xml"));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), juce::String ("PARAMETERS"));
    EXPECT_EQ (xml->getNumChildElements(), quoril::param::count);

    randomise (processor, 12);
    processor.setCurrentPresetName ("Something else");
    processor.loadUserPreset (0);

    const auto loaded = allValues (processor);
    for (int i = 0; i < quoril::param::count; ++i)
    {
        const auto& range = processor.apvts.getParameter (quoril::parameterId (i))->getNormalisableRange();
        EXPECT_NEAR (loaded[(size_t) i], saved[(size_t) i], 1.0e-6f * (range.end - range.start)) << quoril::parameterId (i);
    }

    EXPECT_EQ (processor.getCurrentPresetName(), juce::String ("Bass 1"));
    EXPECT_EQ (processor.currentPresetIndex.load(), 7);  // a user preset leaves the index alone
}

TEST_F (UserPresets, ASaveKeepsTheFrameworksTextFormExactly)
{
    randomise (processor, 5);
    ASSERT_TRUE (processor.saveUserPreset ("Bass 1", "User").wasOk());

    auto expected = processor.apvts.copyState().createXml();
    ASSERT_NE (expected, nullptr);
    expected->setAttribute ("presetName", "Bass 1");
    expected->setAttribute ("presetCategory", "User");

    EXPECT_EQ (folder.getChildFile ("Bass 1.xml").loadFileAsString(), expected->toString());
}

TEST_F (UserPresets, AFailedSaveReportsTheSystemsReasonAndLeavesEveryFileAsItWas)
{
    // A preset of the usual size (about 7 KB, more than a failing write gets through).
    randomise (processor, 3);
    ASSERT_TRUE (processor.saveUserPreset ("Bass 1", "User").wasOk());
    ASSERT_TRUE (processor.saveUserPreset ("Lead", "User").wasOk());
    ASSERT_GT (folder.getChildFile ("Bass 1.xml").getSize(), 5000);
    randomise (processor, 4);
    SkippedRows skipped;

    for (const auto kind : { SaveFailure::folderIsAFile, SaveFailure::readOnlyFolder, SaveFailure::unreadableFolder,
                             SaveFailure::fileSizeLimit, SaveFailure::fullDisk })
    {
        SCOPED_TRACE (nameOf (kind));
        const ScopedSaveFailure failure (kind, folder);

        if (failure.unavailableBecause().isNotEmpty())
        {
            skipped.add (nameOf (kind), failure.unavailableBecause());
            continue;
        }

        processor.getPresetManager().setUserPresetFolder (failure.folder());
        const auto before = filesUnder (sandbox);

        for (const auto* name : { "Bass 1", "New" })   // replacing a preset and adding one
        {
            const ScopedPermissionChecks asAUser;
            const auto saved = processor.saveUserPreset (name, "User");

            EXPECT_TRUE (saved.failed()) << name;
            EXPECT_EQ (saved.getErrorMessage(), juce::String (std::strerror (failure.expectedError()))) << name;
        }

        EXPECT_TRUE (filesUnder (sandbox) == before) << "a file changed, appeared or went";
        processor.getPresetManager().setUserPresetFolder (folder);
    }

    EXPECT_EQ (listedNames().joinIntoString (" | "), "Bass 1 | Lead");

    if (! skipped.isEmpty())
        GTEST_SKIP() << skipped.describe();
}

TEST_F (UserPresets, ASaveRemovesOnlyItsOwnTemporaryFilesLeftForOverAnHour)
{
    // Left by saves cut short (ours: "<name>.xml.tmp" and hex digits), and files
    // that only look like them.
    const juce::StringArray old { "Bass 1.xml.tmp1f2e3d4c5b6a7980", "Lead.xml.tmp0", "a.xml.tmp.xml.tmpabc" };
    const juce::StringArray kept { "Fresh.xml.tmp7fffffffffffffff", "Recent.xml.tmp1a2b", "notes.xml.tmp", "upper.xml.tmpABC",
                                   "long.xml.tmp00000000000000000", "other.tmp1f", "x.xml.tmp1f.bak", "Kept.xml", "notes.txt",
                                   ".xml.tmp1f" };
    const juce::StringArray oldButKept { "notes.xml.tmp", "upper.xml.tmpABC", "long.xml.tmp00000000000000000", "other.tmp1f",
                                         "x.xml.tmp1f.bak", "Kept.xml", "notes.txt", ".xml.tmp1f" };

    const auto twoHoursAgo = juce::Time::getCurrentTime() - juce::RelativeTime::hours (2);

    for (const auto& name : old)
        ASSERT_TRUE (writeFile (name, "cut short").setLastModificationTime (twoHoursAgo)) << name;

    for (const auto& name : kept)
    {
        const auto file = writeFile (name, "keep");

        if (oldButKept.contains (name))
        {
            ASSERT_TRUE (file.setLastModificationTime (twoHoursAgo)) << name;
        }
    }

    // Ours, but written less than an hour ago: a save that may still be under way.
    ASSERT_TRUE (folder.getChildFile ("Recent.xml.tmp1a2b")
                     .setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::minutes (50)));

    // A folder and a link of such a name are not files of ours either.
    ASSERT_TRUE (folder.getChildFile ("Dir.xml.tmp12").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("Dir.xml.tmp12").setLastModificationTime (twoHoursAgo));
    ASSERT_EQ (::symlink ("Kept.xml", folder.getChildFile ("Link.xml.tmp12").getFullPathName().toRawUTF8()), 0);

    ASSERT_TRUE (processor.saveUserPreset ("Bass 1", "User").wasOk());

    auto expected = kept;
    expected.add ("Bass 1.xml");
    expected.add ("Link.xml.tmp12");
    expected.sort (false);
    EXPECT_EQ (filesInSandbox().joinIntoString (" | "), expected.joinIntoString (" | "));
    EXPECT_TRUE (folder.getChildFile ("Dir.xml.tmp12").isDirectory());
}

TEST_F (UserPresets, HostileNamesWriteOnlyIntoTheFolderAndComeBackAsTyped)
{
    const juce::String longName = juce::String::repeatedString ("x", 300);
    const juce::String longAccents = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 150);  // 300 bytes

    const std::pair<juce::String, juce::String> cases[] = {
        { "Bass 1", "Bass 1" },
        { "../evil", "_._evil" },
        { "../../x", "_._.._x" },
        { "/abs", "_abs" },
        { "/tmp/x", "_tmp_x" },
        { "~Pad", "_Pad" },
        { "~/x", "__x" },
        { "a/b", "a_b" },
        { "c\\d", "c_d" },
        { "CON", "CON_" },
        { "con.txt", "con_.txt" },
        { "lpt9", "lpt9_" },
        { "..", "_." },
        { ".hidden", "_hidden" },
        { "A:B*?\"<>|", "A_B______" },
        { juce::String ("tab\tbell") + juce::String::charToString (7), "tab_bell_" },
        { juce::CharPointer_UTF8 ("B\xc3\xa4sse \xe2\x99\xaa"), juce::CharPointer_UTF8 ("B\xc3\xa4sse \xe2\x99\xaa") },
        { longName, juce::String::repeatedString ("x", 200) },
        { longAccents, juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 100) },
        { "", "Preset" },
        { "   ", "   " },
    };

    juce::StringArray expectedFiles, typedNames;
    for (const auto& [name, stem] : cases)
    {
        EXPECT_EQ (up::fileStemFor (name), stem) << name;
        processor.saveUserPreset (name, "User");
        EXPECT_TRUE (folder.getChildFile (stem + ".xml").existsAsFile()) << name;
        expectedFiles.add (stem + ".xml");
        typedNames.add (name);
    }

    expectedFiles.sort (false);
    EXPECT_EQ (filesInSandbox().joinIntoString (" | "), expectedFiles.joinIntoString (" | "));  // nothing outside the folder, no temporary left

    // The listing shows each name exactly as typed, and loading takes it over.
    const auto list = processor.getUserPresets();
    ASSERT_EQ ((int) list.size(), typedNames.size());
    for (int i = 0; i < (int) list.size(); ++i)
    {
        EXPECT_TRUE (typedNames.contains (list[(size_t) i].name)) << list[(size_t) i].name;
        processor.loadUserPreset (i);
        EXPECT_EQ (processor.getCurrentPresetName(), list[(size_t) i].name);
    }
}

TEST_F (UserPresets, ListingSortsWithoutRegardToCaseAndSkipsWhatItCannotRead)
{
    const auto named = [] (const char* name) { return presetXml ("presetName=\"" + juce::String (name) + "\" presetCategory=\"Mine\""); };

    writeFile ("b.xml", named ("b"));
    writeFile ("A.xml", named ("A"));
    writeFile ("bass.xml", named ("bass"));
    writeFile ("Bass.xml", named ("Bass"));
    writeFile ("c.XML", named ("c"));  // the framework matches the wildcard without regard to case
    writeFile ("notes.txt", named ("notes"));
    writeFile ("good.xml", named ("good"));
    writeFile ("Foo.xml", presetXml ({}));                            // no name: the file's name, category "User"
    writeFile ("empty.xml", presetXml ("presetName=\"\""));          // an empty name stays empty
    writeFile ("other.xml", "<PRESET presetName=\"other root\"><P id=\"drive\" value=\"0.5\"/></PRESET>");
    writeFile ("0-broken.xml", "<PARAMETERS presetName=\"broken\"><PARAM");
    writeFile ("0-doctype.xml", "<?xml version=\"1.0\"?><!DOCTYPE p [<!ENTITY x SYSTEM \"/etc/hostname\">]>"
                                "<PARAMETERS presetName=\"&x;\"/>");
    writeFile ("0-deep.xml", juce::String::repeatedString ("<a>", 100) + juce::String::repeatedString ("</a>", 100));
    folder.getChildFile ("0-latin1.xml").replaceWithData ("<P presetName=\"\xe9\"/>", 19);  // not UTF-8
    writeFile ("0-huge.xml", presetXml ("presetName=\"huge\"", juce::String::repeatedString ("<!-- padding -->", 70000)));
    ASSERT_TRUE (folder.getChildFile ("old.xml").createDirectory());
    const auto inner = folder.getChildFile ("sub").getChildFile ("inner.xml");
    ASSERT_TRUE (inner.create() && inner.replaceWithText (named ("inner")));
    ASSERT_EQ (symlink ("/dev/zero", folder.getChildFile ("0-zero.xml").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (mkfifo (folder.getChildFile ("0-fifo.xml").getFullPathName().toRawUTF8(), 0600), 0);

    // Names that are not UTF-8 text: Latin-1 'é', and Latin-1 'à', which ends the
    // framework's reading of the name early (its copy would overrun its buffer).
    const auto folderBytes = folder.getFullPathName().toStdString() + "/";
    const RawPath latin1Name (folderBytes + "caf\xe9.xml"), cutShortName (folderBytes + "voil\xe0" + std::string (64, 'x') + ".xml");
    latin1Name.writeFile ({}, named ("latin-1 name").toStdString());
    cutShortName.writeFile ({}, named ("cut short").toStdString());

    const juce::StringArray expected { "A", "b", "Bass", "bass", "c", "", "Foo", "good", "other root" };
    EXPECT_EQ (listedNames().joinIntoString (" | "), expected.joinIntoString (" | "));
    EXPECT_EQ (listedNames(), expected);  // the same order every time

    const auto list = processor.getUserPresets();
    EXPECT_EQ (list[0].category, juce::String ("Mine"));
    EXPECT_EQ (list[6].category, juce::String ("User"));

    // Index 8, the other root: its children need only id and value.
    processor.loadUserPreset (8);
    EXPECT_FLOAT_EQ (getPlain (processor, "drive"), 0.5f);
    EXPECT_EQ (processor.getCurrentPresetName(), juce::String ("other root"));

    processor.loadUserPreset (6);
    EXPECT_EQ (processor.getCurrentPresetName(), juce::String ("Foo"));

    // Indices past either end load nothing.
    const auto values = allValues (processor);
    for (const int index : { -1, 9, INT_MIN, INT_MAX })
    {
        processor.loadUserPreset (index);
        EXPECT_EQ (allValues (processor), values);
        EXPECT_EQ (processor.getCurrentPresetName(), juce::String ("Foo"));
    }
}

TEST_F (UserPresets, HiddenNestsAreNeitherListedNorLoadedAndAreRefusedQuickly)
{
    writeFile ("good.xml", presetXml ("presetName=\"good\"", "<PARAM id=\"drive\" value=\"0.5\"/>"));
    double slowest = 0.0;

    // Each run reads the nest afresh: the file is written again (a new file under
    // its name) before it, or the kept listing would answer runs two and three.
    const auto nestFile = folder.getChildFile ("0-nest.xml");  // listed first if it were readable
    const auto timed = [&slowest, &nestFile] (const std::string& bytes, auto&& call)
    {
        const auto elapsed = shortestTimeMs (call, [&]
        {
            nestFile.deleteFile();
            ASSERT_TRUE (nestFile.replaceWithData (bytes.data(), bytes.size()));
        });
        slowest = std::max (slowest, elapsed);
        EXPECT_LT (elapsed, stallBoundMs);  // a bound for a stall, not a measure of speed
    };

    std::vector<CraftedInput> inputs = overlongInputs();

    for (const auto levels : hiddenNestLevels())
        for (const auto& [what, xml] : hiddenNests (levels))
            inputs.push_back ({ what + ", " + juce::String (levels) + " levels", xml.toStdString() });

    for (const auto& [what, bytes] : inputs)
    {
        SCOPED_TRACE (what);
        ASSERT_LE ((juce::int64) bytes.size(), up::maxPresetFileBytes);

        timed (bytes, [&] { EXPECT_EQ (listedNames().joinIntoString (" | "), juce::String ("good")); });
        timed (bytes, [&] { EXPECT_EQ (up::readPresetFile (nestFile), nullptr); });  // not kept from a listing

        setPlain (processor, "drive", 0.1f);
        timed (bytes, [&] { processor.loadUserPreset (0); });
        EXPECT_FLOAT_EQ (getPlain (processor, "drive"), 0.5f);
        EXPECT_EQ (processor.getCurrentPresetName(), juce::String ("good"));
    }

    std::cout << "listing or load past a hidden nest, slowest case (best of three runs): " << slowest << " ms" << std::endl;
}

// Each wide document as a preset file: listed (or not) and picked quickly, and
// the sound it leaves is saved small enough to be read back whole.
TEST_F (UserPresets, WidePresetFilesListAndLoadQuicklyAndWhatIsSavedThenReadsBack)
{
    const auto cutName = repeatedCharacter (0xe9, quoril::state::maxNameCharacters);
    const auto emoji = repeatedCharacter (0x1f600, 1024);
    const std::map<juce::String, juce::String> listedAs {
        { "a name of 5,000 x e-acute", cutName },
        { "a name of 1,024 characters written as references", emoji },
        { "2,000 children naming one parameter", "0-wide" },
        { "every bound reached at once, 2,000 children naming one parameter", juce::String::repeatedString ("x<", 512) },
    };
    double slowest = 0.0;

    const auto timed = [&slowest] (auto&& call)
    {
        const auto elapsed = shortestTimeMs (call);
        slowest = std::max (slowest, elapsed);
        EXPECT_LT (elapsed, 200.0 * timeScale);
    };

    for (const auto& [what, bytes] : wideInputs ("presetName"))
    {
        SCOPED_TRACE (what);
        writeFile ("good.xml", presetXml ("presetName=\"good\"", "<PARAM id=\"drive\" value=\"0.7\"/>"));
        const auto file = folder.getChildFile ("0-wide.xml");  // listed first when readable
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        ASSERT_LE (file.getSize(), up::maxPresetFileBytes);

        randomise (processor, 4);
        processor.setCurrentPresetName ("Before");
        const auto listed = listedAs.find (what);
        const auto expectedName = listed != listedAs.end() ? listed->second : juce::String ("good");

        // The first listing reads the file (later ones keep what it read); reading it
        // again is timed too, best of three.
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto list = processor.getUserPresets();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 200.0 * timeScale);
        timed ([&] { up::readPresetFile (file); });
        ASSERT_EQ (list.size(), listed != listedAs.end() ? 2u : 1u);
        EXPECT_EQ (list[0].name, expectedName);

        const auto driveBefore = getPlain (processor, "drive");
        timed ([&] { processor.loadUserPreset (0); });
        EXPECT_EQ (processor.getCurrentPresetName(), expectedName);
        EXPECT_FLOAT_EQ (getPlain (processor, "drive"), listed == listedAs.end() ? 0.7f : what.contains ("2,000 children") ? 0.5f : driveBefore);

        if (listed != listedAs.end())
            EXPECT_FLOAT_EQ (getPlain (processor, "glide"), 0.25f);

        // The state saved then, and a preset saved then, read back whole.
        juce::MemoryBlock state;
        timed ([&] { processor.getStateInformation (state); });
        EXPECT_LT (state.getSize(), 16u << 10);

        VH_QuorilAudioProcessor fresh;
        fresh.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (allValues (fresh), allValues (processor));
        EXPECT_EQ (fresh.getCurrentPresetName(), expectedName);

        ASSERT_TRUE (processor.saveUserPreset (processor.getCurrentPresetName(), "User").wasOk());
        const auto saved = up::presetFileFor (folder, processor.getCurrentPresetName());
        ASSERT_NE (up::readPresetFile (saved), nullptr);
        EXPECT_LT (saved.getSize(), 16 << 10);
        ASSERT_TRUE (saved.deleteFile());
    }

    std::cout << "listing or load of a wide preset file, slowest case (best of three runs): " << slowest << " ms" << std::endl;
}

// Names with whatever a user types or pastes: each preset saved with one is listed
// and loaded under that name.
TEST_F (UserPresets, EveryNameThePlugInWritesIsListedAndLoaded)
{
    for (const auto& [name, expected] : namesAsTypedAndKept (quoril::state::maxNameCharacters))
    {
        SCOPED_TRACE (expected.substring (0, 40));

        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false))
            file.deleteFile();

        randomise (processor, 21);
        const auto values = allValues (processor);
        ASSERT_TRUE (processor.saveUserPreset (name, name).wasOk());

        const auto list = processor.getUserPresets();
        ASSERT_EQ (list.size(), 1u);
        EXPECT_EQ (list[0].name, expected);
        EXPECT_EQ (list[0].category, expected);

        randomise (processor, 22);
        processor.loadUserPreset (0);
        EXPECT_EQ (processor.getCurrentPresetName(), expected);
        EXPECT_EQ (allValues (processor), values);
    }
}

TEST_F (UserPresets, APipeSwappedInUnderAPresetWhileListingNeverBlocks)
{
    // The pipe and the regular file keep names of their own outside the folder and
    // are linked in turn under the preset's name; through its own name a listing
    // left waiting on the pipe can be released.
    const auto pipe = sandbox.getChildFile ("pipe").getFullPathName();
    const auto regular = sandbox.getChildFile ("regular").getFullPathName();
    ASSERT_EQ (mkfifo (pipe.toRawUTF8(), 0600), 0);
    ASSERT_TRUE (juce::File (regular).replaceWithText (presetXml ("presetName=\"regular\"")));
    const auto preset = writeFile ("swapped.xml", presetXml ("presetName=\"regular\"")).getFullPathName();
    const auto staged = folder.getChildFile ("staged").getFullPathName();

    // A link to a regular file reads like the file.
    ASSERT_EQ (symlink (regular.toRawUTF8(), folder.getChildFile ("linked.xml").getFullPathName().toRawUTF8()), 0);
    ASSERT_NE (up::readPresetFile (folder.getChildFile ("linked.xml")), nullptr);

    std::atomic<bool> listingDone { false }, released { false };
    std::atomic<int> swaps { 0 };

    std::thread swapper ([&]
    {
        const auto startedAt = juce::Time::getMillisecondCounterHiRes();

        while (! listingDone)
        {
            const auto& source = swaps % 2 == 0 ? pipe : regular;
            unlink (staged.toRawUTF8());

            if (link (source.toRawUTF8(), staged.toRawUTF8()) == 0 && rename (staged.toRawUTF8(), preset.toRawUTF8()) == 0)
                ++swaps;

            // A listing still running long after its time is stuck on the pipe: open the
            // pipe for writing, which lets a waiting reader go on.
            if (juce::Time::getMillisecondCounterHiRes() - startedAt > 20000.0)
            {
                released = true;

                if (const auto writer = open (pipe.toRawUTF8(), O_WRONLY | O_NONBLOCK); writer >= 0)
                    close (writer);
            }
        }
    });

    int listings = 0;
    const auto until = juce::Time::getMillisecondCounterHiRes() + 3000.0;

    while (juce::Time::getMillisecondCounterHiRes() < until)
    {
        up::readPresetFile (juce::File (preset));
        listedNames();
        ++listings;
    }

    listingDone = true;
    swapper.join();

    EXPECT_FALSE (released) << "a listing blocked on the pipe";
    EXPECT_GT (swaps.load(), 1000);
    EXPECT_GT (listings, 100);
}

TEST_F (UserPresets, LoadingAppliesTheNamedValuesAndSkipsBadEntriesOneByOne)
{
    setPlain (processor, "filter_reso", 0.3f);
    setPlain (processor, "glide", 0.2f);
    setPlain (processor, "lfo_amp", 0.1f);
    setPlain (processor, "sub_level", 0.6f);
    setPlain (processor, "pan", 0.5f);
    processor.currentPresetIndex = 4;
    const auto before = allValues (processor);

    writeFile ("values.xml", presetXml ("presetName=\"Values\"",
                                        "<PARAM id=\"no_such_parameter\" value=\"1\"/>"
                                        "<PARAM id=\"\" value=\"1\"/>"
                                        "<PARAM id=\"sub_level\"/>"
                                        "<PARAM id=\"sub_level\" value=\"\"/>"
                                        "<PARAM id=\"drive\" value=\"abc\"/>"                 // no number: 0
                                        "<PARAM id=\"filter_cutoff\" value=\"1e3\"/>"
                                        "<PARAM id=\"osc1_coarse\" value=\"12abc\"/>"         // the leading number
                                        "<PARAM id=\"master_vol\" value=\"99\"/>"             // clamped to 6 dB
                                        "<PARAM id=\"filter_reso\" value=\"nan\"/>"           // skipped
                                        "<PARAM id=\"glide\" value=\"inf\"/>"                 // skipped
                                        "<PARAM id=\"lfo_amp\" value=\"1e39\"/>"              // no float: skipped
                                        "<PARAM id=\"pan\" value=\"-0.25\"/>"
                                        "<PARAM id=\"pan\" value=\" 0.75\"/>"                 // the last one wins
                                        "<ANY id=\"width\" value=\"150\"/>"
                                        "text between the entries"));

    processor.loadUserPreset (0);

    const std::map<juce::String, float> changed {
        { "drive", 0.0f }, { "filter_cutoff", 1000.0f }, { "osc1_coarse", 12.0f },
        { "master_vol", 6.0f }, { "pan", 0.75f }, { "width", 150.0f },
    };

    const auto after = allValues (processor);
    for (int i = 0; i < quoril::param::count; ++i)
    {
        const auto& id = quoril::parameterId (i);
        const auto it = changed.find (id);
        if (it == changed.end())
            EXPECT_EQ (after[(size_t) i], before[(size_t) i]) << id;
        else
            EXPECT_NEAR (after[(size_t) i], it->second, 1.0e-3f) << id;
    }

    EXPECT_EQ (processor.getCurrentPresetName(), juce::String ("Values"));
    EXPECT_EQ (processor.currentPresetIndex.load(), 4);
}

TEST_F (UserPresets, WithoutAUsableFolderNothingIsListedLoadedOrSaved)
{
    writeFile ("good.xml", presetXml ("presetName=\"good\"", "<PARAM id=\"drive\" value=\"0.9\"/>"));
    processor.getPresetManager().setUserPresetFolder (juce::File());
    const auto values = allValues (processor);

    processor.saveUserPreset ("Anything", "User");
    processor.loadUserPreset (0);

    EXPECT_TRUE (processor.getUserPresets().empty());
    EXPECT_EQ (allValues (processor), values);
    EXPECT_EQ (filesInSandbox(), juce::StringArray ({ "good.xml" }));
    EXPECT_FALSE (juce::File ("/VARNHOLTPLUGINS").exists());

    // A missing folder lists nothing; saving creates it.
    processor.getPresetManager().setUserPresetFolder (folder.getChildFile ("not yet"));
    EXPECT_TRUE (processor.getUserPresets().empty());
    processor.saveUserPreset ("First", "User");
    EXPECT_EQ (processor.getUserPresets().size(), 1u);
}

// The folder in each environment a host may give: HOME set, unset, empty, not an
// absolute path, or not UTF-8 text. Where there is a folder, a preset saved there
// lists and loads; where there is none, nothing is listed or loaded and SAVE says why.
TEST_F (UserPresets, TheFolderFollowsTheHomeFolderOfEveryEnvironment)
{
    EXPECT_EQ (up::presetsFolderIn (juce::File()), juce::File());
    EXPECT_EQ (up::presetsFolderIn (juce::File ("/data")).getFullPathName(), juce::String ("/data/VARNHOLTPLUGINS/QUORIL/Presets"));

    const std::string homes = sandbox.getFullPathName().toStdString() + "/homes/";
    const auto presetsUnder = [] (const std::string& home) { return juce::String (home) + "/.config/VARNHOLTPLUGINS/QUORIL/Presets"; };
    const auto* entry = getpwuid (getuid());
    const auto entrysFolder = entry != nullptr && entry->pw_dir != nullptr && *entry->pw_dir != 0 ? presetsUnder (entry->pw_dir) : juce::String();
    const juce::String noEntry = "HOME is empty or not set, and the user database gives no home folder";

    // A home whose user-dirs.dirs names its own configuration folder, as the framework reads it.
    const auto relocated = homes + "relocated";
    ASSERT_TRUE (juce::File (relocated + "/elsewhere").createDirectory());
    ASSERT_TRUE (juce::File (relocated + "/.config/user-dirs.dirs").create());
    ASSERT_TRUE (juce::File (relocated + "/.config/user-dirs.dirs").replaceWithText ("# written by hand\nXDG_CONFIG_HOME=\"$HOME/elsewhere\"\n"));

    // Homes that are not UTF-8 text, each holding a preset where its presets folder
    // would be: Latin-1 'é', and Latin-1 'à', which ends the framework's reading of
    // the text early (its copy of the path would overrun its buffer).
    const RawPath latin1 (homes + "caf\xe9"), cutShort (homes + "voil\xe0" + std::string (64, 'x'));
    const auto presetFile = ".config/VARNHOLTPLUGINS/QUORIL/Presets/Mine.xml";
    const auto preset = presetXml ("presetName=\"Mine\"", "<PARAM id=\"filter_cutoff\" value=\"321\"/>").toStdString();
    latin1.writeFile (presetFile, preset);
    cutShort.writeFile (presetFile, preset);

    struct Case
    {
        const char* what;
        std::optional<std::string> home;  // HOME's bytes; none: unset
        juce::String folder;              // the presets folder; empty: none
        juce::String reasonStart, reasonEnd;  // what SAVE says when there is none
        bool saveThere;                   // saves, lists and loads there (in the sandbox only)
        bool asTheFramework;              // the folder is the framework's application data folder's
    };

    const Case cases[] = {
        { "a home folder", homes + "pat", presetsUnder (homes + "pat"), {}, {}, true, true },
        { "a home folder whose user-dirs.dirs names the configuration folder", relocated,
          juce::String (relocated) + "/elsewhere/VARNHOLTPLUGINS/QUORIL/Presets", {}, {}, true, true },
        { "HOME unset: the user database's", std::nullopt, entrysFolder, noEntry, noEntry, false, true },
        { "HOME empty: as unset, never the root of the file system", std::string(), entrysFolder, noEntry, noEntry, false, false },
        { "HOME not an absolute path", std::string ("relative/home"), {}, "HOME is not an absolute path (relative/home)", ")", false, false },
        { "HOME in Latin-1", latin1.path.string(), {}, "HOME is not UTF-8 text (/", "/caf\\xE9)", false, false },
        { "HOME with a Latin-1 'a' grave", cutShort.path.string(), {}, "HOME is not UTF-8 text (/", "/voil\\xE0xxx", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const ScopedHome home (c.home);
        VH_QuorilAudioProcessor inHome;
        EXPECT_EQ (inHome.getPresetManager().getUserPresetFolder().getFullPathName(), c.folder);

        if (c.asTheFramework)
        {
            const auto frameworks = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
            EXPECT_EQ (up::presetsFolderIn (frameworks).getFullPathName(), c.folder);
        }

        if (c.folder.isEmpty())
        {
            // No folder: nothing listed, nothing loaded, and SAVE says why.
            const auto values = allValues (inHome);
            EXPECT_TRUE (inHome.getUserPresets().empty());
            inHome.loadUserPreset (0);
            EXPECT_EQ (allValues (inHome), values);

            const auto saved = inHome.saveUserPreset ("Mine", "User").getErrorMessage();
            EXPECT_TRUE (saved.startsWith ("There is no user presets folder: " + c.reasonStart)) << saved;
            EXPECT_TRUE (saved.contains (c.reasonEnd)) << saved;
        }
        else if (c.saveThere)
        {
            setPlain (inHome, "filter_cutoff", 321.0f);
            EXPECT_TRUE (inHome.saveUserPreset ("Mine", "User").wasOk());
            EXPECT_TRUE (juce::File (c.folder).getChildFile ("Mine.xml").existsAsFile());

            setPlain (inHome, "filter_cutoff", 1000.0f);
            ASSERT_EQ (inHome.getUserPresets().size(), 1u);
            inHome.loadUserPreset (0);
            EXPECT_NEAR (getPlain (inHome, "filter_cutoff"), 321.0f, 0.01f);
        }
    }

    // The homes that are not UTF-8 text hold what they held; nothing went to the
    // root of the file system or into the working folder.
    for (const auto* raw : { &latin1, &cutShort })
        EXPECT_EQ (raw->namesIn (".config/VARNHOLTPLUGINS/QUORIL/Presets"), std::vector<std::string> { "Mine.xml" });

    EXPECT_FALSE (juce::File ("/.config/VARNHOLTPLUGINS").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("relative").exists());
}
