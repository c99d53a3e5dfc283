/*
 * Checks the multiband compressor's editor: the places of its knobs and of the level panel,
 * dragging thresholds in that panel, and what it paints. The panel is 120 pixels high and split
 * into three rows of 40, with the high band on top. The drag tests call the mouse handler directly
 * and read the stage's threshold; the painting tests set thresholds and levels on the stages and
 * then compare rows of pixels in a snapshot.
 */
#include "ui/WidgetTestSupport.h"

#include "effects/MBandCompressorProcessor.h"
#include "effects/MBandCompressorUI.h"
#include "support/ProcessorHarness.h"
#include "support/Snapshot.h"

#include <memory>

using namespace widgettest;

namespace
{
using C = CompressorProcessor;
using M = MBandCompressorProcessor;

class MBandCompressorUITest : public SchemeFixture
{
protected:
    MBandCompressorUITest()
    {
        gltest::redirectWebService();
        processor = std::make_unique<M>();
        // Stays null if the factory returns another type. A fatal assertion cannot stand in a
        // constructor, so the layout test checks for null.
        ui.reset (dynamic_cast<MBandCompressorUI*> (processor->createNativeUI()));
    }

    BandedAudioLevelIndicators& meters() { return *ui->meters; }

    // No mouse press comes first: the drag position alone has to decide the row and the value.
    void dragTo (int x, int y) { meters().mouseDrag (mouseAt (meters(), {x, y}, {x, y})); }

    float threshold (int band) { return gltest::plain (processor->getStage (band), C::thresholdIndex); }

    void setThresholds (float db)
    {
        for (int band = 0; band < M::numBands; ++band)
            gltest::setPlain (*processor, M::parameterIndex (band, M::thresholdOffset), db);
    }

    /** True when every pixel of row y from x = from to the panel's width - 2 equals the plain
        background below the top row (y = 40). */
    static bool rowIsBackground (const juce::Image& image, int y, int from)
    {
        for (int x = from; x < image.getWidth() - 1; ++x)
            if (image.getPixelAt (x, y) != image.getPixelAt (x, 40))
                return false;
        return true;
    }

    // Stricter than the opposite of rowIsBackground: a row shaded in part fails both checks.
    static bool rowDiffersEverywhere (const juce::Image& image, int y, int from)
    {
        for (int x = from; x < image.getWidth() - 1; ++x)
            if (image.getPixelAt (x, y) == image.getPixelAt (x, 40))
                return false;
        return true;
    }

    std::unique_ptr<M> processor;
    // Declared after the processor and therefore destroyed before it.
    std::unique_ptr<MBandCompressorUI> ui;
};
} // namespace

TEST_F (MBandCompressorUITest, KnobsAndMetersTakeTheirPlaces)
{
    ASSERT_NE (ui, nullptr);
    EXPECT_EQ (ui->getBounds(), juce::Rectangle<int> (0, 0, 400, 200));
    struct Case
    {
        int knob;
        juce::Rectangle<int> bounds;
        int parameter;
    };
    const Case cases[] = {{0, {10, 20, 35, 35}, M::midMixIndex},
                          {1, {10, 60, 35, 35}, M::hiMixIndex},
                          {2, {10, 100, 35, 35}, M::parameterIndex (M::lowBand, M::ratioOffset)}};
    ASSERT_EQ (ui->knobs.size(), 3);
    for (const auto& c : cases)
    {
        EXPECT_EQ (ui->knobs[c.knob]->getBounds(), c.bounds) << c.knob;
        EXPECT_TRUE (ui->knobs[c.knob]->isVisible()) << c.knob;
        EXPECT_EQ (ui->knobs[c.knob]->getName(), processor->getControlParameter (c.parameter)->getName (100))
            << c.knob;
    }
    EXPECT_EQ (meters().getBounds(), juce::Rectangle<int> (50, 20, 260, 120));
    EXPECT_TRUE (meters().isVisible());
    ui->setSize (500, 200);
    // The margins stay at 140 pixels: 400 gives a width of 260, and 500 gives 360.
    EXPECT_EQ (meters().getBounds(), juce::Rectangle<int> (50, 20, 360, 120)) << "w - 140 wide";
    const auto image = gltest::saveSnapshot (*ui, "MBandCompressorUI");
    EXPECT_TRUE (gltest::hasContent (image));
}

