/*
 * Checks that the main window's two rack cells and the first display's fx view show racks bound to
 * the right deck. The test compares host pointers, then chooses an effect in each cell's first
 * panel and reads the name back from its selector.
 */
#include "app_main/GramoLuxProcessor.h"
#include "app_main/GramoLuxUI.h"
#include "effect_views/EffectsRack.h"
#include "effect_views/ViewsTestSupport.h"
#include "globals/DeploymentSettings.h"
#include "panels/ControlsContainer.h"
#include "panels/TwoTurntablesLayout.h"
#include "support/Snapshot.h"
#include "turntable/Turntable.h"
#include "turntable/TurntableEffectsHost.h"

using namespace gltest;

namespace
{
/** The main window's cells with the effect views installed, as the application installs them. */
class MainWindowRacksTest : public ViewsTest
{
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        gl::DeploymentSettings::set ("editorOpenGL", "0");
        // Applies to processors constructed from here on, so it is undone as soon as the main one
        // exists.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<GramoLuxProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        processor->autoLoadDefaultProgram = false;
    }
    void TearDown() override
    {
        processor.reset();
        ViewsTest::TearDown();
    }

    std::unique_ptr<GramoLuxProcessor> processor;
};
} // namespace

TEST_F (MainWindowRacksTest, BothEffectsRackCellsShowTheirDecksRacksAndTheDisplaysFxViewToo)
{
    // Checked before use, because the case table below dereferences the optional.
    const auto testGain = scanTestGain();
    ASSERT_TRUE (testGain.has_value()) << "the test VST3 was not found at " << GL_TEST_GAIN_BUNDLE;
    // Local to the test, so it is destroyed before TearDown() releases the processor it uses.
    GramoLuxUI ui (processor.get());
    struct Case
    {
        ControlsContainer* cell;
        int deck;
        juce::PluginDescription effect;
        // Null means the selector should show the description's own name; the built-in gain is
        // expected as "Gain" instead.
        const char* shownName;
        const char* name;
    };
    // Cell 1 pairs with deck 0 and cell 2 with deck 1, so swapped racks would fail. One takes a
    // catalogue effect, the other a scanned plug-in.
    const Case cases[] = {
        {ui.effectsRack1.get(), 0, *catalogueDescription (gainEffect), "Gain", "effectsRack1"},
        {ui.effectsRack2.get(), 1, *testGain, nullptr, "effectsRack2"}};
    for (const auto& c : cases)
    {
        auto* rack = dynamic_cast<EffectsRack*> (c.cell->getView());
        ASSERT_NE (rack, nullptr) << c.name;
        // The cast gives both pointers the same base type for the comparison.
        EXPECT_EQ (rack->getHost(),
                   static_cast<EffectsHost*> (processor->deck (c.deck).deckEffectsHost.get()))
            << c.name;
        EXPECT_TRUE (rack->panels[0]->chooseEffect (c.effect)) << c.name;
        EXPECT_EQ (rack->panels[0]->selector.getButtonText(),
                   c.shownName != nullptr ? juce::String (c.shownName) : c.effect.name)
            << c.name;
    }
    // Lays the window out again with the chosen effects before the picture is taken.
    ui.resized();
    saveSnapshot (ui, "gramolux_main_interface_racks");

    // The deck display's "fx" view shows its deck's rack.
    constexpr int fxView = 1; // "play", "fx", "cues"
    // Taken by reference, so that the switch acts on the display itself.
    auto& views = ui.turntablesView->displayA.panelView;
    views.showView (fxView);
    auto* shown = views.panels[fxView];
    auto* rack = dynamic_cast<EffectsRack*> (shown);
    ASSERT_NE (rack, nullptr) << "the fx view is " << shown->getName();
    // The same host as the first cell's, so two racks present one deck's effects.
    EXPECT_EQ (rack->getHost(), static_cast<EffectsHost*> (processor->deck (0).deckEffectsHost.get()));
}
