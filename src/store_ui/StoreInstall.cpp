/*
 * Fills the hooks through which the Vaultsong UI, the plugin layout, the sample player and the
 * main menu open store pages; no page is built until a hook is called.
 */
#include "StoreInstall.h"

#include "frame/AP_Layout.h"
#include "frame/Screen.h"
#include "frame/SettingsWindow.h"
#include "effects/VaultsongUI.h"
#include "sampler/SamplePlayer.h"
#include "sampler/SamplePlayerLoadActions.h"
#include "store_ui/PresetBrowserLayout.h"
#include "frame/MainMenu.h"
#include "store_ui/AccountUI.h"
#include "store_ui/SearchLayout.h"

void gl::store::install()
{
    VaultsongUI::browserFactory() = [] (InternalPlugin* processor) -> std::unique_ptr<juce::Component>
    {
        auto page = std::make_unique<SearchLayout> (processor);
        // Both flags are plain fields, so a change shows only once refreshUI runs.
        page->presetsEnabled = true;
        page->refreshUI();
        page->audioEnabled = true;
        page->refreshUI();
        return page;
    };

    AP_Layout::browseOpener() = [] (InternalPlugin& processor) { openPresetBrowser (processor); };

    // Edits a local copy, so actions other than browseOnline keep their current values when it is
    // installed.
    auto loadActions = SamplePlayerLoadActions::get();
    loadActions.browseOnline = [] (SamplePlayer& player) { openPresetBrowser (player); };
    SamplePlayerLoadActions::install (std::move (loadActions));

    gl::frame::menu::accountOpener() = [] (InternalPlugin* processor)
    { new Screen (new AccountUI (processor), nullptr); };
}

void gl::store::openPresetBrowser (InternalPlugin& processor)
{
    // A processor named "Sample Player" gets the title "Sample Player Presets".
    new Screen (new SettingsWindow (processor.getName() + " Presets", new PresetBrowserLayout (&processor)),
                {});
}
