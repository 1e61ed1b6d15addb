/*
    What the host tells the render about time, read once per block.
*/
#pragma once

namespace quoril
{

struct HostContext
{
    double bpm = 120.0;          // beats (quarter notes) per minute, always finite and > 0
    double ppqPosition = 0.0;    // quarter notes at the block's first sample, always finite
    bool isPlaying = false;
    bool hasPosition = false;    // the host reported a position in quarter notes
};

} // namespace quoril
