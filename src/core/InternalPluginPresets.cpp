// The program and state slots, the processor settings file and the preset machinery of
// InternalPlugin: state XML, ".fx" files, the load-save worker and the preset searcher.

#include "core/InternalPlugin.h"
#include "core/InternalPluginWorkers.h"
#include "core/PresetFiles.h"
#include "globals/BadFile.h"
#include "globals/BinaryTreeReader.h"
#include "globals/HexText.h"
#include "globals/NumberText.h"
#include "globals/UserMessage.h"
#include "globals/XmlReader.h"
#include "globals/globals.h"
#include "online/ServiceNumbers.h"

namespace
{
namespace fx = gl::presets;

// This is the longest setCurrentProgram waits for a running load-save thread to end. JUCE's
// stopThread first asks the thread to exit and kills it by force only after this time, so the
// value must leave room for a slow parameter load or file write to finish.
constexpr int stopWorkerMs = 10000;
constexpr int numFavorites = 10;
constexpr int settingsBufferBytes = 16384;

bool onMessageThread() noexcept
{
    // The getter that does not create a manager is used because creating one here could bind it to
    // the wrong thread. With no manager the answer is false, and loadSettings then takes its
    // callAsync path.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

juce::String currentPresetName (const juce::ValueTree& meta)
{
    // Metadata from different sources uses different keys, so three are tried and the first
    // non-empty one wins. An empty result means the preset has no name, and refreshPresetMeta then
    // sends no request by name.
    auto name = meta.getProperty ("name").toString();
    if (name.isEmpty())
        name = meta.getProperty ("preset_name").toString();
    if (name.isEmpty())
        name = meta.getProperty ("presetName").toString();
    return name;
}

/** The "preset_name" query value of a request, decoded. */
juce::String queryValue (const juce::URL& url, const juce::String& key)
{
    const auto& names = url.getParameterNames();
    // Names and values are parallel arrays, so the index found in one is valid in the other. An
    // absent key gives -1 and an empty string.
    const int i = names.indexOf (key);
    return i >= 0 ? url.getParameterValues()[i] : juce::String();
}
} // namespace

//==============================================================================
juce::String InternalPlugin::getPlugID() const
{
    // Keeps ASCII letters, digits and underscores, so "My Synth-2" becomes "MySynth2". The result
    // is the root tag SaveXml writes and the child name loadFromTree and restoreFromTree look for,
    // so changing this mapping makes states already saved in a parent tree impossible to find.
    juce::String id;
    for (auto c : getName())
        if (juce::CharacterFunctions::isLetterOrDigit (c) && c < 128)
            id << juce::String::charToString (c);
        else if (c == '_')
            id << "_";
    return id.isEmpty() ? juce::String ("Processor") : gl::XmlReader::legalElementName (id);
}

juce::File InternalPlugin::getPresetFolder() const
{
    // A name with no legal character gives an empty File instead of presetDir itself. Callers
    // compare against juce::File() and rely on that to avoid working on the whole preset
    // directory.
    const auto name = fx::legalName (getName());
    return name.isEmpty() ? juce::File() : presetDir.getChildFile (name);
}

juce::File InternalPlugin::getExportFolder() const
{
    const auto name = fx::legalName (getName());
    return name.isEmpty() ? juce::File() : factoryPresetDir.getChildFile (name);
}

//==============================================================================
std::unique_ptr<juce::XmlElement> InternalPlugin::SaveXml()
{
    // While a load is under way the parameters may be half restored, so the state being loaded is
    // returned instead of the live values. A host that saves straight after loading thus gets back
    // what it loaded.
    if (isLoading())
    {
        // A queued tree is newer than the one the worker is restoring, so it goes first; stateTree
        // is the fallback. If the chosen tree is empty, the code drops through and reads the live
        // parameters.
        auto pending = loadSave->loadQueued.load() ? loadSave->pendingLoad : loadSave->tree;
        if (!pending.isValid())
            pending = stateTree;
        if (pending.isValid() && (pending.getNumProperties() > 0 || pending.getNumChildren() > 0))
            return pending.createXml();
    }

    juce::ValueTree root (getPlugID());
    for (int i = 0; i < metaTree.getNumProperties(); ++i)
    {
        // "state" is the attribute in which buildPresetText stores this very output as hex, so
        // copying it would nest an old state inside the new one.
        const auto key = metaTree.getPropertyName (i);
        if (key.toString() != "state" && key.toString() != "dirty")
            root.setProperty (key, metaTree.getProperty (key), nullptr);
    }
    // The order is metadata, enabledParam, the parameters, then the saveScene hook. restoreState
    // reads them back in the same order, without the metadata.
    enabledParam.saveScene (root);
    for (auto* p : params)
        p->saveScene (root);
    saveScene (root);
    return root.createXml();
}

void InternalPlugin::LoadXml (juce::XmlElement* xml)
{
    if (xml == nullptr)
        return;
    auto tree = juce::ValueTree::fromXml (*xml);
    if (!tree.isValid())
        return;

    // Starting from an empty tree keeps values of the previous preset from surviving, since
    // addMetaData merges and does not remove keys.
    setMetaTree (juce::ValueTree ("meta"));
    addMetaData (tree);

    // Nothing is restored here; startNextLoadSave later moves pendingLoad to the worker. The tree
    // is stored before loadQueued is set because readers look at pendingLoad once they see the
    // flag. There is one slot, so of two calls made before a run starts, the second alone is
    // restored.
    raiseLoading();
    loadSave->pendingLoad = tree; // the newest load wins
    loadSave->loadQueued = true;
    setStateTree (tree);
    loadBroadcaster.sendChangeMessage();
}

void InternalPlugin::saveToTree (juce::ValueTree parent)
{
    if (!parent.isValid())
        return;
    // Index 0 puts the new child ahead of an older one with the same tag. getChildWithName returns
    // the first match, so loadFromTree finds the latest state.
    if (auto xml = SaveXml())
        parent.addChild (juce::ValueTree::fromXml (*xml), 0, nullptr);
}

void InternalPlugin::loadFromTree (juce::ValueTree parent)
{
    const auto child = parent.getChildWithName (getPlugID());
    if (!child.isValid())
        return;
    if (auto xml = child.createXml())
        LoadXml (xml.get());
}

bool InternalPlugin::restoreFromTree (juce::ValueTree parent)
{
    // Unlike loadFromTree, this restores at once on the calling thread, without the worker, the
    // loading flag or the metadata. The result says whether a child for this plugin was found.
    const auto child = parent.getChildWithName (getPlugID());
    if (!child.isValid())
        return false;
    restoreState (child);
    return true;
}

//==============================================================================
void InternalPlugin::raiseLoading()
{
    // The mark is taken before the flag goes up. If the count is 41, the worker waits until it
    // differs from 41; taking the mark after raising the flag could swallow the first silent block
    // and make the worker wait for another, or for its time limit.
    loadSave->loadingMark = loadSave->silentBlocks.load();
    loading = true;
}

void InternalPlugin::startNextLoadSave()
{
    // One thread serves saves, loads and settings, one job per run, in that order of priority. The
    // worker's fields are filled in here while it is stopped, which is why a running thread makes
    // this return before it touches them.
    auto& w = *loadSave;
    if (w.isThreadRunning())
        return; // loadSaveFinished starts what is pending

    if (w.savePending)
    {
        w.savePending = false;
        // File and text are both fixed before the thread starts, so the worker writes a finished
        // string and does not read parameters or metadata. A preset without a usable name gives an
        // empty file, and the run then writes nothing.
        w.saveFile = getSaveFileForCurrentPreset();
        w.saveText = w.saveFile == juce::File() ? juce::String() : buildPresetText();
        w.mode = PlugLoadSave::saveMode;
    }
    else if (w.loadQueued.load())
    {
        // The worker gets its own handle in tree, which leaves pendingLoad free for a newer load
        // during the run. SaveXml also reads tree while this load is in progress.
        w.tree = w.pendingLoad;
        w.pendingLoad = {};
        w.loadQueued = false;
        // The flag may have been lowered between LoadXml and this point. Raising it again also
        // takes a fresh mark for the worker's wait.
        if (!loading.load())
            raiseLoading();
        w.mode = PlugLoadSave::loadStateMode;
    }
    else if (w.settingsPending)
    {
        w.settingsPending = false;
        getNumPrograms(); // the program list is built here, not on the worker
        w.programNamesAtStart = programNames;
        w.mode = PlugLoadSave::loadSettingsMode;
    }
    else
    {
        return;
    }
    // The number must change before the thread starts, because run() reads it first thing and
    // sends it back with its finish message. If run 5 is stopped and run 6 started, the late
    // message of run 5 no longer matches and cannot end run 6.
    w.generation.fetch_add (1);
    w.startThread();
}

void InternalPlugin::loadSettingsInBackground()
{
    // The request is a flag, so several calls before the run starts lead to a single read of the
    // settings.
    loadSave->settingsPending = true;
    startNextLoadSave();
}

void InternalPlugin::loadSaveFinished (juce::uint32 run, int finished, juce::File savedFile)
{
    auto& w = *loadSave;
    if (run != w.generation.load())
    {
        // A run stopped and replaced by a newer one: what it wrote is listed; the newer
        // run's own finish step takes care of the rest.
        if (finished == PlugLoadSave::saveMode && savedFile.existsAsFile())
            addPreset (savedFile);
        return;
    }
    // Going on while the thread still winds down would strand pending work: startNextLoadSave
    // would return at once and no later message would call it again.
    if (w.isThreadRunning())
    {
        // The run posts this just before it returns: look again instead of waiting.
        juce::MessageManager::callAsync (
            [weak = juce::WeakReference<InternalPlugin> (this), run, finished, savedFile]
            {
                if (auto* p = weak.get())
                    p->loadSaveFinished (run, finished, savedFile);
            });
        return;
    }

    w.mode = PlugLoadSave::idleMode;

    // The dirty mark is cleared here for a background save, after the file is seen on disk. An
    // empty savedFile, as sent when there was no name, fails the test and leaves the mark as it
    // is.
    if (finished == PlugLoadSave::saveMode && savedFile.existsAsFile())
    {
        addPreset (savedFile);
        setDirty (false);
    }
    if (finished == PlugLoadSave::loadStateMode)
    {
        setDirty (false);
        updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withParameterInfoChanged (true));
    }

