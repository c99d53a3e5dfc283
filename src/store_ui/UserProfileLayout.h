#pragma once

#include "shared/SharedData.h"
#include "online/API_Adaptor.h"
#include "ui/UserImageBox.h"
#include "style/ColorShiftingComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The "MY ACCOUNT" page: the logged-in user's picture and name (editable), the store
    account's credit, clips and packs, and the log-out button. Edited texts are stored in the
    shared user data, saved and sent to the web service. While a user is logged in the page's
    own web client asks once per log-in for that user's profile, whose answer (never a
    password) is merged into the user data. A log-out empties the account and sends a change
    message.

    Message thread only. */
class UserProfileLayout : public ColorShiftingComponent,
                          public juce::TextEditor::Listener,
                          public juce::Button::Listener,
                          public juce::ChangeListener,
                          public juce::ValueTree::Listener,
                          public juce::ChangeBroadcaster,
                          public juce::DeletedAtShutdown
{
public:
    /** The lowest height the page takes. */
    static constexpr int minimumHeight = 200;
    /** The top of the first store row below the picture's bottom, and the rows' pitch. */
    static constexpr int storeRowsOffset = 148;
    static constexpr int storeRowPitch = 22;

    UserProfileLayout();
    ~UserProfileLayout() override;

    /** Applies the logged-in state to the name editor, the picture and the log-out button. */
    void refreshUI();

    void resized() override;
    void paint (juce::Graphics& g) override;

    /** Stores and sends the edited text while a user is logged in. */
    void textEditorFocusLost (juce::TextEditor& editor) override;
    /** The log-out button empties the account and announces it. */
    void buttonClicked (juce::Button* button) override;
    /** Any property change of the user data refreshes the page. */
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& key) override;
    /** Merges the profile answers of the page's own client. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** One store row as the page paints it. */
    struct StoreRow
    {
        juce::String label, value;
    };
    /** The store rows ("Credit", "clips owned", "packs owned"); none while the store account
        is empty. */
    juce::Array<StoreRow> getStoreRows() const;
    /** The top of store row index. */
    int getStoreRowY (int index) const;

    API_Adaptor webClient;
    juce::SharedResourcePointer<MySharedData> sharedData;
    UserImageBox pictureBox;
    juce::TextButton logoutButton{"Login"};
    juce::ValueTree storeAccount;
    juce::ValueTree userData;
    juce::TextEditor nameEditor{"userName"};
    juce::TextEditor headlineEditor{"userHeadline"};
    juce::TextEditor websiteEditor{"userURL"};

private:
    bool isLoggedIn() const { return sharedData->get_BW_Id() != -1; }
    /** Where the name editor sits inside the user-name row. */
    juce::Rectangle<int> nameEditorBounds() const;

    /** The account whose profile the page's client was last asked for (-1: none). */
    juce::int64 profileAskedFor = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UserProfileLayout)
};
