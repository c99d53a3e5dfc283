#include <gtest/gtest.h>

#include "effects/RingModProcessor.h"
#include "support/AllocationGuard.h"
#include "support/EffectSlotHarness.h"
#include "realtime/Decibels.h"
#include "support/SignalTools.h"

#include <cmath>
#include <vector>

using namespace gltest;
using R = RingModProcessor;

namespace
{
class RingModTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        ring = makeRing();
    }

    std::unique_ptr<RingModProcessor> makeRing()
    {
        auto r = std::make_unique<RingModProcessor>();
        prepare (*r);
        return r;
    }

    /** One block of b through r (MIDI-free). */
    static void run (RingModProcessor& r, juce::AudioBuffer<float>& b)
    {
        juce::MidiBuffer midi;
        r.processBlock (b, midi);
    }

    std::unique_ptr<RingModProcessor> ring;
};
} // namespace

TEST_F (RingModTest, ParametersAndSectionDefaults)
{
    EXPECT_EQ (ring->getName(), "RingMod");
    EXPECT_EQ (ring->pluginType, ringModType);
    ASSERT_EQ (ring->getNumParams(), (int)R::numParameters);
    EXPECT_EQ (ring->enabledParam.getPlainValue(), 0.0f) << "a new ring modulator starts disabled";

    struct Case
    {
        int index;
        const char* name;
        MidiParam* shared; // the parameter whose value it shares
        float value;       // NaN: the section's own, not checked
    };
    auto& f = ring->flanger;
    auto& ch = ring->chorus;
    auto& fi = ring->filter;
    auto& cr = ring->carrier;
    const Case cases[] = {
        {R::enabledIndex, "Enabled", &ring->enabledParam, 0.0f},
        {R::mixIndex, "Mix", &ring->mixParam, 100.0f},
        {R::freqIndex, "Freq", cr.getControlParameter (WaveGenProcessor::freqIndex), 1.0f},
        {R::warpIndex, "Warp", cr.getControlParameter (WaveGenProcessor::warpIndex), 0.0f},
        {R::phaseIndex, "Phase", cr.getControlParameter (WaveGenProcessor::phaseIndex), 0.0f},
        {R::toneIndex, "Tone", cr.getControlParameter (WaveGenProcessor::toneIndex), 0.0f},
        {R::depthIndex, "Depth", cr.getControlParameter (WaveGenProcessor::depthIndex), NAN},
        {R::flangerEnableIndex, "Flanger Enable", &f.enabledParam, 0.0f},
        {R::flangerMixIndex, "Flanger Mix", f.getControlParameter (FlangerProcessor::mixIndex), 100.0f},
        {R::flangerFreqIndex, "Flanger F", f.getControlParameter (FlangerProcessor::freqIndex), NAN},
        {R::flangerFeedbackIndex, "Flanger Feedback", f.getControlParameter (FlangerProcessor::feedbackIndex),
         10.0f},
        {R::chorusEnableIndex, "Chorus Enable", &ch.enabledParam, 0.0f},
        {R::chorusMixIndex, "Chorus Mix", ch.getControlParameter (ChorusProcessor::mixIndex), NAN},
        {R::chorusFreqIndex, "Chorus F", ch.getControlParameter (ChorusProcessor::freqIndex), NAN},
        {R::chorusDepthIndex, "Chorus Depth", ch.getControlParameter (ChorusProcessor::depthIndex), NAN},
        {R::filterEnableIndex, "Filter Enable", &fi.enabledParam, 0.0f},
        {R::filterMixIndex, "Filter Mix", fi.getControlParameter (AutoFilterProcessor::mixIndex), 100.0f},
        {R::filterFreqIndex, "Filter F", fi.getControlParameter (AutoFilterProcessor::freqIndex), NAN},
        {R::filterResIndex, "Filter Res", fi.getControlParameter (AutoFilterProcessor::resIndex), 1.2f}};
    for (const auto& c : cases)
    {
        auto* p = ring->getControlParameter (c.index);
        EXPECT_EQ (p->getName (64), c.name);
        EXPECT_EQ (p->getParamObject(), c.shared->getParamObject()) << c.name;
        if (!std::isnan (c.value))
        {
            EXPECT_NEAR (p->getPlainValue(), c.value, 1e-4f) << c.name;
        }
    }

    // The sections' own settings.
    EXPECT_NEAR (f.getControlParameter (FlangerProcessor::depthIndex)->getPlainValue(), 1.0225f, 1e-4f);
    EXPECT_FLOAT_EQ (f.getControlParameter (FlangerProcessor::spreadIndex)->getPlainValue(), 1.0f);
    EXPECT_FLOAT_EQ (ch.getControlParameter (ChorusProcessor::stereoIndex)->getPlainValue(), 1.0f);
    for (auto* freq : {f.getControlParameter (FlangerProcessor::freqIndex),
                       cr.getControlParameter (WaveGenProcessor::freqIndex)})
    {
        EXPECT_EQ (freq->getParamObject()->beatIndex.load(), (int)BeatQuantizations::straight);
        EXPECT_EQ (freq->getUnits(), "meas");
    }

    // The carrier: a stereo sine at unit amplitude with sharp edge corrections.
    const auto& carrierFreq =
        cr.getControlParameter (WaveGenProcessor::freqIndex)->getParamObject()->getActiveSet();
    EXPECT_FLOAT_EQ (carrierFreq.currentRange.start, 1.0f / 256.0f);
    EXPECT_FLOAT_EQ (carrierFreq.currentRange.end, 2.0f);
    EXPECT_NEAR (carrierFreq.currentRange.convertFrom0to1 (0.5f), 0.25f, 1e-3f);
    auto* amp = cr.getControlParameter (WaveGenProcessor::ampIndex);
    EXPECT_EQ (amp->getUnits(), "dB");
    EXPECT_FLOAT_EQ (amp->getPlainValue(), 0.0f);
    EXPECT_FLOAT_EQ (amp->getNormalisableRange().start, -80.0f);
    EXPECT_EQ (cr.waveGenerator.waveType, (int)WaveGenerator::sine);
    EXPECT_TRUE (cr.waveGenerator.stereo);
    EXPECT_EQ (cr.waveGenerator.blepMode, (int)WaveGenerator::mixHere);
    EXPECT_DOUBLE_EQ (cr.waveGenerator.blepOvertoneDepth, 8.0);
}

