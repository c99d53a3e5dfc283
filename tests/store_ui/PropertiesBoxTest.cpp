/*
 * Checks the panel that describes the chosen row: the requests its card sends for a producer or an
 * author, the splitting and placing of tags, the choice of description and the visibility of the
 * card. setItem() is the way in, and the card then fetches through two clients with threads of
 * their own. settle() must therefore run before requests are counted. The tag and description
 * rules are static functions, tested without a box.
 */
#include "StoreTestSupport.h"

#include "store_ui/PropertiesBox.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"

namespace
{
using PropertiesBoxTest = storetest::StoreFixture;

juce::ValueTree row (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::ValueTree tree ("row");
    for (const auto& [key, value] : properties)
        tree.setProperty (key, value, nullptr);
    return tree;
}

/** Waits until both of the card's clients have served what was queued. */
void settle (PropertiesBox& box)
{
    // The result is not used: when a client is still busy after five seconds, the request counts
    // in the test are left to show it.
    gltest::runMessageLoopUntil (
        [&]
        { return !box.card.webClient.isThreadRunning() && !box.card.pictureBox.webClient.isThreadRunning(); },
        5000);
    // Lets callbacks that the finished threads have posted run on the message thread.
    gltest::runMessageLoop (30);
}
} // namespace

TEST_F (PropertiesBoxTest, FocusedItemsAskForTheirProducerOrAuthor)
{
    // One box serves all the cases, so their order matters. The second clip of producer 7 asks for
    // the information again, but not for the picture, because the card already shows that
    // producer.
    PropertiesBox box;
    box.setSize (229, 386);
    EXPECT_FALSE (box.thumbnail.isVisible());

    struct Case
    {
        juce::ValueTree item;
        size_t producerInfo, producerImage, userInfo, profileImage;
        std::string askedId; // the id of the picture asked for, when one is
        juce::Colour picture;
        const char* name;
    };
    // A userId of -1 still asks for the user information but not for a picture. A missing userId
    // reads as 0, so a picture is asked for with the id "0".
    const Case cases[] = {
        {row ({{"producer_id", 7}}), 1, 1, 0, 0, "7", juce::Colours::transparentBlack,
         "a clip of producer 7"},
        {row ({{"producer_id", 7}, {"title", "B"}}), 1, 0, 0, 0, "", juce::Colours::transparentBlack,
         "another clip of producer 7"},
        {row ({{"userId", 12}}), 0, 0, 1, 1, "12", juce::Colours::grey, "a preset of user 12"},
        {row ({{"userId", -1}}), 0, 0, 1, 0, "", juce::Colours::grey, "a preset of nobody"},
        {row ({{"name", "no author"}}), 0, 0, 1, 1, "0", juce::Colours::grey, "a preset without an author"},
    };
    for (const auto& c : cases)
    {
        server.clearRequests();
        box.setItem (c.item);
        // Read before settle(), so this is the colour set at once by setItem() and not a picture
        // that has arrived since.
        EXPECT_EQ (box.card.pictureBox.picture.getPixelAt (1, 1), c.picture) << c.name;
        settle (box);
        EXPECT_EQ (requestsTo ("/producer/get_producer_info/").size(), c.producerInfo) << c.name;
        EXPECT_EQ (requestsTo ("/producer/get_producer_image/").size(), c.producerImage) << c.name;
        EXPECT_EQ (requestsTo ("/registration/get_user_info/").size(), c.userInfo) << c.name;
        const auto profile = requestsTo ("/registration/get_profile_image/");
        EXPECT_EQ (profile.size(), c.profileImage) << c.name;
        if (!profile.empty())
        {
            EXPECT_EQ (profile[0].field ("user_id"), c.askedId) << c.name;
        }
        EXPECT_TRUE (box.card.isVisible()) << c.name;
    }
}

