#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "globals/SharedTransport.h"
#include "core/ParameterReferencer.h"

#include <array>
#include <atomic>
#include <limits>
#include <memory>

/** Per-channel floats with fixed storage: the list grows (new entries 0) up to maxChannels
    without allocating, and never shrinks. The audio thread writes; any thread may read an
    entry without a lock (each entry is one atomic float). */
class ChannelValues
{
public:
    /** Channels a node follows; further channels of a buffer are left untouched. */
    static constexpr int maxChannels = 64;

    ChannelValues() noexcept;

    int size() const noexcept { return count.load (std::memory_order_acquire); }
    /** Entry i; 0 outside the list. */
    float operator[] (int i) const noexcept;
    /** Sets entry i when it is inside the list. */
    void set (int i, float v) noexcept;
    /** Appends 0 entries until the list has n entries (at most maxChannels). */
    void growTo (int n) noexcept;

private:
    std::array<std::atomic<float>, maxChannels> values;
    std::atomic<int> count{0};
};

/** The channel strip of every audio object: Volume, Pan, Solo and Mute parameters, the ramped
    gain stage they drive and RMS and peak meters for an input and an output tap.

    The owner fills a buffer, then asks the node to compute this block's gains
    (calculateCurrentVolume), apply them (applyCurrentVolume or applyCurrentVolumeTo) and meter
    the buffer. Gain, meter and MIDI operations run on the audio thread and allocate nothing;
    level views read the meter lists from the message thread without a lock. */
class AudioNode : public juce::Value::Listener
{
public:
    AudioNode();
    ~AudioNode() override;

    void valueChanged (juce::Value&) override {}

    //==============================================================================
    /** Audio thread: this block's target gains from Mute, Pan, Volume and gainMultiplier. */
    void calculateCurrentVolume() noexcept;
    /** Audio thread: ramps the gains toward their targets on the node's own buffer (a change
        of 1.0 takes at least 50 ms). */
    void applyCurrentVolume() noexcept;
    /** Audio thread: the same on b, with a change of 1.0 taking at least 100 ms. */
    void applyCurrentVolumeTo (juce::AudioBuffer<float>& b) noexcept;

    /** Audio thread: meters b into inputRms and inputPeak. */
    void calculateInputLevelsFrom (juce::AudioBuffer<float>* b) noexcept;
    /** Audio thread: meters b into outputRms and outputPeak. */
    void calculateOutputLevelsFrom (juce::AudioBuffer<float>* b) noexcept;
    /** Audio thread: meters the node's own buffer into outputRms and outputPeak, with slower
        RMS and faster peak smoothing. */
    void calculateOutputLevels() noexcept;

    /** Audio thread: MIDI learn and learnt-message matching of Volume, Pan, Mute and Solo. */
    void processMidi (juce::MidiBuffer& in, juce::MidiBuffer& out) noexcept;

    /** Message thread or load worker: Volume, Pan, Mute and Solo load their learnt maps. */
    void loadMidiMap (juce::ValueTree settingsTree);
    /** Each parameter reads (or writes) its own child of scene, named by its identifier. */
    void loadScene (juce::ValueTree scene);
    void saveScene (juce::ValueTree scene);

    //==============================================================================
    /** Pan-law gains (linear) for a normalised pan position, limited to 0.01 .. 0.99. */
    static void panGains (float position, double& left, double& right) noexcept;

    /** Longest gain change of 1.0 on the node's own buffer and on a given buffer, seconds. */
    static constexpr double ownRampSeconds = 0.05;
    static constexpr double givenRampSeconds = 0.1;

    //==============================================================================
    juce::SharedResourcePointer<gl::SharedTransport> transport;
    /** The node's own buffer (2 x 512 at construction); owners resize and fill it. */
    juce::AudioBuffer<float> buffer;
    /** Extra factor in every target gain (sample players: their playback gain). */
    std::atomic<float> gainMultiplier{1.0f};

    ChannelValues targetGains;
    ChannelValues currentGains;
    ChannelValues inputRms, inputPeak;
    ChannelValues outputRms, outputPeak;

    /** Fader in dB, -80 to +6. */
    std::unique_ptr<MidiParam> volume;
    /** Pan in percent, -100 to +100. */
    std::unique_ptr<MidiParam> pan;
    std::unique_ptr<MidiParam> mute;
    std::unique_ptr<MidiParam> solo;
    /** Whether the mixing row offers the Solo control. */
    bool showSolo = false;

private:
    void rampGains (juce::AudioBuffer<float>& b, double rampSeconds) noexcept;
    /** The pan gains and the fader level for the current pan position and fader value,
        computed again only when one of them moves. */
    void panAndLevel (float position, float volumeDb, double& left, double& right, double& level) noexcept;
    static void meter (const juce::AudioBuffer<float>& b, ChannelValues& rms, ChannelValues& peak,
                       float rmsFactor, float peakFactor) noexcept;

    /** The last inputs of panAndLevel and their gains; whichever thread holds the try-lock
        uses them, the other computes afresh. */
    juce::SpinLock gainCacheLock;
    float cachedPosition = std::numeric_limits<float>::quiet_NaN();
    float cachedVolumeDb = std::numeric_limits<float>::quiet_NaN();
    double cachedLeft = 0.0, cachedRight = 0.0, cachedLevel = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioNode)
};
