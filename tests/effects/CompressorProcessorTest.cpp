/*
 * Tests the compressor from its static formulas up to whole signals. The gain computer and soft
 * clip are checked as plain functions, then sines of known RMS level are run until the gain has
 * settled and the output level is compared with a value worked out by hand. Other tests cover
 * latency, bad input, the history for the display, saved state, the drawn gain curve and the
 * detector's equaliser. Many start from a new compressor, because the envelope, the gain ramps and
 * the look-ahead line keep their state between blocks.
 */
#include <gtest/gtest.h>

#include "effects/CompressorProcessor.h"
#include "support/ProcessorHarness.h"
#include "support/SignalTools.h"

#include <cmath>
#include <limits>

using namespace gltest;

namespace
{
using C = CompressorProcessor;

// Holds one prepared compressor. A test that needs a clean envelope replaces it, and then has to
// call prepare() and set the controls again.
class CompressorTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        comp = std::make_unique<C>();
        prepare (*comp);
    }

    /** The worked setting: 4:1 above -20 dB, detector equaliser off, a 250-sample window. */
    void workedSetting()
    {
        // The ratio control holds the slope r, the share of the overshoot that is removed: r = 1 -
        // 1/4 = 0.75 for 4:1.
        setPlain (*comp, C::ratioIndex, 0.75f);
        setPlain (*comp, C::thresholdIndex, -20.0f);
        setPlain (*comp, C::detectorEnabledIndex, 0.0f);
        setPlain (*comp, C::windowIndex, 250.0f);
    }

    /** The RMS in dB of channel 0 of the last of `blocks` blocks of an 882 Hz sine of the RMS level
        inputDb on channels 0 and 1 (and of sidechainDb on 2 and 3 when channels is 4). */
    double settledRmsDb (int blocks, double inputDb, int channels = 2, double sidechainDb = -100.0)
    {
        // A sine's peak is the square root of 2 times its RMS, so the level asked for is the level
        // the detector measures.
        const auto amplitude = [] (double db)
        { return (float)(std::sqrt (2.0) * std::pow (10.0, db / 20.0)); };
        juce::AudioBuffer<float> b (channels, blockSize);
        juce::MidiBuffer midi;
        double phase = 0.0;
        for (int k = 0; k < blocks; ++k)
        {
            // The phase runs on from block to block, so the tone has no clicks. At 44.1 kHz a
            // period of 882 Hz is 50 samples, and the window of 250 holds exactly five, which
            // keeps the measured RMS steady.
            for (int i = 0; i < blockSize; ++i, phase += 882.0 / rate)
            {
                const float s = (float)std::sin (juce::MathConstants<double>::twoPi * phase);
                for (int c = 0; c < channels; ++c)
                    b.setSample (c, i, s * amplitude (c < 2 ? inputDb : sidechainDb));
            }
            comp->processBlock (b, midi);
        }
        // Only the last block counts, so the caller has to ask for enough blocks to let the attack
        // and the gain ramps finish.
        return 20.0 * std::log10 (rms (b.getReadPointer (0), blockSize));
    }

    std::unique_ptr<C> comp;
};
} // namespace

TEST (CompressorGainComputer, ReductionPerMode)
{
    struct Case
    {
        int mode;
        double level, threshold, slope, expectedDb;
        const char* name;
    };
    // Worked by the rows: the compressor removes (level - T) x r, so 10 x 0.5 = 5. The gate
    // removes twice (T - level) x r below the threshold, 50 x 2 = 100. The expander gives the same
    // distance as a negative reduction, which is a boost, limited to 40 dB and dropped at -100 dB
    // so that silence is not raised.
    const Case cases[] = {
        {C::compressorMode, -5.0, -15.0, 0.5, 5.0, "compressor 2:1, 10 dB over"},
        {C::compressorMode, -5.0, -15.0, 1.0, 10.0, "compressor r 1 brings the level to T"},
        {C::compressorMode, -5.0, -15.0, 0.0, 0.0, "compressor r 0 leaves it"},
        {C::compressorMode, -25.0, -15.0, 0.5, 0.0, "compressor below T"},
        {C::gateMode, -25.0, -15.0, 0.5, 10.0, "gate 10 dB below, doubled slope"},
        {C::gateMode, -65.0, -15.0, 1.0, 100.0, "gate 50 dB below, r 1"},
        {C::gateMode, -5.0, -15.0, 1.0, 0.0, "gate above T"},
        {C::expanderMode, -45.0, -15.0, 1.0, -30.0, "expander 30 dB below"},
        {C::expanderMode, -75.0, -15.0, 1.0, -40.0, "expander 60 dB below, at most 40"},
        {C::expanderMode, -100.0, -15.0, 1.0, 0.0, "expander at -100 dB"},
        {7, -5.0, -15.0, 1.0, 0.0, "unknown mode"},
    };
    for (const auto& c : cases)
        EXPECT_NEAR (C::reductionDb (c.mode, c.level, c.threshold, c.slope), c.expectedDb, 1e-9) << c.name;
}