    // Work that arrived during the run is started from here. Only when nothing waits is the
    // loading flag lowered, which also covers runs that were stopped before they could lower it
    // themselves.
    if (w.savePending || w.loadQueued.load() || w.settingsPending)
        startNextLoadSave();
    else
        loading = false; // never left silent
}

void InternalPlugin::restoreState (juce::ValueTree state)
{
    // The loadScene hook comes last so that it runs with the parameters already restored. The exit
    // check between parameters lets setCurrentProgram stop a long restore early; what was restored
    // up to then stays until the next load overwrites it.
    enabledParam.loadScene (state);
    for (auto* p : params)
    {
        if (loadSave->threadShouldExit())
            return;
        p->loadScene (state);
    }
    loadScene (state);
}

void InternalPlugin::PlugLoadSave::run()
{
    // Both values are copied once, so the finish message describes this run even if the fields are
    // set for a newer one before the message is delivered.
    const auto thisRun = generation.load();
    const int runMode = mode.load();
    switch (runMode)
    {
    case loadSettingsMode:
        owner.loadSettings();
        break;

    case loadStateMode:
    {
        // The restore starts once the audio thread has output a silent block, so the hook
        // and the restore never run at once; without audio a short wait suffices.
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32)audioWaitMs;
        while (silentBlocks.load() == loadingMark.load() && juce::Time::getMillisecondCounter() < deadline &&
               !threadShouldExit())
            wait (1);
        if (!threadShouldExit())
            owner.restoreState (tree);
        // With a newer load queued the flag stays up, so there is no gap between the two restores
        // in which the older state counts as loaded.
        if (!loadQueued.load())
            owner.loading = false;
        break;
    }

    case saveMode:
        if (saveFile != juce::File() && saveText.isNotEmpty())
            fx::writeAtomically (saveFile, saveText);
        break;

    default:
        break;
    }

    // The plugin can be destroyed before the message is delivered, hence the weak reference. For
    // other modes the file sent is empty, so loadSaveFinished cannot list an old saveFile by
    // mistake.
    juce::MessageManager::callAsync (
        [weak = juce::WeakReference<InternalPlugin> (&owner), thisRun, runMode,
         saved = runMode == saveMode ? saveFile : juce::File()]
        {
            if (auto* p = weak.get())
                p->loadSaveFinished (thisRun, runMode, saved);
        });
}

