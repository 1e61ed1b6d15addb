#include "FactoryPresets.h"

namespace quoril::presets
{

int valuePosition (const juce::String& parameterId) noexcept
{
    for (int i = 0; i < numPresetValues; ++i)
        if (parameterId == valueOrder[(size_t) i])
            return i;

    return -1;
}

std::vector<FactoryPreset> buildFactoryPresets()
{
    std::vector<FactoryPreset> list;
    list.reserve (factoryPresetRows.size());

    for (const auto& row : factoryPresetRows)
        list.push_back ({ row.name, row.category, row.values });

    return list;
}

} // namespace quoril::presets
