/*
 * Runs a modulated stereo delay on ring buffers and smooths the jumps a stepped LFO leaves in its
 * output. Within a block, larger rings and new lengths are settled first, then the feedback return
 * is added, the input written and the wet signal read; the feedback write must follow the return
 * because both use the same slots, and advance closes the block. Ring storage is swapped between
 * the audio and message threads through two atomic pointers, each exchange leaving a ring set with
 * one owner.
 */
#include "effects/ModulatedDelayLine.h"

#include "modulation/WaveGenerator.h"
#include "realtime/CircularBufferCopy.h"
#include "realtime/GainRamp.h"

#include <cmath>

namespace
{
/** x wrapped into [0, length). */
double wrapInto (double x, int length) noexcept
{
    // fmod keeps the sign of x, so a negative remainder is moved up by one length: -3 in a ring of
    // 10 becomes 7.
    const double r = std::fmod (x, (double)length);
    return r < 0.0 ? r + length : r;
}
} // namespace

// At least one sample is allocated even for a capacity of 0, which keeps the lower limit of 1
// valid wherever lengths are clamped to the storage. A new AudioBuffer is not zeroed, hence the
// clearing.
ModulatedDelayLine::Rings::Rings (int delaySamples, int feedbackSamples)
    : delay (numChannels, juce::jmax (1, delaySamples)),
      feedback (numChannels, juce::jmax (1, feedbackSamples))
{
    delay.clear();
    feedback.clear();
}

ModulatedDelayLine::ModulatedDelayLine()
{
    // Small default rings, so that rings is never null: the audio methods dereference it without a
    // check.
    prepare (512, 2048, 512, 2048, 512);
}

ModulatedDelayLine::~ModulatedDelayLine()
{
    // These two slots hold raw owning pointers; the rings in use are freed by their unique_ptr.
    delete offered.exchange (nullptr);
    delete retired.exchange (nullptr);
}

//==============================================================================
void ModulatedDelayLine::prepareForBars (double rate, int barSamples, int maxBlock)
{
    const int twoSeconds = (int)(2.0 * rate);
    // At 48000 Hz with a bar of 192000 samples the storage is 192000, with 12000 for feedback,
    // while 96000 are in use. Longer delays up to a bar then need no new rings.
    const int delayCapacity = juce::jmax (twoSeconds, barSamples);
    // Must be set before prepare, which passes it to the resampler.
    ringRate = rate;
    prepare (maxBlock, delayCapacity, juce::jmax (maxBlock, delayCapacity / 16), twoSeconds, maxBlock);
}

void ModulatedDelayLine::prepare (int maxBlock, int delayCapacity, int feedbackCapacity, int newDelayLength,
                                  int newFeedbackLength)
{
    // A set still on offer would otherwise be adopted by a later block and replace the rings
    // allocated below.
    delete offered.exchange (nullptr);
    delete retired.exchange (nullptr);

    maxBlockSize = juce::jmax (1, maxBlock);
    rings = std::make_unique<Rings> (delayCapacity, feedbackCapacity);
    // Atomic copies of the sizes, because handleCarriedWork must not look into rings while the
    // audio thread may be swapping them.
    delayCapacityNow = rings->delay.getNumSamples();
    feedbackCapacityNow = rings->feedback.getNumSamples();
    wet.setSize (numChannels, maxBlockSize);
    wet.clear();
    resampler.prepareToPlay ((int)ringRate);

    delayLength = juce::jlimit (1, rings->delay.getNumSamples(), newDelayLength);
    feedbackLength = juce::jlimit (1, rings->feedback.getNumSamples(), newFeedbackLength);
    pointViews();
    wrapPositions();
}

void ModulatedDelayLine::pointViews() noexcept
{
    // The views hold raw channel pointers and the length in use, not samples. Refresh them after
    // every swap or length change, or the resampler would read handed-back memory or wrap at the
    // old length.
    delayView.setDataToReferTo (rings->delay.getArrayOfWritePointers(), numChannels, delayLength);
    feedbackView.setDataToReferTo (rings->feedback.getArrayOfWritePointers(), numChannels, feedbackLength);
}

void ModulatedDelayLine::wrapPositions() noexcept
{
    writePosition = std::floor (wrapInto (writePosition, delayLength));
    feedbackIndex = (int)wrapInto ((double)feedbackIndex, feedbackLength);
}