TEST_F (PropertiesBoxTest, TagsAreTokensLaidOutInCentredOrWrappingRows)
{
    struct TokenCase
    {
        const char* tags;
        juce::StringArray tokens;
    };
    // Quotes stay in the token and protect the space inside it. Runs of spaces, tabs and line ends
    // separate tokens and never produce an empty one.
    const TokenCase tokenCases[] = {
        {"bass warm", {"bass", "warm"}},
        {"\"deep bass\" warm", {"\"deep bass\"", "warm"}},
        {"  a\t\nb\r ", {"a", "b"}},
        {"", {}},
    };
    for (const auto& c : tokenCases)
        EXPECT_EQ (PropertiesBox::tagTokens (c.tags), c.tokens) << c.tags;

    const juce::Font font ((float)PropertiesBox::tagRowHeight - 2.0f);
    const int width = 229;
    const auto centred = PropertiesBox::tagBounds ({"bass", "warm"}, font, width);
    ASSERT_EQ (centred.size(), 2);
    EXPECT_EQ (centred[0].getY(), 38);
    EXPECT_EQ (centred[1].getY(), 38);
    // The 20 is part of the width that gets centred, while the gap between tags is 5. With tags 40
    // and 44 wide the sum is 104, so the first starts at 114 - 52 = 62 and the second at 62 + 40 +
    // 5 = 107.
    const int sum = centred[0].getWidth() + centred[1].getWidth() + 20;
    EXPECT_EQ (centred[0].getX(), width / 2 - sum / 2);
    EXPECT_EQ (centred[1].getX(), centred[0].getRight() + 5);

    const auto wrapped = PropertiesBox::tagBounds (
        PropertiesBox::tagTokens ("drums bass warm dark techno house minimal deep acid"), font, width);
    ASSERT_EQ (wrapped.size(), 9);
    EXPECT_EQ (wrapped[0].getPosition(), juce::Point<int> (10, 38));
    // Each tag either follows its neighbour at a distance of 5 or starts a new row at x = 10, one
    // tagRowPitch lower. All of them end left of 219.
    for (int i = 1; i < wrapped.size(); ++i)
    {
        const bool sameRow = wrapped[i].getY() == wrapped[i - 1].getY();
        EXPECT_EQ (wrapped[i].getY(), wrapped[i - 1].getY() + (sameRow ? 0 : PropertiesBox::tagRowPitch))
            << i;
        EXPECT_FALSE (wrapped[i].intersects (wrapped[i - 1])) << i << ": rows apart";
        EXPECT_LE (font.getHeight(), (float)wrapped[i].getHeight()) << i << ": the text fits its row";
        EXPECT_EQ (wrapped[i].getX(), sameRow ? wrapped[i - 1].getRight() + 5 : 10) << i;
        EXPECT_LT (wrapped[i].getRight(), width - 10) << i;
    }
    EXPECT_GT (wrapped.getLast().getY(), 38) << "the tags wrap";
}

TEST_F (PropertiesBoxTest, DescriptionIsTheGroupElseTheCommentsUnlessTheyAreThePlaceholder)
{
    struct Case
    {
        juce::ValueTree item;
        juce::String expected;
    };
    const Case cases[] = {
        {row ({{"preset_group", "Leads"}, {"comments", "bright"}}), "Leads"},
        {row ({{"preset_group", ""}, {"comments", "bright"}}), "bright"},
        {row ({{"preset_group", ""}, {"comments", "comments"}}), ""},
        {row ({}), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ (PropertiesBox::descriptionOf (c.item), c.expected) << c.item.toXmlString();
}

TEST_F (PropertiesBoxTest, WelcomeTextHidesTheCardUntilAnItemIsChosen)
{
    PropertiesBox box;
    box.setBounds (0, 0, 229, 386);
    box.setVisible (true);
    // The card keeps 4 pixels free on either side (4 + 221 = 225 of 229) and 8 below it (277 + 101
    // = 378 of 386).
    EXPECT_EQ (box.card.getBounds(), juce::Rectangle<int> (4, 277, 221, 101));
    gltest::saveSnapshot (box, "properties_box_welcome");
    EXPECT_FALSE (box.card.isVisible());

    box.setItem (
        row ({{"userId", 5}, {"name", "Pad"}, {"tags", "bass \"deep warm\""}, {"comments", "comments"}}));
    gltest::saveSnapshot (box, "properties_box_preset");
    EXPECT_TRUE (box.card.isVisible());
}
