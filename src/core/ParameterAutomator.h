#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "globals/SharedTransport.h"
#include "core/ParameterValueObject.h"
#include "modulation/WaveGenerator.h"

#include <atomic>

class MidiParam;
struct ParameterSpec;

/** Drives one parameter from a tempo-locked LFO: the wave swings the parameter around a
    base position by a depth, written once per audio block. The four settings are shared
    values so that the automation panel's controls can link to them.

    A MidiParam owns at most one, created on first need and deleted with the parameter.
    moveForwardBy runs on the audio thread; everything else on the message thread or the
    processor's load worker. Change messages are sent when automation is switched and when
    a scene is loaded. */
class ParameterAutomator : public ParameterValueObject::Listener, public juce::ChangeBroadcaster
{
public:
    /** The four settings, in the order of their table. */
    enum Setting
    {
        /** rangeValue: 0 .. 100 percent, 50 when new. */
        depthSetting = 0,
        /** freqValue: 1/64 .. 4 bars ("meas", beat-quantised), 1 when new; 0.1 .. 10 Hz unquantised. */
        cycleSetting,
        /** skewValue: -100 .. 100 %, 0 when new. */
        warpSetting,
        /** phaseValue: -180 .. 180 degrees, 0 when new. */
        phaseSetting,
        numSettings
    };

    /** Told when an automator is about to be deleted, on the deleting thread (the message
        thread, where processors are deleted), while its parameter is still being destroyed:
        views that show the two let go of them. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void automatorDeleted (ParameterAutomator& automator) = 0;
    };

    /** Builds the automator of p (not owned): sine wave, depth 50 %, one bar per cycle. */
    explicit ParameterAutomator (MidiParam* p);
    ~ParameterAutomator() override;

    /** Whether any automator exists in the process: while none does, no block needs to look
        for one. Any thread. */
    static bool anyExists() noexcept { return numAlive.load (std::memory_order_acquire) > 0; }

    /** A setting's row: id, range, units and default; the cycle's row is its unquantised set. */
    static const ParameterSpec& settingSpec (Setting s) noexcept;
    /** The cycle's beat set: 1/64 .. 4 bars with half a bar at mid travel. */
    static const ParameterSpec& cycleBeatSpec() noexcept;
    /** Declares v as setting s from its rows (the cycle with its beat set and the "common"
        beat quantisation) and gives it the setting's new value. Message thread, before v is
        shown. */
    static void configureSetting (ParameterValueObject& v, Setting s);

    /** Message thread. */
    void addListener (Listener* l) { deletionListeners.add (l); }
    void removeListener (Listener* l) { deletionListeners.remove (l); }

    /** Switches automation; switching on sets the wave's rate from the tempo. Message thread. */
    void setAutomating (bool on);
    bool isAutomating() const noexcept { return automating.load (std::memory_order_acquire); }

    /** Audio thread: advances the LFO by numSamples and writes the parameter. playHead may
        be null (120 BPM is assumed). Allocates nothing. */
    void moveForwardBy (int numSamples, juce::AudioPlayHead* playHead) noexcept;

    /** Reacts to the cycle length, skew and phase controls. */
    void PVO_Changed (ParameterValueObject& v) override;

    /** Writes the automator's child of a parameter's scene. */
    void saveScene (juce::ValueTree tree);
    /** Reads it back; numbers that are not finite take the key's default and the base is
        kept within 0..1. */
    void loadScene (juce::ValueTree tree);

    /** Base position 0..1 (host-normalised, not inverted) of the swing. */
    void setBaseValue (float position) noexcept;
    float getBaseValue() const noexcept { return baseValue.load (std::memory_order_acquire); }

    /** The LFO frequency for a cycle of bars at a tempo and numerator (0 counts as 120 BPM,
        4 beats per bar); below 1/256 bar per cycle gives 1/256 Hz. */
    static double frequencyFor (double bars, double bpm, int beatsPerBar) noexcept;

    //==============================================================================
    juce::SharedResourcePointer<gl::SharedTransport> transport;
    /** The oscillator. Its rate, skew and phase target are written on the message thread
        and read by the audio thread. */
    WaveGenerator wave;
    /** The parameter written each block. */
    MidiParam* const param;
    std::atomic<float> baseValue{0.0f};
    std::atomic<bool> automating{false};
    /** Tempo last seen on the play head (audio thread). */
    double tempo = 120.0;

    /** Depth in percent of the full position range ("Range"); read every block. The four
        values are declared by configureSetting. */
    const ParameterValueObject::Ptr rangeValue;
    /** Cycle length in bars ("Freq"). */
    const ParameterValueObject::Ptr freqValue;
    /** Phase bend in percent; the wave's skew is this / 100 ("Skew"). */
    const ParameterValueObject::Ptr skewValue;
    /** Phase offset in degrees ("Phase"). */
    const ParameterValueObject::Ptr phaseValue;

private:
    /** Automators alive in the process. */
    static inline std::atomic<int> numAlive{0};
    /** Sets the wave's phase increment from the cycle length and the shared tempo and
        sample rate; does nothing without a sample rate. */
    void updateRate();

    /** Shared sample rate the increment was last computed for (0: none yet). */
    std::atomic<double> rateSampleRate{0.0};
    juce::ListenerList<Listener> deletionListeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ParameterAutomator)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterAutomator)
};
