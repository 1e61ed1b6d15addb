// The preset bar's window-free pieces: the PRESETS menu's structure, the
// previous/next step and finding a user preset again by the name it was shown with.
#include "editor/window/PresetMenus.h"

#include <gtest/gtest.h>

using namespace quoril::editor;

namespace
{
// One line per item: "-" for a separator, "name>" for a sub-menu, "id name" for
// an item; a trailing " *" marks a tick.
std::vector<std::string> describe (const juce::PopupMenu& menu)
{
    std::vector<std::string> lines;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        juce::String line = item.isSeparator         ? juce::String ("-")
                            : item.subMenu != nullptr ? item.text + ">"
                                                      : juce::String (item.itemID) + " " + item.text;
        lines.push_back ((item.isTicked ? line + " *" : line).toStdString());
    }

    return lines;
}

const juce::PopupMenu& subMenu (const juce::PopupMenu& menu, const juce::String& name)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().subMenu != nullptr && it.getItem().text == name)
            return *it.getItem().subMenu;

    ADD_FAILURE() << "no sub-menu " << name;
    static const juce::PopupMenu none;
    return none;
}

std::vector<FactoryPreset> named (std::initializer_list<std::pair<const char*, const char*>> presets)
{
    std::vector<FactoryPreset> list;
    for (const auto& [name, category] : presets)
        list.push_back ({ name, category, {} });
    return list;
}

// The items of one factory category, as describe() writes them.
std::vector<std::string> factoryItems (const juce::String& category, int tickedId)
{
    std::vector<std::string> lines;
    const auto factory = VH_QuorilAudioProcessor::getFactoryPresets();

    for (size_t i = 0; i < factory.size(); ++i)
        if (category == "All" || factory[i].category == category)
        {
            const int id = (int) i + 1;
            lines.push_back ((juce::String (id) + " " + factory[i].name + (id == tickedId ? " *" : "")).toStdString());
        }

    return lines;
}
} // namespace

TEST (PresetsMenu, ListsAllThenTamskThenTheOtherCategoriesThenTheUserPresets)
{
    using Lines = std::vector<std::string>;
    const auto factory = VH_QuorilAudioProcessor::getFactoryPresets();
    const auto users = named ({ { "b", "User" }, { "", "User" }, { "Kick", "Drums" } });

    struct Case
    {
        const char* what;
        std::vector<FactoryPreset> user;
        int current;
        Lines top;
    };

    const Case cases[] = {
        { "no user presets, nothing selected", {}, 0,
          { "All>", "-", "Tamsk>", "-", "Bass>", "Drums>", "FX>", "Lead>" } },
        { "user presets, a bass selected", users, 4,
          { "All>", "-", "Tamsk>", "-", "Bass> *", "Drums>", "FX>", "Lead>", "-", "User>" } },
        { "a Tamsk preset selected", {}, 41,
          { "All>", "-", "Tamsk> *", "-", "Bass>", "Drums>", "FX>", "Lead>" } },
        { "the last preset selected", users, 50,
          { "All>", "-", "Tamsk> *", "-", "Bass>", "Drums>", "FX>", "Lead>", "-", "User>" } },
        { "a user preset selected: no tick", users, 10001,
          { "All>", "-", "Tamsk>", "-", "Bass>", "Drums>", "FX>", "Lead>", "-", "User>" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto menu = buildPresetsMenu (factory, c.user, c.current);

        EXPECT_EQ (describe (menu), c.top);
        EXPECT_EQ (describe (subMenu (menu, "All")), factoryItems ("All", c.current));

        for (const char* category : { "Tamsk", "Bass", "Drums", "FX", "Lead" })
            EXPECT_EQ (describe (subMenu (menu, category)), factoryItems (category, c.current)) << category;

        if (! c.user.empty())  // every user preset, an empty name too, never ticked
        {
            EXPECT_EQ (describe (subMenu (menu, "User")), (Lines { "30000 b", "30001 ", "30002 Kick" }));
        }
    }
}

TEST (PresetsMenu, FactoryPresetsWithoutACategoryAreListedAsOtherInCodePointOrder)
{
    const auto factory = named ({ { "One", "Lead" }, { "Two", "" }, { "Three", "Zap" }, { "Four", "" }, { "Five", "Tamsk" } });
    const auto menu = buildPresetsMenu (factory, {}, 4);

    EXPECT_EQ (describe (menu), (std::vector<std::string> { "All>", "-", "Tamsk>", "-", "Lead>", "Other> *", "Zap>" }));
    EXPECT_EQ (describe (subMenu (menu, "Other")), (std::vector<std::string> { "2 Two", "4 Four *" }));
    EXPECT_EQ (describe (subMenu (menu, "All")),
               (std::vector<std::string> { "1 One", "2 Two", "3 Three", "4 Four *", "5 Five" }));
}

TEST (PresetsMenu, WithoutATamskCategoryNoSecondSeparatorIsAdded)
{
    const auto menu = buildPresetsMenu (named ({ { "One", "Lead" }, { "Two", "Bass" } }), named ({ { "u", "" } }), 0);
    EXPECT_EQ (describe (menu), (std::vector<std::string> { "All>", "-", "Bass>", "Lead>", "-", "User>" }));
}

TEST (PresetStep, PreviousAndNextWrapWithinTheItems)
{
    struct Case { int selected, numItems, direction, expected; };

    const Case cases[] = {
        { -1, 5, -1, 4 }, { -1, 5, +1, 0 },    // nothing selected: to the last, to the first
        { 0, 5, -1, 4 },  { 4, 5, +1, 0 },     // wrap-around at both ends
        { 2, 5, -1, 1 },  { 2, 5, +1, 3 },
        { 0, 1, -1, 0 },  { 0, 1, +1, 0 },     // one item: it stays
        { -1, 1, -1, 0 }, { -1, 1, +1, 0 },
        { -1, 0, +1, -1 }, { -1, 0, -1, -1 },  // no items: nowhere to go
    };

    for (const auto& c : cases)
        EXPECT_EQ (steppedPosition (c.selected, c.numItems, c.direction), c.expected)
            << c.selected << " of " << c.numItems << ", direction " << c.direction;
}

TEST (UserPresetLookup, FindsThePresetShownByItsNameWhenPositionsHaveMoved)
{
    quoril::userpresets::Listing listing;
    for (const auto* name : { "Aardvark", "Bass", "Bass", "", "Lead" })
        listing.push_back ({ {}, name, "User", nullptr });

    struct Case { int position; const char* name; int expected; };

    const Case cases[] = {
        { 1, "Bass", 1 }, { 2, "Bass", 2 },    // still where it was shown
        { 0, "Bass", 1 },                      // moved on by a file saved since: the first of that name
        { 3, "Lead", 4 }, { 9, "Lead", 4 },    // moved, or the position is past the end
        { -1, "Aardvark", 0 },
        { 3, "", 3 },                          // an empty name is a name too
        { 1, "Gone", -1 }, { 1, "bass", -1 },  // names compare exactly
    };

    for (const auto& c : cases)
        EXPECT_EQ (findUserPreset (listing, c.position, c.name), c.expected) << c.position << " " << c.name;

    EXPECT_EQ (findUserPreset ({}, 0, "Bass"), -1);
}
