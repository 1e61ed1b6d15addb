// The voice driven directly: held notes and legato, glide, tuning, unison and
// spread, drift, the sub oscillator, the in-use gates and prepare.
#include "processor/engine/MonoSynthEngine.h"

#include <gtest/gtest.h>

using namespace quoril;

namespace
{
/** A prepared voice with its own snapshot; drift off so pitches are exact. */
struct Voice
{
    // prepare comes before the first prepareBlock. Seed 1 makes drift draws comparable with
    // juce::Random(1), and drift 0 keeps every oscillator at its exact pitch.
    explicit Voice (double rate = 48000.0)
    {
        engine.prepare (rate);
        engine.seedRandom (1);
        snapshot.drift = 0.0f;
        block();
    }

    // The engine takes snapshot values here, so each test calls block() again after changing a
    // snapshot field.
    void block() { engine.prepareBlock (snapshot, host); }

    // Samples where isActive() is false are skipped, so the engine's state stops advancing once it
    // reports inactive.
    void render (int samples)
    {
        for (int i = 0; i < samples; ++i)
            if (engine.isActive())
                engine.processSample();
    }

    MonoSynthEngine engine;
    BlockSnapshot snapshot;
    HostContext host;
};

// 1200 cents make an octave: -50 cents is 2^(-50/1200) ≈ 0.9715.
double centsToRatio (double cents) { return std::pow (2.0, cents / 1200.0); }
} // namespace

