/*
 * Drives the rows of the library browser as a user would and checks what each row shows and sets
 * going. The fixture puts a LibraryView on the desktop, lays a row made from a hand-written
 * ValueTree over its top left corner and sends mouse events through the window's peer. Effects go
 * to a processor that just notes them, and web requests go to a local server whose record the
 * tests read back. The library, the preview player and the list of known plug-ins are shared
 * objects that outlive a test, so set-up and tear-down both empty them. Many results arrive by
 * message or from another thread, which is why actions are followed by a run of the message loop.
 */
#include "core/PresetFiles.h"
#include "globals/DeploymentSettings.h"
#include "globals/globals.h"
#include "library_views/CustomTreeComponent.h"
#include "library_views/LibraryView.h"
#include "library_model/LibraryManager.h"
#include "library_model/LibraryTestFiles.h"
#include "support/EffectSlotHarness.h"
#include "support/MessageLoop.h"
#include "support/PeerMouse.h"
#include "support/ProcessorHarness.h"
#include "support/Snapshot.h"
#include "support/TestWebServer.h"
#include "style/Style.h"

#include <gtest/gtest.h>

namespace
{
// Properties keep the order in which they are given, and the staff menu test relies on that when
// it compares the menu's lines.
juce::ValueTree node (const char* type, std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::ValueTree tree (type);
    for (const auto& [name, value] : properties)
        tree.setProperty (name, value, nullptr);
    return tree;
}

/** A processor that records the effects handed to it. */
class EffectRecorder : public gltest::IdleProcessor
{
public:
    // Nothing is created from the description; returning true tells the caller that the effect was
    // taken.
    bool loadEffect (std::unique_ptr<juce::PluginDescription> description) override
    {
        loaded.add (description->name);
        return true;
    }
    juce::StringArray loaded;
};

// A click count of 2 and a zero position are all that is set. It serves rows whose
// mouseDoubleClick is called directly, without the peer and its timing.
juce::MouseEvent doubleClickOn (juce::Component& target)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &target, &target, {}, {}, {}, 2, false);
}

juce::PluginDescription effectDescription (const char* name)
{
    juce::PluginDescription d;
    d.name = name;
    d.pluginFormatName = "Internal";
    d.fileOrIdentifier = name;
    // Derived from the name, so two descriptions made separately for "Echo" give the same
    // identifier string. The double click test needs this to find the one that SetUp registered.
    d.uniqueId = (int)juce::String (name).hashCode();
    return d;
}

/** Rows shown in a browser of an effect-recording processor, on the desktop, under a mouse
    that the test moves; the library talks to a loopback server. */
class CustomTreeComponentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before any component is made, so that the view and its rows draw with the colours of
        // this sheet.
        juce::LookAndFeel::setDefaultLookAndFeel (&sheet);
        gltest::TestWebServer::allowLoopbackHttp();
        // Comes before the library is fetched and used, so its requests reach the local server.
        gltest::redirectWebService (server.baseUrl());
        library = shared->getLibrary();
        ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return library->isLoaded(); }));
        library->clearAudio();
        files().deleteRecursively();
        downloadDirectory.getChildFile ("clips").deleteRecursively();
        processor.getPresetFolder().deleteRecursively();
        processor.presetsTree.removeAllChildren (nullptr);
        shared->knownPluginList.clear();
        // "Echo" is the one effect that can be found by its identifier, unless a test adds
        // another.
        shared->knownPluginList.addType (effectDescription ("Echo"));
        API_Adaptor::userData.setProperty ("id", 42, nullptr);
        gl::DeploymentSettings::set ("staffEmails", "");
        view = std::make_unique<LibraryView> (&processor);
        view->setBounds (0, 0, 600, 400);
        // Gives the view a native window, whose peer the mouse below needs to deliver its events.
        view->addToDesktop (0);
        view->setVisible (true);
        mouse = std::make_unique<gltest::PeerMouse> (*view);
    }
    void TearDown() override
    {
        // Taken down in the reverse order of use: the mouse works on the view, and the rows are
        // children of it.
        mouse.reset();
        rows.clear();
        view.reset();
        if (auto* player = shared->previewPlayer.get())
            player->unload();
        library->clearAudio();
        processor.presetsTree.removeAllChildren (nullptr);
        processor.getPresetFolder().deleteRecursively();
        files().deleteRecursively();
        downloadDirectory.getChildFile ("clips").deleteRecursively();
        shared->knownPluginList.clear();
        API_Adaptor::userData.removeAllProperties (nullptr);
        gl::DeploymentSettings::set ("staffEmails", "");
        gltest::redirectWebService();
        // The sheet is a member of this fixture and is about to be destroyed, so it must stop
        // being the default first.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // Lies beside the application folder and not in the downloads, so files here count as the
    // user's own.
    static juce::File files() { return appDir.getSiblingFile ("row-files"); }

    /** A row over entry in the browser, over everything else at the top left. */
    CustomTreeComponent& showRow (juce::ValueTree entry)
    {
        // The entry gets a parent, so a test can tell that a row removed its entry by finding that
        // the parent is gone.
        holder.appendChild (entry, nullptr);
        // Rows are held by pointer, so a returned reference stays valid when a later call makes
        // the vector grow; one test holds two rows at once.
        auto& row = *rows.emplace_back (std::make_unique<CustomTreeComponent> (entry));
        view->addAndMakeVisible (row);
        // Covers the point (10, 10), where the tests click, and leaves (500, 300) and (590, 390)
        // free for moves and clicks elsewhere.
        row.setBounds (0, 0, 400, 20);
        row.toFront (false);
        return row;
    }
    /** Clicks button as the toolkit does, which delivers the click asynchronously. */
    static void click (juce::Button& button)
    {
        button.triggerClick();
        gltest::runMessageLoop (20);
    }
    /** A double click at p that no earlier click joins. */
    void doubleClick (juce::Point<int> p)
    {
        // Presses close together in time and place are counted as one series. A click in the far
        // corner breaks the series, so the two that follow count as the first and second whatever
        // an earlier case did at the same point.
        mouse->press ({590, 390});
        mouse->release ({590, 390});
        for (int i = 0; i < 2; ++i)
        {
            mouse->press (p);
            mouse->release (p);
        }
    }
    std::vector<gltest::RecordedRequest> requestsTo (const std::string& path) const
    {
        std::vector<gltest::RecordedRequest> found;
        for (const auto& r : server.requests())
            if (r.path == path)
                found.push_back (r);
        return found;
    }

    StyleSheet sheet;
    gltest::TestWebServer server;
    juce::SharedResourcePointer<MySharedData> shared;
    LibraryManager* library = nullptr;
    EffectRecorder processor;
    std::unique_ptr<LibraryView> view;
    std::unique_ptr<gltest::PeerMouse> mouse;
    juce::ValueTree holder{"Artist"};
    std::vector<std::unique_ptr<CustomTreeComponent>> rows;
};
} // namespace

TEST_F (CustomTreeComponentTest, TheBrowserShowsARowPerVisibleItem)
{
    // Gives the tree a chance to create the components of its rows, which it does after the view
    // is shown.
    gltest::runMessageLoop (20);
    auto* root = view->getTree().getRootItem();
    ASSERT_GT (root->getNumSubItems(), 0);
    juce::StringArray texts;
    // An item without a component on screen gives null and is passed over.
    for (int i = 0; i < root->getNumSubItems(); ++i)
        if (auto* item = view->getTree().getItemComponent (root->getSubItem (i)))
            for (auto* child : item->getChildren())
                if (auto* row = dynamic_cast<CustomTreeComponent*> (child))
                    texts.add (row->text);
    EXPECT_EQ (texts.joinIntoString (","), "Presets,Effects,Tracks,Samples");
    for (int i = 0; i < root->getNumSubItems(); ++i)
        root->getSubItem (i)->setOpen (true);
    gltest::runMessageLoop (20);
    gltest::saveSnapshot (*view, "LibraryViewRows");
}

