/*
 * Lays the reverb's knobs, meter and optional browser over a full-size picture of the space, and
 * imports impulse responses and pictures. A change message from the processor makes the editor ask
 * the web client for clip info, and the client's own message then selects the picture to show. The
 * feedback flag is polled, by a timer that raises the alert and by painting that marks the meter;
 * clicking the alert clears it. Uploads run on one worker thread with copied data, so they do not
 * depend on the editor staying open.
 */
#include "VaultsongUI.h"

#include "globals/UserMessage.h"
#include "globals/globals.h"
#include "online/OnlineSettings.h"
#include "online/ServiceNumbers.h"
#include "online/ServiceRequest.h"
#include "online/StoreAssetPaths.h"
#include "ui/PanelPainting.h"
#include "style/Style.h"

namespace
{
constexpr const char* clipInfoPath = "audioclip/get_audio_info/";
constexpr const char* assetIdKey = "cratemart_asset_id";
constexpr float presetFormatVersion = 7.28f;
constexpr int toggleSize = 25, browserToggleSize = 20, margin = 4;
constexpr float alertTextHeight = 22.0f;

// Gives null when the default look-and-feel is not a StyleSheet. The caller owns the copy, apart
// from the shared sheet.
std::unique_ptr<juce::Drawable> iconCopy (juce::DrawablePath StyleSheet::*icon)
{
    if (auto* sheet = dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel()))
        return (sheet->*icon).createCopy();
    return {};
}

void setUpButton (juce::DrawableButton& button, juce::DrawablePath StyleSheet::*icon, juce::Colour colour,
                  const juce::String& tooltip, bool toggles)
{
    auto normal = iconCopy (icon);
    auto on = iconCopy (icon);
    // setImages makes its own copies, so both drawables may go at the end of this function. The
    // toggled-on image is the same icon, which leaves the colours to show the state.
    button.setImages (normal.get(), nullptr, nullptr, nullptr, on.get());
    button.setColour (juce::TextButton::buttonColourId, colour);
    if (toggles)
        button.setColour (StyleSheet::lightColourId, colour);
    button.setClickingTogglesState (toggles);
    button.setTooltip (tooltip);
}

/** Runs the editor's uploads one after another, away from the message thread. */
class UploadWorker : public juce::DeletedAtShutdown
{
public:
    ~UploadWorker() override
    {
        // Queued uploads are dropped at shutdown, while a running one is signalled and given up to
        // 120000 ms, two minutes, to end.
        pool.removeAllJobs (true, 120000);
        clearSingletonInstance();
    }
    void post (std::function<void()> job) { pool.addJob (std::move (job)); }

    JUCE_DECLARE_SINGLETON (UploadWorker, false)

private:
    juce::ThreadPool pool{1};
};
JUCE_IMPLEMENT_SINGLETON (UploadWorker)

/** The media folder's picture named after a preset (spaces removed), in extension order. */
juce::File localPictureFor (const juce::String& presetName)
{
    const auto name = presetName.removeCharacters (" ");
    // The name comes from the preset's tree and becomes part of a path, so one that fails the
    // check gives no picture at all.
    if (!gl::online::isSafeFileName (name))
        return {};
    const auto folder = mediaDirectory.getChildFile ("30").getChildFile ("Vaultsong");
    for (const auto* extension : {".png", ".jpeg", ".jpg", ".JPG"})
        if (const auto f = folder.getChildFile (name + extension); f.existsAsFile())
            return f;
    return {};
}
} // namespace

//==============================================================================
VaultsongUI::BrowserFactory& VaultsongUI::browserFactory()
{
    // Empty until something assigns it, and then the editor has no browser. Being local to the
    // function, it is built on first use, so it can be assigned during static initialisation in
    // whatever order that happens.
    static BrowserFactory factory;
    return factory;
}

bool VaultsongUI::isImpulseResponseExtension (const juce::String& extension)
{
    // Matching by content ignores case and the leading dot that getFileExtension returns, so
    // ".WAV" is accepted. An empty extension, as a plain folder name has, is refused.
    for (const auto* accepted : {"wav", "aif", "mp3", "aiff"})
        if (extension.containsIgnoreCase (accepted))
            return true;
    return false;
}

bool VaultsongUI::isImageExtension (const juce::String& extension)
{
    for (const auto* accepted : {"png", "jpg", "jpeg"})
        if (extension.containsIgnoreCase (accepted))
            return true;
    return false;
}

