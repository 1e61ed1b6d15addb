#include "MonoSynthEngine.h"

#include <algorithm>

namespace quoril
{

MonoSynthEngine::MonoSynthEngine()
{
    heldNotes.reserve (noteListCapacity);

    // The tables are built here, on the thread that creates the voice, so the
    // audio thread never runs a table's first-use initialisation.
    buildTables();
}

void MonoSynthEngine::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;

    heldNotes.clear();
    heldNotes.reserve (noteListCapacity);
    gate = false;
    currentNote = -1;
    pitchBendSemitones = 0.0f;

    for (auto& slot : oscillators)
        slot.prepare (sampleRate);

    ampEnvelope.prepare (sampleRate);
    filterEnvelope.prepare (sampleRate);
    lfo.prepare (sampleRate);

    driftOsc1.fill (0.0);
    driftOsc2.fill (0.0);
    driftSub = 0.0;

    subLevelSmoother.reset ((int) std::floor (0.02 * sampleRate));
    subLevelSmoother.setCurrentAndTargetValue (0.0f);

    filterAndOutput.prepare (sampleRate);
}

void MonoSynthEngine::seedRandom (juce::int64 seed) noexcept
{
    driftRandom.setSeed (seed);
    noise.random.setSeed (seed + 1);
    lfo.random.setSeed (seed + 2);
}

void MonoSynthEngine::prepareBlock (const BlockSnapshot& s, const HostContext& host) noexcept
{
    jassert (sampleRate > 0.0);  // prepare() first

    // Envelopes, filter envelope first.
    filterEnvelope.setParameters (s.filterAttack, s.filterDecay, s.filterSustain, s.filterRelease);
    ampEnvelope.setParameters (s.ampAttack, s.ampDecay, s.ampSustain, s.ampRelease);

    // LFO rate and shape.
    lfo.setRate (lfoRateHz (s.lfoSync, s.lfoDivision, s.lfoRate, host.bpm));
    lfo.setWaveform (s.lfoWave);

    // Glide. Thresholds compare in float: a setting of 0.001 is 0.001f, which is
    // above the double 0.001 and must still count as "off".
    const bool glideOn = s.glide > 0.001f;
    glideCoefficient = glideOn ? 1.0 - std::exp (-1.0 / (s.glide * sampleRate)) : 1.0;

    // Overdrive, filter and output stages.
    filterAndOutput.setParameters (s);

    // Unison: voice i sits at p = 2i / (n - 1) - 1, detuned by unison_detune x p cents
    // and panned to spread x p with the constant-power law.
    const int voices = juce::jlimit (1, maxUnison, s.unison);
    block.unisonVoices = voices;
    block.unisonGain = 1.0 / std::sqrt ((double) voices);

    for (int i = 0; i < voices; ++i)
    {
        const double position = voices > 1 ? 2.0 * i / (voices - 1) - 1.0 : 0.0;
        const double pan = s.spread * position;
        block.detuneRatio[(size_t) i] = semitonesToRatio (s.unisonDetune * position / 100.0);
        block.gainLeft[(size_t) i] = cosineLookup ((pan + 1.0) / 8.0);
        block.gainRight[(size_t) i] = sineLookup ((pan + 1.0) / 8.0);
        oscillators[(size_t) i].waveform = juce::jlimit (0, 3, s.osc1Wave);
        oscillators[(size_t) (unisonSlots + i)].waveform = juce::jlimit (0, 3, s.osc2Wave);
    }

    // Drift.
    block.driftActive = s.drift > 0.001f;
    block.driftDepth = s.drift * 0.003 * (glideOn ? 1.5 : 1.0);

    // Sub oscillator: active while its level or its ramp is above 0.001, tested
    // before the new target is set so a falling ramp plays to its end.
    block.subActive = s.subLevel > 0.001f || subLevelSmoother.getCurrentValue() > 0.001f;
    subLevelSmoother.setTargetValue (s.subLevel);

    if (block.subActive)
        oscillators[subSlot].waveform = OscillatorState::sine;

    // LFO in use: some depth and at least one destination.
    block.lfoActive = s.lfoDepth > 0.001f
                   && (std::abs (s.lfoFilter) > 0.001f || std::abs (s.lfoPitch) > 0.001f || s.lfoAmp > 0.001f);
    block.lfoDepth = s.lfoDepth;
    block.lfoPitch = s.lfoPitch;

    // Tuning: master tune in cents, oscillator coarse (semitones) and fine (cents).
    block.tuneRatio = semitonesToRatio (0.01 * s.tuneCents);
    block.osc1Ratio = semitonesToRatio ((double) s.osc1Coarse + 0.01 * s.osc1Fine);
    block.osc2Ratio = semitonesToRatio ((double) s.osc2Coarse + 0.01 * s.osc2Fine);
    block.osc1Level = s.osc1Level;
    block.osc2Level = s.osc2Level;

    // Filter envelope in use: it moves the cutoff or the pitch.
    block.filterEnvelopeActive = std::abs (s.filterEnvAmt) > 0.001f || std::abs (s.fenvPitch) > 0.001f;
    block.fenvPitch = s.fenvPitch;

    // Noise.
    block.noiseActive = s.noiseLevel > 0.001f;
    block.noiseType = s.noiseType;
    block.noiseLevel = s.noiseLevel;
}

