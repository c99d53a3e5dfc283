// Filter processing cost, stereo 512-sample blocks: a 4-stage cascade against JUCE's IIR filter
// running the same coefficients, and a smoothed RBJ frequency glide as a fraction of real time.
#include "dsp_filters/Cascade.h"
#include "dsp_filters/RBJ.h"
#include "realtime/BlockLevels.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <chrono>
#include <memory>
#include <cmath>
#include <vector>

namespace
{
constexpr int blockSize = 512;
constexpr int numStages = 4;
constexpr double sampleRate = 44100.0;

// A linear congruential generator that relies on unsigned wrap-around and starts from 1, so every
// call returns the same samples. The top 24 bits are scaled to the range from -1 up to but not
// including 1: the first state, 1015568748, shifted right by 8 is 3967065, which gives about
// -0.527.
std::vector<double> makeNoise()
{
    std::vector<double> x (blockSize);
    unsigned state = 1u;
    for (auto& v : x)
    {
        state = state * 1664525u + 1013904223u;
        v = static_cast<double> (state >> 8) / static_cast<double> (1u << 24) * 2.0 - 1.0;
    }
    return x;
}

// An eighth-order low-pass-like cascade: four pole pairs at radius 0.9, zeros at -1.
struct FourStages
{
    // The layout works on the storage in entries and the cascade on that in stages, so both arrays
    // are declared before their users and the object must not be copied or moved.
    FourStages()
    {
        // The pole angles are 0.2, 0.4, 0.6 and 0.8 radians per sample, about 1.4 to 5.6 kHz at
        // 44.1 kHz. A radius below 1 keeps every stage stable, so the state can run on through any
        // number of blocks.
        for (int k = 0; k < numStages; ++k)
            layout.addConjugatePair (std::polar (0.9, 0.2 * (k + 1)), -1.0);
        // The normal point must be in place before setLayout, which derives the stages from the
        // finished layout.
        layout.setNormalPoint (0.0, 1.0);
        cascade.setLayout (layout);
    }