TEST (CompressorSoftClip, Curve)
{
    struct Case
    {
        float in, expected;
    };
    // The values fit 1.5x - 0.5x^3 with x first held to -1..1: 0.5 gives 0.75 - 0.0625 = 0.6875.
    // Without the limit 1.2 would give 0.936 and not 1.
    for (const auto& c :
         {Case{1.2f, 1.0f}, Case{0.5f, 0.6875f}, Case{-1.0f, -1.0f}, Case{-3.0f, -1.0f}, Case{0.0f, 0.0f}})
        EXPECT_NEAR (C::softClip (c.in), c.expected, 1e-6f) << "x = " << c.in;
}

TEST_F (CompressorTest, ParametersInInterfaceOrder)
{
    EXPECT_EQ (comp->getName(), "Compressor");
    EXPECT_EQ (comp->pluginType, compressorType);
    ASSERT_EQ (comp->getNumParams(), (int)C::numParameters);
    struct Case
    {
        int index;
        const char* id;
        float value;
    };
    // A null id leaves the name of that parameter unchecked and compares only its value.
    const Case cases[] = {{C::preGainIndex, "PreGain", 0.0f},
                          {C::thresholdIndex, "Threshold", -15.0f},
                          {C::ratioIndex, "Ratio", 0.5f},
                          {C::attackIndex, "Attack", 1.0f},
                          {C::releaseIndex, "Release", 10.0f},
                          {C::lookaheadIndex, "Lookahead", 0.0f},
                          {C::windowIndex, "Window", 256.0f},
                          {C::softClipIndex, "Soft Clip", 0.0f},
                          {C::detectorFreqIndex, "Freq", AutoFilterProcessor::initialFreq},
                          {C::detectorEnabledIndex, nullptr, 1.0f},
                          {C::mixIndex, nullptr, 1.0f}};
    for (const auto& c : cases)
    {
        auto* p = comp->getControlParameter (c.index);
        if (c.id != nullptr)
        {
            EXPECT_EQ (p->getParameterID(), c.id) << c.index;
        }
        EXPECT_NEAR (p->getPlainValue(), c.value, 1e-2f) << c.index;
    }
    // The threshold's travel is skewed: half way is -24 dB. The gain curve test uses that value to
    // put the corner in the middle.
    EXPECT_NEAR (comp->getControlParameter (C::thresholdIndex)->convertFrom0to1 (0.5f), -24.0f, 1e-3f);
    // The default value and the starting value differ: the control starts at 0, as the table
    // shows, but its default is 1.
    EXPECT_EQ (comp->getControlParameter (C::softClipIndex)->getDefaultValue(), 1.0f);
    EXPECT_EQ (comp->detector.getControlParameter (AutoFilterProcessor::lfoAmpIndex)->getValue(), 0.0f);

    // Set through the compressor's control and read from the detector's own parameter, to show
    // that both are one value.
    setPlain (*comp, C::detectorResIndex, 1.5f);
    EXPECT_EQ (plain (comp->detector, AutoFilterProcessor::resIndex), 1.5f) << "the proxy shares the value";
}

// A level of -10 dB is 10 dB over the threshold of -20. The slope of 0.75 removes 7.5 dB of that,
// which leaves -17.5.
TEST_F (CompressorTest, WorkedValueFourToOne)
{
    workedSetting();
    EXPECT_NEAR (settledRmsDb ((int)(0.5 * rate / blockSize) + 1, -10.0), -17.5, 0.1);
}

