#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "globals/SharedTransport.h"
#include "core/ParameterReferencer.h"

/** The application's own tempo and transport: always playing, it advances the shared
    position record (gl::SharedTransport) by every audio block at the record's tempo, and reports
    that record to every processor it is given to. It never follows a host.

    processBlock runs on the audio thread of the main processor; getPosition on the audio
    thread of any processor. The record is read and written without a lock, so a reader may
    see fields of two different blocks. */
class CustomPlayHead : public juce::AudioPlayHead, public juce::ChangeListener
{
public:
    /** Resets the shared record: 120 BPM, 4/4, position 0, 30 fps, playing. */
    CustomPlayHead();
    ~CustomPlayHead() override;

    /** The shared record, every field set. */
    juce::Optional<juce::AudioPlayHead::PositionInfo> getPosition() const override;
    bool canControlTransport() override { return false; }
    void transportPlay (bool) override {}
    void transportRecord (bool) override {}
    void transportRewind() override {}

    /** Requests masterBpm's value (0 without a value object) as the shared tempo. */
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** Audio thread, once per block: MIDI learn of masterBpm, then the clock advances by the
        block's length at the shared device rate (a rate of 0 advances nothing). */
    void processBlock (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept;

    /** The shared record as a play-head position. */
    static juce::AudioPlayHead::PositionInfo
    toPositionInfo (const juce::AudioPlayHead::CurrentPositionInfo& info);

    juce::SharedResourcePointer<gl::SharedTransport> transport;
    /** A MIDI-learnable tempo, 20 to 250 BPM. */
    MidiParam masterBpm;

private:
    /** Samples of blocks that found the record claimed by a tempo request. Audio thread. */
    int deferredSamples = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomPlayHead)
};
