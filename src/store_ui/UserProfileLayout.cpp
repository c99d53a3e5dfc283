/*
 * Keeps the account page in step with a user tree shared with other code. A finished edit or a
 * profile answer from the web client is written to the tree, whose callback runs refreshUI, and
 * that sets the widgets by the logged-in id. Because refreshUI can itself ask for a profile,
 * profileAskedFor breaks the loop from answer to refresh to new request. The name row, the button
 * and the store rows take their positions from the picture's bounds, so the picture is placed
 * first.
 */
#include "store_ui/UserProfileLayout.h"

#include "online/OnlineSettings.h"
#include "style/Style.h"

namespace
{
constexpr int rowHeight = 20;
constexpr int defaultBalance = 25;
constexpr juce::uint8 emptyTextAlpha = 0x80;
constexpr float rowHueShift = 0.1f;

/** Answer keys the page never takes into the user data. */
bool isSecret (const juce::Identifier& key)
{
    return key.toString().equalsIgnoreCase ("password");
}
} // namespace

UserProfileLayout::UserProfileLayout()
{
    const auto email = sharedData->getEmail();
    if (email.isNotEmpty() && email != MySharedData::getPlaceholderEmail())
        logoutButton.setButtonText ("Logout");
    logoutButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    logoutButton.addListener (this);
    addAndMakeVisible (logoutButton);

    // A ValueTree copy refers to the same data, so what the page writes to userData is seen by
    // other holders of that tree. The listener belongs to this member object, and the destructor
    // has to remove it from the same one.
    storeAccount = sharedData->storeUserData;
    userData = sharedData->userData;
    userData.addListener (this);

    addAndMakeVisible (pictureBox);
    pictureBox.setUserId (sharedData->get_BW_Id());

    const auto emptyColour = findColour (StyleSheet::textColourId).withAlpha (emptyTextAlpha);
    const std::pair<juce::TextEditor*, const char*> editors[] = {
        {&nameEditor, "Your Name"}, {&headlineEditor, "Your headline!"}, {&websiteEditor, "Your Website!"}};
    const char* keys[] = {"name", "headline", "url"};
    for (size_t i = 0; i < std::size (editors); ++i)
    {
        auto* editor = editors[i].first;
        addAndMakeVisible (*editor);
        editor->setTextToShowWhenEmpty (editors[i].second, emptyColour);
        editor->setText (userData[keys[i]].toString(), true);
        editor->addListener (this);
    }

    webClient.addChangeListener (this);
    refreshUI();
}

UserProfileLayout::~UserProfileLayout()
{
    userData.removeListener (this);
    webClient.removeChangeListener (this);
}

void UserProfileLayout::refreshUI()
{
    if (!isLoggedIn())
    {
        nameEditor.setText ({}, true);
        nameEditor.setEnabled (false);
        if (logoutButton.getButtonText() != "Login")
            logoutButton.setButtonText ("Login");
        pictureBox.setUserId (-1);
        // Forgetting the account makes the next log-in ask again, even for the same id.
        profileAskedFor = -1;
    }
    else
    {
        const auto id = sharedData->get_BW_Id();
        nameEditor.setEnabled (true);
        nameEditor.setText (sharedData->getUserName(), true);
        pictureBox.setUserId (id);
        if (logoutButton.getButtonText() != "Logout")
            logoutButton.setButtonText ("Logout");
        // Each property that the answer changes runs this method again, so the id is noted before
        // the request goes out: five changed properties give five refreshes and no second request.
        if (profileAskedFor != id)
        {
            profileAskedFor = id;
            webClient.get_BW_UserInfo (sharedData->getEmail(), false);
        }
    }
    resized();
    repaint();
}

juce::Rectangle<int> UserProfileLayout::nameEditorBounds() const
{
    const auto picture = pictureBox.getBounds();
    const float t = (float)(picture.getRight() + 10);
    // At width 400 the picture spans x 10 to 110, so t is 120 and the editor gets x 220, y 22,
    // width 160 and height 16: right of the label, 2 pixels inside the row's top and bottom.
    return {(int)(t + 100.0f), picture.getY() + 2, (int)((float)getWidth() - t - 120.0f), 16};
}

void UserProfileLayout::resized()
{
    const int w = getWidth();
    // setBounds calls resized again with the allowed height, and that nested call does the layout,
    // so this one has nothing left to do.
    if (getHeight() < minimumHeight)
    {
        setBounds (getX(), getY(), w, minimumHeight);
        return;
    }
    if (!isLoggedIn())
        return;

    pictureBox.setVisible (true);
    nameEditor.setVisible (true);
    const int b = (int)(0.25 * w);
    pictureBox.setBounds (10, 20, b, b);
    const int right = (int)((float)(w / 3) - 10.0f);
    logoutButton.setBounds (2 * w / 3, (int)(pictureBox.getY() + pictureBox.getHeight() - 20), right,
                            rowHeight);
    // The editor sits inside the painted user-name row.
    nameEditor.setBounds (nameEditorBounds());
}