void ModulatedDelayLine::Grower::handleCarriedWork (juce::uint32)
{
    auto& l = line;
    const int limit = (int)(maxRingSeconds * juce::jmax (1.0, l.ringRate));
    // The larger of request and present size, so that asking for more delay does not shrink the
    // feedback ring, or the reverse. At 44100 Hz the limit is 1411200 samples.
    const int delay = juce::jlimit (1, limit, juce::jmax (l.wantedDelay.load(), l.delayCapacityNow.load()));
    const int feedback =
        juce::jlimit (1, limit, juce::jmax (l.wantedFeedback.load(), l.feedbackCapacityNow.load()));
    // Emptied before the size check, since this call may have been made only to free old rings,
    // and adoptLargerRings takes nothing while the slot is full.
    delete l.retired.exchange (nullptr);
    if (delay <= l.delayCapacityNow.load() && feedback <= l.feedbackCapacityNow.load())
        return;

    // Built here, taken over by the audio thread at its next block start.
    delete l.offered.exchange (new Rings (delay, feedback));
}

void ModulatedDelayLine::adoptLargerRings() noexcept
{
    // Old rings still waiting for deletion: the hand-over waits for the message thread.
    if (retired.load() != nullptr)
        return;
    auto* larger = offered.exchange (nullptr);
    if (larger == nullptr)
        return;

    for (int c = 0; c < numChannels; ++c)
    {
        // Samples keep their indexes and the lengths in use stay as they are, so writePosition and
        // feedbackIndex remain valid. The rest of the new rings is already silent.
        larger->delay.copyFrom (c, 0, rings->delay, c, 0,
                                juce::jmin (delayLength, larger->delay.getNumSamples()));
        larger->feedback.copyFrom (c, 0, rings->feedback, c, 0,
                                   juce::jmin (feedbackLength, larger->feedback.getNumSamples()));
    }
    delayCapacityNow = larger->delay.getNumSamples();
    feedbackCapacityNow = larger->feedback.getNumSamples();

    // The message thread deletes the old rings; the audio thread never touches them again.
    retired = rings.release();
    // rings was emptied by release just before, so this reset frees no memory on the audio thread.
    rings.reset (larger);
    pointViews();
    // Has the message thread empty the retired slot; until then no further rings can be adopted.
    grower.carry (1u);
}

void ModulatedDelayLine::setLengths (int newDelayLength, int newFeedbackLength) noexcept
{
    newDelayLength = juce::jmax (1, newDelayLength);
    newFeedbackLength = juce::jmax (1, newFeedbackLength);
    const int delayStorage = rings->delay.getNumSamples();
    const int feedbackStorage = rings->feedback.getNumSamples();
    if (newDelayLength > delayStorage || newFeedbackLength > feedbackStorage)
    {
        const int limit = (int)(maxRingSeconds * juce::jmax (1.0, ringRate));
        // Once the storage has reached the limit there is nothing more to gain, and without this
        // test every later call would post a request again.
        if ((newDelayLength > delayStorage && delayStorage < limit) ||
            (newFeedbackLength > feedbackStorage && feedbackStorage < limit))
        {
            wantedDelay = newDelayLength;
            wantedFeedback = newFeedbackLength;
            grower.carry (1u);
        }
    }

    // With storage for 2048, a request for 3000 runs at 2048 for now. Once larger rings are
    // adopted, the next call with 3000 extends the length and clears samples 2048 to 2999.
    newDelayLength = juce::jmin (newDelayLength, delayStorage);
    newFeedbackLength = juce::jmin (newFeedbackLength, feedbackStorage);
    if (newDelayLength == delayLength && newFeedbackLength == feedbackLength)
        return;

    // The added part may hold audio from an earlier, longer setting, which would be heard again if
    // it were not cleared.
    if (newDelayLength > delayLength)
        rings->delay.clear (delayLength, newDelayLength - delayLength);
    if (newFeedbackLength > feedbackLength)
        rings->feedback.clear (feedbackLength, newFeedbackLength - feedbackLength);
    delayLength = newDelayLength;
    feedbackLength = newFeedbackLength;
    pointViews();
    wrapPositions();
}

