/*
 * Sets signal levels, paints the meters into images and reads the results back from pixels and
 * from the held marker. The audio meter reads two atomics owned by the fixture, and each snapshot
 * is one paint, so a test moves the marker on by taking another snapshot. The remaining tests
 * cover the strip built for an AudioNode, with its label and volume slider, and the MIDI dots lit
 * from a processor's midiLevels.
 */
#include "WidgetTestSupport.h"

#include "support/ProcessorHarness.h"
#include "support/Snapshot.h"
#include "ui/LevelMeters.h"

#include <cmath>
#include <limits>

using namespace widgettest;

namespace
{
// The scale runs from -80 to +6 dB, so a height of 86 makes one row equal one decibel.
constexpr int meterWidth = 20, meterHeight = 86;

/** A processor with no parameters of its own, for its MIDI activity levels. */
class ActivityProcessor : public InternalPlugin
{
public:
    ActivityProcessor() : InternalPlugin (stereoInOut())
    {
        autoLoadDefaultProgram = false;
        initParams();
    }
    const juce::String getName() const override { return "Activity"; }
    void prepareToPlay_internal (double, int) override {}
    void processBlock_internal (juce::AudioBuffer<float>&, juce::MidiBuffer&) noexcept override {}
    juce::Component* createNativeUI() override { return new juce::Component(); }
};

class LevelMetersTest : public SchemeFixture
{
protected:
    LevelMetersTest()
    {
        gltest::redirectWebService();
        meter.setSize (meterWidth, meterHeight);
    }

    /** The topmost row of the left bar with a visible pixel; meterHeight when none. */
    int leftBarTop (const juce::Image& image)
    {
        // Column 5 is the middle of the left bar. Fainter pixels are passed over, but a held
        // marker counts as well as the bar.
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (meterWidth / 4, y).getAlpha() > 0x40)
                return y;
        return meterHeight;
    }

    // Declared before meter, which holds their addresses, so that they outlive it.
    std::atomic<float> left{0.0f}, right{0.0f};
    AudioLevelIndicator meter{&left, &right};
};
} // namespace

TEST_F (LevelMetersTest, BarsFillTheDecibelScale)
{
    struct Case
    {
        float level;
        int top;
        const char* name;
    };
    // A level of 1 is 0 dB, 80 rows above the bottom, which leaves its top at row 6. A level of 2
    // is about 6.02 dB and is limited to row 0, while 0.0001 is -80 dB and has no height.
    const Case cases[] = {{1.0f, 6, "0 dB fills 80 / 86"},
                          {2.0f, 0, "+6 dB fills it all"},
                          {1.0e-4f, meterHeight, "-80 dB draws no bar"},
                          {0.0f, meterHeight, "0 draws no bar"},
                          {-0.5f, meterHeight, "negative draws no bar"},
                          {std::numeric_limits<float>::quiet_NaN(), meterHeight, "not a number: silence"},
                          {std::numeric_limits<float>::infinity(), meterHeight, "infinite: silence"}};
    for (const auto& c : cases)
    {
        // A new meter for each case, as the marker held from a louder case would still be visible
        // in a silent one.
        AudioLevelIndicator fresh (&left, &right);
        fresh.setSize (meterWidth, meterHeight);
        left = c.level;
        const auto image = fresh.createComponentSnapshot (fresh.getLocalBounds());
        EXPECT_NEAR (leftBarTop (image), c.top, 1) << c.name;
        // Ties the pixels to the stored marker: something shows exactly when heldLeft is finite
        // and above zero. A NaN or infinity kept there would spoil later paints, because
        // multiplying it by 0.9 does not remove it.
        EXPECT_EQ (leftBarTop (image) < meterHeight, std::isfinite (fresh.heldLeft) && fresh.heldLeft > 0.0)
            << c.name;
    }
    left = 1.0f;
    right = 0.1f;
    gltest::saveSnapshot (meter, "level_meter_0dB_and_-20dB");
}