    std::array<Dsp::PoleZeroPair, numStages> entries{};
    // The size counts poles, not pairs: four entries of two poles each make 8.
    Dsp::LayoutBase layout{entries.data(), 2 * numStages};
    Dsp::CascadeStages<numStages> stages;
    Dsp::Cascade cascade{stages.getStages(), numStages};
};

// Form selects the state type and with it the recursion that process runs; the coefficients and
// the input are the same for each form, so the results compare directly.
template <class Form> void cascadeStereo (benchmark::State& state)
{
    FourStages f;
    // Each channel needs its own history. It is kept across iterations, so the blocks are filtered
    // as one continuous signal.
    typename Dsp::CascadeStages<numStages>::template State<Form> channelState[2];
    const auto input = makeNoise();
    std::vector<double> left (blockSize), right (blockSize);

    for (auto _ : state)
    {
        // Processing is in place, so the noise is copied afresh for each block; otherwise the
        // filter would be fed its own output again and again. The copy is part of the measured
        // time, as it is in the JUCE case.
        std::copy (input.begin(), input.end(), left.begin());
        std::copy (input.begin(), input.end(), right.begin());
        f.cascade.process (blockSize, left.data(), channelState[0]);
        f.cascade.process (blockSize, right.data(), channelState[1]);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    // An item is one sample of one channel, 1024 per iteration.
    state.SetItemsProcessed (state.iterations() * blockSize * 2);
}

void BM_Cascade4_DirectFormI (benchmark::State& state)
{
    cascadeStereo<Dsp::DirectFormI> (state);
}

void BM_Cascade4_DirectFormII (benchmark::State& state)
{
    cascadeStereo<Dsp::DirectFormII> (state);
}

// The JUCE counterpart of cascadeStereo: the same four stages, input and item count, with one
// filter object per stage and channel.
void BM_JuceIIR4 (benchmark::State& state)
{
    FourStages f;
    using Filter = juce::dsp::IIR::Filter<double>;
    std::array<std::array<Filter, numStages>, 2> filters;
    for (int k = 0; k < numStages; ++k)
    {
        const auto& s = f.cascade[k];
        // The coefficients are already divided by a0, hence the 1.0 in its place. The
        // reference-counted object is shared by both channels' filters, while each filter keeps
        // its own history.
        juce::dsp::IIR::Coefficients<double>::Ptr c = new juce::dsp::IIR::Coefficients<double> (
            s.getNormalisedB0(), s.getNormalisedB1(), s.getNormalisedB2(), 1.0, s.getNormalisedA1(),
            s.getNormalisedA2());
        for (auto& channel : filters)
            channel[static_cast<std::size_t> (k)].coefficients = c;
    }
    const auto input = makeNoise();
    juce::AudioBuffer<double> buffer (2, blockSize);

    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            buffer.copyFrom (ch, 0, input.data(), blockSize);
            // JUCE's IIR filter handles one channel, so each channel is wrapped as a block of its
            // own.
            auto block =
                juce::dsp::AudioBlock<double> (buffer).getSingleChannelBlock (static_cast<std::size_t> (ch));
            // The stages run in series, each replacing the block with its output for the next.
            // They are taken by reference, as a copy would lose the history at the end of the
            // block.
            for (auto& stage : filters[static_cast<std::size_t> (ch)])
                stage.process (juce::dsp::ProcessContextReplacing<double> (block));
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::DoNotOptimize (buffer.getReadPointer (1));
    }
    state.SetItemsProcessed (state.iterations() * blockSize * 2);
}

// A glide that never ends: every block changes the frequency, so every sample is redesigned.
void BM_SmoothedRBJGlide (benchmark::State& state)
{
    // The transition of 1024 samples is twice the block length, so the target changes again before
    // a glide can arrive.
    Dsp::SmoothedFilterDesign<Dsp::RBJ::Design::BandPass2, 2, Dsp::DirectFormI> filter (1024);
    filter.copyParamsFrom (nullptr);
    const auto input = makeNoise();
    std::vector<float> left (blockSize), right (blockSize);
    float* channels[] = {left.data(), right.data()};
    bool up = true;

    for (auto _ : state)
    {
        std::copy (input.begin(), input.end(), left.begin());
        std::copy (input.begin(), input.end(), right.begin());
        // Set before process, so that the block starts towards the new target: 4000 first, then
        // 500, and so on in turn.
        filter.setParamByIdent (Dsp::ParamIdent::Frequency, up ? 4000.0 : 500.0);
        up = !up;
        filter.process (blockSize, channels);
        benchmark::DoNotOptimize (left.data());
    }
    // Both channels play at once, so a stereo block counts once, as about 11.6 ms of audio.
    const double audioSeconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
    // kIsRate divides the audio seconds by the measured time and kInvert turns that over, giving
    // time per second of audio: 1000 blocks are about 11.6 s, so 0.58 s of work reads as 0.05.
    state.counters["realtime_fraction"] =
        benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // An item here is a stereo frame, not a single sample as in the cascade cases, so the items
    // per second of the two groups differ by a factor of two for equal work.
    state.SetItemsProcessed (state.iterations() * blockSize);
}

// The same filter, buffers and counters as the glide but with no parameter changed in the loop;
// the difference between the two cases is the cost of redesigning.
void BM_PlainRBJ (benchmark::State& state)
{
    Dsp::SmoothedFilterDesign<Dsp::RBJ::Design::BandPass2, 2, Dsp::DirectFormI> filter (1024);
    filter.copyParamsFrom (nullptr);
    const auto input = makeNoise();
    std::vector<float> left (blockSize), right (blockSize);
    float* channels[] = {left.data(), right.data()};

    for (auto _ : state)
    {
        std::copy (input.begin(), input.end(), left.begin());
        std::copy (input.begin(), input.end(), right.begin());
        filter.process (blockSize, channels);
        benchmark::DoNotOptimize (left.data());
    }
    const double audioSeconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
    state.counters["realtime_fraction"] =
        benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed (state.iterations() * blockSize);
}
// The plain RBJ biquad, stereo: one channel after the other (each recursion waits on its own
// previous sample) against both channels in one loop, timed on the same blocks with the order
// alternating. "ratio" = both-channel time / channel-by-channel time (goal: at most 0.6).
void BM_PlainBiquadBothChannelsToOneByOne (benchmark::State& state)
{
    using clock = std::chrono::steady_clock;
    Dsp::RBJ::Design::BandPass2 section;
    // The values are passed by position, with the sampling rate first, and must all be set before
    // setup computes the coefficients.
    Dsp::Params values;
    values[0] = sampleRate;
    values[1] = 2000.0;
    values[2] = 1.0;
    section.setup (values);
    using ChannelState = Dsp::BiquadBase::State<Dsp::DirectFormI>;
    // Each method carries its own pair of histories, so both filter the same continuous signal and
    // neither disturbs the other.
    ChannelState oneByOne[2], together[2];
    const auto input = makeNoise();
    std::vector<float> left (blockSize), right (blockSize);
    double oneByOneTime = 0, togetherTime = 0;
    bool oneByOneFirst = true;

    const auto fill = [&]
    {
        std::copy (input.begin(), input.end(), left.begin());
        std::copy (input.begin(), input.end(), right.begin());
    };
    const auto timeOneByOne = [&]
    {
        // Refilled before the clock starts, so copying is left out of both sums and both methods
        // start from the same input.
        fill();
        const auto start = clock::now();
        section.process (blockSize, left.data(), oneByOne[0]);
        section.process (blockSize, right.data(), oneByOne[1]);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        oneByOneTime += std::chrono::duration<double> (clock::now() - start).count();
    };
    const auto timeTogether = [&]
    {
        fill();
        const auto start = clock::now();
        // Both histories go in together, so one loop can advance the two independent recursions
        // side by side.
        section.processStereo (blockSize, left.data(), right.data(), together[0], together[1]);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        togetherTime += std::chrono::duration<double> (clock::now() - start).count();
    };

    // The library's own time for this case covers both methods and the copying; only the counters
    // below separate them.
    for (auto _ : state)
    {
        if (oneByOneFirst)
        {
            timeOneByOne();
            timeTogether();
        }
        else
        {
            timeTogether();
            timeOneByOne();
        }
        oneByOneFirst = !oneByOneFirst;
    }
    const double samples = static_cast<double> (state.iterations()) * blockSize;
    state.counters["ratio"] = togetherTime / oneByOneTime;
    state.counters["goal"] = 0.6;
    // Seconds per stereo frame, scaled to nanoseconds: 1000 iterations are 512000 frames, so 1.024
    // ms in total reads as 2 ns.
    state.counters["ns_per_frame_one_by_one"] = oneByOneTime / samples * 1e9;
    state.counters["ns_per_frame_together"] = togetherTime / samples * 1e9;
}
} // namespace

