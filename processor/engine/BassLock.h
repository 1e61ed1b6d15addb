/*
    The voice's filtering step: the two ladders, optionally with the bass lock.

    The bass lock keeps the band below a split frequency (bass_lock_drive x
    cutoff, clamped to 20 Hz .. 0.45 fs) out of the ladders and adds it back
    unfiltered:
        low = four one-pole low-passes in series at the split frequency
        out = ladder (x - low) + low
    The one-pole coefficient a = 1 - exp (-2 pi f / fs) is recomputed when the
    split moves by more than 2 %, and at least every 64 samples, so exp runs
    rarely. The drive amount is read once per block; at 0.001 or less the
    ladders run alone and the split states stay as they were.

    A channel whose split states are not all finite has them cleared (after
    this sample's result, which then becomes 0), so one bad input sample never
    silences the channel for good. Both channels run in the two lanes of SSE2
    doubles. No latency.
*/
#pragma once

#include "LadderFilter.h"

#include <cmath>
#include <limits>

namespace quoril
{

class BassLock
{
public:
    /** Sets the sample rate (Hz, > 0) and clears the split states. The coefficient
        cache is kept: the 64-sample refresh renews it for the new rate. */
    void prepare (double newSampleRate) noexcept
    {
        jassert (newSampleRate > 0.0);
        sampleRate = newSampleRate;
        maximumFrequency = 0.45 * sampleRate;
        lastCutoffInput = std::numeric_limits<double>::quiet_NaN();
        reset();
    }

    /** Clears the split states. */
    void reset() noexcept
    {
        for (auto& state : bassLockLowpass)
            state = 0.0;
    }

    /** Per block: bass_lock_drive, the split as a fraction of the cutoff (0..1); on above 0.001. */
    void setDrive (float bassLockDrive) noexcept
    {
        if ((double) bassLockDrive != drive)
            lastCutoffInput = std::numeric_limits<double>::quiet_NaN();

        drive = (double) bassLockDrive;
        active = bassLockDrive > 0.001f;
    }

    bool isActive() const noexcept { return active; }

    /** Filters one stereo sample (lane 0 left, lane 1 right) through the ladders,
        with the split when the bass lock is on. cutoffHz and resonance go to the ladders. */
    __m128d processSample (LadderFilter& ladders, __m128d input, double cutoffHz, double resonance) noexcept
    {
        jassert (sampleRate > 0.0);   // 0 until prepared

        if (! active)
            return ladders.processSample (input, cutoffHz, resonance);

        updateCoefficient (cutoffHz);

        // l1 += (x - l1) a;  l2 += (l1' - l2) a;  l3 += (l2' - l3) a;  l4 += (l3' - l4) a
        const auto a = _mm_set1_pd (bassLockCoefficient);
        auto l1 = _mm_load_pd (bassLockLowpass + 0);
        auto l2 = _mm_load_pd (bassLockLowpass + 2);
        auto l3 = _mm_load_pd (bassLockLowpass + 4);
        auto l4 = _mm_load_pd (bassLockLowpass + 6);
        l1 = _mm_add_pd (l1, _mm_mul_pd (_mm_sub_pd (input, l1), a));
        l2 = _mm_add_pd (l2, _mm_mul_pd (_mm_sub_pd (l1, l2), a));
        l3 = _mm_add_pd (l3, _mm_mul_pd (_mm_sub_pd (l2, l3), a));
        l4 = _mm_add_pd (l4, _mm_mul_pd (_mm_sub_pd (l3, l4), a));

        // A lane keeps its states only when all four are finite (x * 0 is NaN otherwise).
        const auto zero = _mm_setzero_pd();
        const auto probe = _mm_add_pd (_mm_add_pd (_mm_mul_pd (l1, zero), _mm_mul_pd (l2, zero)),
                                       _mm_add_pd (_mm_mul_pd (l3, zero), _mm_mul_pd (l4, zero)));
        const auto keep = _mm_cmpeq_pd (probe, zero);
        _mm_store_pd (bassLockLowpass + 0, _mm_and_pd (l1, keep));
        _mm_store_pd (bassLockLowpass + 2, _mm_and_pd (l2, keep));
        _mm_store_pd (bassLockLowpass + 4, _mm_and_pd (l3, keep));
        _mm_store_pd (bassLockLowpass + 6, _mm_and_pd (l4, keep));

        const auto high = ladders.processSample (_mm_sub_pd (input, l4), cutoffHz, resonance);
        return fastmath::zeroNonFinite (_mm_add_pd (high, l4));
    }

    //==============================================================================
    // The four one-pole states of each channel: left 1, right 1, left 2, right 2, ... right 4.
    alignas (16) double bassLockLowpass[8] {};

    double bassLockCoefficient = 0.0;   // one-pole coefficient a, 0..1
    double bassLockFrequency = -1.0;    // Hz the coefficient belongs to; negative: none yet
    int bassLockCounter = 0;            // rendered split samples, modulo 64

private:
    void updateCoefficient (double cutoffHz) noexcept
    {
        auto refresh = bassLockCounter == 0;

        // The split follows the cutoff. While the cutoff stands the split does too, and
        // after the last sample's check it lies within 2 % of the coefficient's frequency
        // (or is that frequency): only the 64-sample refresh can then renew it.
        if (cutoffHz != lastCutoffInput)
        {
            lastCutoffInput = cutoffHz;
            const auto raw = drive * cutoffHz;
            split = raw >= 20.0 ? std::min (raw, maximumFrequency) : 20.0;
            refresh = refresh || bassLockFrequency < 0.0 || std::abs (split - bassLockFrequency) > 0.02 * bassLockFrequency;
        }

        if (refresh)
        {
            bassLockCoefficient = 1.0 - std::exp (-6.283185307179586 * split / sampleRate);
            bassLockFrequency = split;
        }

        bassLockCounter = (bassLockCounter + 1) & 63;
    }

    double sampleRate = 0.0;         // Hz; 0 until prepared
    double maximumFrequency = 0.0;   // 0.45 fs
    double drive = 0.0;
    bool active = false;
    double lastCutoffInput = std::numeric_limits<double>::quiet_NaN();   // the last sample's cutoff, Hz
    double split = 20.0;                                                 // and its split frequency, Hz
};

} // namespace quoril
