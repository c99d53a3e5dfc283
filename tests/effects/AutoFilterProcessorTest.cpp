/*
 * Checks AutoFilterProcessor from its pure cutoff formula up to blocks running against concurrent
 * filter changes. Parameters and createFilter act on the processor, processBlock carries
 * modulation into the current design, and the tests read the result back through getDesign or
 * measure it in the audio. The fixture supplies a prepared filter, which some tests replace with a
 * new one for each case so that nothing carries over. Change messages arrive through the message
 * loop, so it has to run before they are counted.
 */
#include <gtest/gtest.h>

#include "effects/AutoFilterProcessor.h"
#include "globals/globals.h"
#include "support/ProcessorHarness.h"
#include "support/SignalTools.h"

#include <atomic>
#include <complex>
#include <limits>
#include <thread>

using namespace gltest;

namespace
{
/** Counts the change messages of one broadcaster. */
struct ChangeCounter : juce::ChangeListener
{
    // Registers with the broadcaster and keeps a reference to it, so the broadcaster must outlive
    // the counter.
    explicit ChangeCounter (juce::ChangeBroadcaster& b) : broadcaster (b)
    {
        broadcaster.addChangeListener (this);
    }
    ~ChangeCounter() override { broadcaster.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    /** Delivers what is pending and returns the count so far. */
    int delivered()
    {
        // JUCE delivers asynchronous change messages from the message loop and merges those still
        // pending, so the count is of deliveries, not of send calls.
        runMessageLoop (30);
        return count;
    }
    juce::ChangeBroadcaster& broadcaster;
    int count = 0;
};

class AutoFilterTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first because the filter is built and prepared in its
        // environment.
        ProcessorTest::SetUp();
        filter = std::make_unique<AutoFilterProcessor>();
        prepare (*filter);
    }

    // Looks a value up by its identifier, since its position differs between designs. Returns -1
    // when the current design has no such parameter; the tests use 1 for the cutoff and 2 for Q.
    double designValue (int id)
    {
        const auto* d = filter->getDesign();
        const int i = d->findParamIndex ((Dsp::ParamIdent)id);
        return i >= 0 ? d->getParams()[i] : -1.0;
    }

    // Advances the filter when only its state matters. The buffer is processed in place, so from
    // the second block on the input is the previous output.
    void runBlocks (int blocks)
    {
        juce::MidiBuffer midi;
        auto b = makeNoise (2, blockSize, 4, 0.1f);
        for (int i = 0; i < blocks; ++i)
            filter->processBlock (b, midi);
    }

    std::unique_ptr<AutoFilterProcessor> filter;
};
} // namespace

TEST_F (AutoFilterTest, ConstructionState)
{
    EXPECT_EQ (filter->getName(), "AutoFilter");
    EXPECT_EQ (filter->pluginType, autoFilterType);
    EXPECT_EQ (filter->filterType.load(), 1);
    EXPECT_EQ (filter->getDesign()->getName(), "RBJ Low Pass");
    EXPECT_NEAR (designValue (1), AutoFilterProcessor::initialFreq, 1e-2);
    EXPECT_NEAR (designValue (2), 1.0, 1e-9) << "Q bound to the plain \"Res\"";
    EXPECT_EQ (filter->lfo.waveGenerator.waveType, (int)WaveGenerator::sine);
    struct Case
    {
        int index;
        const char* name;
        float defaultPosition;
    };
    // A defaultPosition of -1 marks a parameter whose default is not checked here.
    const Case cases[] = {{AutoFilterProcessor::freqIndex, "Freq", 0.5f},
                          {AutoFilterProcessor::resIndex, "Res", 0.5f},
                          {AutoFilterProcessor::lfoFreqIndex, "LFO Freq", -1},
                          {AutoFilterProcessor::lfoAmpIndex, "LFO %", -1},
                          {AutoFilterProcessor::lfoWarpIndex, "Warp", 0.5f},
                          {AutoFilterProcessor::lfoPhaseIndex, "Phase", 0.5f}};
    for (const auto& c : cases)
    {
        auto* p = filter->getControlParameter (c.index);
        EXPECT_EQ (p->getName (64), c.name);
        if (c.defaultPosition >= 0.0f)
        {
            EXPECT_NEAR (p->getDefaultValue(), c.defaultPosition, 1e-6f) << c.name;
        }
    }
    // Both links must lead to the same parameter object, so that a change made through the filter
    // is a change to the LFO's own amplitude.
    EXPECT_EQ (filter->getControlParameter (AutoFilterProcessor::lfoAmpIndex)->getParamObject(),
               filter->lfo.getControlParameter (WaveGenProcessor::ampIndex)->getParamObject());
}

