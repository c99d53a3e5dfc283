/*
 * Drives the dynamic filter's editor through its two menus and its response display, and compares
 * the outcome with the processor's installed design and parameters. A menu choice installs a
 * design, which in turn decides the type menu's contents, the parameter behind the handle's
 * vertical axis and the drawn curve. Family must therefore be chosen before type. Some tests build
 * the editor directly on the stack, others obtain it from the processor to cover that route too.
 */
#include "effects/DynAutoFilterUI.h"

#include "support/EditorHarness.h"

#include <memory>

using namespace gltest;

namespace
{
using DynAutoFilterUITest = EditorTest;
using P = DynFilterProcessor;

// Synchronous notification makes the box's listeners run before this returns, so callers can check
// the processor on the next line.
void choose (juce::ComboBox& box, int id)
{
    box.setSelectedId (id, juce::sendNotificationSync);
}
} // namespace

TEST_F (DynAutoFilterUITest, TypeKeptAcrossFamiliesThatHaveIt)
{
    auto p = prepared (dynamicFilterType);
    ASSERT_NE (p, nullptr);
    auto& filter = dynamic_cast<P&> (*p);
    DynAutoFilterUI ui (&filter);
    struct Case
    {
        int type, typeInElliptic;
        const char* name;
    };
    // Type ids keep their meaning between families 2 and 5. High Pass (2) and Band Stop (5) exist
    // in both and survive the switch; Low Shelf (6) is absent from the Elliptic menu, so the
    // selection falls back to 1.
    for (const auto& c : {Case{2, 2, "High Pass"}, Case{6, 1, "Low Shelf"}, Case{5, 5, "Band Stop"}})
    {
        choose (ui.familyBox, 2);
        choose (ui.typeBox, c.type);
        ASSERT_EQ (filter.getDesignType(), c.type) << c.name;
        choose (ui.familyBox, 5);
        EXPECT_EQ (ui.typeBox.getSelectedId(), c.typeInElliptic) << c.name;
        EXPECT_EQ (filter.getDesignFamily(), 5) << c.name;
        EXPECT_EQ (filter.getDesignType(), c.typeInElliptic) << c.name;
    }
    // There are four entries although id 5 was just selected, so an id is not a position in the
    // menu.
    EXPECT_EQ (ui.typeBox.getNumItems(), 4) << "the Elliptic menu";
}

TEST_F (DynAutoFilterUITest, HandleAxesFollowTheParameterNames)
{
    auto p = prepared (dynamicFilterType);
    auto& filter = dynamic_cast<P&> (*p);
    DynAutoFilterUI ui (&filter);
    struct Case
    {
        int family, type;
        int levelIndex;
        const char* levelName;
        const char* name;
    };
    // The vertical axis goes to the parameter that shapes the level of the current design: the
    // resonance parameter, named Q, for the RBJ low pass, but the gain parameter for the one-pole
    // type.
    const Case cases[] = {
        {1, 1, P::resIndex, "Q", "RBJ Low Pass"},
        {8, 2, P::gainIndex, "Gain", "One-Pole"},
    };
    for (const auto& c : cases)
    {
        choose (ui.familyBox, c.family);
        choose (ui.typeBox, c.type);
        EXPECT_EQ (ui.display.frequencyParam, filter.getControlParameter (P::freqIndex)) << c.name;
        EXPECT_EQ (ui.display.levelParam, filter.getControlParameter (c.levelIndex)) << c.name;
        EXPECT_EQ (ui.sliders[c.levelIndex]->getName(), c.levelName) << c.name;
    }
}

TEST_F (DynAutoFilterUITest, OpensOnTheInstalledDesign)
{
    auto p = prepared (dynamicFilterType);
    auto& filter = dynamic_cast<P&> (*p);
    ASSERT_TRUE (filter.installDesign (5, 2));
    // Kept to compare identity later: equal family and type numbers alone would not reveal a
    // rebuild.
    const auto* installed = filter.getDesign();
    std::unique_ptr<juce::Component> editor (filter.createNativeUI());
    auto* ui = dynamic_cast<DynAutoFilterUI*> (editor.get());
    ASSERT_NE (ui, nullptr);
    // Lets pending messages run, so that a change posted while opening would take effect before
    // the checks.
    runMessageLoop (50);
    EXPECT_EQ (filter.getDesignFamily(), 5);
    EXPECT_EQ (filter.getDesignType(), 2);
    EXPECT_EQ (filter.getDesign(), installed) << "the design is not built again";
    EXPECT_EQ (ui->familyBox.getSelectedId(), 5);
    EXPECT_EQ (ui->typeBox.getSelectedId(), 2);
    EXPECT_EQ (ui->typeBox.getText(), "High Pass");
    EXPECT_EQ (ui->display.getBounds(), juce::Rectangle<int> (105, 0, 290, 200));
}

