/*
 * Lets the user pick a preset or clip in the search page and load it into the processor. A 100 ms
 * timer drives it: each tick compares the page's focused item with shownItem, hands a new one to
 * the properties box and watches over a running preset fetch or clip transfer. A click on Load
 * branches on the search type into loadPreset or loadClip. While presetWaitedFor or fetch is set,
 * further clicks are ignored, so one load runs at a time.
 */
#include "store_ui/PresetBrowserLayout.h"

#include "globals/UserMessage.h"
#include "globals/globals.h"
#include "online/StoreAssetPaths.h"

namespace
{
constexpr int windowWidth = 700, windowHeight = 450;
constexpr int tickMs = 100;
constexpr int topBand = 30, loadHeight = 26;

/** The result-list modes of the current search. */
constexpr int clipListType = 0, presetListType = 2;
} // namespace

PresetBrowserLayout::PresetBrowserLayout (InternalPlugin* processorToLoad)
    : searchPage (processorToLoad), processor (processorToLoad)
{
    // shownItem starts as a tree without properties, which the box paints as its welcome text.
    propertiesBox.setItem (shownItem);

    addAndMakeVisible (loadButton);
    loadButton.addListener (this);
    loadButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    loadButton.setEnabled (false);

    addAndMakeVisible (searchPage);
    addAndMakeVisible (propertiesBox);
    addChildComponent (busyOverlay);
    busyOverlay.cancelButton.onClick = [this] { cancelPresetWait(); };

    addToDesktop (juce::ComponentPeer::windowIsTemporary);
    setVisible (true);
    centreWithSize (windowWidth, windowHeight);

    startTimer (tickMs);

    setAlwaysOnTop (true);
    setRepaintsOnMouseActivity (true);
    toFront (true);
}

PresetBrowserLayout::~PresetBrowserLayout()
{
    stopTimer();
    loadButton.removeListener (this);
    // The listener goes before the reference, so a downloader kept alive elsewhere cannot call
    // into a destroyed window.
    if (fetch != nullptr)
        fetch->removeChangeListener (this);
    fetch = nullptr;
    retired = nullptr;
}

void PresetBrowserLayout::resized()
{
    const auto w = (float)getWidth(), h = (float)getHeight();
    // At 700 x 450 the page gets x 4 to 462, the properties box starts at x 466 with width 229,
    // and the button below it spans y 420 to 446, level with the page's lower edge.
    searchPage.setBounds (4, topBand, (int)(2.0f * w / 3.0f - 8.0f), (int)(h - 34.0f));
    propertiesBox.setBounds ((int)(2.0f * w / 3.0f), topBand, (int)(w / 3.0f - 4.0f), (int)(h - 64.0f));
    loadButton.setBounds (propertiesBox.getX() + 4, (int)(h - 30.0f), propertiesBox.getWidth() - 8,
                          loadHeight);
    loadButton.toFront (false);
    loadButton.setAlwaysOnTop (true);
    // The overlay is raised after the button. Both are always-on-top children, so the last one
    // raised covers the other.
    busyOverlay.setBounds (getLocalBounds());
    busyOverlay.setAlwaysOnTop (true);
    busyOverlay.toFront (false);
}

void PresetBrowserLayout::mouseDown (const juce::MouseEvent&)
{
    setAlwaysOnTop (true);
    toFront (true);
}

juce::ValueTree PresetBrowserLayout::focusedItem() const
{
    const auto& holder = searchPage.resultTable.focusedItem;
    return holder.getNumChildren() > 0 ? holder.getChild (0) : holder;
}

void PresetBrowserLayout::timerCallback()
{
    retired = nullptr;

    // A processor that has been deleted reads as null here and ends the wait too, otherwise the
    // overlay would stay up.
    if (presetWaitedFor.isNotEmpty() && (processor == nullptr || !processor->isFetchingProgram()))
        finishPresetWait();

    if (fetch != nullptr)
    {
        // A negative progress means no percentage can be shown; 0.256 gives "Loading 26 %".
        const auto progress = fetch->progress.load();
        loadButton.setButtonText (progress >= 0.0
                                      ? "Loading " + juce::String (juce::roundToInt (progress * 100.0)) + " %"
                                      : juce::String ("Loading..."));
    }

    const auto item = focusedItem();
    // ValueTree equality asks whether both handles share one node, so a fresh copy with the same
    // properties counts as a new choice.
    if (item == shownItem)
        return;
    shownItem = item;
    propertiesBox.setItem (shownItem);
    loadButton.setEnabled (true);
}

