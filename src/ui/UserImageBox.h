#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "shared/SharedData.h"
#include "online/API_Adaptor.h"

/** The picture of a web-service user or of a store producer, fetched by the box's own web
    client. On the logged-in user's box a click lets the user choose a new picture from a
    file: its centred square, scaled to 80 x 80, is stored as "Profile Image.jpeg" in the
    settings folder and uploaded as the profile picture.

    Message thread only; the client's worker fetches and its answers arrive as change messages.
*/
class UserImageBox : public juce::Component, public juce::ChangeListener, public juce::ValueTree::Listener
{
public:
    /** The side of the stored profile picture. */
    static constexpr int profileSide = 80;
    /** The longest file taken as a new profile picture. */
    static constexpr juce::int64 maxChosenFileBytes = 20 * 1024 * 1024;

    /** The argument is not used. Shows the logged-in user. */
    explicit UserImageBox (int unused = 0);
    ~UserImageBox() override;

    /** Shows user id (-1: nobody): unless already shown, clears the picture to grey and asks
        for the user's profile picture. */
    void setUserId (juce::int64 id);
    /** Shows store producer id: unless already shown, clears the picture to transparent and
        asks for the producer's picture. */
    void setProducerId (juce::int64 id);

    /** Takes file, the picture chooser's choice, as the new profile picture: an empty path or
        an extension of no picture format changes nothing; a file that is too long, too large
        or does not decode shows "Picture Not Readable" and changes nothing. */
    void takeChosenPicture (const juce::File& file);

    void paint (juce::Graphics& g) override;
    /** Opens the picture chooser when the box shows the logged-in user. */
    void mouseDown (const juce::MouseEvent& event) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    /** Whether a picture upload waits for its answer. */
    bool isUploading() const noexcept { return uploadsWaiting > 0; }

    juce::SharedResourcePointer<MySharedData> sharedData;
    API_Adaptor webClient;
    juce::Image picture;
    /** settingsDir / "Profile Image.jpeg". */
    juce::File pictureFile;
    juce::int64 userId = -1;
    bool producer = false;

private:
    /** Fills the picture with colour; a null picture (after an undecodable answer) is made anew
        at 200 x 200 first. */
    void clearPicture (juce::Colour colour);
    /** Uploads pictureFile in the background (wait cursor) and shows the outcome on the
        message thread, also when the box is gone by then. */
    void uploadPicture();
    /** Shows an upload's outcome; a refusal is also reported by e-mail in the background. */
    static void showUploadOutcome (const API_Adaptor::Response& answer);

    int uploadsWaiting = 0;

    std::unique_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UserImageBox)
};