BENCHMARK (BM_PlainBiquadBothChannelsToOneByOne);
BENCHMARK (BM_JuceIIR4);
BENCHMARK (BM_Cascade4_DirectFormI);
BENCHMARK (BM_Cascade4_DirectFormII);
BENCHMARK (BM_SmoothedRBJGlide);
BENCHMARK (BM_PlainRBJ);

#include "dsp_filters/Bessel.h"
#include "dsp_filters/Butterworth.h"
#include "dsp_filters/ChebyshevI.h"
#include "dsp_filters/ChebyshevII.h"
#include "dsp_filters/Elliptic.h"
#include "dsp_filters/Legendre.h"

namespace
{
// A stereo glide at the family's largest order that never ends: every block moves the parameter
// `ident` between two values, so every sample is redesigned. realtime_fraction is the share of
// one core a 44.1 kHz stream takes (goal: at most 0.1).
template <class D> void poleGlide (benchmark::State& state, Dsp::ParamIdent ident, double from, double to)
{
    // Created once before the loop, so its construction is not timed.
    auto filter = std::make_unique<Dsp::SmoothedFilterDesign<D, 2, Dsp::DirectFormI>> (1024);
    filter->copyParamsFrom (nullptr);
    // Parameter 1 is taken to be the order, so a design used here must list its order right after
    // the sampling rate. It is set before the loop, which then moves only ident.
    filter->setParamByIdent (Dsp::ParamIdent::Order, filter->getParamInfo (1).getMax());
    const auto input = makeNoise();
    std::vector<float> left (blockSize), right (blockSize);
    float* channels[] = {left.data(), right.data()};
    bool up = true;
    for (auto _ : state)
    {
        std::copy (input.begin(), input.end(), left.begin());
        std::copy (input.begin(), input.end(), right.begin());
        filter->setParamByIdent (ident, up ? to : from);
        up = !up;
        filter->process (blockSize, channels);
        benchmark::DoNotOptimize (left.data());
    }
    // A NaN stays in the histories once there: a last block that is not finite means the case
    // timed NaN arithmetic.
    if (!(gl::allFinite (left.data(), blockSize) && gl::allFinite (right.data(), blockSize)))
        state.SkipWithError ("the output went non-finite");
    const double audioSeconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
    state.counters["realtime_fraction"] =
        benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Uses the same two frequencies as BM_SmoothedRBJGlide, so the costs can be set side by side.
template <class D> void frequencyGlide (benchmark::State& state)
{
    poleGlide<D> (state, Dsp::ParamIdent::Frequency, 500.0, 4000.0);
}

// Instantiated for shelf designs only, with the gain swinging between a cut and an equal boost.
template <class D> void gainGlide (benchmark::State& state)
{
    poleGlide<D> (state, Dsp::ParamIdent::Gain, -12.0, 12.0);
}

namespace B = Dsp::Butterworth::Design;
namespace C1 = Dsp::ChebyshevI::Design;
namespace C2 = Dsp::ChebyshevII::Design;
namespace E = Dsp::Elliptic::Design;
namespace Be = Dsp::Bessel::Design;
namespace L = Dsp::Legendre::Design;
} // namespace

// Name replaces the text the macro would take from the template expression, and the common
// "Glide/" prefix lets one benchmark filter select the whole group.
BENCHMARK (frequencyGlide<B::LowPass<50>>)->Name ("Glide/Frequency/Butterworth LowPass 50");
BENCHMARK (frequencyGlide<B::BandPass<50>>)->Name ("Glide/Frequency/Butterworth BandPass 50");
BENCHMARK (gainGlide<B::LowShelf<50>>)->Name ("Glide/Gain/Butterworth LowShelf 50");
BENCHMARK (gainGlide<B::BandShelf<50>>)->Name ("Glide/Gain/Butterworth BandShelf 50");
BENCHMARK (frequencyGlide<C1::LowPass<50>>)->Name ("Glide/Frequency/Chebyshev I LowPass 50");
BENCHMARK (frequencyGlide<C1::BandPass<50>>)->Name ("Glide/Frequency/Chebyshev I BandPass 50");
BENCHMARK (gainGlide<C1::LowShelf<50>>)->Name ("Glide/Gain/Chebyshev I LowShelf 50");
BENCHMARK (gainGlide<C1::BandShelf<50>>)->Name ("Glide/Gain/Chebyshev I BandShelf 50");
BENCHMARK (frequencyGlide<C2::LowPass<50>>)->Name ("Glide/Frequency/Chebyshev II LowPass 50");
BENCHMARK (frequencyGlide<C2::BandStop<50>>)->Name ("Glide/Frequency/Chebyshev II BandStop 50");
BENCHMARK (gainGlide<C2::LowShelf<50>>)->Name ("Glide/Gain/Chebyshev II LowShelf 50");
BENCHMARK (gainGlide<C2::BandShelf<50>>)->Name ("Glide/Gain/Chebyshev II BandShelf 50");
BENCHMARK (frequencyGlide<E::LowPass<50>>)->Name ("Glide/Frequency/Elliptic LowPass 50");
BENCHMARK (frequencyGlide<E::BandStop<50>>)->Name ("Glide/Frequency/Elliptic BandStop 50");
// The Bessel and Legendre cases use a template order of 25 where the other families use 50, so
// their fractions do not compare at equal order.
BENCHMARK (frequencyGlide<Be::LowPass<25>>)->Name ("Glide/Frequency/Bessel LowPass 25");
BENCHMARK (frequencyGlide<Be::BandPass<25>>)->Name ("Glide/Frequency/Bessel BandPass 25");
BENCHMARK (frequencyGlide<Be::LowShelf<25>>)->Name ("Glide/Frequency/Bessel LowShelf 25");
// The one design timed under both glides, which shows what moving the gain costs against moving
// the frequency.
BENCHMARK (gainGlide<Be::LowShelf<25>>)->Name ("Glide/Gain/Bessel LowShelf 25");
BENCHMARK (frequencyGlide<L::LowPass<25>>)->Name ("Glide/Frequency/Legendre LowPass 25");
BENCHMARK (frequencyGlide<L::BandStop<25>>)->Name ("Glide/Frequency/Legendre BandStop 25");
