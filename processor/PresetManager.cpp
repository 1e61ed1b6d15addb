#include "PresetManager.h"
#include "HostState.h"
#include "Parameters.h"
#include "UserPresets.h"

namespace quoril
{

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& parameterTree)
    : tree (parameterTree), currentName (presets::firstPresetName())
{
    for (int i = 0; i < param::count; ++i)
        if (auto* parameter = tree.getParameter (parameterId (i)))
            parameters.push_back (parameter);
}

//==============================================================================
std::vector<FactoryPreset> PresetManager::getFactoryPresets()
{
    return presets::buildFactoryPresets();
}

void PresetManager::setPlainValue (const juce::String& parameterId, float plainValue)
{
    // The range snaps and clamps the value; a value that is not a number would pass
    // through it unchanged, so it is never written.
    if (auto* parameter = tree.getParameter (parameterId); parameter != nullptr && std::isfinite (plainValue))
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
        setPlainValue (write.id, write.value);

    reportEveryParameter();
    currentIndex.store (index);
    setCurrentName (preset.name);
    countSoundChange();

    restartRequested.store (true, std::memory_order_release);
}

//==============================================================================
juce::File PresetManager::getUserPresetFolder() const
{
    return userPresetFolderOverride.has_value() ? *userPresetFolderOverride
                                                : userpresets::defaultPresetsFolder();
}

void PresetManager::setUserPresetFolder (const juce::File& folder)
{
    userPresetFolderOverride = folder;
}

std::vector<FactoryPreset> PresetManager::getUserPresets() const
{
    using namespace userpresets;

    std::vector<FactoryPreset> list;

    forEachReadablePreset (getUserPresetFolder(), [&list] (const juce::File& file, const juce::XmlElement& root)
    {
        list.push_back ({ presetNameOf (file, root),
                          root.getStringAttribute (presetCategoryAttribute, presets::userCategory),
                          {} });
        return true;
    });

    return list;
}

void PresetManager::loadUserPreset (int index)
{
    using namespace userpresets;

    if (index < 0)
        return;

    int position = 0;

    forEachReadablePreset (getUserPresetFolder(), [this, index, &position] (const juce::File& file, const juce::XmlElement& root)
    {
        if (position++ < index)
            return true;

        // Every child names one parameter, whatever its tag; entries without an id
        // or a value, of an unknown id, or whose value is not a finite number are
        // passed over one by one.
        for (const auto* child : root.getChildIterator())
        {
            const auto id = child->getStringAttribute ("id");
            const auto text = child->getStringAttribute ("value");
            double value = 0.0;

            if (id.isNotEmpty() && text.isNotEmpty() && state::readLeadingNumber (text, value))
                setPlainValue (id, (float) value);
        }

        reportEveryParameter();
        setCurrentName (presetNameOf (file, root));
        countSoundChange();
        return false;
    });
}

juce::Result PresetManager::saveUserPreset (const juce::String& name, const juce::String& category)
{
    using namespace userpresets;

    const auto folder = getUserPresetFolder();
    const auto target = presetFileFor (folder, name);

    if (target == juce::File())
        return juce::Result::fail ("There is no user presets folder");

    // Only a missing folder is created: whatever else stands there (a file, a folder
    // that may not be read or written) is reported by the write, with its reason.
    if (! folder.exists())
        if (const auto created = folder.createDirectory(); created.failed())
            return created;

    const auto xml = tree.copyState().createXml();

    if (xml == nullptr)
        return juce::Result::fail ("The sound's state could not be copied");

    // The name inside the file stays exactly as typed; only the file name is made safe.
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
    auto xml = tree.copyState().createXml();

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
    const juce::ScopedLock sl (currentNameLock);
    currentName = name;
}

} // namespace quoril
