/*
 * Queues samples on the audio thread and turns the newest n of them into a spectrum, from which
 * note levels are read. processBlock writes the first channel into a queue; calculateFFT empties
 * that queue into a circular history, windows it and transforms it. The buffers for one size live
 * in one State, which moves from pending to active to retired when the size changes. processBlock
 * just swaps these pointers, while setResolution allocates and deletes, so setResolution must not
 * overlap with the analysis calls or with use of the pointers the getters return.
 */
#include "modulation/FFTKiss.h"

#include "realtime/BlockLevels.h"

#include <kissfft/kiss_fftr.h>

#include <cmath>

// The transform writes straight into Bin storage through a cast, so the layouts must agree.
static_assert (sizeof (FFTKiss::Bin) == sizeof (kiss_fft_cpx), "Bin must match kiss_fft_cpx");

/** Everything that depends on the size n; replaced as a whole. */
struct FFTKiss::State
{
    explicit State (int size)
        : n (size), window ((size_t)size), history ((size_t)size, 0.0f), frame ((size_t)size, 0.0f),
          scratch ((size_t)size, 0.0f), spectrum ((size_t)size), queueData ((size_t)size, 0.0f), fifo (size)
    {
        // A Hann window: 0 at i = 0, rising to 1 at i = n / 2, which fades the ends of the frame.
        for (int i = 0; i < n; ++i)
            window[(size_t)i] = (float)(0.5 * (1.0 - std::cos (6.2831852 * i / n)));
        forward = kiss_fftr_alloc (n, 0, nullptr, nullptr);
    }

    ~State() { kiss_fftr_free (forward); }

    const int n;
    std::vector<float> window, history, frame, scratch;
    std::vector<Bin> spectrum;
    kiss_fftr_cfg forward = nullptr;
    /** Queue storage and indices: audio thread writes, the consumer reads. */
    std::vector<float> queueData;
    juce::AbstractFifo fifo;

    JUCE_DECLARE_NON_COPYABLE (State)
};

FFTKiss::FFTKiss()
{
    setResolution (16000);
}

FFTKiss::~FFTKiss()
{
    delete pending.exchange (nullptr);
    delete retired.exchange (nullptr);
    delete active.exchange (nullptr);
}

// Finds the first product of 2, 3 and 5 from request - 1 upwards, then makes it even, as the real
// transform needs. A request of 1024 rejects 1023 = 3 * 11 * 31 and ends at 1024; 1025 also gives
// 1024; 82 finds 81 and so gives 82.
int FFTKiss::sizeForRequest (int request) noexcept
{
    auto isSmooth = [] (int v)
    {
        for (int p : {2, 3, 5})
            while (v % p == 0)
                v /= p;
        return v == 1;
    };

    int m = juce::jmax (1, request - 1);
    while (!isSmooth (m))
        ++m;
    return (m % 2 != 0) ? m + 1 : m;
}

void FFTKiss::freeRetired()
{
    if (auto* r = retired.exchange (nullptr, std::memory_order_acq_rel))
    {
        if (analysed == r)
            analysed = nullptr;
        delete r;
    }
}

void FFTKiss::setResolution (int request)
{
    const int m = sizeForRequest (request);
    // An empty retired slot is what lets processBlock take a waiting size.
    freeRetired();

    if (auto* waiting = pending.load (std::memory_order_acquire); waiting != nullptr && waiting->n == m)
        return;

    if (auto* cur = current(); cur != nullptr && cur->n == m)
    {
        // A different size may wait: withdraw it, unless the audio thread has just taken it.
        if (auto* waiting = pending.exchange (nullptr, std::memory_order_acq_rel))
            delete waiting;
        // If the audio thread was quicker, the size that was waiting is now in use, and a new
        // State of size m is needed after all.
        if (current() == cur)
            return;
        freeRetired();
    }

    auto* fresh = new State (m);

    if (!running.load (std::memory_order_acquire))
    {
        delete pending.exchange (nullptr, std::memory_order_acq_rel);
        auto* old = active.exchange (fresh, std::memory_order_acq_rel);
        if (analysed == old)
            analysed = nullptr;
        delete old;
        freeRetired();
        return;
    }

    // Whatever waited never reached the audio thread (the exchange is the hand-over).
    delete pending.exchange (fresh, std::memory_order_acq_rel);
}

