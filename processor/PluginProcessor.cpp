#include "PluginProcessor.h"
#include "HostState.h"

namespace
{
    constexpr double defaultSampleRate = 44100.0;
}

VH_QuorilAudioProcessor::VH_QuorilAudioProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMETERS", createParameterLayout())
{
    // Last, the sound the plug-in starts with. No other thread can see the
    // processor yet, so its (empty) voice restart is taken up here at once.
    presets.loadFactoryPreset (0);

    if (presets.takeRestartRequest())
        restartHeldNote();
}

VH_QuorilAudioProcessor::~VH_QuorilAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout VH_QuorilAudioProcessor::createParameterLayout()
{
    return quoril::createParameterLayout();
}

//==============================================================================
const juce::String VH_QuorilAudioProcessor::getName() const { return "Quoril"; }

void VH_QuorilAudioProcessor::prepareToPlay (double sampleRate, int)
{
    // A host that hands over a rate that is not a positive number keeps the last good one.
    if (std::isfinite (sampleRate) && sampleRate > 0.0)
        currentSampleRate = sampleRate;

    engine.prepare (currentSampleRate);
    arp.reset();
    noteRepeat.reset();
    engine.arpVelocityGain = 1.0;
}

void VH_QuorilAudioProcessor::releaseResources() {}

double VH_QuorilAudioProcessor::getTailLengthSeconds() const { return 5.0; }
bool VH_QuorilAudioProcessor::acceptsMidi() const { return true; }
bool VH_QuorilAudioProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* VH_QuorilAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool VH_QuorilAudioProcessor::hasEditor() const { return true; }

int VH_QuorilAudioProcessor::getNumPrograms() { return 1; }
int VH_QuorilAudioProcessor::getCurrentProgram() { return 0; }
void VH_QuorilAudioProcessor::setCurrentProgram (int) {}
const juce::String VH_QuorilAudioProcessor::getProgramName (int) { return {}; }
void VH_QuorilAudioProcessor::changeProgramName (int, const juce::String&) {}

bool VH_QuorilAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();

    return out == juce::AudioChannelSet::stereo()
        || out == juce::AudioChannelSet::create5point1()
        || out == juce::AudioChannelSet::create7point1();
}

//==============================================================================
void VH_QuorilAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (const auto xml = presets.createStateXml())
        copyXmlToBinary (*xml, destData);
}

void VH_QuorilAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A block from a host is outside input: one that does not read cleanly changes nothing.
    if (const auto xml = quoril::state::readStateBlock (data, sizeInBytes))
        presets.restoreState (*xml);
}

void VH_QuorilAudioProcessor::restartHeldNote() noexcept
{
    // A factory preset was applied: release the voice, then start the newest held key
    // again, if any, at its own pitch (no glide from the old one) with the new values;
    // the envelopes attack from whatever level they have reached. A latched note has
    // no held key and stays released.
    auto& voice = engine;
    const bool keyHeld = voice.gate && ! voice.heldNotes.empty();

    voice.releaseEnvelopes();
    voice.gate = false;

    if (! keyHeld)
        return;

    const auto note = voice.heldNotes.back();
    voice.currentFrequency = voice.targetFrequency = quoril::noteToFrequency (note);
    voice.currentNote = note;
    voice.gate = true;
    voice.startEnvelopes();
}

//==============================================================================
quoril::HostContext VH_QuorilAudioProcessor::readHostContext() const
{
    quoril::HostContext context;

    if (auto* host = getPlayHead())
    {
        if (const auto position = host->getPosition())
        {
            if (const auto bpm = position->getBpm(); bpm.hasValue() && std::isfinite (*bpm) && *bpm > 0.0)
                context.bpm = *bpm;

            if (const auto ppq = position->getPpqPosition(); ppq.hasValue() && std::isfinite (*ppq))
            {
                context.ppqPosition = *ppq;
                context.hasPosition = true;
            }

            context.isPlaying = position->getIsPlaying();
        }
    }

    return context;
}

void VH_QuorilAudioProcessor::applyControllerMap (int controller, int value)
{
    using namespace quoril::param;

    const auto v = (float) value * (1.0f / 127.0f);
    const auto set = [this] (int index, float normalised) { params.parameter (index).setValueNotifyingHost (normalised); };

    switch (controller)
    {
        case 1:
            set (lfoFilter, 0.5f + 0.5f * v);
            set (lfoPitch, 0.5f + 0.15f * v);
            set (lfoAmp, 0.2f * v);
            break;
        case 7:  set (masterVol, v); break;
        case 10: set (pan, v); break;
        case 71: set (filterReso, v); break;
        case 72: set (ampRelease, v); break;
        case 73: set (ampAttack, v); break;
        case 74: set (filterCutoff, v); break;
        case 75: set (filterDecay, v); break;
        case 76: set (lfoRate, v); break;
        case 91: set (drive, v); break;
        default: break;
    }
}

