// The plug-in writes its numbers (state and preset values, the values' texts
// hosts show) in the classic form whatever the process's C++ locale, byte for
// byte as the framework writes them in a classic process: the framework's own
// texts are taken here, in this classic process, then the plug-in's under a
// global locale with a comma decimal and '.' grouping.
#include "CommaDecimal.h"
#include "TestHelpers.h"
#include "processor/ClassicText.h"
#include "processor/Parameters.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <sstream>

using quoril::test::ScopedCommaDecimalLocale;

namespace
{
/** The values the tree holds: floats spread over every parameter's range (each
    step of a range of up to 1000 steps) as doubles; doubles of every size,
    random ones among them; and the edges of the framework's formats. */
std::vector<double> sampleValues()
{
    std::vector<double> values;

    for (const auto& info : quoril::parameterTable())
    {
        const auto steps = info.interval > 0.0f ? std::min (1000, (int) std::lround ((info.end - info.start) / info.interval)) : 1000;

        for (int i = 0; i <= steps; ++i)
            values.push_back ((double) (float) (info.start + (info.end - info.start) * (float) i / (float) steps));
    }

    juce::Random random (26);

    for (int i = 0; i < 20000; ++i)
    {
        const auto bits = (juce::uint64) random.nextInt64();
        double value = 0.0;
        std::memcpy (&value, &bits, sizeof (value));

        if (std::isfinite (value))
            values.push_back (value);

        values.push_back ((random.nextBool() ? -1.0 : 1.0) * std::pow (10.0, random.nextDouble() * 24.0 - 12.0));
        values.push_back ((double) (float) values.back());
    }

    for (const double edge : { 0.0, -0.0, 1.0, -10.0, 0.5, 1.0e-5, 1.0e6, 999999.5, 123456.78901234567, 1.0e7,
                               0.1, 0.01, 0.001, 1.0e-4, 2.0e-5, 1.0e5, 1.0e4, 1000.0, 100.0, 10.0, 5.0e-324,
                               DBL_MIN, DBL_MAX, -DBL_MAX, (double) FLT_MAX, (double) FLT_MIN, 2147483647.0,
                               -2147483648.0, 9.999999999999999e5, 9.9999999e-6, 1.0e-5 + 1.0e-20 })
    {
        values.push_back (edge);
        values.push_back (std::nextafter (edge, 0.0));
        values.push_back (std::nextafter (edge, DBL_MAX));
    }

    return values;
}

/** Up to a few lines on the values whose texts differ. */
template <typename Text>
juce::StringArray differencesOver (const std::vector<double>& values, const std::vector<juce::String>& expected, Text&& text)
{
    juce::StringArray differences;

    for (size_t i = 0; i < values.size() && differences.size() < 10; ++i)
        if (const auto seen = text (values[i]); seen != expected[i])
            differences.add ("\"" + seen + "\", the framework's \"" + expected[i] + "\"");

    return differences;
}
} // namespace

TEST (ClassicText, NumbersAreTheFrameworksClassicTextUnderACommaDecimalLocale)
{
    const auto values = sampleValues();
    const int decimalPlaces[] = { 0, 1, 2, 3, 7 };  // the parameters' texts; serialised uses 10 to 20

    // The framework's texts in this classic process.
    std::vector<juce::String> serialised;
    std::vector<std::vector<juce::String>> fixed (std::size (decimalPlaces));

    for (const auto value : values)
        serialised.push_back (juce::var (value).toString());

    for (size_t p = 0; p < std::size (decimalPlaces); ++p)
        for (const auto value : values)
            fixed[p].push_back (juce::String (value, decimalPlaces[p]));

    const ScopedCommaDecimalLocale comma;

    std::ostringstream stream;
    stream << 1234.5;
    ASSERT_EQ (stream.str(), "1.234,5") << "the comma locale is not in force";

    auto differences = differencesOver (values, serialised, [] (double v) { return quoril::classic::serialised (v); });
    EXPECT_TRUE (differences.isEmpty()) << differences.joinIntoString ("\n");

    for (size_t p = 0; p < std::size (decimalPlaces); ++p)
    {
        SCOPED_TRACE (juce::String (decimalPlaces[p]) + " decimal places");
        differences = differencesOver (values, fixed[p], [&] (double v) { return quoril::classic::fixed (v, decimalPlaces[p]); });
        EXPECT_TRUE (differences.isEmpty()) << differences.joinIntoString ("\n");
    }
}