// Each case starts from a fresh voice with the gate open and both envelopes in sustain, then
// applies its key presses in order.
TEST (MonoSynthEngine, LastNotePriorityAndLegato)
{
    // Each step: a key down (+) or up (-), whether both envelopes restart, and the state after it.
    struct Step { char action; int note; bool restarts; int currentNote; bool gate; std::vector<int> held; };
    struct Case { const char* what; bool legato; std::vector<Step> steps; };

    const Case cases[] = {
        { "retrigger: every new key restarts, returning to an older key never does", false,
          { { '+', 60, true, 60, true, { 60 } }, { '+', 64, true, 64, true, { 60, 64 } },
            { '-', 64, false, 60, true, { 60 } }, { '-', 60, false, 60, false, {} } } },
        { "legato: only the first key restarts", true,
          { { '+', 60, true, 60, true, { 60 } }, { '+', 64, false, 64, true, { 60, 64 } },
            { '+', 67, false, 67, true, { 60, 64, 67 } }, { '-', 67, false, 64, true, { 60, 64 } },
            { '-', 60, false, 64, true, { 64 } }, { '-', 64, false, 64, false, {} } } },
        { "releasing an older key leaves the newest in charge", false,
          { { '+', 60, true, 60, true, { 60 } }, { '+', 62, true, 62, true, { 60, 62 } },
            { '-', 60, false, 62, true, { 62 } } } },
        { "a key pressed twice is held once, as the newest", true,
          { { '+', 60, true, 60, true, { 60 } }, { '+', 62, false, 62, true, { 60, 62 } },
            { '+', 60, false, 60, true, { 62, 60 } }, { '-', 60, false, 62, true, { 62 } } } },
        { "two note-ons of one key and one note-off leave nothing held", false,
          { { '+', 60, true, 60, true, { 60 } }, { '+', 60, true, 60, true, { 60 } },
            { '-', 60, false, 60, false, {} } } },
        { "a note-off of a key not held, with none held, still releases", false,
          { { '-', 72, false, -1, false, {} } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Voice v;
        auto& e = v.engine;
        e.gate = true;  // a note-off with nothing held must still release
        // With sustain preset, only a retrigger can show attack and only a closed gate can show
        // release.
        e.ampEnvelope.stage = e.filterEnvelope.stage = EnvelopeState::sustain;

        for (const auto& step : c.steps)
        {
            SCOPED_TRACE (juce::String::charToString (step.action) + juce::String (step.note));
            // Reset before every step so each step's expected stage depends on that step alone.
            e.ampEnvelope.stage = e.filterEnvelope.stage = EnvelopeState::sustain;

            if (step.action == '+')
                e.noteOn (step.note, c.legato, 0.0f);
            else
                e.noteOff (step.note, false);

            // A restart gives attack. Otherwise an open gate leaves sustain untouched and a closed
            // gate means release: lifting 64 while 60 is held stays in sustain.
            const int expectedStage = step.restarts ? EnvelopeState::attack
                                    : (step.gate ? EnvelopeState::sustain : EnvelopeState::release);
            EXPECT_EQ (e.ampEnvelope.stage, expectedStage);
            EXPECT_EQ (e.filterEnvelope.stage, expectedStage);
            EXPECT_EQ (e.currentNote, step.currentNote);
            EXPECT_EQ (e.gate, step.gate);
            // Held notes keep press order with the newest last, so pressing a held key again moves
            // it to the end: {60, 62} becomes {62, 60}.
            EXPECT_EQ (e.heldNotes, step.held);

            // The last case never sets a note, so currentNote stays -1 and there is no frequency
            // to check.
            if (step.currentNote >= 0)
            {
                // The target follows the note in charge: lifting 64 with 60 still held sets it
                // back to about 261.63 Hz.
                EXPECT_DOUBLE_EQ (e.targetFrequency, noteToFrequency (step.currentNote));
            }
        }
    }
}

TEST (MonoSynthEngine, LegatoNeedsAHeldKeyNotJustAnOpenGate)
{
    // A latched note repeat that has stopped leaves the gate on with no key held and
    // both envelopes released: the next key must sound even with legato on.
    Voice v;
    auto& e = v.engine;
    e.noteOn (60, true, 0.0f);
    e.noteOff (60, true);  // the latch holds the gate
    ASSERT_TRUE (e.gate);
    // The gate is still open and both envelopes are releasing, yet heldNotes is empty.
    e.releaseEnvelopes();

    e.noteOn (64, true, 0.0f);
    // The envelope is in attack although legato is on, because no key was held when 64 went down.
    EXPECT_EQ (e.ampEnvelope.stage, EnvelopeState::attack);
    // With glide 0 the frequency is already at note 64, before any sample is rendered.
    EXPECT_EQ (e.currentFrequency, noteToFrequency (64));

    // With a key still down, legato ties the new key on without a restart, and with
    // glide off the pitch is at the new note from the next rendered sample.
    e.ampEnvelope.stage = EnvelopeState::sustain;
    e.noteOn (67, true, 0.0f);
    // Legato with 64 still held keeps the envelope in sustain.
    EXPECT_EQ (e.ampEnvelope.stage, EnvelopeState::sustain);
    v.render (1);
    // After one sample the frequency is exactly note 67.
    EXPECT_DOUBLE_EQ (e.currentFrequency, noteToFrequency (67));
}

TEST (MonoSynthEngine, GlideCoefficientAndStep)
{
    struct Case { float glide; double rate; double coefficient; };
    // The expected coefficients fit 1 - exp(-1 / (glide × rate)): 0.5 s at 48 kHz gives 1 -
    // exp(-1/24000) ≈ 4.16658e-5, while 0 and 0.001 s give 1, a jump.
    for (const auto c : { Case { 0.5f, 48000.0, 4.16658e-5 }, Case { 0.0f, 48000.0, 1.0 }, Case { 0.001f, 48000.0, 1.0 },
                          Case { 0.002f, 48000.0, 1.0 - std::exp (-1.0 / (0.002f * 48000.0)) },
                          Case { 1.0f, 44100.0, 1.0 - std::exp (-1.0 / 44100.0) } })
    {
        Voice v (c.rate);
        v.snapshot.glide = c.glide;
        v.block();
        EXPECT_NEAR (v.engine.glideCoefficient, c.coefficient, c.coefficient * 1e-5) << c.glide;
    }

    // 0.001 s counts as no glide (the note jumps), 0.002 s glides, from 440 Hz after
    // construction and from the last note after prepare.
    for (const float glide : { 0.001f, 0.002f })
    {
        Voice v;
        v.snapshot.glide = glide;
        v.block();
        v.engine.noteOn (81, false, glide);
        v.render (1);
        // Note 81 is 880 Hz. One step of the glide from 440 adds 440 × coefficient, while 0.001 s
        // jumps straight to 880.
        const double expected = glide > 0.001f ? 440.0 + 440.0 * v.engine.glideCoefficient : 880.0;
        EXPECT_DOUBLE_EQ (v.engine.currentFrequency, expected) << glide;
    }

    Voice v;
    v.snapshot.glide = 0.05f;
    v.block();
    v.engine.noteOn (57, false, 0.05f);
    // 48000 samples are 1 s, twenty time constants of 0.05 s, so the pitch settles on note 57, 220
    // Hz, within 1e-6.
    v.render (48000);
    const double from = v.engine.currentFrequency;
    EXPECT_NEAR (from, 220.0, 1e-6);
    // prepare keeps currentFrequency, so the next glide starts from the last note, not from 440.
    v.engine.prepare (48000.0);
    v.block();
    v.engine.noteOn (69, false, 0.05f);
    v.render (1);
    EXPECT_DOUBLE_EQ (v.engine.currentFrequency, from + (440.0 - from) * v.engine.glideCoefficient);
}

TEST (MonoSynthEngine, OscillatorFrequenciesFollowNoteTuningBendAndFilterEnvelope)
{
    // ratio1 and ratio2 are the expected frequency ratios to 440 Hz for oscillators 1 and 2.
    struct Case { const char* what; float masterTune; bool screw; float coarse1, fine1, coarse2, fine2; int bendMsb, bendLsb;
                  double ratio1, ratio2; };
    // A 14-bit bend with MSB and LSB at 127 is 8191 steps above the 8192 centre, at 4096 steps a
    // semitone. Full down, (0, 0), is 8192 steps: -2 semitones, or -200 cents.
    const double bendUp = std::pow (2.0, (8191.0 / 4096.0) / 12.0);  // +1.99976 semitones
    // Coarse is in semitones and fine in cents: 12 semitones - 30 cents is 1170 cents, and -24
    // semitones + 100 cents is -2300.
    const Case cases[] = {
        { "plain", 0.0f, false, 0.0f, 0.0f, 0.0f, 0.0f, 64, 0, 1.0, 1.0 },
        { "screw alone is -50 cents", 0.0f, true, 0.0f, 0.0f, 0.0f, 0.0f, 64, 0, centsToRatio (-50.0), centsToRatio (-50.0) },
        { "master tune 100 with screw", 100.0f, true, 0.0f, 0.0f, 0.0f, 0.0f, 64, 0, centsToRatio (50.0), centsToRatio (50.0) },
        { "master tune -100", -100.0f, false, 0.0f, 0.0f, 0.0f, 0.0f, 64, 0, centsToRatio (-100.0), centsToRatio (-100.0) },
        { "coarse and fine", 0.0f, false, 12.0f, -30.0f, -24.0f, 100.0f, 64, 0, centsToRatio (1170.0), centsToRatio (-2300.0) },
        { "full bend up", 0.0f, false, 0.0f, 0.0f, 0.0f, 0.0f, 127, 127, bendUp, bendUp },
        { "full bend down", 0.0f, false, 0.0f, 0.0f, 0.0f, 0.0f, 0, 0, centsToRatio (-200.0), centsToRatio (-200.0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Voice v;
        v.snapshot.masterTune = c.masterTune;
        v.snapshot.screw = c.screw;
        // The test fills tuneCents itself as master tune plus -50 for screw, so 100 with screw
        // gives +50 cents.
        v.snapshot.tuneCents = c.masterTune + (c.screw ? -50.0 : 0.0);
        v.snapshot.osc1Coarse = c.coarse1;
        v.snapshot.osc1Fine = c.fine1;
        v.snapshot.osc2Coarse = c.coarse2;
        v.snapshot.osc2Fine = c.fine2;
        // The sub level is on so that slot 8 runs as the sub.
        v.snapshot.subLevel = 1.0f;
        v.block();
        v.engine.noteOn (69, false, 0.0f);
        // pitchBend takes the LSB first, then the MSB.
        v.engine.pitchBend (c.bendLsb, c.bendMsb);
        v.render (1);

        const auto& slots = v.engine.oscillators;
        // Slot 0 is oscillator 1's first unison voice and slot 4 oscillator 2's.
        EXPECT_NEAR (slots[0].frequency / (440.0 * c.ratio1), 1.0, 1e-8);
        EXPECT_NEAR (slots[4].frequency / (440.0 * c.ratio2), 1.0, 1e-8);
        EXPECT_NEAR (slots[8].frequency / (220.0 * c.ratio1), 1.0, 1e-8);  // the sub: oscillator 1, an octave down
        // The increment is the frequency in cycles per sample: 440 / 48000 in the plain case.
        EXPECT_DOUBLE_EQ (slots[0].phaseIncrement, slots[0].frequency / 48000.0);
    }

    // The filter envelope moves the pitch one sample late: fenv_pitch semitones at level 1.
    Voice v;
    v.snapshot.fenvPitch = 12.0f;
    v.block();
    v.engine.noteOn (69, false, 0.0f);
    v.render (1);
    EXPECT_NEAR (v.engine.oscillators[0].frequency, 440.0, 1e-9);  // the level before the first step was 0
    const double level = v.engine.filterEnvelope.level;
    v.render (1);
    // 12 semitones at level L is 2^(12L/12) = 2^L.
    EXPECT_NEAR (v.engine.oscillators[0].frequency / (440.0 * std::pow (2.0, level)), 1.0, 1e-8);
}

TEST (MonoSynthEngine, UnisonDetuneAndSpread)
{
    // Equal-power centre: each side gets √0.5, so the squared gains add to 1.
    const double centre = std::sqrt (0.5);
    struct Case { int unison; float detune, spread; double gain; std::vector<double> detunes, lefts, rights; };
    // The expected pans fit cos and sin of position × π/2, with positions 0.5 ∓ spread/2, so
    // spread 0.5 gives angles π/8 and 3π/8. One voice stays centred whatever the spread; two are
    // scaled by √0.5 and detuned by ∓ the detune in cents.
    const Case cases[] = {
        { 1, 15.0f, 1.0f, 1.0, { 1.0 }, { centre }, { centre } },
        { 2, 15.0f, 0.0f, centre, { centsToRatio (-15.0), centsToRatio (15.0) }, { centre, centre }, { centre, centre } },
        { 2, 50.0f, 1.0f, centre, { centsToRatio (-50.0), centsToRatio (50.0) }, { 1.0, 0.0 }, { 0.0, 1.0 } },
        { 2, 0.0f, 0.5f, centre, { 1.0, 1.0 }, { std::cos (0.125 * juce::MathConstants<double>::pi), std::cos (0.375 * juce::MathConstants<double>::pi) },
          { std::sin (0.125 * juce::MathConstants<double>::pi), std::sin (0.375 * juce::MathConstants<double>::pi) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.unison) + " voices, spread " + juce::String (c.spread));
        Voice v;
        v.snapshot.unison = c.unison;
        v.snapshot.unisonDetune = c.detune;
        v.snapshot.spread = c.spread;
        // Non-zero waves let a sounding slot show the wave it took, while spare slots keep 0.
        v.snapshot.osc1Wave = 2;
        v.snapshot.osc2Wave = 1;
        v.block();

        const auto& b = v.engine.getBlockValues();
        EXPECT_EQ (b.unisonVoices, c.unison);
        EXPECT_DOUBLE_EQ (b.unisonGain, c.gain);

        for (size_t i = 0; i < c.detunes.size(); ++i)
        {
            EXPECT_NEAR (b.detuneRatio[i], c.detunes[i], 1e-9) << i;
            EXPECT_NEAR (b.gainLeft[i], c.lefts[i], 1e-6) << i;
            EXPECT_NEAR (b.gainRight[i], c.rights[i], 1e-6) << i;
        }

        // The voices that sound take the waves and advance; the spare slots do neither.
        v.engine.noteOn (60, false, 0.0f);
        v.render (10);
        for (int i = 0; i < MonoSynthEngine::unisonSlots; ++i)
        {
            const bool sounds = i < c.unison;
            EXPECT_EQ (v.engine.oscillators[(size_t) i].waveform, sounds ? 2 : 0) << i;
            EXPECT_EQ (v.engine.oscillators[(size_t) i + 4].waveform, sounds ? 1 : 0) << i;
            // A positive phase after 10 samples shows that the slot advanced.
            EXPECT_EQ (v.engine.oscillators[(size_t) i].phase > 0.0, sounds) << i;
            EXPECT_EQ (v.engine.oscillators[(size_t) i + 4].phase > 0.0, sounds) << i;
        }
    }

    // Spread 1: voice 0 reaches only the left channel, voice 1 only the right.
    Voice v;
    v.snapshot.unison = 2;
    v.snapshot.spread = 1.0f;
    // Oscillator 2 is silent and detune is 0, so both voices carry the same signal and differ only
    // in pan.
    v.snapshot.osc2Level = 0.0f;
    v.snapshot.unisonDetune = 0.0f;
    v.block();
    v.engine.noteOn (60, false, 0.0f);
    v.render (100);
    const auto out = v.engine.processSample();
    EXPECT_NEAR (out.left, out.right, 1e-12);  // equal voices, one per side
    // A non-zero value shows the match is not between two silent sides.
    EXPECT_NE (out.left, 0.0);
}

TEST (MonoSynthEngine, DriftDrawsInOrderOnlyWhenOn)
{
    // Drift 0: exact frequencies and no draws.
    Voice off;
    off.snapshot.unison = 2;
    off.snapshot.unisonDetune = 0.0f;
    off.snapshot.subLevel = 1.0f;
    off.block();
    off.engine.noteOn (69, false, 0.0f);
    off.render (1000);
    // Exact equality: with drift 0, no walk touches the pitch.
    EXPECT_EQ (off.engine.oscillators[0].frequency, 440.0);
    EXPECT_EQ (off.engine.oscillators[5].frequency, 440.0);
    EXPECT_EQ (off.engine.oscillators[8].frequency, 220.0);
    juce::Random fresh (1);
    // The drift generator was never drawn, so its next value is still the first of a fresh seed-1
    // sequence.
    EXPECT_EQ (off.engine.driftRandom.nextFloat(), fresh.nextFloat());

    // Drift 1 with glide: five draws per sample (two voices, two oscillators, the sub),
    // each walk moving a ten-thousandth of the way to its draw, depth 0.003 x 1.5.
    Voice on;
    on.snapshot.unison = 2;
    on.snapshot.unisonDetune = 0.0f;
    on.snapshot.subLevel = 1.0f;
    on.snapshot.drift = 1.0f;
    on.snapshot.glide = 0.01f;
    on.block();
    on.engine.noteOn (69, false, 0.0f);
    // Starting at the target takes glide out of the pitch and leaves drift alone to move it.
    on.engine.currentFrequency = on.engine.targetFrequency;

    // The reference repeats the engine's walks: draws map to [-1, 1), and each walk moves 0.0001
    // of the way to its draw on every sample.
    juce::Random reference (1);
    std::array<double, 5> walks {};
    for (int i = 0; i < 2000; ++i)
    {
        for (auto& w : walks)
            w += (2.0 * (double) reference.nextFloat() - 1.0 - w) * 0.0001;
        on.render (1);
    }

    const auto& e = on.engine;
    // Each sample draws for oscillators 1 and 2 of voice 0, then of voice 1, then for the sub.
    EXPECT_EQ (e.driftOsc1[0], walks[0]);
    EXPECT_EQ (e.driftOsc2[0], walks[1]);
    EXPECT_EQ (e.driftOsc1[1], walks[2]);
    EXPECT_EQ (e.driftOsc2[1], walks[3]);
    EXPECT_EQ (e.driftSub, walks[4]);
    // Slot 1 is oscillator 1 of voice 1, on walk 2. The pitch factor is 1 + walk × 0.0045, which
    // is depth 0.003 times 1.5.
    EXPECT_NEAR (e.oscillators[1].frequency, 440.0 * (1.0 + walks[2] * 0.0045), 1e-9);
    EXPECT_NEAR (e.oscillators[8].frequency, 220.0 * (1.0 + walks[4] * 0.0045), 1e-9);
}

TEST (MonoSynthEngine, SubLevelRampsAndTheSubRestsWhenSilent)
{
    Voice v;
    v.engine.noteOn (60, false, 0.0f);
    v.render (100);
    EXPECT_EQ (v.engine.oscillators[8].phase, 0.0);  // level 0 at rest: the sub does not run

    // 0 -> 1 ramps over 20 ms: half way after 480 samples at 48 kHz, full after 960.
    v.snapshot.subLevel = 1.0f;
    // A new target of 1: the smoother ramps linearly over 20 ms, which is 960 samples at 48 kHz.
    v.block();
    // The block gives the sub its sine wave before it has rendered a sample.
    EXPECT_EQ (v.engine.oscillators[8].waveform, OscillatorState::sine);
    v.render (480);
    EXPECT_NEAR (v.engine.subLevelSmoother.getCurrentValue(), 0.5f, 1e-5f);
    v.render (480);
    // Exactly 1 once all 960 samples of the ramp have run.
    EXPECT_EQ (v.engine.subLevelSmoother.getCurrentValue(), 1.0f);
    EXPECT_GT (v.engine.oscillators[8].phase, 0.0);

    // Back to 0: the sub plays out its ramp, then rests from the next block on.
    v.snapshot.subLevel = 0.0f;
    v.block();
    // The smoother is still ramping down, so this block keeps the sub running.
    EXPECT_TRUE (v.engine.getBlockValues().subActive);
    v.render (960);
    // The ramp has ended at 0, so the next block turns the sub off and its phase stays put.
    v.block();
    EXPECT_FALSE (v.engine.getBlockValues().subActive);
    const double phase = v.engine.oscillators[8].phase;
    v.render (100);
    EXPECT_EQ (v.engine.oscillators[8].phase, phase);
}

// A source runs only if some route from it is on. Amounts of magnitude 0.001 count as off,
// negative amounts count by size, and LFO depth 0 turns off every LFO route.
TEST (MonoSynthEngine, SourcesThatMakeNoSoundDoNotRun)
{
    // Each row: what is set, and which of LFO, filter envelope and noise then run.
    struct Case { const char* what; float lfoDepth, lfoFilter, lfoPitch, lfoAmp, envAmt, fenvPitch, noiseLevel;
                  bool lfoRuns, envelopeRuns, noiseRuns; };
    const Case cases[] = {
        { "all off", 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, false, false, false },
        { "amounts at the threshold", 1.0f, 0.001f, -0.001f, 0.001f, -0.001f, 0.001f, 0.001f, false, false, false },
        { "depth 0", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, false, false, false },
        { "filter LFO alone, negative", 1.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, true, false, false },
        { "pitch LFO alone, negative", 1.0f, 0.0f, -0.2f, 0.0f, 0.0f, 0.0f, 0.0f, true, false, false },
        { "negative envelope amount", 1.0f, 0.0f, 0.0f, 0.0f, -0.5f, 0.0f, 0.0f, false, true, false },
        { "envelope to pitch alone", 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, -3.0f, 0.0f, false, true, false },
        { "everything", 0.5f, 0.0f, 0.0f, 0.3f, 0.5f, 0.0f, 0.2f, true, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Voice v;
        v.snapshot.lfoDepth = c.lfoDepth;
        v.snapshot.lfoFilter = c.lfoFilter;
        v.snapshot.lfoPitch = c.lfoPitch;
        v.snapshot.lfoAmp = c.lfoAmp;
        v.snapshot.filterEnvAmt = c.envAmt;
        v.snapshot.fenvPitch = c.fenvPitch;
        v.snapshot.noiseLevel = c.noiseLevel;
        v.block();

        auto& e = v.engine;
        e.noteOn (60, false, 0.0f);
        v.render (500);

        // The LFO ran if its phase has moved from 0.
        EXPECT_EQ (e.lfo.phase > 0.0, c.lfoRuns);
        EXPECT_EQ (e.filterEnvelope.level > 0.0, c.envelopeRuns);
        // noteOn triggers the filter envelope either way. Left unprocessed it stays in attack,
        // while a running one has reached decay within 500 samples.
        EXPECT_EQ (e.filterEnvelope.stage, c.envelopeRuns ? EnvelopeState::decay : EnvelopeState::attack);  // triggered either way

        juce::Random fresh (2);  // the noise generator's seed
        // The noise ran if its generator has drawn, so its next value differs from the start of a
        // fresh seed-2 sequence.
        EXPECT_EQ (e.noise.random.nextFloat() != fresh.nextFloat(), c.noiseRuns);
    }
}

TEST (MonoSynthEngine, PrepareClearsTheVoiceAndKeepsWhatOutlivesIt)
{
    // Rendered at 44.1 kHz, then prepared at 96 kHz below.
    Voice v (44100.0);
    v.snapshot.unison = 2;
    v.snapshot.subLevel = 1.0f;
    v.snapshot.drift = 1.0f;
    v.snapshot.noiseLevel = 1.0f;
    v.snapshot.noiseType = 1;
    v.snapshot.lfoPitch = 0.1f;
    v.snapshot.lfoWave = 2;
    v.snapshot.lfoRate = 9.0f;
    v.snapshot.osc1Wave = 2;
    v.block();
    v.engine.noteOn (50, false, 0.0f);
    v.engine.pitchBend (0, 100);
    v.render (3000);

    auto& e = v.engine;
    // Taken before prepare, to show that the pink state and the oscillator frequency outlive it.
    const auto pink = e.noise.pinkState;
    const auto frequency = e.oscillators[0].frequency;
    e.prepare (96000.0);

    for (const auto& slot : e.oscillators)
    {
        // Every slot takes the new rate and restarts its phase and triangle state.
        EXPECT_EQ (slot.sampleRate, 96000.0);
        EXPECT_EQ (slot.phase, 0.0);
        EXPECT_EQ (slot.triangleState, 0.0);
    }
    EXPECT_EQ (e.oscillators[0].frequency, frequency);
    // osc1Wave 2 is the oscillator's triangle, while lfoWave 2 is the LFO's square.
    EXPECT_EQ (e.oscillators[0].waveform, OscillatorState::triangle);
    EXPECT_EQ (e.driftOsc1[0], 0.0);
    EXPECT_EQ (e.driftOsc2[1], 0.0);
    EXPECT_EQ (e.driftSub, 0.0);
    EXPECT_EQ (e.subLevelSmoother.getCurrentValue(), 0.0f);
    EXPECT_EQ (e.subLevelSmoother.getTargetValue(), 0.0f);
    EXPECT_TRUE (e.ampEnvelope.isIdle());
    EXPECT_TRUE (e.filterEnvelope.isIdle());
    EXPECT_EQ (e.lfo.phase, 0.0);
    EXPECT_EQ (e.lfo.squareValue, 0.0);
    EXPECT_EQ (e.lfo.rate, 9.0);
    EXPECT_EQ (e.lfo.waveform, LfoState::square);
    // The square's slew pole is worked out again for 96 kHz.
    EXPECT_DOUBLE_EQ (e.lfo.squareSmoothing, 1.0 - std::exp (-1000.0 / 96000.0));
    EXPECT_EQ (e.noise.pinkState, pink);
    // A non-zero pink state shows the match above is not between two cleared states.
    EXPECT_NE (pink[0], 0.0);
    // The gate closes, and held keys and bend are cleared.
    EXPECT_FALSE (e.gate);
    EXPECT_TRUE (e.heldNotes.empty());
    EXPECT_EQ (e.pitchBendSemitones, 0.0f);
    EXPECT_DOUBLE_EQ (e.targetFrequency, noteToFrequency (50));  // the frequencies are kept
    EXPECT_DOUBLE_EQ (e.currentFrequency, noteToFrequency (50));
}
