#include "PluginProcessor.h"
#include "HostState.h"

#include "editor/window/PluginEditor.h"

VH_QuorilAudioProcessor::VH_QuorilAudioProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMETERS", createParameterLayout())
{
    // A host that renders before prepareToPlay hears the render at 44.1 kHz.
    renderer.prepare (currentSampleRate);
    renderer.setControllerListener (&controllerMap);

    // Last, the sound the plug-in starts with. No other thread can see the
    // processor yet, so its (empty) voice restart is taken up here at once.
    presets.loadFactoryPreset (0);

    if (presets.takeRestartRequest())
        renderer.restartHeldNote();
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

    renderer.prepare (currentSampleRate);
}

void VH_QuorilAudioProcessor::releaseResources() {}

double VH_QuorilAudioProcessor::getTailLengthSeconds() const { return 5.0; }
bool VH_QuorilAudioProcessor::acceptsMidi() const { return true; }
bool VH_QuorilAudioProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* VH_QuorilAudioProcessor::createEditor()
{
    return new VH_QuorilAudioProcessorEditor (*this);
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

void VH_QuorilAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;

    if (presets.takeRestartRequest())
        renderer.restartHeldNote();

    buffer.clear();

    // The keyboard state takes the block's keys and adds the on-screen keyboard's
    // queued notes. A block without samples still takes them in (at position 0)
    // rather than dropping them: the render dispatches its events all the same.
    keyboardState.processNextMidiBuffer (midiMessages, 0, juce::jmax (1, buffer.getNumSamples()), true);

    renderer.render (buffer, midiMessages, params.read(), readHostContext());

    // Nothing goes back to the host: the plug-in produces no MIDI.
    midiMessages.clear();
}

//==============================================================================
// The framework's plug-in creation function.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VH_QuorilAudioProcessor();
}
