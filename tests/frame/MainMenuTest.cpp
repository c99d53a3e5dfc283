/*
 * Builds the toolbar's main menu, feeds item ids to its callback and checks the visible result:
 * item titles and colours, screens, messages, worker modes, the colour panel and the automation
 * window. Most tests pair a processor with an AP_Layout and call myMenuCallback directly, so no
 * popup has to be on screen. Staff rights come from two shared places, a deployment setting and
 * the user data, which setStaff changes together. The staff setting is cleared in this fixture's
 * TearDown, while the base fixture deletes screens left open.
 */
#include "FrameTestSupport.h"

#include "frame/AudioSettingsLayout.h"
#include "frame/ColorShifter.h"
#include "frame/AutoUpdaterUI.h"
#include "frame/MainMenu.h"
#include "frame/SettingsWindow.h"
#include "frame/TempWindow.h"
#include "core/InternalPluginWorkers.h"
#include "globals/DeploymentSettings.h"

using frametest::FrameProcessor;

namespace
{
// Used both as the staff list and as the user's email, so the two match exactly when the list is
// filled.
constexpr const char* staffAddress = "staff@example.com";

class MainMenuTest : public frametest::FrameTest
{
protected:
    // FrameTest does not reset staffEmails, and the setting is static, so without this the rights
    // would leak into the next test.
    void TearDown() override
    {
        gl::DeploymentSettings::set ("staffEmails", "");
        FrameTest::TearDown();
    }

    // The email is set in both cases. Taking rights away therefore means a known user who is not
    // on the list, not a user without an address.
    void setStaff (bool staff)
    {
        gl::DeploymentSettings::set ("staffEmails", staff ? staffAddress : "");
        clock.shared->userData.setProperty ("email", staffAddress, nullptr);
    }

    /** The children of bar that are colour panels. */
    static juce::Array<ColorShifter*> colourPanels (AP_Layout& bar)
    {
        // Looks at direct children only, which is enough because ColorShifter::open adds the panel
        // straight to the toolbar.
        juce::Array<ColorShifter*> found;
        for (auto* c : bar.getChildren())
            if (auto* p = dynamic_cast<ColorShifter*> (c))
                found.add (p);
        return found;
    }
};

} // namespace

TEST_F (MainMenuTest, ItemsFollowTheWrapperTypeAndStaffRights)
{
    // The items are the expected top-level titles in menu order, with a submenu counted by its own
    // title.
    struct Case
    {
        juce::AudioProcessor::WrapperType wrapper;
        bool staff;
        juce::StringArray items;
        const char* name;
    };
    const juce::StringArray five{"My Account", "Audio & Midi", "Change Colors", "Automation", "Get Updates"};
    const Case cases[] = {
        {juce::AudioProcessor::wrapperType_Standalone, false, five, "standalone, not staff"},
        {juce::AudioProcessor::wrapperType_Undefined, false, five, "created later, not staff"},
        {juce::AudioProcessor::wrapperType_VST3,
         false,
         {"My Account", "Change Colors", "Automation", "Get Updates"},
         "other wrapper: no audio settings"},
        {juce::AudioProcessor::wrapperType_Standalone,
         true,
         {"My Account", "Audio & Midi", "Change Colors", "Automation", "Get Updates", "Admin"},
         "staff"},
    };
    const juce::StringArray admin{"Show Debug",          "Refresh Current Preset",
                                  "Refresh All Presets", "Download All Pack Presets",
                                  "Export Current",      "Export All Packs"};

    for (const auto& c : cases)
    {
        setStaff (c.staff);
        // JUCE reads this type while an AudioProcessor is being constructed, so it has to be set
        // before p and put back right after. Otherwise processors built later would take the
        // case's wrapper type.
        juce::AudioProcessor::setTypeOfNextNewPlugin (c.wrapper);
        FrameProcessor p ("Effect");
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        AP_Layout bar (p.createNativeUI(), &p);
        const auto menu = buildMainMenu (bar);

        juce::StringArray top, sub;
        // Running colour of the menu: it starts at the toolbar's text colour and the loop turns
        // its hue by 0.02 for each ordinary item. With five items, Get Updates ends up 0.10 away
        // from the start.
        auto colour = bar.findColour (StyleSheet::textColourId);
        juce::Colour getUpdatesColour;
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        {
            const auto& item = it.getItem();
            // The recursive iterator returns a submenu's header before its entries. The header
            // takes no step in the colour chain, so it is recorded and skipped.
            if (item.subMenu != nullptr)
            {
                top.add (item.text);
                continue;
            }
            (item.itemID >= gl::frame::menu::firstStaffItem ? sub : top).add (item.text);
            // Show Debug repeats the colour of Get Updates and does not advance the chain. In the
            // staff menu Get Updates is at 0.10, Show Debug is at 0.10 again and Refresh Current
            // Preset follows at 0.12. This relies on Get Updates being visited first.
            const auto expected =
                item.text == "Show Debug" ? getUpdatesColour : (colour = colour.withRotatedHue (0.02f));
            EXPECT_EQ (item.colour.toString(), expected.toString()) << c.name << ": " << item.text;
            EXPECT_TRUE (item.isEnabled && !item.isTicked) << c.name << ": " << item.text;
            if (item.text == "Get Updates")
                getUpdatesColour = colour;
        }
        EXPECT_EQ (top, c.items) << c.name;
        EXPECT_EQ (sub, c.staff ? admin : juce::StringArray()) << c.name;
    }
}