//==============================================================================
VaultsongUI::ParamPanel::ParamPanel (VaultsongProcessor* p) : processor (p)
{
    // The sliders keep the processor's parameter order, on which resized relies when it gives the
    // first three more height and leaves out the last.
    for (auto* hostParameter : processor->getParameters())
        if (auto* param = dynamic_cast<MidiParam*> (hostParameter))
        {
            auto* slider = sliders.add (new BW_Slider (param));
            slider->forceKnob = true;
            addAndMakeVisible (slider);
        }
}

void VaultsongUI::ParamPanel::paint (juce::Graphics& g)
{
    paintAsPanel (g, getLocalBounds().toFloat(),
                  findColour (StyleSheet::baseColourId).withAlpha ((juce::uint8)0xE6));
}

void VaultsongUI::ParamPanel::resized()
{
    const int n = sliders.size();
    // With two sliders the division below would be by zero, and the first loop needs three.
    if (n < 3)
        return;
    const float W = (float)getWidth(), H = (float)getHeight();
    // For a height of 308 and eight sliders, b is 300 / 6 = 50 and c is 46, so the first three sit
    // at y = 0, 50 and 100 and end at 146.
    const float b = (H - 8.0f) / (float)(n - 2);
    const int c = (int)(b - 4.0f);
    for (int k = 0; k < 3; ++k)
        sliders[k]->setBounds (4, (int)((float)k * b), (int)(W - 8.0f), c);
    if (n < 5)
        return;
    const float d = (float)(sliders[2]->getBottom() + 4);
    // Four equal rows for the equaliser knobs. Continuing with a height of 308, d is 150, e is 150
    // / 4 = 37.5 and f is 33, which puts them at y = 150, 187, 225 and 262.
    const float e = (H - d - 8.0f) / 4.0f;
    const int f = (int)(e - 4.0f);
    // Stops before the last slider, "Master", which keeps its empty bounds; the meter beside the
    // panel carries that parameter.
    for (int k = 3; k < n - 1; ++k)
        sliders[k]->setBounds (4, (int)((float)(k - 3) * e + d), (int)(W - 8.0f), f);
}

//==============================================================================
VaultsongUI::FeedbackAlert::FeedbackAlert (VaultsongProcessor* p) : processor (p) {}

void VaultsongUI::FeedbackAlert::mouseDown (const juce::MouseEvent&)
{
    // The next block is processed again from here on. "Master" stays where the guard put it, so
    // the sound returns at that low level until the user raises it.
    processor->feedbackDetected = false;
    setVisible (false);
}

void VaultsongUI::FeedbackAlert::paint (juce::Graphics& g)
{
    if (!processor->feedbackDetected.load())
        return;
    g.fillAll (findColour (StyleSheet::baseColourId).withAlpha ((juce::uint8)0xB2));
    g.setColour (juce::Colours::darkorange);
    g.setFont (alertTextHeight);
    g.drawText ("-= Feedback Detected =-", getLocalBounds(), juce::Justification::centred, true);
}

void VaultsongUI::FeedbackAlert::timerCallback()
{
    // Polling keeps component calls off the audio thread, which just sets an atomic flag. A guard
    // that tripped while no editor was open is shown at the first tick.
    if (!isVisible() && processor->feedbackDetected.load())
    {
        setVisible (true);
        repaint();
    }
}

//==============================================================================
VaultsongUI::VaultsongUI (VaultsongProcessor* p)
    : processor (p), meter (&p->outputLevels[0], &p->outputLevels[1]), feedbackAlert (p), paramPanel (p)
{
    // The factory may be unset or may return null; both leave browser null, which is why its later
    // uses are checked.
    if (auto& factory = browserFactory())
        browser = factory (processor);

    glow.setGlowProperties (2.0f, juce::Colours::white);

    // Decided once, at construction: for other users both pointers stay null, and resized tests
    // them before use.
    if (sharedData->isUserAdmin())
    {
        compressorGraph = std::make_unique<DynamicsCurveGraph> (&processor->compressor);
        addAndMakeVisible (*compressorGraph);
        equaliserEditor.reset (processor->eq.createNativeUI());
        if (equaliserEditor != nullptr)
            addAndMakeVisible (*equaliserEditor);
    }

    addAndMakeVisible (meter);
    meter.addSliderParam (processor->getControlParameter (VaultsongProcessor::masterIndex), false);
    meter.resized();

    paramPanel.setAlpha (0.85f);
    addChildComponent (paramPanel);
    addAndMakeVisible (thumbnail);
    if (browser != nullptr)
    {
        browser->setAlpha (0.9f);
        addChildComponent (*browser);
    }

    thumbnail.cacheFolder = downloadDirectory;
    thumbnail.vignette = true;
    thumbnail.startTimer (thumbnailRepaintMs);

    setUpButton (loadButton, &StyleSheet::folderIcon, juce::Colours::black,
                 "Load IR\nLoad your own impulse responses!", false);
    setUpButton (imageButton, &StyleSheet::cameraIcon, juce::Colours::green,
                 "Image\nAdd an image of the space", false);
    setUpButton (controlsToggle, &StyleSheet::slidersIcon, juce::Colours::green, "Show Controls", true);
    setUpButton (browserToggle, &StyleSheet::searchIcon, juce::Colours::orange, "Show Browser", true);
    for (auto* button : {&loadButton, &imageButton, &controlsToggle, &browserToggle})
    {
        addAndMakeVisible (button);
        button->addListener (this);
    }
    browserToggle.setAlwaysOnTop (true);
    loadButton.setAlwaysOnTop (true);

    addChildComponent (feedbackAlert);
    feedbackAlert.startTimer (alertPeriodMs);

    // Registered before refreshUI sends its request, so the answer cannot be missed. setSize comes
    // after the children have been made, because it runs resized, which reads the toggles and
    // places everything.
    webClient.addChangeListener (this);
    refreshUI();
    setSize (defaultWidth, defaultHeight);
    processor->addChangeListener (this);
}

