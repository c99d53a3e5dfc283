/*
 * Lists products with their versions and downloads their installers, with painting as the motor.
 * The constructor clears old installers, asks the client for the list and starts a timer; the
 * timer repaints, and each paint first brings the row components up to date and then draws around
 * them. The client's answer arrives as a change message and replaces the list. Link, button and
 * downloader of a product share the index of its list entry, which is how a click finds its
 * download. Install state is read afresh from the user data and the disk at each paint, so a
 * finished download shows without an event of its own.
 */
#include "frame/AutoUpdaterUI.h"

#include "frame/Screen.h"
#include "frame/SettingsWindow.h"
#include "shared/WebPageOpener.h"
#include "globals/ColourIds.h"
#include "globals/UserMessage.h"
#include "globals/globals.h"
#include "online/OnlineSettings.h"
#include "online/StoreAssetPaths.h"

namespace
{
constexpr int margin = 20;
constexpr int headTop = 10;
constexpr int rowTop = 34;
constexpr int rowPitch = 22;
constexpr int rowHeight = 20;
constexpr int bottomSpace = 45;

// Row buttons are toggled on, so the "on" colours are the ones seen; the "off" pair is set alike
// so that the look does not hang on the toggle state.
void setButtonColours (juce::TextButton& b, juce::Colour background, juce::Colour text)
{
    b.setColour (juce::TextButton::buttonColourId, background);
    b.setColour (juce::TextButton::buttonOnColourId, background);
    b.setColour (juce::TextButton::textColourOffId, text);
    b.setColour (juce::TextButton::textColourOnId, text);
}

void setTextColours (juce::TextButton& b, juce::Colour text)
{
    b.setColour (juce::TextButton::textColourOffId, text);
    b.setColour (juce::TextButton::textColourOnId, text);
}

// Lists one level at a time and recurses by hand, so that a symbolic link is passed over before
// its target could be entered.
void deleteOldInstallersIn (const juce::File& folder, juce::Time now)
{
    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto& f = entry.getFile();
        if (f.isSymbolicLink())
            continue;
        if (entry.isDirectory())
        {
            deleteOldInstallersIn (f, now);
            continue;
        }
        if (!f.hasFileExtension ("pkg;exe"))
            continue;
        const auto modified = f.getLastModificationTime();
        // A time that cannot be read comes back as 0. It gets its own test so that the deletion
        // does not depend on how far now lies from the epoch.
        const bool unreadable = modified.toMilliseconds() == 0;
        // Whole milliseconds become fractional days: 345,600,000 ms is 4.0 days and the file goes,
        // while exactly 3.0 days is not above the limit and the file stays.
        const double ageDays = (double)(now - modified).inMilliseconds() / 1000.0 / 86400.0;
        if (unreadable || ageDays > AutoUpdaterUI::installerMaxAgeDays)
            f.deleteFile();
    }
}
} // namespace

AutoUpdaterUI::AutoUpdaterUI (AutoUpdater* updater, juce::ValueTree userData)
    : updateChecker (updater), userDataTree (std::move (userData)), client (std::make_unique<API_Adaptor>())
{
    if (updateChecker == nullptr)
        updateChecker = sharedData->getAutoUpdater();

    deleteOldInstallers (updateDir, juce::Time::getCurrentTime());

    // Listening starts before the first request, so that its answer finds a listener.
    client->addChangeListener (this);
    requestProductList();

    setSize (defaultWidth, defaultHeight);
    startTimer (timerMs);
}

AutoUpdaterUI::~AutoUpdaterUI()
{
    // timerCallback uses the client without a null check, so the timer has to end before the
    // client does.
    stopTimer();
    client->removeChangeListener (this);
    client.reset();
    for (auto* d : rowDownloaders)
        d->removeChangeListener (this);
    rowDownloaders.clear();
    rowButtons.clear();
    productLinks.clear();
}

AutoUpdaterUI* AutoUpdaterUI::show()
{
    // Holds the shared state until the new window's own pointer has taken over.
    juce::SharedResourcePointer<MySharedData> shared;
    auto* window = new AutoUpdaterUI (shared->getAutoUpdater(), shared->userData);
    new Screen (new SettingsWindow ("Brindlewick Software Plugins", window), {});
    return window;
}

//==============================================================================
juce::String AutoUpdaterUI::productKey (const juce::String& product)
{
    return product.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
}

