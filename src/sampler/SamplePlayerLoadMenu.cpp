/*
 * Builds a sample player's load menu and carries out the chosen entry. Building the menu writes
 * missing ids into the library items, and the callback later finds an item by that id. A choice
 * leads to a local file, to a started download, or to one of the installed window actions. Local
 * files pass a trial opening before the player loads them.
 */
#include "sampler/SamplePlayer.h"

#include "globals/UserMessage.h"
#include "library_model/LibraryFiles.h"
#include "library_model/LibraryManager.h"
#include "library_model/ValueTreeSorter.h"
#include "online/StoreAssetPaths.h"
#include "sampler/AudioFileDecoder.h"
#include "sampler/SamplePlayerLoadActions.h"
#include "sampler/ScannerPresetUploader.h"
#include "style/Style.h"

namespace
{
const juce::Identifier artistId ("artist"), titleId ("title"), uidId ("UID");

SamplePlayerLoadActions& installedActions()
{
    // Created at the first call, so installing works whatever the order of static initialisation;
    // until then its functions are empty.
    static SamplePlayerLoadActions actions;
    return actions;
}

const juce::Drawable* styleIcon (juce::DrawablePath StyleSheet::*icon)
{
    // The default look-and-feel may be of another class; the cast then gives null and the submenu
    // goes without an icon.
    if (auto* style = dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel()))
        return &(style->*icon);
    return nullptr;
}

void addSubMenu (juce::PopupMenu& menu, const juce::String& name, juce::PopupMenu& group,
                 juce::DrawablePath StyleSheet::*icon)
{
    const auto* image = styleIcon (icon);
    menu.addSubMenu (name, std::move (group), true, image != nullptr ? image->createCopy() : nullptr);
    // A moved-from menu has no promised content, so the caller gets a fresh one to fill for the
    // next artist.
    group = juce::PopupMenu();
}

/** One library tree as artist submenus; items without a "UID" get the next counter value. */
juce::PopupMenu buildTreeMenu (juce::ValueTree tree, int& uidCounter, juce::Colour base,
                               juce::DrawablePath StyleSheet::*icon)
{
    // The loop below compares neighbours only, so equal artists must stand together. A ValueTree
    // copy shares its data, hence this reorders the library's own tree.
    ValueTreeSorter byArtist (artistId.toString(), true);
    tree.sort (byArtist, nullptr, true);

    juce::PopupMenu menu, group;
    juce::String artist;
    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        auto item = tree.getChild (i);
        const auto itemArtist = item[artistId].toString();
        // Closes the finished group under the old name. For artists A, A, B, submenu A is added at
        // i = 2 and B after the loop.
        if (itemArtist != artist && group.getNumItems() > 0)
            addSubMenu (menu, artist, group, icon);
        artist = itemArtist;

        int id = item[uidId];
        if (id == 0)
        {
            // 0 is also what a missing property yields. The id is stored in the shared tree so
            // that loadMenuCallback can find the item; the counter is a reference, so tracks
            // continue where samples stopped.
            id = uidCounter;
            uidCounter = gl::library::uidAfter (uidCounter);
            item.setProperty (uidId, id, nullptr);
        }
        // loadMenuCallback ignores ids outside this range, so such an item would be a dead entry.
        if (id < SamplePlayer::firstLibraryMenuId || id > SamplePlayer::lastLibraryMenuId)
            continue;
        juce::PopupMenu::Item entry (item[titleId].toString());
        entry.itemID = id;
        // The hue drifts with the position: item 250 is turned by 0.25, a quarter of the colour
        // circle.
        entry.colour = base.withRotatedHue ((float)i / 1000.0f);
        group.addItem (entry);
    }
    if (group.getNumItems() > 0)
        addSubMenu (menu, artist, group, icon);
    return menu;
}

/** What the item of a library menu id loads: a local file, or a started download (nothing). */
juce::File chooseItemFile (SamplePlayer& player, const juce::ValueTree& item)
{
    for (auto* key : {"audioFile", "path"})
    {
        const auto path = item[key].toString();
        if (juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile())
            return juce::File (path);
    }
    // The first link property present decides, so a preview is considered only for items without a
    // download link.
    for (auto* key : {"download_link", "preview_link"})
    {
        if (!item.hasProperty (key))
            continue;
        const juce::URL url (item[key].toString());
        const auto local = get_CM_Path_From_URL (url);
        if (local != juce::File() && local.existsAsFile())
            return local;
        // The transfer has only been started, so the empty result tells the caller to load nothing
        // now.
        player.downloadFile (url, false, {});
        return {};
    }
    return {};
}
} // namespace

