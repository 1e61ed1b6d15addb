/*
 * Builds the PRESETS menu by filing factory presets into category submenus kept in a std::map,
 * whose key order sets the category order, with "Tamsk" lifted out ahead of the rest. It also
 * works out the wrapping previous/next step for the preset box, and reloads a user preset by
 * matching its shown name against a fresh folder listing.
 */
#include "PresetMenus.h"

#include <map>
#include <utility>

namespace quoril::editor
{

juce::PopupMenu buildPresetsMenu (const std::vector<FactoryPreset>& factory,
                                  const std::vector<FactoryPreset>& user,
                                  int currentBoxId)
{
    // juce::String's operator< is a plain code-point comparison.
    std::map<juce::String, juce::PopupMenu> byCategory;
    juce::String currentCategory;
    juce::PopupMenu all;

    // Each factory preset goes into both its category and "All" under the same id, so picking it
    // from either gives the same box id.
    for (size_t i = 0; i < factory.size(); ++i)
    {
        const int id = (int) i + 1;
        const bool current = id == currentBoxId;
        const auto key = factory[i].category.isEmpty() ? juce::String ("Other") : factory[i].category;

        byCategory[key].addItem (id, factory[i].name, true, current);
        all.addItem (id, factory[i].name, true, current);

        // When currentBoxId matches no factory preset, currentCategory stays empty, and since
        // empty categories become "Other", no category is ticked.
        if (current)
            currentCategory = key;
    }

    juce::PopupMenu menu;
    menu.addSubMenu ("All", all);
    menu.addSeparator();

    if (const auto tamsk = byCategory.find ("Tamsk"); tamsk != byCategory.end())
    {
        menu.addSubMenu ("Tamsk", tamsk->second, true, std::unique_ptr<juce::Drawable>(), currentCategory == "Tamsk");
        menu.addSeparator();
    }

    // Map order is code-point order; "Tamsk" was already added above.
    for (const auto& [key, subMenu] : byCategory)
        if (key != "Tamsk")
            menu.addSubMenu (key, subMenu, true, std::unique_ptr<juce::Drawable>(), key == currentCategory);

    if (! user.empty())
    {
        menu.addSeparator();

        juce::PopupMenu userMenu;

        // User items are never ticked; the third user preset, for example, gets id 30002.
        for (size_t j = 0; j < user.size(); ++j)
            userMenu.addItem (firstUserMenuId + (int) j, user[j].name, true, false);

        menu.addSubMenu ("User", std::move (userMenu));
    }

    return menu;
}

int steppedPosition (int selected, int numItems, int direction) noexcept
{
    if (numItems <= 0)
        return -1;

    if (direction < 0)
        return selected <= 0 ? numItems - 1 : selected - 1;

    // A direction of 0 also steps forward. With selected at -1, next gives 0 and previous gives
    // numItems - 1.
    return selected >= numItems - 1 ? 0 : selected + 1;
}

int findUserPreset (const quoril::userpresets::Listing& listing, int position, const juce::String& name)
{
    // The remembered position is tried first, so the entry that was shown is kept when several
    // presets share its name.
    if (position >= 0 && position < (int) listing.size() && listing[(size_t) position].name == name)
        return position;

    for (size_t j = 0; j < listing.size(); ++j)
        if (listing[j].name == name)
            return (int) j;

    return -1;
}

juce::Result loadUserPresetShownAs (VH_QuorilAudioProcessor& processor, int position, const juce::String& name)
{
    // One listing both finds the preset and loads it; it looks only at the folder,
    // the load looks at the chosen file.
    auto& presets = processor.getPresetManager();
    const auto listing = presets.getUserPresetListing (quoril::userpresets::Examination::folder);
    const auto found = findUserPreset (*listing, position, name);

    if (found < 0)
        return juce::Result::fail ("It is no longer in the presets folder");

    return presets.loadUserPreset ((*listing)[(size_t) found]);
}

} // namespace quoril::editor