TEST_F (RingModTest, WithTheSectionsOffTheOutputIsInputTimesCarrier)
{
    const auto input = makeNoise (2, blockSize, 3, 0.8f);
    for (int block = 0; block < 4; ++block)
    {
        auto b = input;
        run (*ring, b);
        const auto& carrier = ring->carrier.outputBuffer;
        ASSERT_GE (carrier.getNumSamples(), blockSize);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (b.getSample (c, i), input.getSample (c, i) * carrier.getSample (c, i))
                    << "block " << block << ", channel " << c << ", sample " << i;
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (carrier.getSample (1, i), -carrier.getSample (0, i)) << "sample " << i;
        EXPECT_GT (carrier.getMagnitude (0, 0, blockSize), 0.0f) << "block " << block;
    }
}

TEST_F (RingModTest, ADcInputAt120BpmSwingsOppositeOnTheChannelsOnceEveryTwoSeconds)
{
    const int n = (int)(5.0 * rate);
    const auto out = processInBlocks (*ring, constantBuffer (2, n, 0.5f));
    const auto* left = out.getReadPointer (0);
    const auto* right = out.getReadPointer (1);
    float peak = 0.0f;
    std::vector<int> rising;
    for (int i = blockSize; i < n; ++i)
    {
        ASSERT_NEAR (right[i], -left[i], 1e-6f) << "sample " << i;
        peak = juce::jmax (peak, std::abs (left[i]));
        if (left[i - 1] < 0.0f && left[i] >= 0.0f)
            rising.push_back (i);
    }
    EXPECT_NEAR (peak, 0.5f * std::sqrt (0.5f), 2e-3f) << "0.5 times the carrier's -3 dB pan gain";
    ASSERT_GE (rising.size(), 2u);
    EXPECT_NEAR (rising[1] - rising[0], 2.0 * rate, 20.0) << "one measure per cycle at 120 BPM in 4/4";
}