// Allocates and frees no State itself: a replaced one is parked in retired for freeRetired to
// delete. While that slot is full, a waiting size stays waiting, since overwriting the slot would
// leak the State in it.
void FFTKiss::processBlock (const juce::AudioBuffer<float>& buffer) noexcept
{
    // A waiting size takes over at the block start once the previous one has been freed.
    if (pending.load (std::memory_order_acquire) != nullptr &&
        retired.load (std::memory_order_acquire) == nullptr)
        if (auto* next = pending.exchange (nullptr, std::memory_order_acq_rel))
            retired.store (active.exchange (next, std::memory_order_acq_rel), std::memory_order_release);

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    float level = 0.0f;
    if (numChannels > 0 && numSamples > 0 && !buffer.hasBeenCleared())
    {
        const auto rms = [numSamples] (const gl::BlockLevels& levels)
        { return (float)std::sqrt (levels.sumOfSquares / numSamples); };
        if (numChannels > 1)
        {
            gl::BlockLevels first, second;
            gl::blockLevels (buffer.getReadPointer (0), buffer.getReadPointer (1), numSamples, first, second);
            level = 0.5f * rms (first) + 0.5f * rms (second);
        }
        else
        {
            level = rms (gl::blockLevels (buffer.getReadPointer (0), numSamples));
        }
    }
    hasSignal.store (level >= 1.0e-5f, std::memory_order_relaxed);
    lastBlockTime.store (juce::Time::getMillisecondCounter(), std::memory_order_relaxed);

    auto* s = current();
    if (s == nullptr || numChannels < 1 || numSamples < 1)
        return;

    // The write comes in two parts where the queue wraps: 6 samples at index 14 of an empty queue
    // of 16 split into 2 and 4. When the reader falls behind, what does not fit is dropped.
    int start1, size1, start2, size2;
    s->fifo.prepareToWrite (numSamples, start1, size1, start2, size2);
    const float* src = buffer.getReadPointer (0);
    if (size1 > 0)
        juce::FloatVectorOperations::copy (s->queueData.data() + start1, src, size1);
    if (size2 > 0)
        juce::FloatVectorOperations::copy (s->queueData.data() + start2, src + size1, size2);
    s->fifo.finishedWrite (size1 + size2);
}

void FFTKiss::calculateFFT() noexcept
{
    auto* s = current();
    if (s == nullptr)
        return;
    analysed = s;

    const int n = s->n;
    // The position outlives a change of size and may lie beyond a smaller history.
    if (historyPos < 0 || historyPos >= n)
        historyPos = 0;

    auto drain = [&] (const float* src, int count)
    {
        while (count > 0)
        {
            const int piece = juce::jmin (count, n - historyPos);
            juce::FloatVectorOperations::copy (s->history.data() + historyPos, src, piece);
            historyPos = (historyPos + piece) % n;
            src += piece;
            count -= piece;
        }
    };

    int start1, size1, start2, size2;
    s->fifo.prepareToRead (s->fifo.getNumReady(), start1, size1, start2, size2);
    drain (s->queueData.data() + start1, size1);
    drain (s->queueData.data() + start2, size2);
    s->fifo.finishedRead (size1 + size2);

    // The oldest sample lies at historyPos. With n = 8 and historyPos = 3, history 3 to 7 comes
    // first and 0 to 2 follows, so the frame runs from oldest to newest.
    const int tail = n - historyPos;
    juce::FloatVectorOperations::copy (s->frame.data(), s->history.data() + historyPos, tail);
    juce::FloatVectorOperations::copy (s->frame.data() + tail, s->history.data(), historyPos);
    juce::FloatVectorOperations::multiply (s->frame.data(), s->window.data(), n);

    // Fills bins 0 to n / 2; the ones above keep their initial values.
    kiss_fftr (s->forward, s->frame.data(), reinterpret_cast<kiss_fft_cpx*> (s->spectrum.data()));
}

