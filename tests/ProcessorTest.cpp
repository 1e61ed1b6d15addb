// The processor as the framework sees it: identity, programs, bus layouts and
// the lifecycle around prepareToPlay.
#include "TestHelpers.h"

using namespace quoril::test;

TEST (Processor, AnswersTheFrameworksQuestions)
{
    // A freshly built processor with no prepareToPlay call yet.
    VH_QuorilAudioProcessor p;

    EXPECT_EQ (p.getName(), juce::String ("Quoril"));
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 5.0);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_FALSE (p.supportsDoublePrecisionProcessing());
    EXPECT_EQ (p.getBypassParameter(), nullptr);

    // The framework's program interface is a single program that ignores selection and renaming:
    // index 3 still reads back as 0, and the name stays empty.
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getProgramName (0), juce::String());
    p.setCurrentProgram (3);
    p.changeProgramName (0, "Renamed");
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), juce::String());

    // Construction already loads factory preset 0 and reports 44100 Hz before any prepareToPlay.
    EXPECT_EQ (p.currentPresetIndex.load(), 0);
    EXPECT_EQ (p.getCurrentPresetName(), juce::String ("Tamsk Bass"));
    EXPECT_DOUBLE_EQ (p.getCurrentSampleRate(), 44100.0);
}

TEST (Processor, HasOneStereoOutputBusNamedOutputAndNoInput)
{
    VH_QuorilAudioProcessor p;

    EXPECT_EQ (p.getBusCount (true), 0);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (false, 0)->getName(), juce::String ("Output"));
    EXPECT_EQ (p.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (p.getBus (false, 0)->isEnabled());
}

TEST (Processor, AcceptsStereoFivePointOneAndSevenPointOneOutputsOnly)
{
    VH_QuorilAudioProcessor p;

    const auto layoutWith = [] (const juce::AudioChannelSet& set)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (set);
        return layout;
    };

    // Only stereo, 5.1 and 7.1 are accepted. Close relatives such as 7.0, 6.1 and SDDS 7.1 are
    // rejected.
    const std::pair<juce::AudioChannelSet, bool> cases[] = {
        { juce::AudioChannelSet::stereo(), true },
        { juce::AudioChannelSet::create5point1(), true },
        { juce::AudioChannelSet::create7point1(), true },
        { juce::AudioChannelSet::mono(), false },
        { juce::AudioChannelSet::disabled(), false },
        { juce::AudioChannelSet::quadraphonic(), false },
        { juce::AudioChannelSet::create5point0(), false },
        { juce::AudioChannelSet::create7point0(), false },
        { juce::AudioChannelSet::create7point1SDDS(), false },
        { juce::AudioChannelSet::create6point1(), false },
        { juce::AudioChannelSet::createLCR(), false },
    };

    for (const auto& [set, accepted] : cases)
        EXPECT_EQ (p.checkBusesLayoutSupported (layoutWith (set)), accepted) << set.getDescription();

    // A layout with no output bus at all is refused.
    EXPECT_FALSE (p.checkBusesLayoutSupported ({}));
}

TEST (Processor, PrepareToPlaySilencesAHeldNoteAndKeepsPlayable)
{
    VH_QuorilAudioProcessor p;
    p.prepareToPlay (44100.0, 512);

    // A pitch wheel of 16383 is the top of the 14-bit range, so the bend sits near its maximum
    // before the re-prepare.
    renderBlock (p, 64, midiOf ({ { juce::MidiMessage::noteOn (1, 60, 0.8f), 0 },
                                  { juce::MidiMessage::pitchWheel (1, 16383), 1 } }));
    ASSERT_TRUE (p.getEngine().gate);
    ASSERT_GT (p.getEngine().pitchBendSemitones, 1.9f);

    // A second prepareToPlay at a new rate must drop the gate, held notes and bend, and not merely
    // change the rate.
    p.prepareToPlay (48000.0, 512);

    const auto& engine = p.getEngine();
    EXPECT_FALSE (engine.gate);
    EXPECT_TRUE (engine.heldNotes.empty());
    EXPECT_EQ (engine.currentNote, -1);
    EXPECT_EQ (engine.pitchBendSemitones, 0.0f);
    EXPECT_DOUBLE_EQ (p.getCurrentSampleRate(), 48000.0);

    // After the reset a new note still sounds, so the engine was cleared and not disabled.
    renderBlock (p, 64, midiOf ({ { juce::MidiMessage::noteOn (1, 64, 0.8f), 0 } }));
    EXPECT_TRUE (engine.gate);
    EXPECT_EQ (engine.currentNote, 64);
}

TEST (Processor, IgnoresASampleRateThatIsNotAPositiveNumber)
{
    VH_QuorilAudioProcessor p;
    p.prepareToPlay (48000.0, 256);

    // Zero, negative, NaN and infinite rates must each leave the previous 48000 in place.
    for (const auto rate : { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        p.prepareToPlay (rate, 256);
        EXPECT_DOUBLE_EQ (p.getCurrentSampleRate(), 48000.0);
        // A note rendered after the rejected rate still gives clean output, so nothing was
        // half-applied.
        EXPECT_TRUE (isClean (renderBlock (p, 256, midiOf ({ { juce::MidiMessage::noteOn (1, 60, 1.0f), 0 } }))));
    }
}

TEST (Processor, CreatesAnEditor)
{
    VH_QuorilAudioProcessor p;
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    EXPECT_NE (editor, nullptr);
}
