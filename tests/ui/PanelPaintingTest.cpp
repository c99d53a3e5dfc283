#include "WidgetTestSupport.h"

#include "support/Snapshot.h"
#include "ui/PanelPainting.h"

using namespace widgettest;

namespace
{
using PanelPaintingTest = SchemeFixture;

struct Bordered : juce::Component
{
    void paint (juce::Graphics& g) override { paintBorder (g, this); }
};
} // namespace

TEST_F (PanelPaintingTest, BorderNeedsEightPixels)
{
    struct Case
    {
        int w, h;
        bool drawn;
    };
    for (const auto& c : {Case{7, 30, false}, Case{30, 7, false}, Case{8, 8, true}, Case{40, 20, true}})
    {
        Bordered b;
        b.setSize (c.w, c.h);
        const auto image = b.createComponentSnapshot (b.getLocalBounds());
        EXPECT_EQ (gltest::hasContent (image) || image.getPixelAt (0, 0).getAlpha() != 0, c.drawn)
            << c.w << " x " << c.h;
    }
}

TEST_F (PanelPaintingTest, BevelIsLitFromTheMonitorsCentre)
{
    struct Bevelled : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colours::black);
            paintBevel (g, this, StyleSheet::lightColourId);
        }
    };
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    const int centreX = display->totalArea.getCentreX();

    // Brightness factors of the top, bottom, left and right edges.
    struct Case
    {
        juce::Point<int> centre;
        float top, bottom, left, right;
        const char* name;
    };
    const Case cases[] = {
        {{centreX, 600}, 0.2f, 1.0f, 0.6f, 0.6f, "below the centre: lit from below"},
        {{centreX - 600, 0}, 0.6f, 0.6f, 1.0f, 0.2f, "far left on the top edge: lit from the left"},
        {{centreX + 600, 0}, 0.6f, 0.6f, 0.2f, 1.0f, "far right on the top edge: lit from the right"},
    };
    constexpr int w = 110, h = 66; // a frame 3 pixels deep
    for (const auto& c : cases)
    {
        Bevelled b;
        b.setBounds (c.centre.x - w / 2, c.centre.y - h / 2, w, h);
        const auto image = b.createComponentSnapshot (b.getLocalBounds());
        const float base = b.findColour (StyleSheet::lightColourId).getBrightness();
        const auto at = [&image] (int x, int y) { return image.getPixelAt (x, y).getBrightness(); };
        EXPECT_NEAR (at (w / 2, 0), c.top * base, 0.02f) << c.name;
        EXPECT_NEAR (at (w / 2, h - 1), c.bottom * base, 0.02f) << c.name;
        EXPECT_NEAR (at (0, h / 2), c.left * base, 0.02f) << c.name;
        EXPECT_NEAR (at (w - 1, h / 2), c.right * base, 0.02f) << c.name;
        EXPECT_NEAR (at (w / 2, h / 2), 0.0f, 0.01f) << c.name << ": nothing inside the frame";
    }
}