// Bypasses the queue and the history; samples must hold as many values as the current size.
void FFTKiss::transformFrame (const float* samples) noexcept
{
    auto* s = current();
    if (s == nullptr || samples == nullptr)
        return;
    analysed = s;
    juce::FloatVectorOperations::multiply (s->frame.data(), samples, s->window.data(), s->n);
    kiss_fftr (s->forward, s->frame.data(), reinterpret_cast<kiss_fft_cpx*> (s->spectrum.data()));
}

int FFTKiss::getNumNotes (int lowNote, int highNote, int step) noexcept
{
    if (step < 1)
        return 0;
    // highNote itself is left out: 21 to 108 in steps of 1 gives 87 notes.
    return juce::jmax (0, (highNote - lowNote) / step);
}

int FFTKiss::getNoteResponse (int lowNote, int highNote, int step, double sampleRate, float* dest,
                              int destSize) noexcept
{
    calculateFFT();
    auto* s = viewed();
    if (s == nullptr)
        return 0;
    return noteResponseOf (s->spectrum.data(), s->n, lowNote, highNote, step, sampleRate, dest, destSize);
}

int FFTKiss::noteResponseOf (const Bin* spectrum, int n, int lowNote, int highNote, int step,
                             double sampleRate, float* dest, int destSize) noexcept
{
    const int count = (dest == nullptr || spectrum == nullptr || n <= 0)
                          ? 0
                          : juce::jmin (getNumNotes (lowNote, highNote, step), destSize);
    if (count <= 0)
        return 0;

    auto magnitude = [spectrum] (int j)
    {
        const auto& b = spectrum[j];
        return std::sqrt (b.r * b.r + b.i * b.i);
    };

    for (int i = 0; i < count; ++i)
    {
        dest[i] = 0.0f;
        const int note = lowNote + i * step;
        const double f = 440.0 * std::pow (2.0, (note - 69) / 12.0);
        // Without a sample rate, x becomes 1 and the test below leaves the note at 0, as it does
        // for notes above half the sample rate.
        const double x = sampleRate > 0.0 ? f / sampleRate : 1.0;
        if (x > 0.5)
            continue;

        // Reads between two bins: note 69 (440 Hz) at 44100 Hz with n = 16000 falls at 159.64, so
        // the result is about 36% of bin 159 plus 64% of bin 160, divided by n.
        const double p = x * n;
        const int b = (int)p;
        const double t = p - b;
        if (b + 1 >= n)
            continue;
        const double mb = magnitude (b);
        dest[i] = (float)((mb + t * (magnitude (b + 1) - mb)) / n);
    }
    return count;
}

juce::Array<float> FFTKiss::getNoteResponse (int lowNote, int highNote, int step, double sampleRate)
{
    juce::Array<float> out;
    out.resize (getNumNotes (lowNote, highNote, step));
    getNoteResponse (lowNote, highNote, step, sampleRate, out.getRawDataPointer(), out.size());
    return out;
}

int FFTKiss::getFftSize() const noexcept
{
    auto* s = viewed();
    return s != nullptr ? s->n : 0;
}

const FFTKiss::Bin* FFTKiss::getSpectrum() const noexcept
{
    auto* s = viewed();
    return s != nullptr ? s->spectrum.data() : nullptr;
}

// Unlike the note levels, this is not divided by n.
float FFTKiss::getBinMagnitude (int bin) const noexcept
{
    auto* s = viewed();
    if (s == nullptr || bin < 0 || bin >= s->n)
        return 0.0f;
    const auto& b = s->spectrum[(size_t)bin];
    return std::sqrt (b.r * b.r + b.i * b.i);
}

float* FFTKiss::getMagnitudeScratch() noexcept
{
    auto* s = viewed();
    return s != nullptr ? s->scratch.data() : nullptr;
}

// Gives the samples after windowing; the pointer is good for as long as its State exists.
const float* FFTKiss::getFrame() const noexcept
{
    auto* s = viewed();
    return s != nullptr ? s->frame.data() : nullptr;
}
