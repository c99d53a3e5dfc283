#pragma once

#include "effects/ModulatedDelayLine.h"
#include "modulation/WaveGenerator.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

/** Measures of the effects that read a modulated delay line (flanger, vibrato, chorus).
    Everything runs on the test's thread. */
namespace gltest
{
/** The smallest and largest delay of each wet channel, and how the channels relate. */
struct DelaySwing
{
    double lowest[2]{1e30, 1e30};
    double highest[2]{-1e30, -1e30};
    /** Largest |dL + dR - 2 centre| (0 when the channels swing in opposite ways around the
        centre, the mean delay). */
    double largestMirrorError = 0.0;
    /** Largest |dL - dR| (0 when they swing together). */
    double largestDifference = 0.0;
};

/** Runs a slow ramp, the same in both channels, through p for length samples and reads the
    delay of each wet channel of line at every sample from skip on: a ramp delayed by d and
    read with linear interpolation is the ramp d samples lower. */
inline DelaySwing measureDelaySwing (juce::AudioProcessor& p, ModulatedDelayLine& line, int length, int skip)
{
    juce::AudioBuffer<float> input (2, length);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < length; ++k)
            input.setSample (c, k, (float)k / (float)length);

    std::vector<double> delays[2];
    processInBlocks (p, input, blockSize,
                     [&] (juce::AudioBuffer<float>& b, int start)
                     {
                         for (int k = 0; k < b.getNumSamples(); ++k)
                             for (int c = 0; c < 2; ++c)
                                 if (start + k >= skip)
                                     delays[c].push_back (start + k - (double)line.getWet (c)[k] * length);
                     });

    DelaySwing s;
    double sum = 0.0;
    for (int c = 0; c < 2; ++c)
        for (const double d : delays[c])
        {
            s.lowest[c] = juce::jmin (s.lowest[c], d);
            s.highest[c] = juce::jmax (s.highest[c], d);
            sum += d;
        }
    const double centre = sum / juce::jmax ((size_t)1, 2 * delays[0].size());
    for (size_t i = 0; i < delays[0].size(); ++i)
    {
        s.largestMirrorError =
            juce::jmax (s.largestMirrorError, std::abs (delays[0][i] + delays[1][i] - 2.0 * centre));
        s.largestDifference = juce::jmax (s.largestDifference, std::abs (delays[0][i] - delays[1][i]));
    }
    return s;
}

/** Runs blocks blocks of silence through p. */
inline void runSilence (juce::AudioProcessor& p, int blocks, int size = blockSize)
{
    processInBlocks (p, constantBuffer (2, blocks * size, 0.0f), size);
}

/** The length of p's feedback loop: an impulse goes in, and the distance from the first
    sample it moves in the output to the first sample its return moves is measured
    (-1 when nothing returns within expected + 4096 samples). */
inline int measureFeedbackLoop (juce::AudioProcessor& p, int expected)
{
    const int at = 2 * blockSize;
    const auto input = makeImpulse (2, at + expected + 4096, at, 1.0f);
    const auto out = processInBlocks (p, input);
    const float* o = out.getReadPointer (0);
    const int direct = firstNonZero (o + at, out.getNumSamples() - at, 1e-6f);
    const int from = at + direct + 64;
    const int back = firstNonZero (o + from, out.getNumSamples() - from, 1e-6f);
    return direct < 0 || back < 0 ? -1 : back + 64;
}

/** Runs a 440 Hz tone and then silence through a fresh Processor prepared for blocks of 8
    with a square LFO (setUp makes it one and sets its rate), and checks that each jump of
    the read position starts one correction on each wet channel of smootherOf (p), in the
    same block on both; silence gets none. */
template <typename Processor, typename SetUp, typename SmootherOf>
void expectOneCorrectionPerJump (SetUp&& setUp, SmootherOf&& smootherOf, juce::AudioPlayHead& head)
{
    for (const bool tone : {true, false})
    {
        const char* name = tone ? "tone" : "silence";
        Processor p;
        prepare (p, head, rate, 8);
        setUp (p);
        auto& smoother = smootherOf (p);
        const auto input =
            tone ? makeSines (2, (int)rate, {440.0}, rate, 0.5f) : constantBuffer (2, (int)rate, 0.0f);

        constexpr int warmUp = 256;
        int jumps = 0, mismatches = 0, most = 0;
        int episodes[2]{};
        bool running[2]{}, jumping = false;
        processInBlocks (
            p, input, 8,
            [&] (juce::AudioBuffer<float>& b, int start)
            {
                if (start < warmUp)
                    return; // the first blocks glide up to the centre delay
                const float* speed = p.lfo.outputBuffer.getReadPointer (0);
                for (int k = 0; k < b.getNumSamples(); ++k)
                {
                    // A jump may spread over neighbouring samples.
                    const bool spike = std::abs (speed[k] - 1.0f) > 20.0f;
                    if (spike && !jumping)
                        ++jumps;
                    jumping = spike;
                }
                const int counts[2] = {smoother.blepLeft.getNumBleps(), smoother.blepRight.getNumBleps()};
                for (int c = 0; c < 2; ++c)
                {
                    most = juce::jmax (most, counts[c]);
                    if (counts[c] > 0 && !running[c])
                        ++episodes[c];
                    running[c] = counts[c] > 0;
                }
                if (running[0] != running[1])
                    ++mismatches;
            });
        EXPECT_GE (jumps, 3) << name << ": the LFO jumps";
        EXPECT_EQ (episodes[0], tone ? jumps : 0) << name;
        EXPECT_EQ (episodes[1], tone ? jumps : 0) << name;
        EXPECT_EQ (mismatches, 0) << name << ": the corrections run in the same blocks";
        EXPECT_LE (most, 1) << name << ": one correction per jump";
    }
}
} // namespace gltest