TEST_F (CompressorTest, SyncedAttackKeepsItsLengthBeyondTheControlsRange)
{
    // A loud tone after silence: the time to 90 % of the settled reduction follows the attack.
    const auto blocksToMostOfTheReduction = [this] (float bars)
    {
        // A new compressor for each length, so the second run does not start with the gain already
        // reduced by the first.
        C c;
        prepare (c);
        clock.setTransport (90.0, 4, 0.0, true);
        setPlain (c, C::ratioIndex, 0.75f);
        setPlain (c, C::thresholdIndex, -40.0f);
        setPlain (c, C::detectorEnabledIndex, 0.0f);
        auto* attack = c.getControlParameter (C::attackIndex);
        // Units come before the value, so that the number is taken as bars and not as
        // milliseconds.
        attack->setUnits ("meas");
        attack->setPlainValue (bars);
        juce::MidiBuffer midi;
        std::vector<double> levels;
        // Twelve seconds is nine times the longer attack of 1333 ms, so the last block can serve
        // as the settled level.
        const int blocks = (int)(12.0 * rate) / blockSize;
        for (int k = 0; k < blocks; ++k)
        {
            auto b = makeSine (2, blockSize, 882.0, rate, 0.5f);
            c.processBlock (b, midi);
            levels.push_back (20.0 * std::log10 (rms (b.getReadPointer (0), blockSize)));
        }
        // The levels are in dB and fall as the reduction builds up. The count starts at block 1
        // because the gains fade in from 0 during block 0, which would look like a very quiet
        // start.
        const double target = levels[1] + 0.9 * (levels.back() - levels[1]);
        int k = 1;
        while (k < blocks && levels[(size_t)k] > target)
            ++k;
        return k;
    };
    // 1/8 bar at 90 BPM is 333.3 ms, 1/2 bar 1333.3 ms (beyond the control's 500 ms).
    const int eighth = blocksToMostOfTheReduction (0.125f);
    const int half = blocksToMostOfTheReduction (0.5f);
    // Enough blocks for a ratio of whole counts to mean something. An attack held at the control's
    // 500 ms would give a ratio of only 1.5 and not 4.
    EXPECT_GT (eighth, 20);
    EXPECT_NEAR ((double)half / eighth, 4.0, 0.4) << eighth << " and " << half << " blocks";
}

TEST_F (CompressorTest, AutoMakeupRestoresTheInputLevel)
{
    struct Case
    {
        float preGain, postGain;
        const char* name;
    };
    // The output has to return to the input's -10 dB in both rows. In the second, the pre-gain of
    // 6 dB raises the detected level and is made up for as well, while a post gain of 12 dB that
    // was applied would show at once.
    for (const auto& c :
         {Case{0.0f, 0.0f, "reduction only"}, Case{6.0f, 12.0f, "pre gain too; post gain ignored"}})
    {
        comp = std::make_unique<C>();
        prepare (*comp);
        workedSetting();
        setPlain (*comp, C::autoMakeupIndex, 1.0f);
        setPlain (*comp, C::preGainIndex, c.preGain);
        setPlain (*comp, C::postGainIndex, c.postGain);
        // A ramp of a quarter of a second starts again whenever the block's target moves.
        EXPECT_NEAR (settledRmsDb ((int)(1.5 * rate / blockSize), -10.0), -10.0, 0.1) << c.name;
    }
}

// The sidechain at -10 dB is 10 dB over the threshold, so the main signal at -30 loses 7.5 dB and
// comes out at -37.5. With two channels the switch has no effect: the detector hears the main
// signal, which is below the threshold.
TEST_F (CompressorTest, SidechainDrivesTheGainOnlyWithFourChannels)
{
    workedSetting();
    setPlain (*comp, C::sidechainIndex, 1.0f);
    // A quiet main signal under a loud sidechain is reduced by the sidechain's overshoot.
    EXPECT_NEAR (settledRmsDb (60, -30.0, 4, -10.0), -37.5, 0.2);
    comp = std::make_unique<C>();
    prepare (*comp);
    workedSetting();
    setPlain (*comp, C::sidechainIndex, 1.0f);
    EXPECT_NEAR (settledRmsDb (60, -30.0, 2), -30.0, 0.1) << "two channels: no sidechain";
}

