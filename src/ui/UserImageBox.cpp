/*
 * Shows one picture and replaces it in two ways. setUserId() or setProducerId() clears it and
 * sends a request through webClient, whose change message leads to changeListenerCallback(), which
 * takes the picture from the matching answer. A click instead runs through the file chooser to
 * takeChosenPicture(), which stores the new picture and hands it to uploadPicture() and
 * showUploadOutcome(). userId and producer together say whose picture is shown, so they must be
 * changed together.
 */
#include "ui/UserImageBox.h"

#include "globals/AtomicFile.h"
#include "globals/UserMessage.h"
#include "globals/globals.h"
#include "online/BackgroundCall.h"
#include "online/JsonToJuceReader.h"
#include "online/OnlineSettings.h"
#include "online/PictureBounds.h"
#include "online/ServiceNumbers.h"
#include "online/ServiceRequest.h"
#include "ui/PanelPainting.h"
#include "style/Style.h"

namespace
{
/** image's centred square, scaled to side x side. */
juce::Image centredSquare (const juce::Image& image, int side)
{
    // The longer side loses the same amount at both ends: 300 x 200 gives a square of 200 starting
    // at x = 50, y = 0.
    const int w = image.getWidth();
    const int h = image.getHeight();
    const int square = juce::jmin (w, h);
    return image.getClippedImage ({(w - square) / 2, (h - square) / 2, square, square})
        .rescaled (side, side, juce::Graphics::highResamplingQuality);
}
} // namespace

UserImageBox::UserImageBox (int)
    : picture (juce::Image::ARGB, 200, 200, true),
      pictureFile (settingsDir.getChildFile ("Profile Image.jpeg"))
{
    // Registered before setUserId(), which may already send a request.
    webClient.addChangeListener (this);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setUserId (sharedData->get_BW_Id());
}

UserImageBox::~UserImageBox()
{
    webClient.removeChangeListener (this);
}

void UserImageBox::setUserId (juce::int64 id)
{
    // The same number can name a user and a producer, so an equal id counts as shown only in the
    // same mode. With id -1 the constructor's call returns here, as that is the initial state.
    if (!producer && userId == id)
        return;
    userId = id;
    clearPicture (juce::Colours::grey);
    producer = false;
    if (id != -1)
        webClient.getUserImage (id);
    repaint();
}

void UserImageBox::setProducerId (juce::int64 id)
{
    if (producer && userId == id)
        return;
    producer = true;
    userId = id;
    clearPicture (juce::Colours::transparentBlack);
    webClient.send (gl::online::producerImageRequest (id));
    repaint();
}

void UserImageBox::clearPicture (juce::Colour colour)
{
    if (!picture.isValid())
        picture = juce::Image (juce::Image::ARGB, 200, 200, false);
    picture.clear (picture.getBounds(), colour);
}

void UserImageBox::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    g.fillAll (juce::Colours::grey);
    g.setFont (juce::Font ((float)(h / 2)));
    g.setColour (findColour (StyleSheet::textColourId));
    // Lies under the picture. It shows for user -1, for a null picture and through the transparent
    // one setProducerId() leaves, while the opaque grey from setUserId() covers it.
    g.drawText ("?", getLocalBounds(), juce::Justification::centred, true);
    if (userId != -1 && picture.isValid())
        g.drawImageWithin (picture, 0, 0, w, h, juce::RectanglePlacement::centred);
    paintBorder (g, this);
}

void UserImageBox::mouseDown (const juce::MouseEvent&)
{
    // The fallback is 0, not -1, so that a box showing nobody does not match when no user id is
    // stored.
    if (gl::online::serviceId (sharedData->userData.getProperty ("userId", 0)).value_or (0) != userId)
        return;
    // Kept in a member because the chooser has to outlive this call: launchAsync returns while the
    // dialog is still open. The box may be deleted by the time of the answer, hence the
    // SafePointer.
    fileChooser =
        std::make_unique<juce::FileChooser> ("Set Profile Image", juce::File(), "*.jpg, *.jpeg, *.png", true);
    juce::Component::SafePointer<UserImageBox> self (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode |
                                  juce::FileBrowserComponent::canSelectFiles |
                                  juce::FileBrowserComponent::canSelectDirectories,
                              [self] (const juce::FileChooser& chooser)
                              {
                                  if (self != nullptr)
                                      self->takeChosenPicture (chooser.getResult());
                              });
}

