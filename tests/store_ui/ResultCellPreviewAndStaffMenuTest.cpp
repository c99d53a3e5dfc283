/*
 * Presses on result cells and checks what follows. The icon square starts a preview in the shared
 * player, a press on the playing row stops it, and a staff member's pop-up click fetches the pack
 * list and opens a menu. Menu choices are passed straight to adminMenuCallback. The player, the
 * user data and the staffEmails setting are shared beyond a single test, so SetUp gives them known
 * values, and TearDown stops the player and empties the setting.
 */
#include "StoreTestSupport.h"

#include "shared/SharedData.h"
#include "globals/DeploymentSettings.h"
#include "store_ui/CellComponent.h"
#include "online/API_Adaptor.h"
#include "online/ServiceRequest.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/TimerTicks.h"

namespace
{
juce::ValueTree resultRow (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::ValueTree row ("object");
    for (const auto& [key, value] : properties)
        row.setProperty (key, value, nullptr);
    return row;
}

class ResultCellTest : public storetest::StoreFixture
{
protected:
    void SetUp() override
    {
        storetest::StoreFixture::SetUp();
        API_Adaptor::userData.setProperty ("id", 42, nullptr);
        API_Adaptor::userData.setProperty ("email", "dj@example.com", nullptr);
        // With an empty list nobody is staff. A test that needs staff rights puts the user's own
        // address in.
        gl::DeploymentSettings::set ("staffEmails", "");
        // An audio source has to be prepared before it plays, and no audio device does so here.
        // The values are the block size and the sample rate.
        shared->getPreviewPlayer()->prepareToPlay (512, 44100.0);
    }
    void TearDown() override
    {
        shared->getPreviewPlayer()->stopWebPreview();
        shared->getPreviewPlayer()->unload();
        gl::DeploymentSettings::set ("staffEmails", "");
        storetest::StoreFixture::TearDown();
    }

    /** A cell of row in column, 200 by 24, inside the results tree. */
    CellComponent& cell (const juce::ValueTree& row, const char* column)
    {
        // A row already in the tree is not added again, so several cells can share one row, as the
        // preview steps need.
        if (!row.getParent().isValid())
            results.appendChild (row, nullptr);
        // The vector may move its pointers as it grows, but the cells stay where they are on the
        // heap. The returned reference therefore holds until the cell is removed from cells.
        auto& made = *cells.emplace_back (std::make_unique<CellComponent> (row, column, nullptr));
        made.setSize (200, 24);
        return made;
    }
    static void press (CellComponent& target, int x, juce::ModifierKeys mods = {})
    {
        // The height is fixed inside the 24 pixel cell, so only x decides whether the icon square
        // is hit.
        const juce::Point<float> at ((float)x, 10.0f);
        target.mouseDown (juce::MouseEvent (
            juce::Desktop::getInstance().getMainMouseSource(), at, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
            &target, &target, juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1, false));
    }
    static int openMenus() { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); }

    juce::SharedResourcePointer<MySharedData> shared;
    juce::ValueTree results{"results"};
    // Declared last and so destroyed first, while the results tree and the shared data still
    // exist.
    std::vector<std::unique_ptr<CellComponent>> cells;
};

const juce::ModifierKeys rightButton (juce::ModifierKeys::rightButtonModifier);
} // namespace

TEST_F (ResultCellTest, TheIconSquareStartsThePreviewAndAnyCellOfThePlayingRowStopsIt)
{
    auto* player = shared->getPreviewPlayer();
    const auto linked =
        resultRow ({{"name", "Kick"}, {"download_link", server.baseUrl() + "clips/kick.wav"}});
    const auto storeOnly = resultRow ({{"name", "Snare"}, {"cratemart_asset_id", 12}});

    struct Step
    {
        juce::ValueTree row;
        const char* column;
        int x;
        bool playingAfter;
        const char* streamed; // the address a started preview fetches
        const char* name;
    };
    // The steps build on each other: the fourth stops what the third started. It does so from a
    // new cell in another column, which shows that the row counts and not the cell pressed. The
    // last row has no download link, so its asset id 12 becomes the end of the address.
    const Step steps[] = {
        {linked, "name", 30, false, nullptr, "outside the icon square"},
        {linked, "bpm", 5, false, nullptr, "another column"},
        {linked, "name", 5, true, "/clips/kick.wav", "the icon square"},
        {linked, "bpm", 100, false, nullptr, "any cell of the playing row stops it"},
        {storeOnly, "title", 5, true, "/audioclip/download/12", "the store's asset address"},
    };
    for (const auto& s : steps)
    {
        auto& target = cell (s.row, s.column);
        press (target, s.x);
        EXPECT_EQ (player->isPlaying(), s.playingAfter) << s.name;
        EXPECT_EQ (target.isCurrentlyPreviewing(), s.playingAfter) << s.name;
        if (s.playingAfter)
        {
            EXPECT_EQ (player->getCurrentItem(), target.getNodeAssetURL()) << s.name;
            EXPECT_TRUE (gltest::hasContent (gltest::saveSnapshot (target, "ResultCellPreviewing")))
                << s.name;
            // The player counts as playing at once, but the request reaches the server later, so
            // it is polled for.
            EXPECT_TRUE (gltest::runMessageLoopUntil ([&] { return !requestsTo (s.streamed).empty(); }))
                << s.name;
        }
    }
}