TEST_F (CompressorTest, LookaheadDelaysAndReportsLatency)
{
    // A slope of 0 removes nothing, so the impulse passes with its timing alone changed.
    setPlain (*comp, C::ratioIndex, 0.0f);
    setPlain (*comp, C::lookaheadIndex, 10.0f);
    // The new latency is reported through the message loop. At 44.1 kHz 10 ms is 441 samples.
    runMessageLoop (30);
    EXPECT_EQ (comp->getLatencySamples(), 441);

    juce::AudioBuffer<float> silence (4, blockSize);
    silence.clear();
    juce::MidiBuffer midi;
    comp->processBlock (silence, midi); // the pre and post gains fade in from 0
    auto input = makeImpulse (4, 4 * blockSize, 100, 0.5f);
    const auto out = processInBlocks (*comp, input);
    // Only the main pair is delayed, from 100 to 100 + 441 = 541. Channels 2 and 3 carry the
    // sidechain and keep their timing.
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ (firstNonZero (out.getReadPointer (c), out.getNumSamples()), c < 2 ? 541 : 100) << c;

    setPlain (*comp, C::lookaheadIndex, 0.0f);
    runMessageLoop (30);
    EXPECT_EQ (comp->getLatencySamples(), 0);
}

TEST_F (CompressorTest, NonFiniteInputGivesOneSilentBlock)
{
    workedSetting();
    // Builds up a working envelope first, so that there is a state the bad block could spoil.
    settledRmsDb (20, -10.0);
    juce::AudioBuffer<float> bad (2, blockSize);
    bad.clear();
    bad.setSample (0, 7, std::numeric_limits<float>::quiet_NaN());
    juce::MidiBuffer midi;
    comp->processBlock (bad, midi);
    // A single NaN in channel 0 silences the whole block on both channels. The check after it
    // shows that the NaN did not stay in the envelope or the window, where it would spoil every
    // later level.
    EXPECT_EQ (maxAbs (bad), 0.0f);
    EXPECT_NEAR (settledRmsDb (60, -10.0), -17.5, 0.1) << "compressed as before";
}

TEST_F (CompressorTest, HistoryOnlyWhilePlaying)
{
    struct Case
    {
        bool playing;
        int expected;
    };
    for (const auto& c : {Case{false, 0}, Case{true, 10}})
    {
        comp = std::make_unique<C>();
        clock.setTransport (120.0, 4, 0.0, c.playing);
        prepare (*comp);
        auto b = makeSine (2, 882 * 10, 441.0, rate, 0.5f);
        // 8820 samples in blocks of 441 are 20 blocks but give only 10 entries, one for each 882
        // samples. All three queues advance together, and a stopped transport adds nothing.
        processInBlocks (*comp, b, 441);
        for (auto* q : {&comp->detectorHistory, &comp->gainHistory, &comp->outputHistory})
            EXPECT_EQ (q->getNumReady(), c.expected) << "playing " << c.playing;
    }
}

TEST_F (CompressorTest, SceneLoadReshapesParameters)
{
    // An empty scene is enough to set the window's range, the attack's unit and the enabled
    // switch, none of which depend on the scene's content.
    comp->loadScene ({});
    auto* window = comp->getControlParameter (C::windowIndex)->getParamObject();
    ASSERT_NE (window, nullptr);
    const auto& r = window->getActiveSet().fullRange;
    EXPECT_EQ (r.start, 1.0f);
    EXPECT_EQ (r.end, 2000.0f);
    EXPECT_EQ (r.skew, 0.3f);
    EXPECT_EQ (comp->getControlParameter (C::attackIndex)->getUnits(), "ms");
    EXPECT_EQ (comp->enabledParam.getPlainValue(), 1.0f);
}

TEST_F (CompressorTest, EveryOptionRunsWithoutAllocating)
{
    struct Case
    {
        int mode, option;
        int channels;
        const char* name;
    };
    // An option of -1 switches nothing on and tests the mode alone.
    const Case cases[] = {{C::compressorMode, -1, 2, "compressor"},
                          {C::expanderMode, -1, 2, "expander"},
                          {C::gateMode, -1, 2, "gate"},
                          {C::compressorMode, C::autoMakeupIndex, 2, "auto make-up"},
                          {C::compressorMode, C::sidechainIndex, 4, "sidechain"},
                          {C::compressorMode, C::usePeakIndex, 1, "peak, mono"},
                          {C::compressorMode, C::autoReleaseIndex, 2, "auto release"},
                          {C::compressorMode, C::softClipIndex, 2, "soft clip"}};
    for (const auto& c : cases)
    {
        comp = std::make_unique<C>();
        // Mode and options are set before prepare(), so the guarded blocks start with the option
        // already in force and any allocation in them counts.
        comp->dynamicsMode = c.mode;
        setPlain (*comp, C::lookaheadIndex, 5.0f);
        if (c.option >= 0)
            setPlain (*comp, c.option, 1.0f);
        prepare (*comp);
        auto b = makeNoise (c.channels, blockSize, 3, 0.5f);
        runGuardedBlocks (*comp, b, 8);
        EXPECT_TRUE (std::isfinite (b.getSample (0, 0))) << c.name;
    }
}

