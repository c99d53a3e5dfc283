/*
 * Creates the convolution effect's editor through its processor and checks the knob's binding, the
 * layout at two sizes, the frame view's repaint timer and a snapshot. A separate, very narrow
 * histogram then shows that nothing is painted below a minimum width.
 */
#include <gtest/gtest.h>

#include "effects/ConvolutionProcessor.h"
#include "effects/FIRImpulseFilterUI.h"
#include "support/ProcessorHarness.h"
#include "support/Snapshot.h"

#include <memory>

using namespace gltest;

TEST (FIRImpulseFilterUI, OneMixKnobAboveTheFrameView)
{
    redirectWebService();
    ConvolutionProcessor p;
    std::unique_ptr<juce::Component> made (p.createNativeUI());
    // The cast only gives access to the concrete type; made keeps ownership.
    auto* editor = dynamic_cast<FIRImpulseFilterUI*> (made.get());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), FIRImpulseFilterUI::defaultWidth);
    EXPECT_EQ (editor->getHeight(), FIRImpulseFilterUI::defaultHeight);
    EXPECT_FALSE (editor->getWantsKeyboardFocus());

    ASSERT_EQ (editor->getSliders().size(), 1u);
    auto& knob = *editor->getSliders().front();
    EXPECT_EQ (knob.style, 7);
    EXPECT_EQ (knob.param, p.getControlParameter (ConvolutionProcessor::mixIndex));

    struct Case
    {
        int width, height;
        const char* name;
    };
    // The knob stays put while the frame view follows the editor. At 300 x 120 the view is at y =
    // 120 - 72 = 48 and is 280 wide; being 70 high, it ends 2 pixels above the bottom edge.
    for (const auto& c : {Case{300, 120, "default size"}, Case{420, 200, "larger"}})
    {
        editor->setSize (c.width, c.height);
        EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (10, 10, 20, 100)) << c.name;
        EXPECT_EQ (editor->getFrameView().getBounds(),
                   juce::Rectangle<int> (10, c.height - 72, c.width - 20, 70))
            << c.name;
    }
    EXPECT_TRUE (editor->getFrameView().isOpaque());
    EXPECT_TRUE (editor->getFrameView().isTimerRunning());
    EXPECT_EQ (editor->getFrameView().getTimerInterval(), IR_Histogram::repaintMs);

    editor->setSize (FIRImpulseFilterUI::defaultWidth, FIRImpulseFilterUI::defaultHeight);
    EXPECT_TRUE (hasContent (saveSnapshot (*editor, "FIRImpulseFilterUI")));

    IR_Histogram tiny (p);
    tiny.setSize (7, 40);
    // The image starts out transparent, so a single painted pixel would count as content.
    juce::Image blank (juce::Image::ARGB, 7, 40, true);
    {
        juce::Graphics g (blank);
        tiny.paintEntireComponent (g, false);
    }
    EXPECT_FALSE (hasContent (blank)) << "nothing below 8 pixels";
}