//==============================================================================
void ModulatedDelayLine::addFeedbackReturn (juce::AudioBuffer<float>& block, int n) noexcept
{
    const int channels = juce::jmin (block.getNumChannels(), numChannels);
    // Read before the loop because getWritePointer drops the flag, so the second channel would no
    // longer see it.
    const bool blockIsClear = block.hasBeenCleared();
    for (int c = 0; c < channels; ++c)
    {
        const float* ring = rings->feedback.getReadPointer (c);
        float* out = block.getWritePointer (c);
        // The run is split where the ring ends: from index 500 in a ring of 512, 64 samples become
        // 12 at 500 and 52 at 0.
        forEachRingSpan (feedbackIndex, n, feedbackLength,
                         [&] (int from, int at, int count)
                         {
                             if (blockIsClear)
                                 juce::FloatVectorOperations::copy (out + at, ring + from, count);
                             else
                                 juce::FloatVectorOperations::add (out + at, ring + from, count);
                         });
    }
}

void ModulatedDelayLine::writeInput (const juce::AudioBuffer<float>& block, int n) noexcept
{
    const int channels = block.getNumChannels();
    if (channels == 0)
        return;
    for (int c = 0; c < numChannels; ++c)
    {
        // Clamping the channel index sends a mono block to both ring channels. writePosition stays
        // put, since read still needs the start of this block.
        const float* in = block.getReadPointer (juce::jmin (c, channels - 1));
        float* ring = rings->delay.getWritePointer (c);
        forEachRingSpan ((int)writePosition, n, delayLength,
                         [&] (int to, int at, int count)
                         { juce::FloatVectorOperations::copy (ring + to, in + at, count); });
    }
}

void ModulatedDelayLine::read (juce::AudioBuffer<float>& modulation, int n, double depth,
                               bool wrapFully) noexcept
{
    // On a refusal the wet buffer and the carried state keep their previous contents.
    if (n <= 0 || n > wet.getNumSamples() || modulation.getNumChannels() < numChannels ||
        modulation.getNumSamples() < n)
        return;

    // Keeps every read within one ring length of the write position.
    const double limit = 0.25 * delayLength;
    depth = std::isfinite (depth) ? juce::jlimit (0.0, limit, depth) : 0.0;
    // Limited again because the ring may have become shorter since the previous block.
    const double previous = juce::jlimit (0.0, limit, previousDepth);
    // The change of depth is spread over the block as a speed offset. From 100 to 164 over 64
    // samples it is -1, so without swing the read position stands still while the delay grows.
    const double glide = (previous - depth) / n;

    float starts[numChannels];
    float* speeds[numChannels];
    for (int c = 0; c < numChannels; ++c)
    {
        float* m = modulation.getWritePointer (c);
        double last = juce::jlimit (-limit, limit, lastSwing[c]);
        // With both limits at a quarter ring, start lies between half a ring below the write
        // position and a quarter above it, so adding or subtracting one length is enough.
        double start = last + (writePosition - previous);
        if (wrapFully)
            start = juce::jlimit (0.0, (double)delayLength, wrapInto (start, delayLength));
        else if (start >= delayLength)
            start -= delayLength;
        else if (start < 0.0)
            start += delayLength;
        starts[c] = (float)start;

        for (int k = 0; k < n; ++k)
        {
            const double swing = std::isfinite (m[k]) ? juce::jlimit (-limit, limit, (double)m[k]) : 0.0;
            // The speed is the change in swing plus the normal advance of 1 plus the glide: after
            // a last swing of 0, swings of 3 and 5 give speeds 4 and 3 at constant depth. The
            // speeds add up to exactly the start position of the next block, so the read continues
            // without a jump.
            m[k] = (float)(swing - last + 1.0 + glide);
            last = swing;
        }
        lastSwing[c] = last;
        speeds[c] = m;
    }

    resampler.resampleFromCircularBuffer (delayView, wet, speeds, starts, n);
    previousDepth = depth;
}

void ModulatedDelayLine::writeFeedback (int n, float gain) noexcept
{
    const float start = previousFeedbackGain;
    for (int c = 0; c < numChannels; ++c)
    {
        const float* in = wet.getReadPointer (c);
        float* ring = rings->feedback.getWritePointer (c);
        forEachRingSpan (feedbackIndex, n, feedbackLength,
                         [&] (int to, int at, int count)
                         {
                             // Gains come from the position in the whole block, so a split ramp
                             // stays continuous: from 0 to 0.5 over 64 samples, a split at 12 ends
                             // and resumes at 0.09375. The gain is applied to the ring's copy,
                             // leaving the wet signal as it is.
                             const float g0 = start + (gain - start) * (float)at / (float)n;
                             const float g1 = start + (gain - start) * (float)(at + count) / (float)n;
                             juce::FloatVectorOperations::copy (ring + to, in + at, count);
                             gl::applyGainRamp (ring + to, count, g0, g1);
                         });
    }
    previousFeedbackGain = gain;
    // These slots come round again feedbackLength samples later, which is the feedback delay.
    feedbackIndex = (feedbackIndex + n) % feedbackLength;
}

