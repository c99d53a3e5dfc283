/*
 * Drives a UserProfileLayout against the shared account data and a loopback server. The tests
 * change the shared trees or call the page's handlers directly, then compare the page's editors
 * and rows, the trees, the saved user file and the recorded requests. Requests and change messages
 * arrive asynchronously, so the message loop has to run before they are checked. Where a test
 * expects that nothing happens, it runs the loop for a while first.
 */
#include "AccountTestSupport.h"

#include "store_ui/UserProfileLayout.h"

namespace
{
using UserProfileLayoutTest = accounttest::AccountFixture;

/** Counts the change messages of a broadcaster. */
struct ChangeCounter : juce::ChangeListener
{
    // A ChangeBroadcaster merges messages that are still pending, so this counts deliveries and
    // not calls to send.
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};
} // namespace

TEST_F (UserProfileLayoutTest, LaysOutTheLoggedInUserAndTheStoreRows)
{
    logInAs (12, "dj@example.com");
    shared->userData.setProperty ("name", "DJ Twelve", nullptr);
    // The balance is a double, yet the Credit row below shows it without decimals, as "$ 40".
    shared->storeUserData.setProperty ("balance", 40.0, nullptr);
    UserProfileLayout page;
    page.setBounds (0, 0, 380, 382);

    EXPECT_EQ (page.pictureBox.getBounds(), juce::Rectangle<int> (10, 20, 95, 95));
    EXPECT_EQ (page.nameEditor.getBounds(), juce::Rectangle<int> (215, 22, 145, 16));
    EXPECT_EQ (page.logoutButton.getBounds(), juce::Rectangle<int> (253, 95, 116, 20));
    EXPECT_EQ (page.logoutButton.getButtonText(), "Logout");
    EXPECT_EQ (page.nameEditor.getText(), "DJ Twelve");
    EXPECT_TRUE (page.nameEditor.isEnabled());
    // The rows are 22 pixels apart: 263, 285, 307.
    const int rowTops[] = {263, 285, 307};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (page.getStoreRowY (i), rowTops[i]) << "row " << i;

    const auto rows = page.getStoreRows();
    ASSERT_EQ (rows.size(), 3);
    // Only the balance is set, so both owned counts fall back to "0".
    const char* expected[][2] = {{"Credit", "$ 40"}, {"clips owned", "0"}, {"packs owned", "0"}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (rows[i].label, expected[i][0]) << "row " << i;
        EXPECT_EQ (rows[i].value, expected[i][1]) << "row " << i;
    }
    EXPECT_TRUE (gltest::hasContent (gltest::saveSnapshot (page, "account_profile_page")));

    // The rows depend on the store account having some property. With none the list is empty; a
    // single one, here owned_clips, brings it back, and the missing balance then reads as "$ 25".
    shared->storeUserData.removeAllProperties (nullptr);
    EXPECT_TRUE (page.getStoreRows().isEmpty()) << "an empty store account hides the rows";
    shared->storeUserData.setProperty ("owned_clips", 3, nullptr);
    EXPECT_EQ (page.getStoreRows()[0].value, "$ 25") << "the credit without a balance";
}

TEST_F (UserProfileLayoutTest, ALowPageTakesTheMinimumHeight)
{
    UserProfileLayout page;
    // The height of 150 is raised to 200, while position and width stay as asked.
    page.setBounds (5, 6, 380, 150);
    EXPECT_EQ (page.getBounds(), juce::Rectangle<int> (5, 6, 380, 200));
}

TEST_F (UserProfileLayoutTest, LeavingAnEditorStoresSavesAndSendsItsTextOnlyForALoggedInUser)
{
    struct Case
    {
        // The editor is a pointer to member because each case builds its own page. The stored name
        // is the property in userData and the sent name is the request field; they differ, as in
        // "user_name" and "name".
        bool loggedIn;
        juce::TextEditor UserProfileLayout::*editor;
        const char *stored, *sent;
        const char* name;
    };
    const Case cases[] = {
        {true, &UserProfileLayout::nameEditor, "user_name", "name", "the name"},
        {true, &UserProfileLayout::headlineEditor, "userHeadline", "headline", "the headline"},
        {true, &UserProfileLayout::websiteEditor, "userURL", "url", "the website"},
        {false, &UserProfileLayout::headlineEditor, "userHeadline", "headline", "nobody logged in"},
    };
    const auto userFile = settingsDir.getChildFile ("user");
    for (const auto& c : cases)
    {
        // Every case starts with an empty account and no user file, so that a result left by the
        // case before cannot satisfy the checks.
        shared->emptyAccount();
        userFile.deleteFile();
        if (c.loggedIn)
            logInAs (12, "dj@example.com");
        shared->userData.setProperty ("name", "Old Name", nullptr);
        UserProfileLayout page;
        page.setBounds (0, 0, 380, 382);
        // Forgets what the log-in and the new page requested, leaving only the requests caused by
        // the edit.
        server.clearRequests();

        auto& editor = page.*c.editor;
        editor.setText ("Edited Text", true);
        // The handler is called directly, so the test needs no window with real keyboard focus.
        page.textEditorFocusLost (editor);

        // The write is sent in the background.
        gltest::runMessageLoopUntil (
            [&] { return !c.loggedIn || !requestsTo ("/registration/set_user_info/").empty(); }, 5000);
        // With nobody logged in, the wait above ends at once, so this run is what gives an
        // unwanted write time to show up. For a logged-in user it would reveal a second write,
        // which the count of one below rejects.
        gltest::runMessageLoop (100);
        const auto writes = requestsTo ("/registration/set_user_info/");
        if (!c.loggedIn)
        {
            EXPECT_FALSE (shared->userData.hasProperty (c.stored)) << c.name;
            EXPECT_TRUE (writes.empty()) << c.name;
            EXPECT_FALSE (userFile.exists()) << c.name;
            continue;
        }
        EXPECT_EQ (shared->userData[c.stored].toString(), "Edited Text") << c.name;
        EXPECT_TRUE (userFile.existsAsFile()) << c.name << ": the user data is saved";
        ASSERT_EQ (writes.size(), 1u) << c.name;
        EXPECT_EQ (writes[0].field (c.sent), "Edited Text") << c.name;
        EXPECT_EQ (writes[0].field ("user_email"), "dj@example.com") << c.name;
    }
}