TEST_F (CompressorTest, DetectorProxiesReachTheDetectorDesign)
{
    setPlain (*comp, C::detectorFreqIndex, 1234.0f);
    const auto* design = comp->detector.getDesign();
    const int i = design->findParamIndex (Dsp::ParamIdent::Frequency);
    // A missing parameter gives a negative index, which must not reach the array below.
    ASSERT_GE (i, 0);
    EXPECT_NEAR (design->getParams()[i], 1234.0, 1e-2);
}

TEST_F (CompressorTest, StateRoundTripRestoresTheControlsAndReshapes)
{
    struct Case
    {
        int index;
        float value;
    };
    const Case cases[] = {{C::thresholdIndex, -30.0f},     {C::ratioIndex, 0.8f},
                          {C::releaseIndex, 120.0f},       {C::windowIndex, 500.0f},
                          {C::detectorEnabledIndex, 0.0f}, {C::softClipIndex, 1.0f}};
    for (const auto& c : cases)
        setPlain (*comp, c.index, c.value);
    // The switch is saved as off on purpose: loading has to turn the compressor on again while the
    // other controls keep their saved values.
    comp->enabledParam.setPlainValue (0.0f);
    auto fresh = roundTrip (*comp);
    ASSERT_NE (fresh, nullptr);
    for (const auto& c : cases)
        EXPECT_NEAR (plain (*fresh, c.index), c.value, 1e-3f) << c.index;
    EXPECT_EQ (fresh->enabledParam.getPlainValue(), 1.0f) << "a loaded compressor is on";
    EXPECT_EQ (fresh->getControlParameter (C::windowIndex)->getParamObject()->getActiveSet().fullRange.end,
               2000.0f);
}

namespace
{
/** The coordinates a path passes through, in order: each element's end point, a quadratic's
    control point before its end. */
std::vector<juce::Point<float>> pointsOf (const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    // For a quadratic the first pair is the control point and the second the end; for a move or a
    // line the first pair is already the end. The gain curve is a start, a line, a quadratic and a
    // line, which makes five points.
    for (juce::Path::Iterator i (path); i.next();)
    {
        points.push_back ({i.x1, i.y1});
        if (i.elementType == juce::Path::Iterator::quadraticTo)
            points.push_back ({i.x2, i.y2});
    }
    return points;
}
} // namespace

TEST_F (CompressorTest, GainCurveFollowsThresholdRatioAndKnee)
{
    struct Case
    {
        float threshold, ratio, knee;
        std::array<juce::Point<float>, 5> expected; // start, knee start, control, knee end, end
        const char* name;
    };
    // The curve lives on a 1000 x 1000 field with y pointing down. A threshold of -24 dB is x =
    // 500, and beyond it the line rises by 1 - r: at r 0.5 it ends at 500 - 500 x 0.5 = 250. A
    // knee of 0.5 reaches 100 to either side, from 400 to 600, and is cut off at the field's
    // edges, as the last two rows show.
    const Case cases[] = {
        {-24.0f,
         0.5f,
         0.0f,
         {{{0, 1000}, {500, 500}, {500, 500}, {500, 500}, {1000, 250}}},
         "hard corner at mid travel"},
        {-24.0f,
         1.0f,
         0.5f,
         {{{0, 1000}, {400, 600}, {500, 500}, {600, 500}, {1000, 500}}},
         "r 1: flat above T"},
        {-24.0f,
         0.0f,
         0.5f,
         {{{0, 1000}, {400, 600}, {500, 500}, {600, 400}, {1000, 0}}},
         "r 0: the diagonal"},
        {-100.0f,
         0.5f,
         0.5f,
         {{{0, 1000}, {0, 1000}, {0, 1000}, {100, 950}, {1000, 500}}},
         "T at the bottom"},
        {0.0f, 0.5f, 0.5f, {{{0, 1000}, {900, 100}, {1000, 0}, {1000, 0}, {1000, 0}}}, "T at the top edge"},
    };
    for (const auto& c : cases)
    {
        setPlain (*comp, C::thresholdIndex, c.threshold);
        setPlain (*comp, C::ratioIndex, c.ratio);
        setPlain (*comp, C::kneeIndex, c.knee);
        const auto points = pointsOf (comp->getGainCurve());
        // The points are compared by index, so the count has to be right before the loop.
        ASSERT_EQ (points.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < points.size(); ++i)
        {
            // A position a hair under the exact value truncates one unit lower.
            EXPECT_NEAR (points[i].x, c.expected[i].x, 1.01f) << c.name << ", point " << i;
            EXPECT_NEAR (points[i].y, c.expected[i].y, 1.01f) << c.name << ", point " << i;
        }
    }
}

