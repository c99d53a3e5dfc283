/*
 * Checks that once gl::store::install() has run, an editor from createNativeUI() carries a
 * SearchLayout as its browser, with presets and audio enabled. The page starts hidden, and the
 * editor's toggle shows it as a child at fixed bounds.
 */
#include "StoreTestSupport.h"

#include "effects/VaultsongUI.h"
#include "store_ui/SearchLayout.h"
#include "store_ui/StoreInstall.h"
#include "support/MessageLoop.h"

using StoreInstallTest = storetest::StoreFixture;

TEST_F (StoreInstallTest, TheReverbEditorBrowsesTheStoreThroughTheInstalledPage)
{
    server.reply ("/presets/download_preset/", gltest::Reply (404, ""));
    gl::store::install();
    {
        // This scope destroys the editor, then the processor, before the factory is emptied below.
        VaultsongProcessor processor;
        std::unique_ptr<juce::Component> editor (processor.createNativeUI());
        auto* ui = dynamic_cast<VaultsongUI*> (editor.get());
        ASSERT_NE (ui, nullptr);
        auto* page = dynamic_cast<SearchLayout*> (ui->browser.get());
        ASSERT_NE (page, nullptr);
        EXPECT_TRUE (page->presetsEnabled);
        EXPECT_TRUE (page->audioEnabled);
        EXPECT_FALSE (page->isVisible());

        ui->browserToggle.triggerClick();
        gltest::runMessageLoop (20);
        EXPECT_TRUE (page->isVisible());
        EXPECT_EQ (page->getBounds(), juce::Rectangle<int> (644, 28, 276, 428));
        EXPECT_EQ (page->getParentComponent(), ui);
    }
    // The factory is static state that outlives the test, so it is emptied for editors built later
    // in the same process.
    VaultsongUI::browserFactory() = {};
}
