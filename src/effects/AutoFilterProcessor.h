#pragma once

#include "core/InternalPlugin.h"
#include "core/ParameterRow.h"
#include "effects/FilterDesignHandOver.h"
#include "globals/SharedTransport.h"
#include "modulation_processors/FFTProcessor.h"
#include "modulation_processors/ProcessorChangeNotice.h"
#include "modulation_processors/WaveGenProcessor.h"

#include <atomic>

/** The AutoFilter (type 2): one design of the filter library on a stereo block, its cutoff
    ("Freq") swept once per block by its own LFO and by an offset its owner may write, then fed to
    an analyser for a spectrum view. The design is chosen by family and type (createFilter, every
    caller asks for family 1, the RBJ biquads). Seven effects hold one as their filter section.

    processBlock_internal runs on the audio thread; parameterValueChanged on any thread (it only
    sets design targets); createFilter, scenes and preparation off the audio thread. */
class AutoFilterProcessor : public InternalPlugin
{
public:
    /** Parameter indexes: the proxies of the frame's Enabled and Mix, then the filter's own two and
        the named links to the LFO's first four. */
    enum ParameterIndex
    {
        enabledIndex = 0,
        mixIndex,
        freqIndex,
        resIndex,
        lfoFreqIndex,
        lfoAmpIndex,
        lfoWarpIndex,
        lfoPhaseIndex
    };
    /** "Res": 0.1 to 2, at 1, reporting 0.5 as its default. */
    static const ParameterSpec resSpec;
    /** Initial "Freq" in Hz (its default is the position 0.5, about 632 Hz). */
    static constexpr float initialFreq = 8000.1f;
    /** Samples over which a design glides to a parameter change. */
    static constexpr int transitionSamples = 1024;
    /** Design target slots of the hand-over. */
    enum TargetSlot
    {
        rateSlot = 0,
        cutoffSlot,
        resSlot
    };

    AutoFilterProcessor();
    ~AutoFilterProcessor() override;

    /** The cutoff in Hz for an LFO value (-1 .. 1) at depth lfoAmount (0 .. 1), the normalised
        "Freq" position and the owner's offset: 0.5 x offset + 0.3 x value x depth + position on the
        spectrum mapping, limited to 20 .. 20000 Hz (a non-finite position counts as mid travel). */
    static float cutoffFor (double lfoValue, float lfoAmount, float freqPosition, float offset) noexcept;

    //==============================================================================
    // Audio thread

    /** LFO step (while the LFO's own Enabled is on), design, analyser, on a work copy of channels 0
        and 1 (a mono block's second work channel copies the first). Passes the block unchanged
        without a device rate or a design, and for blocks longer than prepared. A non-finite output
        gives silence and clears the filter state. */
    void processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept override;
    /** The first part of processBlock_internal for an n-sample block: the LFO step, then the
        design to filter with (targets applied); null when the block passes unchanged. */
    Dsp::Filter* beginBlock (int n, juce::MidiBuffer& midi) noexcept;
    /** The rest of processBlock_internal for a stereo block whose design beginBlock gave:
        design filters filtered in place, then endStereoBlock. */
    void filterStereoBlock (juce::AudioBuffer<float>& filtered, Dsp::Filter& design,
                            juce::MidiBuffer& midi) noexcept;
    /** The last part, once design has filtered the two channels of filtered (finite: whether every
        output is finite): silence and a cleared design when not finite, then the analyser. */
    void endStereoBlock (juce::AudioBuffer<float>& filtered, Dsp::Filter& design, bool finite,
                         juce::MidiBuffer& midi) noexcept;
    /** Any thread: "Freq" sets the cutoff target (Hz), "Res" its control position for the design's
        parameter 2 (where that is a Q, an octave bandwidth or a gain); then a change message. */
    void parameterValueChanged (int index, float value) override;

    //==============================================================================
    // Message thread (and the load worker for scenes)

    const juce::String getName() const override { return "AutoFilter"; }
    void releaseResources() override {}
    bool hasEditor() const override { return true; }
    /** Clears the filter state at the next block. */
    void reset() override;
    /** Stores the play head here, in the LFO and in the analyser. */
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;
    /** Sets the design rate, sizes the work buffers for maximumBlockSize and prepares the members. */
    void prepareToPlay_internal (double rate, int maximumBlockSize) override;
    /** A new AutoFilterUI. */
    juce::Component* createNativeUI() override;
    /** "filterType" (1 when absent) chooses the family-1 design; the LFO's state is restored from
        its child. */
    void loadScene (juce::ValueTree tree) override;
    /** Writes "filterType" and the LFO's state. */
    void saveScene (juce::ValueTree tree) override;

    /** Stores type in filterType and, when (family, type) names a design, builds it off the audio
        thread carrying over the current design's settings by id, with the device rate and "Fc" bound
        to "Freq" (Hz) and "Q" to "Res" (plain); an unknown pair rebuilds the current design with the
        same binding. The audio thread takes it at its next block. Sends a change message. */
    void createFilter (int family, int type);
    /** The designs createFilter builds from now on redo a glide's design only every samples
        samples (1, as built: at every sample). Message thread. */
    void setGlideDesignPeriod (int samples) noexcept { glideDesignPeriod = samples; }

    /** The installed design's message-thread copy, its values following the targets; for display
        and tests (null never after construction). Message thread. */
    const Dsp::Filter* getDesign();

    //==============================================================================
    /** The type number last asked of createFilter; stored in scenes. */
    std::atomic<int> filterType{0};
    /** Extra cutoff offset in normalised units, written by an owner before each block. */
    std::atomic<float> modulationOffset{0.0f};
    /** The analyser of the filtered output. */
    FFTProcessor fftProcessor;
    /** The modulation source. */
    WaveGenProcessor lfo;

private:
    /** Audio thread and shadow: gives design the target in slot. */
    static void applyTarget (Dsp::Filter& design, int slot, double value) noexcept;
    /** The shared device rate (0 when not known). */
    double deviceRate() const noexcept { return transport->getSampleRate(); }
    void installDesign (int family, int type, int transition);

    FilterDesignHandOver handOver;
    /** Guards the message-thread side of the design (installing, the shadow). */
    juce::CriticalSection designLock;
    /** The pair that built the installed design. */
    int designFamily = 1, designType = 4;
    int glideDesignPeriod = 1;
    juce::AudioBuffer<float> workBuffer;
    /** The LFO's copy of the block's MIDI, reserved in preparation. */
    juce::MidiBuffer lfoMidi;
    juce::SharedResourcePointer<gl::SharedTransport> transport;
    ProcessorChangeNotice changeNotice{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoFilterProcessor)
};
