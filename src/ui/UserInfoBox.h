#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "shared/SharedData.h"
#include "online/API_Adaptor.h"
#include "ui/UserImageBox.h"
#include "style/ColorShiftingComponent.h"

/** A person's card: the picture box beside the name, headline and website. It starts with
    the logged-in user, shows any user or producer tree handed to it, and lets the logged-in
    user edit the fields of their own card; each edit is stored in the user data and sent to
    the web service (blocking, up to 1000 ms).

    Message thread only. Owners queue info requests on webClient and picture requests on
    pictureBox; the answers arrive as change messages.
*/
class UserInfoBox : public ColorShiftingComponent,
                    public juce::TextEditor::Listener,
                    public juce::ChangeListener
{
public:
    /** The height from which the card shows headline and website rows beside the picture. */
    static constexpr int fullCardHeight = 90;

    /** The argument is not used. Shows the logged-in user. */
    explicit UserInfoBox (int unused = 0);
    ~UserInfoBox() override;

    /** Shows person: a user, store producer or the user-data tree ("label_name" wins over
        "name"; a missing field shows "-"). The picture box is left to the owner. */
    void setUser (juce::ValueTree person);
    /** Enables the editors exactly for the logged-in user's own card; hides empty headline and
        website fields of anyone else's. */
    void refreshUI();

    void resized() override;
    void paint (juce::Graphics& g) override;
    /** Stores the edited field in the user data, saves it and sends it as a "userInfo" tree. */
    void textEditorFocusLost (juce::TextEditor& editor) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    API_Adaptor webClient;
    juce::SharedResourcePointer<MySharedData> sharedData;
    /** The person shown. */
    juce::ValueTree user;
    UserImageBox pictureBox;
    juce::TextEditor nameEditor{"userName"};
    juce::TextEditor headlineEditor{"userHeadline"};
    juce::TextEditor websiteEditor{"userURL"};

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UserInfoBox)
};
