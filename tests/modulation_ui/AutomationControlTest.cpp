/*
 * Drives an automation panel through its menu callback, list and wave view, and checks what
 * reaches the automators of a small four-parameter processor. Choosing a parameter switches its
 * automator on and adds a list row, and the panel then binds its sliders and wave view to it. That
 * binding arrives through the message loop, so tests wait for valueParam to leave the panel's own
 * base parameter before they look at bound state. The last test switches automation while a second
 * thread processes blocks.
 */
#include "support/ProcessorHarness.h"
#include "ui/WidgetTestSupport.h"

#include "modulation_ui/AutomationControl.h"
#include "support/AllocationGuard.h"
#include "support/Snapshot.h"

#include <atomic>
#include <thread>

namespace
{
/** A processor with an ungrouped "Freq", two parameters of the group "Filter" and a second
    parameter shown as "Freq". */
class AutomatedProcessor : public InternalPlugin
{
public:
    // The values follow the order of the addParam calls below, and each menu id is one of them
    // plus 1. A new parameter must be added at the same place in both.
    enum
    {
        freqIndex,
        cutoffIndex,
        resIndex,
        secondFreqIndex
    };

    AutomatedProcessor() : InternalPlugin (stereoInOut())
    {
        autoLoadDefaultProgram = false;
        for (const auto* name : {"Freq", "Cutoff", "Res", "FreqTwo"})
            addParam (new MidiParam (name, juce::NormalisableRange<float> (0.0f, 1.0f)));
        // Renamed only after it was added, so the two parameters are created under different names
        // but shown under the same one.
        getControlParameter (secondFreqIndex)->setName ("Freq");
        addParamGroup (cutoffIndex, resIndex, "Filter");
        initParams();
    }

    const juce::String getName() const override { return "Automated"; }
    void prepareToPlay_internal (double, int) override {}
    void processBlock_internal (juce::AudioBuffer<float>&, juce::MidiBuffer&) noexcept override {}
    juce::Component* createNativeUI() override { return new juce::Component(); }
};

class AutomationControlTest : public gltest::ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        // Set before the panel is built, so that its components find their colours in the sheet
        // from the start.
        juce::LookAndFeel::setDefaultLookAndFeel (&sheet);
        panel = std::make_unique<AutomationControl>();
    }

    void TearDown() override
    {
        // The panel goes first, while the processor and the style sheet it uses still exist.
        panel.reset();
        // A popup menu outlives the call that opens it and would otherwise stay open into the next
        // test.
        juce::PopupMenu::dismissAllActiveMenus();
        ProcessorTest::TearDown();
        // Cleared while sheet still exists, so the global default does not refer to a member that
        // is about to be destroyed.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    /** Automates parameter index from the "+" menu and waits for the panel to bind. */
    void automateFromMenu (int index)
    {
        // Menu ids start at 1 because JUCE returns 0 for a menu closed without a choice.
        AutomationList::myMenuCallback (index + 1, &panel->list);
        // Only the first binding is really waited for: on a panel that is already bound the
        // condition holds from the start.
        gltest::runMessageLoopUntil ([this] { return panel->valueParam != &panel->base; });
    }

    MidiParam& param (int index) { return *processor.getControlParameter (index); }

    StyleSheet sheet;
    AutomatedProcessor processor;
    std::unique_ptr<AutomationControl> panel;
};
} // namespace