TEST_F (ResultCellTest, TheStaffMenuOpensOnlyForStaffPopUpClicksAndListsThePacks)
{
    auto& target = cell (resultRow ({{"id", 5}, {"name", "Lead"}, {"pack", "Drums"}}), "name");
    server.reply (
        "/presets/list_packs/",
        gltest::Reply (200, R"({"packs": [{"id": 7, "name": "Drums"}, {"id": 8, "name": "drums"}]})"));
    press (target, 100, rightButton);
    // A menu would open only after the pack list has been answered, so the loop runs for a while
    // before its absence is checked.
    gltest::runMessageLoop (300);
    EXPECT_EQ (openMenus(), 0) << "not staff";

    gl::DeploymentSettings::set ("staffEmails", shared->getEmail());
    press (target, 100);
    gltest::runMessageLoop (300);
    EXPECT_EQ (openMenus(), 0) << "a left click";
    press (target, 100, rightButton);
    EXPECT_TRUE (gltest::runMessageLoopUntil ([] { return openMenus() == 1; }, 5000)) << "staff";
    juce::PopupMenu::dismissAllActiveMenus();
    gltest::runMessageLoop (20);
    const auto asked = requestsTo ("/presets/list_packs/");
    // Requests are not cleared in this test, so a count of one also proves that the two earlier
    // presses never asked for the list.
    ASSERT_EQ (asked.size(), 1u);
    EXPECT_EQ (asked[0].field ("product"), "Gramo Lux");

    struct Case
    {
        const char* answer;
        const char* lines;
        const char* name;
    };
    // Pack lines are numbered 1000 plus the pack's id, so id 7 becomes 1007, and the row's values
    // count up from 2000. The tick compares case: the row's pack is "Drums", so "drums" stays
    // unticked. Without a usable answer only the pack lines are missing.
    const Case cases[] = {
        {R"({"packs": [{"id": 7, "name": "Drums"}, {"id": 8, "name": "drums"}]})",
         "Packs|1007 Drums ticked|1008 drums|1 Delete|0 |2000 id: 5|2001 name: Lead|2002 pack: Drums",
         "packs"},
        {"{}", "Packs|1 Delete|0 |2000 id: 5|2001 name: Lead|2002 pack: Drums", "an answer without packs"},
        {"not json", "Packs|1 Delete|0 |2000 id: 5|2001 name: Lead|2002 pack: Drums",
         "an answer that is no JSON"},
    };
    for (const auto& c : cases)
    {
        server.reply ("/presets/list_packs/", gltest::Reply (200, c.answer));
        const auto menu =
            target.createAdminMenu (API_Adaptor::fetch (gl::online::packListRequest()).responseTree);
        juce::StringArray lines;
        // The true makes the iterator go into submenus, so the packs follow directly after the
        // line of the submenu that holds them.
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        {
            const auto& item = it.getItem();
            lines.add (item.subMenu != nullptr
                           ? item.text
                           : juce::String (item.itemID) + " " + item.text + (item.isTicked ? " ticked" : ""));
        }
        EXPECT_EQ (lines.joinIntoString ("|"), c.lines) << c.name;
    }
}