TEST_F (RingModTest, OneSampleInSixteenReachesTheScope)
{
    struct Case
    {
        int samples;
        std::vector<int> sentIndexes;
        int phaseAfter;
    };
    const Case cases[] = {{100, {0, 16, 32, 48, 64, 80}, 4},
                          {100, {4, 20, 36, 52, 68, 84}, 8},
                          {7, {}, 15},
                          {1, {}, 0},
                          {40, {0, 16}, 8}};
    EXPECT_EQ (ring->scopePhase, 0);
    for (const auto& c : cases)
    {
        const auto phase = ring->scopePhase;
        auto b = makeNoise (2, c.samples, 5 + c.samples, 0.5f);
        run (*ring, b);
        const std::string name = std::to_string (c.samples) + " samples from phase " + std::to_string (phase);
        ASSERT_EQ (ring->scopeQueue.getNumReady(), (int)c.sentIndexes.size()) << name;
        std::vector<float> sent (c.sentIndexes.size());
        ring->scopeQueue.readFrom (sent.data(), (int)sent.size());
        for (size_t k = 0; k < sent.size(); ++k)
        {
            const int i = c.sentIndexes[k];
            EXPECT_EQ (sent[k], ring->carrier.outputBuffer.getSample (0, i) + b.getSample (0, i))
                << name << ", value " << k << ": carrier plus output at index " << i;
        }
        EXPECT_EQ (ring->scopePhase, c.phaseAfter) << name;
    }
}

TEST_F (RingModTest, EachSectionRunsThroughItsOwnFrameAndBlendsByItsOwnMix)
{
    struct Case
    {
        int enableIndex, mixIndex;
        const char* name;
    };
    const Case cases[] = {{R::flangerEnableIndex, R::flangerMixIndex, "flanger"},
                          {R::chorusEnableIndex, R::chorusMixIndex, "chorus"},
                          {R::filterEnableIndex, R::filterMixIndex, "filter"}};
    const auto input = makeNoise (2, blockSize, 11, 0.5f);
    const auto stripGain = (float)gl::decibelsToGain (-3.0);
    for (const auto& c : cases)
    {
        auto r = makeRing();
        auto plainProduct = makeRing();
        setPlain (*r, c.enableIndex, 1.0f);
        setPlain (*r, R::filterFreqIndex, 400.0f);
        // The section's channel strip (-3 dB per channel at centre pan) is reached within 100 ms.
        constexpr int blocks = 16, mixOff = 12;
        double difference = 0.0;
        for (int block = 0; block < blocks; ++block)
        {
            if (block == mixOff)
                setPlain (*r, c.mixIndex, 0.0f);
            auto a = input, b = input;
            run (*r, a);
            run (*plainProduct, b);
            double d = 0.0, fromStrip = 0.0;
            for (int i = 0; i < blockSize; ++i)
            {
                d = juce::jmax (d, (double)std::abs (a.getSample (0, i) - b.getSample (0, i)));
                fromStrip = juce::jmax (
                    fromStrip, (double)std::abs (a.getSample (0, i) - stripGain * b.getSample (0, i)));
            }
            if (block == mixOff - 1)
                difference = d;
            if (block == blocks - 1)
            {
                EXPECT_LT (fromStrip, 1e-6)
                    << c.name << " at a mix of 0 passes the product through its strip";
            }
        }
        EXPECT_GT (difference, 0.01) << c.name << " changes the product while on";
    }
}

TEST_F (RingModTest, AMonoBlockWritesChannelZeroFromAProductOnBothWorkChannels)
{
    // Input (x, -x) gives the work channels (x c, x c), which is what a mono block of x gives.
    auto mono = makeRing();
    auto stereo = makeRing();
    for (auto* r : {mono.get(), stereo.get()})
    {
        setPlain (*r, R::flangerEnableIndex, 1.0f);
        setPlain (*r, R::chorusEnableIndex, 1.0f);
    }
    const auto x = makeNoise (1, blockSize, 17, 0.5f);
    for (int block = 0; block < 4; ++block)
    {
        auto m = x;
        juce::AudioBuffer<float> s (2, blockSize);
        s.copyFrom (0, 0, x, 0, 0, blockSize);
        s.copyFrom (1, 0, x, 0, 0, blockSize);
        s.applyGain (1, 0, blockSize, -1.0f);
        run (*mono, m);
        run (*stereo, s);
        ASSERT_EQ (m.getNumChannels(), 1);
        for (int i = 0; i < blockSize; ++i)
            ASSERT_NEAR (m.getSample (0, i), s.getSample (0, i), 1e-6f)
                << "block " << block << ", sample " << i;
    }
}

