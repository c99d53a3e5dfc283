/*
 * Tests a gain stage through the general plugin interface: its dB law, the ramps between settings,
 * the control's travel, allocation while processing, and the native editor. The fixture makes a
 * prepared plugin and keeps a pointer to its first parameter; a test sets that parameter, sends
 * constant blocks through run and compares single samples. A new setting takes one whole block to
 * arrive, so tests of steady levels run one block to absorb the ramp before they measure.
 */
#include <gtest/gtest.h>

#include "effects/GainProcessor.h"
#include "effects/GainUI.h"
#include "support/ProcessorHarness.h"

using namespace gltest;

namespace
{
struct GainFixture : ::testing::Test
{
    void SetUp() override
    {
        redirectWebService();
        gain = preparedProcessor (gainType, playHead);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use gain and
        // param without checking them again.
        ASSERT_NE (gain, nullptr);
        param = gain->getControlParameter (0);
        ASSERT_NE (param, nullptr);
    }

    void run (juce::AudioBuffer<float>& b)
    {
        juce::MidiBuffer midi;
        gain->processBlock (b, midi);
    }

    // Declared before gain so that it is destroyed after it: the plugin was created with this play
    // head.
    CustomPlayHead playHead;
    std::unique_ptr<InternalPlugin> gain;
    MidiParam* param = nullptr;
};
} // namespace

TEST_F (GainFixture, FirstBlockFadesInFromSilence)
{
    auto b = constantBlock();
    run (b);
    for (int k : {0, 1, 255, 511})
    {
        // The gain at sample k is k / blockSize, so the first sample is exactly 0 and the last is
        // still one step short of full level.
        EXPECT_NEAR (b.getSample (0, k), 0.5f * (float)k / blockSize, 1e-6f) << "sample " << k;
        EXPECT_NEAR (b.getSample (1, k), -0.25f * (float)k / blockSize, 1e-6f) << "sample " << k;
    }
}

TEST_F (GainFixture, SteadyGainsAndRamps)
{
    struct Case
    {
        float decibels;
        float expectedGain;
        const char* name;
    };
    // The gain is 10^(dB / 20): 24 dB gives 10^1.2 = 15.85 and -6 dB gives 10^-0.3 = 0.501.
    const Case cases[] = {
        {0.0f, 1.0f, "0 dB leaves the block untouched"},
        {24.0f, 15.848932f, "+24 dB"},
        {-6.0f, 0.50118723f, "-6 dB"},
        {-100.0f, 0.0f, "-100 dB is silence"},
    };

    for (const auto& c : cases)
    {
        param->setPlainValue (c.decibels);
        auto warm = constantBlock();
        run (warm); // the ramp block
        auto b = constantBlock();
        run (b);
        // The tolerance grows with the gain, from 0.0001 at silence to about 0.0017 at +24 dB, to
        // suit float rounding at larger levels.
        for (int k : {0, 300, 511})
            EXPECT_NEAR (b.getSample (0, k), 0.5f * c.expectedGain, 1e-4f * (1.0f + c.expectedGain))
                << c.name;
    }
}

TEST_F (GainFixture, JumpRampsLinearlyOverOneBlock)
{
    param->setPlainValue (0.0f);
    auto warm = constantBlock();
    run (warm);

    param->setPlainValue (-6.0f);
    auto b = constantBlock();
    run (b);
    const double g = std::pow (10.0, -0.3);
    EXPECT_NEAR (b.getSample (0, 0), 0.5f, 1e-6f);
    // The ramp starts from the old gain 1 at sample 0 and reaches g only at the first sample of
    // the next block, hence the factor (blockSize - 1) / blockSize here.
    EXPECT_NEAR (b.getSample (0, blockSize - 1), 0.5 * (1.0 + (blockSize - 1) * (g - 1.0) / blockSize), 1e-6);

    auto next = constantBlock();
    run (next);
    EXPECT_NEAR (next.getSample (0, 0), 0.5 * g, 1e-6);
    EXPECT_NEAR (next.getSample (0, blockSize - 1), 0.5 * g, 1e-6);
}

TEST_F (GainFixture, ControlTravelAndDefault)
{
    struct Case
    {
        float position;
        float decibels;
        const char* name;
    };
    // The travel is not linear in dB: a straight line from -100 to 24 would put mid travel at -38
    // dB, not 0.
    const Case cases[] = {{0.5f, 0.0f, "mid travel"}, {0.0f, -100.0f, "bottom"}, {1.0f, 24.0f, "top"}};
    for (const auto& c : cases)
        EXPECT_NEAR (param->convertFrom0to1 (c.position), c.decibels, 1e-3f) << c.name;

    EXPECT_FLOAT_EQ (param->getDefaultValue(), 0.5f);
    EXPECT_FLOAT_EQ (param->getPlainValue(), 0.0f);
    EXPECT_EQ (param->getLabel(), "dB");
}

TEST_F (GainFixture, ProcessingAllocatesNothing)
{
    param->setPlainValue (-12.0f);
    auto b = constantBlock();
    runGuardedBlocks (*gain, b, 2);
}

TEST_F (GainFixture, NativeUIIsGainUIWithItsSliderCentred)
{
    std::unique_ptr<juce::Component> ui (gain->createNativeUI());
    auto* gainUI = dynamic_cast<GainUI*> (ui.get());
    ASSERT_NE (gainUI, nullptr);
    EXPECT_EQ (gainUI->getBounds(), juce::Rectangle<int> (0, 0, 150, 150));
    ASSERT_EQ (gainUI->sliders.size(), gain->getParameters().size());
    EXPECT_EQ (gainUI->sliders[0]->getBounds(), juce::Rectangle<int> (45, 45, 60, 60));
    EXPECT_TRUE (gainUI->sliders[0]->isVisible());
    // The slider keeps its 60 x 60 size and is centred with integer division: (101 - 60) / 2 = 20
    // and (81 - 60) / 2 = 10.
    gainUI->setSize (101, 81);
    EXPECT_EQ (gainUI->sliders[0]->getBounds(), juce::Rectangle<int> (20, 10, 60, 60))
        << "halves in whole pixels";
    EXPECT_TRUE (gain->hasEditor());
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    EXPECT_EQ (gain->getPlatformSpecificData(), nullptr);
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}
