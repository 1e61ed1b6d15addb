#include "PresetManager.h"
#include "ClassicText.h"
#include "HostState.h"
#include "Parameters.h"
#include "UserPresets.h"

namespace quoril
{

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& parameterTree)
    : tree (parameterTree), currentName (presets::firstPresetName())
{
    for (int i = 0; i < param::count; ++i)
    {
        parameterAtIndex[(size_t) i] = tree.getParameter (parameterId (i));

        if (auto* parameter = parameterAtIndex[(size_t) i])
            parameters.push_back (parameter);
    }
}

//==============================================================================
std::vector<FactoryPreset> PresetManager::getFactoryPresets()
{
    return presets::buildFactoryPresets();
}

void PresetManager::setPlainValue (juce::RangedAudioParameter* parameter, float plainValue)
{
    // The range snaps and clamps the value; a value that is not a number would pass
    // through it unchanged, so it is never written.
    if (parameter != nullptr && std::isfinite (plainValue))
        parameter->setValue (parameter->convertTo0to1 (plainValue));
}

void PresetManager::reportEveryParameter()
{
    // A host knows only the numbers it sent and the ones it is told. It may have sent
    // a switch or a choice a number between two steps (0.33 on a switch, which keeps
    // that raw number and reads as off), or a float a number that the parameter holds
    // as a plain value and gives back a bit apart. So each parameter is put on its
    // step and reported with the normalised value it holds, whether it changed or not;
    // this also tells the tree, which the render reads.
    for (auto* parameter : parameters)
    {
        const auto held = parameter->getValue();
        const auto onStep = parameter->isDiscrete() ? parameter->convertTo0to1 (parameter->convertFrom0to1 (held)) : held;

        if (onStep != held)
            parameter->setValue (onStep);

        parameter->sendValueChangedMessageToListeners (parameter->getValue());
    }
}

void PresetManager::loadFactoryPreset (int index)
{
    const auto list = getFactoryPresets();

    if (index < 0 || index >= (int) list.size())
        return;

    const auto& preset = list[(size_t) index];

    for (const auto& write : presets::presetWrites (preset))
        setPlainValue (tree.getParameter (write.id), write.value);

    reportEveryParameter();
    currentIndex.store (index);
    setCurrentName (preset.name);
    countSoundChange();

    restartRequested.store (true, std::memory_order_release);
}

//==============================================================================
juce::File PresetManager::getUserPresetFolder() const
{
    return findUserPresetFolder().folder;
}

userpresets::FolderLocation PresetManager::findUserPresetFolder() const
{
    return userPresetFolderOverride.has_value() ? userpresets::FolderLocation { *userPresetFolderOverride, {} }
                                                : userpresets::defaultPresetsFolder();
}

void PresetManager::setUserPresetFolder (const juce::File& folder)
{
    userPresetFolderOverride = folder;
}

std::shared_ptr<const userpresets::Listing> PresetManager::getUserPresetListing (userpresets::Examination how) const
{
    return userpresets::currentListing (getUserPresetFolder(), how);
}

std::vector<FactoryPreset> PresetManager::getUserPresets() const
{
    const auto listing = getUserPresetListing();

    std::vector<FactoryPreset> list;
    list.reserve (listing->size());

    for (const auto& preset : *listing)
        list.push_back ({ preset.name, preset.category, {} });

    return list;
}

void PresetManager::loadUserPreset (int index)
{
    const auto listing = getUserPresetListing (userpresets::Examination::folder);

    if (index >= 0 && index < (int) listing->size())
        loadUserPreset ((*listing)[(size_t) index]);
}

juce::Result PresetManager::loadUserPreset (const userpresets::ListedPreset& listed)
{
    // A file may have changed in place since it was listed (a listing that looks
    // only at the folder cannot tell): one stat of it says, and it is read again then.
    const auto preset = userpresets::refreshedPreset (getUserPresetFolder(), listed);

    if (preset.writes == nullptr)
        return juce::Result::fail ((preset.file.exists() ? "Its file can no longer be read as a preset: "
                                                         : "Its file is no longer in the presets folder: ")
                                   + preset.file.getFileName());

    for (const auto& write : *preset.writes)
        setPlainValue (parameterAtIndex[(size_t) write.index], write.plainValue);

    reportEveryParameter();
    setCurrentName (preset.name);
    countSoundChange();
    return juce::Result::ok();
}

juce::Result PresetManager::saveUserPreset (const juce::String& typedName, const juce::String& typedCategory)
{
    using namespace userpresets;

    // Within the bounds every reader keeps to, so the file is always read back.
    const auto name = state::storableName (typedName), category = state::storableName (typedCategory);
    const auto location = findUserPresetFolder();
    const auto& folder = location.folder;
    const auto target = presetFileFor (folder, name);

    if (target == juce::File())
        return juce::Result::fail (location.reason.isNotEmpty() ? location.reason : "There is no user presets folder");

    // Only a missing folder is created: whatever else stands there (a file, a folder
    // that may not be read or written) is reported by the write, with its reason.
    if (! folder.exists())
        if (const auto created = folder.createDirectory(); created.failed())
            return created;

    const auto xml = classic::createXml (tree.copyState());

    if (xml == nullptr)
        return juce::Result::fail ("The sound's state could not be copied");

    // The name inside the file stays as typed; only the file name is made safe.
    xml->setAttribute (presetNameAttribute, name);
    xml->setAttribute (presetCategoryAttribute, category);
    return writeReplacing (target, *xml);
}

//==============================================================================
void PresetManager::resetToDefaults()
{
    for (auto* parameter : parameters)
        parameter->setValue (parameter->getDefaultValue());

    reportEveryParameter();
    countSoundChange();
}

//==============================================================================
std::unique_ptr<juce::XmlElement> PresetManager::createStateXml() const
{
    auto xml = classic::createXml (tree.copyState());

    if (xml != nullptr)
    {
        xml->setAttribute (state::presetIndexAttribute, currentIndex.load());
        xml->setAttribute (state::presetNameAttribute, getCurrentName());
    }

    return xml;
}

void PresetManager::restoreState (const juce::XmlElement& stateXml)
{
    using namespace state;

    tree.replaceState (juce::ValueTree::fromXml (stateXml));

    currentIndex.store (stateXml.hasAttribute (presetIndexAttribute)
                            ? parseLeadingInt (stateXml.getStringAttribute (presetIndexAttribute))
                            : 0);
    setCurrentName (stateXml.getStringAttribute (presetNameAttribute, presets::firstPresetName()));

    reportEveryParameter();
    countSoundChange();
}

//==============================================================================
juce::String PresetManager::getCurrentName() const
{
    const juce::ScopedLock sl (currentNameLock);
    return currentName;
}

void PresetManager::setCurrentName (const juce::String& name)
{
    auto storable = state::storableName (name);
    const juce::ScopedLock sl (currentNameLock);
    currentName = std::move (storable);
}

} // namespace quoril
