#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** MIDI received from devices, stamped as JUCE's MidiMessageCollector does. The MIDI thread
    adds under the collector's lock; the audio thread takes the block's events only when it
    gets the lock at once (otherwise they wait for the next block). */
class DeviceMidiCollector
{
public:
    DeviceMidiCollector();

    /** Not the audio thread: new rate, pending events dropped, block time now. */
    void reset (double sampleRate);
    /** MIDI thread. */
    void addMessageToQueue (const juce::MidiMessage& message);
    /** Audio thread: moves the pending events into dest, fitted into numSamples. */
    void removeNextBlockOfMessages (juce::MidiBuffer& dest, int numSamples) noexcept;

private:
    juce::CriticalSection lock;
    juce::MidiBuffer incoming;
    double sampleRate = 44100.0;
    double lastBlockTime = 0.0;
};