TEST_F (AutoFilterTest, CutoffFromLfoFreqAndOffset)
{
    const float p1000 = AudioSpectrumRange.convertTo0to1 (1000.0f);
    struct Case
    {
        double lfoValue;
        float amount, position, offset;
        float expected;
        const char* name;
    };
    // A position x stands for 20 * 10^(3x) Hz, so 0.5 gives 632.456 Hz. Half depth at full swing
    // adds 0.15 to the position, about 1782 Hz at 0.65. An offset of 0.4 adds 0.2, about 2518 Hz
    // at 0.7. Sums outside 0 to 1 end at 20 or 20000 Hz.
    const Case cases[] = {
        {0.7, 0.0f, p1000, 0.0f, 1000.0f, "no depth, no offset: the \"Freq\" value"},
        {0.0, 1.0f, 0.5f, 0.0f, 632.456f, "mid travel"},
        {1.0, 1.0f, 0.9f, 1.0f, 20000.0f, "above the range"},
        {-1.0, 1.0f, 0.1f, -1.0f, 20.0f, "below the range"},
        {1.0, 0.5f, 0.5f, 0.0f, 20.0f * std::pow (10.0f, 3.0f * 0.65f), "half depth, full swing"},
        {0.0, 0.0f, 0.5f, 0.4f, 20.0f * std::pow (10.0f, 3.0f * 0.7f), "offset counts half"},
        {0.0, 0.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f, 632.456f, "a NaN position is mid travel"},
    };
    // The tolerance is relative, one part in ten thousand, because the expected cutoffs span three
    // decades.
    for (const auto& c : cases)
        EXPECT_NEAR (AutoFilterProcessor::cutoffFor (c.lfoValue, c.amount, c.position, c.offset), c.expected,
                     c.expected * 1e-4f)
            << c.name;
}

TEST_F (AutoFilterTest, CreateFilterChoosesCarriesOverAndRebinds)
{
    struct Case
    {
        int family, type;
        const char* design;
        bool bindsQ;
    };
    // Pairs without a design of their own, such as family 5 with type 6 or the families 0 and 9,
    // fall back to the RBJ low-pass. filterType still keeps the number that was asked for.
    const Case cases[] = {
        {1, 4, "RBJ Band Pass 2", false},  {2, 3, "RBJ Low Pass", true},
        {5, 6, "RBJ Low Pass", true},      {8, 3, "RBJ Low Pass", true},
        {0, 1, "RBJ Low Pass", true},      {9, 1, "RBJ Low Pass", true},
        {6, 6, "Bessel Low Shelf", false}, {2, 1, "Butterworth Low Pass", false},
    };
    for (const auto& c : cases)
    {
        filter = std::make_unique<AutoFilterProcessor>();
        const auto name = juce::String (c.family) + ", " + juce::String (c.type);
        filter->getControlParameter (AutoFilterProcessor::freqIndex)->setPlainValue (1234.0f);
        filter->getControlParameter (AutoFilterProcessor::resIndex)->setPlainValue (1.5f);
        // Makes the later Q check meaningful: moving "Res" sets Q to a mapped value away from 1.5,
        // so finding exactly 1.5 afterwards must be the work of createFilter.
        ASSERT_GT (std::abs (designValue (2) - 1.5), 0.01)
            << name << ": \"Res\" reached Q through the mapping";
        ChangeCounter changes (*filter);
        // Flushes the messages left by construction and the parameter changes, so that the count
        // afterwards belongs to createFilter alone.
        changes.delivered();
        changes.count = 0;

        filter->createFilter (c.family, c.type);
        EXPECT_EQ (filter->filterType.load(), c.type) << name;
        EXPECT_EQ (filter->getDesign()->getName(), c.design) << name;
        EXPECT_NEAR (designValue (1), 1234.0, 1e-2) << name << ": the cutoff";
        if (c.bindsQ)
        {
            EXPECT_NEAR (designValue (2), 1.5, 1e-6) << name << ": Q takes the plain \"Res\"";
        }
        EXPECT_EQ (changes.delivered(), 1) << name;
    }

    // The previous counter has gone out of scope by now, so replacing the filter it listened to
    // leaves no dangling reference.
    filter = std::make_unique<AutoFilterProcessor>();
    filter->createFilter (8, 1);
    const auto* d = filter->getDesign();
    const auto defaults = d->defaultParams();
    for (int i = 1; i < d->getNumParams(); ++i)
        EXPECT_EQ (d->getParams()[i], defaults[i]) << "a custom design binds nothing, position " << i;
}