TEST_F (LevelMetersTest, HeldMarkerFallsByATenthAndADisabledMeterKeepsIt)
{
    left = 1.0f;
    meter.createComponentSnapshot (meter.getLocalBounds());
    // The marker is a fraction of the full scale, and 0 dB lies 80 of 86 decibels up, about 0.930.
    const auto peak = 80.0 / 86.0;
    EXPECT_NEAR (meter.heldLeft, peak, 1e-6);

    left = 0.0f;
    // Each silent paint keeps nine tenths of the marker: 0.930, then 0.837, then 0.753.
    for (const auto expected : {0.9 * peak, 0.81 * peak})
    {
        meter.createComponentSnapshot (meter.getLocalBounds());
        EXPECT_NEAR (meter.heldLeft, expected, 1e-6);
    }

    // A louder level than before, so a meter that still followed its input would lift the marker
    // to the top. It stays at 0.753, near row 21, and row 60 below it would be filled if a bar
    // were drawn.
    left = 2.0f;
    meter.setEnabled (false);
    const auto image = meter.createComponentSnapshot (meter.getLocalBounds());
    EXPECT_NEAR (meter.heldLeft, 0.81 * peak, 1e-6) << "a disabled meter keeps its marker";
    EXPECT_NEAR (leftBarTop (image), (1.0 - meter.heldLeft) * meterHeight, 1.0) << "only the marker shows";
    EXPECT_EQ (image.getPixelAt (meterWidth / 4, 60).getAlpha(), 0) << "a disabled meter draws an empty bar";
}

TEST_F (LevelMetersTest, NodeFormCarriesTheVolumeSliderAndItsRange)
{
    AudioNode node;
    MidiParam gain ("Gain", {-24.0f, 24.0f}); // outlives the strip whose slider it ends up in
    AudioLevelIndicator strip (&node, "Deck A", true);
    strip.setSize (30, 200);
    ASSERT_NE (strip.slider, nullptr);
    ASSERT_NE (strip.label, nullptr);
    EXPECT_EQ (strip.slider->param, node.volume.get());
    EXPECT_EQ (strip.slider->style, 1);
    EXPECT_EQ (strip.label->getBounds(), juce::Rectangle<int> (0, 0, 30, 20));
    // The label takes the top 20 of the 200 rows and the slider gets the remaining 180.
    EXPECT_EQ (strip.slider->getBounds(), juce::Rectangle<int> (0, 20, 30, 180));
    EXPECT_FLOAT_EQ (strip.scaleBottom, -80.0f);
    EXPECT_FLOAT_EQ (strip.scaleTop, 6.0f);
    // Zero decibels on the slider lines up with zero on the meter: (0 + 80) / 86.
    EXPECT_NEAR (node.volume->getParamObject()->getActiveSet().zeroPosition, 80.0f / 86.0f, 1e-6f);
    EXPECT_TRUE (strip.slider->label == nullptr || !strip.slider->label->isVisible());

    // Changing the parameter also moves the meter to the new range. From -24 to 24, zero lies at
    // 24 / 48 = 0.5.
    strip.addSliderParam (&gain, true);
    EXPECT_EQ (strip.slider->param, &gain);
    EXPECT_FLOAT_EQ (strip.scaleBottom, -24.0f);
    EXPECT_FLOAT_EQ (strip.scaleTop, 24.0f);
    EXPECT_NEAR (gain.getParamObject()->getActiveSet().zeroPosition, 0.5f, 1e-6f);
}

TEST_F (LevelMetersTest, MidiIndicatorLightsItsDotsFromTheBottom)
{
    struct Case
    {
        int w, h, dots;
        const char* name;
    };
    // The count is height over width, kept between 4 and 12: 50 / 20 is raised to 4, 200 / 10 is
    // cut to 12 and 60 / 10 stays 6. A width of zero gives the upper limit.
    for (const auto& c : {Case{20, 50, 4, "20 x 50 raised to 4"}, Case{10, 200, 12, "10 x 200 limited to 12"},
                          Case{10, 60, 6, "10 x 60"}, Case{0, 60, 12, "zero width"}})
        EXPECT_EQ (MidiLevelIndicator::dotCount (c.w, c.h), c.dots) << c.name;

    ActivityProcessor source;
    MidiLevelIndicator dots (source);
    dots.setSize (20, 80);
    // Half of the four dots, so two should light.
    source.midiLevels[0] = 0.5f;
    const auto image = gltest::saveSnapshot (dots, "midi_indicator_half");
    // Four dots of 20 px: the lower two lit.
    for (int j = 1; j <= 4; ++j)
    {
        // Dots are counted from the bottom: j = 1 has its centre at row 70 and j = 4 at row 10.
        const auto centre = image.getPixelAt (10, 80 - j * 20 + 10);
        EXPECT_EQ (centre.getBrightness() > 0.5f, j <= 2) << "dot " << j;
    }
}
