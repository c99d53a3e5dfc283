/*
 * Shows a person's name, headline and website beside their picture, and lets the logged-in user
 * edit their own. The texts come first from the shared user data and later from web answers, which
 * changeListenerCallback() passes to setUser(). refreshUI() then compares the shown id with the
 * logged-in one to decide what can be edited and seen. When an editor loses the focus, its text
 * goes into the shared user data and to the web service.
 */
#include "ui/UserInfoBox.h"

#include "online/OnlineSettings.h"
#include "online/ServiceNumbers.h"
#include "style/Style.h"

namespace
{
/** One editable field: its editor, the user-data key it writes and the key it is sent as. */
struct Field
{
    // A pointer to member, applied with this->*, so that one table serves the editors of any box.
    juce::TextEditor UserInfoBox::*editor;
    const char* userDataKey;
    const char* sentKey;
};

// The constructor's initial and prompts arrays are read with this table's index, so all three need
// the same order and length.
constexpr Field fields[] = {
    {&UserInfoBox::nameEditor, "user_name", "name"},
    {&UserInfoBox::headlineEditor, "userHeadline", "headline"},
    {&UserInfoBox::websiteEditor, "userURL", "url"},
};
} // namespace

UserInfoBox::UserInfoBox (int) : user (sharedData->userData)
{
    const juce::String initial[] = {user["name"].toString(), user["headline"].toString(),
                                    user["url"].toString()};
    const char* const prompts[] = {"Your Name", "Your headline!", "Your Website!"};

    pictureBox.setUserId (sharedData->get_BW_Id());
    addAndMakeVisible (pictureBox);
    for (size_t i = 0; i < std::size (fields); ++i)
    {
        auto& editor = this->*fields[i].editor;
        addAndMakeVisible (editor);
        editor.setTextToShowWhenEmpty (prompts[i],
                                       findColour (StyleSheet::textColourId).withAlpha ((juce::uint8)0x80));
        editor.setText (initial[i], true);
        editor.addListener (this);
    }
    setAlwaysOnTop (true);
    toFront (true);
    webClient.addChangeListener (this);
    setVisible (true);
    // The box normally has no size yet, so resized() has to settle the website's visibility once
    // the height is known.
    refreshUI();
}

UserInfoBox::~UserInfoBox()
{
    webClient.removeChangeListener (this);
    for (const auto& field : fields)
        (this->*field.editor).removeListener (this);
}

void UserInfoBox::setUser (juce::ValueTree person)
{
    user = person;
    // A missing key shows as "-", which refreshUI() counts as text, so the field stays visible; an
    // empty string hides the headline or website on other people's cards.
    const auto text = [&] (const char* key) { return person.getProperty (key, "-").toString(); };
    nameEditor.setText (text (person.hasProperty ("label_name") ? "label_name" : "name"), true);
    headlineEditor.setText (text ("headline"), true);
    websiteEditor.setText (text ("url"), true);
    refreshUI();
}

void UserInfoBox::refreshUI()
{
    const auto mine = sharedData->get_BW_Id();
    const auto shown = gl::online::serviceId (user.getProperty ("userId", -1)).value_or (-1);
    // With nobody logged in and no id in the tree both values are -1 and would match, hence the
    // second test.
    const bool editable = mine == shown && mine != -1;
    for (const auto& field : fields)
        (this->*field.editor).setEnabled (editable);
    headlineEditor.setVisible (editable || headlineEditor.getText().isNotEmpty());
    // The full card has no row for the website.
    websiteEditor.setVisible ((editable || websiteEditor.getText().isNotEmpty()) &&
                              getHeight() < fullCardHeight);
}

void UserInfoBox::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    if (h >= fullCardHeight)
    {
        pictureBox.setBounds (4, 4, h - 8, h - 8);
        // The picture ends at h - 4, so the editors start at x = h and stop 5 pixels before the
        // right border. Their rows are 20 pixels high, 25 apart.
        const int right = pictureBox.getRight();
        nameEditor.setBounds (right + 4, 4, w - right - 9, 20);
        headlineEditor.setBounds (right + 4, 29, w - right - 9, 20);
        websiteEditor.setBounds (right + 4, 54, w - right - 9, 20);
        websiteEditor.setVisible (false);
    }
    else
    {
        pictureBox.setBounds (0, 0, h, h);
        nameEditor.setBounds (h + 4, 4, w - h - 8, h - 8);
    }
}

void UserInfoBox::paint (juce::Graphics& g)
{
    g.fillAll (findColour (StyleSheet::surfaceColourId));
}

void UserInfoBox::textEditorFocusLost (juce::TextEditor& editor)
{
    // Filled with just the field that lost the focus, so the others are not sent. This happens on
    // each loss of focus, whether or not the text changed.
    juce::ValueTree sent ("userInfo");
    for (const auto& field : fields)
    {
        if (&(this->*field.editor) != &editor)
            continue;
        // Stored and saved locally before sending, without waiting for the service's answer. The
        // null argument means the change cannot be undone.
        sharedData->userData.setProperty (field.userDataKey, editor.getText(), nullptr);
        sharedData->saveUserData();
        sent.setProperty (field.sentKey, editor.getText(), nullptr);
    }
    webClient.setUserInfo (sent);
}

void UserInfoBox::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &webClient)
    {
        repaint();
        return;
    }
    const auto answers = webClient.copyResponses();

    const auto userInfo = API_Adaptor::addressOf (gl::online::webServiceURL ("registration/get_user_info/"));
    const auto producerInfo = API_Adaptor::addressOf (gl::online::storeURL ("producer/get_producer_info/"));
    for (int i = answers.size(); --i >= 0;)
    {
        const auto& answer = answers.getReference (i);
        const auto address = API_Adaptor::addressOf (answer.requestUrl);
        if (address == userInfo)
        {
            // A user answer ends the search, while a producer answer is applied and the search
            // goes on, so a user answer decides what is shown whenever there is one.
            setUser (answer.responseTree);
            return;
        }
        if (address == producerInfo)
            setUser (answer.responseTree);
    }
    repaint();
}