TEST_F (CustomTreeComponentTest, TextTintAndHoverButtonsFollowTheStoreState)
{
    // The same folder and file name as in the path of link below, which is how a row matches a
    // store link to its local copy.
    const auto copy = downloadDirectory.getChildFile ("clips/hit.wav");
    ASSERT_TRUE (gltest::writeShortWav (copy, 0.5));
    const auto sample = files().getChildFile ("own.wav");
    ASSERT_TRUE (gltest::writeShortWav (sample, 0.5));
    const juce::String link = "https://store.example.com/clips/hit.wav";
    const juce::String gone = "https://store.example.com/clips/gone.wav";
    const auto text = sheet.findColour (StyleSheet::textColourId);

    struct Case
    {
        juce::ValueTree entry;
        bool playing;
        juce::Colour colour;
        bool deleteShown, downloadShown, buyShown;
        const char* name;
    };
    // The three flags are the delete, download and buy buttons. Cases one and two differ in
    // ownership alone, which changes the tint and takes the buy button away. In the third the link
    // has no file under the downloads, so the text is dimmed and a download is offered. The last
    // repeats the first with the file playing, and green then wins over the store tint.
    const Case cases[] = {
        {node ("Sample", {{"title", "Hit"}, {"preview_link", link}}), false,
         text.interpolatedWith (juce::Colours::goldenrod, 0.5f), true, false, true, "local copy, not owned"},
        {node ("Sample", {{"title", "Hit"}, {"preview_link", link}, {"owned", true}}), false,
         text.interpolatedWith (juce::Colours::greenyellow, 0.5f), true, false, false, "local copy, owned"},
        {node ("Sample", {{"title", "Gone"}, {"preview_link", gone}}), false,
         text.withMultipliedBrightness (0.6f), true, true, false, "local copy missing"},
        {node ("Sample", {{"title", "Odd"}, {"cratemart_asset_id", 977}}), false,
         text.interpolatedWith (juce::Colours::red, 0.5f), true, false, false, "unknown store id"},
        {node ("Sample", {{"title", "Own"}, {"path", sample.getFullPathName()}}), false, text, true, false,
         false, "plain sample"},
        {node ("Sample", {{"title", "Hit"}, {"preview_link", link}}), true, juce::Colours::green, true, false,
         true, "the playing preview"},
    };
    auto* player = shared->getPreviewPlayer();
    player->prepareToPlay (512, 44100.0);
    for (const auto& c : cases)
    {
        // Stops what the case before it played, which would otherwise colour this row green.
        player->unload();
        if (c.playing)
            player->play (copy.getFullPathName());
        auto& row = showRow (c.entry);
        // Moves away first, so that the next move enters the new row and is not taken as a move
        // within the place where the pointer already was.
        mouse->move ({500, 300});
        mouse->move ({10, 10});
        EXPECT_TRUE (row.hovered) << c.name;
        // Draws the row before its buttons are checked. The file name is the case's name with
        // spaces and commas turned into underscores.
        gltest::saveSnapshot (row,
                              "LibraryRowHovered_" + juce::String (c.name).replaceCharacters (" ,", "__"));
        EXPECT_EQ (row.getTextColour().toString(), c.colour.toString()) << c.name;
        EXPECT_EQ (row.deleteButton.isVisible(), c.deleteShown) << c.name;
        EXPECT_EQ (row.downloadButton.isVisible(), c.downloadShown) << c.name;
        EXPECT_EQ (row.buyButton.isVisible(), c.buyShown) << c.name;

        mouse->move ({500, 300});
        EXPECT_FALSE (row.hovered) << c.name;
        // The row is drawn again after the mouse has left, as the snapshot did while it was
        // hovered, before the buttons are expected to be gone.
        row.createComponentSnapshot (row.getLocalBounds());
        EXPECT_FALSE (row.deleteButton.isVisible() || row.downloadButton.isVisible() ||
                      row.buyButton.isVisible())
            << c.name;
        rows.clear();
    }
}

TEST_F (CustomTreeComponentTest, DragsStartPastFourPixelsWithThePathOrIdentifier)
{
    struct Case
    {
        juce::ValueTree entry;
        int distance;
        const char* description; // nullptr: no drag
        const char* name;
    };
    // The first two cases pin the limit: a drag from x = 10 to 14 does nothing and one to 15
    // starts. An effect hands over its identifier in place of a path, and a group has neither, so
    // it stays put even at 20 pixels.
    const Case cases[] = {
        {node ("Sample", {{"title", "a"}, {"path", "/x/a.wav"}}), 4, nullptr, "four pixels"},
        {node ("Sample", {{"title", "a"}, {"path", "/x/a.wav"}}), 5, "/x/a.wav", "five pixels"},
        {node ("effect", {{"name", "Echo"}, {"identString", "Internal-Echo"}}), 5, "Internal-Echo", "effect"},
        {node ("Artist", {{"artist", "Bob"}}), 20, nullptr, "artist group"},
    };
    for (const auto& c : cases)
    {
        showRow (c.entry);
        mouse->press ({10, 10});
        mouse->drag ({10 + c.distance, 10});
        EXPECT_EQ (view->isDragAndDropActive(), c.description != nullptr) << c.name;
        if (c.description != nullptr)
        {
            EXPECT_EQ (view->getCurrentDragDescription().toString(), c.description) << c.name;
        }
        mouse->release ({10 + c.distance, 10});
        // The drag may end a little after the release, and one still active would make the next
        // case see a drag it did not start.
        gltest::runMessageLoopUntil ([&] { return !view->isDragAndDropActive(); });
        rows.clear();
    }
}