void VH_QuorilAudioProcessor::dispatch (const juce::MidiMessageMetadata& event, const quoril::BlockSnapshot& snapshot)
{
    if (event.numBytes < 1)
        return;

    const auto* data = event.data;
    const int status = data[0] & 0xf0;
    const int data1 = event.numBytes > 1 ? (data[1] & 0x7f) : 0;
    const int data2 = event.numBytes > 2 ? (data[2] & 0x7f) : 0;
    const bool arpMode = snapshot.arpMode();

    if (status == 0x90 && data2 > 0)
    {
        if (arpMode)
        {
            arp.noteOn (data1);
        }
        else
        {
            engine.noteOn (data1, snapshot.legato, snapshot.glide);
            noteRepeat.follow (data1, snapshot);
        }
    }
    else if (status == 0x80 || status == 0x90)
    {
        // A key leaves both note lists, whichever mode took it in: a mode switch
        // between its press and its release must not leave it behind.
        if (arpMode)
        {
            engine.removeHeldNote (data1);
            arp.noteOff (data1, engine);
        }
        else
        {
            arp.forgetNote (data1);
            engine.noteOff (data1, noteRepeat.latchHolds (snapshot));

            if (! engine.heldNotes.empty())
                noteRepeat.follow (engine.currentNote, snapshot);
        }
    }
    else if (status == 0xe0)
    {
        engine.pitchBend (data1, data2);
    }
    else if (status == 0xb0)
    {
        if (data1 == 123 || data1 == 120)
        {
            // Both modes: every key leaves both lists and the voice releases.
            arp.allNotesOff (engine);
        }
        else if (! arpMode)
        {
            applyControllerMap (data1, data2);
        }
    }
}

void VH_QuorilAudioProcessor::processEmptyBlock (juce::MidiBuffer& midiMessages)
{
    // A block without samples still carries events: the keys go down and up in
    // the keyboard state and in the voice's note state, so no note-off is lost.
    // The on-screen keyboard's queued notes are taken in as well (at position 0)
    // rather than dropped.
    keyboardState.processNextMidiBuffer (midiMessages, 0, 1, true);

    const auto snapshot = params.read();
    hostContext = readHostContext();

    for (const auto event : midiMessages)
        dispatch (event, snapshot);
}

void VH_QuorilAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;

    if (presets.takeRestartRequest())
        restartHeldNote();

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    buffer.clear();

    if (numSamples <= 0)
    {
        processEmptyBlock (midiMessages);
        midiMessages.clear();
        return;
    }

    keyboardState.processNextMidiBuffer (midiMessages, 0, numSamples, true);

    const auto snapshot = params.read();
    hostContext = readHostContext();
    arp.beginBlock (snapshot, hostContext, currentSampleRate, engine);
    noteRepeat.beginBlock (snapshot, hostContext, currentSampleRate);
    engine.prepareBlock (snapshot, hostContext);

    auto* left = numChannels > 0 ? buffer.getWritePointer (0) : nullptr;
    auto* right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;

    // The voice runs in two passes over runs of up to 64 rendered samples: up to the
    // filter output sample by sample, between the MIDI events, the arpeggiator and the
    // note repeat; then the stages after the filter over the run. Those stages read
    // nothing the first pass changes, so the output is the same as rendering each
    // sample whole, and the processor can overlap one sample's ladder with the next
    // sample's oscillators instead of waiting for the output stages in between.
    constexpr int runLength = 64;
    std::array<quoril::FilteredSample, runLength> filtered;
    std::array<quoril::StereoSample, runLength> rendered;
    std::array<int, runLength> positions;
    int pending = 0;

    const auto writePending = [&]
    {
        engine.renderOutputStage (filtered.data(), rendered.data(), pending);

        for (int i = 0; i < pending; ++i)
        {
            const auto s = positions[(size_t) i];
            const auto& out = rendered[(size_t) i];

            if (right != nullptr)
            {
                left[s] = (float) out.left;
                right[s] = (float) out.right;
            }
            else if (left != nullptr)
            {
                left[s] = (float) (0.5 * out.left + 0.5 * out.right);
            }
        }

        pending = 0;
    };

    auto event = midiMessages.cbegin();
    const auto lastEvent = midiMessages.cend();

    for (int s = 0; s < numSamples; ++s)
    {
        for (; event != lastEvent && (*event).samplePosition <= s; ++event)
            dispatch (*event, snapshot);

        // Within a sample: its MIDI events, then the arpeggiator, then the note
        // repeat; the last of them to set the pitch decides it.
        arp.advance (engine);
        noteRepeat.advance (engine, s);

        if (! engine.isActive())
            continue;

        filtered[(size_t) pending] = engine.renderToFilter();
        positions[(size_t) pending] = s;

        if (++pending == runLength)
            writePending();
    }

    writePending();

    // Nothing goes back to the host: the plug-in produces no MIDI.
    midiMessages.clear();
}

//==============================================================================
// The framework's plug-in creation function.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VH_QuorilAudioProcessor();
}