TEST_F (CompressorTest, GainCurveFollowsLinkedControlsAndLearntControllers)
{
    // A named link (as an owner's control) moves the value without the compressor's handler.
    MidiParam link ("Owner Threshold", *comp->getControlParameter (C::thresholdIndex));
    link.setPlainValue (-100.0f);
    // Point 1 is where the knee starts. At -100 dB it sits in the bottom left corner, which shows
    // that the curve reads the shared value afresh.
    EXPECT_EQ (pointsOf (comp->getGainCurve())[1], juce::Point<float> (0.0f, 1000.0f)) << "linked";

    auto* threshold = comp->getControlParameter (C::thresholdIndex);
    learnController (*comp, *threshold, 21);
    auto b = makeNoise (2, blockSize, 5, 0.25f);
    onAudioThread (
        [&]
        {
            juce::MidiBuffer midi;
            // The full value 127 takes the threshold to the top of its range, 0 dB. Adding the
            // event allocates, so it is done before the guard begins.
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 21, 127), 0);
            AllocationGuard guard;
            comp->processBlock (b, midi);
        });
    EXPECT_NEAR (threshold->getPlainValue(), 0.0f, 1e-3f);
    // The controller arrived on the audio thread; the message loop runs before the curve is read
    // again on this one.
    runMessageLoop (30);
    EXPECT_NEAR (pointsOf (comp->getGainCurve()).back().y, 0.0f, 1.01f) << "a threshold of 0 dB";
}

TEST_F (CompressorTest, SidechainShowsItsArrows)
{
    runMessageLoop (30);
    auto* sidechain = comp->getControlParameter (C::sidechainIndex);
    const auto* value = sidechain->getParamObject();
    ASSERT_NE (value, nullptr);
    EXPECT_TRUE (sidechain->tintWhenOff);
    EXPECT_EQ (value->icon.getFill().colour, juce::Colours::white);
    EXPECT_EQ (value->onIcon.getFill().colour, juce::Colours::purple);
    EXPECT_EQ (value->icon.getStrokeType().getStrokeThickness(), 2.0f);
    // The two icons are told apart by their shape: the arrow stays left of 14, and the one with
    // the branch reaches past 22.
    const auto off = value->icon.getPath().getBounds(), on = value->onIcon.getPath().getBounds();
    EXPECT_NEAR (off.getBottom(), 20.0f, 0.5f) << "the arrow points down the field";
    EXPECT_LT (off.getRight(), 14.0f);
    EXPECT_GT (on.getRight(), 22.0f) << "the branch on the right";
}