TEST_F (CustomTreeComponentTest, DoubleClickLoadsPresetsAndKnownEffectsIntoTheBrowsersProcessor)
{
    for (const auto* name : {"Warm", "Cold"})
    {
        // A preset is saved under the name held in metaTree, so setting that property first yields
        // two separate presets.
        processor.metaTree.setProperty ("name", name, nullptr);
        ASSERT_TRUE (processor.saveCurrentPreset()) << name;
    }
    ASSERT_TRUE (processor.setCurrentProgramByName ("Cold", false));
    const auto echo = effectDescription ("Echo").createIdentifierString();

    struct Case
    {
        juce::ValueTree entry;
        const char* program;
        const char* effects;
        const char* name;
    };
    // The cases run in order on one processor and its record is not cleared between them, so each
    // expected value includes what came before: "Echo" still stands in the preset case, which
    // loads no effect itself.
    const Case cases[] = {
        {node ("Artist", {{"artist", "Bob"}}), "Cold", "", "artist group"},
        {node ("Sample", {{"title", "a"}, {"path", "/x/a.wav"}}), "Cold", "", "sample"},
        {node ("pack", {{"name", "User"}}), "Cold", "", "pack"},
        {node ("effect", {{"name", "Gone"}, {"identString", "Internal-Gone"}}), "Cold", "", "unknown effect"},
        {node ("effect", {{"name", "Echo"}, {"identString", echo}}), "Cold", "Echo", "known effect"},
        {node ("Preset", {{"name", "Warm"}, {"preset_name", "Warm"}}), "Warm", "Echo", "preset"},
    };
    for (const auto& c : cases)
    {
        showRow (c.entry);
        doubleClick ({10, 10});
        EXPECT_EQ (processor.getProgramName (processor.getCurrentProgram()), c.program) << c.name;
        EXPECT_EQ (processor.loaded.joinIntoString (","), c.effects) << c.name;
        rows.clear();
    }

    // A browser without a processor gives its rows no target, and a double click there must do
    // nothing, even for an effect that is known.
    LibraryView alone (nullptr);
    CustomTreeComponent row (node ("effect", {{"identString", echo}}));
    alone.addAndMakeVisible (row);
    EXPECT_EQ (row.targetProcessor(), nullptr);
    row.mouseDoubleClick (doubleClickOn (row));
    // Still the one effect from the cases above.
    EXPECT_EQ (processor.loaded.size(), 1);
}

TEST_F (CustomTreeComponentTest, ADoubleClickedStorePresetShowsTheOverlayUntilCancelled)
{
    processor.metaTree.setProperty ("name", "Cold", nullptr);
    ASSERT_TRUE (processor.saveCurrentPreset());
    ASSERT_TRUE (processor.setCurrentProgramByName ("Cold", false));
    // The answer is held back for 3000 ms, which leaves time to see the overlay and cancel while
    // the request is open.
    server.reply ("/presets/download_preset/", {200, "<x/>", "application/octet-stream", 3000});

    // No preset of this name was saved, so it has to be fetched from the server.
    auto& row = showRow (node ("Preset", {{"name", "Remote"}, {"preset_name", "Remote"}}));
    EXPECT_FALSE (view->fetchOverlay.isVisible());
    row.mouseDoubleClick (doubleClickOn (row));
    // Checked without running the message loop: the fetch is under way, and the overlay up, as
    // soon as the double click returns.
    ASSERT_TRUE (processor.isFetchingProgram());
    EXPECT_TRUE (view->fetchOverlay.isVisible());
    EXPECT_EQ (view->fetchOverlay.getBounds(), view->getLocalBounds());
    EXPECT_EQ (view->fetchOverlay.text.getText(), "Loading Remote...");

    view->fetchOverlay.cancelButton.triggerClick();
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return !view->fetchOverlay.isVisible(); }, 5000));
    EXPECT_FALSE (processor.isFetchingProgram());
    EXPECT_EQ (processor.getProgramName (processor.getCurrentProgram()), "Cold") << "the old program stays";
}