juce::String PresetBrowserLayout::presetNameOf (const juce::ValueTree& item)
{
    for (const auto* key : {"preset_name", "presetName", "name"})
        if (auto name = item[key].toString(); name.isNotEmpty())
            return name;
    return {};
}

juce::File PresetBrowserLayout::clipTargetFor (const juce::String& link)
{
    const juce::URL url (link);
    if (!juce::URL::isProbablyAWebsiteURL (url.toString (true)))
        return {};
    return gl::online::localFileForURL (url, downloadDirectory);
}

void PresetBrowserLayout::buttonClicked (juce::Button* button)
{
    if (button != &loadButton || isFetching() || presetWaitedFor.isNotEmpty())
        return;

    const auto item = focusedItem();
    // In the pack grid modes, 1 and 3, neither branch matches and the click does nothing.
    const int type = searchPage.search().searchType;
    if (type == presetListType)
        loadPreset (item);
    else if (type == clipListType)
        loadClip (item);
}

void PresetBrowserLayout::loadPreset (const juce::ValueTree& item)
{
    const auto name = presetNameOf (item);
    if (name.isEmpty() || processor == nullptr)
        return;
    // There are three outcomes: selected at once, not selected but being fetched (the timer
    // finishes the job), or not available.
    if (processor->setCurrentProgramByName (name, true))
    {
        setVisible (false); // closes the settings window, which deletes this window
        return;
    }
    if (!processor->isFetchingProgram())
    {
        gl::showMessage ("Preset Not Available");
        return;
    }
    presetWaitedFor = name;
    busyOverlay.watch (processor, name);
}

void PresetBrowserLayout::finishPresetWait()
{
    // The name is copied and cleared first, so a later tick cannot finish the same wait twice.
    const auto name = presetWaitedFor;
    presetWaitedFor.clear();
    busyOverlay.close (false);
    // The end of a fetch does not say whether it worked, so the current program's name decides.
    if (processor != nullptr &&
        processor->getProgramName (processor->getCurrentProgram()).equalsIgnoreCase (name))
        setVisible (false);
    else
        gl::showMessage ("Preset Not Available");
}

void PresetBrowserLayout::cancelPresetWait()
{
    busyOverlay.close (true);
    // With the name cleared, the next tick does not run finishPresetWait and no "not available"
    // message follows a cancel.
    presetWaitedFor.clear();
}

//==============================================================================
void PresetBrowserLayout::loadClip (const juce::ValueTree& item)
{
    if (!item.hasProperty ("download_link") && !item.hasProperty ("preview_link"))
        return;

    const auto link =
        (bool)item["owned"] ? item["download_link"].toString() : item["preview_link"].toString();
    const auto target = clipTargetFor (link);
    // A clip already on disk needs no transfer, and a target without a path cannot have one.
    if (target == juce::File() || target.existsAsFile())
    {
        if (processor != nullptr)
            processor->loadAudio (target);
        return;
    }

    // The link, target and listener are set before the transfer is triggered, so its end cannot be
    // missed.
    fetch = new Downloader();
    fetch->downloadUrl = juce::URL (link);
    fetch->targetFile = target;
    fetch->addChangeListener (this);
    loadButton.setButtonText ("Loading...");
    fetch->triggerDownload();
}

void PresetBrowserLayout::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (fetch != nullptr && source == fetch.get())
        finishFetch();
}

void PresetBrowserLayout::finishFetch()
{
    // The target is read before the downloader is moved out of fetch.
    const auto target = fetch->targetFile;
    fetch->removeChangeListener (this);
    // The downloader is still sending its message: it is let go at the next tick.
    retired = std::move (fetch);
    loadButton.setButtonText ("Load");
    if (processor != nullptr)
        processor->loadAudio (target);
}
