#pragma once

#include "realtime/MessageThreadCarrier.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>

/** A two-channel buffer whose length in use changes on the audio thread inside storage
    allocated beforehand. A length the storage cannot hold is cut to the storage, and larger
    storage is asked of the message thread, which builds it; the audio thread takes it over
    (the content in use kept) at a block start and hands the old storage back for deletion.
    The bar recordings of the stutter and the glitch machine live in these.

    Threads: allocate() on the message thread while no block runs; everything else on the
    audio thread, allocation-free. */
class GrowingStereoBuffer
{
public:
    static constexpr int numChannels = 2;

    GrowingStereoBuffer();
    ~GrowingStereoBuffer();

    //==============================================================================
    // Audio thread

    /** Takes over larger storage the message thread has built, keeping the samples in use.
        True when it did. */
    bool adoptLarger() noexcept;

    /** Makes wanted samples (at least 1) the length in use, cut to the storage; with
        keepContent the samples below the old length stay and the rest is cleared, otherwise
        the whole length is cleared. A length beyond the storage asks for more (see reserve).
        Returns the length now in use. */
    int setLength (int wanted, bool keepContent) noexcept;

    /** Asks the message thread for storage of wanted samples when it holds fewer, up to
        maxCapacity. */
    void reserve (int wanted) noexcept;

    /** The samples in use, two channels. */
    juce::AudioBuffer<float>& get() noexcept { return view; }
    const juce::AudioBuffer<float>& get() const noexcept { return view; }
    int getLength() const noexcept { return view.getNumSamples(); }
    int getCapacity() const noexcept { return capacity; }

    //==============================================================================
    // Message thread

    /** Allocates and clears storage for newCapacity samples (at least 1) and makes length
        (limited to it) the length in use. Drops storage built but not yet taken over. */
    void allocate (int newCapacity, int length);

    /** The largest storage the message thread builds when asked; set before allocate(). */
    int maxCapacity = 1 << 22;

private:
    /** Message thread: builds the storage the audio thread asked for, deletes what it gave back. */
    class Grower : public MessageThreadCarrier::Client
    {
    public:
        explicit Grower (GrowingStereoBuffer& b) : owner (b) {}
        void handleCarriedWork (juce::uint32) override;

    private:
        GrowingStereoBuffer& owner;
    };

    void pointView (int length) noexcept;

    std::unique_ptr<juce::AudioBuffer<float>> storage;
    juce::AudioBuffer<float> view;
    int capacity = 0;
    /** Larger storage built for the audio thread, and storage it has handed back. */
    std::atomic<juce::AudioBuffer<float>*> offered{nullptr}, retired{nullptr};
    /** The length the audio thread asked for; the storage size the message thread knows. */
    std::atomic<int> wanted{0}, capacityNow{0};
    Grower grower{*this};

    JUCE_DECLARE_NON_COPYABLE (GrowingStereoBuffer)
};