//==============================================================================
void InternalPlugin::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = SaveXml())
        copyXmlToBinary (*xml, destData);
}

void InternalPlugin::setStateInformation (const void* data, int sizeInBytes)
{
    // Assets are copied once per instance, before the first state is read. loadSettings shares the
    // flag, so whichever runs first does the copying.
    if (!assetsCopied)
    {
        copyAssets();
        assetsCopied = true;
    }
    // A negative size is passed on as 0, since a direct cast to size_t would turn it into a huge
    // length.
    if (auto read = gl::XmlReader::parseStateBlock (data, sizeInBytes > 0 ? (size_t)sizeInBytes : 0))
    {
        defaultProgramRequested = true;
        LoadXml (read.element.get());
    }
    else if (!loadSave->isThreadRunning() && !loadSave->loadQueued.load())
    {
        // setCurrentProgram raises the flag before it calls this method. When the block cannot be
        // parsed no load follows to lower it, so it is lowered here, unless another load is
        // running or queued and will do that itself.
        loading = false;
    }
}

//==============================================================================
void InternalPlugin::setCurrentProgram (int index)
{
    // During a load, a repeated request for the same program is ignored so that its load is not
    // restarted. A different program stops the worker first, because its result would be replaced
    // anyway.
    if (loading.load())
    {
        if (index == currentProgram)
            return;
        if (loadSave->isThreadRunning())
            loadSave->stopThread (stopWorkerMs);
    }
    else if (index == getCurrentProgram())
    {
        return;
    }

    raiseLoading();
    const int count = getNumPrograms();
    // An index past the end wraps: 12 with 10 programs selects 2. The value -1 is below the count,
    // passes unchanged and is handled further down as "no program".
    if (index >= count)
        index %= count;

    // These are kept for refuse and must be taken before clearMetaAndState. ValueTree copies share
    // their data, so the rollback holds as long as the clearing puts new trees in place and does
    // not empty the old ones.
    const int previousProgram = currentProgram;
    const auto previousMeta = metaTree, previousState = stateTree;
    currentProgram = index;
    clearMetaAndState();

    auto finish = [this]
    {
        // Used on the paths that queue no state of their own. If a load is running or queued, the
        // flag is left for that load to lower.
        if (!loadSave->isThreadRunning() && !loadSave->loadQueued.load())
            loading = false;
    };
    // A refused file (kept aside as ".bad", which is reported) leaves the program before it
    // selected.
    auto refuse = [&] (const juce::File& file, const juce::String& why)
    {
        gl::keepBadFile (file, why);
        currentProgram = previousProgram;
        setMetaTree (previousMeta);
        setStateTree (previousState);
        finish();
    };

    if (index == -1)
    {
        updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));
        finish();
        return;
    }

    // Asterisks are removed so that the name matches the entries of presetsTree and the files on
    // disk. setCurrentAsFavorite strips them in the same way.
    const auto name = getProgramName (index).removeCharacters ("*");
    auto meta = presetsTree.getChildWithProperty ("name", name);
    if (!meta.isValid())
        meta = presetsTree.getChildWithProperty ("preset_name", name);
    setMetaTree (meta.isValid() ? meta : juce::ValueTree ("meta"));

    const auto file = getFileForPreset (name);
    if (!file.existsAsFile())
    {
        // The preset is known by name but has no file yet. Name and flag are set before the
        // request, because APIAdaptorFinished compares its answer with both to decide whether to
        // select the preset or merely list it.
        lastDownloadAttempt = name;
        loadWhenDownloaded = true;
        apiAdaptor.downloadPreset (name, this, false);
        finish();
        return;
    }

    juce::String why;
    auto tree = fx::readPresetFile (file, &why);
    if (!tree.isValid())
    {
        refuse (file, why);
        return;
    }

    const auto versionOf = [&tree] (const char* key) {
        return tree.hasProperty (key) ? (float)gl::readDoubleValue (tree.getProperty (key).toString())
                                      : -1.0f;
    };
    // The three keys are tried in turn and -1 means none was present. A file with 7.1 gives 7.2,
    // below 7.28, so its metadata is requested again; 7.2 gives 7.3 and is left alone. A file
    // without a version is refreshed too.
    float version = versionOf ("product_version");
    if (version < 0.0f)
        version = versionOf ("version");
    if (version < 0.0f)
        version = versionOf ("pluginVersion");
    if (version < 0.0f || version + 0.1f < 7.28f)
        refreshPresetMeta (false);

    juce::MemoryBlock bytes;
    // An absent or empty state attribute ends here as well, since zero bytes are refused like bad
    // hex. The message then tells the two cases apart.
    if (!gl::decodeHex (tree.getProperty ("state").toString(), bytes) || bytes.getSize() == 0)
    {
        refuse (file, tree.hasProperty ("state") ? "its state is not hexadecimal" : "it holds no state");
        return;
    }

    // Set only after the file was read and its state decoded, because launchPresetScanner lists
    // this file again in refreshCurrentMode.
    lastPresetFile = file;
    setStateInformation (bytes.getData(), (int)bytes.getSize());

    tree.removeProperty ("state", nullptr);
    // This has to follow setStateInformation: LoadXml replaces the metadata tree with a new one,
    // so attributes merged earlier would be lost. Values from the preset file therefore win over
    // those inside the state.
    addMetaData (tree);
    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));
    sendChangeMessage();
}

