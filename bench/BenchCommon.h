/*
    What every benchmark shares: the sample rate, the block sizes, the real-time
    counter and the worst-case patch.

    "realtime" is seconds of audio rendered per second of wall time: how many
    times faster than real time the work runs on one core.
*/
#pragma once

#include "processor/engine/BlockSnapshot.h"

#include <benchmark/benchmark.h>

#include <utility>

namespace quoril::bench
{

constexpr double sampleRate = 48000.0;

/** The block sizes the render is timed at; the last is the usual one. */
constexpr int blockSizes[] = { 32, 128, 512 };
constexpr int usualBlockSize = 512;

/** Whole blocks of a size in about one second of audio. */
constexpr int blocksPerSecond (int blockSize) noexcept { return (int) (sampleRate / blockSize); }

/** Registers the block sizes as the benchmark's argument. */
inline void withBlockSizes (benchmark::internal::Benchmark* b)
{
    b->ArgName ("block");

    for (const auto size : blockSizes)
        b->Arg (size);
}

/** Sets the "realtime" counter for a benchmark that renders this many samples per iteration. */
inline void setRealtimeCounter (benchmark::State& state, int samplesPerIteration)
{
    state.counters["realtime"] = benchmark::Counter (samplesPerIteration / sampleRate,
                                                     benchmark::Counter::kIsIterationInvariantRate);
}

/** Every costly path at once, as plain values at their layout positions: two unison
    voices of triangles and squares (two residuals each) with drift and glide, the sub
    oscillator, pink noise, a square LFO on pitch, cutoff and level, the filter envelope
    on cutoff and pitch, high resonance, drive, overdrive, the limiter, the sub boost,
    the bass lock, pan and width. */
constexpr std::pair<param::Index, float> worstCasePatch[] = {
    { param::unison, 2.0f }, { param::spread, 1.0f }, { param::osc1Wave, 2.0f }, { param::osc2Wave, 1.0f },
    { param::drift, 1.0f }, { param::glide, 0.1f }, { param::subLevel, 0.8f },
    { param::noiseLevel, 0.3f }, { param::noiseType, 1.0f },
    { param::lfoWave, 2.0f }, { param::lfoDepth, 1.0f }, { param::lfoPitch, 0.1f }, { param::lfoFilter, 0.5f },
    { param::lfoAmp, 0.5f }, { param::filterEnvAmt, 0.8f }, { param::fenvPitch, 12.0f }, { param::filterReso, 0.9f },
    { param::drive, 0.7f }, { param::overdrive, 0.6f }, { param::limiter, 0.8f },
    { param::subBoost, 9.0f }, { param::subFreq, 2.0f }, { param::bassLockDrive, 0.8f },
    { param::pan, 0.3f }, { param::width, 180.0f },
};

/** The worst-case patch over the parameter defaults. */
inline BlockSnapshot worstCaseSnapshot() noexcept
{
    BlockSnapshot s;

    for (const auto& [index, value] : worstCasePatch)
        s.setPlainValue (index, value);

    return s;
}

} // namespace quoril::bench
