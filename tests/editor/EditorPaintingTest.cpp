// The window's own drawing: where the panels lie, and the kept copy of the
// drawing that paint hands out, which must equal drawing afresh at any scale.
#include "../TestHelpers.h"
#include "EditorFixture.h"
#include "editor/window/VersionText.h"

namespace quoril::test
{
namespace
{
    using Access = EditorTestAccess;
    using Editor = VH_QuorilAudioProcessorEditor;

    enum class Drawing { throughPaint, afresh };

    /** The window's own drawing at a scale, as paint hands it out or drawn anew. */
    juce::Image draw (Editor& e, float scale, Drawing how)
    {
        juce::Image image (juce::Image::ARGB, (int) std::ceil ((float) e.getWidth() * scale),
                           (int) std::ceil ((float) e.getHeight() * scale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));

        if (how == Drawing::throughPaint)
            e.paint (g);
        else
            Access::paintWindow (e, g);

        return image;
    }

    int differingPixels (const juce::Image& a, const juce::Image& b)
    {
        int n = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return n;
    }
} // namespace

class EditorPainting : public EditorFixture {};

TEST_F (EditorPainting, PanelsLieUnderTheControlsTheyFrame)
{
    auto& e = openEditor();
    const auto image = draw (e, 1.0f, Drawing::throughPaint);

    // Just inside each panel (its fill) and just outside it (the background).
    const juce::Colour background (0xFF0A0A0A);
    const juce::Rectangle<int> panels[] = { { 24, 110, 330, 520 }, { 378, 110, 228, 520 }, { 630, 110, 130, 520 },
                                            { 784, 110, 130, 520 }, { 938, 110, 228, 520 }, { 1190, 110, 322, 520 },
                                            { 24, 654, 480, 96 }, { 528, 654, 480, 96 }, { 1032, 654, 480, 96 } };
    for (const auto& panel : panels)
    {
        SCOPED_TRACE (panel.toString());
        const int y = panel.getCentreY() + 20;
        EXPECT_NE (image.getPixelAt (panel.getX() + 2, y), background);
        EXPECT_NE (image.getPixelAt (panel.getRight() - 3, y), background);
        EXPECT_EQ (image.getPixelAt (panel.getX() - 3, y), background);
        EXPECT_EQ (image.getPixelAt (panel.getRight() + 2, y), background);
    }

    // The dark field behind the note repeat's ON and LATCH buttons.
    EXPECT_EQ (image.getPixelAt (1045, 675), juce::Colour (0xFF0E0E0E));
    EXPECT_EQ (image.getPixelAt (1163, 715), juce::Colour (0xFF0E0E0E));
}

TEST_F (EditorPainting, KeptDrawingEqualsDrawingAfreshAtEveryScale)
{
    auto& e = openEditor();

    // Each step changes one of what the kept copy was drawn for: the scale, the
    // theme or the SYNC caption (a step that changed two would hide a copy that
    // misses a change of one of them).
    struct Step { float scale; int theme; bool synced; };
    for (const auto step : { Step { 1.0f, 0, false }, Step { 1.5f, 0, false }, Step { 0.7f, 0, false },
                             Step { 0.7f, 6, false }, Step { 0.7f, 6, true }, Step { 1.25f, 6, true },
                             Step { 1.25f, 9, true }, Step { 1.25f, 9, false },
                             Step { 1.0502f, 9, false }, Step { 1.0506f, 9, false } })   // one size, two scales
    {
        SCOPED_TRACE (juce::String (step.scale) + " theme " + juce::String (step.theme));
        Access::applyTheme (e, step.theme);
        setPlain (*processor, "lfo_sync", step.synced ? 1.0f : 0.0f);

        EXPECT_EQ (differingPixels (draw (e, step.scale, Drawing::throughPaint), draw (e, step.scale, Drawing::afresh)), 0);
        EXPECT_EQ (Access::paintedScale (e), step.scale);
    }
}

TEST (EditorVersionText, TheFooterAndTheAboutPanelShowTheVersionHostsAreTold)
{
    // The wrapper tells every host JucePlugin_VersionString; the window must quote the same.
    EXPECT_EQ (editor::versionText(), "v" JucePlugin_VersionString);
    EXPECT_EQ (editor::footerText(), "Quoril v" JucePlugin_VersionString "  -  Varnholt");
}
} // namespace quoril::test