// The detector equaliser shapes only what the detector measures: the compressor gives what one
// with the equaliser off gives when a standalone AutoFilter of the same settings feeds its
// sidechain, for the designs it filters in one pass and for those it hands to the filter (a
// glide under way at every block while the LFO moves the cutoff), stereo and mono.
TEST_F (CompressorTest, DetectorEqualiserEqualsAFilteredSidechain)
{
    struct Case
    {
        int type;
        float lfoAmp;
        int channels;
        const char* name;
    };
    const Case cases[] = {{1, 0.0f, 2, "low pass"},         {2, 0.0f, 2, "high pass"},
                          {5, 0.0f, 2, "band stop"},        {1, 0.0f, 1, "low pass, mono"},
                          {1, 0.5f, 2, "low pass, LFO on"}, {6, 0.0f, 2, "low shelf"},
                          {9, 0.0f, 2, "all pass"}};
    // Tones in steps of 30 dB with a silence, over the first cutoff glide and well beyond it.
    const float amplitudes[] = {0.9f, 0.03f, 0.0f, 0.9f, 0.001f, 0.5f};
    const int blocksPerStep = 12;

    for (const auto& c : cases)
    {
        // Both compressors must have identical controls, since any difference in the output is to
        // be blamed on the detector's path alone.
        const auto settle = [&] (C& comp)
        {
            prepare (comp);
            setPlain (comp, C::ratioIndex, 0.75f);
            setPlain (comp, C::thresholdIndex, -30.0f);
            setPlain (comp, C::attackIndex, 2.0f);
            setPlain (comp, C::releaseIndex, 50.0f);
        };
        C withEqualiser, withSidechain;
        AutoFilterProcessor filter;
        settle (withEqualiser);
        settle (withSidechain);
        prepare (filter);
        withEqualiser.detector.createFilter (1, c.type);
        filter.createFilter (1, c.type);
        // One filter is set through the compressor's controls and the other directly, so the
        // comparison also covers the way those controls reach the detector.
        setPlain (withEqualiser, C::detectorFreqIndex, 1234.0f);
        setPlain (withEqualiser, C::detectorResIndex, 1.5f);
        setPlain (filter, AutoFilterProcessor::freqIndex, 1234.0f);
        setPlain (filter, AutoFilterProcessor::resIndex, 1.5f);
        for (auto* f : {&withEqualiser.detector, &filter})
            setPlain (*f, AutoFilterProcessor::lfoAmpIndex, c.lfoAmp);
        // The second compressor skips its own equaliser and listens to channels 2 and 3, where the
        // separately filtered signal is put.
        setPlain (withSidechain, C::detectorEnabledIndex, 0.0f);
        setPlain (withSidechain, C::sidechainIndex, 1.0f);

        juce::MidiBuffer midi;
        // A first silent block takes the pre-gain's ramp from 0, which the sidechain would take
        // after the filter.
        for (auto* p : std::initializer_list<juce::AudioProcessor*>{&withEqualiser, &withSidechain})
        {
            juce::AudioBuffer<float> silence (p == &withSidechain ? 4 : c.channels, blockSize);
            silence.clear();
            p->processBlock (silence, midi);
        }
        // The standalone filter takes a silent block too, so its glides and LFO stay in step with
        // the detector's.
        juce::AudioBuffer<float> silence (2, blockSize);
        silence.clear();
        filter.processMidiAndAutomation (blockSize, midi);
        filter.processBlock_internal (silence, midi);
        double phase = 0.0;
        float largest = 0.0f;
        for (int k = 0; k < blocksPerStep * (int)std::size (amplitudes); ++k)
        {
            juce::AudioBuffer<float> in (c.channels, blockSize), four (4, blockSize), detected (2, blockSize);
            for (int i = 0; i < blockSize; ++i, phase += 441.0 / rate)
            {
                const float a = amplitudes[(size_t)(k / blocksPerStep)];
                const auto s = (float)(a * std::sin (juce::MathConstants<double>::twoPi * phase));
                // A second tone at 1.37 times the frequency makes the two channels differ, so
                // mixing them up would show. For the mono case both channels carry the first tone
                // instead, as the single channel does.
                const auto t = (float)(a * std::sin (juce::MathConstants<double>::twoPi * 1.37 * phase));
                for (int ch = 0; ch < 2; ++ch)
                {
                    const float x = ch == 0 || c.channels == 1 ? s : t;
                    if (ch < c.channels)
                        in.setSample (ch, i, x);
                    four.setSample (ch, i, x);
                    detected.setSample (ch, i, x);
                }
            }
            // Automation is handled before each block is filtered, so the cutoff's glide and the
            // LFO move on once per block here as well.
            filter.processMidiAndAutomation (blockSize, midi);
            filter.processBlock_internal (detected, midi);
            for (int ch = 0; ch < 2; ++ch)
                four.copyFrom (ch + 2, 0, detected, ch, 0, blockSize);
            // Both calls overwrite their buffers, so the filtered copy has to be in channels 2 and
            // 3 beforehand. What is compared afterwards is the main signal, which was unfiltered
            // on the way in for both.
            withEqualiser.processBlock (in, midi);
            withSidechain.processBlock (four, midi);
            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    largest = std::max (largest, std::abs (in.getSample (ch, i) - four.getSample (ch, i)));
        }
        EXPECT_LT (largest, 1e-6f) << c.name;
    }
}
