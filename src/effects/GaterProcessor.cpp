/*
 * Gates the audio with an envelope that is triggered at random. Each block compares the
 * transport's sixteenth step with the last one seen; a new step draws a random number against its
 * probability and starts the attack or the release. The envelope level after the block then sets
 * the channel strip volume, so the gate's timing is only as fine as the block size.
 */
#include "effects/GaterProcessor.h"

#include "effects/GaterMachineUI.h"

GaterProcessor::GaterProcessor() : InternalPlugin (stereoInOut())
{
    pluginType = chanceGateType;
    autoLoadDefaultProgram = false;
    mixParam.updateValue (1.0f, true, 0.0);
    addParam (new MidiParam (envelope.attack));
    addParam (new MidiParam (envelope.release));
    envelope.useDecay = false;
    envelope.sendChangeMessage();
    initParams();
}

GaterProcessor::~GaterProcessor() = default;

void GaterProcessor::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead (newPlayHead);
    if (newPlayHead != nullptr)
        newPlayHead->getPosition();
}

void GaterProcessor::prepareToPlay_internal (double sampleRate, int maximumBlockSize)
{
    setPlayConfigDetails (2, 2, sampleRate, maximumBlockSize);
    envelope.setSampleRate ((int)sampleRate);
}

void GaterProcessor::processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer&) noexcept
{
    const int n = block.getNumSamples();
    if (n <= 0)
        return;
    if (mixParam.getValue() != 1.0f)
        mixParam.updateValue (1.0f, true, 0.0);

    // A position before the start (a count-in) or not known has no step and draws nothing.
    const double ppq = sharedData->readPositionInfo().ppqPosition;
    // The position counts quarter notes, so 1.5 makes 6 sixteenths.
    const int step = ppq >= 0.0 ? ProbabilitySequencer::stepOfSixteenths (4.0 * ppq) : -1;
    if (step != lastStep)
    {
        // nextFloat runs from 0 up to but not including 1, so probability 0 never opens the gate
        // and 1 opens it at every new step.
        if (step >= 0 && sequencer.getProbability (step) > sequencer.random.nextFloat())
        {
            sequencer.currentStep = step;
            envelope.startAttack();
        }
        else
        {
            // A sounding gate releases from its level; a closed one goes idle at 0.
            envelope.startRelease();
        }
    }
    // Stored even when it is -1, so a valid step after a count-in counts as new.
    lastStep = step;

    const float e = envelope.getValueAfter (n);
    // A level that is not finite closes the gate instead of reaching the volume.
    if (auto* volume = audioNode.volume.get())
        volume->updateValue (std::isfinite (e) ? juce::jlimit (0.0f, 1.0f, e) : 0.0f, false, 0.0);
    audioNode.calculateCurrentVolume();
    audioNode.applyCurrentVolumeTo (block);
}

juce::Component* GaterProcessor::createNativeUI()
{
    return new GaterMachineUI (this);
}

void GaterProcessor::loadScene (juce::ValueTree scene)
{
    sequencer.loadScene (scene);
}

void GaterProcessor::saveScene (juce::ValueTree scene)
{
    sequencer.saveScene (scene);
}