juce::File AutoUpdaterUI::getUpdateFileForURL (juce::URL url)
{
    // Unescaping comes before the last segment is cut, so that an escaped slash (%2F) still
    // present has become a real one and is cut off with the folders. The second cleaning then
    // deals with characters that appeared only through unescaping.
    const auto path = juce::URL::removeEscapeChars (cleanFilePath (url.getSubPath (false)));
    const auto name = cleanFilePath (path.fromLastOccurrenceOf ("/", false, false));
    // getChildFile follows ".." and accepts absolute paths, so the name is checked in its final
    // form, just before it is used.
    if (!gl::online::isSafeFileName (name))
        return {};
    return updateDir.getChildFile (name);
}

float AutoUpdaterUI::getInstalledVersion (juce::String product) const
{
    const auto node = userDataTree.getChildWithName (productKey (product));
    if (!node.isValid() || !node.hasProperty ("version"))
        return 0.0f;
    // Read as a double and narrowed to float exactly as updateRowButton does with the available
    // version, so that 1.1 on both sides compares equal there.
    return (float)(double)node["version"];
}

void AutoUpdaterUI::deleteOldInstallers (const juce::File& folder, juce::Time now)
{
    // The walk tests only the entries below a folder, so the starting folder needs its own test
    // for a link.
    if (!folder.isDirectory() || folder.isSymbolicLink())
        return;
    deleteOldInstallersIn (folder, now);
}

//==============================================================================
bool AutoUpdaterUI::hasProducts() const
{
    return versionList.isValid() && versionList.getNumChildren() > 0;
}

void AutoUpdaterUI::requestProductList()
{
    // Stamped when the request is made and not when it is answered, so that a failed request also
    // waits out the interval before the next one.
    lastRequestMs = juce::Time::getMillisecondCounter();
    client->getAllCurrentVersions();
}

void AutoUpdaterUI::timerCallback()
{
    // The unsigned subtraction survives the counter's wrap: a request at 4294967000 and a tick at
    // 704 are 1000 ms apart, which is enough to ask again.
    if (!hasProducts() && !client->isThreadRunning() &&
        juce::Time::getMillisecondCounter() - lastRequestMs >= requestIntervalMs)
        requestProductList();
    repaint();
}

void AutoUpdaterUI::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // The row downloaders report here too; their news needs no handling because the timer's next
    // repaint rereads their state.
    if (source != client.get())
        return;
    auto answer = client->getLastTree();
    if (!answer.isValid() || answer.getNumChildren() == 0)
        return;
    // The list is taken whole or not at all: one child of another type rejects the answer, the
    // list held so far stays, and without one the timer goes on asking.
    for (const auto& product : answer)
        if (!product.hasType ("object"))
            return;
    versionList = answer;
    repaint();
}

//==============================================================================
void AutoUpdaterUI::updateRows()
{
    if (!versionList.isValid())
        return;
    // Four equal columns between the margins: at 500 wide, (500 - 40) / 4 = 115. The fourth
    // belongs to the buttons.
    const int colW = (getWidth() - 2 * margin) / 4;
    for (int i = 0; i < versionList.getNumChildren(); ++i)
    {
        const auto product = versionList.getChild (i);
        const int y = rowTop + rowPitch * i;
        // The size equals i just once per row, on the first pass that reaches it. Later paints
        // reuse the components, and appending in list order keeps index i on the same row in the
        // arrays.
        if (productLinks.size() == i)
        {
            const auto name = product["product"].toString();
            // No URL of its own: the button's launch would go through a shell.
            auto* link = productLinks.add (new juce::HyperlinkButton (name, {}));
            // The page address is captured by value when the link is made, so the handler needs
            // neither the window nor the list.
            link->onClick = [page = gl::online::webSiteBase() + "products/" + productKey (name)]
            { WebPageOpener::open (page); };
            link->setMouseCursor (juce::MouseCursor::PointingHandCursor);
            addAndMakeVisible (link);
            link->setBounds (margin, y, colW - 2, rowHeight);
        }
        if (rowButtons.size() == i)
        {
            auto* button = rowButtons.add (new juce::TextButton ("Download", "Download"));
            setButtonColours (*button, juce::Colours::orange,
                              button->findColour (juce::TextButton::textColourOffId));
            button->setToggleState (true, juce::dontSendNotification);
            button->setConnectedEdges (juce::Button::ConnectedOnLeft);
            addAndMakeVisible (button);
            button->addListener (this);
            // Added together with the button, so a row that has a button also has a downloader and
            // the lookups by index need no null check.
            rowDownloaders.add (new Downloader())->addChangeListener (this);
        }
        auto* downloader = rowDownloaders[i];
        // A running download keeps its row away from updateRowButton, which judges by the
        // existence of the installer file and may delete it.
        if (downloader->isThreadRunning())
            rowButtons[i]->setButtonText ("Cancel");
        else
            updateRowButton (i, product, getUpdateFileForURL (juce::URL (product["download"].toString())));
        rowButtons[i]->setBounds (margin + 3 * colW, y, colW - 2, rowHeight);
    }

    // Grows the window but does not shrink it. At the default height of 550, 21 products need 34 +
    // 462 + 45 = 541 and fit; 22 need 563 and enlarge it.
    const int bottom = rowTop + rowPitch * versionList.getNumChildren() + bottomSpace;
    if (bottom > getHeight())
        setSize (getWidth(), bottom);
}

