/*
 * Tests the card that shows a person's name, headline, website and picture, and lets the logged-in
 * user edit them. People reach the card in three ways: from the shared user data on creation,
 * through setUser, and through stored web answers that a change callback makes it read. Edits go
 * the other way, into the shared data, a settings file and a request. The tests call the callbacks
 * directly, without real focus changes or network answers.
 */
#include "UserCardTestSupport.h"

#include "globals/globals.h"
#include "online/OnlineSettings.h"
#include "support/Snapshot.h"
#include "ui/UserInfoBox.h"

using namespace widgettest;

namespace
{
// Builds a person with just the given properties. Leaving one out is not the same as giving an
// empty text, and the tests below rely on that difference.
juce::ValueTree person (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::ValueTree tree ("response");
    for (const auto& [key, value] : properties)
        tree.setProperty (key, value, nullptr);
    return tree;
}

class UserInfoBoxTest : public UserCardFixture
{
protected:
    // The base constructor has already emptied the user data, so name and headline can only be
    // added here, before a test creates its card.
    UserInfoBoxTest()
    {
        sharedData->userData.setProperty ("name", "DJ Twelve", nullptr);
        sharedData->userData.setProperty ("headline", "Scratching", nullptr);
    }
};
} // namespace

TEST_F (UserInfoBoxTest, StartsWithTheLoggedInUserAndLaysOutByHeight)
{
    struct Case
    {
        int height;
        juce::Rectangle<int> picture, name;
        bool websiteVisible;
    };
    // At height 100 the picture is inset by 4, leaving 100 - 2 * 4 = 92, and the name starts at 4
    // + 92 + 4 = 100. At height 60 the picture fills the height and the name starts at 60 + 4 =
    // 64.
    const Case cases[] = {
        {100, {4, 4, 92, 92}, {100, 4, 195, 20}, false},
        {60, {0, 0, 60, 60}, {64, 4, 232, 52}, true},
    };
    for (const auto& c : cases)
    {
        UserInfoBox card;
        EXPECT_EQ (card.nameEditor.getText(), "DJ Twelve");
        EXPECT_EQ (card.headlineEditor.getText(), "Scratching");
        EXPECT_TRUE (card.nameEditor.isEnabled());
        card.setSize (300, c.height);
        EXPECT_EQ (card.pictureBox.getBounds(), c.picture) << c.height;
        EXPECT_EQ (card.nameEditor.getBounds(), c.name) << c.height;
        EXPECT_EQ (card.websiteEditor.isVisible(), c.websiteVisible) << c.height;
        gltest::saveSnapshot (card, "user_card_" + juce::String (c.height));
    }
}

TEST_F (UserInfoBoxTest, PeopleShownAreEditableOnlyWhenTheyAreTheLoggedInUser)
{
    struct Case
    {
        juce::ValueTree shown;
        juce::String name;
        bool editable, headlineVisible;
        const char* label;
    };
    // An empty headline is hidden on another user's card but stays on the own card, where it can
    // be filled in; a missing headline is not hidden. A "label_name" takes the place of the name,
    // and a person without either shows "-".
    const Case cases[] = {
        {person ({{"userId", 12}, {"name", "Me"}, {"headline", ""}}), "Me", true, true, "own card"},
        {person ({{"userId", 5}, {"name", "Ann"}, {"headline", ""}, {"url", ""}}), "Ann", false, false,
         "another user with empty fields"},
        {person ({{"userId", 5}, {"name", "Ann"}, {"headline", "Hi"}}), "Ann", false, true,
         "another user with a headline"},
        {person ({{"userId", 9}, {"name", "Bob"}, {"label_name", "Bob Records"}}), "Bob Records", false, true,
         "a producer with a label"},
        {person ({{"userId", 5}}), "-", false, true, "nothing known"},
    };
    // One card serves all rows, so each setUser must also undo what the row before it changed,
    // such as a hidden headline.
    UserInfoBox card;
    card.setSize (300, 100);
    for (const auto& c : cases)
    {
        card.setUser (c.shown);
        EXPECT_EQ (card.nameEditor.getText(), c.name) << c.label;
        for (auto* editor : {&card.nameEditor, &card.headlineEditor, &card.websiteEditor})
            EXPECT_EQ (editor->isEnabled(), c.editable) << c.label;
        EXPECT_EQ (card.headlineEditor.isVisible(), c.headlineVisible) << c.label;
        EXPECT_FALSE (card.websiteEditor.isVisible())
            << c.label << ": the 100-pixel card has no website field";
    }

    // With the login id gone, a person whose userId is -1 must not pass for the logged-in user.
    sharedData->userData.removeProperty ("id", nullptr);
    card.setUser (person ({{"userId", -1}}));
    EXPECT_FALSE (card.nameEditor.isEnabled()) << "nobody logged in";
}

