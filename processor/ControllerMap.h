/*
    The MIDI controller map: the parameters a controller moves outside
    arpeggiator mode, and the normalised values it gives them. The render hands
    the controllers over; the writes reach the host and the editor at once and
    the sound from the next block on.
*/
#pragma once

#include "Parameters.h"
#include "engine/SynthRenderer.h"

#include <array>

namespace quoril
{

struct ParameterWrite
{
    int index = 0;                 // layout position
    float normalisedValue = 0.0f;  // 0..1
};

/** The writes of one controller message, in the order they are made. */
struct ControllerWrites
{
    std::array<ParameterWrite, 3> writes {};
    int count = 0;  // 0 for a controller that moves nothing

    const ParameterWrite* begin() const noexcept { return writes.data(); }
    const ParameterWrite* end() const noexcept { return writes.data() + count; }
};

/** The writes for a controller number and value (0..127): controller 1 moves the
    LFO's filter, pitch and level amounts, 7 the volume, 10 the pan, 71 to 76 the
    resonance, amp release and attack, cutoff, filter decay and LFO rate, 91 the
    drive; any other controller moves nothing. */
ControllerWrites mapController (int controller, int value) noexcept;

/** Makes the map's writes on the parameter tree, with host notification. */
class ControllerMapWriter final : public ControllerListener
{
public:
    explicit ControllerMapWriter (const ParameterReader& reader) noexcept : params (reader) {}

    void controllerMoved (int controller, int value) override;

private:
    const ParameterReader& params;
};

} // namespace quoril