void ModulatedDelayLine::spreadWet (int n, float width) noexcept
{
    float* l = wet.getWritePointer (0);
    float* r = wet.getWritePointer (1);
    for (int k = 0; k < n; ++k)
    {
        // Both values are taken before either channel is overwritten. Width 1 restores the input
        // and 0 gives mono; 0.2 and 0.6 at width 2 become 0 and 0.8.
        const float mid = (l[k] + r[k]) * 0.5f;
        const float side = (r[k] - l[k]) * 0.5f * width;
        l[k] = mid - side;
        r[k] = mid + side;
    }
}

void ModulatedDelayLine::advance (int n) noexcept
{
    writePosition = std::floor (wrapInto (writePosition + n, delayLength));
}

void ModulatedDelayLine::clearState() noexcept
{
    // A non-finite sample left in the feedback ring would keep returning. The positions are kept,
    // as any index is valid in a silent ring, and the feedback gain ramps up again from 0.
    rings->delay.clear();
    rings->feedback.clear();
    wet.clear();
    previousDepth = 0.0;
    previousFeedbackGain = 0.0f;
    for (auto& s : lastSwing)
        s = 0.0;
}

void ModulatedDelayLine::feedScope (LockFreeQueue& leftQueue, LockFreeQueue* rightQueue, const float* left,
                                    const float* right, int n, int& phase) noexcept
{
    constexpr int decimation = 10;
    for (int k = phase; k < n; k += decimation)
    {
        leftQueue.push (left[k]);
        if (rightQueue != nullptr && right != nullptr)
            rightQueue->push (right[k]);
    }
    phase = (phase + n) % decimation;
}

bool ModulatedDelayLine::isFinite (const juce::AudioBuffer<float>& block, int n) noexcept
{
    for (int c = 0; c < block.getNumChannels(); ++c)
    {
        const float* data = block.getReadPointer (c);
        for (int k = 0; k < n; ++k)
            if (!std::isfinite (data[k]))
                return false;
    }
    return true;
}

//==============================================================================
WetStepSmoother::WetStepSmoother()
{
    // Reserved here so that collecting steps on the audio thread need not allocate.
    taken.ensureStorageAllocated (MinBlepGenerator::maxBleps);
    measured.ensureStorageAllocated (MinBlepGenerator::maxBleps);
}

void WetStepSmoother::process (WaveGenerator& lfo, float* left, float* right, int n,
                               double widthScale) noexcept
{
    widthScale = std::isfinite (widthScale) ? juce::jlimit (0.0001, 1.0, widthScale) : 1.0;
    // Taken once for both channels; the jump heights are then measured per channel, since left and
    // right are read at different positions.
    lfo.blepGenerator.getNextBleps (taken);

    const auto smooth = [&] (MinBlepGenerator& measure, MinBlepGenerator& mix, float* samples)
    {
        mix.blepScale = widthScale;
        if (!taken.isEmpty())
        {
            // The measuring generator sees only this block's steps, against the end of the
            // previous block as the mixing generator kept it.
            measure.blepScale = widthScale;
            measure.lastValue = mix.lastValue.load();
            measure.lastDelta = mix.lastDelta.load();
            measure.addBlepArray (taken);
            // Measured while samples still holds the uncorrected jumps, so this has to precede the
            // mixing below.
            measure.rescale_bleps_to_buffer (samples, n, 0.0f);
            measure.getNextBleps (measured);
            mix.addBlepArray (measured);
        }
        // Runs even without new steps, so that corrections begun in earlier blocks can finish.
        mix.processBlock (samples, n);
    };
    smooth (measureLeft, blepLeft, left);
    smooth (measureRight, blepRight, right);
}

void WetStepSmoother::reset() noexcept
{
    for (auto* g : {&blepLeft, &blepRight, &measureLeft, &measureRight})
    {
        // Taking the pending corrections empties the generator; the collected ones are discarded
        // below by clearQuick, which keeps the reserved storage.
        g->getNextBleps (measured);
        g->lastValue = 0.0f;
        g->lastDelta = 0.0f;
    }
    measured.clearQuick();
}