TEST_F (UserInfoBoxTest, EditingTheOwnNameStoresAndSendsOnlyTheName)
{
    const auto userFile = settingsDir.getChildFile ("user");
    // Removed first, so that finding the file later proves this edit wrote it.
    userFile.deleteFile();
    UserInfoBox card;
    // The false argument suppresses the change notification, so the text is not taken over until
    // the focus is lost.
    card.nameEditor.setText ("New Name", false);
    server.clearRequests();

    card.textEditorFocusLost (card.nameEditor);

    // The edit is stored under "user_name", although the card's initial name comes from "name".
    EXPECT_EQ (sharedData->userData["user_name"].toString(), "New Name");
    EXPECT_TRUE (userFile.existsAsFile());
    // Sent in the background.
    gltest::runMessageLoopUntil ([&] { return !requestsTo ("/registration/set_user_info/").empty(); }, 5000);
    const auto sent = requestsTo ("/registration/set_user_info/");
    ASSERT_EQ (sent.size(), 1u);
    // The exact list of fields shows that the unchanged headline is not sent along.
    EXPECT_EQ (sent[0].describeFields(), "user_email=dj@example.com&name=New Name");
}

TEST_F (UserInfoBoxTest, TheNewestUserAnswerOrElseTheProducerAnswerIsShown)
{
    gl::DeploymentSettings::set (gl::online::settingKeys::store, server.baseUrl() + "store/");
    enum Source
    {
        userInfo,
        producerInfo,
        customerInfo
    };
    struct Case
    {
        std::vector<Source> answers; // oldest first
        const char* shown;
        const char* label;
    };
    // A user answer wins whether it is older or newer than the producer answer, so the rows try
    // both orders.
    const Case cases[] = {
        {{userInfo}, "User", "a user answer"},
        {{producerInfo}, "Label", "a producer answer"},
        {{userInfo, producerInfo}, "User", "a producer answer newer than the user answer"},
        {{producerInfo, userInfo}, "User", "a user answer newer than the producer answer"},
        {{customerInfo}, "before", "a customer answer is skipped"},
    };
    UserInfoBox card;
    for (const auto& c : cases)
    {
        // Answers pile up in the client, so those of earlier rows must go or they would decide
        // this one.
        card.webClient.responses.clear();
        // Sets a name that no answer contains; if it is still shown at the end, the answers were
        // ignored.
        card.setUser (person ({{"name", "before"}}));
        for (const auto source : c.answers)
        {
            // Producer and customer answers have the same body, so only the address they came from
            // can explain why one is shown and the other skipped.
            if (source == userInfo)
                card.webClient.saveResponse (gl::online::webServiceURL ("registration/get_user_info/"),
                                             R"({"name":"User"})", 200);
            else
                card.webClient.saveResponse (gl::online::storeURL (source == producerInfo
                                                                       ? "producer/get_producer_info/"
                                                                       : "customer/get_info/"),
                                             R"({"name":"Producer","label_name":"Label"})", 200);
        }
        card.changeListenerCallback (&card.webClient);
        EXPECT_EQ (card.nameEditor.getText(), c.shown) << c.label;
    }
}