TEST_F (CustomTreeComponentTest, ADoubleClickedEffectTakesTheFirstFreeSlotOfTheProcessorsChain)
{
    // A real effect from the catalogue is needed here, since this test has the chain create it and
    // does not just note its name.
    auto description = gltest::catalogueDescription (delayType);
    ASSERT_NE (description, nullptr);
    // A row finds its effect in the known list through the identifier string, so the description
    // must be there before the double click.
    shared->knownPluginList.addType (*description);
    gltest::IdleProcessor chained;
    auto owned = std::make_unique<EffectsHost>();
    // Kept because ownership moves to the processor below, while the slot is looked at through
    // this pointer at the end.
    auto* host = owned.get();
    host->prepareToPlay (gltest::rate, gltest::blockSize);
    chained.setEffectsHost (std::move (owned));

    LibraryView browser (&chained);
    CustomTreeComponent row (node (
        "effect", {{"name", description->name}, {"identString", description->createIdentifierString()}}));
    browser.addAndMakeVisible (row);
    row.mouseDoubleClick (doubleClickOn (row));
    // The chain is new and empty, so its first free slot is number 0.
    auto* loaded = gltest::slotProcessor (*host, 0);
    ASSERT_NE (loaded, nullptr);
    EXPECT_EQ (loaded->getName(), description->name);
}

TEST_F (CustomTreeComponentTest, AClickPreviewsTheEntrysLocalFileOnly)
{
    const auto sample = files().getChildFile ("click.wav");
    ASSERT_TRUE (gltest::writeShortWav (sample, 0.5));
    auto* player = shared->getPreviewPlayer();
    player->prepareToPlay (512, 44100.0);

    struct Case
    {
        juce::ValueTree entry;
        bool plays;
        const char* name;
    };
    // With both a path and a link the path is played. An entry with nothing but a link to a file
    // that was not downloaded stays silent; a click does not fetch it.
    const Case cases[] = {
        {node ("Sample", {{"path", sample.getFullPathName()}, {"preview_link", "https://a.example/b.wav"}}),
         true, "sample path"},
        {node ("Sample", {{"preview_link", "https://a.example/b.wav"}}), false, "store entry without a path"},
        {node ("Artist", {{"artist", "Bob"}}), false, "nothing to preview"},
    };
    for (const auto& c : cases)
    {
        // Silence before each click means that isPlaying tells about this click and not the one
        // before.
        player->unload();
        showRow (c.entry);
        mouse->press ({10, 10});
        mouse->release ({10, 10});
        EXPECT_EQ (player->isPlaying(), c.plays) << c.name;
        if (c.plays)
        {
            EXPECT_EQ (player->getCurrentFile(), sample.getFullPathName()) << c.name;
        }
        rows.clear();
    }
}

TEST_F (CustomTreeComponentTest, DownloadFetchesTheLastPresentLinkAndTheArrivedCopyIsForSale)
{
    const auto source = files().getChildFile ("source.wav");
    ASSERT_TRUE (gltest::writeShortWav (source, 0.5));
    juce::MemoryBlock wav;
    ASSERT_TRUE (source.loadFileAsData (wav));
    // Just the preview address gets the audio, passed with its length because a WAV file contains
    // zero bytes.
    server.reply ("/clips/fresh.wav",
                  gltest::Reply (200, std::string ((const char*)wav.getData(), wav.getSize()), "audio/wav"));

    // Both links are present, and the preview link is the one expected to be fetched; the check on
    // full.wav below shows that the other was left alone.
    auto& row = showRow (node ("Sample", {{"title", "Fresh"},
                                          {"download_link", server.baseUrl() + "clips/full.wav"},
                                          {"preview_link", server.baseUrl() + "clips/fresh.wav"}}));
    mouse->move ({10, 10});
    gltest::saveSnapshot (row, "LibraryRowMissing");
    ASSERT_TRUE (row.downloadButton.isVisible());
    click (row.downloadButton);
    // No pending download is also true before the request has gone out, so the request itself must
    // have been seen as well.
    ASSERT_TRUE (gltest::runMessageLoopUntil (
        [&] { return library->pendingDownloads() == 0 && !requestsTo ("/clips/fresh.wav").empty(); }, 10000));
    EXPECT_TRUE (requestsTo ("/clips/full.wav").empty());
    EXPECT_TRUE (downloadDirectory.getChildFile ("clips/fresh.wav").existsAsFile());
    // The mouse still rests on the row; drawing it again shows the new state, in which buying has
    // taken the place of downloading.
    gltest::saveSnapshot (row, "LibraryRowArrived");
    EXPECT_TRUE (row.buyButton.isVisible());
    EXPECT_FALSE (row.downloadButton.isVisible());

    rows.clear();
    server.clearRequests();
    // This entry has no link at all, just a store id, so the row has to ask the server for the
    // clip's details first.
    auto& storeRow = showRow (node ("Sample", {{"title", "S"}, {"cratemart_asset_id", 31}}));
    click (storeRow.downloadButton);
    // The clip's links are asked for in the background.
    gltest::runMessageLoopUntil ([&] { return !requestsTo ("/audioclip/get_audio_info/").empty(); }, 5000);
    const auto asked = requestsTo ("/audioclip/get_audio_info/");
    ASSERT_EQ (asked.size(), 1u) << "the store clip is asked for by its id";
    EXPECT_EQ (asked[0].field ("id"), "31");
}

