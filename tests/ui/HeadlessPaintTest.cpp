// Widgets painted where there is no display (no Xvfb): a headless render or a test run.
#include "WidgetTestSupport.h"

#include "ui/BW_Slider.h"

using namespace widgettest;

namespace
{
class HeadlessPaintTest : public SchemeFixture
{
};
} // namespace

TEST_F (HeadlessPaintTest, KnobsPaintWithoutADisplay)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        GTEST_SKIP() << "a display is present";
    TestProcessor processor;
    auto* p = new MidiParam ("Knob", juce::NormalisableRange<float> (0.0f, 1.0f));
    processor.addParameter (p);
    for (const bool knob : {true, false})
    {
        BW_Slider slider (p);
        slider.forceKnob = knob;
        slider.setBounds (0, 0, 60, 60);
        const auto image = slider.createComponentSnapshot (slider.getLocalBounds());
        EXPECT_EQ (image.getWidth(), 60) << (knob ? "knob" : "strip");
    }
}
