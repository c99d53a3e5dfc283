/*
 * Treats the equaliser as a sum of parallel band-pass filters and compares its output, sample by
 * sample, with a reference filter built from the processor's own designBand. The fixture gives the
 * tests a prepared instance; setParam changes it, run sends one block through it and bandPassed
 * computes what a single band should add. Filter state carries over from block to block, so the
 * sample comparisons use the first block of a fresh instance. The remaining tests cover parameter
 * identity, re-preparation, mono input, low sample rates and edits made while audio runs.
 */
#include <gtest/gtest.h>

#include "effects/GraphicEQProcessor.h"
#include "support/ProcessorHarness.h"
#include "support/SignalTools.h"

using namespace gltest;

namespace
{
class GraphicEQTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        eq = prepared (graphicEQType);
        // A fatal failure here makes gtest skip the test body, so the tests can dereference eq
        // without checking it.
        ASSERT_NE (eq, nullptr);
    }

    static void setParam (InternalPlugin& p, int index, float value)
    {
        // The value has to be stored first: the notification below carries a fixed 0.0f, not the
        // new value.
        p.getControlParameter (index)->setPlainValue (value);
        p.parameterValueChanged (p.getControlParameter (index)->getParameterIndex(), 0.0f);
    }

    // Takes the buffer by value because processBlock works in place; the caller's input stays
    // intact and can feed a second instance.
    static juce::AudioBuffer<float> run (InternalPlugin& p, juce::AudioBuffer<float> b)
    {
        juce::MidiBuffer midi;
        p.processBlock (b, midi);
        return b;
    }

    /** input through one band-pass of band's design, channel 0. */
    static std::vector<float> bandPassed (const juce::AudioBuffer<float>& input, int band, float q)
    {
        // Starts with cleared state, so it matches only the first block of a freshly prepared
        // processor.
        juce::IIRFilter f;
        f.setCoefficients (
            GraphicEQProcessor::designBand (GraphicEQProcessor::bandFrequency (band, 31), q, rate));
        std::vector<float> out (input.getReadPointer (0), input.getReadPointer (0) + input.getNumSamples());
        f.processSamples (out.data(), (int)out.size());
        return out;
    }

    std::unique_ptr<InternalPlugin> eq;
};
} // namespace

TEST_F (GraphicEQTest, BandNamesIdsAndQ)
{
    EXPECT_EQ (eq->getName(), "Graphic Equalizer");
    EXPECT_EQ (eq->pluginType, graphicEQType);
    struct Case
    {
        int index;
        const char* id;
        const char* shown;
    };
    // Parameter index is band number plus 2: index 2 is band 0 and index 32 is band 30, the last
    // one.
    const Case cases[] = {{2, "Band20", "Freq 20"},
                          {3, "Band24", "Freq 24"},
                          {18, "Band706", "Freq 706"},
                          {30, "Band10249", "Freq 10249"},
                          {32, "Band16005", "Freq 16005"}};
    for (const auto& c : cases)
    {
        auto* p = eq->getControlParameter (c.index);
        ASSERT_NE (p, nullptr) << c.id;
        EXPECT_EQ (p->id, c.id);
        EXPECT_EQ (p->getName (64), c.shown);
        EXPECT_EQ (p->getPlainValue(), 0.0f) << c.id;
        // 0 dB sits at the middle of the normalised range although the gains run from -100 to 20
        // dB, so the mapping is not linear; a linear one would put it at 100 / 120 = 0.83.
        EXPECT_NEAR (p->getDefaultValue(), 0.5f, 1e-6f) << c.id;
    }
    EXPECT_EQ (eq->getControlParameter (33), nullptr) << "31 bands";
    auto* q = eq->getControlParameter (GraphicEQProcessor::qIndex);
    EXPECT_NEAR (q->getPlainValue(), 4.3189f, 1e-4f);
    EXPECT_FLOAT_EQ (q->getDefaultValue(), 0.41771287f);
}

TEST_F (GraphicEQTest, MutedBandsRemoveExactlyTheirShare)
{
    const auto input = makeNoise (2, blockSize, 21, 0.5f);
    for (int band : {0, 16, 30})
    {
        auto all = prepared (graphicEQType);
        auto without = prepared (graphicEQType);
        setParam (*without, GraphicEQProcessor::bandIndex + band, -100.0f);
        // Both instances get the same input and differ in one muted band, so subtracting the
        // outputs leaves just that band's contribution at 0 dB.
        const auto a = run (*all, input), b = run (*without, input);
        const auto share = bandPassed (input, band, 4.3189f);
        for (int k = 0; k < blockSize; ++k)
            ASSERT_NEAR (a.getSample (0, k) - b.getSample (0, k), share[(size_t)k], 1e-6f)
                << "band " << band << " sample " << k;
    }

    for (int band = 0; band < 31; ++band)
        setParam (*eq, GraphicEQProcessor::bandIndex + band, -100.0f);
    // The comparison is exact: -100 dB has to act as a gain of zero, since a true -100 dB gain of
    // 0.00001 would leave a residue.
    EXPECT_EQ (maxAbs (run (*eq, input)), 0.0f) << "every band muted";
}

