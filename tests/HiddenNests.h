/*
    Hostile XML for the state and preset readers: deep element nests hidden
    behind close tags that sit where the parser reads no markup, and the state
    block wrapper around a text. Shared by the unit tests and the host-level
    tests (framework code only).
*/
#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace quoril::test
{

/** A state block as the processor writes it: "VC2!", the little-endian text length, the text, a zero byte. */
inline juce::MemoryBlock stateBlockFromText (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) xmlText.getNumBytesAsUTF8());
    out.write (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8());
    out.writeByte (0);
    out.flush();
    return block;
}

struct HiddenNest
{
    juce::String what;
    juce::String xml;
};

/**
    PARAMETERS documents in which `levels` close tags sit in a comment, in CDATA,
    in a processing instruction, in an attribute value, or spread over all of
    these (behind a stray quote in a comment inside the root tag), followed by a
    real nest `levels + 8` elements deep under the root. A depth count that takes
    the hidden close tags for real ones sees fewer than ten levels; the parser
    recurses through all of them. At 27000 levels and more the framework's
    parser overflows the stack. Every document stays under 1 MiB up to 100000
    levels.
*/
inline std::vector<HiddenNest> hiddenNests (int levels)
{
    const auto closers = [] (int n) { return juce::String::repeatedString ("</>", n); };
    const auto realDepth = levels + 8;
    const auto nest = juce::String::repeatedString ("<a>", realDepth) + closers (realDepth) + "</PARAMETERS>";
    const auto quarter = levels / 4;

    return {
        { "in a comment", "<PARAMETERS><!--" + closers (levels) + "-->" + nest },
        { "in CDATA", "<PARAMETERS><![CDATA[" + closers (levels) + "]]>" + nest },
        { "in a processing instruction", "<PARAMETERS><?p " + closers (levels) + "?>" + nest },
        { "in an attribute value", "<PARAMETERS v='" + closers (levels) + "'>" + nest },
        { "mixed", "<PARAMETERS <!-- \" --> v=\"" + closers (quarter) + "\"><?p " + closers (quarter) + "?><![CDATA["
                       + closers (quarter) + "]]><!--" + closers (levels - 3 * quarter) + "-->" + nest },
    };
}

/** The shortest of three runs of a call, in milliseconds: a stall shows in every
    run, a pause of a busy machine in one at most. The preparation runs untimed
    before each run (so that each run does the whole work again, not a kept answer). */
template <typename Call, typename Preparation>
double shortestTimeMs (Call&& call, Preparation&& prepare)
{
    double shortest = std::numeric_limits<double>::max();

    for (int run = 0; run < 3; ++run)
    {
        prepare();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        call();
        shortest = std::min (shortest, juce::Time::getMillisecondCounterHiRes() - start);
    }

    return shortest;
}

template <typename Call>
double shortestTimeMs (Call&& call)
{
    return shortestTimeMs (std::forward<Call> (call), [] {});
}

/** The time a refusal may take before it counts as a stall: 50 ms, four times that
    in a build with a sanitizer, which slows every memory access several times. */
constexpr double stallBoundMs =
   #if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
    200.0;
   #elif defined (__has_feature)
    #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer)
     200.0;
    #else
     50.0;
    #endif
   #else
    50.0;
   #endif

/** The nest sizes the tests run: from a few levels past the limit to far past a stack overflow. */
inline const std::vector<int>& hiddenNestLevels()
{
    static const std::vector<int> levels { 10, 1000, 27000, 100000 };
    return levels;
}

} // namespace quoril::test
