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
