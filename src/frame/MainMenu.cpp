/*
 * Builds the main menu, shows it without blocking and acts on the item that comes back. One set of
 * item ids ties the steps together: buildMainMenu hands them out and myMenuCallback receives the
 * chosen one after the menu has closed. As time passes in between, the callback does not rely on
 * what was offered but tests the range, the staff rights and the wrapper type afresh. An id added
 * to the menu needs its own case, or the default branch takes it for a preset job.
 */
#include "frame/MainMenu.h"

#include "frame/AP_Layout.h"
#include "frame/AudioSettingsLayout.h"
#include "frame/AutoUpdaterUI.h"
#include "frame/ColorShifter.h"
#include "frame/TempWindow.h"
#include "globals/UserMessage.h"
#include "style/Style.h"

using namespace gl::frame::menu;

namespace
{
constexpr float itemHueStep = 0.02f;
constexpr int debugViewWidth = 400;
constexpr int debugViewHeight = 600;

bool offersAudioSettings (const juce::AudioProcessor* processor)
{
    return processor != nullptr && (processor->wrapperType == juce::AudioProcessor::wrapperType_Undefined ||
                                    processor->wrapperType == juce::AudioProcessor::wrapperType_Standalone);
}

void showDebugView (AP_Layout& toolbar)
{
    auto* internal = dynamic_cast<InternalPlugin*> (toolbar.processor);
    if (internal == nullptr)
        return;
    if (auto* view = internal->getDebugView())
    {
        view->setVisible (true);
        view->setOpaque (true);
        view->setAlwaysOnTop (true);
        view->toFront (false);
        view->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        // Centring comes after addToDesktop, which takes the view out of any parent; without a
        // parent it is centred on the screen.
        view->centreWithSize (debugViewWidth, debugViewHeight);
    }
    toolbar.resized();
}
} // namespace

gl::frame::menu::AccountOpener& gl::frame::menu::accountOpener()
{
    static AccountOpener opener = [] (InternalPlugin*)
    { gl::showMessage ("My Account is not available yet."); };
    // Returned by reference, so assigning to the result replaces the opener for later calls.
    return opener;
}

juce::PopupMenu buildMainMenu (AP_Layout& toolbar)
{
    auto colour = toolbar.findColour (StyleSheet::textColourId);
    auto next = [&colour]
    {
        // Each call turns the hue a further 0.02 of the full circle, so leaving out an item such
        // as "Audio & Midi" shifts the colours of those after it.
        colour = colour.withRotatedHue (itemHueStep);
        return colour;
    };

    juce::PopupMenu menu;
    menu.addColouredItem (myAccount, "My Account", next());
    if (offersAudioSettings (toolbar.processor))
        menu.addColouredItem (audioAndMidi, "Audio & Midi", next());
    menu.addColouredItem (changeColors, "Change Colors", next());
    menu.addColouredItem (automation, "Automation", next());
    menu.addColouredItem (getUpdates, "Get Updates", next());

    if (toolbar.sharedData->isUserAdmin())
    {
        juce::PopupMenu admin;
        admin.addColouredItem (showDebug, "Show Debug", colour);
        admin.addColouredItem (refreshCurrentPreset, "Refresh Current Preset", next());
        admin.addColouredItem (refreshAllPresets, "Refresh All Presets", next());
        admin.addColouredItem (downloadAllPackPresets, "Download All Pack Presets", next());
        admin.addColouredItem (exportCurrent, "Export Current", next());
        admin.addColouredItem (exportAllPacks, "Export All Packs", next());
        menu.addSubMenu ("Admin", admin, true);
    }
    return menu;
}

void showMainMenu (AP_Layout& toolbar)
{
    buildMainMenu (toolbar).showMenuAsync (
        juce::PopupMenu::Options().withTargetComponent (&toolbar.menuButton),
        [safe = juce::Component::SafePointer<AP_Layout> (&toolbar)] (int result)
        {
            // The choice arrives after showMainMenu has returned; the safe pointer is null if the
            // toolbar was deleted meanwhile.
            if (auto* t = safe.getComponent())
                myMenuCallback (result, t);
        });
}

void myMenuCallback (int result, AP_Layout* toolbar)
{
    if (toolbar == nullptr || result < myAccount || result > lastItem)
        return;
    if (result >= firstStaffItem && !toolbar->sharedData->isUserAdmin())
        return;

    switch (result)
    {
    case myAccount:
        // Calling an empty std::function throws, so with an empty opener the item does nothing.
        if (auto& open = accountOpener())
            open (dynamic_cast<InternalPlugin*> (toolbar->processor));
        break;
    case audioAndMidi:
        if (offersAudioSettings (toolbar->processor))
            AudioSettingsLayout::open();
        break;
    case changeColors:
        ColorShifter::open (*toolbar);
        break;
    case automation:
        toolbar->openAutomationWindow();
        break;
    case getUpdates:
        AutoUpdaterUI::show();
        break;
    case showDebug:
        showDebugView (*toolbar);
        break;
    default:
        // Only ids 7 to 11 get here, as modes 0 to 4: "Export Current" is 10 - 7 = 3. The preset
        // items must therefore stay consecutive.
        if (auto* internal = dynamic_cast<InternalPlugin*> (toolbar->processor))
            internal->launchPresetScanner (result - firstPresetJob);
        break;
    }
}