VaultsongUI::~VaultsongUI()
{
    // Listeners are removed first so that no change message reaches an editor being destroyed. The
    // dialog goes next, since its completion captures this.
    processor->removeChangeListener (this);
    webClient.removeChangeListener (this);
    fileDialog.reset();
    // The meter holds a bare pointer to glow, so it is detached before either of them is
    // destroyed.
    meter.setComponentEffect (nullptr);
}

bool VaultsongUI::showsStaffTools()
{
    return sharedData->isUserAdmin() && sharedData->debugFlag;
}

//==============================================================================
void VaultsongUI::refreshUI()
{
    // A missing property is read as 0, while an id that serviceId rejects becomes -1. In that case
    // no request is sent and the picture stays as it was.
    const auto id = gl::online::serviceId (processor->metaTree.getProperty (assetIdKey, 0)).value_or (-1);
    if (id >= 0)
        webClient.getClipInfo (id, false, false);
}

void VaultsongUI::applyClipInfo()
{
    juce::ValueTree answer;
    {
        // The answer is copied so that the lock is released before any image is read from disk.
        // Searching from the end makes the last matching response in the array win.
        const juce::ScopedLock sl (webClient.responses.getLock());
        const auto wanted = API_Adaptor::addressOf (gl::online::webServiceURL (clipInfoPath));
        for (int i = webClient.responses.size(); --i >= 0;)
            if (API_Adaptor::addressOf (webClient.responses.getReference (i).requestUrl) == wanted)
            {
                answer = webClient.responses.getReference (i).responseTree.createCopy();
                break;
            }
    }

    if (answer.isValid() && answer.hasProperty ("thumb_link"))
    {
        const auto link = answer["thumb_link"].toString();
        const auto local = gl::online::localFileForURL (juce::URL (link), downloadDirectory);
        // A picture already in the download folder is shown from disk and its name is noted in the
        // meta tree. Otherwise the link goes to the thumbnail, whose cache folder is that same
        // directory.
        if (local.existsAsFile())
        {
            showPicture (juce::ImageFileFormat::loadFrom (local));
            processor->metaTree.setProperty ("thumb_fileName", local.getFileName(), nullptr);
        }
        else
        {
            thumbnail.setImageURL (link);
            thumbnail.startTimer (thumbnailRepaintMs);
        }
        return;
    }

    if (const auto picture = localPictureFor (processor->metaTree["preset_name"].toString());
        picture != juce::File())
        showPicture (juce::ImageFileFormat::loadFrom (picture));
    else
    {
        // Both the address and the image are emptied, so that the previous preset's picture does
        // not remain.
        thumbnail.setImageURL ({});
        showPicture ({});
    }
}

void VaultsongUI::showPicture (const juce::Image& picture)
{
    // Both images are replaced before the layout and repaint, so neither still holds the old
    // picture when they run.
    thumbnail.picture = picture;
    thumbnail.displayCopy = {};
    thumbnail.resized();
    thumbnail.repaint();
}

void VaultsongUI::changeListenerCallback (juce::ChangeBroadcaster* b)
{
    if (b == processor)
        refreshUI();
    else if (b == &webClient)
        applyClipInfo();
}

