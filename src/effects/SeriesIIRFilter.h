#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstddef>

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
