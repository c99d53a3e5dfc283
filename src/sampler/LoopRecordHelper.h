#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

class SamplePlayer;

/** Turns a finished looping recording into a clean loop on the "Record helper thread": fades
    the recording's ends by a 32nd of a bar, folds the audio recorded past the loop end onto
    the loop start and cuts the clip to the loop, then sends a change message.

    Threads: the player sets the three positions and starts the thread (any thread may call
    startThread through the player's carrier); run works on the clip buffer in place. */
class LoopRecordHelper : public juce::Thread, public juce::ChangeBroadcaster
{
public:
    explicit LoopRecordHelper (SamplePlayer& owner);
    ~LoopRecordHelper() override;

    void run() override;

    /** Folds and fades buffer as run does, for a bar of barLength samples. */
    static void makeLoop (juce::AudioBuffer<float>& buffer, int startPhase, int recordedEnd, int loopLength,
                          int barLength) noexcept;

    SamplePlayer& owner;
    std::atomic<int> startPhase{0};
    std::atomic<int> recordedEnd{0};
    std::atomic<int> loopLength{0};
    std::atomic<int> barLength{0};

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopRecordHelper)
};
