#include "StoreInstall.h"

#include "app/frame/MainMenu.h"
#include "app/frame/Screen.h"
#include "effects/VaultsongUI.h"
#include "store_ui/AccountUI.h"
#include "store_ui/SearchLayout.h"

void gl::store::install()
{
    VaultsongUI::browserFactory() = [] (InternalPlugin* processor) -> std::unique_ptr<juce::Component>
    {
        auto page = std::make_unique<SearchLayout> (processor);
        page->presetsEnabled = true;
        page->refreshUI();
        page->audioEnabled = true;
        page->refreshUI();
        return page;
    };

    gl::frame::menu::accountOpener() = [] (InternalPlugin* processor)
    { new Screen (new AccountUI (processor), nullptr); };
}
