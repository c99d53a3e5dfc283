/*
 * Runs the reverb and juce::Reverb side by side on two copies of one signal and compares the
 * results byte by byte. Both get the same calls in the same order and at the same sample
 * positions, which is essential: the combs and all-passes feed back, so a single call out of step
 * would change all the sound after it. Output replaces input in both buffers, and the comparison
 * waits until the whole signal has run.
 */
#include <gtest/gtest.h>

#include "effects/CombAllPassReverb.h"
#include "support/SignalTools.h"

#include <cstring>

using namespace gltest;

// The reverb's output is, bit for bit, juce::Reverb::processStereo's: at several rates and block
// sizes (one sample, a rest of fewer than four, longer than the shortest comb), through noise and
// a long quiet tail (the denormal guard), with records changed between blocks (the gains' and
// damping's glides, freeze on and off, a dry share) and a reset part way.
TEST (CombAllPassReverbTest, ComputesWhatJuceReverbComputes)
{
    using P = juce::Reverb::Parameters;
    // The fields are room size, damping, wet, dry, width and freeze. juce::Reverb freezes from 0.5
    // upward, so the third record freezes and the 0.4 in the fifth does not. The last record
    // returns to the first.
    const P records[] = {{0.5f, 0.5f, 1.0f, 0.0f, 0.5f, 0.0f},  {1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f},
                         {1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f},  {0.2f, 1.0f, 0.33f, 0.4f, 1.0f, 0.0f},
                         {0.8f, 0.3f, 0.7f, 0.25f, 0.6f, 0.4f}, {0.5f, 0.5f, 1.0f, 0.0f, 0.5f, 0.0f}};
    struct Case
    {
        double rate;
        int block;
        const char* name;
    };
    const Case cases[] = {{44100.0, 512, "44.1 kHz, 512"}, {44100.0, 1, "44.1 kHz, 1"},
                          {44100.0, 7, "44.1 kHz, 7"},     {44100.0, 4096, "44.1 kHz, 4096"},
                          {48000.0, 333, "48 kHz, 333"},   {96000.0, 64, "96 kHz, 64"},
                          {8000.0, 1000, "8 kHz, 1000"}};
    for (const auto& c : cases)
    {
        // Two seconds of noise and then two of silence, in which only the reverb's tail is left.
        const int noiseLength = 2 * (int)c.rate, length = 4 * (int)c.rate;
        auto signal = makeNoise (2, length, 11, 0.5f);
        signal.clear (noiseLength, length - noiseLength);
        auto expected = signal;

        CombAllPassReverb reverb;
        juce::Reverb reference;
        // Parameters come before the rate on both sides. juce::Reverb restarts its gain and
        // damping glides in setSampleRate(), so another order could start them from other values.
        reverb.setParameters (records[0]);
        reference.setParameters (records[0]);
        reverb.setSampleRate (c.rate);
        reference.setSampleRate (c.rate);

        const int recordPeriod = (int)(0.3 * c.rate), resetAt = (int)(1.2 * c.rate);
        int nextRecord = 0;
        bool resetDone = false;
        for (int start = 0; start < length; start += c.block)
        {
            // A record takes effect at the first block that starts at or after its time, one about
            // every 0.3 s. With blocks of 4096 at 44.1 kHz the second is due near sample 13230 and
            // comes in at 16384. All six fall within the noise.
            if (start >= nextRecord * recordPeriod && nextRecord < (int)std::size (records))
            {
                reverb.setParameters (records[nextRecord]);
                reference.setParameters (records[nextRecord]);
                ++nextRecord;
            }
            if (start >= resetAt && !resetDone)
            {
                reverb.reset();
                reference.reset();
                resetDone = true;
            }
            // The last block is cut to what is left of the signal, so block lengths that do not
            // divide it work too.
            const int n = juce::jmin (c.block, length - start);
            reverb.processStereo (signal.getWritePointer (0, start), signal.getWritePointer (1, start), n);
            reference.processStereo (expected.getWritePointer (0, start), expected.getWritePointer (1, start),
                                     n);
        }
        EXPECT_EQ (reverb.getParameters().roomSize, records[std::size (records) - 1].roomSize) << c.name;
        for (int ch = 0; ch < 2; ++ch)
        {
            int firstDifference = -1;
            // Comparing bytes is stricter than ==, which takes 0 and -0 as equal. The search stops
            // at the first difference and reports its sample, and -1 means there is none.
            for (int k = 0; k < length && firstDifference < 0; ++k)
                if (std::memcmp (signal.getReadPointer (ch) + k, expected.getReadPointer (ch) + k,
                                 sizeof (float)) != 0)
                    firstDifference = k;
            EXPECT_EQ (firstDifference, -1) << c.name << ", channel " << ch;
        }
        // Two silent outputs would match as well, so the reference has to be audible.
        EXPECT_GT (maxAbs (expected), 0.01f) << c.name << ": the reverb sounds";
    }
}
