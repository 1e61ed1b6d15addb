// The SAVE and SUBMIT dialogs on screen: their layout and focus, what each way of
// closing them writes and sends, the messages a failed save and a failed load
// show, and a submission over a real loopback connection that the dialog does
// not wait for.
#include "EditorWindowsFixture.h"
#include "LoopbackServer.h"
#include "SaveFailures.h"
#include "TestHelpers.h"
#include "editor/window/PresetMenus.h"

#include <fstream>

using namespace quoril::test;
namespace sub = quoril::submission;

namespace
{
/** How a test ends a dialog. */
enum class Finish
{
    confirm,       // a click on the first button ("Save" or "Submit")
    cancel,        // a click on "Cancel"
    escape,        // the escape key
    exitWith1      // what the first button does, without the click
};

const char* nameOf (Finish f)
{
    switch (f)
    {
        case Finish::confirm:   return "confirm";
        case Finish::cancel:    return "cancel";
        case Finish::escape:    return "escape";
        case Finish::exitWith1: return "exitModalState (1)";
    }
    return "?";
}

struct PresetFile
{
    juce::String name, category, text;
};

PresetFile readPresetFile (const juce::File& file)
{
    const auto xml = juce::parseXML (file);
    if (xml == nullptr)
        return { "<unreadable>", {}, {} };
    EXPECT_TRUE (xml->hasAttribute ("presetCategory"));
    return { xml->getStringAttribute ("presetName"), xml->getStringAttribute ("presetCategory"), file.loadFileAsString() };
}

class EditorDialogsOnScreen : public EditorWindowsFixture
{
protected:
    /** Fills the fields and ends the dialog; returns once its callback has run. */
    void fillAndFinish (juce::AlertWindow& dialog, std::initializer_list<std::pair<const char*, juce::String>> fields,
                        Finish finish)
    {
        for (const auto& [field, text] : fields)
        {
            auto* box = dialog.getTextEditor (field);
            ASSERT_NE (box, nullptr) << field;
            box->setText (text);
        }

        juce::Component::SafePointer<juce::AlertWindow> window (&dialog);

        switch (finish)
        {
            case Finish::confirm:
            case Finish::cancel:
            {
                auto* button = buttonReturning (dialog, finish == Finish::confirm ? 1 : 0);
                ASSERT_NE (button, nullptr);
                click (*button);
                break;
            }
            case Finish::escape:    events.key (dialog, juce::KeyPress (juce::KeyPress::escapeKey)); break;
            case Finish::exitWith1: dialog.exitModalState (1); break;
        }

        ASSERT_TRUE (pumpUntilDeleted (window)) << "the dialog stayed open";
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    }

    /** The one window the editor shows a failure in: modal and on screen, with this
        title and text, one OK button and the editor's look-and-feel; then closed
        with OK, leaving nothing modal. */
    void expectOneMessageThenClose (const juce::String& title, const juce::String& text)
    {
        auto* message = topAlertWindow();
        ASSERT_NE (message, nullptr);
        ASSERT_TRUE (waitUntilViewable (*message));
        EXPECT_EQ (numAlertWindowsOnDesktop(), 1);
        EXPECT_TRUE (message->isCurrentlyModal());
        EXPECT_EQ (message->getName(), title);
        EXPECT_EQ (messageOf (*message), text);
        EXPECT_EQ (buttonsOf (*message), std::vector<std::string> { "OK=0" });
        EXPECT_EQ (&message->getLookAndFeel(), &EditorTestAccess::knobLAF (*editor));

        juce::Component::SafePointer<juce::AlertWindow> shown (message);
        click (*buttonReturning (*message, 0));
        ASSERT_TRUE (pumpUntilDeleted (shown));
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    }

