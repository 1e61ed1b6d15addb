// The tagline: the opening quote, the process-wide hold, the drift, fade and
// flash stepped tick by tick, the pick after a factory preset chosen in the box,
// and the overlay drawn over the children.
#include "EditorFixture.h"
#include "editor/window/Quotes.h"
#include "editor/window/TaglineMaths.h"

#include <cmath>

using namespace quoril::test;
using Access = EditorTestAccess;

namespace
{
constexpr juce::int64 seedGivingTrue = 31337;   // its first nextBool() is true
constexpr juce::int64 seedGivingFalse = 42;     // its first nextBool() is false

class EditorTagline : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        Access::taglineHoldTicks() = 0;   // most tests start after the hold
    }

    /** Opens the editor with its timer stopped: the test steps the tagline itself. */
    VH_QuorilAudioProcessorEditor& openStill()
    {
        auto& e = openEditor();
        e.stopTimer();
        return e;
    }

    static void steps (VH_QuorilAudioProcessorEditor& e, int count)
    {
        for (int i = 0; i < count; ++i)
            e.timerCallback();
    }

    /** The overlay alone, drawn over a plain background of the given colour. */
    static juce::Image overlay (VH_QuorilAudioProcessorEditor& e, juce::Colour background)
    {
        juce::Image image (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (background);
        e.paintOverChildren (g);
        return image;
    }
};

struct Band { int firstRow = -1, lastRow = -1, accentPixels = 0, maxAlpha = 0; };

/** Where anything shows in an overlay drawn over transparency; accentPixels counts
    the pixels in the accent's colour at the full alpha the drawing uses. */
Band accentBand (const juce::Image& image, juce::Colour accent)
{
    Band band;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);

            if (c.getAlpha() == 0)
                continue;

            if (band.firstRow < 0)
                band.firstRow = y;

            band.lastRow = y;
            band.maxAlpha = std::max (band.maxAlpha, (int) c.getAlpha());
            // The image keeps premultiplied colours, which come back only roughly.
            const auto near = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= 3; };
            band.accentPixels += c.getAlpha() == accent.getAlpha() && near (c.getRed(), accent.getRed())
                                         && near (c.getGreen(), accent.getGreen()) && near (c.getBlue(), accent.getBlue())
                                     ? 1 : 0;
        }

    return band;
}
} // namespace

TEST_F (EditorTagline, OpensWithARandomQuoteInTheMiddleAndNoFlash)
{
    // The opening draw comes from the system generator (which cannot be seeded):
    // a copy of it draws the same.
    juce::Random twin (juce::Random::getSystemRandom());

    auto& e = openStill();
    EXPECT_EQ (Access::taglineText (e), quoteList[twin.nextInt (quoteList.size())]);
    EXPECT_EQ (Access::taglineAlpha (e), 1.0f);
    EXPECT_EQ (Access::taglineProgress (e), 0.5f);
    EXPECT_EQ (Access::flashAlpha (e), 0.0f);
}

TEST_F (EditorTagline, TheFirstFifteenStepsHoldTheLineWhateverIsPicked)
{
    Access::taglineHoldTicks() = 15;
    auto& e = openStill();
    juce::Random seeded (seedGivingTrue);
    Access::taglineRandom (e) = &seeded;
    Access::pickTagline (e, 3);

    for (int step = 1; step <= 15; ++step)
    {
        e.timerCallback();
        EXPECT_EQ (Access::taglineProgress (e), 0.55f) << step;
        EXPECT_EQ (Access::taglineAlpha (e), 1.0f) << step;
        EXPECT_EQ (Access::flashAlpha (e), 0.7f) << step;   // the pick's flash waits for the hold to end
    }

    EXPECT_EQ (Access::taglineHoldTicks(), 0);
    e.timerCallback();
    EXPECT_EQ (Access::taglineProgress (e), 0.55f + 0.004f);
    EXPECT_EQ (Access::flashAlpha (e), 0.7f - 0.047f);
}

TEST_F (EditorTagline, EditorsShareOneHold)
{
    Access::taglineHoldTicks() = 15;
    auto& first = openStill();
    VH_QuorilAudioProcessorEditor second (*processor);
    second.stopTimer();

    for (int step = 0; step < 8; ++step)
    {
        first.timerCallback();
        if (step < 7)
            second.timerCallback();
    }

    // 15 steps in all end the hold: the next step of either editor moves its line.
    EXPECT_EQ (Access::taglineHoldTicks(), 0);
    second.timerCallback();
    EXPECT_EQ (Access::taglineProgress (second), 0.55f + 0.004f);

    // An editor opened later skips the hold: its opening quote moves at once.
    VH_QuorilAudioProcessorEditor third (*processor);
    third.stopTimer();
    third.timerCallback();
    EXPECT_EQ (Access::taglineProgress (third), 0.5f + 0.004f);
}

