/*
 * Builds and copies learnt MIDI records and derives the value stored at learn time. Matching
 * against a whole message only unpacks its bytes for the inline test that the audio thread uses.
 */
#include "core/MidiMessageParsed.h"

MidiMessageParsed::MidiMessageParsed (const juce::MidiMessage& m, juce::String d)
    : device (std::move (d)), message (m), value (getLearnValue (m))
{
}

MidiMessageParsed::MidiMessageParsed (const MidiMessageParsed& other)
    : device (other.device), message (other.message), deviceMode (other.deviceMode), value (other.value),
      lastValue (other.lastValue.load())
{
}

MidiMessageParsed& MidiMessageParsed::operator= (const MidiMessageParsed& other)
{
    device = other.device;
    message = other.message;
    deviceMode = other.deviceMode;
    value = other.value;
    lastValue.store (other.lastValue.load());
    return *this;
}

float MidiMessageParsed::getLearnValue (const juce::MidiMessage& m) noexcept
{
    const auto* d = m.getRawData();
    // JUCE treats a note on with velocity 0 as a note off, so it falls through to the final 0.
    if (m.isNoteOn())
        return (float)m.getVelocity() / 127.0f;
    if (m.isController())
        return (float)m.getControllerValue();
    // The second data byte holds the high seven bits: bytes 0 and 64 give 8192 / 16129, about
    // 0.508.
    if (m.isPitchWheel())
        return (float)(d[2] * 128 + d[1]) / 16129.0f;
    if (m.isProgramChange())
        return (float)m.getProgramChangeNumber();
    return 0.0f;
}

bool MidiMessageParsed::isEqualTo (const juce::MidiMessage& m, bool fullCompare) const noexcept
{
    return isEqualTo (m.getRawData(), m.getRawDataSize(), fullCompare);
}
