// The ten colour themes: what a theme recolours (controls, look-and-feel, the
// painted window) and what stays fixed, the COLOUR menu, and the arrow keys.
#include "../TestHelpers.h"
#include "EditorControls.h"
#include "EditorFixture.h"
#include "GuiTestHelpers.h"
#include "editor/window/Themes.h"

namespace quoril::test
{
namespace
{
    using Access = EditorTestAccess;
    using Box = juce::ComboBox;
    using Text = juce::TextButton;
    using Toggle = juce::ToggleButton;

    constexpr juce::uint32 firstGreen = 0xFF00FF66;

    juce::Colour accentOf (int theme) { return juce::Colour (themeTable[(size_t) theme].accent); }

    using gui::countPixels;
    using gui::isNear;

    /** A colour id of a child that follows the theme, and the share of the accent's opacity it gets. */
    struct ThemedColour
    {
        const char* child;
        int id;
        float alpha = 1.0f;
    };

    juce::Component& childNamed (Editor& e, const char* name)
    {
        const auto all = allChildren();
        const auto found = std::find_if (all.begin(), all.end(), [name] (const auto& c) { return juce::String (c.name) == name; });
        if (found == all.end())
        {
            ADD_FAILURE() << "no child named " << name;
            return e;
        }
        return found->get (e);
    }

    const ThemedColour themedColours[] = {
        { "colourButton", Text::textColourOffId },
        { "presetBox", Box::textColourId },
        { "presetsButton", Text::textColourOffId },
        { "prevPresetButton", Text::textColourOffId, 0.5f },
        { "nextPresetButton", Text::textColourOffId, 0.5f },
        { "osc1WaveBox", Box::textColourId },
        { "osc1WaveBox", Box::arrowColourId },
        { "osc2WaveBox", Box::textColourId },
        { "osc2WaveBox", Box::arrowColourId },
        { "lfoWaveBox", Box::textColourId },
        { "lfoWaveBox", Box::arrowColourId },
        { "noiseTypeBox", Box::textColourId },
        { "noiseTypeBox", Box::arrowColourId },
        { "repeatRateBox", Box::textColourId },
        { "repeatRateBox", Box::arrowColourId },
        { "saveButton", Text::textColourOffId },
        { "initButton", Text::textColourOffId },
        { "submitButton", Text::textColourOffId },
        { "firstPresetButton", Text::textColourOffId },
        { "legatoButton", Text::textColourOffId },
        { "legatoButton", Text::buttonOnColourId },
        { "proButton", Text::textColourOffId },
        { "repeatOnButton", Text::buttonOnColourId },
        { "repeatLatchButton", Text::buttonOnColourId },
        { "lfoSyncButton", Toggle::textColourId },
        { "lfoSyncButton", Toggle::tickColourId },
        { "scaleBox", Box::textColourId },
        { "scaleBox", Box::arrowColourId },
    };

    // The look-and-feel's ids that follow the theme: menus, dialogs, text fields.
    const int themedLookAndFeelIds[] = { juce::PopupMenu::textColourId, juce::PopupMenu::headerTextColourId,
                                         Box::textColourId, Box::arrowColourId, juce::AlertWindow::textColourId,
                                         juce::TextEditor::textColourId, Text::textColourOffId };

    // The nine panels; each one's indicator dot is centred at (x + 10, y + 10).
    const juce::Rectangle<int> panels[] = { { 24, 110, 330, 520 }, { 378, 110, 228, 520 }, { 630, 110, 130, 520 },
                                            { 784, 110, 130, 520 }, { 938, 110, 228, 520 }, { 1190, 110, 322, 520 },
                                            { 24, 654, 480, 96 }, { 528, 654, 480, 96 }, { 1032, 654, 480, 96 } };

    // Places drawn in fixed colours whatever the theme, away from any text: a panel's
    // outline, the top bar, its rule, the note-repeat backdrop, the background, and
    // the track at the top of the resonance knob (at 0, so its value arc is empty).
    const juce::Point<int> fixedPlaces[] = { { 24, 300 }, { 1511, 300 }, { 1300, 85 }, { 1300, 102 },
                                             { 1152, 712 }, { 10, 400 }, { 492, 289 } };
} // namespace

class EditorThemes : public EditorFixture {};

TEST_F (EditorThemes, ApplyingAThemeRecoloursTheControlsAndTheLookAndFeel)
{
    auto& e = openEditor();
    auto& laf = Access::knobLAF (e);

    struct Case { int requested, applied; };
    for (const auto c : { Case { -3, 0 }, Case { 0, 0 }, Case { 1, 1 }, Case { 2, 2 }, Case { 3, 3 }, Case { 4, 4 },
                          Case { 5, 5 }, Case { 6, 6 }, Case { 7, 7 }, Case { 8, 8 }, Case { 9, 9 }, Case { 12, 9 } })
    {
        SCOPED_TRACE (c.requested);
        Access::applyTheme (e, c.requested);
        const auto accent = accentOf (c.applied);

        EXPECT_EQ (Access::themeIndex (e), c.applied);
        EXPECT_EQ (laf.accentColour, accent);
        EXPECT_EQ (Access::colourButton (e).getButtonText(), juce::String (themeTable[(size_t) c.applied].name));

        for (const auto& themed : themedColours)
            EXPECT_EQ (childNamed (e, themed.child).findColour (themed.id), accent.withAlpha (themed.alpha))
                << themed.child << " colour 0x" << juce::String::toHexString (themed.id);

        for (auto id : themedLookAndFeelIds)
            EXPECT_EQ (laf.findColour (id), accent) << "look-and-feel colour 0x" << juce::String::toHexString (id);

        // What the themes leave alone keeps the window's own colours.
        EXPECT_EQ (laf.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xFF0E1210));
        EXPECT_EQ (laf.findColour (juce::PopupMenu::highlightedTextColourId), juce::Colour (0xFFFFFFFF));
        EXPECT_EQ (Access::presetBox (e).findColour (Box::backgroundColourId), juce::Colour (0xFF141414));
        EXPECT_EQ (Access::repeatOnButton (e).findColour (Text::textColourOffId), juce::Colour (0xFFFFFFFF));
        EXPECT_EQ (Access::legatoButton (e).findColour (Text::textColourOnId), juce::Colour (0xFF0A0A0A));
    }