// Chooses the button's state from the user data, the two versions and the disk. With 1.2 installed
// and 1.3 available it reads "Get Update", or "Install" once the file is there; with 1.3 on both
// sides it reads "Up To Date". A product unknown to the user data gets "Download" or "Install"
// without a comparison.
void AutoUpdaterUI::updateRowButton (int row, const juce::ValueTree& product, const juce::File& installer)
{
    using namespace gl::colourIds;
    auto& button = *rowButtons[row];
    const auto name = product["product"].toString();
    const bool present = installer != juce::File() && installer.existsAsFile();
    const float installed = getInstalledVersion (name);
    const float available = (float)(double)product["version"];

    // An empty file means that the URL gave no usable name, so there is nothing the button could
    // fetch.
    button.setEnabled (installer != juce::File());
    // Asks for the child itself, because an installed version of 0 can also come from a child that
    // has no version.
    if (!userDataTree.getChildWithName (productKey (name)).isValid())
    {
        button.setButtonText (present ? "Install" : "Download");
        if (present)
            setTextColours (button, findColour (highlightColourId));
    }
    else if (available > installed)
    {
        if (present)
        {
            button.setButtonText ("Install");
            setButtonColours (button, juce::Colours::blue, findColour (highlightColourId));
            button.setColour (lightColourId, juce::Colours::green);
        }
        else
        {
            button.setButtonText ("Get Update");
            setButtonColours (button, juce::Colours::green,
                              button.findColour (juce::TextButton::textColourOffId));
            button.setColour (lightColourId, juce::Colours::yellowgreen);
        }
        button.setToggleState (true, juce::dontSendNotification);
    }
    else if (available == installed)
    {
        button.setButtonText ("Up To Date");
        // Overrides the enabling above: an up-to-date row offers no action even if its URL is
        // usable.
        button.setEnabled (false);
        button.setColour (lightColourId, juce::Colours::lightgrey);
        // Matching versions mean that the installer is no longer needed. For an empty file present
        // is false, so the deletion is not reached.
        if (present)
            installer.deleteFile();
    }
}