// Both arguments are ignored. The call saves the current preset under the name held in its
// metadata, and the saving flag is up for the whole of it, including the notifications.
void InternalPlugin::changeProgramName (int, const juce::String&)
{
    saving = true;
    saveCurrentPreset();
    sendChangeMessage();
    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));
    saving = false;
}

bool InternalPlugin::setCurrentProgramByName (juce::String name, bool fetch)
{
    // The list is built on the first lookup by name. The flag is set before the refresh, so a
    // lookup made from within the refresh does not start another one.
    if (!presetListBuilt)
    {
        presetListBuilt = true;
        refreshPresetsTree();
    }

    // True means that an entry matched without regard to case and was passed to setCurrentProgram.
    // It is used twice: on the list as it stands, and again after a file found on disk has been
    // added.
    auto select = [this, &name]
    {
        for (int i = 0; i < programNames.size(); ++i)
            if (programNames[i].equalsIgnoreCase (name))
            {
                setCurrentProgram (i);
                return true;
            }
        return false;
    };

    if (select())
        return true;

    // The file may have appeared since the list was built. addPreset can still refuse it, in which
    // case the second lookup fails and false is returned without a download.
    if (const auto file = getFileForPreset (name); file.existsAsFile())
    {
        addPreset (file);
        return select();
    }

    if (fx::legalName (name).isEmpty())
    {
        gl::showMessage ("The preset \"" + name +
                         "\" cannot be downloaded: its name holds no character a file name may.");
        return false;
    }

    // A request without fetch keeps a pending selection of the same preset.
    const bool selectWhenArrived =
        fetch || (loadWhenDownloaded && lastDownloadAttempt.equalsIgnoreCase (name));
    // This assignment must stay below selectWhenArrived, which compares against the previous name.
    // If "Pad" is awaited and "pad" is asked for without fetch, the pending selection is kept; for
    // another name it is dropped.
    lastDownloadAttempt = name;
    apiAdaptor.downloadPreset (name, this, false);
    // Selected when its "downloaded" answer comes, if this download is the one running (the
    // client's downloader serves one transfer at a time; a refused name starts none).
    const auto& downloader = apiAdaptor.downloader;
    loadWhenDownloaded = selectWhenArrived && (downloader.isThreadRunning() || downloader.isTimerRunning()) &&
                         queryValue (downloader.downloadUrl, "preset_name") == name;
    // False means nothing was selected by this call. isFetchingProgram tells whether a selection
    // will follow when the download ends.
    return false;
}

bool InternalPlugin::isFetchingProgram() const
{
    return loadWhenDownloaded;
}

void InternalPlugin::cancelProgramFetch()
{
    // Without a pending selection, a running download is left alone. The flag is lowered before
    // the cancel, so an answer already on its way can list the preset but no longer switch to it.
    if (!isFetchingProgram())
        return;
    loadWhenDownloaded = false;
    // The transfer ends at once (its request listens to the thread); its temporary file goes
    // with it and the preset file is replaced only by a whole body.
    apiAdaptor.downloader.cancel();
}

bool InternalPlugin::adoptDownloadedPreset (const juce::String& name)
{
    const auto file = getFileForPreset (name);
    if (!file.existsAsFile())
        return false;
    // The file is parsed before it is listed, so an unreadable download is set aside and does not
    // become a program entry.
    if (juce::String why; !fx::readPresetFile (file, &why).isValid())
    {
        gl::keepBadFile (file, why);
        return false;
    }
    addPreset (file);
    for (int i = 0; i < programNames.size(); ++i)
        if (programNames[i].equalsIgnoreCase (name))
        {
            setCurrentProgram (i);
            return getCurrentProgram() == i; // false when its state was refused
        }
    return false;
}

//==============================================================================
void InternalPlugin::addMetaData (juce::ValueTree tree)
{
    if (!tree.isValid())
        return;
    // A tree that is itself an asset describes the sample and not the preset, so its properties go
    // to the "asset" child and leave the preset's own name and id untouched.
    if (tree.getType().toString() == "asset")
    {
        addAssetMetaData (tree);
        return;
    }
    if (!metaTree.isValid())
        setMetaTree (juce::ValueTree ("meta"));

    // This merges and does not replace. An empty name or an id of zero or less is skipped, so a
    // sparse answer from the service cannot erase what is known. "owned" can be raised but not
    // lowered: a later false leaves a true in place.
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto key = tree.getPropertyName (i);
        const auto k = key.toString();
        const auto value = tree.getProperty (key);
        if (k == "state")
            continue;
        if ((k == "name" || k == "preset_name") && value.toString().isEmpty())
            continue;
        if (k == "id" && (int)value <= 0)
            continue;
        if (k == "owned")
        {
            if ((bool)value)
                metaTree.setProperty (key, true, nullptr);
            continue;
        }
        // A download link ending in "fx" points to a preset file, so "packs/Pad.fx" is stored as
        // preset_link and download_link keeps its earlier value.
        if (k == "download_link" && value.toString().endsWithIgnoreCase ("fx"))
        {
            metaTree.setProperty ("preset_link", value, nullptr);
            continue;
        }
        if (metaTree.getProperty (key) != value)
            metaTree.setProperty (key, value, nullptr);
    }

    if (const auto asset = tree.getChildWithName ("asset"); asset.isValid())
        addAssetMetaData (asset);
}

