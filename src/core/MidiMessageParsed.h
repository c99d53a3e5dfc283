#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

/** One learnt MIDI message of a MidiLearner: the message, its device and the values
    stored with it in the "midiMap". */
class MidiMessageParsed
{
public:
    MidiMessageParsed() = default;
    /** A record of m from device (empty: any device); value is the learn-time value. */
    MidiMessageParsed (const juce::MidiMessage& m, juce::String device);
    MidiMessageParsed (const MidiMessageParsed& other);
    MidiMessageParsed& operator= (const MidiMessageParsed& other);

    /** Note on and note off of the same key and channel match each other; other messages
        compare the first two bytes, or every byte with fullCompare. */
    bool isEqualTo (const juce::MidiMessage& m, bool fullCompare) const noexcept;
    /** The same test on raw message bytes (inline: the audio thread runs it per event and
        learnt message). */
    bool isEqualTo (const juce::uint8* b, int size, bool fullCompare) const noexcept
    {
        if (size != message.getRawDataSize())
            return false;
        if (size == 0)
            return true;

        const auto* a = message.getRawData();
        if (size >= 2 && isNoteStatus (a[0]) && isNoteStatus (b[0]))
            return (a[0] & 0x0f) == (b[0] & 0x0f) && a[1] == b[1];

        const int n = fullCompare ? size : juce::jmin (2, size);
        for (int i = 0; i < n; ++i)
            if (a[i] != b[i])
                return false;
        return true;
    }

    /** Note off or note on. */
    static bool isNoteStatus (juce::uint8 status) noexcept { return status >= 0x80 && status <= 0x9f; }

    /** The learn-time value of m: velocity / 127 for a sounding note on, the controller
        value 0 to 127, the pitch wheel over 16129, the program number; else 0. */
    static float getLearnValue (const juce::MidiMessage& m) noexcept;

    juce::String device;
    juce::MidiMessage message;
    int deviceMode = 0;
    float value = 0.0f;
    /** Normalised value of the last message that matched this record, -1 before one did.
        Written on the audio thread. */
    std::atomic<float> lastValue{-1.0f};
};