//==============================================================================
void MonoSynthEngine::removeHeldNote (int note) noexcept
{
    const auto it = std::find (heldNotes.begin(), heldNotes.end(), note);

    if (it != heldNotes.end())
        heldNotes.erase (it);
}

void MonoSynthEngine::noteOn (int note, bool legato, float glideSeconds) noexcept
{
    const bool keyWasHeld = ! heldNotes.empty();

    removeHeldNote (note);
    heldNotes.push_back (note);  // never grows past the reserved 128 distinct notes

    targetFrequency = noteToFrequency (note);
    currentNote = note;

    // Legato only ties a note to a key that is still down. A gate left on with no
    // key held (a latched note repeat that has stopped) must not swallow the note.
    if (! gate || ! legato || ! keyWasHeld)
    {
        if (! (glideSeconds > 0.001f))
            currentFrequency = targetFrequency;

        startEnvelopes();
    }

    gate = true;
}

void MonoSynthEngine::noteOff (int note, bool latchHolds) noexcept
{
    removeHeldNote (note);

    if (heldNotes.empty())
    {
        if (latchHolds)
            return;

        releaseGate();
        pitchBendSemitones = 0.0f;
        return;
    }

    currentNote = heldNotes.back();
    targetFrequency = noteToFrequency (currentNote);
}

void MonoSynthEngine::allNotesOff() noexcept
{
    heldNotes.clear();
    releaseGate();
    pitchBendSemitones = 0.0f;
}

void MonoSynthEngine::playNote (int note) noexcept
{
    strikePitch (note);
    currentNote = note;
    gate = true;
}

void MonoSynthEngine::strikePitch (int note) noexcept
{
    currentFrequency = targetFrequency = noteToFrequency (note);
    startEnvelopes();
}

void MonoSynthEngine::restartNewestHeldKey() noexcept
{
    const bool keyHeld = gate && keysHeld();
    releaseGate();

    if (keyHeld)
        playNote (heldNotes.back());
}

void MonoSynthEngine::pitchBend (int lsb, int msb) noexcept
{
    const auto value = msb * 128 + lsb;
    pitchBendSemitones = (float) (value - 8192) * (1.0f / 8192.0f) * 2.0f;
}

