#pragma once

#include "core/InternalPlugin.h"
#include "core/ParameterRow.h"
#include "effects/FilterDesignHandOver.h"
#include "modulation_processors/FFTProcessor.h"
#include "modulation_processors/ProcessorChangeNotice.h"

#include <atomic>

/** The Dynamic Filter (type 14, built by the factory only; the Parametric EQ's band): any design
    of the filter library on a stereo block, installed at run time, with three generic parameters
    whose names, ranges and units follow the installed design. A parameter reaches the design as a
    control value: its position in its own range, through the design parameter's own mapping.

    processBlock_internal runs on the audio thread; parameterValueChanged on any thread (it only
    sets design targets); installing, refreshParameters, scenes and preparation off the audio
    thread, where designLock guards the design. */
class DynFilterProcessor : public InternalPlugin
{
public:
    /** Parameter indexes; 0 is a proxy of the frame's Mix. */
    enum ParameterIndex
    {
        mixIndex = 0,
        freqIndex,
        gainIndex,
        resIndex
    };
    /** Rows for parameters 1 to 3 ("Freq" 10 to 22000 Hz, skew 0.2; "Gain" -24 to 24; "Res" -4 to
        4). */
    static const ParameterSpec parameterTable[3];
    /** Samples over which a design of the table glides to a parameter change. */
    static constexpr int transitionSamples = 1024;
    /** The construction design: RBJ "Band Pass 2". */
    static constexpr int initialFamily = 1, initialType = 4;
    /** Design target slots of the hand-over: the rate, then the control values of parameters 1 to 3
        (slot = parameter index). */
    static constexpr int rateSlot = 0;

    DynFilterProcessor();
    ~DynFilterProcessor() override;

    //==============================================================================
    // Audio thread

    /** The design on the block in place (a mono block's second design channel is a copy of the
        first), then the analyser. Passes the block unchanged while Enabled is off, without a design
        and for blocks longer than prepared. A non-finite output gives silence and clears the filter
        state, so the next block starts from rest. */
    void processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept override;
    /** The design this block's samples go through, its changed targets applied and a pending
        reset done; null where the block would pass unchanged (Enabled off, no design). For an
        owner that runs several bands in one pass. */
    Dsp::Filter* designForBlock() noexcept;
    /** Any thread: parameters 1 to 3 set their control targets; a change message unless parameter 2
        or 3 drives nothing in the design. */
    void parameterValueChanged (int index, float value) override;

    //==============================================================================
    // Message thread (and the load worker for scenes)

    const juce::String getName() const override { return "Dynamic Filter"; }
    void releaseResources() override {}
    bool hasEditor() const override { return true; }
    /** Clears the filter state at the next block. */
    void reset() override;
    /** Stores the play head here and in the analyser. */
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;
    /** Sets the design rate, sizes the mono work channel and prepares the analyser. */
    void prepareToPlay_internal (double rate, int maximumBlockSize) override;
    /** A new DynAutoFilterUI. */
    juce::Component* createNativeUI() override;
    /** Installs the design of "filterFamily" and "filterType" when the scene names one, with the
        restored parameter values applied to it and its parameters named after it; otherwise
        keeps the current design. */
    void loadScene (juce::ValueTree tree) override;
    /** Writes "filterFamily" and "filterType" of a design installed from the table. */
    void saveScene (juce::ValueTree tree) override;

    /** Installs the table's design of (family, type), carrying the current design's settings
        over by id (the parameters' values are not pushed); false, changing nothing, for a pair
        without a design. */
    bool installDesign (int family, int type);
    /** Installs pair as its shadow's values stand (no carry-over); scenes then store no pair. */
    void installDesign (FilterDesignTable::DesignPair pair);
    /** Gives parameters 2 and 3 the names, ranges and units of the installed design. */
    void refreshParameters();

    /** The installed design's message-thread copy, its values following the parameters; for
        display and tests. Hold designLock while using it. */
    const Dsp::Filter* getDesign();

    /** The family and type of the design last installed from the table (0 for another). */
    int getDesignFamily() const noexcept { return designFamily; }
    int getDesignType() const noexcept { return designType; }

    /** When set, every processed block also feeds the analyser. */
    std::atomic<bool> analyseSpectrum{true};
    /** Guards the message-thread side of the design; the audio thread never takes it. */
    juce::CriticalSection designLock;
    /** The rate of the last preparation; 0 before the first. */
    std::atomic<double> sampleRate{0.0};
    /** The analyser of the filtered output. */
    FFTProcessor fftProcessor;

private:
    /** Audio thread and shadow: gives design the target in slot. */
    static void applyTarget (Dsp::Filter& design, int slot, double value) noexcept;
    /** The position of the design parameter parameter index drives, -1 for none. */
    static int drivenPosition (const Dsp::Filter& design, int index) noexcept;
    void install (FilterDesignTable::DesignPair pair, int family, int type, bool carrySettings,
                  bool pushValues);
    /** Sets the target of parameter index from its value. */
    void updateTarget (int index) noexcept;

    FilterDesignHandOver handOver;
    int designFamily = 0, designType = 0;
    /** Bit k: parameter k drives a parameter of the installed design. */
    std::atomic<unsigned> drivenParameters{0};
    /** The second design channel of a mono block. */
    juce::AudioBuffer<float> monoCopy;
    ProcessorChangeNotice changeNotice{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynFilterProcessor)
};