TEST_F (DynAutoFilterUITest, VerticalScaleFromTheResponsesRange)
{
    auto p = prepared (dynamicFilterType);
    auto& filter = dynamic_cast<P&> (*p);
    DynAutoFilterUI ui (&filter);
    struct Case
    {
        int family, type;
        float freq, scale;
        const char* name;
    };
    // The scale follows the part of the response that is drawn. With the cutoff at 22000 Hz the
    // low pass is flat at 1 there and needs no magnification, while the high pass leaves so little
    // that the scale reaches its upper limit.
    const Case cases[] = {
        {1, 9, 1000.0f, 1.0f, "all pass: flat at 1"},
        {2, 2, 22000.0f, DynFilterDisplay::maximumScale, "high pass above the drawn range"},
        {2, 1, 22000.0f, 1.0f, "low pass above the drawn range"},
    };
    for (const auto& c : cases)
    {
        choose (ui.familyBox, c.family);
        choose (ui.typeBox, c.type);
        setPlain (filter, P::freqIndex, c.freq);
        // Called after the frequency is set, so that the scale read next belongs to the new
        // response.
        ui.display.update();
        EXPECT_NEAR (ui.display.verticalScale, c.scale, c.scale * 0.02f) << c.name;
    }
}

TEST_F (DynAutoFilterUITest, HandleEditsInOneGesturePerAxis)
{
    auto p = prepared (dynamicFilterType);
    auto& filter = dynamic_cast<P&> (*p);
    widgettest::HostListener host;
    filter.addListener (&host);
    DynAutoFilterUI ui (&filter);
    choose (ui.familyBox, 1);
    choose (ui.typeBox, 1);
    auto& d = ui.display;
    // One press must begin a gesture on both axes; the two drags that follow belong to that same
    // pair.
    d.mouseDown (widgettest::mouseAt (d, {0, 0}, {0, 0}));
    EXPECT_EQ (host.begins.load(), 2);
    // Positions outside the display are clamped. Since y grows downwards, -50 across and 400 down
    // give 0 on both axes, and the next drag to 900 and -50 gives 1 on both.
    d.mouseDrag (widgettest::mouseAt (d, {-50, 400}, {0, 0}));
    EXPECT_EQ (d.frequencyParam->getValue(), 0.0f) << "dragged off the left";
    EXPECT_EQ (d.levelParam->getValue(), 0.0f) << "dragged below the bottom";
    d.mouseDrag (widgettest::mouseAt (d, {900, -50}, {0, 0}));
    EXPECT_EQ (d.frequencyParam->getValue(), 1.0f) << "dragged off the right";
    EXPECT_EQ (d.levelParam->getValue(), 1.0f) << "dragged above the top";
    d.mouseUp (widgettest::mouseAt (d, {900, -50}, {0, 0}));
    // Still two after several moves: gestures end on release, not per drag.
    EXPECT_EQ (host.ends.load(), 2);
    filter.removeListener (&host);
}

TEST_F (DynAutoFilterUITest, BlocksAllocateNothingWhileTheEditorPaintsAndEdits)
{
    auto p = prepared (dynamicFilterType);
    auto& filter = dynamic_cast<P&> (*p);
    // Created before the editor, so opening, editing, painting and closing all happen during this
    // object's lifetime.
    GuardedAudioThread audio (*p);
    std::unique_ptr<juce::Component> editor (p->createNativeUI());
    auto* ui = dynamic_cast<DynAutoFilterUI*> (editor.get());
    ASSERT_NE (ui, nullptr);
    choose (ui->familyBox, 2);
    choose (ui->typeBox, 1);
    audio.waitForBlocks (10);
    ui->display.update();
    // A copy by value, because later updates change the display's own path.
    const auto lowPass = ui->display.responsePath;

    auto& d = ui->display;
    const float before = plain (filter, P::freqIndex);
    d.mouseDown (widgettest::mouseAt (d, {40, 100}, {40, 100}));
    d.mouseDrag (widgettest::mouseAt (d, {150, 100}, {40, 100}));
    d.mouseUp (widgettest::mouseAt (d, {150, 100}, {40, 100}));
    EXPECT_NE (plain (filter, P::freqIndex), before);

    choose (ui->typeBox, 2);
    // The audio side gets some blocks with the new design before the display is refreshed and
    // compared.
    audio.waitForBlocks (10);
    ui->display.update();
    EXPECT_NE (ui->display.responsePath, lowPass) << "the copy follows the new design";
    EXPECT_TRUE (hasContent (saveSnapshot (*ui, "dynfilter_editor")));
}
