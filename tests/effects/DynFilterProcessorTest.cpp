/*
 * Tests a filter processor whose design can be replaced while its four front parameters stay the
 * same objects. Installing a design renames and re-ranges those parameters and decides which of
 * the design's values each one drives, so the tests install first and then set or read parameters.
 * Values inside the design are mostly read under the processor's designLock. Further tests cover
 * recovery from a NaN, saving and loading, and allocation while blocks run with a learnt
 * controller.
 */
#include <gtest/gtest.h>

#include "effects/DynFilterProcessor.h"
#include "support/ProcessorHarness.h"
#include "support/SignalTools.h"

using namespace gltest;

namespace
{
// Gives each test a freshly built and prepared processor. A test may replace it, after which
// references obtained earlier from param() are invalid.
class DynFilterTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        filter = std::make_unique<DynFilterProcessor>();
        prepare (*filter);
    }

    MidiParam& param (int index) { return *filter->getControlParameter (index); }

    /** The design's value at position, -1 outside it. */
    double designValue (int position)
    {
        // The lock covers both fetching the design pointer and reading through it, so the design
        // cannot be exchanged in between by code that takes the same lock.
        const juce::ScopedLock sl (filter->designLock);
        const auto* d = filter->getDesign();
        return position >= 0 && position < d->getNumParams() ? d->getParams()[position] : -1.0;
    }

    std::unique_ptr<DynFilterProcessor> filter;
};
} // namespace

TEST_F (DynFilterTest, FreshProcessor)
{
    EXPECT_EQ (filter->getName(), "Dynamic Filter");
    EXPECT_EQ (filter->pluginType, dynamicFilterType);
    // Held until the end of the test, although designValue() takes it again: a JUCE
    // CriticalSection may be re-entered by the thread that owns it.
    const juce::ScopedLock sl (filter->designLock);
    const auto* d = filter->getDesign();
    EXPECT_EQ (d->getName(), "RBJ Band Pass 2");
    EXPECT_EQ (d->getParams()[0], 44100.0);
    EXPECT_EQ (param (1).getName (64), "Fc");
    EXPECT_NEAR (param (1).getPlainValue(), 200.0f, 1e-3f);
    EXPECT_NEAR (designValue (1), 196.2, 0.1) << "200 Hz through the skewed range and the design's mapping";
    EXPECT_NEAR (param (0).getDefaultValue(), 1.0f, 1e-6f);
}

TEST_F (DynFilterTest, ParametersFollowTheInstalledDesign)
{
    struct Case
    {
        int family, type;
        const char* design;
        const char* gainName;
        float gainMin, gainMax;
        const char* gainUnits;
        int gainDrives; // design position parameter 2 drives, -1 for none
        const char* resName;
        float resMin, resMax;
        int resDrives;
    };
    // Family 0 is a marker of this table for "install nothing", which tests the design a new
    // processor starts with. The drive columns hold positions in the design's value array: for the
    // RBJ Low Shelf, parameter 2 moves position 2 and parameter 3 moves position 3, while the
    // Butterworth Band Shelf has them at 4 and 3.
    const Case cases[] = {
        {0, 0, "RBJ Band Pass 2", "Gain", -24.0f, 24.0f, "", -1, "none", -4.0f, 4.0f, 2},
        {1, 6, "RBJ Low Shelf", "Gain", -24.0f, 24.0f, "dB", 2, "Slope", -2.0f, 2.0f, 3},
        {4, 1, "Chebyshev II Low Pass", "Stop", 3.0f, 60.0f, "dB", 3, "none", 3.0f, 60.0f, -1},
        {5, 1, "Elliptic Low Pass", "Ripple", 0.001f, 12.0f, "dB", 3, "none", -4.0f, 4.0f, -1},
        {2, 8, "Butterworth Band Shelf", "Gain", -24.0f, 24.0f, "dB", 4, "BW", 10.0f, 22040.0f, 3},
    };
    for (const auto& c : cases)
    {
        // A new processor per row keeps the parameter moves of one row out of the next.
        filter = std::make_unique<DynFilterProcessor>();
        prepare (*filter);
        if (c.family != 0)
        {
            ASSERT_TRUE (filter->installDesign (c.family, c.type)) << c.design;
        }
        const juce::String name (c.design);
        {
            const juce::ScopedLock sl (filter->designLock);
            EXPECT_EQ (filter->getDesign()->getName(), c.design);
        }
        auto& gain = param (2);
        auto& res = param (3);
        EXPECT_EQ (gain.getName (64), c.gainName) << name;
        EXPECT_EQ (gain.getUnits(), juce::String (c.gainUnits)) << name;
        const auto& gr = gain.getParamObject()->getActiveSet().currentRange;
        EXPECT_FLOAT_EQ (gr.start, c.gainMin) << name;
        EXPECT_FLOAT_EQ (gr.end, c.gainMax) << name;
        EXPECT_EQ (res.getName (64), c.resName) << name;
        // A resonance parameter that drives nothing has its range left unchecked, as in the
        // Chebyshev II and Elliptic rows.
        if (c.resDrives >= 0 || c.family == 0)
        {
            const auto& rr = res.getParamObject()->getActiveSet().currentRange;
            EXPECT_FLOAT_EQ (rr.start, c.resMin) << name;
            EXPECT_FLOAT_EQ (rr.end, c.resMax) << name;
        }

        struct Move
        {
            MidiParam& p;
            int drives;
            const char* which;
        };
        // Gain moves first and resonance second. The snapshot is taken anew for each, so the
        // second comparison sees only what resonance changed.
        for (const Move m : {Move{gain, c.gainDrives, "gain"}, Move{res, c.resDrives, "res"}})
        {
            const auto before = filter->getDesign()->getParams();
            // Called before the lock is taken, so the update does not run inside this test's own
            // locked section.
            m.p.updateValue (0.8f, true, 0.0);
            // The expected value starts from the parameter's plain value, brought back to 0..1,
            // and then goes through the design's own mapping. This tests the chain from parameter
            // to design rather than assuming that 0.8 arrives unchanged.
            const double control = m.p.convertTo0to1 (m.p.getPlainValue());
            const juce::ScopedLock sl (filter->designLock);
            const auto* d = filter->getDesign();
            for (int i = 0; i < d->getNumParams(); ++i)
            {
                // With a drive of -1 no index matches, so all positions must stay exactly as they
                // were.
                const bool expectedChange = i == m.drives;
                if (expectedChange)
                {
                    EXPECT_NEAR (d->getParams()[i], d->getParamInfo (i).toNativeValue (control), 1e-3)
                        << name << " " << m.which << " drives position " << i;
                }
                else
                {
                    EXPECT_EQ (d->getParams()[i], before[i])
                        << name << " " << m.which << " leaves position " << i;
                }
            }
        }
    }
}