TEST_F (MainMenuTest, DismissedAndUnknownItemsChangeNothingAndGetUpdatesShowsTheUpdater)
{
    setStaff (true);
    auto p = frametest::standaloneProcessor (true);
    AP_Layout bar (p->createNativeUI(), p.get());
    const int children = bar.getNumChildComponents();

    // JUCE reports 0 when a popup is dismissed without a choice. The other ids stand for values
    // that belong to no item, and all of them must fall through without a screen, message or
    // child.
    for (const int id : {0, -1, 12, 1000})
        myMenuCallback (id, &bar);
    // A valid id with no toolbar: JUCE's component callbacks pass null when the component was
    // deleted while its menu was open. The cast gives the null pointer the type the callback
    // expects.
    myMenuCallback (gl::frame::menu::changeColors, static_cast<AP_Layout*> (nullptr));
    EXPECT_EQ (bar.getNumChildComponents(), children);
    EXPECT_TRUE (Screen::getOpenScreens().isEmpty());
    EXPECT_TRUE (messages.get().isEmpty());

    myMenuCallback (gl::frame::menu::myAccount, &bar);
    EXPECT_EQ (messages.get(), juce::StringArray ("My Account is not available yet."));
    EXPECT_TRUE (Screen::getOpenScreens().isEmpty());

    myMenuCallback (gl::frame::menu::getUpdates, &bar);
    ASSERT_EQ (Screen::getOpenScreens().size(), 1);
    auto* window = dynamic_cast<SettingsWindow*> (Screen::getOpenScreens()[0]->getContent());
    ASSERT_NE (window, nullptr);
    EXPECT_NE (dynamic_cast<AutoUpdaterUI*> (window->getContent()), nullptr)
        << "Get Updates shows the updater";
    // Closes the window while bar and p still exist. Locals of the test body are destroyed before
    // TearDown runs, so a screen left for it would outlive them.
    for (auto* s : Screen::getOpenScreens())
        delete s;
}

TEST_F (MainMenuTest, MyAccountGoesToTheInstalledOpenerWithTheToolbarsProcessor)
{
    FrameProcessor p ("Effect");
    AP_Layout bar (p.createNativeUI(), &p);
    // The opener is shared state and the lambda captures openedFor by reference. It is put back
    // before the first ASSERT, which could leave the test early and keep a dangling capture
    // installed.
    const auto saved = gl::frame::menu::accountOpener();
    juce::Array<InternalPlugin*> openedFor;
    gl::frame::menu::accountOpener() = [&] (InternalPlugin* processor) { openedFor.add (processor); };
    myMenuCallback (gl::frame::menu::myAccount, &bar);
    gl::frame::menu::accountOpener() = saved;
    ASSERT_EQ (openedFor.size(), 1);
    EXPECT_EQ (openedFor[0], static_cast<InternalPlugin*> (&p));
    EXPECT_TRUE (messages.get().isEmpty());
}

