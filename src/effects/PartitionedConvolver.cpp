/*
 * Convolves a stream with an impulse response by multiplying spectra, using one or two instances
 * of the same engine with different partition sizes. Each Level holds the spectra of its share of
 * the response and a ring of past input spectra, and sums their products. process feeds the same
 * input to both levels: the head transforms every piece at once, while the tail's output was
 * computed when its previous partition filled and only has to be added. Both fill counters move by
 * the same amounts, and neither level's boundary may fall inside a piece.
 */
#include "effects/PartitionedConvolver.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cstring>

namespace
{
using Quad = PartitionedConvolver::Quad;

/** sum += x * h over quads blocks of four bins (four real parts, then four imaginary). */
inline void multiplyAdd (Quad* __restrict sum, const Quad* __restrict x, const Quad* __restrict h,
                         int quads) noexcept
{
    // A block of four bins is two Quads, real then imaginary, hence the step of 2. __restrict
    // promises the compiler that sum overlaps neither x nor h, and callers must keep to that.
    for (int j = 0; j < 2 * quads; j += 2)
    {
        const Quad xr = x[j], xi = x[j + 1], hr = h[j], hi = h[j + 1];
        sum[j] += xr * hr - xi * hi;
        sum[j + 1] += xr * hi + xi * hr;
    }
}

/** sum += x1 * h1 + x2 * h2: two partitions in one pass over the sum. */
inline void multiplyAdd2 (Quad* __restrict sum, const Quad* __restrict x1, const Quad* __restrict h1,
                          const Quad* __restrict x2, const Quad* __restrict h2, int quads) noexcept
{
    for (int j = 0; j < 2 * quads; j += 2)
    {
        const Quad ar = x1[j], ai = x1[j + 1], br = h1[j], bi = h1[j + 1];
        const Quad cr = x2[j], ci = x2[j + 1], dr = h2[j], di = h2[j + 1];
        sum[j] += (ar * br - ai * bi) + (cr * dr - ci * di);
        sum[j + 1] += (ar * bi + ai * br) + (cr * di + ci * dr);
    }
}
} // namespace

struct PartitionedConvolver::Level
{
    /** The partitions of size samples of ir[0 .. irLength). */
    Level (const float* ir, int irLength, int partitionSize)
        : size (partitionSize), quads ((partitionSize + 1 + 3) / 4),
          partitions ((irLength + partitionSize - 1) / partitionSize),
          forward (kiss_fftr_alloc (2 * partitionSize, 0, nullptr, nullptr)),
          inverse (kiss_fftr_alloc (2 * partitionSize, 1, nullptr, nullptr)),
          irSpectra ((size_t)(partitions * 2 * quads)), inputSpectra (irSpectra.size()),
          sum ((size_t)(2 * quads)), window ((size_t)(2 * size)), result ((size_t)(2 * size)),
          spectrum ((size_t)(4 * quads))
    {
        // KISS FFT scales neither direction, so a forward and inverse pair multiplies by the
        // transform length. The factor is paid once here: 1 / 128 for partitions of 64 samples.
        const float scale = 1.0f / (float)(2 * size);
        for (int k = 0; k < partitions; ++k)
        {
            // Samples of the response fill only the first half; the zero half keeps wrap-around
            // out of the second half of each inverse result. The last partition may be short: 1000
            // samples in partitions of 64 make 16, the last with 40 samples.
            std::fill (window.begin(), window.end(), 0.0f);
            const int from = k * size, count = std::min (size, irLength - from);
            for (int i = 0; i < count; ++i)
                window[(size_t)i] = ir[from + i] * scale;
            transformWindow (partition (irSpectra, k));
        }
        // The window was scratch for the response until now; left filled, it would count as past
        // input.
        std::fill (window.begin(), window.end(), 0.0f);
    }

    ~Level()
    {
        kiss_fftr_free (forward);
        kiss_fftr_free (inverse);
    }

    Quad* partition (std::vector<Quad>& spectra, int k) noexcept { return spectra.data() + 2 * quads * k; }

    /** The input spectrum k partitions before the current one. */
    Quad* input (int k) noexcept { return partition (inputSpectra, (current - k + partitions) % partitions); }