void AutoUpdaterUI::paint (juce::Graphics& g)
{
    using namespace gl::colourIds;
    refreshColors();
    // Comes before the drawing, since the progress bar below takes its left edge from the row's
    // link, which may be created in this very call.
    updateRows();

    const int w = getWidth();
    const int colW = (w - 2 * margin) / 4;
    const auto text = findColour (textColourId);
    const auto dark = findColour (darkColourId);

    if (!hasProducts())
    {
        // One more dot each quarter of a second, from 1 to 4: at 600 ms into the second, 600 / 250
        // + 1 = 3.
        const int dots = (int)(juce::Time::getMillisecondCounter() % 1000) / 250 + 1;
        const juce::String frame = juce::String::repeatedString (".", dots);
        g.setColour (text);
        g.setFont (juce::Font (15.0f, juce::Font::plain));
        g.drawText (frame + " Checking Online " + frame, getLocalBounds(), juce::Justification::centred,
                    false);
    }

    g.setColour (text);
    g.setFont (juce::Font (12.0f, juce::Font::italic));
    const char* heads[] = {"Software", "Installed", "Available"};
    for (int c = 0; c < 3; ++c)
        g.drawText (heads[c], margin + c * colW, headTop, colW - 2, rowHeight, juce::Justification::centred,
                    false);

    if (!versionList.isValid())
        return;
    for (int i = 0; i < versionList.getNumChildren() && i < rowDownloaders.size(); ++i)
    {
        const auto product = versionList.getChild (i);
        const int y = rowTop + rowPitch * i;
        auto* downloader = rowDownloaders[i];
        if (downloader->isThreadRunning())
        {
            const double progress = downloader->progress.load();
            const float hue = (float)(1.0 - progress) * 0.15f;
            const juce::Rectangle<int> area (productLinks[i]->getRight(), y, 2 * colW, rowHeight);
            g.setColour (dark.withRotatedHue (hue));
            // At progress 0.4 and a column of 115 the bar fills 92 of 230 pixels, and the hue is
            // turned by 0.6 x 0.15 = 0.09, which shrinks to 0 at the end. The lower limit keeps a
            // negative progress from giving a negative width.
            g.fillRect (area.withWidth (juce::jmax (0, (int)(progress * 2 * colW))));
            g.setColour (findColour (accentColourId).withRotatedHue (hue));
            g.drawRect (area, 1);
            g.setColour (text.withRotatedHue (hue));
            g.setFont (juce::Font (18.0f, juce::Font::bold));
            g.drawFittedText (juce::String ((int)(progress * 100.0)) + "%", area,
                              juce::Justification::centred, 1, 0.1f);
            continue;
        }

        const auto cell = dark.withBrightness (0.3f).withRotatedHue ((float)i * 0.02f);
        g.setColour (cell);
        // Children paint after their parent, so the product link's text lands on top of this cell.
        g.fillRect (margin, y, colW - 2, rowHeight);
        g.fillRect (margin + colW, y, colW - 2, rowHeight);
        g.fillRect (margin + 2 * colW, y, colW - 2, rowHeight);
        g.setColour (text);
        g.setFont (juce::Font (15.0f, juce::Font::plain));
        // Shown with two decimals while updateRowButton compares the floats themselves: 1.001 and
        // 1.004 both read 1.00 here, yet the row still offers an update.
        g.drawText (juce::String (getInstalledVersion (product["product"].toString()), 2), margin + colW, y,
                    colW - 2, rowHeight, juce::Justification::centred, false);
        g.drawText (juce::String ((double)product["version"], 2), margin + 2 * colW, y, colW - 2, rowHeight,
                    juce::Justification::centred, false);
    }
}

//==============================================================================
void AutoUpdaterUI::buttonClicked (juce::Button* button)
{
    // A button that is not a row's gives -1. The row is also checked against the current list,
    // because the entry is read from there.
    const int row = rowButtons.indexOf (dynamic_cast<juce::TextButton*> (button));
    if (row < 0 || !versionList.isValid() || row >= versionList.getNumChildren())
        return;
    auto* downloader = rowDownloaders[row];
    const auto url = versionList.getChild (row)["download"].toString();
    const auto installer = getUpdateFileForURL (juce::URL (url));

    // Tested before the file, so that a click during a download means cancel even if the installer
    // file already exists on disk.
    if (downloader->isThreadRunning())
    {
        // Waits up to a second for the thread to end, so that progress is read and the file
        // deleted after the download has stopped.
        downloader->stopThread (1000);
        const double progress = downloader->progress.load();
        // Only a partial file goes: stopped at 0.4 it is deleted, while a progress of 0 or 1, or a
        // set arrivedWhole, leaves the disk alone.
        if (progress > 0.0 && progress < 1.0 && !downloader->arrivedWhole)
            installer.deleteFile();
        downloader->sendChangeMessage();
    }
    else if (installer == juce::File() || installer.isDirectory())
    {
        return;
    }
    else if (installer.existsAsFile())
    {
        gl::showMessage ("The installer is in the folder \"" + updateDir.getFullPathName() +
                         "\". Open it from there to install the update.");
    }
    else
    {
        if (url.isNotEmpty())
            downloader->downloadUrl = juce::URL (url);
        // The target is set before the trigger because the download then runs on its own thread.
        downloader->targetFile = installer;
        downloader->triggerDownload();
    }
    repaint();
}
