/*
 * Paints small components into images and reads single pixels to check the border, the bevel and
 * the lit edges. The bevel tests place a view relative to the primary monitor, since the
 * brightness of each edge depends on where the view lies on the screen. Views are filled with
 * black first, so any brightness found must come from the frame.
 */
#include "WidgetTestSupport.h"

#include "support/Snapshot.h"
#include "ui/PanelPainting.h"

using namespace widgettest;

namespace
{
using PanelPaintingTest = SchemeFixture;

// Paints nothing but the border, so any visible pixel in its snapshot comes from paintBorder.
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
    // One side of 7 pixels is enough to suppress the border however long the other side is; 8 x 8
    // is the smallest size that gets one.
    for (const auto& c : {Case{7, 30, false}, Case{30, 7, false}, Case{8, 8, true}, Case{40, 20, true}})
    {
        Bordered b;
        b.setSize (c.w, c.h);
        const auto image = b.createComponentSnapshot (b.getLocalBounds());
        // Either sign counts as drawn: content found by hasContent, or a corner pixel that is not
        // fully transparent.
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
    // The pointer is used on the next line, so the test has to stop here when there is no display.
    ASSERT_NE (display, nullptr);
    const int centreX = display->totalArea.getCentreX();

    // Brightness factors of the top, bottom, left and right edges.
    struct Case
    {
        juce::Point<int> centre;
        float top, bottom, left, right;
        const char* name;
    };
    // The edge towards the light keeps the full colour, the opposite edge gets 0.2 of it, and the
    // two edges at right angles to the light get 0.6, halfway between.
    const Case cases[] = {
        {{centreX, 600}, 0.2f, 1.0f, 0.6f, 0.6f, "below the centre: lit from below"},
        {{centreX - 600, 0}, 0.6f, 0.6f, 1.0f, 0.2f, "far left on the top edge: lit from the left"},
        {{centreX + 600, 0}, 0.6f, 0.6f, 0.2f, 1.0f, "far right on the top edge: lit from the right"},
    };
    constexpr int w = 110, h = 66; // a frame 3 pixels deep
    for (const auto& c : cases)
    {
        Bevelled b;
        // Subtracting half the size puts the middle of the view on c.centre: with 110 x 66 the
        // offsets are 55 and 33.
        b.setBounds (c.centre.x - w / 2, c.centre.y - h / 2, w, h);
        const auto image = b.createComponentSnapshot (b.getLocalBounds());
        const float base = b.findColour (StyleSheet::lightColourId).getBrightness();
        // Samples are taken at the middle of each edge, away from the corners where two
        // differently lit strips meet.
        const auto at = [&image] (int x, int y) { return image.getPixelAt (x, y).getBrightness(); };
        EXPECT_NEAR (at (w / 2, 0), c.top * base, 0.02f) << c.name;
        EXPECT_NEAR (at (w / 2, h - 1), c.bottom * base, 0.02f) << c.name;
        EXPECT_NEAR (at (0, h / 2), c.left * base, 0.02f) << c.name;
        EXPECT_NEAR (at (w - 1, h / 2), c.right * base, 0.02f) << c.name;
        EXPECT_NEAR (at (w / 2, h / 2), 0.0f, 0.01f) << c.name << ": nothing inside the frame";
    }
}

namespace
{
/** A view on black that ends its paint with the lit frame, or with the bevel over an area. */
struct LitView : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::black);
        if (area)
            paintBevel (g, this, StyleSheet::lightColourId, area);
        else
            paintLitEdges (g, this);
    }
    // When unset, the view paints its lit edges through paintLitEdges; when set, the bevel is
    // drawn over this rectangle in the view's own coordinates.
    std::optional<juce::Rectangle<float>> area;
};

/** Places view with its centre at the primary monitor's horizontal centre on the top edge of the
    screen: dx = dy = 0. */
void centreOnTopEdge (juce::Component& view, int w, int h)
{
    // The display is used without a null check, so a caller must first assert that there is one,
    // as both callers do.
    const int centreX =
        juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea.getCentreX();
    view.setBounds (centreX - w / 2, -h / 2, w, h);
}
} // namespace