    // The arrow buttons' half-lit text: alpha 128 (127.5 rounds to even).
    EXPECT_EQ (Access::prevPresetButton (e).findColour (Text::textColourOffId).getAlpha(), 128);
}

TEST_F (EditorThemes, EveryThemeRecoloursThePaintedWindowAndKeepsTheFixedParts)
{
    auto& e = openEditor();
    setPlain (*processor, { { "filter_cutoff", 8000.0f }, { "filter_reso", 0.0f } });

    const auto reference = gui::snapshot (e);

    for (int theme = 0; theme < numThemes; ++theme)
    {
        SCOPED_TRACE (theme);
        Access::applyTheme (e, theme);
        const auto image = gui::snapshot (e);
        const auto accent = accentOf (theme);
        const auto isAccent = [accent] (juce::Colour c) { return c == accent; };

        // The glowing rule: 70 % of the accent in its middle, nothing at its ends.
        const juce::Colour background (0xFF0A0A0A);
        EXPECT_TRUE (isNear (image.getPixelAt (768, 46), background.overlaidWith (accent.withAlpha ((juce::uint8) 178)), 2));
        EXPECT_EQ (image.getPixelAt (518, 46), background);

        // Name, a panel's title and the footer in the full accent.
        EXPECT_GT (countPixels (image, { 0, 6, 1536, 40 }, isAccent), 1000);
        EXPECT_GT (countPixels (image, { 44, 114, 310, 14 }, isAccent), 80);
        EXPECT_GT (countPixels (image, { 24, 764, 500, 14 }, isAccent), 50);

        // The cutoff knob's value arc at the top of its travel (at 8 kHz the knob is
        // three quarters of the way round).
        EXPECT_TRUE (isNear (image.getPixelAt (492, 146), accent, 2));

        // A caption at 80 % of the accent over its panel.
        const auto ink = image.getPixelAt (651, 201).overlaidWith (accent.withAlpha ((juce::uint8) 204));
        EXPECT_GT (countPixels (image, { 650, 200, 90, 14 }, [ink] (juce::Colour c) { return isNear (c, ink, 3); }), 15);

        if (theme != 0)
        {
            EXPECT_EQ (countPixels (image, { 0, 6, 1536, 40 }, [] (juce::Colour c) { return c == juce::Colour (firstGreen); }), 0);
        }

        // Indicator dots stay green; outlines, the top bar and the backdrops stay as they were.
        for (const auto& panel : panels)
            EXPECT_EQ (image.getPixelAt (panel.getX() + 10, panel.getY() + 10), juce::Colour (firstGreen)) << panel.toString();

        for (const auto& p : fixedPlaces)
            EXPECT_EQ (image.getPixelAt (p.x, p.y), reference.getPixelAt (p.x, p.y)) << p.toString();
    }
}

TEST_F (EditorThemes, ColourMenuListsTheThemesWithTheCurrentOneTicked)
{
    for (int current : { 0, 6, 9 })
    {
        SCOPED_TRACE (current);
        const auto menu = buildColourMenu (current);
        int position = 0;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next(); ++position)
        {
            const auto& item = it.getItem();
            EXPECT_EQ (item.itemID, position + 1);
            EXPECT_EQ (item.text, juce::String (themeTable[(size_t) position].name));
            EXPECT_TRUE (item.isEnabled);
            EXPECT_EQ (item.isTicked, position == current);
            EXPECT_EQ (item.subMenu, nullptr);
        }

        EXPECT_EQ (position, 10);
    }
}

TEST_F (EditorThemes, ColourMenuResultAppliesItsThemeAndADismissalChangesNothing)
{
    auto& e = openEditor();

    struct Case { int result, themeAfter; };
    for (const auto c : { Case { 7, 6 }, Case { 0, 6 }, Case { 1, 0 }, Case { 10, 9 }, Case { 11, 9 },
                          Case { -1, 9 }, Case { 10, 9 } })
    {
        SCOPED_TRACE (c.result);
        Access::handleColourMenuResult (e, c.result);
        EXPECT_EQ (Access::themeIndex (e), c.themeAfter);
        EXPECT_EQ (Access::colourButton (e).getButtonText(), juce::String (themeTable[(size_t) c.themeAfter].name));
        EXPECT_EQ (Access::knobLAF (e).accentColour, accentOf (c.themeAfter));
    }
}

} // namespace quoril::test