TEST_F (CustomTreeComponentTest, BuyMarksThePresetOwnedOnlyAfterASuccessfulPurchase)
{
    // A ValueTree is a handle to shared data, so a change the purchase makes in the registry can
    // be read through this variable.
    auto presets = gl::presets::PresetRegistry::get().getPresetsTree (processor.getName());
    struct Case
    {
        const char* reply;
        bool owned;
        const char* name;
    };
    const Case cases[] = {
        {R"({"error_message": "No funds"})", false, "refused"},
        {R"({"balance": 3})", true, "bought"},
    };
    for (const auto& c : cases)
    {
        presets.removeAllChildren (nullptr);
        // The id is text here and a number in the row, so the two must be matched by value
        // whatever their type.
        presets.appendChild (node ("Preset", {{"id", "7"}, {"preset_name", "Lead"}, {"owned", false}}),
                             nullptr);
        server.clearRequests();
        server.reply ("/presets/purchase/", gltest::Reply (200, c.reply));
        auto& row = showRow (node ("Preset", {{"id", 7}, {"preset_name", "Lead"}}));
        click (row.buyButton);
        EXPECT_TRUE (gltest::runMessageLoopUntil ([&] { return !library->api.isPurchasing(); }, 25000))
            << c.name;
        const auto sent = requestsTo ("/presets/purchase/");
        ASSERT_EQ (sent.size(), 1u) << c.name;
        EXPECT_EQ (sent[0].field ("preset_id"), "7") << c.name;
        // Both replies come back with status 200; the error message in the body is what keeps the
        // preset from being marked as owned.
        EXPECT_EQ ((bool)presets.getChild (0)["owned"], c.owned) << c.name;
        rows.clear();
    }
    // The registry outlives the test, so the entry must not stay for the next one.
    presets.removeAllChildren (nullptr);
}

TEST_F (CustomTreeComponentTest, BuyWaitsForItsAnswerBeforeBuyingAgain)
{
    for (const auto* reply : {R"({"error_message": "No funds"})", R"({"balance": 3})"})
    {
        server.clearRequests();
        // A delay of 1000 ms keeps the purchase open while the further clicks below are made.
        server.reply ("/presets/purchase/", {200, reply, "application/json", 1000});
        // Two rows for one preset, with the id once as a number and once as text, so a guard that
        // compared the raw types would let the second one through.
        auto& first = showRow (node ("Preset", {{"id", 7}, {"preset_name", "Lead"}}));
        auto& second = showRow (node ("Preset", {{"id", "7"}, {"preset_name", "Lead"}}));
        click (first.buyButton);
        EXPECT_FALSE (first.buyButton.isEnabled()) << reply;
        // Neither the same row nor another row of the same preset buys while the answer waits.
        first.buttonClicked (&first.buyButton);
        // Calling the handler goes past the disabled button, which shows that the purchase itself
        // is refused and that the grey button is not the sole guard.
        second.buttonClicked (&second.buyButton);
        EXPECT_TRUE (gltest::runMessageLoopUntil ([&] { return !library->api.isPurchasing(); }, 25000))
            << reply;
        // The row may hear of the answer slightly after the purchase is over; this gives it time
        // to enable its button.
        gltest::runMessageLoop (50);
        EXPECT_EQ (requestsTo ("/presets/purchase/").size(), 1u) << reply;
        EXPECT_TRUE (first.buyButton.isEnabled()) << reply;

        // The block must lift after a refusal and after a success alike, so a further click sends
        // a second request.
        second.buttonClicked (&second.buyButton);
        EXPECT_TRUE (gltest::runMessageLoopUntil ([&] { return !library->api.isPurchasing(); }, 25000))
            << reply;
        EXPECT_EQ (requestsTo ("/presets/purchase/").size(), 2u)
            << reply << ": a click after the answer buys";
        rows.clear();
    }
}