juce::Array<UserProfileLayout::StoreRow> UserProfileLayout::getStoreRows() const
{
    juce::Array<StoreRow> rows;
    if (storeAccount.getNumProperties() == 0)
        return rows;
    // The cast drops the fraction: 12.7 shows as "$ 12". An account with other properties but no
    // balance shows "$ 25".
    rows.add ({"Credit", "$ " + juce::String ((int)storeAccount.getProperty ("balance", defaultBalance))});
    rows.add ({"clips owned", storeAccount.getProperty ("owned_clips", 0).toString()});
    rows.add ({"packs owned", storeAccount.getProperty ("owned_packs", 0).toString()});
    return rows;
}

int UserProfileLayout::getStoreRowY (int index) const
{
    // With a picture bottom of 120 the rows start at 268, 290 and 312; at 20 pixels high they
    // leave gaps of 2.
    return pictureBox.getBottom() + storeRowsOffset + index * storeRowPitch;
}

void UserProfileLayout::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const auto picture = pictureBox.getBounds();
    const auto rowColour =
        findColour (StyleSheet::lightColourId).withRotatedHue (rowHueShift).withMultipliedBrightness (0.8f);
    const auto text = findColour (StyleSheet::textColourId);
    const auto valueColour = text.withRotatedHue (rowHueShift);
    const float t = (float)(picture.getRight() + 10);
    const auto py = (float)picture.getY();

    g.setColour (rowColour);
    g.fillRect (t, py, (float)w - t - 10.0f, (float)rowHeight);
    g.fillRect ((float)(w / 2), py, (float)(w / 2 - 10), (float)rowHeight);
    g.setColour (text);
    g.setFont (juce::Font (14.0f));
    g.drawText ("Username", (int)(t + 10.0f), picture.getY(), 100, rowHeight,
                juce::Justification::centredLeft, true);

    const auto rows = getStoreRows();
    for (int i = 0; i < rows.size(); ++i)
    {
        const int y = getStoreRowY (i);
        g.setColour (rowColour);
        g.fillRect (10, y, w / 2 - 12, rowHeight);
        g.fillRect (w / 2, y, w / 2 - 10, rowHeight);
        g.setColour (i == 0 ? text : valueColour);
        g.drawText (rows[i].label, 20, y, w / 2, rowHeight, juce::Justification::centredLeft, true);
        g.drawText (rows[i].value, w / 2, y, w / 2 - 20, rowHeight, juce::Justification::centredRight, true);
    }
}

void UserProfileLayout::textEditorFocusLost (juce::TextEditor& editor)
{
    juce::ValueTree request ("userInfo");
    if (!isLoggedIn())
        return;

    // The same text goes by two names: stored is its key in the user data, sent its key in the
    // request.
    const char* stored = nullptr;
    const char* sent = nullptr;
    if (&editor == &nameEditor)
        stored = "user_name", sent = "name";
    else if (&editor == &headlineEditor)
        stored = "userHeadline", sent = "headline";
    else if (&editor == &websiteEditor)
        stored = "userURL", sent = "url";
    else
        return;

    // Read once: storing it refreshes the page, which may put another name in the editor.
    const auto text = editor.getText();
    userData.setProperty (stored, text, nullptr);
    sharedData->saveUserData();
    // The request carries just the edited field. It goes out even when the text is unchanged,
    // though setProperty then notifies nobody.
    request.setProperty (sent, text, nullptr);
    webClient.setUserInfo (request);
}

void UserProfileLayout::buttonClicked (juce::Button* button)
{
    if (button != &logoutButton || !isLoggedIn())
        return;
    sharedData->emptyAccount();
    sendChangeMessage();
}

void UserProfileLayout::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
    refreshUI();
}

void UserProfileLayout::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &webClient)
        return;
    const auto profileAddress =
        API_Adaptor::addressOf (gl::online::webServiceURL ("registration/get_user_info/"));
    const auto answers = webClient.copyResponses();
    // Runs from the last answer to the first, so where two profile answers share a key, the one
    // nearer the start wins. Merging an equal value again sends no notification.
    for (int i = answers.size(); --i >= 0;)
    {
        const auto& answer = answers.getReference (i);
        if (API_Adaptor::addressOf (answer.requestUrl) != profileAddress)
            continue;
        const auto& profile = answer.responseTree;
        for (int p = 0; p < profile.getNumProperties(); ++p)
        {
            const auto key = profile.getPropertyName (p);
            if (!isSecret (key))
                userData.setProperty (key, profile[key], nullptr);
        }
        // Set after the merge, because the refreshUI calls made during it fill the name editor
        // from getUserName and leave the headline alone.
        nameEditor.setText (userData["user_name"].toString(), true);
        headlineEditor.setText (userData["userHeadline"].toString(), true);
    }
    resized();
    repaint();
}