TEST_F (ResultCellTest, StaffChoicesAddToAPackOrDeleteOnlyWhileTheCellAndTheStaffAccountRemain)
{
    gl::DeploymentSettings::set ("staffEmails", shared->getEmail());
    const auto row = resultRow ({{"id", 5}, {"name", "Lead"}});
    auto& target = cell (row, "name");

    const auto sentSoon = [this] (size_t count)
    { return gltest::runMessageLoopUntil ([&] { return server.requests().size() >= count; }, 5000); };
    // A result of 0 is what a pop-up menu reports when it is dismissed without a choice.
    adminMenuCallback (CellComponent::firstValueItem + 1, &target);
    adminMenuCallback (0, &target);
    gltest::runMessageLoop (300);
    EXPECT_TRUE (server.requests().empty()) << "value lines and a dismissed menu do nothing";

    // The pack's id is the item number less firstPackItem, here 7, and it is sent as pack_id.
    adminMenuCallback (CellComponent::firstPackItem + 7, &target);
    EXPECT_TRUE (sentSoon (1));
    const auto added = requestsTo ("/presets/add_preset_to_pack/");
    ASSERT_EQ (added.size(), 1u);
    EXPECT_EQ (added[0].describeFields(), "preset_id=5&pack_id=7");

    // The cell is emptied before the service has answered. Only the cell lets go of the row; the
    // row itself keeps its place in results and is used again below.
    adminMenuCallback (CellComponent::adminDeleteItem, &target);
    EXPECT_FALSE (target.node.isValid()) << "the cell is emptied at once";
    EXPECT_TRUE (sentSoon (2));
    const auto deleted = requestsTo ("/presets/delete/");
    ASSERT_EQ (deleted.size(), 1u);
    EXPECT_EQ (deleted[0].describeFields(),
               "id=5&preset_name=Lead&email=" + shared->getEmail().toStdString());
    EXPECT_FALSE (target.node.isValid()) << "the cell is emptied";
    EXPECT_EQ (results.getNumChildren(), 1) << "the row stays in the results";

    server.clearRequests();
    auto* doomed = cells.emplace_back (std::make_unique<CellComponent> (row, "name", nullptr)).get();
    // forComponent() watches the cell weakly, so once the cell is deleted the callback receives
    // null in its place. No modal component takes this callback over, so the test owns it.
    std::unique_ptr<juce::ModalComponentManager::Callback> callback (
        juce::ModalCallbackFunction::forComponent (adminMenuCallback, doomed));
    cells.pop_back();
    callback->modalStateFinished (CellComponent::adminDeleteItem);
    gltest::runMessageLoop (300);
    EXPECT_TRUE (server.requests().empty()) << "a destroyed cell";

    auto& again = cell (row, "name");
    // Taken away after the cell was made, which shows that staff rights are checked again when a
    // choice is carried out.
    gl::DeploymentSettings::set ("staffEmails", "");
    adminMenuCallback (CellComponent::adminDeleteItem, &again);
    gltest::runMessageLoop (300);
    EXPECT_TRUE (server.requests().empty()) << "no longer staff";
}

TEST_F (ResultCellTest, TheStaffMenuWaitsForASlowPackListWithoutHoldingTheMessageThread)
{
    gl::DeploymentSettings::set ("staffEmails", shared->getEmail());
    server.reply ("/presets/list_packs/", gltest::Reply (200, R"({"packs": [{"id": 7, "name": "Drums"}]})",
                                                         "application/json", 1000));
    auto& target = cell (resultRow ({{"id", 5}, {"name", "Lead"}, {"pack", "Drums"}}), "name");
    // Counts timer callbacks during the wait. A request that blocked the message thread would
    // leave no time for them, and the count would stay below 15.
    gltest::TimerTicks ticks;
    press (target, 100, rightButton);
    EXPECT_EQ (openMenus(), 0) << "nothing before the answer";
    ASSERT_TRUE (gltest::runMessageLoopUntil ([] { return openMenus() == 1; }, 10000));
    EXPECT_GE (ticks.count, 15) << "the message loop ran while the service answered";
    // The first menu has to be gone before the second press, or the final count of 0 could not
    // tell the two apart.
    juce::PopupMenu::dismissAllActiveMenus();
    gltest::runMessageLoop (50);

    // A cell that is gone by the answer opens nothing.
    press (target, 100, rightButton);
    // Deletes the cell while its request is still unanswered. The 1500 ms that follow are longer
    // than the delay of the reply, so the answer arrives with no cell left to show a menu.
    cells.clear();
    gltest::runMessageLoop (1500);
    EXPECT_EQ (openMenus(), 0);
}
