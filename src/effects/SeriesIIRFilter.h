#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstddef>
#include <type_traits>

/** juce::IIRFilter whose coefficients and state can be taken out for a run of several filters in
    series through one loop, each step computed as juce::IIRFilter::processSamples computes it
    (the same operations in the same order, so the same output), the interleaved chains keeping the
    processor busy where one filter alone waits on its own recursion.

    setCoefficients and reset stay as juce::IIRFilter has them (any thread, under its spin lock);
    take and give back belong to the audio thread. */
class SeriesIIRFilter : public juce::IIRFilter
{
public:
    /** A filter's coefficients and state, held by the loop. */
    struct Section
    {
        float c[5];
        float s1, s2;

        /** One sample through the section. */
        float process (float in) noexcept
        {
            const float out = c[0] * in + s1;
            s1 = c[1] * in - c[3] * out + s2;
            s2 = c[2] * in - c[4] * out;
            return out;
        }
    };

    /** Copies coefficients and state into s; false (s untouched) while another thread holds the
        filter's lock or no coefficients are set. */
    bool take (Section& s) noexcept
    {
        const juce::SpinLock::ScopedTryLockType lock (processLock);
        if (!lock.isLocked() || !active)
            return false;
        for (int k = 0; k < 5; ++k)
            s.c[k] = coefficients.coefficients[k];
        s.s1 = v1;
        s.s2 = v2;
        return true;
    }

    /** Stores the state s reached, flushed to zero as processSamples flushes it. */
    void giveBack (const Section& s) noexcept
    {
        float a = s.s1, b = s.s2;
        JUCE_SNAP_TO_ZERO (a);
        JUCE_SNAP_TO_ZERO (b);
        v1 = a;
        v2 = b;
    }

    /** Runs data (n samples of each of channels channels) through filters[0][c] to
        filters[bands - 1][c] in series, all in one loop, when every filter can be taken; else
        through each filter's processSamples in turn. Audio thread. */
    template <std::size_t bands, std::size_t maxChannels>
    static void processSeries (std::array<std::array<SeriesIIRFilter, maxChannels>, bands>& filters,
                               float* const* data, int channels, int n) noexcept
    {
        std::array<std::array<Section, maxChannels>, bands> sections;
        bool all = channels >= 1 && channels <= (int)maxChannels;
        for (std::size_t b = 0; b < bands && all; ++b)
            for (int c = 0; c < channels && all; ++c)
                all = filters[b][(size_t)c].take (sections[b][(size_t)c]);
        if (!all)
        {
            for (int c = 0; c < channels; ++c)
                for (auto& band : filters)
                    band[(size_t)c].processSamples (data[c], n);
            return;
        }
        if constexpr (bands == 4 && maxChannels >= 2)
            if (channels == 2)
            {
                runSkewed (sections, data, n);
                for (std::size_t b = 0; b < bands; ++b)
                    for (int c = 0; c < channels; ++c)
                        filters[b][(size_t)c].giveBack (sections[b][(size_t)c]);
                return;
            }
        if (channels == 2 && maxChannels >= 2)
            run<2> (sections, data, n);
        else
            for (int c = 0; c < channels; ++c)
                run<1> (sections, data + c, n, (std::size_t)c);
        for (std::size_t b = 0; b < bands; ++b)
            for (int c = 0; c < channels; ++c)
                filters[b][(size_t)c].giveBack (sections[b][(size_t)c]);
    }

private:
    /** Four filters in series on both channels: per channel the filters lie in the lanes of one
        register, lane b working on the sample b steps behind lane 0, so that the four recursions
        run side by side; each lane does Section::process's operations in their order. */
    template <std::size_t maxChannels>
    static void runSkewed (std::array<std::array<Section, maxChannels>, 4>& sections, float* const* data,
                           int n) noexcept
    {
        typedef float Four __attribute__ ((vector_size (16)));
        typedef int Ints __attribute__ ((vector_size (16)));
        Four c[2][5], s1[2], s2[2], out[2]{};
        for (int ch = 0; ch < 2; ++ch)
            for (int b = 0; b < 4; ++b)
            {
                const auto& section = sections[(size_t)b][(size_t)ch];
                for (int k = 0; k < 5; ++k)
                    c[ch][k][b] = section.c[k];
                s1[ch][b] = section.s1;
                s2[ch][b] = section.s2;
            }
        // One step of all four lanes; where active is false a lane keeps its state.
        auto step = [&] (int ch, float x, auto active) noexcept
        {
            const Four in = __builtin_shufflevector (out[ch], Four{x, x, x, x}, 4, 0, 1, 2);
            const Four o = c[ch][0] * in + s1[ch];
            const Four next1 = c[ch][1] * in - c[ch][3] * o + s2[ch];
            const Four next2 = c[ch][2] * in - c[ch][4] * o;
            if constexpr (std::is_same_v<decltype (active), Ints>)
            {
                out[ch] = active ? o : out[ch];
                s1[ch] = active ? next1 : s1[ch];
                s2[ch] = active ? next2 : s2[ch];
            }
            else
            {
                out[ch] = o;
                s1[ch] = next1;
                s2[ch] = next2;
            }
        };
        const Ints lane = {0, 1, 2, 3};
        for (int t = 0; t < n + 3; ++t)
        {
            if (t < 3 || t >= n)
            {
                const Ints sample = t - lane;
                const Ints active = (sample >= 0) & (sample < n);
                for (int ch = 0; ch < 2; ++ch)
                    step (ch, t < n ? data[ch][t] : 0.0f, active);
            }
            else
                for (int ch = 0; ch < 2; ++ch)
                    step (ch, data[ch][t], true);
            if (t >= 3)
                for (int ch = 0; ch < 2; ++ch)
                    data[ch][t - 3] = out[ch][3];
        }
        for (int ch = 0; ch < 2; ++ch)
            for (int b = 0; b < 4; ++b)
            {
                auto& section = sections[(size_t)b][(size_t)ch];
                section.s1 = s1[ch][b];
                section.s2 = s2[ch][b];
            }
    }

    template <int runChannels, std::size_t bands, std::size_t maxChannels>
    static void run (std::array<std::array<Section, maxChannels>, bands>& sections, float* const* data, int n,
                     std::size_t firstChannel = 0) noexcept
    {
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < runChannels; ++c)
            {
                float x = data[c][i];
                for (auto& band : sections)
                    x = band[firstChannel + (size_t)c].process (x);
                data[c][i] = x;
            }
    }
};