TEST_F (AutomationControlTest, LaysItselfOutAndShrinksToTwoThirdsOfItsWidth)
{
    struct Case
    {
        int w, h;
        int expectedHeight;
        juce::Rectangle<int> graph;
        const char* name;
    };
    // The cases run in order on one panel, and the last expects the graph bounds left by the
    // third. The height limit is 0.66 * 420 = 277 for the second case and 396 for the third, which
    // therefore keeps its 300. The graph's width fits half the panel less 22: 210 - 22 = 188 and
    // 300 - 22 = 278.
    const Case cases[] = {
        {420, 220, 220, {17, 14, 188, 115}, "as built"},
        {420, 300, 277, {17, 14, 188, 153}, "too tall: 0.66 of the width"},
        {600, 300, 300, {17, 14, 278, 169}, "wider"},
        {67, 40, 40, {17, 14, 278, 169}, "half the width under 30: nothing moves"},
    };
    for (const auto& c : cases)
    {
        panel->setSize (c.w, c.h);
        EXPECT_EQ (panel->getHeight(), c.expectedHeight) << c.name;
        EXPECT_EQ (panel->graph.getBounds(), c.graph) << c.name;
    }
    // Returns to the first size, since the last case left the children laid out for a width of
    // 600.
    panel->setSize (420, 220);
    // withHeight replaces the slider's own height, so only its position and width are compared.
    // Its top is the graph's bottom edge: 14 + 115 = 129.
    EXPECT_EQ (panel->freqSlider.getBounds().withHeight (13), juce::Rectangle<int> (17, 129, 188, 13));
    EXPECT_EQ (panel->rangeSlider.getBounds(), juce::Rectangle<int> (4, 14, 13, 115));
    EXPECT_EQ (panel->list.getBounds(), juce::Rectangle<int> (207, 14, 209, 202));
    EXPECT_EQ (panel->getTooltip(), "Automation Control\nAutomate this parameter");
}

TEST_F (AutomationControlTest, LinkedWithoutAutomationsOffersAddAutomation)
{
    panel->linkToAP (&processor);
    const auto image = gltest::saveSnapshot (*panel, "automation_panel_empty");
    EXPECT_TRUE (gltest::hasContent (image));
    EXPECT_EQ (panel->list.getNumRows(), 0);
    // While nothing is bound, valueParam points to base and not to null.
    EXPECT_EQ (panel->valueParam, &panel->base);
    EXPECT_EQ (panel->graph.generator, nullptr);
    EXPECT_EQ (panel->graph.horizontalParam, nullptr);
    const auto& list = panel->list;
    // An empty list shows the 15 px button near its centre; once there is a row the button moves
    // to the top right corner, as the next test checks.
    EXPECT_EQ (list.addButton.getBounds(),
               juce::Rectangle<int> (list.getWidth() / 2 - 7, list.getHeight() / 2 - 20, 15, 15));

    struct Item
    {
        bool header;
        int id;
        const char* text;
    };
    // Ids are parameter indexes plus 1, and the header has id 0 and takes no number. Both
    // parameters shown as "Freq" are listed, told apart only by ids 1 and 4.
    const Item expected[] = {
        {false, 1, "Freq"}, {true, 0, "Filter"}, {false, 2, "Cutoff"}, {false, 3, "Res"}, {false, 4, "Freq"}};
    int n = 0;
    // Kept in a local because the iterator refers to the menu while it walks through it.
    const auto menu = panel->list.getParameterMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next(); ++n)
    {
        // Stops before the expected array is read past its end; the count after the loop catches a
        // menu that is too short.
        ASSERT_LT (n, (int)std::size (expected));
        const auto& item = it.getItem();
        EXPECT_EQ (item.isSectionHeader, expected[n].header) << expected[n].text;
        EXPECT_EQ (item.itemID, expected[n].id) << expected[n].text;
        EXPECT_EQ (item.text, expected[n].text);
    }
    EXPECT_EQ (n, (int)std::size (expected));
}