TEST_F (MBandCompressorUITest, DragSetsTheRowsThreshold)
{
    const int w = meters().getWidth();
    struct Case
    {
        int x, y, band;
        float expected;
        const char* name;
    };
    // The scale is not linear: the left edge is -100 dB and the right edge 0 dB, yet the middle is
    // -24 dB. Positions beyond the edge are held at 0 dB. Rows follow from y / 40 with the
    // fraction dropped, so 10, 50 and 100 give 0, 1 and 2, and -10 still gives 0.
    const Case cases[] = {{0, 10, M::highBand, -100.0f, "top row, left edge"},
                          {w, 10, M::highBand, 0.0f, "top row, right edge"},
                          {w / 2, 10, M::highBand, -24.0f, "top row, middle"},
                          {w + 50, 30, M::highBand, 0.0f, "beyond the right edge"},
                          {w / 2, -10, M::highBand, -24.0f, "just above the panel: the high band"},
                          {0, 50, M::midBand, -100.0f, "middle row"},
                          {w, 100, M::lowBand, 0.0f, "bottom row"}};
    for (const auto& c : cases)
    {
        // Puts back the band moved by the previous case, so the check on the other two bands means
        // something.
        setThresholds (-15.0f);
        dragTo (c.x, c.y);
        for (int band = 0; band < M::numBands; ++band)
            EXPECT_NEAR (threshold (band), band == c.band ? c.expected : -15.0f, 0.01f)
                << c.name << ", band " << band;
    }
    EXPECT_NEAR (gltest::plain (*processor, M::parameterIndex (M::lowBand, M::thresholdOffset)), 0.0f, 0.01f)
        << "the stage threshold is the shared one";

    // These give the rows -1, 3, 3 and 10, none of which belongs to a band.
    for (const int y : {-50, 120, 125, 400})
    {
        setThresholds (-15.0f);
        dragTo (w / 2, y);
        for (int band = 0; band < M::numBands; ++band)
            EXPECT_FLOAT_EQ (threshold (band), -15.0f) << "row outside 0 to 2 at y " << y;
    }
}

TEST_F (MBandCompressorUITest, ThresholdShadesItsRowAndLevelDrawsABar)
{
    struct Shade
    {
        float thresholdDb;
        bool shaded;
        const char* name;
    };
    for (const auto& c :
         {Shade{-100.0f, true, "-100 dB shades the whole row"}, Shade{0.0f, false, "0 dB shades none"}})
    {
        setThresholds (c.thresholdDb);
        const auto image = meters().createComponentSnapshot (meters().getLocalBounds());
        // One line near the bottom of each row, away from the level bars at 20, 60 and 100.
        for (const int y : {31, 71, 111})
        {
            if (c.shaded)
                EXPECT_TRUE (rowDiffersEverywhere (image, y, 8)) << c.name << ", y " << y;
            else
                EXPECT_TRUE (rowIsBackground (image, y, 1)) << c.name << ", y " << y;
        }
    }

    // Thresholds of 0 dB take the shading away, so a pixel that differs from the background
    // belongs to a bar.
    setThresholds (0.0f);
    struct Bar
    {
        float level;
        bool reachesMiddle;
        const char* name;
    };
    for (const auto& c :
         {Bar{0.0f, false, "level 0 draws no bar"}, Bar{0.01f, false, "-40 dB ends at x = 10"},
          Bar{1.0f, true, "0 dB reaches w - 10"}, Bar{0.3f, true, "-10 dB"}})
    {
        // The level is linear and is written straight to the stage, with no audio processed: 0.01
        // is -40 dB and 0.3 about -10 dB.
        processor->midStage.outputRms[0] = c.level;
        const auto image = meters().createComponentSnapshot (meters().getLocalBounds());
        EXPECT_EQ (image.getPixelAt (meters().getWidth() / 2, 60) !=
                       image.getPixelAt (meters().getWidth() / 2, 40),
                   c.reachesMiddle)
            << c.name;
        // Asked for level 0 alone, because the bar at -40 dB still covers the first few pixels of
        // the row.
        if (c.level == 0.0f)
        {
            EXPECT_TRUE (rowIsBackground (image, 60, 1)) << c.name;
        }
        EXPECT_TRUE (rowIsBackground (image, 20, 1)) << c.name << ": the high row has none";
    }
    EXPECT_FLOAT_EQ (BandedAudioLevelIndicators::barEnd (1.0f, 260.0f), 250.0f);
    EXPECT_FLOAT_EQ (BandedAudioLevelIndicators::barEnd (0.01f, 260.0f), 10.0f);
    // A negative end lies left of the panel, which agrees with level 0 drawing no bar.
    EXPECT_LT (BandedAudioLevelIndicators::barEnd (0.0f, 260.0f), 0.0f);
}
