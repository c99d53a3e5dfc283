#pragma once

#include <memory>
#include <vector>

/** The convolution of one channel with a fixed impulse response (IR), without latency, in
    overlap-save partitions of two sizes: the IR's first tailPartition samples in partitions
    of headPartition (one transform pair of 2 * headPartition per head partition of input,
    the output of every sample computed as it arrives), the rest in partitions of
    tailPartition, whose transform pair runs once per tailPartition samples, when its input
    is complete (their output is due only tailPartition samples later). Spectra are kept four
    bins at a time as four real parts then four imaginary parts, so that the products over
    the partitions run four bins wide; the inverse transform's 1 / size is folded into the
    IR's spectra.

    The constructor allocates (any thread but the audio thread); process and reset allocate
    nothing (audio thread). */
class PartitionedConvolver
{
public:
    /** Prepares for ir[0 .. length) (length >= 1). headPartition and tailPartition are powers
        of two; when tailPartition <= headPartition, every partition has headPartition
        samples. */
    PartitionedConvolver (const float* ir, int length, int headPartition, int tailPartition);
    ~PartitionedConvolver();

    /** Writes the convolution of in[0 .. n) (continuing the previous calls) to out; in and out
        may be the same. Any n; n == headPartition at a partition boundary costs least. */
    void process (const float* in, float* out, int n) noexcept;

    /** Forgets all past input. */
    void reset() noexcept;

    /** The IR's length in samples. */
    int getLength() const noexcept { return length; }

    /** Four floats, the unit of the spectra's layout. */
    typedef float Quad __attribute__ ((vector_size (16)));

private:
    /** One size of partition: its transforms, the IR's spectra, the input's spectra of the
        last partitions (a ring), the last two partitions of input and the accumulated
        products. */
    struct Level;

    const int length;
    std::unique_ptr<Level> head, tail;

    PartitionedConvolver (const PartitionedConvolver&) = delete;
    PartitionedConvolver& operator= (const PartitionedConvolver&) = delete;
};
