// The editor window as a whole: opening it leaves the sound alone, it shows the
// current preset without loading one, and the scale selector scales it on top of
// the host's display scale.
#include "EditorFixture.h"
#include "EditorProbes.h"

namespace quoril::test
{
namespace
{

using Access = EditorTestAccess;

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

class EditorWindow : public EditorFixture {};

TEST_F (EditorWindow, OpeningAndClosingLeavesEverySoundSettingAsItWas)
{
    for (const bool sync : { false, true })
    {
        SCOPED_TRACE (sync ? "LFO sync on" : "LFO sync off");

        randomise (*processor, sync ? 11 : 7);
        setPlain (*processor, "lfo_sync", sync ? 1.0f : 0.0f);
        processor->currentPresetIndex = 12;
        processor->setCurrentPresetName ("Somewhere Else");

        const auto before = SoundState::of (*processor);
        ASSERT_EQ (before.values.size(), 125u);
        HostNotifications notifications (*processor);

        auto& e = openEditor();
        EXPECT_EQ (Access::lfoSyncButton (e).getToggleState(), sync);
        EXPECT_EQ (Access::lfoDivisionKnob (e).isVisible(), sync);
        EXPECT_EQ (Access::lfoRateKnob (e).isVisible(), ! sync);

        pumpMessages (100);   // attachments' updates, the editor's timer
        editor.reset();
        pumpMessages (20);

        EXPECT_TRUE (SoundState::of (*processor) == before);
        EXPECT_EQ (notifications.total(), 0) << "the host was told of a parameter change";
    }
}

TEST_F (EditorWindow, SyncSwitchedByTheHostSwapsRateAndDivision)
{
    auto& e = openEditor();
    ASSERT_TRUE (Access::lfoRateKnob (e).isVisible());

    for (const bool sync : { true, false, true })
    {
        setPlain (*processor, "lfo_sync", sync ? 1.0f : 0.0f);
        EXPECT_EQ (Access::lfoDivisionKnob (e).isVisible(), sync);
        EXPECT_EQ (Access::lfoRateKnob (e).isVisible(), ! sync);
    }
}

//==============================================================================
// The preset box at opening: the factory entry when index and name agree, else
// the first item with the name, else the name as the box's text, else the
// first item; never a load.
struct FirstDisplayCase
{
    const char* what;
    int index;
    juce::String name;
    int expectedId;             // 0: nothing selected, the name shown as the box's text
};

TEST_F (EditorWindow, FirstPresetDisplayShowsTheCurrentPresetWithoutLoadingIt)
{
    const auto factory = VH_QuorilAudioProcessor::getFactoryPresets();

    // A user preset's item id is 10000 + its place in the listing.
    saveUserPreset ("Zed Lead");
    saveUserPreset ("Alpha Pad");
    saveUserPreset (factory[3].name);
    const auto user = processor->getUserPresets();
    ASSERT_EQ (user.size(), 3u);
    const auto userId = [&user] (const juce::String& name)
    {
        for (size_t j = 0; j < user.size(); ++j)
            if (user[j].name == name)
                return 10000 + (int) j;
        return -1;
    };

    const FirstDisplayCase cases[] = {
        { "factory preset 12", 12, factory[12].name, 13 },
        { "factory preset 0", 0, factory[0].name, 1 },
        { "last factory preset", 49, factory[49].name, 50 },
        { "user preset after a factory one", 12, "Zed Lead", userId ("Zed Lead") },
        { "user preset found by text", 40, "Alpha Pad", userId ("Alpha Pad") },
        { "index past the table, factory name", 99, factory[5].name, 6 },
        { "negative index, factory name", -3, factory[7].name, 8 },
        { "name found nowhere", 12, "Deleted Since", 0 },
        { "name that differs in case only", 12, factory[12].name.toUpperCase(), 0 },
        { "empty name", 12, "", 1 },
        { "duplicate text: the factory item comes first", 20, factory[3].name, 4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor->currentPresetIndex = c.index;
        processor->setCurrentPresetName (c.name);
        const auto before = SoundState::of (*processor);
        HostNotifications notifications (*processor);

        auto& box = Access::presetBox (openEditor());

        EXPECT_EQ (box.getSelectedId(), c.expectedId);
        const auto shown = c.expectedId == 0 ? box.getTextWhenNothingSelected() : box.getText();
        EXPECT_EQ (shown, c.name.isEmpty() ? factory[0].name : c.name);

        editor.reset();
        EXPECT_TRUE (SoundState::of (*processor) == before) << "something was loaded";
        EXPECT_EQ (notifications.total(), 0);
    }
}

//==============================================================================
// The window's scale is the host's display scale times the user's choice; the
// bounds never change, so neither does the layout.
TEST_F (EditorWindow, ScaleIsTheHostScaleTimesTheChosenScale)
{
    AssertionCapture assertions;
    auto& e = openEditor();
    auto& scaleBox = Access::scaleBox (e);

    EXPECT_EQ (scaleBox.getSelectedId(), 3);
    EXPECT_TRUE (e.getTransform().isIdentity());

    const float chosen[] = { 0.5f, 0.7f, 1.0f, 1.25f, 1.5f };

    for (const float host : { 1.0f, 2.0f })
    {
        e.setScaleFactor (host);

        for (int id = 1; id <= 5; ++id)
        {
            SCOPED_TRACE ("host " + juce::String (host) + ", scale id " + juce::String (id));
            scaleBox.setSelectedId (id, juce::sendNotificationSync);

            EXPECT_EQ (e.getTransform(), juce::AffineTransform::scale (host * chosen[id - 1]));
            EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 1536, 860));
        }
    }

    // The host may report its scale after the choice: the choice stays.
    scaleBox.setSelectedId (4, juce::sendNotificationSync);
    e.setScaleFactor (1.5f);
    EXPECT_EQ (e.getTransform(), juce::AffineTransform::scale (1.5f * 1.25f));

    // Back to 100 % at a host scale of 1: no transform at all.
    e.setScaleFactor (1.0f);
    scaleBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_TRUE (e.getTransform().isIdentity());

    // Nothing selected (no id in 1..5) counts as the first choice.
    scaleBox.setSelectedId (0, juce::sendNotificationSync);
    EXPECT_EQ (e.getTransform(), juce::AffineTransform::scale (0.5f));

    editor.reset();
    EXPECT_EQ (assertions.reports(), juce::String());
}

TEST_F (EditorWindow, ReopeningStartsAtFullSizeWithTheSameValues)
{
    auto& first = openEditor();
    Access::scaleBox (first).setSelectedId (5, juce::sendNotificationSync);
    const auto values = allValues (*processor);

    auto& second = openEditor();
    EXPECT_EQ (Access::scaleBox (second).getSelectedId(), 3);
    EXPECT_TRUE (second.getTransform().isIdentity());
    EXPECT_EQ (Access::themeIndex (second), 0);
    EXPECT_EQ (allValues (*processor), values);
}

} // namespace
} // namespace quoril::test