TEST_F (MainMenuTest, StaffItemsRunTheirJobOnlyWhileTheRightsLast)
{
    FrameProcessor p ("Effect");
    AP_Layout bar (p.createNativeUI(), &p);
    struct Case
    {
        int id;
        bool staff;
        int expectedMode;
        const char* name;
    };
    // The last two cases send the same id with and without rights. Mode staying at -1 shows that
    // rights are read when the callback runs, not remembered from an earlier call.
    const Case cases[] = {
        {gl::frame::menu::refreshAllPresets, true, 1, "refresh all"},
        {gl::frame::menu::downloadAllPackPresets, true, 2, "download packs"},
        {gl::frame::menu::exportCurrent, true, 3, "export current"},
        {gl::frame::menu::exportAllPacks, true, 4, "export packs"},
        {gl::frame::menu::exportAllPacks, false, -1, "rights removed"},
    };
    for (const auto& c : cases)
    {
        setStaff (c.staff);
        // Ends the job started by the previous case before mode is overwritten. The -1 written
        // next differs from every job's mode, so an unchanged value means that no job was chosen.
        p.presetSearcher->stopThread (2000);
        p.presetSearcher->mode = -1;
        myMenuCallback (c.id, &bar);
        EXPECT_EQ (p.presetSearcher->mode, c.expectedMode) << c.name;
    }
    p.presetSearcher->stopThread (2000);

    // Show Debug: an effect has no view, but the toolbar shows the debug tag.
    setStaff (false);
    // SetUp cleared debugFlag, so the same id sent twice separates the refused call from the
    // accepted one.
    myMenuCallback (gl::frame::menu::showDebug, &bar);
    EXPECT_FALSE (clock.shared->debugFlag) << "no staff rights: nothing";
    setStaff (true);
    myMenuCallback (gl::frame::menu::showDebug, &bar);
    EXPECT_TRUE (clock.shared->debugFlag);
    EXPECT_EQ (bar.debugTag.getParentComponent(), &bar);
}

TEST_F (MainMenuTest, ColourPanelDropsAtTheTopCentreClampsItsStartAndClosesWhenFocusLeaves)
{
    FrameProcessor p ("Effect");
    AP_Layout bar (p.createNativeUI(), &p);
    // A component has to be showing before JUCE gives it keyboard focus, and the closing rule
    // tested below depends on real focus changes.
    bar.addToDesktop (0);
    bar.setVisible (true);
    juce::TextEditor elsewhere;
    bar.addAndMakeVisible (elsewhere);
    // Placed below the panel, which covers the top 150 pixels, so the two do not overlap.
    elsewhere.setBounds (0, 200, 100, 20);
    bar.toFront (true);

    struct Case
    {
        juce::Colour seed;
        double saturation, brightness;
        const char* name;
    };
    // The first seed is given as hue, saturation and brightness: 0.5 saturation drops to 0.33 and
    // 0.4 brightness stays. The grey has saturation 0 and brightness 13/255, about 0.05, so both
    // are raised to their lower limits.
    const Case cases[] = {
        {juce::Colour (0.6f, 0.5f, 0.4f, 1.0f), 0.33, 0.4, "saturation clamped to 0.33"},
        {juce::Colour::fromRGB (13, 13, 13), 0.02, 0.1, "dark grey seed: saturation 0.02, brightness 0.1"},
    };
    for (const auto& c : cases)
    {
        sheet.buildColors (c.seed, 0.0f);
        ColorShifter::open (bar);
        const auto panels = colourPanels (bar);
        ASSERT_EQ (panels.size(), 1) << c.name;
        auto* panel = panels[0];
        // The panel is a 150 pixel square, hence half of it is taken off the toolbar's centre.
        // Inside a 4 pixel margin 142 pixels remain; a third, rounded down, is 47, which puts the
        // sliders at 4, 51 and 98.
        EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (bar.getWidth() / 2 - 75, 0, 150, 150)) << c.name;
        EXPECT_EQ (panel->hueSlider.getBounds(), juce::Rectangle<int> (4, 4, 142, 47)) << c.name;
        EXPECT_EQ (panel->saturationSlider.getY(), 51) << c.name;
        EXPECT_EQ (panel->brightnessSlider.getY(), 98) << c.name;
        EXPECT_FALSE (panel->contrastSlider.isVisible()) << c.name;
        // c is a reference into cases, so the pointer difference is the case index, 0 or 1, and
        // each case gets its own snapshot name.
        gltest::saveSnapshot (*panel, "colour_panel_" + juce::String ((int)(&c - cases)));
        EXPECT_NEAR (panel->saturationSlider.getValue(), c.saturation, 0.01) << c.name;
        EXPECT_NEAR (panel->brightnessSlider.getValue(), c.brightness, 0.01) << c.name;

        // Moving the hue alone already applies the clamped saturation and brightness.
        panel->hueSlider.setValue (0.25, juce::sendNotificationSync);
        const auto seed = sheet.findColour (StyleSheet::seedColourId);
        // For the first case this is roughly red 85, green 102, blue 68. The tolerance of 3 below
        // absorbs rounding in the sliders and in 8-bit channels.
        const juce::Colour expected (0.25f, (float)c.saturation, (float)c.brightness, (juce::uint8)255);
        for (const auto& [got, want] :
             {std::pair (seed.getRed(), expected.getRed()), std::pair (seed.getGreen(), expected.getGreen()),
              std::pair (seed.getBlue(), expected.getBlue())})
            EXPECT_NEAR (got, want, 3) << c.name << ": " << seed.toString() << " for " << expected.toString();

        // Focus on its own slider keeps it; focus elsewhere closes it within 100 ms.
        panel->saturationSlider.grabKeyboardFocus();
        // Long enough for the 100 ms focus check to have run, so a panel that is still there was
        // kept, not merely overlooked.
        gltest::runMessageLoop (250);
        EXPECT_EQ (colourPanels (bar).size(), 1) << c.name;
        elsewhere.grabKeyboardFocus();
        gltest::runMessageLoop (150);
        EXPECT_TRUE (colourPanels (bar).isEmpty()) << c.name;
    }
}