//==============================================================================
void SamplePlayerLoadActions::install (SamplePlayerLoadActions actions)
{
    installedActions() = std::move (actions);
}

const SamplePlayerLoadActions& SamplePlayerLoadActions::get()
{
    return installedActions();
}

//==============================================================================
juce::PopupMenu SamplePlayer::getLoadMenu()
{
    juce::PopupMenu samplesMenu, tracksMenu;
    if (library != nullptr)
    {
        samplesMenu = buildTreeMenu (library->samples, library->uidCounter, juce::Colours::lightblue,
                                     &StyleSheet::playOnIcon);
        tracksMenu = buildTreeMenu (library->tracks, library->uidCounter, juce::Colours::lightseagreen,
                                    &StyleSheet::windowIcon);
    }

    juce::PopupMenu menu;
    addSubMenu (menu, "Samples", samplesMenu, &StyleSheet::playOnIcon);
    addSubMenu (menu, "Tracks", tracksMenu, &StyleSheet::windowIcon);
    menu.addSeparator();
    menu.addItem (openFileMenuId, "Open File");
    menu.addItem (scanForAudioMenuId, "Scan for Audio");
    menu.addItem (browseOnlineMenuId, "Browse Online");
    return menu;
}

void SamplePlayer::loadMenuCallback (int id)
{
    jassert (juce::MessageManager::existsAndIsCurrentThread());
    const auto runAction = [this] (const std::function<void (SamplePlayer&)>& action)
    {
        if (action)
            action (*this);
        else
            gl::showMessage ("not available yet");
    };

    switch (id)
    {
    case openFileMenuId:
        // Kept as a member because launchAsync returns at once and the dialog needs its chooser
        // alive.
        loadChooser = std::make_unique<juce::FileChooser> ("Load Audio", juce::File(), openFilePatterns);
        loadChooser->launchAsync (
            juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
            [weak = juce::WeakReference<SamplePlayer> (this)] (const juce::FileChooser& chooser)
            {
                // The player may be deleted while the dialog is open, and a cancelled dialog gives
                // an empty file.
                if (weak != nullptr && chooser.getResult() != juce::File())
                    weak->loadCheckedAudio (chooser.getResult());
            });
        return;
    case scanForAudioMenuId:
        if (library != nullptr)
            runAction (SamplePlayerLoadActions::get().scanForAudio);
        return;
    case browseOnlineMenuId:
        runAction (SamplePlayerLoadActions::get().browseOnline);
        return;
    case folderUploadMenuId:
        if (!sharedData->isUserAdmin())
            return;
        // Replacing the uploader destroys the previous one, which must not happen while its thread
        // runs.
        if (uploader != nullptr && uploader->isThreadRunning())
        {
            gl::showMessage ("The folder upload is already running");
            return;
        }
        uploader = std::make_unique<ScannerPresetUploader> (*this);
        uploader->startThread();
        return;
    default:
        break;
    }

    if (id < firstLibraryMenuId || id > lastLibraryMenuId || library == nullptr)
        return;
    // Tracks are searched first, so a track wins if both trees hold the id.
    juce::ValueTree item = library->tracks.getChildWithProperty (uidId, id);
    if (!item.isValid())
        item = library->samples.getChildWithProperty (uidId, id);
    if (!item.isValid())
        return;
    const auto file = chooseItemFile (*this, item);
    if (file != juce::File())
        loadCheckedAudio (file);
}

bool SamplePlayer::loadCheckedAudio (const juce::File& file)
{
    juce::String problem;
    if (!file.existsAsFile())
        problem = "No audio file at " + file.getFullPathName();
    else
    {
        // Tried before loadAudio, which may clear the player's present state before the file is
        // decoded; an unreadable file thus leaves the current clip in place.
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        if (AudioFileDecoder::createReader (formats, file) == nullptr)
            problem = "Not an audio file: " + file.getFileName();
    }
    if (problem.isNotEmpty())
    {
        gl::showMessage (problem);
        return false;
    }
    loadAudio (file);
    return true;
}