    /** The window's spectrum into quads blocks of four bins. */
    void transformWindow (Quad* into) noexcept
    {
        kiss_fftr (forward, window.data(), spectrum.data());
        const auto* bins = reinterpret_cast<const float*> (spectrum.data());
        for (int j = 0; j < quads; ++j)
        {
            Quad lo, hi;
            std::memcpy (&lo, bins + 8 * j, sizeof (Quad));
            std::memcpy (&hi, bins + 8 * j + 4, sizeof (Quad));
            // lo holds r0 i0 r1 i1 and hi holds r2 i2 r3 i3. Indexes 0 to 3 pick from lo and 4 to
            // 7 from hi, giving r0 r1 r2 r3 here and i0 i1 i2 i3 below.
            into[2 * j] = __builtin_shufflevector (lo, hi, 0, 2, 4, 6);
            into[2 * j + 1] = __builtin_shufflevector (lo, hi, 1, 3, 5, 7);
        }
    }

    /** The inverse transform of the spectrum s into result. */
    void inverseOf (const Quad* s) noexcept
    {
        auto* bins = reinterpret_cast<float*> (spectrum.data());
        for (int j = 0; j < quads; ++j)
        {
            // The opposite shuffle, back to the r0 i0 r1 i1 order that kiss_fftri reads.
            const Quad lo = __builtin_shufflevector (s[2 * j], s[2 * j + 1], 0, 4, 1, 5);
            const Quad hi = __builtin_shufflevector (s[2 * j], s[2 * j + 1], 2, 6, 3, 7);
            std::memcpy (bins + 8 * j, &lo, sizeof (Quad));
            std::memcpy (bins + 8 * j + 4, &hi, sizeof (Quad));
        }
        kiss_fftri (inverse, spectrum.data(), result.data());
    }

    /** sum = the products of the input spectra first .. partitions - 1 before the current one
        with the IR's partitions of the same number. */
    void accumulate (int first) noexcept
    {
        std::fill (sum.begin(), sum.end(), Quad{});
        int k = first;
        // Takes partitions in pairs and leaves an odd one for the single version: with 4
        // partitions and first = 1, the pair is 1 and 2, and 3 remains.
        for (; k + 1 < partitions; k += 2)
            multiplyAdd2 (sum.data(), input (k), partition (irSpectra, k), input (k + 1),
                          partition (irSpectra, k + 1), quads);
        if (k < partitions)
            multiplyAdd (sum.data(), input (k), partition (irSpectra, k), quads);
    }

    /** After a whole partition of input: the next one begins. */
    void advance() noexcept
    {
        // The slot moved to holds the oldest spectrum, which no product needs any more. The
        // finished partition becomes the first half of the window, the past that the next outputs
        // reach back into.
        current = (current + 1) % partitions;
        std::copy (window.begin() + size, window.end(), window.begin());
        std::fill (window.begin() + size, window.end(), 0.0f);
        fill = 0;
    }

    // result must be cleared because the tail's is read before its first new transform. sum can
    // stay, since it is rebuilt before its next use.
    void reset() noexcept
    {
        std::fill (inputSpectra.begin(), inputSpectra.end(), Quad{});
        std::fill (window.begin(), window.end(), 0.0f);
        std::fill (result.begin(), result.end(), 0.0f);
        current = 0;
        fill = 0;
    }

    // Members are initialised in the order declared, and the vectors' lengths depend on these
    // three, so they must stay first. The size + 1 bins are rounded up to whole blocks: 64 samples
    // give 65 bins, 17 blocks and 3 spare bins, which start at zero and remain zero in every
    // product.
    const int size, quads, partitions;
    kiss_fftr_cfg forward, inverse;
    std::vector<Quad> irSpectra, inputSpectra, sum;
    /** The last partition of input, then the current one (zero past fill). */
    std::vector<float> window;
    /** The last inverse transform; its second half is the valid output. */
    std::vector<float> result;
    // Interleaved scratch for both directions: products overwrite the input's bins once
    // transformWindow has copied them out.
    std::vector<kiss_fft_cpx> spectrum;
    /** The ring index of the current partition's input spectrum. */
    int current = 0;
    /** The samples of the current partition so far. */
    int fill = 0;
};