TEST (ClassicText, TheTreesXmlIsTheFrameworksClassicXmlUnderACommaDecimalLocale)
{
    VH_QuorilAudioProcessor processor;
    quoril::test::setPlain (processor, "filter_cutoff", 1234.5f);
    quoril::test::setPlain (processor, "amp_attack", 0.005f);
    quoril::test::setPlain (processor, "delay_time", 1987.654321f);
    quoril::test::setPlain (processor, "master_vol", -3.5f);

    // Every kind of value a tree can hold, children in children.
    juce::ValueTree other ("OTHER", { { "whole", 7 }, { "big", (juce::int64) 1 << 40 }, { "yes", true },
                                      { "text", "1,5 & <x>" }, { "tiny", 4.0e-6 }, { "huge", -2.5e12 } });
    other.appendChild (juce::ValueTree ("CHILD", { { "v", 0.1 } }, { juce::ValueTree ("GRANDCHILD", { { "w", 1234.5 } }) }), nullptr);
    other.setProperty ("data", juce::MemoryBlock ("\x01\x02\x03", 3), nullptr);

    const auto state = processor.apvts.copyState();
    const auto expectedState = state.createXml()->toString(), expectedOther = other.createXml()->toString();
    ASSERT_TRUE (expectedState.contains ("value=\"1234.5\""));

    const ScopedCommaDecimalLocale comma;
    EXPECT_EQ (quoril::classic::createXml (state)->toString(), expectedState);
    EXPECT_EQ (quoril::classic::createXml (other)->toString(), expectedOther);
    EXPECT_EQ (quoril::classic::createXml (juce::ValueTree()), nullptr);
}

TEST (ClassicText, ParameterTextsAreTheFrameworksClassicTextsUnderACommaDecimalLocale)
{
    VH_QuorilAudioProcessor processor;

    // For each continuous parameter, the framework's default parameter of the same
    // range, in this classic process: its texts, at a spread of values, whole and
    // cut short, and the values they read back as.
    struct Expected
    {
        juce::RangedAudioParameter* parameter;
        std::vector<juce::String> texts;
        std::vector<float> readBack;
    };

    constexpr int numValues = 501;
    std::vector<Expected> expected;

    for (const auto& info : quoril::parameterTable())
    {
        if (info.kind != quoril::ParameterKind::Float)
            continue;

        const juce::AudioParameterFloat frameworkParameter ({ info.id, 0 }, info.name,
                                                            { info.start, info.end, info.interval, info.skew }, info.defaultValue);
        const juce::AudioProcessorParameter& framework = frameworkParameter;
        Expected e { processor.apvts.getParameter (info.id), {}, {} };

        for (int i = 0; i < numValues; ++i)
        {
            const auto value = (float) i / (float) (numValues - 1);

            for (const int length : { 0, 1024, 4 })
            {
                e.texts.push_back (framework.getText (value, length));
                e.readBack.push_back (framework.getValueForText (e.texts.back()));
            }
        }

        expected.push_back (std::move (e));
    }

    ASSERT_EQ (expected.size(), 93u);

    const ScopedCommaDecimalLocale comma;

    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.parameter->getName (64));
        juce::StringArray differences;

        for (int i = 0, n = 0; i < numValues; ++i)
        {
            const auto value = (float) i / (float) (numValues - 1);

            for (const int length : { 0, 1024, 4 })
            {
                const auto text = e.parameter->getText (value, length);
                const auto readBack = e.parameter->getValueForText (text);

                if (text != e.texts[(size_t) n] || readBack != e.readBack[(size_t) n])
                    differences.add ("\"" + text + "\", the framework's \"" + e.texts[(size_t) n] + "\"");

                ++n;
            }
        }

        EXPECT_TRUE (differences.isEmpty()) << differences.size() << " differ, such as:\n"
                                            << differences.joinIntoString ("\n", 0, 5);
    }
}
