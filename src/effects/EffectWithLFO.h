#pragma once

#include "core/InternalPlugin.h"
#include "core/ParameterRow.h"
#include "modulation_processors/WaveGenProcessor.h"

/** The base of the effects driven by an embedded LFO (flanger, vibrato, chorus, tremolo):
    the LFO member, play-head forwarding, and the LFO's state saved as the child "LFO" of the
    effect's scene. Each effect builds its own editor; the base's is JUCE's generic one.

    setPlayHead on any thread (atomic); scenes and editors on the message thread or the load
    worker; giveLfoThePlayHead on the audio thread. */
class EffectWithLFO : public InternalPlugin
{
public:
    explicit EffectWithLFO (int type);
    ~EffectWithLFO() override;

    //==============================================================================
    // Message thread

    void releaseResources() override {}
    bool hasEditor() const override { return true; }
    void* getPlatformSpecificData() override { return nullptr; }
    /** Stores the play head here and in the LFO. */
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;
    /** JUCE's generic parameter editor. */
    juce::Component* createNativeUI() override;
    /** Restores the LFO from the child "LFO" at once; nothing without one. */
    void loadScene (juce::ValueTree scene) override;
    /** Saves the LFO as the child "LFO". */
    void saveScene (juce::ValueTree scene) override;

    /** The embedded modulation source. */
    WaveGenProcessor lfo;

protected:
    /** Appends a proxy of the LFO parameter at lfoIndex, shown as name and, given a row, set up
        with that row's range, units and initial value (its name is not used). */
    MidiParam* addLfoProxy (int lfoIndex, const char* name, const ParameterSpec* row = nullptr);

    /** Sets a proxy of the LFO's "Freq" to cycle lengths in measures: the unquantised range
        minimum .. maximum in unquantisedUnits, the beat range (beat skew) active with the
        "common" division, and the value in measures. */
    static void setUpMeasures (MidiParam& freq, const char* unquantisedUnits, float beatMinimum,
                               float beatMaximum, float beatSkew, float measures);

    /** Audio thread: the LFO gets this effect's play head when it has none. */
    void giveLfoThePlayHead() noexcept;

    /** Samples per bar, truncated, at rate with the shared tempo and numerator (120 and 4
        when they are 0; 44100 samples when rate is 0). Any thread. */
    int samplesPerBarAt (double rate) const noexcept;

    /** Audio thread: the plain value of parameter index limited to lo .. hi; a value that is
        not a number counts as fallback. */
    float boundedValue (int index, float lo, float hi, float fallback) const noexcept;
};