TEST_F (CustomTreeComponentTest, DeleteRemovesOnlyTheProgramsOwnCopiesAndAlwaysTheEntry)
{
    struct Case
    {
        juce::File file;
        bool isPreset;
        bool fileKept;
        const char* name;
    };
    // What decides is where the file lies: copies in the downloads and presets in the processor's
    // folder are deleted, while a sample elsewhere keeps its file and loses just its entry.
    const Case cases[] = {
        {downloadDirectory.getChildFile ("clips/bought.wav"), false, false, "downloaded copy"},
        {processor.getPresetFolder().getChildFile ("User/Lead.fx"), true, false, "preset"},
        {files().getChildFile ("mine.wav"), false, true, "the user's own scanned sample"},
    };
    for (const auto& c : cases)
    {
        // The preset gets WAV data too; its contents do not matter, as the test looks at whether
        // the file exists.
        ASSERT_TRUE (gltest::writeShortWav (c.file, 0.2)) << c.name;
        auto entry =
            node (c.isPreset ? "Preset" : "Sample", {{"title", "t"}, {"path", c.file.getFullPathName()}});
        (c.isPreset ? processor.presetsTree : library->samples).appendChild (entry.createCopy(), nullptr);
        // The row shows the original entry while the library or the preset tree holds a copy.
        // Deleting therefore has to find the copy by its path and remove both.
        auto& row = showRow (entry);
        click (row.deleteButton);
        EXPECT_EQ (c.file.existsAsFile(), c.fileKept) << c.name;
        EXPECT_FALSE (library->getItemWithPath (c.file.getFullPathName()).isValid()) << c.name;
        EXPECT_FALSE (processor.presetsTree.getChildWithProperty ("path", c.file.getFullPathName()).isValid())
            << c.name;
        EXPECT_FALSE (entry.getParent().isValid()) << c.name;
        rows.clear();
    }
}