TEST_F (AutoFilterTest, LowPassMatchesItsDesignOnceTheGlideHasEnded)
{
    // With the LFO depth at zero the cutoff stays still, which a comparison with one fixed
    // response needs.
    filter->getControlParameter (AutoFilterProcessor::lfoAmpIndex)->setPlainValue (0.0f);
    filter->getControlParameter (AutoFilterProcessor::freqIndex)->setPlainValue (1000.0f);
    juce::MidiBuffer midi;
    auto through = [&] (juce::AudioBuffer<float>& b) { filter->processBlock (b, midi); };
    // This first measurement also gives the cutoff time to glide to 1000 Hz. The loop below reads
    // the design's response before it runs any audio, so the glide must have ended by then.
    EXPECT_LT (settledGainDb (through, 5000.0, rate), -20.0);

    for (const double f :
         {30.0, 100.0, 300.0, 600.0, 900.0, 1000.0, 1200.0, 2000.0, 3000.0, 5000.0, 8000.0, 12000.0})
    {
        // The response takes frequency as a fraction of the sample rate. The floor of -400 dB
        // keeps a zero magnitude from becoming minus infinity.
        const double designed =
            juce::Decibels::gainToDecibels (std::abs (filter->getDesign()->response (f / rate)), -400.0);
        EXPECT_NEAR (settledGainDb (through, f, rate, 2, blockSize, 0.2, 0.3), designed, 0.1) << f << " Hz";
    }
}

TEST_F (AutoFilterTest, LfoEnabledDecidesWhetherTheOffsetCounts)
{
    struct Case
    {
        float lfoEnabled;
        double expectedCutoff;
        const char* name;
    };
    const float freq = 700.0f;
    // An offset of 0.5 moves the position by 0.25, which multiplies the frequency by 10^0.75: 700
    // Hz becomes about 3936 Hz.
    const Case cases[] = {
        {0.0f, freq, "LFO off: the offset is ignored"},
        {1.0f,
         AudioSpectrumRange.convertFrom0to1 (
             juce::jmin (1.0f, AudioSpectrumRange.convertTo0to1 (freq) + 0.25f)),
         "LFO on: half the offset"},
    };
    for (const auto& c : cases)
    {
        filter = std::make_unique<AutoFilterProcessor>();
        prepare (*filter);
        filter->getControlParameter (AutoFilterProcessor::lfoAmpIndex)->setPlainValue (0.0f);
        filter->getControlParameter (AutoFilterProcessor::freqIndex)->setPlainValue (freq);
        filter->lfo.enabledParam.setPlainValue (c.lfoEnabled);
        filter->modulationOffset = 0.5f;
        // The offset is a plain member, so it can reach the design only when a block is processed.
        runBlocks (2);
        EXPECT_NEAR (designValue (1), c.expectedCutoff, c.expectedCutoff * 1e-4) << c.name;
        // A newly installed design must pick up the same modulated cutoff, not just the "Freq"
        // value.
        filter->createFilter (1, 2);
        runBlocks (1);
        EXPECT_NEAR (designValue (1), c.expectedCutoff, c.expectedCutoff * 1e-4)
            << c.name << ", after createFilter";
    }
}

TEST_F (AutoFilterTest, ScenesRestoreTheTypeAndTheLfo)
{
    // Type 4 differs from the default 1, so the load below has something to undo.
    filter->createFilter (1, 4);
    filter->loadScene (juce::ValueTree ("AutoFilter"));
    EXPECT_EQ (filter->filterType.load(), 1);
    EXPECT_EQ (filter->getDesign()->getName(), "RBJ Low Pass") << "a scene without \"filterType\"";

    // The type is set again because the load above has put it back to 1. The square wave likewise
    // differs from the sine of a new filter.
    filter->createFilter (1, 4);
    filter->lfo.waveGenerator.setWaveType (WaveGenerator::square);
    auto fresh = roundTrip (*filter);
    ASSERT_NE (fresh, nullptr);
    EXPECT_EQ (fresh->filterType.load(), 4);
    EXPECT_EQ (fresh->getDesign()->getName(), "RBJ Band Pass 2");
    EXPECT_EQ (fresh->lfo.waveGenerator.waveType, (int)WaveGenerator::square);
}

TEST_F (AutoFilterTest, MonoBlocksAndLongBlocks)
{
    filter->getControlParameter (AutoFilterProcessor::lfoAmpIndex)->setPlainValue (0.0f);
    filter->getControlParameter (AutoFilterProcessor::freqIndex)->setPlainValue (500.0f);
    juce::MidiBuffer midi;
    auto mono = makeSine (1, blockSize, 8000.0, rate, 0.5f);
    for (int i = 0; i < 8; ++i)
    {
        // Starting each block at i * blockSize keeps the sine continuous across blocks. A jump in
        // phase would add a click that the low-pass lets through.
        fillSine (mono, 8000.0, rate, 0.5f, i * blockSize);
        filter->processBlock (mono, midi);
    }
    // Only the last block is measured, after the start-up transient has died away. At 16 times the
    // cutoff, a second-order low-pass takes away about 48 dB, so an RMS of 0.35 falls to roughly
    // 0.0014.
    EXPECT_LT (rms (mono.getReadPointer (0), blockSize), 0.01) << "a mono block is filtered";

    auto longBlock = makeSine (2, 2 * blockSize, 8000.0, rate, 0.5f);
    // A copy is needed because processBlock overwrites its buffer.
    const auto input = longBlock;
    filter->processBlock (longBlock, midi);
    for (int k = 0; k < 2 * blockSize; k += 97)
        ASSERT_EQ (longBlock.getSample (1, k), input.getSample (1, k))
            << "a block longer than prepared passes";
}