TEST_F (PanelPaintingTest, LitEdgesAreThreeToSixPixelsDeep)
{
    ASSERT_NE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr);
    struct Case
    {
        int size, depth;
    };
    // The rows fit a depth of one pixel per 22 pixels of size, kept within 3 to 6: 88 / 22 gives
    // 4, 40 / 22 is raised to 3 and 300 / 22 is cut to 6.
    for (const auto& c : {Case{40, 3}, Case{65, 3}, Case{88, 4}, Case{133, 6}, Case{300, 6}})
    {
        LitView view;
        centreOnTopEdge (view, c.size, c.size);
        const auto image = view.createComponentSnapshot (view.getLocalBounds());
        // The threshold lies just above one step of an 8-bit channel (1 / 255 is about 0.004), so
        // a rounding error of one step does not count as lit.
        const auto lit = [&image, &c] (int y)
        { return image.getPixelAt (c.size / 2, y).getBrightness() > 0.005f; };
        // Rows count from 0, so a strip 4 pixels deep covers rows 0 to 3 and row 4 is the first
        // dark one.
        EXPECT_TRUE (lit (c.depth - 1)) << c.size << " pixels: the strip's last row";
        EXPECT_FALSE (lit (c.depth)) << c.size << " pixels: the first row inside";
    }
}

TEST_F (PanelPaintingTest, LightFromStraightAboveTheMonitorsCentre)
{
    ASSERT_NE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr);
    constexpr int w = 110, h = 66;
    LitView view;
    centreOnTopEdge (view, w, h);
    // Light from straight above is the angle pi, which is why the top edge below gets the full
    // factor and the bottom edge 0.2.
    EXPECT_NEAR (bevelLightAngle (view), juce::MathConstants<double>::pi, 1e-12);

    const auto image = view.createComponentSnapshot (view.getLocalBounds());
    const float base = view.findColour (StyleSheet::lightColourId).getBrightness();
    const auto at = [&image] (int x, int y) { return image.getPixelAt (x, y).getBrightness(); };
    EXPECT_NEAR (at (w / 2, 0), 1.0f * base, 0.02f) << "top";
    EXPECT_NEAR (at (w / 2, h - 1), 0.2f * base, 0.02f) << "bottom";
    EXPECT_NEAR (at (0, h / 2), 0.6f * base, 0.02f) << "left";
    EXPECT_NEAR (at (w - 1, h / 2), 0.6f * base, 0.02f) << "right";
}

TEST_F (PanelPaintingTest, BevelOverAnAreaIsTheViewsFrameMoved)
{
    constexpr int w = 120, h = 80, dx = 30, dy = 20;
    LitView whole;
    whole.setBounds (200, 300, w, h);
    const auto reference = whole.createComponentSnapshot (whole.getLocalBounds());

    LitView own;
    own.setBounds (whole.getBounds());
    own.area = own.getLocalBounds().toFloat();
    EXPECT_FALSE (gltest::differ (own.createComponentSnapshot (own.getLocalBounds()), reference))
        << "the view's own bounds as the area";

    // A larger view with the same centre (so the same light) that draws the frame further in.
    LitView larger;
    // Both views have their centre at (260, 340): 200 + 120 / 2 equals 185 + 150 / 2, and 300 + 80
    // / 2 equals 290 + 100 / 2. A different centre could change the light and with it the pixels
    // compared.
    larger.setBounds (200 - dx / 2, 300 - dy / 2, w + dx, h + dy);
    larger.area = juce::Rectangle<float> ((float)dx, (float)dy, (float)w, (float)h);
    const auto moved = larger.createComponentSnapshot (larger.getLocalBounds());
    // Mismatches are counted and checked once, so a shifted frame gives one failure instead of
    // thousands.
    int mismatches = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (moved.getPixelAt (x + dx, y + dy) != reference.getPixelAt (x, y))
                ++mismatches;
    EXPECT_EQ (mismatches, 0) << "the frame keeps its pixels where it is drawn";
    // The point (15, 10) lies outside the area, which starts at (30, 20), so it must keep the
    // black fill.
    EXPECT_EQ (moved.getPixelAt (dx / 2, dy / 2), juce::Colour (juce::Colours::black))
        << "nothing outside the area";
}