TEST_F (EditorTagline, APickDriftsDownFadesAndFlashesThenRests)
{
    auto& e = openStill();
    juce::Random seeded (seedGivingFalse);
    Access::taglineRandom (e) = &seeded;
    Access::pickTagline (e, 0);

    // The values the single-precision steps reach, step by step.
    float progress = 0.5f, alpha = 1.0f, flash = 0.7f;

    for (int step = 1; step <= 200; ++step)
    {
        e.timerCallback();
        progress = std::min (progress + 0.004f, 0.97f);
        alpha = std::max (alpha - 0.008f, 0.15f);
        flash = std::max (flash - 0.047f, 0.0f);

        ASSERT_EQ (Access::taglineProgress (e), progress) << step;
        ASSERT_EQ (Access::taglineAlpha (e), alpha) << step;
        ASSERT_EQ (Access::flashAlpha (e), flash) << step;

        // The limits are reached exactly at these steps.
        if (step == 14) { EXPECT_GT (flash, 0.0f); }
        if (step == 15) { EXPECT_EQ (flash, 0.0f); }
        if (step == 106) { EXPECT_GT (alpha, 0.15f); }
        if (step == 107) { EXPECT_EQ (alpha, 0.15f); }
        if (step == 117) { EXPECT_LT (progress, 0.97f); }
        if (step == 118) { EXPECT_EQ (progress, 0.97f); }
    }

    // Picking again starts over from the middle with a fresh flash.
    Access::pickTagline (e, 0);
    EXPECT_EQ (Access::taglineProgress (e), 0.5f);
    EXPECT_EQ (Access::taglineAlpha (e), 1.0f);
    EXPECT_EQ (Access::flashAlpha (e), 0.7f);
}

TEST_F (EditorTagline, APickShowsThePresetsOwnLineOrAQuote)
{
    struct Case { juce::int64 seed; int index; };

    for (const auto& c : { Case { seedGivingTrue, 0 }, Case { seedGivingTrue, 49 }, Case { seedGivingFalse, 16 },
                           Case { seedGivingTrue, 50 }, Case { seedGivingTrue, 70 } })   // past the lines: always a quote
    {
        SCOPED_TRACE (juce::String (c.seed) + " " + juce::String (c.index));
        auto& e = openStill();
        juce::Random seeded (c.seed), twin (c.seed);
        Access::taglineRandom (e) = &seeded;

        Access::pickTagline (e, c.index);

        const bool ownLine = c.index < 50 && twin.nextBool();
        EXPECT_EQ (ownLine, c.seed == seedGivingTrue && c.index < 50);
        EXPECT_EQ (Access::taglineText (e), ownLine ? juce::String (taglineTable[(size_t) c.index])
                                                    : quoteList[twin.nextInt (quoteList.size())]);
    }
}

TEST_F (EditorTagline, AFactoryPickInTheBoxShowsAPresetLine)
{
    auto& e = openStill();
    steps (e, 150);   // at rest
    juce::Random seeded (seedGivingTrue);
    Access::taglineRandom (e) = &seeded;

    Access::presetBox (e).setSelectedId (18, juce::sendNotificationSync);

    EXPECT_EQ (processor->getCurrentPresetName(), "Unison Lead");
    EXPECT_EQ (Access::taglineText (e), "Sine waves hit different at 3am.");
    EXPECT_EQ (Access::taglineProgress (e), 0.5f);
    EXPECT_EQ (Access::taglineAlpha (e), 1.0f);
    EXPECT_EQ (Access::flashAlpha (e), 0.7f);
}

