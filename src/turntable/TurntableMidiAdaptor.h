#pragma once

#include "core/ParameterRow.h"
#include "dsp_filters/RBJ.h"
#include "realtime/MessageThreadCarrier.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>

class Turntable;

/** A deck's MIDI platter. In Position mode (the deck's midiTouchMode 1) the platter's
    forward and back ticks, learnt by the adaptor itself onto the deck's "Tick Forward" and
    "Tick Back" and matched with a full compare (a controller value of 1 differs from 127),
    become the deck's scratch speed while "Touch" is on: each tick is 1/128 of a platter turn
    of 1.8 s (33 1/3 rpm), the block's net ticks over its length give the raw speed, smoothed
    by the control filter (an RBJ low-pass of "Freq" and "BW") while "useControl" is on. In
    Velocity mode the speed arrives on "freqTarget" through its own learnt MIDI.

    Threads: processMidi on the audio thread (noexcept, allocation-free); learn results and
    their notices travel to the message thread through the carrier. startTickLearn,
    listenToDevice, the settings and prepare on the message thread. The fields the panels
    write and the audio thread reads are atomic. */
class TurntableMidiAdaptor : public MessageThreadCarrier::Client
{
public:
    /** Indexes of the control filter's parameters, in table order. */
    enum ParameterIndex
    {
        freqIndex = 0,
        bandwidthIndex,
        numParameters
    };

    /** Which tick the next controller message is learnt as; one at a time. */
    enum class TickLearn
    {
        none,
        forward,
        back
    };

    /** Work the audio thread hands to the message thread. */
    enum CarriedWork : juce::uint32
    {
        carryLearnt = 1u << 0,
        carryTimeOut = 1u << 1
    };

    static const ParameterSpec parameterTable[numParameters];
    /** Ticks per platter turn, and the seconds of one turn at normal speed. */
    static constexpr double ticksPerTurn = 128.0;
    static constexpr double secondsPerTurn = 1.8;
    /** A tick learn without a controller message ends after this long. */
    static constexpr juce::uint32 learnTimeOutMs = 5000;
    static constexpr const char* timeOutText = "No Messages Recieved - Try Again";
    static constexpr const char* successText = "Success, mapped ";

    explicit TurntableMidiAdaptor (Turntable& deck);
    ~TurntableMidiAdaptor() override;

    //==============================================================================
    // Audio thread

    /** Tick learn and its time-out, then, in Position mode with drive on, the block's ticks
        into the deck's "freqTarget" while "Touch" is on. */
    void processMidi (const juce::MidiBuffer& midi, int numSamples, bool drive) noexcept;

    /** The last speed the ticks gave (filtered while "useControl" is on). Any thread. */
    float getControlSpeed() const noexcept { return controlSpeed.load (std::memory_order_relaxed); }
    TickLearn getTickLearn() const noexcept { return tickLearn.load(); }

    //==============================================================================
    // Message thread

    /** Room for blocks at sampleRate; the control filter starts from rest. */
    void prepare (double sampleRate, int maxBlock);
    /** Arms the learn of the forward or back tick (disarming the other) with the start time
        of now: the next controller message replaces that tick's mapping. */
    void startTickLearn (bool forward);
    /** Stores name as the preferred device and, outside the standalone application, enables
        in the shared device manager every MIDI input when name begins with "all" (any case),
        otherwise only the input of that name. */
    void listenToDevice (juce::String name);
    juce::String getPreferredDevice() const { return preferredDevice; }

    /** "useControl", "preferredDevice", "Freq" and "BW" into or from the deck's settings node. */
    void saveSettings (juce::ValueTree node);
    void loadSettings (juce::ValueTree node);

    MidiParam& parameter (int index) noexcept { return *params[(size_t)index]; }

    //==============================================================================
    /** While on, the control filter smooths the ticks' speed. */
    std::atomic<bool> useControl{true};
    /** The millisecond clock of tick learn (the system's counter unless a test sets one).
        Set before blocks run. */
    std::function<juce::uint32()> milliseconds;

private:
    void handleCarriedWork (juce::uint32 bits) override;
    void rebuildFilter (float frequency, float bandwidth) noexcept;
    /** The control filter's Q for a "BW" of percent: 75 % gives 1 / sqrt 2, wider is calmer. */
    static double qualityForBandwidth (float percent) noexcept;

    Turntable& deck;
    std::array<std::unique_ptr<MidiParam>, numParameters> params;
    juce::String preferredDevice{"all"};

    std::atomic<TickLearn> tickLearn{TickLearn::none};
    std::atomic<juce::uint32> learnStart{0};
    /** The learnt message's bytes (status, data 1, data 2), for the success notice. */
    std::atomic<juce::uint32> learntBytes{0};
    std::atomic<float> controlSpeed{0.0f};

    // Audio thread.
    double rate = 44100.0;
    Dsp::RBJ::Design::LowPass controlFilter;
    Dsp::BiquadBase::State<Dsp::DirectFormI> filterState;
    float appliedFrequency = -1.0f, appliedBandwidth = -1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TurntableMidiAdaptor)
};