TEST_F (AutomationControlTest, MenuResultAutomatesSelectsAndBindsInTheTablesUnits)
{
    panel->linkToAP (&processor);
    AutomationList::myMenuCallback (0, &panel->list);
    AutomationList::myMenuCallback (1, nullptr);
    EXPECT_EQ (panel->list.getNumRows(), 0) << "a dismissed menu or a deleted list does nothing";

    automateFromMenu (AutomatedProcessor::freqIndex);
    auto* automator = param (AutomatedProcessor::freqIndex).getAutomator();
    ASSERT_NE (automator, nullptr);
    EXPECT_TRUE (automator->isAutomating());
    EXPECT_EQ (panel->list.names, juce::StringArray ("Freq"));
    EXPECT_EQ (panel->list.getSelectedRow(), 0);
    EXPECT_EQ (panel->valueParam, &param (AutomatedProcessor::freqIndex));
    EXPECT_EQ (panel->graph.generator, &automator->wave);
    // The wave view edits the panel's own freq parameter, and the panel passes the value on to the
    // automator.
    EXPECT_EQ (panel->graph.horizontalParam, &panel->freq);

    struct Case
    {
        MidiParam* p;
        float value;
        juce::String units;
        const char* name;
    };
    // Binding gives the panel's parameters the automator's values and units. The last unit is not
    // ASCII, so it needs CharPointer_UTF8: juce::String expects plain ASCII from a bare literal.
    const Case cases[] = {{&panel->range, 50.0f, "", "depth 50 %"},
                          {&panel->freq, 1.0f, "meas", "cycle 1 measure"},
                          {&panel->skew, 0.0f, "%", "warp 0 %"},
                          {&panel->phase, 0.0f, juce::CharPointer_UTF8 ("\xc2\xb0"), "phase 0 degrees"}};
    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ (c.p->getPlainValue(), c.value) << c.name;
        EXPECT_EQ (c.p->getUnits(), c.units) << c.name;
    }
    const auto& list = panel->list;
    EXPECT_EQ (list.addButton.getBounds(), juce::Rectangle<int> (list.getWidth() - 19, 4, 15, 15));

    // The same parameter again, and another of the same name, add no row.
    automateFromMenu (AutomatedProcessor::freqIndex);
    // Calls the list directly, with no wait, so the row count is checked straight after the
    // switch.
    panel->list.setAutomating (AutomatedProcessor::secondFreqIndex, true);
    EXPECT_EQ (panel->list.getNumRows(), 1);
    panel->list.listBoxItemClicked (0, widgettest::mouseAt (panel->list, {20, 5}, {20, 5}));
    EXPECT_EQ (panel->list.automator.get(), automator) << "a row stands for its first parameter";

    // Run a short cycle, painting as the view's timer would, so that the wave view traces it.
    panel->freq.setPlainValue (1.0f / 16.0f);
    // The cycle is counted in measures, so the processor needs a playhead to supply the musical
    // position.
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (gltest::rate, gltest::blockSize);
    juce::AudioBuffer<float> block (2, gltest::blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < 100; ++b)
    {
        processor.processBlock (block, midi);
        // Paints after blocks 3, 7 and so on up to 99, so the last paint follows the last block
        // and takes in its values.
        if (b % 4 == 3)
            panel->graph.createComponentSnapshot (panel->graph.getLocalBounds());
    }
    gltest::runMessageLoop (1100); // the captions return from values to names
    EXPECT_TRUE (gltest::hasContent (gltest::saveSnapshot (*panel, "automation_panel_bound")));
}

TEST_F (AutomationControlTest, DraggingTheWaveViewSetsCycleAndDepth)
{
    panel->linkToAP (&processor);
    automateFromMenu (AutomatedProcessor::freqIndex);
    auto& graph = panel->graph;
    const int w = graph.getWidth(), h = graph.getHeight();

    struct Case
    {
        juce::Point<int> at;
        float cycle, depth;
        const char* name;
    };
    // The points at w and h lie one pixel outside the view and must still give the exact ends of
    // the ranges. The middle cycle is 0.5 and not about 2, the mean of the ends, so the horizontal
    // scale is not linear.
    const Case cases[] = {{{0, h}, 1.0f / 64.0f, 0.0f, "bottom left"},
                          {{w / 2, h / 2}, 0.5f, 50.0f, "middle"},
                          {{w, 0}, 4.0f, 100.0f, "top right"}};
    for (const auto& c : cases)
    {
        // The press alone sets both values; no drag is needed.
        graph.mouseDown (widgettest::mouseAt (graph, c.at, c.at));
        graph.mouseUp (widgettest::mouseAt (graph, c.at, c.at));
        auto* a = param (AutomatedProcessor::freqIndex).getAutomator();
        EXPECT_NEAR (a->freqValue->value.load(), c.cycle, 1e-4f) << c.name;
        // The wide tolerance covers an odd height: with h = 115 the middle is y = 57, which gives
        // 100 * (1 - 57 / 115) = 50.4.
        EXPECT_NEAR (a->rangeValue->value.load(), c.depth, 0.5f) << c.name;
    }
}

