#include "HostState.h"
#include "PluginProcessor.h"

#include <cerrno>
#include <cfloat>
#include <cstdlib>

namespace quoril::state
{

int parseLeadingInt (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();

    while (p.isWhitespace())
        ++p;

    bool negative = false;

    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    juce::int64 value = 0;

    for (; *p >= '0' && *p <= '9'; ++p)
        value = std::min<juce::int64> (value * 10 + (*p - '0'), (juce::int64) std::numeric_limits<int>::max() + 1);

    value = negative ? -value : value;
    return (int) juce::jlimit<juce::int64> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), value);
}

bool parseFiniteNumber (const juce::String& text, double& result) noexcept
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty())
        return false;

    const auto* start = trimmed.toRawUTF8();
    char* end = nullptr;
    errno = 0;
    const auto value = std::strtod (start, &end);

    if (end == start || *end != 0 || ! std::isfinite (value) || std::abs (value) > (double) FLT_MAX)
        return false;

    result = value;
    return true;
}

int elementDepth (const juce::String& text) noexcept
{
    int depth = 0, deepest = 0;
    auto p = text.getCharPointer();

    while (! p.isEmpty())
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        ++p;
        const auto first = *p;

        if (first == '!' || first == '?')  // comment, declaration or CDATA: contains no elements we count
        {
            while (! p.isEmpty() && *p != '>')
                ++p;
            continue;
        }

        // Find the end of the tag, skipping quoted attribute values.
        juce::juce_wchar quote = 0, previous = 0;

        for (; ! p.isEmpty(); ++p)
        {
            const auto c = *p;

            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '>')
            {
                break;
            }

            previous = c;
        }

        if (first == '/')
            --depth;
        else if (previous == '/')
            deepest = std::max (deepest, depth + 1);  // an empty element opens and closes at once
        else
            deepest = std::max (deepest, ++depth);

        if (deepest > maxElementDepth)
            return -1;
    }

    return deepest;
}

static void pruneForTree (juce::XmlElement& element)
{
    for (auto* child = element.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();

        if (child->isTextElement())
        {
            element.removeChildElement (child, true);
        }
        else
        {
            if (child->hasAttribute ("value"))
            {
                // Rewrite a good value in the framework's own number format, so its
                // parser never meets an exponent that overflows its arithmetic.
                double value = 0.0;

                if (parseFiniteNumber (child->getStringAttribute ("value"), value))
                    child->setAttribute ("value", value);
                else
                    child->removeAttribute ("value");
            }

            pruneForTree (*child);
        }

        child = next;
    }
}

std::unique_ptr<juce::XmlElement> readStateBlock (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356;

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0)
        return {};

    const auto available = std::min (sizeInBytes - 8, length);

    if (available > maxBlockBytes)
        return {};

    const auto* text = static_cast<const char*> (data) + 8;
    int textLength = 0;

    while (textLength < available && text[textLength] != 0)  // a zero byte ends the text
        ++textLength;

    if (! juce::CharPointer_UTF8::isValidString (text, textLength))
        return {};

    const auto xmlText = juce::String::fromUTF8 (text, textLength);

    // No document type: nothing defines entities or pulls in outside files.
    if (xmlText.containsIgnoreCase ("<!DOCTYPE") || elementDepth (xmlText) < 0)
        return {};

    auto xml = juce::parseXML (xmlText);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (rootTag))
        return {};

    xml->setTagName (rootTag);

    // Prune what the parameter tree can't hold: text nodes, and values that are
    // not numbers (the parameter then takes its default).
    pruneForTree (*xml);
    return xml;
}

} // namespace quoril::state

//==============================================================================
void VH_QuorilAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = apvts.copyState();
    const auto xml = state.createXml();

    if (xml == nullptr)
        return;

    xml->setAttribute (quoril::state::presetIndexAttribute, currentPresetIndex.load());
    xml->setAttribute (quoril::state::presetNameAttribute, getCurrentPresetName());
    copyXmlToBinary (*xml, destData);
}

void VH_QuorilAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    using namespace quoril::state;

    const auto xml = readStateBlock (data, sizeInBytes);

    if (xml == nullptr)
        return;

    apvts.replaceState (juce::ValueTree::fromXml (*xml));

    currentPresetIndex.store (xml->hasAttribute (presetIndexAttribute)
                                  ? parseLeadingInt (xml->getStringAttribute (presetIndexAttribute))
                                  : 0);
    setCurrentPresetName (xml->getStringAttribute (presetNameAttribute, "Tamsk Bass"));
}