void InternalPlugin::addAssetMetaData (juce::ValueTree item)
{
    if (!item.isValid())
        return;
    // There is one "asset" child, created when needed and updated afterwards. As in addMetaData,
    // "owned" is left out of the copy and set only when true, so ownership is not withdrawn by a
    // later answer.
    auto asset = metaTree.getChildWithName ("asset");
    if (!asset.isValid())
    {
        asset = juce::ValueTree ("asset");
        metaTree.appendChild (asset, nullptr);
    }
    for (int i = 0; i < item.getNumProperties(); ++i)
    {
        const auto key = item.getPropertyName (i);
        if (key.toString() != "owned")
            asset.setProperty (key, item.getProperty (key), nullptr);
    }
    if ((bool)item.getProperty ("owned", false))
        asset.setProperty ("owned", true, nullptr);
}

juce::File InternalPlugin::getAssetFile()
{
    const auto asset = metaTree.getChildWithName ("asset");
    if (!asset.isValid())
        return {};

    juce::String link;
    bool preview = false;
    // download_link is preferred, then audio_link, and preview_link comes last. The preview flag
    // matters only for the name returned when no file is found.
    for (const char* key : {"download_link", "audio_link"})
        if (link.isEmpty())
            link = asset.getProperty (key).toString();
    if (link.isEmpty())
    {
        link = asset.getProperty ("preview_link").toString();
        preview = link.isNotEmpty();
    }
    // The query is cut first, so a slash inside it cannot be taken for the path. Escapes are
    // decoded after the split and legalName runs last, so a decoded slash cannot lead to another
    // folder. "kits/Kick%201.wav?t=5" gives "Kick 1.wav".
    auto last = fx::legalName (juce::URL::removeEscapeChars (
        link.upToFirstOccurrenceOf ("?", false, false).fromLastOccurrenceOf ("/", false, false)));
    if (last.isEmpty())
        return {};

    const auto base =
        juce::File::createFileWithoutCheckingPath (downloadDirectory.getChildFile (last).getFullPathName())
            .getFileNameWithoutExtension();
    // The same sound may be on disk in another format, so the extension in the link is ignored.
    // The order decides: with Kick.wav and Kick.mp3 both present, the .wav is returned.
    for (const char* ext : {".wav", ".aif", ".aiff", ".flac", ".mp3"})
    {
        const auto full = downloadDirectory.getChildFile (base + ext);
        if (full.existsAsFile())
            return full;
    }
    // The path returned here need not exist; it is where the file belongs. A preview gets its own
    // name, Kick_p.mp3, so it cannot be taken for the full Kick.mp3 by the search above.
    return downloadDirectory.getChildFile (preview ? base + "_p.mp3" : last);
}

//==============================================================================
juce::File InternalPlugin::getSaveFileForCurrentPreset()
{
    // The path is built as folder, pack, optional group and name, so pack "Bass", group "Sub" and
    // name "Deep" give Bass/Sub/Deep plus the extension. An empty File means there is no place to
    // save, and callers must test for it.
    const auto folder = getPresetFolder();
    const auto name = fx::legalName (metaTree.getProperty ("name").toString());
    if (folder == juce::File() || name.isEmpty())
        return {};

    auto pack = fx::legalName (metaTree.getProperty ("pack").toString());
    if (pack.isEmpty())
        pack = sharedData->isUserAdmin() ? "Core" : "User";
    auto dir = folder.getChildFile (pack);
    if (const auto group = fx::legalName (metaTree.getProperty ("group").toString()); group.isNotEmpty())
        dir = dir.getChildFile (group);

    const auto file = dir.getChildFile (name + fx::presetExtension);
    // The last check is on the assembled path, after the individual parts were cleaned, so that no
    // combination of them leads out of the preset folder.
    return fx::isInside (folder, file) ? file : juce::File();
}

juce::String InternalPlugin::buildPresetText()
{
    juce::XmlElement root (getPlugID());
    for (int i = 0; i < metaTree.getNumProperties(); ++i)
    {
        const auto key = metaTree.getPropertyName (i).toString();
        // A key that is not a valid XML name would make the whole file unreadable, so it is left
        // out.
        if (key != "state" && key != "dirty" && juce::XmlElement::isValidXmlName (key))
            root.setAttribute (key, metaTree.getProperty (key).toString());
    }
    // Name and version are written after the metadata loop, so they replace values carried over
    // from the file the preset was loaded from.
    root.setAttribute ("product_name", getName());
    root.setAttribute ("product_version", fx::productVersion);

    juce::MemoryBlock state;
    // The state is the same block a host receives, written as hex without spaces.
    // setCurrentProgram reverses this with decodeHex and setStateInformation, so the two must
    // change together.
    getStateInformation (state);
    root.setAttribute ("state", juce::String::toHexString (state.getData(), (int)state.getSize(), 0));
    return root.toString();
}

bool InternalPlugin::saveCurrentPreset()
{
    // The direct counterpart of the worker's save. Without a usable name, or if the write fails,
    // it returns false and the preset stays marked as changed.
    const auto file = getSaveFileForCurrentPreset();
    if (file == juce::File() || !fx::writeAtomically (file, buildPresetText()))
        return false;
    addPreset (file);
    setDirty (false);
    return true;
}