TEST_F (CustomTreeComponentTest, TheStaffMenuListsTheEntryAndDeletesExactlyItsPresetFile)
{
    // 25 letters, five more than the menu shows of a long value: the cut text starts at "f".
    const juce::String longValue = "abcdefghijklmnopqrstuvwxy";
    auto& row = showRow (node ("Preset", {{"id", 9}, {"preset_name", "Lead"}, {"note", longValue}}));
    mouse->press ({10, 10}, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    mouse->release ({10, 10});
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0) << "not staff";

    // The staff list is compared with the address of the current user, so this makes that user
    // staff without a new login.
    gl::DeploymentSettings::set ("staffEmails", shared->getEmail());
    mouse->press ({10, 10});
    mouse->release ({10, 10});
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0) << "a left click";
    mouse->press ({10, 10}, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    mouse->release ({10, 10});
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1) << "staff";
    // An open menu is modal and would take the later mouse events; the loop lets it close.
    juce::PopupMenu::dismissAllActiveMenus();
    gltest::runMessageLoop (20);

    // The asset id 31 equals the id of the sample added to the library below, which is how the
    // menu finds the library's item for its submenu.
    auto storeEntry = node ("Sample", {{"title", "Hit"}, {"cratemart_asset_id", 31}});
    storeEntry.appendChild (node ("asset", {{"preview_link", longValue}}), nullptr);
    library->samples.appendChild (node ("Sample", {{"id", 31}, {"note", longValue}}), nullptr);
    struct MenuCase
    {
        juce::ValueTree entry;
        juce::String lines;
        const char* name;
    };
    // Each line is an item's id and its text. Id 0 marks lines that cannot be chosen, and "0 "
    // with no text is the separator. A submenu appears as its title alone, followed by its own
    // lines.
    const MenuCase menus[] = {
        {row.itemTree,
         "0 Preset|1 Delete|0 |0 id: 9|0 preset_name: Lead|0 note: " + longValue.getLastCharacters (20),
         "the entry's values, long ones cut to their end"},
        {storeEntry,
         "0 Sample|1 Delete|0 |CM in library|0 id: 31|0 note: " + longValue + "|ASSET META|0 preview_link: " +
             longValue.getLastCharacters (20) + "|0 title: Hit|0 cratemart_asset_id: 31",
         "the library's store item whole, the asset's values cut"},
    };
    for (const auto& m : menus)
    {
        // The row is a temporary that is gone after this statement; the menu is a value and is
        // read without it.
        const auto menu = CustomTreeComponent (m.entry).createStaffMenu();
        juce::StringArray lines;
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        {
            const auto& item = it.getItem();
            lines.add (item.subMenu != nullptr ? item.text : juce::String (item.itemID) + " " + item.text);
        }
        EXPECT_EQ (lines.joinIntoString ("|"), m.lines) << m.name;
    }

    struct Case
    {
        const char* presetName;
        const char* deleted; // nullptr: nothing
        const char* name;
    };
    // Read as a pattern, "L*" would match both Lead files in Core; taken as a path, "../Lead"
    // would reach the Lead.fx that is written beside the preset folder. In both cases no file may
    // go.
    const Case cases[] = {
        {"L*", nullptr, "a wildcard is no pattern"},
        {"../Lead", nullptr, "a path is no name"},
        {"Lead", "Core/Lead.fx", "the exact name"},
    };
    // Near misses for "Lead": a longer name and another extension, both of which must survive the
    // exact match.
    const char* presetFiles[] = {"Core/Lead.fx", "Core/Lead2.fx", "Lead.fx.bak"};
    for (const auto& c : cases)
    {
        // Written afresh for each case, so a deletion in one does not affect what the next can
        // find.
        for (const auto* name : presetFiles)
        {
            const auto file = processor.getPresetFolder().getChildFile (name);
            ASSERT_TRUE (file.getParentDirectory().createDirectory() && file.replaceWithText ("x")) << name;
        }
        ASSERT_TRUE (processor.getPresetFolder().getSiblingFile ("Lead.fx").replaceWithText ("x"));
        server.clearRequests();
        auto& staffRow = showRow (node ("Preset", {{"id", 9}, {"preset_name", c.presetName}}));
        // Calls the menu's callback with the id of its delete item, as if it had been chosen,
        // without opening a menu.
        myMenuCallback (CustomTreeComponent::staffDeleteItem, &staffRow);
        // Sent in the background.
        gltest::runMessageLoopUntil ([&] { return !requestsTo ("/presets/delete/").empty(); }, 5000);
        const auto sent = requestsTo ("/presets/delete/");
        ASSERT_EQ (sent.size(), 1u) << c.name;
        // The request goes out with the name as it stands, even when no local file matches it.
        EXPECT_EQ (sent[0].describeFields(), "id=9&preset_name=" + std::string (c.presetName) +
                                                 "&email=" + shared->getEmail().toStdString())
            << c.name;
        EXPECT_FALSE (staffRow.itemTree.getParent().isValid()) << c.name;
        for (const auto* name : presetFiles)
            EXPECT_EQ (processor.getPresetFolder().getChildFile (name).existsAsFile(),
                       c.deleted == nullptr || juce::String (name) != c.deleted)
                << c.name << " " << name;
        EXPECT_TRUE (processor.getPresetFolder().getSiblingFile ("Lead.fx").existsAsFile()) << c.name;
    }
    // Lies outside the preset folder, so TearDown would not remove it.
    processor.getPresetFolder().getSiblingFile ("Lead.fx").deleteFile();

    server.clearRequests();
    auto* doomed =
        rows.emplace_back (std::make_unique<CustomTreeComponent> (node ("Preset", {{"id", 1}}))).get();
    // The callback watches the component and skips the call once it is destroyed, which is what
    // happens when a row disappears while its menu is open.
    std::unique_ptr<juce::ModalComponentManager::Callback> callback (
        juce::ModalCallbackFunction::forComponent (myMenuCallback, doomed));
    rows.pop_back();
    callback->modalStateFinished (CustomTreeComponent::staffDeleteItem);
    // Requests are sent in the background, so an unwanted one is given time to arrive before the
    // record is found empty.
    gltest::runMessageLoop (200);
    EXPECT_TRUE (requestsTo ("/presets/delete/").empty()) << "a destroyed row does nothing";

    // Staff rights are checked again when the item is chosen, not just when the menu opens, so
    // losing them in between stops the deletion.
    gl::DeploymentSettings::set ("staffEmails", "");
    auto& former = showRow (node ("Preset", {{"id", 2}}));
    myMenuCallback (CustomTreeComponent::staffDeleteItem, &former);
    gltest::runMessageLoop (200);
    EXPECT_TRUE (requestsTo ("/presets/delete/").empty()) << "no longer staff";
}
