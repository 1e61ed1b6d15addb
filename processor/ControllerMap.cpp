/*
 * Turns one MIDI controller message into at most three normalised parameter writes. mapController
 * only fills a fixed array, and ControllerMapWriter then sends each write to the host through the
 * parameter reader.
 */
#include "ControllerMap.h"

namespace quoril
{

ControllerWrites mapController (int controller, int value) noexcept
{
    using namespace param;

    // The 0..127 value is scaled to 0..1, so 127 gives 1.0 and 64 gives about 0.504.
    const auto v = (float) value * (1.0f / 127.0f);
    ControllerWrites out;
    // Controller 1 is the largest case with three writes, which is the size of the array.
    const auto write = [&out] (int index, float normalised) { out.writes[(size_t) out.count++] = { index, normalised }; };

    switch (controller)
    {
        case 1:
            // At v = 0 this gives 0.5, 0.5 and 0; at v = 1 it gives 1.0, 0.65 and 0.2.
            write (lfoFilter, 0.5f + 0.5f * v);
            write (lfoPitch, 0.5f + 0.15f * v);
            write (lfoAmp, 0.2f * v);
            break;
        case 7:  write (masterVol, v); break;
        case 10: write (pan, v); break;
        case 71: write (filterReso, v); break;
        case 72: write (ampRelease, v); break;
        case 73: write (ampAttack, v); break;
        case 74: write (filterCutoff, v); break;
        case 75: write (filterDecay, v); break;
        case 76: write (lfoRate, v); break;
        case 91: write (drive, v); break;
        default: break;
    }

    return out;
}

void ControllerMapWriter::controllerMoved (int controller, int value)
{
    for (const auto& write : mapController (controller, value))
        params.parameter (write.index).setValueNotifyingHost (write.normalisedValue);
}

} // namespace quoril