juce::File InternalPlugin::getFileForPreset (juce::String name)
{
    const auto folder = getPresetFolder();
    const auto wanted = fx::legalName (name);
    if (folder == juce::File() || wanted.isEmpty() || !folder.isDirectory())
        return {};

    const auto fileName = wanted + fx::presetExtension;
    // The search covers subfolders and ignores both pack and case, so if two packs hold the same
    // name, whichever file the iterator meets first is returned.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
    {
        const auto f = entry.getFile();
        if (f.getFileName().equalsIgnoreCase (fileName) && fx::isInside (folder, f))
            return f;
    }
    return {};
}

void InternalPlugin::addPreset (juce::File file)
{
    if (!fx::isInside (getPresetFolder(), file))
        return;
    juce::String why;
    const auto tree = fx::readPresetFile (file, &why);
    if (!tree.isValid())
    {
        // A file that is simply absent also fails to read, and then there is nothing to set aside.
        if (file.existsAsFile())
            gl::keepBadFile (file, why);
        return;
    }

    // The file name identifies the entry, so adding a file again updates its entry and does not
    // duplicate it. The "name" attribute inside the file is overwritten after the loop, which
    // keeps the entry in step with getFileForPreset. The state is left out and is read from disk
    // on selection.
    const auto name = file.getFileNameWithoutExtension();
    auto entry = presetsTree.getChildWithProperty ("name", name);
    if (!entry.isValid())
    {
        entry = juce::ValueTree ("Preset");
        presetsTree.appendChild (entry, nullptr);
    }
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto key = tree.getPropertyName (i);
        if (key.toString() != "state")
            entry.setProperty (key, tree.getProperty (key), nullptr);
    }
    entry.setProperty ("name", name, nullptr);
    entry.setProperty ("path", file.getFullPathName(), nullptr);
    programNames.addIfNotAlreadyThere (name, true);
}

void InternalPlugin::refreshPresetsTree()
{
    // The registry's trees and a plain listing of file names give a usable program list at once.
    // The scan started at the end parses the files in the background and passes its trees to the
    // registry.
    presetsTree = fx::PresetRegistry::get().getPresetsTree (getName());
    packsTree = fx::PresetRegistry::get().getPacksTree (getName());

    programNames.clear();
    const auto folder = getPresetFolder();
    if (folder.isDirectory())
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
            if (fx::isPresetFile (entry.getFile()))
                programNames.addIfNotAlreadyThere (entry.getFile().getFileNameWithoutExtension(), true);

    launchPresetScanner (PresetSearcher::rescanMode);
    sendChangeMessage();
}

juce::ValueTree InternalPlugin::getPackTree()
{
    auto packs = fx::PresetRegistry::get().getPacksTree (getName());
    // A pack folder the registry does not know gets an entry with an empty "presets" child, so
    // packs that exist only on disk appear too.
    for (const auto& name : getPresetPacks())
        if (!packs.getChildWithProperty ("name", name).isValid())
        {
            juce::ValueTree pack ("Pack");
            pack.setProperty ("name", name, nullptr);
            pack.appendChild (juce::ValueTree ("presets"), nullptr);
            packs.appendChild (pack, nullptr);
        }
    return packs;
}

juce::StringArray InternalPlugin::getPresetPacks()
{
    juce::StringArray names;
    const auto folder = getPresetFolder();
    if (!usesPresetPacks || !folder.isDirectory())
        return names;
    // "User" and "Core" are where getSaveFileForCurrentPreset puts presets without a pack, so they
    // are not listed as packs.
    for (const auto& sub : folder.findChildFiles (juce::File::findDirectories, false))
        if (sub.getFileName() != "User" && sub.getFileName() != "Core")
            names.add (sub.getFileName());
    names.sort (true);
    return names;
}

//==============================================================================
void InternalPlugin::refreshPresetMeta (bool blocking)
{
    // A valid id is preferred because names need not be unique. With neither id nor name nothing
    // is sent. The answer is merged in APIAdaptorFinished.
    const auto id = gl::online::serviceId (metaTree.getProperty ("id", 0)).value_or (0);
    if (id > 0)
        apiAdaptor.getPreset (id, blocking);
    else if (const auto name = currentPresetName (metaTree); name.isNotEmpty())
        apiAdaptor.getPreset (name, getName(), blocking);
}

void InternalPlugin::APIAdaptorFinished()
{
    juce::Array<API_Adaptor::Response> answers;
    {
        // The answers are copied under the lock and handled without it. Handling removes entries
        // from the original array and may start further requests, which would disturb a loop over
        // that array.
        const juce::ScopedLock sl (apiAdaptor.responses.getLock());
        answers.addArray (apiAdaptor.responses);
    }

    for (const auto& r : answers)
    {
        const auto address = API_Adaptor::addressOf (r.requestUrl);
        if (address.endsWith ("presets/download_preset/") && r.responseText == "downloaded")
        {
            apiAdaptor.removeResponse (r);
            const auto name = queryValue (r.requestUrl, "preset_name");
            // Only the name last asked for is selected, compared exactly. Other finished
            // downloads, such as those of a whole pack, are listed without changing the current
            // program.
            const bool load = loadWhenDownloaded && name == lastDownloadAttempt;
            if (load)
            {
                loadWhenDownloaded = false;
                adoptDownloadedPreset (name);
            }
            else if (const auto file = getFileForPreset (name); file.existsAsFile())
            {
                addPreset (file);
            }
        }
        else if (address.endsWith ("presets/get_preset/") && r.responseTree.isValid())
        {
            apiAdaptor.removeResponse (r);
            // A root with children but no properties is a wrapper around the result, so its first
            // child is used. Otherwise the root itself holds the metadata.
            const auto item = r.responseTree.getNumChildren() > 0 && r.responseTree.getNumProperties() == 0
                                  ? r.responseTree.getChild (0)
                                  : r.responseTree;
            if (item.getNumProperties() > 0)
                addMetaData (item);
        }
        else if (address.endsWith ("registration/get_user_info/") && r.responseTree.getNumProperties() > 0)
        {
            apiAdaptor.removeResponse (r);
            sharedData->update_BW_UserData (r.responseTree);
        }
    }
}