//==============================================================================
void VaultsongUI::paint (juce::Graphics& g)
{
    g.setColour (findColour (StyleSheet::baseColourId).withAlpha ((juce::uint8)0x80));
    g.fillRect (0, 0, 70, getHeight());
    if (meter.isVisible())
    {
        g.setColour (findColour (StyleSheet::textColourId));
        g.drawText ("Gain", meter.getX(), meter.getY() - 20, 200, 20, juce::Justification::centredLeft);
    }
}

void VaultsongUI::paintOverChildren (juce::Graphics& g)
{
    const auto file = processor->convolutionStage.getFile();
    // An empty path means that nothing has been loaded yet and gives no notice; the notice is for
    // a path whose file is not there.
    if (file.isNotEmpty() && !ConvolutionProcessor::existsAsFile (file))
    {
        thumbnail.setImageURL ({});
        const juce::Rectangle<int> box (getWidth() / 2 - 200, getHeight() / 2 - 20, 400, 40);
        g.setColour (findColour (StyleSheet::baseColourId).withAlpha ((juce::uint8)0xB2));
        g.fillRect (box);
        g.setColour (juce::Colours::darkorange);
        g.setFont (alertTextHeight);
        g.drawText ("-= Not Loaded =-", box, juce::Justification::centred);
    }

    if (processor->feedbackDetected.load())
    {
        glow.setGlowProperties (3.0f, juce::Colours::orange);
        // Done just once per alarm, because a repaint asked for in every paint pass would keep
        // causing new ones.
        if (meter.getComponentEffect() != &glow)
        {
            meter.setComponentEffect (&glow);
            meter.repaint();
        }
        meter.setVisible (true);
        g.setColour (juce::Colours::orange);
        g.drawText ("Volume lowered", meter.getRight() + 4, meter.getBottom() - 20, 100, 20,
                    juce::Justification::centredLeft);
    }
    else if (meter.getComponentEffect() != nullptr)
    {
        meter.setComponentEffect (nullptr);
        meter.repaint();
    }
}

void VaultsongUI::resized()
{
    const int w = getWidth(), h = getHeight();
    thumbnail.setBounds (0, 0, w, h);
    // The picture covers the whole editor, so it has to lie behind the other children.
    thumbnail.toBack();
    thumbnail.setOpaque (true);

    controlsToggle.setBounds (margin, margin, toggleSize, toggleSize);
    const bool controlsOn = controlsToggle.getToggleState();
    // At 800 x 600 the panel starts at y = 4 + 25 + 4 = 33 and is 563 high. The meter starts at y
    // = 400 and is 196 high, so both end at 596, one margin above the bottom.
    paramPanel.setBounds (margin, controlsToggle.getBottom() + margin, w / 8, h - 33 - margin);
    paramPanel.setVisible (controlsOn);
    meter.setBounds (paramPanel.getRight() + margin, (2 * h) / 3, 25, h / 3 - margin);
    // A tripped guard shows the meter even with the controls hidden, so the user can see that
    // "Master" was lowered.
    meter.setVisible (controlsOn || processor->feedbackDetected.load());
    meter.toFront (false);

    browserToggle.setBounds (w - 24, margin, browserToggleSize, browserToggleSize);
    const bool browserOn = browserToggle.getToggleState();
    const juce::Rectangle<int> browserArea ((int)(0.7 * w), browserToggle.getBottom() + margin,
                                            (int)(0.3 * w), h - 28 - margin);
    if (browser != nullptr)
    {
        browser->setBounds (browserArea);
        browser->setVisible (browserOn);
    }
    // The browser starts at y = 4 + 20 + 4 = 28, which puts this button at y = 4, level with the
    // browser toggle.
    loadButton.setBounds (browserArea.getX(), browserArea.getY() - 24, 20, 20);
    loadButton.setVisible (browserOn);

    // Read again at every layout, so a change of the debug flag takes effect at the next one.
    const bool staff = showsStaffTools();
    imageButton.setBounds (w / 2 - 140, h - 34, 30, 30);
    imageButton.setVisible (staff);
    imageButton.toFront (false);
    if (compressorGraph != nullptr)
    {
        compressorGraph->setBounds (100, h - 100, 100, 100);
        compressorGraph->setVisible (staff);
    }
    if (equaliserEditor != nullptr)
    {
        equaliserEditor->setBounds (300, 50, 300, 300);
        equaliserEditor->setVisible (staff);
    }
    feedbackAlert.setSize (w, h);
}