TEST_F (GraphicEQTest, QRedesignsEveryBand)
{
    const auto input = makeNoise (2, blockSize, 4, 0.5f);
    // With the other 30 bands muted, the output is band 20 alone and can be compared directly with
    // one reference filter.
    for (int band = 0; band < 31; ++band)
        if (band != 20)
            setParam (*eq, GraphicEQProcessor::bandIndex + band, -100.0f);
    setParam (*eq, GraphicEQProcessor::qIndex, 1.0f);
    const auto out = run (*eq, input);
    const auto expected = bandPassed (input, 20, 1.0f);
    for (int k = 0; k < blockSize; ++k)
        ASSERT_NEAR (out.getSample (0, k), expected[(size_t)k], 1e-6f) << "sample " << k;
}

TEST_F (GraphicEQTest, PreparationKeepsTheStateAtTheSameRateOnly)
{
    struct Case
    {
        double rate;
        bool rings;
        const char* name;
    };
    // The second case only means something while 48000 differs from the fixture's rate.
    const Case cases[] = {{rate, true, "the same rate keeps the state"},
                          {48000.0, false, "a new rate resets it"}};
    for (const auto& c : cases)
    {
        auto p = prepared (graphicEQType);
        run (*p, makeNoise (2, blockSize, 8));
        prepare (*p, c.rate);
        // With silent input, sound can only come from filter state left by the noise block, so a
        // non-zero peak shows that the state survived prepare.
        const auto tail = run (*p, constantBuffer (2, blockSize, 0.0f));
        EXPECT_EQ (maxAbs (tail) > 0.0f, c.rings) << c.name;
    }
}

TEST_F (GraphicEQTest, MonoStaysMonoAndHighRatesStayBounded)
{
    const auto stereo = run (*eq, makeNoise (2, blockSize, 13));
    auto mono = prepared (graphicEQType);
    auto single = makeNoise (2, blockSize, 13);
    // The true argument keeps the existing content, so channel 0 still holds the same noise that
    // the stereo run received.
    single.setSize (1, blockSize, true);
    const auto out = run (*mono, single);
    ASSERT_EQ (out.getNumChannels(), 1);
    for (int k = 0; k < blockSize; ++k)
        ASSERT_EQ (out.getSample (0, k), stereo.getSample (0, k)) << "sample " << k;

    // Both rates put the top band, 16005 Hz, above half the sample rate: 11025 Hz and 16000 Hz.
    // The second misses it by only 5 Hz.
    for (double r : {22050.0, 32000.0})
    {
        clock.setDeviceRate (r);
        auto p = prepared (graphicEQType);
        prepare (*p, r);
        float peak = 0.0f;
        // One instance processes all 200 blocks, so a filter that slowly diverges has time to show
        // in the peak.
        for (int i = 0; i < 200; ++i)
            peak = juce::jmax (peak, maxAbs (run (*p, makeNoise (2, blockSize, i))));
        EXPECT_TRUE (std::isfinite (peak)) << r;
        EXPECT_LT (peak, 20.0f) << r;
    }
}

TEST_F (GraphicEQTest, BandChangesOnTheAudioThreadAllocateNothing)
{
    auto* band = eq->getControlParameter (GraphicEQProcessor::bandIndex + 5);
    auto* q = eq->getControlParameter (GraphicEQProcessor::qIndex);
    learnController (*eq, *band, 30);
    auto b = makeNoise (2, blockSize, 9);
    const float before = band->getPlainValue();
    runControllerSwing (*eq, b, 30, 16,
                        [&] (int i)
                        {
                            // Even and odd steps give different values, so Q really changes
                            // between consecutive calls.
                            q->setValue (i % 2 == 0 ? 0.3f : 0.6f); // every band redesigned on this thread
                            eq->parameterValueChanged (q->getParameterIndex(), 0.0f);
                        });
    // Guards against an empty pass: without a gain change the run would not have exercised the
    // band edit.
    EXPECT_NE (band->getPlainValue(), before) << "the learnt controller moved the band gain";
    EXPECT_TRUE (std::isfinite (b.getSample (0, blockSize - 1)));
}