//==============================================================================
void InternalPlugin::copyAssets()
{
    const auto copyNewer = [] (const juce::File& from, const juce::File& to)
    {
        if (!from.isDirectory() || to == juce::File())
            return;
        for (const auto& entry : juce::RangedDirectoryIterator (from, true, "*", juce::File::findFiles))
        {
            const auto source = entry.getFile();
            const auto target = to.getChildFile (source.getRelativePathFrom (from));
            if (!fx::isInside (to, target))
                continue;
            // A target of the same age or newer stays, so a factory preset the user has since
            // changed is not overwritten. An older one is replaced.
            if (target.existsAsFile() && target.getLastModificationTime() >= source.getLastModificationTime())
                continue;
            target.getParentDirectory().createDirectory();
            // The copy goes to a temporary file beside the target, so one that breaks off halfway
            // leaves the existing file intact.
            juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
            if (source.copyFileTo (temp.getFile()))
                temp.overwriteTargetFileWithTemporary();
        }
    };

    if (const auto name = fx::legalName (getName()); name.isNotEmpty())
        copyNewer (factoryPresetDir.getChildFile (name), presetDir.getChildFile (name));
    copyNewer (sysAppDir.getChildFile ("Downloads"), downloadDirectory);
}

//==============================================================================
juce::String InternalPlugin::getFavorite (int index)
{
    if (!juce::isPositiveAndBelow (index, favorites.size()))
        return {};
    // An empty slot shows the program with the same index. saveSettings writes empty strings for
    // unused slots, and this is how they read back.
    if (favorites[index].isEmpty())
        return getProgramName (index);
    return favorites[index];
}

void InternalPlugin::setCurrentAsFavorite (int index)
{
    if (index < 0)
        return;
    const auto name = getProgramName (getCurrentProgram()).removeCharacters ("*");
    // An index past the end appends: with three favorites, index 7 fills slot 3.
    if (index < favorites.size())
        favorites.set (index, name);
    else
        favorites.add (name);
}

//==============================================================================
void InternalPlugin::launchPresetScanner (int mode)
{
    // This mode needs no thread: the last loaded file is listed again and its metadata requested.
    if (mode == PresetSearcher::refreshCurrentMode)
    {
        if (lastPresetFile.existsAsFile())
            addPreset (lastPresetFile);
        refreshPresetMeta (false);
        return;
    }
    // The range test relies on the order of the mode constants, with rescanMode lowest and
    // exportPacksMode highest.
    if (mode < PresetSearcher::rescanMode || mode > PresetSearcher::exportPacksMode)
        return;

    auto& s = *presetSearcher;
    // The thread reads the fields below without a lock, so the previous run must have ended before
    // they are filled in. Each launch therefore replaces an unfinished scan or export.
    if (s.isThreadRunning())
        s.stopThread (2000);
    s.mode = mode;
    s.folder = getPresetFolder();
    s.processorName = getName();
    s.toDownload.clear();
    s.exportFolder = getExportFolder();
    s.exportFile = juce::File();
    s.exportText.clear();

    // Collects presets that belong to a pack but have no file at their recorded path. An entry
    // without a path counts as absent.
    if (mode == PresetSearcher::downloadPacksMode)
        for (const auto& p : presetsTree)
            if (p.getProperty ("pack").toString().isNotEmpty() &&
                !juce::File (p.getProperty ("path").toString()).existsAsFile())
                s.toDownload.add (p.getProperty ("name").toString());

    if (mode == PresetSearcher::exportCurrentMode)
    {
        // The current state, at the place its file has (or would have) below the preset folder.
        auto source = getFileForPreset (currentPresetName (metaTree));
        if (!source.existsAsFile())
            source = getSaveFileForCurrentPreset();
        if (source == juce::File() || s.exportFolder == juce::File() || !fx::isInside (s.folder, source))
        {
            gl::showMessage ("The current preset has no name to export under.");
            return;
        }
        // The relative path is kept, so Bass/Deep.fx in the preset folder becomes Bass/Deep.fx in
        // the export folder. The text is built here from the live state, so unsaved edits are
        // exported and the thread only writes.
        s.exportFile = s.exportFolder.getChildFile (source.getRelativePathFrom (s.folder));
        s.exportText = buildPresetText();
    }
    s.startThread();
}

namespace
{
/** Copies source to target through a temporary file beside it. */
bool copyAtomically (const juce::File& source, const juce::File& target)
{
    if (!target.getParentDirectory().createDirectory())
        return false;
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    // If either step fails, the target keeps its old content and the TemporaryFile destructor
    // removes the partial copy.
    return source.copyFileTo (temp.getFile()) && temp.overwriteTargetFileWithTemporary();
}

/** Shows the outcome of an export from the message thread. */
void reportExport (int written, int failed, const juce::File& folder)
{
    juce::String text;
    text << "Exported " << written << (written == 1 ? " preset" : " presets") << " to "
         << folder.getFullPathName();
    if (failed > 0)
        text << "; " << failed << " could not be written";
    text << ".";
    juce::MessageManager::callAsync ([text] { gl::showMessage (text); });
}
} // namespace

