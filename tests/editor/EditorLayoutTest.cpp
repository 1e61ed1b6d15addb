// Where the window puts its children: the hidden ones above it, the others
// inside it without overlapping (the LFO's rate and division knobs share one
// place), the keyboard's keys across the full width, and the same rectangles
// whatever the scale.
#include "EditorControls.h"
#include "EditorFixture.h"

namespace quoril::test
{
namespace
{

using Access = EditorTestAccess;
using Rect = juce::Rectangle<int>;

class EditorLayout : public EditorFixture {};

std::vector<Rect> allBounds (Editor& e)
{
    std::vector<Rect> bounds;
    for (const auto& c : allChildren())
        bounds.push_back (c.get (e).getBounds());
    return bounds;
}

TEST_F (EditorLayout, EveryChildIsPlacedAndHiddenOnesLieAboveTheWindow)
{
    auto& e = openEditor();
    const auto children = allChildren();
    const Rect window (0, 0, 1536, 860);
    ASSERT_EQ (e.getLocalBounds(), window);

    // The window has these children and no other (no splash screen, no resizer).
    ASSERT_EQ (e.getNumChildComponents(), (int) children.size());
    for (const auto& c : children)
        EXPECT_EQ (c.get (e).getParentComponent(), &e) << c.name;

    for (size_t i = 0; i < children.size(); ++i)
    {
        const auto& a = children[i];
        const auto boundsA = a.get (e).getBounds();

        // Parked children must sit at exactly (0, -100, 1, 1), above the window, and are left out
        // of the overlap checks both here and as the second child of a pair below.
        if (isParked (a.name))
        {
            EXPECT_EQ (boundsA, Rect (0, -100, 1, 1)) << a.name;
            continue;
        }

        // Rectangle::contains counts the edges as inside, so the keyboard at (0, 780, 1536, 80),
        // which ends at y 860 on the window's bottom edge, still passes.
        EXPECT_TRUE (window.contains (boundsA)) << a.name << " at " << boundsA.toString();
        EXPECT_FALSE (boundsA.isEmpty()) << a.name;

        // Starting at i + 1 checks each pair once, so the shared-place exception matches only when
        // allChildren() lists lfoRateKnob before lfoDivisionKnob; in the other order the two knobs
        // would be reported as overlapping.
        for (size_t j = i + 1; j < children.size(); ++j)
        {
            const auto& b = children[j];
            if (isParked (b.name))
                continue;

            const bool sharedPlace = juce::String (a.name) == "lfoRateKnob" && juce::String (b.name) == "lfoDivisionKnob";
            if (sharedPlace)
                EXPECT_EQ (boundsA, b.get (e).getBounds());
            else
                EXPECT_FALSE (boundsA.intersects (b.get (e).getBounds())) << a.name << " overlaps " << b.name;
        }
    }

    // The header's click area lies over every other child.
    EXPECT_EQ (e.getIndexOfChildComponent (&Access::taglineButton (e)), e.getNumChildComponents() - 1);
}

TEST_F (EditorLayout, SpotValuesAndTheKeyboardSpanningTheWidth)
{
    auto& e = openEditor();

    const std::pair<juce::Component*, Rect> spots[] = {
        { &Access::taglineButton (e), { 568, 6, 400, 60 } },
        { &Access::keyboard (e), { 0, 780, 1536, 80 } },
        { &Access::presetBox (e), { 154, 71, 480, 28 } },
        { &Access::cutoffKnob (e), { 437, 134, 110, 110 } },
        { &Access::widthKnob (e), { 1210, 134, 133, 64 } },
        { &Access::spreadKnob (e), { 1359, 134, 133, 64 } },
        { &Access::legatoButton (e), { 1210, 578, 282, 28 } },
        { &Access::repeatOnButton (e), { 1048, 680, 40, 28 } },
        { &Access::repeatGateKnob (e), { 1296, 678, 48, 48 } },
        { &Access::proButton (e), { 1462, 656, 42, 20 } },
        { &Access::scaleBox (e), { 1388, 656, 70, 20 } },
    };

    for (const auto& [child, bounds] : spots)
        EXPECT_EQ (child->getBounds(), bounds) << child->getName();

    // 52 white keys of 1536 x 0.01923077f = 29.538464 pixels each: the full width.
    auto& keyboard = Access::keyboard (e);
    // Exact float equality: the keyboard's key width must come from this same product, 1536 times
    // 0.01923077f, not from an equivalent formula that rounds differently.
    EXPECT_EQ (keyboard.getKeyWidth(), 1536.0f * 0.01923077f);
    EXPECT_NEAR (keyboard.getKeyWidth(), 29.538464f, 1.0e-5f);
    EXPECT_EQ (keyboard.getRangeStart(), 21);
    EXPECT_EQ (keyboard.getRangeEnd(), 108);
    // MIDI notes 21 to 108 are 88 keys, 52 of them white, so the start of key 108 plus one key
    // width should land on x = 1536 within 0.01.
    EXPECT_NEAR (keyboard.getKeyStartPosition (108) + keyboard.getKeyWidth(), 1536.0f, 0.01f);
}

TEST_F (EditorLayout, LayoutStaysTheSameOnAnotherPassAndAtEveryScale)
{
    auto& e = openEditor();
    const auto first = allBounds (e);
    const auto keyWidth = Access::keyboard (e).getKeyWidth();

    // A second layout pass must give the same rectangles, so the positions have to come from the
    // fixed window size alone and never from the children's previous bounds.
    e.resized();
    EXPECT_EQ (allBounds (e), first);

    for (const float host : { 1.0f, 1.5f })
    {
        e.setScaleFactor (host);

        for (int id = 1; id <= 5; ++id)
        {
            SCOPED_TRACE ("host " + juce::String (host) + ", scale id " + juce::String (id));
            // The synchronous notification runs the scale box's change handler before the checks
            // below, so they see the layout after the new scale is applied.
            Access::scaleBox (e).setSelectedId (id, juce::sendNotificationSync);
            // For both host factors and every scale id, the editor's own bounds stay 1536 by 860
            // and the children keep the first pass's rectangles.
            EXPECT_EQ (e.getBounds(), Rect (0, 0, 1536, 860));
            EXPECT_EQ (allBounds (e), first);
            EXPECT_EQ (Access::keyboard (e).getKeyWidth(), keyWidth);
        }
    }
}

} // namespace
} // namespace quoril::test