TEST_F (EditorTagline, MenuPicksUserPresetsAndInitLeaveItAsItIs)
{
    saveUserPreset ("Mine");

    struct Case { const char* what; std::function<void (VH_QuorilAudioProcessorEditor&)> act; };

    const Case cases[] = {
        { "a factory preset from the menu", [] (auto& e) { Access::handlePresetsMenuResult (e, 12, juce::StringArray {}); } },
        { "a user preset from the menu", [] (auto& e) { Access::handlePresetsMenuResult (e, 30000, juce::StringArray { "Mine" }); } },
        { "a user preset in the box", [] (auto& e) { Access::presetBox (e).setSelectedId (10000, juce::sendNotificationSync); } },
        { "nothing selected in the box", [] (auto& e) { Access::presetBox (e).setSelectedId (0, juce::sendNotificationSync); } },
        { "INIT", [] (auto& e) { Access::resetAllParameters (e); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& e = openStill();
        steps (e, 20);
        const auto text = Access::taglineText (e);
        const auto state = std::make_tuple (Access::taglineAlpha (e), Access::taglineProgress (e), Access::flashAlpha (e));

        c.act (e);
        EXPECT_EQ (Access::taglineText (e), text);
        EXPECT_EQ (std::make_tuple (Access::taglineAlpha (e), Access::taglineProgress (e), Access::flashAlpha (e)), state);
    }
}

TEST_F (EditorTagline, FontHeightFollowsThePosition)
{
    using quoril::editor::taglineFontHeight;
    EXPECT_FLOAT_EQ (taglineFontHeight (0.5f), 26.5f);
    EXPECT_FLOAT_EQ (taglineFontHeight (0.55f), 25.0f);
    EXPECT_NEAR (taglineFontHeight (0.97f), 12.4f, 1.0e-5f);
    EXPECT_EQ (taglineFontHeight (0.45f), 28.0f);
    EXPECT_EQ (taglineFontHeight (-1.0f), 28.0f);     // limited to 28
    EXPECT_EQ (taglineFontHeight (2.0f), 10.0f);      // and to at least 10
    EXPECT_EQ (taglineFontHeight (std::nanf ("")), 10.0f);
}

TEST_F (EditorTagline, TheLineIsDrawnInTheAccentCentredAtItsHeight)
{
    auto& e = openStill();
    Access::taglineText (e) = "The filter is the voice of the machine.";
    const auto accent = juce::Colour (0xFF00FF66);

    struct Case { float progress, alpha; int centreRow; int maxAlpha; };

    // Centre row: 860 x position, truncated; the line's box is 28 pixels high about it.
    for (const auto& c : { Case { 0.5f, 1.0f, 430, 255 }, Case { 0.97f, 0.15f, 834, 38 }, Case { 0.75f, 0.5f, 645, 128 } })
    {
        SCOPED_TRACE (c.progress);
        Access::taglineProgress (e) = c.progress;
        Access::taglineAlpha (e) = c.alpha;
        Access::flashAlpha (e) = 0.0f;

        const auto band = accentBand (overlay (e, juce::Colours::transparentBlack), accent.withAlpha (c.alpha));
        EXPECT_GE (band.firstRow, c.centreRow - 14);
        EXPECT_LT (band.lastRow, c.centreRow + 14);
        EXPECT_EQ (band.maxAlpha, c.maxAlpha);
        EXPECT_GT (band.accentPixels, 20);   // glyph interiors in the accent
    }

    // Faded out, or with no text, nothing is drawn.
    Access::taglineAlpha (e) = 0.01f;
    EXPECT_EQ (accentBand (overlay (e, juce::Colours::transparentBlack), accent).firstRow, -1);
    Access::taglineAlpha (e) = 1.0f;
    Access::taglineText (e) = {};
    EXPECT_EQ (accentBand (overlay (e, juce::Colours::transparentBlack), accent).firstRow, -1);
}

TEST_F (EditorTagline, TheFlashDarkensTheWholeEditor)
{
    auto& e = openStill();
    Access::taglineAlpha (e) = 0.0f;
    const juce::Point<int> probe (12, e.getHeight() - 10);   // low on a white key of the keyboard, away from text

    const auto pixelWithFlash = [&] (float flash)
    {
        Access::flashAlpha (e) = flash;
        return e.createComponentSnapshot (e.getLocalBounds()).getPixelAt (probe.x, probe.y);
    };

    const auto clear = pixelWithFlash (0.0f);
    ASSERT_GT (clear.getBrightness(), 0.5f);
    EXPECT_EQ (pixelWithFlash (0.01f), clear);   // drawn only above 0.01

    // 0.7 is alpha byte 179: what shows through is 76/255 of the colour beneath.
    const auto dark = pixelWithFlash (0.7f);
    for (const auto& [under, over] : { std::pair { clear.getRed(), dark.getRed() },
                                      std::pair { clear.getGreen(), dark.getGreen() },
                                      std::pair { clear.getBlue(), dark.getBlue() } })
        EXPECT_NEAR ((int) over, (int) under * 76 / 255, 2);

    // Over a plain background the flash covers every corner of the window.
    const auto flashed = overlay (e, juce::Colours::white);
    for (const auto& corner : { juce::Point<int> (0, 0), { e.getWidth() - 1, 0 }, { 0, e.getHeight() - 1 },
                                { e.getWidth() - 1, e.getHeight() - 1 } })
        EXPECT_NEAR (flashed.getPixelAt (corner.x, corner.y).getRed(), 255 - 179, 1) << corner.toString();
}