TEST_F (MainMenuTest, AutomationWindowBorrowsTheToolbarsPanelAndGoesWithTheToolbar)
{
    FrameProcessor p ("Effect");
    // Held by pointer so that the toolbar can be destroyed in mid-test. panel refers to a member
    // of it and must not be used after the reset.
    auto bar = std::make_unique<AP_Layout> (p.createNativeUI(), &p);
    auto& panel = bar->automationPanel;

    myMenuCallback (gl::frame::menu::automation, bar.get());
    auto* window = dynamic_cast<TempWindow*> (bar->getAutomationWindow());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Automation");
    EXPECT_TRUE (window->isAlwaysOnTop());
    auto* holder = dynamic_cast<TempWindow::HolderComponent*> (window->getContentComponent());
    ASSERT_NE (holder, nullptr);
    EXPECT_EQ (panel.getParentComponent(), holder);
    // The holder leaves 4 pixels on each side of the panel, so it is 8 wider and the panel sits at
    // (4, 4).
    EXPECT_EQ (holder->getWidth(), panel.getWidth() + 8);
    EXPECT_EQ (panel.getPosition(), juce::Point<int> (4, 4));

    // Closing leaves the panel with nobody; the toolbar keeps it.
    window->closeButtonPressed();
    EXPECT_EQ (bar->getAutomationWindow(), nullptr);
    EXPECT_EQ (panel.getParentComponent(), nullptr);

    myMenuCallback (gl::frame::menu::automation, bar.get());
    // A SafePointer turns null when its component is deleted, so the window can still be asked
    // about after the toolbar has gone.
    juce::Component::SafePointer<juce::Component> reopened (bar->getAutomationWindow());
    ASSERT_NE (reopened, nullptr);
    bar.reset();
    EXPECT_EQ (reopened, nullptr) << "the toolbar closes its window";
}

TEST_F (MainMenuTest, AudioPageEditsTheSharedDeviceManagerAndRecoloursItsChildren)
{
    auto p = frametest::standaloneProcessor (true);
    AP_Layout bar (p->createNativeUI(), p.get());
    myMenuCallback (gl::frame::menu::audioAndMidi, &bar);

    const auto screens = Screen::getOpenScreens();
    ASSERT_EQ (screens.size(), 1);
    auto* window = dynamic_cast<SettingsWindow*> (screens[0]->getContent());
    ASSERT_NE (window, nullptr);
    auto* page = dynamic_cast<AudioSettingsLayout*> (window->getContent());
    ASSERT_NE (page, nullptr);
    EXPECT_EQ (page->deviceManager, clock.shared->deviceManager.get());
    EXPECT_EQ (page->getBounds().getWidth(), 400);
    // The selector is inset by 10 on both sides of the 400 wide page, leaving 380. Heights are set
    // to 0 on both sides of the comparison to take them out of it.
    EXPECT_EQ (page->getHeight(), 500);
    // JUCE's selector fits its own height to its rows.
    EXPECT_EQ (page->selector->getBounds().withHeight (0), juce::Rectangle<int> (10, 10, 380, 0));

    // Set after the page is built, so the children have to follow a later change. findColour does
    // not search parents by default, so pink on a child means the colour was passed down to it.
    page->selector->setColour (juce::Label::textColourId, juce::Colours::pink);
    juce::Array<juce::Component*> twoLevels;
    for (auto* child : page->selector->getChildren())
    {
        twoLevels.add (child);
        twoLevels.addArray (child->getChildren());
    }
    for (auto* c : twoLevels)
    {
        EXPECT_EQ (c->findColour (juce::Label::textColourId), juce::Colours::pink) << c->getName();
        EXPECT_EQ (c->findColour (juce::Slider::thumbColourId), juce::Colours::green) << c->getName();
    }
    // With no children the loop above would pass without checking anything.
    EXPECT_FALSE (twoLevels.isEmpty());
}