TEST_F (AutoFilterTest, CreateFilterWhileTheAudioThreadRuns)
{
    std::atomic<bool> stop{false};
    // From here to the join nothing may leave the test early, so no ASSERT belongs in between:
    // destroying a joinable std::thread ends the program.
    std::thread audio (
        [&]
        {
            juce::MidiBuffer midi;
            auto b = makeNoise (2, blockSize, 7, 0.5f);
            while (!stop.load())
                filter->processBlock (b, midi);
        });
    for (int i = 0; i < 300; ++i)
    {
        // 8 and 9 share no factor, so the first 72 rounds go through every pairing of families 1
        // to 8 with types 1 to 9, including those that fall back.
        filter->createFilter (1 + i % 8, 1 + i % 9);
        filter->getControlParameter (AutoFilterProcessor::resIndex)
            ->setPlainValue ((float)(i % 19) / 10.0f + 0.1f);
        // Collecting only every fiftieth round lets replaced objects pile up while the audio
        // thread is still running.
        if (i % 50 == 0)
            AudioBlockScope::collectReleases();
    }
    stop = true;
    audio.join();
    AudioBlockScope::collectReleases();
    // The last round has i = 299, and 299 % 9 is 2, so type 3 must remain.
    EXPECT_EQ (filter->filterType.load(), 1 + 299 % 9);
}

TEST_F (AutoFilterTest, InstallsAndLearntControllersAllocateNothingOnTheAudioThread)
{
    auto* freq = filter->getControlParameter (AutoFilterProcessor::freqIndex);
    learnController (*filter, *freq, 31);
    auto b = makeNoise (2, blockSize, 9, 0.5f);
    runGuardedBlocks (*filter, b, 4);
    // Called between guarded runs, so the new design is first met by a block in which allocation
    // is watched.
    filter->createFilter (1, 2);
    // Read after createFilter, so that a difference can come only from the controller swing.
    const float before = freq->getPlainValue();
    runControllerSwing (*filter, b, 31);
    EXPECT_NE (freq->getPlainValue(), before);
    EXPECT_EQ (filter->getDesign()->getName(), "RBJ High Pass");
    EXPECT_TRUE (std::isfinite (b.getSample (0, blockSize - 1)));
}

TEST_F (AutoFilterTest, NonFiniteOutputGivesSilenceAndAFreshState)
{
    struct Case
    {
        int channel, index;
        float value;
        bool silenced;
        const char* name;
    };
    // The check has to cover both channels up to the last sample, and it turns on finiteness, not
    // size: 1.0e30 is not silenced.
    const Case cases[] = {
        {0, 5, std::numeric_limits<float>::quiet_NaN(), true, "NaN on the left"},
        {1, blockSize - 1, std::numeric_limits<float>::infinity(), true, "infinity in the last right sample"},
        {1, 2, -std::numeric_limits<float>::infinity(), true, "minus infinity"},
        {0, 9, 1.0e30f, false, "a huge finite sample"},
    };
    filter->getControlParameter (AutoFilterProcessor::lfoAmpIndex)->setPlainValue (0.0f);
    juce::MidiBuffer midi;
    for (const auto& c : cases)
    {
        // Gives the filter a running history first, so the bad sample meets live state.
        runBlocks (4);
        auto b = makeSine (2, blockSize, 200.0, rate, 0.5f);
        b.setSample (c.channel, c.index, c.value);
        filter->processBlock (b, midi);
        // The magnitude spans both channels, so one bad sample on one side must silence the whole
        // block.
        const bool silent = b.getMagnitude (0, blockSize) == 0.0f;
        EXPECT_EQ (silent, c.silenced) << c.name;

        // A NaN kept in the filter's history would spoil this block too. The lower limit of 0.01
        // also rules out a filter that merely stays mute.
        auto next = makeSine (2, blockSize, 200.0, rate, 0.5f);
        filter->processBlock (next, midi);
        for (int ch = 0; ch < 2; ++ch)
        {
            const double level = rms (next.getReadPointer (ch), blockSize);
            EXPECT_TRUE (std::isfinite (level) && level > 0.01)
                << c.name << ", the next block, channel " << ch;
        }
        // Clears what the case left in the filter, so the next one starts independently.
        filter->reset();
    }
}