TEST_F (RingModTest, SceneWithoutAFilterChildLeavesTheFilterAsItWas)
{
    setPlain (*ring, R::filterFreqIndex, 900.0f);
    setPlain (*ring, R::flangerFeedbackIndex, 30.0f);
    juce::ValueTree scene ("scene");
    ring->saveScene (scene);
    ASSERT_EQ (scene.getNumChildren(), 4);
    const char* order[] = {"AutoFilter", "Chorus", "Flanger", "LFO"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (scene.getChild (i).getType().toString(), order[i]);
    scene.removeChild (scene.getChildWithName ("AutoFilter"), nullptr);

    setPlain (*ring, R::filterFreqIndex, 2500.0f);
    setPlain (*ring, R::flangerFeedbackIndex, 5.0f);
    ring->loadScene (scene);
    EXPECT_NEAR (plain (*ring, R::filterFreqIndex), 2500.0f, 1e-2f) << "no child: the filter is kept";
    EXPECT_NEAR (plain (*ring, R::flangerFeedbackIndex), 30.0f, 1e-3f) << "the flanger is restored";
}

TEST_F (RingModTest, AStateRoundTripRestoresTheCarrierTheSectionsAndTheirRanges)
{
    setPlain (*ring, R::freqIndex, 0.5f);
    setPlain (*ring, R::flangerEnableIndex, 1.0f);
    setPlain (*ring, R::flangerFeedbackIndex, 40.0f);
    setPlain (*ring, R::chorusDepthIndex, 70.0f);
    setPlain (*ring, R::filterResIndex, 1.7f);
    ring->carrier.waveGenerator.setWaveType (WaveGenerator::triangle);
    // The flanger's rate leaves beat quantisation: its range becomes the unquantised one.
    auto* flangerFreq = ring->getControlParameter (R::flangerFreqIndex);
    const auto beatEnd = flangerFreq->getNormalisableRange().end;
    flangerFreq->getParamObject()->setBeatQuant (BeatQuantizations::none);
    ASSERT_NE (flangerFreq->getNormalisableRange().end, beatEnd);
    auto fresh = roundTrip (*ring);
    ASSERT_NE (fresh, nullptr);

    struct Case
    {
        int index;
        float value;
        const char* name;
    };
    const Case cases[] = {{R::freqIndex, 0.5f, "Freq"},
                          {R::flangerEnableIndex, 1.0f, "Flanger Enable"},
                          {R::flangerFeedbackIndex, 40.0f, "Flanger Feedback"},
                          {R::chorusDepthIndex, 70.0f, "Chorus Depth"},
                          {R::filterResIndex, 1.7f, "Filter Res"},
                          {R::chorusEnableIndex, 0.0f, "Chorus Enable"}};
    for (const auto& c : cases)
        EXPECT_NEAR (plain (*fresh, c.index), c.value, 1e-3f) << c.name;
    EXPECT_EQ (fresh->carrier.waveGenerator.waveType, (int)WaveGenerator::triangle);
    EXPECT_EQ (fresh->getControlParameter (R::flangerEnableIndex)->getParamObject(),
               fresh->flanger.enabledParam.getParamObject());

    for (const int index : {(int)R::flangerFreqIndex, (int)R::chorusFreqIndex})
    {
        const auto& saved = ring->getControlParameter (index)->getNormalisableRange();
        const auto& loaded = fresh->getControlParameter (index)->getNormalisableRange();
        EXPECT_FLOAT_EQ (loaded.start, saved.start) << index;
        EXPECT_FLOAT_EQ (loaded.end, saved.end) << index;
        EXPECT_EQ (fresh->getControlParameter (index)->getUnits(),
                   ring->getControlParameter (index)->getUnits());
    }
    EXPECT_EQ (fresh->getControlParameter (R::flangerFreqIndex)->getParamObject()->quantizeType.load(),
               (int)UnQ)
        << "the loaded mode";
}

TEST_F (RingModTest, BlocksWithEverySectionOnAllocateNothingWhileALearntControllerMovesTheFreq)
{
    for (const int index : {(int)R::flangerEnableIndex, (int)R::chorusEnableIndex, (int)R::filterEnableIndex})
        setPlain (*ring, index, 1.0f);
    auto* freq = ring->getControlParameter (R::freqIndex);
    learnController (*ring, *freq, 33);
    const double deltaBefore = ring->carrier.waveGenerator.angleDelta;
    auto b = makeNoise (2, blockSize, 9, 0.5f);
    runControllerSwing (*ring, b, 33);
    EXPECT_NE (ring->carrier.waveGenerator.angleDelta, deltaBefore) << "the controller retuned the carrier";
    EXPECT_TRUE (std::isfinite (maxAbs (b)));
}
