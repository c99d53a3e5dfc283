#include "StoreInstall.h"

#include "effects/VaultsongUI.h"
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
}