void UserImageBox::takeChosenPicture (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return;
    if (gl::online::pictureFormatFor (file) == nullptr)
        return;

    const auto chosen = gl::online::loadBoundedPicture (file, maxChosenFileBytes);
    if (!chosen.isValid())
    {
        gl::showMessage ("Picture Not Readable");
        return;
    }
    picture = centredSquare (chosen, profileSide);
    repaint();

    // Encoded in memory first, so the stored file is touched only once the encoding has succeeded.
    // The format follows pictureFile's name, not the chosen file's, so a PNG is converted to JPEG.
    // A failure here ends without an upload.
    juce::MemoryOutputStream encoded;
    auto* jpegFormat = gl::online::pictureFormatFor (pictureFile);
    if (jpegFormat == nullptr || !jpegFormat->writeImageToStream (picture, encoded) ||
        !gl::writeAtomically (pictureFile, encoded.getMemoryBlock()))
        return;
    uploadPicture();
}

void UserImageBox::uploadPicture()
{
    // A count rather than a flag, since another picture can be chosen before the first upload is
    // answered.
    ++uploadsWaiting;
    juce::MouseCursor::showWaitCursor();
    gl::online::callInBackground<API_Adaptor::Response> (
        [request = gl::online::profileImageUploadRequest (pictureFile)]
        { return API_Adaptor::fetch (request); },
        [safe = juce::Component::SafePointer<UserImageBox> (this)] (API_Adaptor::Response answer)
        {
            // Outside the null check because the wait cursor belongs to the whole program and must
            // go even when the box is gone.
            juce::MouseCursor::hideWaitCursor();
            if (safe != nullptr)
                --safe->uploadsWaiting;
            showUploadOutcome (answer);
        });
}

void UserImageBox::showUploadOutcome (const API_Adaptor::Response& answer)
{
    const auto report = [] (const juce::String& message)
    { gl::online::runInBackground ([message] { API_Adaptor::sendEmail ("ERROR", message); }); };

    // The status is checked before the body is parsed. A 2xx answer can still be a refusal,
    // carried as errorMessage in its JSON.
    if (answer.responseCode < 200 || answer.responseCode >= 300)
    {
        gl::showMessage ("Network Error");
        return;
    }
    juce::ValueTree tree ("response");
    JsonToJuceReader reader;
    if (!reader.ReadJsonSynchronous (answer.responseText, tree))
    {
        gl::showMessage ("connection error");
        report ("connection error trying to upload preset");
    }
    else if (tree.hasProperty ("errorMessage"))
    {
        const auto text = tree["errorMessage"].toString();
        gl::showMessage (text);
        report ("connection error " + text);
    }
    else
    {
        gl::showMessage ("Profile Updated");
    }
}

void UserImageBox::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &webClient)
    {
        repaint();
        return;
    }
    const auto answers = webClient.copyResponses();

    const auto profileImage =
        API_Adaptor::addressOf (gl::online::webServiceURL ("registration/get_profile_image/"));
    const auto producerImage = API_Adaptor::addressOf (gl::online::storeURL ("producer/get_producer_image/"));
    // Searched from the end, so the last matching answer wins. An answer without a valid image
    // leaves picture null, and paint() then shows the question mark.
    for (int i = answers.size(); --i >= 0;)
    {
        const auto address = API_Adaptor::addressOf (answers.getReference (i).requestUrl);
        if (address == profileImage || address == producerImage)
        {
            picture = answers.getReference (i).responseImage;
            repaint();
            return;
        }
    }
    repaint();
}