TEST_F (UserProfileLayoutTest, LogoutEmptiesTheAccountAndAnnouncesIt)
{
    logInAs (12, "dj@example.com");
    shared->userData.setProperty ("name", "DJ Twelve", nullptr);
    shared->storeUserData.setProperty ("balance", 40.0, nullptr);
    UserProfileLayout page;
    page.setBounds (0, 0, 380, 382);
    ChangeCounter announced;
    page.addChangeListener (&announced);

    page.buttonClicked (&page.logoutButton);
    // An id of -1 means that nobody is logged in.
    EXPECT_EQ (shared->get_BW_Id(), -1);
    EXPECT_EQ (shared->userData.getNumProperties(), 0);
    EXPECT_EQ (shared->storeUserData.getNumProperties(), 0);
    // Logging out must empty the store tree in place. Were it detached, it would no longer be part
    // of the user data.
    EXPECT_EQ (shared->storeUserData.getParent(), shared->userData) << "the store account stays attached";
    EXPECT_TRUE (shared->userData.getChildWithName (shared->getProductNode().getType()).isValid())
        << "the product node stays";
    EXPECT_EQ (page.nameEditor.getText(), "");
    EXPECT_FALSE (page.nameEditor.isEnabled());
    EXPECT_EQ (page.logoutButton.getButtonText(), "Login");
    // The change message is delivered asynchronously, so the count rises only once the loop runs.
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return announced.count == 1; }, 1000));

    page.buttonClicked (&page.logoutButton);
    gltest::runMessageLoop (30);
    EXPECT_EQ (announced.count, 1) << "a second click with nobody logged in does nothing";
    page.removeChangeListener (&announced);
}

TEST_F (UserProfileLayoutTest, AsksForTheProfileOncePerLogInAndMergesItWithoutAPassword)
{
    // The reply is set before the log-in, so that it is ready whenever the page asks. It contains
    // a password to prove that the merge leaves that property out.
    server.reply ("/registration/get_user_info/",
                  gltest::Reply (200, R"({"userId": 12, "user_name": "dj_twelve", "userHeadline": "Hi",
                                          "password": "leaked"})"));
    logInAs (12, "dj@example.com");
    UserProfileLayout page;
    page.setBounds (0, 0, 380, 382);
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return shared->userData.hasProperty ("user_name"); }));
    const auto asked = requestsTo ("/registration/get_user_info/");
    ASSERT_EQ (asked.size(), 1u);
    EXPECT_EQ (asked[0].field ("user_email"), "dj@example.com");
    EXPECT_EQ (shared->userData["user_name"].toString(), "dj_twelve");
    // The answer has no "name", so the editor falls back to "user_name".
    EXPECT_EQ (page.nameEditor.getText(), "dj_twelve");
    EXPECT_EQ (page.headlineEditor.getText(), "Hi");
    EXPECT_FALSE (shared->userData.hasProperty ("password"));
    EXPECT_TRUE (requestsTo ("/customer/get_info/").empty());

    shared->userData.setProperty ("name", "DJ Twelve", nullptr);
    // No message loop runs between the change and this check, so the page has to refresh within
    // setProperty itself.
    EXPECT_EQ (page.nameEditor.getText(), "DJ Twelve") << "a refresh prefers \"name\"";
    // Gives a repeated request time to arrive; the property change above must not cause one.
    gltest::runMessageLoop (100);
    EXPECT_EQ (requestsTo ("/registration/get_user_info/").size(), 1u)
        << "no new request without a new log-in";

    // The same page stays open across the log-out, so it has to notice the new log-in by itself.
    // The cleared list makes the single request found below belong to user 13.
    page.buttonClicked (&page.logoutButton);
    server.clearRequests();
    logInAs (13, "other@example.com");
    ASSERT_TRUE (
        gltest::runMessageLoopUntil ([&] { return !requestsTo ("/registration/get_user_info/").empty(); }));
    const auto again = requestsTo ("/registration/get_user_info/");
    ASSERT_EQ (again.size(), 1u) << "the next log-in asks again";
    EXPECT_EQ (again[0].field ("user_email"), "other@example.com");
    gltest::runMessageLoop (100);
}
