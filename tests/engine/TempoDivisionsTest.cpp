// The tempo divisions: each unit's choice list gives the lengths its choices
// stand for, and the LFO's divisions carry the names its choices are shown by.
#include "processor/engine/TempoDivisions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quoril;

TEST (TempoDivisions, EachChoiceListGivesItsLengthsInBeats)
{
    struct Case { const char* unit; double (*beats) (int); std::vector<double> expected; };
    const Case cases[] = {
        { "LFO", lfoDivisionBeats,
          { 0.0, 4.0, 2.0, 1.0, 0.5, 0.25, 0.125, 0.0625, 0.03125, 1.5, 0.75, 0.375, 2.0 / 3.0, 1.0 / 3.0, 1.0 / 6.0 } },
        { "arpeggiator", arpStepBeats,
          { 0.0, 4.0, 2.0, 1.0, 0.5, 0.25, 0.125, 1.5, 0.75, 0.375, 2.0 / 3.0, 1.0 / 3.0, 1.0 / 6.0 } },
        { "note repeat", noteRepeatBeats,
          { 0.5, 4.0, 2.0, 1.0, 0.5, 0.25, 0.125, 0.0625, 0.03125, 8.0 / 3.0, 4.0 / 3.0, 2.0 / 3.0, 1.0 / 3.0,
            1.0 / 6.0, 1.0 / 12.0, 6.0, 3.0, 1.5, 0.75, 0.375, 0.1875 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.unit);
        const int last = (int) c.expected.size() - 1;

        for (int i = 0; i <= last; ++i)
            EXPECT_EQ (c.beats (i), c.expected[(size_t) i]) << i;  // exactly: the same doubles everywhere

        EXPECT_EQ (c.beats (-1), c.expected.front());  // indices outside the list are clamped
        EXPECT_EQ (c.beats (last + 1), c.expected.back());
    }
}

TEST (TempoDivisions, TheLfoDivisionsAreNamedAsTheyAreShown)
{
    const std::vector<std::string> names { "OFF", "1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/64", "1/128",
                                           "1/4.", "1/8.", "1/16.", "1/4T", "1/8T", "1/16T" };

    for (int i = 0; i < (int) names.size(); ++i)
        EXPECT_EQ (lfoDivisionName (i), names[(size_t) i]) << i;

    EXPECT_EQ (std::string (lfoDivisionName (-3)), "OFF");
    EXPECT_EQ (std::string (lfoDivisionName (15)), "1/16T");
}
