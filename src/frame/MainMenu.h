#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class AP_Layout;
class InternalPlugin;

/** The item ids of the editor's main menu. */
namespace gl::frame::menu
{
enum ItemId
{
    myAccount = 1,
    audioAndMidi = 2,
    changeColors = 3,
    automation = 4,
    getUpdates = 5,
    showDebug = 6,
    refreshCurrentPreset = 7,
    refreshAllPresets = 8,
    downloadAllPackPresets = 9,
    exportCurrent = 10,
    exportAllPacks = 11,
};
/** The first staff item, and the one whose id less this is a preset maintenance mode. */
constexpr int firstStaffItem = showDebug;
constexpr int firstPresetJob = refreshCurrentPreset;
constexpr int lastItem = exportAllPacks;

/** What "My Account" does for the toolbar's processor (which may be null). By default it says
    the account page is not available; the store pages install the opener of their page.
    Message thread. */
using AccountOpener = std::function<void (InternalPlugin*)>;
AccountOpener& accountOpener();
} // namespace gl::frame::menu

/** The menu of toolbar's menu button, built afresh: five items ("Audio & Midi" only for the
    standalone and undefined wrapper types) and, for staff, the "Admin" submenu of six. Message
    thread. */
juce::PopupMenu buildMainMenu (AP_Layout& toolbar);

/** Shows buildMainMenu asynchronously on toolbar's menu button; the choice goes to
    myMenuCallback while the toolbar exists. Message thread. */
void showMainMenu (AP_Layout& toolbar);

/** Carries out item result of the main menu for toolbar's processor. A dismissed menu (0 or
    less), an id above 11 or a null toolbar do nothing; the staff items check the staff rights
    again. Message thread. */
void myMenuCallback (int result, AP_Layout* toolbar);