    juce::String stateForm (const juce::String& name, const juce::String& producer, const juce::String& email,
                            const juce::String& socials) const
    {
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        return sub::buildSubmissionForm (name, producer, email, socials, state);
    }
};

TEST_F (EditorDialogsOnScreen, SaveAndSubmitAreLaidOutWithTheCurrentPresetNameFilledIn)
{
    processor->loadFactoryPreset (3);
    const auto current = processor->getCurrentPresetName().toStdString();
    ASSERT_FALSE (current.empty());

    struct Case
    {
        juce::TextButton& (*button) (EditorTestAccess::Editor&) noexcept;
        const char* title;
        const char* message;
        std::vector<std::string> editors, buttons;
    };

    const Case cases[] = {
        { &EditorTestAccess::saveButton, "Save Preset", "Enter preset name:",
          { "name=" + current }, { "Save=1", "Cancel=0" } },
        { &EditorTestAccess::submitButton, "Submit Preset", "Share your preset with the community!",
          { "name=" + current, "producer=", "email=", "socials=" }, { "Submit=1", "Cancel=0" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        auto* dialog = open (c.button (*editor));
        ASSERT_NE (dialog, nullptr);

        EXPECT_EQ (dialog->getName(), c.title);
        EXPECT_EQ (messageOf (*dialog), c.message);
        EXPECT_EQ (textEditorsOf (*dialog), c.editors);
        EXPECT_EQ (buttonsOf (*dialog), c.buttons);
        EXPECT_EQ (&dialog->getLookAndFeel(), &EditorTestAccess::knobLAF (*editor));
        EXPECT_TRUE (dialog->isCurrentlyModal());
        EXPECT_TRUE (dialog->hasKeyboardFocus (true)) << "the dialog takes the keyboard focus";

        // Typing replaces the name at once: the name field has the focus with its whole
        // text selected, and is the window's default focus, which the framework gives
        // when the system's input focus arrives after the window opened (as under a
        // window manager). No button takes a key of its own.
        auto* name = dialog->getTextEditor ("name");
        ASSERT_NE (name, nullptr);
        EXPECT_TRUE (name->hasKeyboardFocus (false));
        EXPECT_EQ (name->getHighlightedRegion(), juce::Range<int> (0, name->getTotalNumChars()));
        EXPECT_EQ (dialog->createKeyboardFocusTraverser()->getDefaultComponent (dialog), name);

        for (const int result : { 0, 1 })
            for (const auto& key : { juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey),
                                     juce::KeyPress ('s'), juce::KeyPress ('c') })
                EXPECT_FALSE (buttonReturning (*dialog, result)->isRegisteredForShortcut (key)) << key.getTextDescription();

        // Modal: a click on the editor's own button opens no second dialog.
        click (c.button (*editor));
        gui::pump (50);
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);

        fillAndFinish (*dialog, {}, Finish::cancel);
    }

    EXPECT_EQ (presetFiles().size(), 0);
    EXPECT_TRUE (sent.empty());
}

TEST_F (EditorDialogsOnScreen, SaveWritesAUserPresetOnlyForANonEmptyNameAndTheSaveButton)
{
    struct Case
    {
        juce::String name;
        Finish finish;
        bool writes;
    };

    const Case cases[] = {
        { "My Bass", Finish::confirm, true },
        { "My Bass", Finish::exitWith1, true },
        { "   ", Finish::confirm, true },     // spaces only are a name
        { "", Finish::confirm, false },
        { "My Bass", Finish::cancel, false },
        { "My Bass", Finish::escape, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("'" + c.name + "' " + nameOf (c.finish));
        auto* dialog = open (EditorTestAccess::saveButton (*editor));
        ASSERT_NE (dialog, nullptr);
        fillAndFinish (*dialog, { { "name", c.name } }, c.finish);

        const auto files = presetFiles();
        ASSERT_EQ (files.size(), c.writes ? 1 : 0);

        if (c.writes)
        {
            const auto file = readPresetFile (files[0]);
            EXPECT_EQ (file.name, c.name);
            EXPECT_EQ (file.category, "");
            files[0].deleteFile();
        }
    }

    EXPECT_TRUE (sent.empty());
}

TEST_F (EditorDialogsOnScreen, ANameTypedRightAfterSaveOpensIsTheOneSaved)
{
    processor->loadFactoryPreset (3);

    auto* dialog = open (EditorTestAccess::saveButton (*editor));
    ASSERT_NE (dialog, nullptr);

    // A person's first key comes after the window's pending updates have run: a key
    // before then is undone by the field's own late update of its opening text (a
    // quirk of the framework's text field, not of the dialog).
    gui::pump (50);

    // Keys as the window system delivers them, with no click into the field first.
    for (const auto c : juce::String ("Typed Name"))
        events.key (*dialog, juce::KeyPress ((int) c, {}, c));

    fillAndFinish (*dialog, {}, Finish::confirm);

    const auto files = presetFiles();
    ASSERT_EQ (files.size(), 1);
    EXPECT_EQ (files[0].getFileName(), "Typed Name.xml");
    EXPECT_EQ (readPresetFile (files[0]).name, "Typed Name");
}

TEST_F (EditorDialogsOnScreen, AFailedSaveShowsOneMessageNamingThePresetAndTheReasonAndChangesNoFile)
{
    saveUserPreset ("Bass 1");

    struct Case
    {
        SaveFailure failure;
        bool submit;
    };

    const Case cases[] = {
        { SaveFailure::folderIsAFile, false },
        { SaveFailure::readOnlyFolder, false },
        { SaveFailure::unreadableFolder, false },
        { SaveFailure::fileSizeLimit, false },
        { SaveFailure::readOnlyFolder, true },   // the submission still goes
    };

    SkippedRows skipped;

    for (const auto& c : cases)
    {
        const auto row = juce::String (nameOf (c.failure)) + (c.submit ? ", SUBMIT" : ", SAVE");
        SCOPED_TRACE (row);
        sent.clear();

        const ScopedSaveFailure failure (c.failure, presetFolder);

        if (failure.unavailableBecause().isNotEmpty())
        {
            skipped.add (row, failure.unavailableBecause());
            continue;
        }

        processor->getPresetManager().setUserPresetFolder (failure.folder());
        const auto before = filesUnder (presetFolder);

        auto* dialog = open (c.submit ? EditorTestAccess::submitButton (*editor) : EditorTestAccess::saveButton (*editor));
        ASSERT_NE (dialog, nullptr);
        dialog->getTextEditor ("name")->setText ("Bass 1");
        if (c.submit)
            dialog->getTextEditor ("email")->setText ("pat@mail.example");

        {
            const ScopedPermissionChecks asAUser;
            juce::Component::SafePointer<juce::AlertWindow> closing (dialog);
            click (*buttonReturning (*dialog, 1));
            ASSERT_TRUE (pumpUntilDeleted (closing));
        }

        expectOneMessageThenClose ("Preset Not Saved", "\"Bass 1\" could not be saved:\n" + juce::String (std::strerror (failure.expectedError())));

        EXPECT_TRUE (filesUnder (presetFolder) == before) << "a file changed, appeared or went";
        EXPECT_EQ (sent.size(), c.submit ? 1u : 0u);

        processor->getPresetManager().setUserPresetFolder (presetFolder);
    }

    // A save that works shows nothing.
    auto* dialog = open (EditorTestAccess::saveButton (*editor));
    ASSERT_NE (dialog, nullptr);
    fillAndFinish (*dialog, { { "name", "Bass 1" } }, Finish::confirm);
    EXPECT_EQ (numAlertWindowsOnDesktop(), 0);

    if (! skipped.isEmpty())
        GTEST_SKIP() << skipped.describe();
}

// A user preset picked in the box or the menu whose file has gone, or is no
// longer a preset, since the box was filled: nothing is loaded (not whatever took
// its position either), and one message names it and says why.
TEST_F (EditorDialogsOnScreen, APresetThatCannotBeLoadedSaysWhyAndLoadsNothing)
{
    using Access = EditorTestAccess;
    auto& box = Access::presetBox (*editor);

    struct Case
    {
        const char* what;
        bool fromTheMenu;
        bool rewrittenInPlace;   // else removed
        juce::String reason;
    };

    const Case cases[] = {
        { "box, removed", false, false, "It is no longer in the presets folder" },
        { "menu, removed", true, false, "It is no longer in the presets folder" },
        { "box, rewritten in place", false, true, "Its file can no longer be read as a preset: Lead.xml" },
        { "menu, rewritten in place", true, true, "Its file can no longer be read as a preset: Lead.xml" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        for (const auto& file : presetFiles())
            file.deleteFile();

        // The box and the menu show Bass and Lead; a save then moves Lead on.
        setPlain (*processor, "filter_cutoff", 300.0f);
        saveUserPreset ("Bass");
        setPlain (*processor, "filter_cutoff", 400.0f);
        saveUserPreset ("Lead");
        Access::populatePresetBox (*editor, "User");
        ASSERT_EQ (box.getItemText (1), "Lead");
        saveUserPreset ("Aardvark");

        const auto lead = presetFolder.getChildFile ("Lead.xml");

        if (c.rewrittenInPlace)
            std::ofstream (lead.getFullPathName().toStdString(), std::ios::trunc) << "not a preset";
        else
            ASSERT_TRUE (lead.deleteFile());

        setPlain (*processor, "filter_cutoff", 1000.0f);
        processor->setCurrentPresetName ("-");
        box.setSelectedId (quoril::editor::firstUserBoxId, juce::dontSendNotification);
        const auto values = allValues (*processor);

        if (c.fromTheMenu)
            Access::handlePresetsMenuResult (*editor, quoril::editor::firstUserMenuId + 1, juce::StringArray { "Bass", "Lead" });
        else
            box.setSelectedId (quoril::editor::firstUserBoxId + 1, juce::sendNotificationSync);

        EXPECT_EQ (allValues (*processor), values);
        EXPECT_EQ (processor->getCurrentPresetName(), "-");

        expectOneMessageThenClose ("Preset Not Loaded", "\"Lead\" could not be loaded:\n" + c.reason);
    }

    // A preset that loads shows nothing.
    saveUserPreset ("Lead");
    Access::populatePresetBox (*editor, "User");
    box.setSelectedId (quoril::editor::firstUserBoxId + 2, juce::sendNotificationSync);
    EXPECT_EQ (processor->getCurrentPresetName(), "Lead");
    gui::pump (50);
    EXPECT_EQ (numAlertWindowsOnDesktop(), 0);
}

TEST_F (EditorDialogsOnScreen, SubmitSavesAndSendsOnceOnlyWithANameAndAnEmailAndKeepsThePersonalFieldsOutOfThePreset)
{
    struct Case
    {
        juce::String name, producer, email, socials;
        Finish finish;
        bool sends;
    };

    const Case cases[] = {
        { "A&B=C (x)", "Pat Producer", "pat@mail.example", "@pathandle", Finish::confirm, true },
        { juce::String::fromUTF8 ("  B\xc3\xa4ss "), "", " e@x.example ", "", Finish::exitWith1, true },   // sent as typed, empty fields kept
        { "A&B=C (x)", "Pat Producer", "pat@mail.example", "@pathandle", Finish::cancel, false },
        { "A&B=C (x)", "Pat Producer", "pat@mail.example", "@pathandle", Finish::escape, false },
        { "", "Pat Producer", "pat@mail.example", "@pathandle", Finish::confirm, false },
        { "A&B=C (x)", "Pat Producer", "", "@pathandle", Finish::confirm, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("'" + c.name + "' '" + c.email + "' " + nameOf (c.finish));
        sent.clear();

        auto* dialog = open (EditorTestAccess::submitButton (*editor));
        ASSERT_NE (dialog, nullptr);
        fillAndFinish (*dialog, { { "name", c.name }, { "producer", c.producer }, { "email", c.email }, { "socials", c.socials } },
                       c.finish);

        const auto files = presetFiles();
        ASSERT_EQ (files.size(), c.sends ? 1 : 0);
        ASSERT_EQ (sent.size(), c.sends ? 1u : 0u);

        if (! c.sends)
            continue;

        EXPECT_EQ (sent[0].address, sub::submissionAddress());
        EXPECT_EQ (sent[0].body, stateForm (c.name, c.producer, c.email, c.socials));

        const auto file = readPresetFile (files[0]);
        EXPECT_EQ (file.name, c.name);
        EXPECT_EQ (file.category, "Submitted");

        for (const auto& personal : { c.producer, c.email.trim(), c.socials })
        {
            if (personal.isNotEmpty())
            {
                EXPECT_FALSE (file.text.contains (personal)) << personal;
            }
        }

        files[0].deleteFile();
    }
}

//==============================================================================
class EditorDialogsLoopbackOnScreen : public EditorDialogsOnScreen
{
protected:
    void SetUp() override
    {
        quoril::test::bypassProxiesForLoopback();

        EditorDialogsOnScreen::SetUp();
        sub::setSenderForTesting ({});   // the real one
    }

    void TearDown() override
    {
        sub::resetSubmissionAddressForTesting();
        EXPECT_TRUE (sub::SubmissionTracker::getInstance()->cancelAllAndWait (maxWaitMs));
        EditorDialogsOnScreen::TearDown();
    }

    static constexpr int maxWaitMs = 10000;
};

TEST_F (EditorDialogsLoopbackOnScreen, TheDialogClosesBeforeTheServiceAnswersAndTheServiceGetsTheExactForm)
{
    LoopbackServer server (LoopbackServer::Answer::okAfterDelay, 2000);
    ASSERT_TRUE (server.isListening());
    sub::setSubmissionAddressForTesting (server.address());

    auto* dialog = open (EditorTestAccess::submitButton (*editor));
    ASSERT_NE (dialog, nullptr);
    fillAndFinish (*dialog, { { "name", "A&B=C (x)" }, { "email", "pat@mail.example" }, { "socials", "@pathandle" } },
                   Finish::confirm);

    // The callback has run and the dialog is gone, while the server still holds its answer.
    EXPECT_FALSE (server.hasAnswered()) << "the dialog waited for the service";

    ASSERT_TRUE (server.waitForRequests (1, maxWaitMs));
    expectFormPost (server.requests().front(), stateForm ("A&B=C (x)", "", "pat@mail.example", "@pathandle"));
    EXPECT_EQ (presetFiles().size(), 1);
}

TEST_F (EditorDialogsLoopbackOnScreen, ClosingTheEditorDuringAHungUploadDoesNotWaitForItAndUnloadingEndsIt)
{
    LoopbackServer server (LoopbackServer::Answer::never);
    ASSERT_TRUE (server.isListening());
    sub::setSubmissionAddressForTesting (server.address());

    auto* dialog = open (EditorTestAccess::submitButton (*editor));
    ASSERT_NE (dialog, nullptr);
    fillAndFinish (*dialog, { { "name", "Hung" }, { "email", "pat@mail.example" } }, Finish::confirm);
    ASSERT_TRUE (server.waitForRequests (1, maxWaitMs));

    // The editor never waits on the network: the upload is still under way after it has gone.
    editor.reset();
    EXPECT_EQ (sub::SubmissionTracker::getInstance()->getNumRunning(), 1);

    // What the framework's shutdown does when the last plug-in instance goes.
    sub::SubmissionTracker::deleteInstance();
    EXPECT_TRUE (server.waitForClientToHangUp (maxWaitMs));
}
} // namespace