//==============================================================================
void MonoSynthEngine::renderToFilter (FilteredSample& out) noexcept
{
    // Glide: a one-pole approach in Hz.
    currentFrequency += (targetFrequency - currentFrequency) * glideCoefficient;

    // LFO.
    const double lfoOut = block.lfoActive ? block.lfoDepth * lfo.processSample() : 0.0;

    // Pitch, with the filter envelope's level from the previous rendered sample. Without
    // pitch modulation the semitones stay put for whole notes, and so does their ratio.
    const double pitchSemitones = 48.0 * block.lfoPitch * lfoOut + pitchBendSemitones
                                + block.fenvPitch * filterEnvelope.level;

    if (pitchSemitones != lastPitchSemitones)
    {
        pitchRatio = semitonesToRatio (pitchSemitones);
        lastPitchSemitones = pitchSemitones;
    }

    const double base = pitchRatio * currentFrequency * block.tuneRatio;
    const double f1 = base * block.osc1Ratio;
    const double f2 = base * block.osc2Ratio;

    // Drift: one draw per walk, in the order voice 0 oscillator 1, voice 0 oscillator 2,
    // voice 1 ..., then the sub. The oscillators draw nothing, so all draws come first.
    if (block.driftActive)
    {
        // A one-pole walk towards uniform values in [-1, 1): slow and small.
        const auto step = [this] (double& walk) { walk += (2.0 * (double) driftRandom.nextFloat() - 1.0 - walk) * 0.0001; };

        for (size_t v = 0; v < (size_t) block.unisonVoices; ++v)
        {
            step (driftOsc1[v]);
            step (driftOsc2[v]);
        }

        if (block.subActive)
            step (driftSub);
    }

    // Oscillator bank: per unison voice both samples, panned into four sums.
    double o1L = 0.0, o1R = 0.0, o2L = 0.0, o2R = 0.0;

    for (size_t v = 0; v < (size_t) block.unisonVoices; ++v)
    {
        const double factor1 = block.driftActive ? 1.0 + driftOsc1[v] * block.driftDepth : 1.0;
        const double factor2 = block.driftActive ? 1.0 + driftOsc2[v] * block.driftDepth : 1.0;

        auto& slot1 = oscillators[v];
        auto& slot2 = oscillators[v + unisonSlots];
        slot1.setFrequency (f1 * block.detuneRatio[v] * factor1);
        slot2.setFrequency (f2 * block.detuneRatio[v] * factor2);

        const double sample1 = slot1.processSample();
        const double sample2 = slot2.processSample();
        o1L += block.gainLeft[v] * sample1;
        o1R += block.gainRight[v] * sample1;
        o2L += block.gainLeft[v] * sample2;
        o2R += block.gainRight[v] * sample2;
    }

    o1L *= block.unisonGain;
    o1R *= block.unisonGain;
    o2L *= block.unisonGain;
    o2R *= block.unisonGain;

    // Sub oscillator: a sine an octave below oscillator 1. Its ramp advances on
    // every rendered sample; the slot advances only while the sub is active.
    const double subLevel = subLevelSmoother.getNextValue();
    double sub = 0.0;

    if (block.subActive)
    {
        const double factor = block.driftActive ? 1.0 + driftSub * block.driftDepth : 1.0;
        auto& slot = oscillators[subSlot];
        slot.setFrequency (f1 * 0.5 * factor);
        sub = subLevel * slot.processSample();
    }

    // Noise, the same in both channels.
    const double noiseSample = block.noiseActive ? noise.processSample (block.noiseType) * block.noiseLevel : 0.0;

    // Mixer.
    double left = block.osc1Level * o1L + block.osc2Level * o2L + sub + noiseSample;
    double right = block.osc1Level * o1R + block.osc2Level * o2R + sub + noiseSample;

    filterAndOutput.processOverdrive (left, right);

    // Envelopes: the filter envelope only while it moves something.
    const double filterEnvelopeLevel = block.filterEnvelopeActive ? filterEnvelope.processSample() : 0.0;
    const double ampLevel = ampEnvelope.processSample();

    // Cutoff and the ladders, with the bass lock.
    const auto filtered = filterAndOutput.processFilter (left, right, currentNote, filterEnvelopeLevel, lfoOut);
    out = { filtered, ampLevel, lfoOut, arpVelocityGain };
}

StereoSample MonoSynthEngine::renderOutputStage (const FilteredSample& sample) noexcept
{
    // Drive, amplitude, sub boost, pan and width, DC blocker, limiter and the final soft clip.
    const auto y = filterAndOutput.processOutput (sample.filtered, sample.ampLevel, sample.lfoOut, sample.arpVelocityGain);
    return { leftLane (y), rightLane (y) };
}

void MonoSynthEngine::renderOutputStage (const FilteredSample* samples, StereoSample* out, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        out[i] = renderOutputStage (samples[i]);
}

} // namespace quoril
