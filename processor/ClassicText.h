/*
    Numbers as text in the classic form ('.' decimal, no grouping), whatever
    locale the host's process has set.

    The framework writes a double through a std::ostream that takes the
    process's global C++ locale: a host or another plug-in that installs one with
    a comma decimal (std::locale::global) makes juce::String (double), a var's
    text and XmlElement::setAttribute (double) write "1.234,5", which the
    framework, and every classic host, then read as 1.234. So every number the
    plug-in writes into a host state, a preset file or a value's text goes
    through here instead. Each function gives, byte for byte, what its framework
    counterpart gives in a classic process, so the files stay what they were.

    Built on std::to_chars, which no locale (C or C++) changes. Any thread.
*/
#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace quoril::classic
{

/** juce::String (value, decimalPlaces) in a classic process: with decimalPlaces
    above 0 that many decimals ("%.*f"), else six significant digits ("%g");
    at most 48 characters, as the framework's. decimalPlaces 0..100. */
juce::String fixed (double value, int decimalPlaces);

/** The framework's serialised text of a double in a classic process (a var's
    text, XmlElement::setAttribute (name, double)): up to about 16 significant
    digits, an exponent below 1e-5 and from 1e6 on ("1234.5", "8000.0",
    "0.005000000353902578", "3.999999989900971e-6"). */
juce::String serialised (double value);

/** var::toString in a classic process: a double as serialised, anything else
    as the framework writes it (no other type's text depends on the locale). */
juce::String textOf (const juce::var& value);

/** ValueTree::createXml in a classic process: the tree's type as the tag, its
    properties as attributes in their order (binary data as base64 under
    "base64:<name>"), its children as child elements. Nothing for an invalid tree. */
std::unique_ptr<juce::XmlElement> createXml (const juce::ValueTree& tree);

/** The decimals AudioParameterFloat shows for a range with this interval when no
    text function is given: 7 for a continuous range, 0 for a whole-number step,
    else as many as the step has (0.1 → 1, 0.001 → 3). */
int decimalPlacesForInterval (float interval);

} // namespace quoril::classic
