// Runs a block's per-sample call on a stereo pair of doubles in place, so that
// tests can write samples and read results as plain numbers.
#pragma once

#include "processor/engine/FastMath.h"

namespace quoril::test
{

/** block.processSample (lanes, extra...) with left in lane 0 and right in lane 1. */
template <typename Block, typename... Extra>
void processPair (Block& block, double& left, double& right, Extra... extra)
{
    const auto y = block.processSample (stereoLanes (left, right), extra...);
    left = leftLane (y);
    right = rightLane (y);
}

} // namespace quoril::test