// A toggle button changes its state before it reports the click, so resized already reads the new
// one.
void VaultsongUI::buttonClicked (juce::Button* b)
{
    const int openFlags = juce::FileBrowserComponent::openMode;
    if (b == &loadButton)
        openDialog ("Load Impulse Response", "*.wav;*.aif;*.aiff;*.mp3",
                    openFlags | juce::FileBrowserComponent::canSelectFiles |
                        juce::FileBrowserComponent::canSelectDirectories,
                    [this] (const juce::File& f) { importImpulseResponse (f); });
    else if (b == &imageButton)
        openDialog ("Choose A Picture Of The Space", "*.png;*.jpeg;*.jpg",
                    openFlags | juce::FileBrowserComponent::canSelectFiles,
                    [this] (const juce::File& f) { addSpaceImage (f); });
    else if (b == &controlsToggle || b == &browserToggle)
        resized();
}

void VaultsongUI::openDialog (const juce::String& title, const juce::String& patterns, int dialogFlags,
                              std::function<void (const juce::File&)> completion)
{
    // Kept in a member because launchAsync returns at once and the chooser has to live until the
    // callback; opening another dialog replaces it. A cancelled dialog gives an empty file, which
    // both completions turn away first.
    fileDialog = std::make_unique<juce::FileChooser> (title, juce::File(), patterns, true, false, nullptr);
    fileDialog->launchAsync (dialogFlags, [completion] (const juce::FileChooser& chooser)
                             { completion (chooser.getResult()); });
}

//==============================================================================
void VaultsongUI::importImpulseResponse (const juce::File& chosen)
{
    if (chosen.getFullPathName().isEmpty() || !isImpulseResponseExtension (chosen.getFileExtension()))
        return;

    processor->loadImpulseFromFile (chosen);
    thumbnail.setImageURL ({});

    auto& meta = processor->metaTree;
    // meta refers to the processor's own tree. Dropping all its properties keeps the old preset's
    // picture name and ids from being attached to the new impulse response, while child trees
    // stay.
    meta.removeAllProperties (nullptr);
    processor->setDirty (true);
    processor->updateHostDisplay (juce::AudioProcessor::ChangeDetails().withProgramChanged (true));

    const auto name = chosen.getFileNameWithoutExtension();
    meta.setProperty ("product_name", processor->getName(), nullptr);
    meta.setProperty ("product_version", (double)presetFormatVersion, nullptr);
    meta.setProperty ("name", name, nullptr);
    meta.setProperty ("preset_name", name, nullptr);
    meta.removeProperty (assetIdKey, nullptr);

    // For other users the import ends here, with the preset marked as changed but not saved.
    if (!sharedData->isUserAdmin())
        return;
    // Saved before the lookup, so that the file for the new name can exist by then.
    processor->saveCurrentPreset();
    const auto presetFile = processor->getFileForPreset (name);
    if (presetFile == juce::File())
    {
        gl::showMessage ("No saved preset to upload");
        return;
    }
    // A ValueTree copied by value would still share its data with the message thread, so the job
    // gets a deep copy. It makes its own client and never touches the editor.
    UploadWorker::getInstance()->post (
        [metaCopy = meta.createCopy(), presetFile]
        {
            API_Adaptor client;
            client.uploadPreset (metaCopy, presetFile);
        });
}

void VaultsongUI::addSpaceImage (const juce::File& chosen)
{
    if (chosen.getFullPathName().isEmpty() || !isImageExtension (chosen.getFileExtension()))
        return;
    // Shown straight away from the local path, whether or not an upload follows.
    thumbnail.setImageURL (chosen.getFullPathName());

    const auto& meta = processor->metaTree;
    // A preset without an asset id has nothing to attach the picture to, so it is just displayed.
    // An id that is present but unreadable gets a message instead.
    if (!meta.hasProperty (assetIdKey))
        return;
    const auto id = gl::online::serviceId (meta[assetIdKey]);
    if (!id)
    {
        gl::showMessage (gl::online::badIdMessage);
        return;
    }
    // A file that is gone or larger than maximumThumbnailBytes is not uploaded, and no message is
    // shown.
    if (!chosen.existsAsFile() || chosen.getSize() > maximumThumbnailBytes)
        return;
    // The request is built here on the message thread and moved into the job, which therefore
    // needs neither the editor nor the meta tree.
    UploadWorker::getInstance()->post (
        [request = gl::online::thumbnailUploadRequest (*id, chosen)]
        {
            const auto answer = API_Adaptor::fetch (request);
            // Any code from 200 to 299 counts as success, so 204 reports an upload and 302 a
            // failure.
            gl::showMessage (answer.responseCode >= 200 && answer.responseCode < 300
                                 ? "Thumbnail Uploaded"
                                 : "Thumbnail Upload Failed");
        });
}