void InternalPlugin::PresetSearcher::run()
{
    // A single export needs no scan and returns early. The other modes share the scan, and a pack
    // download runs before it so that the new files are included.
    const int runMode = mode.load();
    if (runMode == exportCurrentMode)
    {
        const bool ok = fx::isInside (exportFolder, exportFile) &&
                        exportFile.getParentDirectory().createDirectory() &&
                        fx::writeAtomically (exportFile, exportText);
        reportExport (ok ? 1 : 0, ok ? 0 : 1, exportFolder);
        return;
    }

    if (runMode == downloadPacksMode && processor != nullptr)
    {
        API_Adaptor client;
        for (const auto& name : toDownload)
        {
            // Each download blocks until it is done, so this check between two of them is where a
            // stop request, or the end of the plugin, takes effect.
            if (threadShouldExit() || processor == nullptr)
                return;
            client.downloadPreset (name, processor.get(), true);
        }
    }

    // Parsed into private trees here; swapped in on the message thread.
    juce::ValueTree presets, packs;
    fx::scanPresetFolder (folder, presets, packs, [this] { return threadShouldExit(); });
    // A stopped scan leaves incomplete trees. They are dropped here, since adopting them would
    // make presets vanish from the registry.
    if (threadShouldExit())
        return;

    if (runMode == exportPacksMode)
    {
        int written = 0, failed = 0;
        for (const auto& preset : presets)
        {
            if (threadShouldExit())
                return;
            const juce::File source (preset.getProperty ("path").toString());
            // Presets without a pack are skipped and count neither as written nor as failed.
            if (preset.getProperty ("pack").toString().isEmpty() || !fx::isInside (folder, source))
                continue;
            const auto target = exportFolder.getChildFile (source.getRelativePathFrom (folder));
            if (fx::isInside (exportFolder, target) && copyAtomically (source, target))
                ++written;
            else
                ++failed;
        }
        reportExport (written, failed, exportFolder);
        return;
    }

    // The worker does not touch the trees after handing them over. Names are only added here;
    // refreshPresetsTree is what clears the list.
    juce::MessageManager::callAsync (
        [weak = processor, name = processorName, presets, packs]
        {
            auto* p = weak.get();
            if (p == nullptr)
                return;
            fx::PresetRegistry::get().adopt (name, presets, packs);
            for (const auto& entry : presets)
                p->programNames.addIfNotAlreadyThere (entry.getProperty ("name").toString(), true);
            p->sendChangeMessage();
        });
}

//==============================================================================
void InternalPlugin::loadSettings()
{
    if (!assetsCopied)
    {
        copyAssets();
        assetsCopied = true;
    }

    const auto name = fx::legalName (getName());
    const auto file = name.isEmpty() ? juce::File() : mapsDir.getChildFile (name);
    juce::ValueTree read;
    // An absent file is normal and gives empty settings. One that cannot be read, or has another
    // root, is set aside so that the next saveSettings does not overwrite it.
    if (file.existsAsFile())
    {
        auto result = gl::BinaryTreeReader::readFile (file);
        if (result && result.tree.getType().toString() == "settings")
            read = result.tree;
        else
            gl::keepBadFile (file, result ? juce::String ("its root is not settings") : result.error);
    }
    settingsTree = read.isValid() ? read : juce::ValueTree ("settings");

    // saveSettings writes nothing without this property, so setting it here is what allows the
    // settings to be saved later.
    settingsTree.setProperty ("pluginName", getName(), nullptr);
    liveParam.loadScene (settingsTree);
    // The coupling is applied on the message thread. When this runs on the worker, the call is
    // posted and may happen after the rest of this method.
    if (onMessageThread())
        applyLiveCoupling();
    else
        juce::MessageManager::callAsync (
            [weak = juce::WeakReference<InternalPlugin> (this)]
            {
                if (auto* p = weak.get())
                    p->applyLiveCoupling();
            });

    if (settingsTree.hasProperty ("armToRec"))
        armToRec = (bool)settingsTree.getProperty ("armToRec");

    // On the worker the program list is the copy taken when the run was started.
    const bool onWorker = juce::Thread::getCurrentThread() == loadSave.get();
    juce::StringArray read10;
    for (int i = 0; i < numFavorites; ++i)
    {
        const juce::Identifier key ("favorite" + juce::String (i));
        // A stored value is used even if it is empty; the program name fills in only where the key
        // is absent. StringArray returns an empty string past its end, so fewer than ten programs
        // cause no trouble.
        read10.add (settingsTree.hasProperty (key) ? settingsTree.getProperty (key).toString()
                    : onWorker                     ? loadSave->programNamesAtStart[i]
                                                   : getProgramName (i));
    }
    // Existing slots are overwritten and the rest appended: with three favorites, 0 to 2 are
    // replaced and 3 to 9 added.
    for (int i = 0; i < numFavorites; ++i)
        if (i < favorites.size())
            favorites.set (i, read10[i]);
        else
            favorites.add (read10[i]);

    loadMidiMap (settingsTree);
    settingsLoaded = true;
}

void InternalPlugin::saveSettings()
{
    // All ten keys are written, with empty strings for slots that do not exist, so old names do
    // not remain in the tree.
    for (int i = 0; i < numFavorites; ++i)
        settingsTree.setProperty ("favorite" + juce::String (i),
                                  i < favorites.size() ? favorites[i] : juce::String(), nullptr);
    liveParam.saveScene (settingsTree);
    settingsTree.setProperty ("armToRec", armToRec, nullptr);

    // The property is set by loadSettings, so its absence means the settings were not read yet.
    // Writing now could replace a good file with an almost empty one.
    if (!settingsTree.hasProperty ("pluginName"))
        return;
    saveMidiMap (settingsTree);

    const auto name = fx::legalName (settingsTree.getProperty ("pluginName").toString());
    if (name.isEmpty())
        return;
    const auto file = mapsDir.getChildFile (name);
    if (!fx::isInside (mapsDir, file) || file.isDirectory())
        return; // a folder in the way is never deleted

    // The size is a starting allocation and the stream grows past it as needed. The tree is
    // serialized completely in memory first, so the file is replaced in one step.
    juce::MemoryOutputStream out (settingsBufferBytes);
    settingsTree.writeToStream (out);
    fx::writeAtomically (file, out.getMemoryBlock());
}