PartitionedConvolver::PartitionedConvolver (const float* ir, int irLength, int headPartition,
                                            int tailPartition)
    : length (std::max (1, irLength))
{
    const float none = 0.0f;
    // An empty response becomes one zero sample, so there is still a partition to run and the
    // output is silence. The local is enough, as Level copies the samples into its window.
    if (irLength < 1)
        ir = &none;
    // For 10000 samples with partitions of 64 and 1024, the head covers the first 1024 samples in
    // 16 partitions and the tail the other 8976 in 9.
    const bool split = tailPartition > headPartition && length > tailPartition;
    head = std::make_unique<Level> (ir, split ? tailPartition : length, headPartition);
    if (split)
        tail = std::make_unique<Level> (ir + tailPartition, length - tailPartition, tailPartition);
}

PartitionedConvolver::~PartitionedConvolver() = default;

void PartitionedConvolver::reset() noexcept
{
    head->reset();
    if (tail != nullptr)
        tail->reset();
}

void PartitionedConvolver::process (const float* in, float* out, int n) noexcept
{
    auto& h = *head;
    for (int done = 0; done < n;)
    {
        // A piece ends at the head's boundary at the latest: with 64 per partition, fill at 48 and
        // n = 100, the pieces are 16, 64 and 20. The tail's size is a larger power of two, so its
        // boundaries are head boundaries too.
        const int m = std::min (n - done, h.size - h.fill);
        // Both windows take the input before anything is written to out, which lets in and out be
        // the same buffer.
        std::copy (in + done, in + done + m, h.window.begin() + h.size + h.fill);
        if (tail != nullptr)
            std::copy (in + done, in + done + m, tail->window.begin() + tail->size + tail->fill);

        // Zero latency: the earlier partitions' products once per partition, the current
        // one's with every call.
        if (h.fill == 0)
        {
            // These products involve finished partitions only, so they hold until this one is
            // full. The loop below adds to sum without storing back, keeping it valid for further
            // calls.
            if (h.partitions > 1)
                h.accumulate (1);
            else
                std::fill (h.sum.begin(), h.sum.end(), Quad{});
        }
        auto* currentInput = h.input (0);
        // The window is zero past the newest sample. Convolution only looks back, so the outputs
        // up to that sample are already final; later ones are computed again with the next piece.
        h.transformWindow (currentInput);
        const Quad* first = h.partition (h.irSpectra, 0);
        auto* bins = reinterpret_cast<float*> (h.spectrum.data());
        for (int j = 0; j < h.quads; ++j)
        {
            const Quad xr = currentInput[2 * j], xi = currentInput[2 * j + 1], hr = first[2 * j],
                       hi = first[2 * j + 1];
            const Quad re = h.sum[(size_t)(2 * j)] + (xr * hr - xi * hi);
            const Quad im = h.sum[(size_t)(2 * j + 1)] + (xr * hi + xi * hr);
            const Quad lo = __builtin_shufflevector (re, im, 0, 4, 1, 5);
            const Quad hi2 = __builtin_shufflevector (re, im, 2, 6, 3, 7);
            std::memcpy (bins + 8 * j, &lo, sizeof (Quad));
            std::memcpy (bins + 8 * j + 4, &hi2, sizeof (Quad));
        }
        kiss_fftri (h.inverse, h.spectrum.data(), h.result.data());
        std::copy (h.result.begin() + h.size + h.fill, h.result.begin() + h.size + h.fill + m, out + done);

        if (tail != nullptr)
        {
            auto& t = *tail;
            // The tail's response starts t.size samples late, so what is due now depends on input
            // up to the previous tail partition, which the last inverse transform already covers.
            const float* late = t.result.data() + t.size + t.fill;
            for (int i = 0; i < m; ++i)
                out[done + i] += late[i];
            t.fill += m;
            if (t.fill == t.size)
            {
                // Runs after the old result has been read to its end, as inverseOf overwrites it.
                // advance comes last because accumulate finds the input spectra relative to
                // current.
                t.transformWindow (t.input (0));
                t.accumulate (0);
                t.inverseOf (t.sum.data());
                t.advance();
            }
        }
        h.fill += m;
        if (h.fill == h.size)
            h.advance();
        done += m;
    }
}