TEST_F (DynFilterTest, NonFiniteBlockGivesSilenceAndAFreshStart)
{
    juce::MidiBuffer midi;
    auto b = makeNoise (2, blockSize, 3, 0.5f);
    // A single bad sample in channel 1 must silence the entire block, channel 0 included.
    b.setSample (1, 20, std::numeric_limits<float>::quiet_NaN());
    filter->processBlock (b, midi);
    EXPECT_EQ (maxAbs (b), 0.0f);

    auto next = makeNoise (2, blockSize, 4, 0.5f);
    // Copied before processing, because processBlock overwrites its buffer and both processors
    // need the same input.
    auto reference = next;
    DynFilterProcessor clean;
    prepare (clean);
    // The comparison processor also needs one block behind it. Without it, its frequency would
    // still be gliding from the start while the tested filter is a block further on.
    auto silence = constantBuffer (2, blockSize, 0.0f);
    clean.processBlock (silence, midi); // the same first-block glide to 200 Hz
    filter->processBlock (next, midi);
    clean.processBlock (reference, midi);
    for (int k = 0; k < blockSize; k += 31)
        ASSERT_FLOAT_EQ (next.getSample (0, k), reference.getSample (0, k)) << "sample " << k;
}

TEST_F (DynFilterTest, InstalledDesignSurvivesARoundTrip)
{
    ASSERT_TRUE (filter->installDesign (5, 2));
    // Set after the install, because parameter 2 then has the Elliptic ripple range of 0.001 to
    // 12, in which 3 is valid.
    param (2).setPlainValue (3.0f);
    param (1).setPlainValue (1500.0f);
    auto fresh = roundTrip (*filter);
    ASSERT_NE (fresh, nullptr);
    EXPECT_EQ (fresh->getDesignFamily(), 5);
    EXPECT_EQ (fresh->getDesignType(), 2);
    const juce::ScopedLock sl (fresh->designLock);
    const auto* d = fresh->getDesign();
    EXPECT_EQ (d->getName(), "Elliptic High Pass");
    EXPECT_EQ (fresh->getControlParameter (2)->getName (64), "Ripple");
    const auto* original = filter->getDesign();
    // Position 0 is left out, and the others may differ by a millionth of their size. The added
    // 1e-9 keeps the tolerance above zero when the original value is 0.
    for (int i = 1; i < d->getNumParams(); ++i)
        EXPECT_NEAR (d->getParams()[i], original->getParams()[i],
                     1e-6 * std::abs (original->getParams()[i]) + 1e-9)
            << "position " << i;

    // An empty scene must leave the family at 1, the number a new processor reports for its
    // starting design.
    DynFilterProcessor keeps;
    keeps.loadScene (juce::ValueTree ("DynamicFilter"));
    EXPECT_EQ (keeps.getDesignFamily(), 1) << "a scene without the keys keeps the design";
}

TEST_F (DynFilterTest, InstallsAndLearntControllersAllocateNothingOnTheAudioThread)
{
    auto& freq = param (1);
    // Learnt before the install, so the later swing also shows that the controller assignment
    // survives a change of design.
    learnController (*filter, freq, 32);
    auto b = makeNoise (2, blockSize, 9, 0.5f);
    runGuardedBlocks (*filter, b, 4);
    ASSERT_TRUE (filter->installDesign (3, 1));
    // Read after the install, so that a difference at the end comes from the controller and not
    // from the new design.
    const float before = freq.getPlainValue();
    runControllerSwing (*filter, b, 32);
    EXPECT_NE (freq.getPlainValue(), before);
    EXPECT_TRUE (std::isfinite (b.getSample (0, blockSize - 1)));
}
