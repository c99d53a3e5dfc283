/*
 * Passes storage between the threads through two atomic slots: offered carries larger storage to
 * the audio thread, retired carries the replaced storage back for deletion. One growth runs
 * through reserve, handleCarriedWork, adoptLarger and handleCarriedWork again. view is a window
 * onto storage, so a change of length only repoints it.
 */
#include "effects/GrowingStereoBuffer.h"

GrowingStereoBuffer::GrowingStereoBuffer()
{
    allocate (1, 1);
}

GrowingStereoBuffer::~GrowingStereoBuffer()
{
    delete offered.exchange (nullptr);
    delete retired.exchange (nullptr);
}

void GrowingStereoBuffer::allocate (int newCapacity, int length)
{
    delete offered.exchange (nullptr);
    delete retired.exchange (nullptr);
    capacity = juce::jmax (1, newCapacity);
    storage = std::make_unique<juce::AudioBuffer<float>> (numChannels, capacity);
    storage->clear();
    capacityNow = capacity;
    wanted = 0;
    pointView (juce::jlimit (1, capacity, length));
}

void GrowingStereoBuffer::pointView (int length) noexcept
{
    view.setDataToReferTo (storage->getArrayOfWritePointers(), numChannels, length);
}

void GrowingStereoBuffer::Grower::handleCarriedWork (juce::uint32)
{
    auto& b = owner;
    delete b.retired.exchange (nullptr);
    const int size = juce::jmin (b.wanted.load(), juce::jmax (1, b.maxCapacity));
    const auto* waiting = b.offered.load();
    if (size <= b.capacityNow.load() || (waiting != nullptr && waiting->getNumSamples() >= size))
        return;
    auto larger = std::make_unique<juce::AudioBuffer<float>> (numChannels, size);
    larger->clear();
    // Whichever thread exchanges the pointer out owns it, so a smaller offer that was not taken up
    // can be deleted here.
    delete b.offered.exchange (larger.release());
}

bool GrowingStereoBuffer::adoptLarger() noexcept
{
    // Old storage still waiting for deletion: the hand-over waits for the message thread.
    if (retired.load() != nullptr)
        return false;
    auto* larger = offered.exchange (nullptr);
    if (larger == nullptr)
        return false;
    // An offer that brings no gain goes back through retired, as the audio thread must not free
    // it.
    if (larger->getNumSamples() <= capacity)
    {
        retired = larger;
        grower.carry (1u);
        return false;
    }
    const int length = view.getNumSamples();
    // Only the samples in use are copied; the rest is already zero from handleCarriedWork.
    for (int c = 0; c < numChannels; ++c)
        larger->copyFrom (c, 0, *storage, c, 0, length);
    retired = storage.release();
    storage.reset (larger);
    capacity = storage->getNumSamples();
    capacityNow = capacity;
    pointView (length);
    grower.carry (1u);
    return true;
}

void GrowingStereoBuffer::reserve (int wantedLength) noexcept
{
    // A request stays recorded in wanted, so repeating it, or asking for less, does not wake the
    // message thread again.
    if (wantedLength <= capacity || wantedLength <= wanted.load())
        return;
    wanted = wantedLength;
    grower.carry (1u);
}

int GrowingStereoBuffer::setLength (int wantedLength, bool keepContent) noexcept
{
    const int target = juce::jmax (1, wantedLength);
    reserve (target);
    const int length = juce::jmin (target, capacity);
    // Read before the view moves: growing from 100 to 150 samples clears 100 to 149, which may
    // hold remains of an earlier, longer use.
    const int old = view.getNumSamples();
    pointView (length);
    if (!keepContent)
        view.clear();
    else if (length > old)
        view.clear (old, length - old);
    return length;
}