TEST_F (AutomationControlTest, DeleteSwitchesOffAndSceneAutomationsShowAfterTheChangeMessage)
{
    panel->linkToAP (&processor);
    automateFromMenu (AutomatedProcessor::freqIndex);
    auto* automator = param (AutomatedProcessor::freqIndex).getAutomator();

    // Deleting a row switches the automator off but does not destroy it, so the pointer taken
    // above can still be read.
    panel->list.deleteKeyPressed (0);
    EXPECT_FALSE (automator->isAutomating());
    EXPECT_EQ (panel->list.getNumRows(), 0);
    EXPECT_EQ (panel->valueParam, &param (AutomatedProcessor::freqIndex)) << "the binding stays";

    // Switched on elsewhere (as by a scene): shown after the processor's change message.
    param (AutomatedProcessor::cutoffIndex).getOrCreateAutomator().setAutomating (true);
    // The list learns of a switch made outside it only from this message, which is delivered
    // asynchronously; hence the wait below.
    processor.sendChangeMessage();
    EXPECT_TRUE (gltest::runMessageLoopUntil ([this] { return panel->list.getNumRows() == 1; }));
    EXPECT_EQ (panel->list.names[0], "Cutoff");

    // A panel linked afterwards shows it at once.
    AutomationControl other;
    // Linking reads the current automations itself, so no message loop has to run before the
    // check.
    other.linkToAP (&processor);
    EXPECT_EQ (other.list.names, juce::StringArray ("Cutoff"));
}

TEST_F (AutomationControlTest, UnbindsWhenItsProcessorIsDeleted)
{
    // A processor of its own, because the fixture's must outlive the panel.
    auto doomed = std::make_unique<AutomatedProcessor>();
    panel->linkToAP (doomed.get());
    AutomationList::myMenuCallback (1, &panel->list);
    // An assertion, since the checks on unbinding would mean nothing if the panel had never been
    // bound.
    ASSERT_TRUE (gltest::runMessageLoopUntil ([this] { return panel->valueParam != &panel->base; }));

    doomed.reset();
    // Checked without running the message loop: the panel must let go during the processor's
    // destruction, not in a later message.
    EXPECT_EQ (panel->valueParam, &panel->base);
    EXPECT_EQ (panel->valueSlider.param, &panel->base);
    EXPECT_EQ (panel->graph.generator, nullptr);
    // Lets messages and timers still pending from the bound state run with the processor gone.
    gltest::runMessageLoop (120);
    // This call and the next three enter the panel and its list with no processor behind them;
    // they must return without touching the deleted one.
    panel->refreshUI();
    panel->list.setAutomating (0, true);
    panel->list.deleteKeyPressed (0);
    panel->list.buttonClicked (&panel->list.addButton);
    EXPECT_TRUE (gltest::hasContent (gltest::saveSnapshot (*panel, "automation_panel_processor_gone")));
    panel->linkToAP (nullptr);
}

TEST_F (AutomationControlTest, SwitchingWhileBlocksRunAllocatesNothingOnTheAudioThread)
{
    panel->linkToAP (&processor);
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (gltest::rate, gltest::blockSize);
    // Creating an automator allocates, so it is done here and the switching below finds each one
    // in place.
    for (int i = 0; i < processor.getNumParams(); ++i)
        param (i).getOrCreateAutomator(); // created on the message thread before the run

    std::atomic<bool> running{true};
    std::atomic<long> allocations{0}, blocks{0};
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> block (2, gltest::blockSize);
            juce::MidiBuffer midi;
            // Created on the audio thread, after the buffer has its storage, so that the count
            // covers the processing loop and not the setup.
            gltest::AllocationGuard guard;
            while (running.load())
            {
                processor.processBlock (block, midi);
                ++blocks;
            }
            allocations = guard.release();
        });

    for (int k = 0; k < 40; ++k)
    {
        const bool on = k % 2 == 0;
        panel->list.setAutomating (AutomatedProcessor::cutoffIndex, on);
        // Must not become an ASSERT: returning from the test before join would destroy a running
        // std::thread, which ends the program.
        EXPECT_EQ (param (AutomatedProcessor::cutoffIndex).isAutomating(), on) << "switch " << k;
        gltest::runMessageLoop (5);
    }
    running = false;
    // The thread stores its count as its last act, so it may be read only after the join.
    audio.join();
    // Without at least one processed block a count of zero allocations would prove nothing.
    EXPECT_GT (blocks.load(), 0);
    EXPECT_EQ (allocations.load(), 0);
}
