#pragma once

#include "realtime/LiveResampler.h"
#include "sampler/SamplePlayerDeck.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** The live input made scratchable by the first deck: every block of input is recorded into
    a sixty-second ring and read back at the deck's per-sample speeds. At unit speed with the
    read head on the write head the output is the input; when the deck slows, stops or
    reverses the read head falls behind, and a read head about to pass the write head from
    behind is pulled onto it (the deck's speeds of the block are rewritten to match).

    Threads: construction and prepareToPlay on the message thread before blocks run;
    processBlock on the audio thread (allocation-free: the read window is reserved in
    preparation); addToRMSArray on the display's thread, reading the ring without a lock. */
class ScratchableStream : public juce::AudioProcessor
{
public:
    /** Ring length per channel at construction: sixty seconds at 44100 Hz. */
    static constexpr int initialRingLength = 2646000;
    static constexpr double ringSeconds = 60.0;
    /** The ring ahead of the write head kept silent. */
    static constexpr double silentAheadSeconds = 10.0;
    /** A read head scratched back further than this many ring lengths stays there (it reads
        silence below 0 anyway), so that positions stay within integer range. */
    static constexpr float maxDistance = 100.0f;

    ScratchableStream();
    ~ScratchableStream() override;

    //==============================================================================
    // Audio thread

    /** Records block into the ring and replaces it with the scratched output. */
    void processBlock (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept override;
    using juce::AudioProcessor::processBlock;

    //==============================================================================
    // Message thread

    /** Sizes the ring to sixty seconds at sampleRate (cleared) and reserves the read window;
        the positions carry over. */
    void prepareToPlay (double sampleRate, int maxBlock) override;
    void releaseResources() override {}
    /** The deck whose speeds drive the read head (null: the block is silent). Any thread. */
    void setDeck (SamplePlayerDeck* newDeck) noexcept { deck.store (newDeck); }
    SamplePlayerDeck* getDeck() const noexcept { return deck.load(); }

    /** Display thread: adds the ring's loudness in values->size() windows of span samples in
        all, centred on the read head (the caller clears the array). */
    void addToRMSArray (juce::Array<float>* values, int span) const;

    const juce::String getName() const override { return "Scratchable Stream"; }
    double getTailLengthSeconds() const override { return 1.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    const juce::String getInputChannelName (int channelIndex) const override
    {
        return juce::String (channelIndex + 1);
    }
    const juce::String getOutputChannelName (int channelIndex) const override
    {
        return juce::String (channelIndex + 1);
    }
    bool isInputChannelStereoPair (int) const override { return false; }
    bool isOutputChannelStereoPair (int) const override { return false; }
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    //==============================================================================
    /** Two channels of recent input. */
    juce::AudioBuffer<float> ring;
    /** Ring index where the next block is written. Audio thread. */
    int writePosition = 0;
    /** Fractional ring position of the read head; the display reads it. */
    std::atomic<float> readPosition{0.0f};
    /** Reads the window at the deck's speeds (filters on). */
    LiveResampler resampler;

private:
    /** The read window's samples for a ring of ringLength and blocks of maxBlock: the widest
        span a block reads, with the catch-up's largest jump. */
    static int windowCapacity (int ringLength, int maxBlock) noexcept;

    std::atomic<SamplePlayerDeck*> deck{nullptr};
    double preparedRate = 44100.0;
    juce::AudioBuffer<float> window;
    juce::AudioBuffer<float> windowView;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScratchableStream)
};
