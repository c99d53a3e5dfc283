#pragma once

#include "core/InternalPlugin.h"
#include "modulation/WaveGenerator.h"
#include "modulation_processors/ProcessorChangeNotice.h"

/** The LFO (type 9, "LFO"): renders one block of modulation signal at a time from its
    wave generator, tempo-synced ("Freq" in measures) or free-running, into outputBuffer;
    through the block frame it copies that output into the block it is given. Effects own it
    as a member; the effect factory never builds it.

    Threads: processInternal, processBlock_internal and syncToPlayCurrentPosition run on the
    audio thread and allocate nothing for blocks up to the prepared size.
    parameterValueChanged runs on the thread that changed the parameter and writes plain
    fields of the wave generator; scenes and the editor belong to the message thread. */
class WaveGenProcessor : public InternalPlugin
{
public:
    /** Parameter indices. */
    enum ParameterIndex
    {
        freqIndex = 0,
        ampIndex = 1,
        warpIndex = 2,
        phaseIndex = 3,
        toneIndex = 4,
        depthIndex = 5,
        pitchOffsetIndex = 6
    };

    /** Length of the output buffer before the first preparation. */
    static constexpr int initialBlockSize = 1024;
    /** Frequency used for a cycle length in measures below 1/256 measure. */
    static constexpr double slowestFrequency = 0.00390625;
    /** Largest phase advance of a start of playback, in samples. */
    static constexpr double maxSyncAdvance = 15000.0;

    WaveGenProcessor();
    ~WaveGenProcessor() override;

    const juce::String getName() const override { return "LFO"; }
    void releaseResources() override {}
    bool hasEditor() const override { return true; }

    /** Output buffer 2 x blockSize, two inputs and outputs, the wave generator prepared for
        the rate and blocks up to blockSize. */
    void prepareToPlay_internal (double rate, int maximumBlockSize) override;
    /** processInternal over the block's length, then the output copied into each of the
        block's first two channels. Audio thread. */
    void processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept override;
    /** Applies the parameter's current value to the wave generator (nothing without a play
        head), then a change message. */
    void parameterValueChanged (int index, float value) override;
    /** A new LFO editor, not wrapped in the editor frame. */
    juce::AudioProcessorEditor* createEditor() override;
    /** A new LFO editor. */
    juce::Component* createNativeUI() override;
    /** The wave generator from (and into) the child "WaveGenProcessor", created when missing. */
    void loadScene (juce::ValueTree tree) override;
    void saveScene (juce::ValueTree tree) override;

    //==============================================================================
    /** Renders n samples of the LFO into outputBuffer. Audio thread, once per block. */
    void processInternal (int n) noexcept;
    /** The wave generator's phase steps for the "Freq" value at the shared device rate;
        nothing without a rate or a play head. */
    void calculateAngleDelta();
    /** In "meas" mode, advances the phase to where a wave started at the last bar line
        would be at the position (at most maxSyncAdvance samples). Audio thread. */
    void syncToPlayCurrentPosition (juce::AudioPlayHead::CurrentPositionInfo position) noexcept;

    //==============================================================================
    WaveGenerator waveGenerator;
    /** Tempo seen at the last block. */
    double lastBpm = 0.0;
    /** Transport state seen at the last block. */
    bool wasPlaying = false;
    /** The LFO output of the last block (two channels); owners read it. */
    juce::AudioBuffer<float> outputBuffer{2, initialBlockSize};
    /** False: processInternal leaves outputBuffer as it is, every other state moving on as
        before; set by an owner that never reads it and never calls processBlock_internal. */
    bool outputRead = true;
    /** False, with outputRead false too: a steady sine's values, display and edge corrections
        are left unwritten (WaveGenerator::advanceBlock), for an owner that shows no view of them. */
    bool valuesRead = true;
    /** Amplitude reached at the end of the last block. */
    double lastAmp = 0.0;

private:
    /** Message thread: a "Freq" in units of no known meaning becomes 0.5 in measures. */
    class UnitsRepair : public MessageThreadCarrier::Client
    {
    public:
        explicit UnitsRepair (WaveGenProcessor& p) : owner (p) {}
        void handleCarriedWork (juce::uint32) override;

    private:
        WaveGenProcessor& owner;
    };

    ProcessorChangeNotice changeNotice{*this};
    UnitsRepair unitsRepair{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveGenProcessor)
};
