/*
 * Writes the player's state to a scene tree and restores it, and does the same for MIDI maps in a
 * settings tree. Saving first gives an unsaved recording a file, because the scene stores only
 * paths and never audio. Loading clears the clip, restores settings and play mode, and then starts
 * at most one load: a stored path that still exists wins, and the asset named in metaTree is the
 * fallback. Both directions build their property names from the same constants and key helpers, so
 * a name changed there no longer matches scenes already saved.
 */
#include "sampler/SamplePlayer.h"

#include "shared/SharedData.h"
#include "core/PresetFiles.h"
#include "globals/UserMessage.h"
#include "globals/globals.h"
#include "online/ServiceNumbers.h"
#include "online/StoreAssetPaths.h"
#include "sampler/SamplePlayerEffectsHost.h"

#include <cmath>

namespace
{
constexpr const char* sceneNode = "samplePlayer";
constexpr const char* clipNode = "AudioClip";
constexpr const char* anonymousFolder = "anonymous";
constexpr const char* untitledName = "untitled";
/** Tries of a numbered free name before a recording is left unsaved. */
constexpr int maxNameTries = 1000;

juce::Identifier cueKey (int i)
{
    return "playPoint" + juce::String (i);
}

juce::Identifier loopKey (int i)
{
    return "loopPoint" + juce::String (i);
}

/** A stored fraction of the clip limited to lowest .. 1; fallback when it is not a number. */
float storedFraction (const juce::var& stored, float fallback, float lowest)
{
    // Infinity and NaN give the fallback, while finite values are clamped: with lowest 0, a stored
    // 1.7 becomes 1 and -0.2 becomes 0.
    const double v = (double)stored;
    return std::isfinite (v) ? juce::jlimit (lowest, 1.0f, (float)v) : fallback;
}
} // namespace

//==============================================================================
void SamplePlayer::saveRecordingToMedia()
{
    const auto userId = sharedData->get_BW_Id();
    const auto folder = mediaDirectory.getChildFile (userId > 0 ? juce::String (userId) : anonymousFolder);
    auto title = gl::presets::legalName (metaTree["title"].toString());
    if (title.isEmpty())
        title = untitledName;
    // Going through a .wav extension and dropping it again keeps a title such as "Take.wav" from
    // becoming "Take.wav.wav".
    const auto stem = juce::File::createFileWithoutCheckingPath (title)
                          .withFileExtension ("wav")
                          .getFileNameWithoutExtension();

    // Another player's recording of the same title keeps its file.
    juce::File target;
    for (int n = 1; n <= maxNameTries && target == juce::File(); ++n)
    {
        // The first try has no number, so a taken "Take.wav" is followed by "Take 2.wav", then
        // "Take 3.wav".
        const auto candidate = folder.getChildFile ((n == 1 ? stem : stem + " " + juce::String (n)) + ".wav");
        if (!candidate.exists())
            target = candidate;
    }

    // The order of the tests matters: the folder is only created once a free name is found, and
    // the clip is only written once the folder exists.
    if (target == juce::File() || !folder.createDirectory() || !clip->saveClipToFile (target))
        gl::showMessage ("The recording could not be saved in " + folder.getFullPathName() +
                         "; it stays in memory only");
}

void SamplePlayer::saveScene (juce::ValueTree tree)
{
    auto node = tree.getOrCreateChildWithName (sceneNode, nullptr);
    audioNode.saveScene (node);
    playerEffectsHost->saveEffectsChain (node);
    envelope.saveScene (node);
    node.setProperty ("playMode", playMode.load(), nullptr);

    // Must come before clip->file is read below, so that the scene can refer to a recording
    // written here.
    if (getClipLength() > 0 && clip->file == juce::File())
        saveRecordingToMedia();

    // A file that has since been deleted is stored as an empty path, which also overwrites any
    // older path in the node.
    const auto path = clip->file.existsAsFile() ? clip->file.getFullPathName() : juce::String();
    node.getOrCreateChildWithName (clipNode, nullptr).setProperty ("path", path, nullptr);
    node.setProperty ("path", path, nullptr);
    auto* deck = linkedDeck.load();
    // Stored one higher than the deck index so that 0 can mean no deck: deck 0 is saved as 1.
    node.setProperty ("linkedTT", deck == nullptr ? 0 : deck->getDeckIndex() + 1, nullptr);
    node.setProperty ("fileToLoad", path, nullptr);
    for (int i = (int)cuePoints.size() - 1; i >= 0; --i)
        node.setProperty (cueKey (i), (double)cuePoints[(size_t)i], nullptr);
    node.setProperty (loopKey (1), (double)loopOut->getPlainValue(), nullptr);
    node.setProperty (loopKey (0), (double)loopIn->getPlainValue(), nullptr);
    node.setProperty ("entranceType", entranceType.load(), nullptr);
    node.setProperty ("soloEntranceType", soloEntranceType.load(), nullptr);
    node.setProperty ("tempoEntranceType", tempoEntranceType.load(), nullptr);

    // Without a file there is no item to remember the settings by.
    if (path.isNotEmpty())
        library->copyPlayerSettings (path, node);
}

void SamplePlayer::loadScene (juce::ValueTree tree)
{
    analyser->clear();
    clip->clear();
    // A loader thread told to stop leaves here with the clip emptied and the other settings
    // untouched.
    if (juce::Thread::currentThreadShouldExit())
        return;

    // Reset before any new load starts, so a launch requested for the previous clip does not carry
    // over to the next one.
    playWhenLoaded = false;
    launchActive = false;
    launchRequested = false;

    auto node = tree.getOrCreateChildWithName (sceneNode, nullptr);
    audioNode.loadScene (node);
    playerEffectsHost->loadEffectsChain (node);
    envelope.loadScene (node);

    // Stored fractions are bounded: the audio thread turns them into sample positions.
    for (int i = (int)cuePoints.size() - 1; i >= 0; --i)
        if (node.hasProperty (cueKey (i)))
            cuePoints[(size_t)i] = storedFraction (node[cueKey (i)], cuePoints[(size_t)i], -1.0f);
    // Loop points missing from the node become 0, whereas a missing cue point above keeps its
    // current value; cue points may also go down to -1, loop points may not.
    setIfDifferent (*loopOut, storedFraction (node.getProperty (loopKey (1), 0.0), 0.0f, 0.0f));
    setIfDifferent (*loopIn, storedFraction (node.getProperty (loopKey (0), 0.0), 0.0f, 0.0f));

    entranceType = (int)node.getProperty ("entranceType", entranceType.load());
    soloEntranceType = (bool)node.getProperty ("soloEntranceType", false);
    tempoEntranceType = (int)node.getProperty ("tempoEntranceType", tempoEntranceType.load());
    setIfDifferent (parameter (recordIndex), 0.0f);

    // A stored mode outside the four play modes keeps the current one.
    const int mode = (int)node.getProperty ("playMode", playMode.load());
    // The range test relies on loopMode and trackMode being the lowest and highest of the four
    // mode values.
    if (mode >= loopMode && mode <= trackMode)
    {
        playMode = mode;
        setLooping (mode == loopMode);
        refreshMode();
    }

    const bool locked = parameter (syncLockIndex).getPlainValue() != 0.0f;
    // Tempo, pitch and speed can only be operated while sync lock is off; this is applied here
    // directly rather than waiting for a change of the lock parameter.
    for (int i : {tempoIndex, pitchIndex, speedIndex})
        parameter (i).setEnabled (!locked);

    bool handedToClip = false;
    if (!clip->loading.load())
    {
        juce::File chosen;
        // Takes the first candidate that exists on disk. If "fileToLoad" names a missing file and
        // "path" an existing one, the second replaces the first and later candidates are ignored.
        // Relative paths are skipped because juce::File expects absolute ones.
        auto consider = [&chosen] (const juce::var& path)
        {
            if (!chosen.existsAsFile() && path.toString().isNotEmpty() &&
                juce::File::isAbsolutePath (path.toString()))
                chosen = juce::File (path.toString());
        };
        consider (node["fileToLoad"]);
        consider (node["path"]);
        if (auto child = node.getChildWithName (clipNode); child.isValid())
            consider (child["path"]);

        if (chosen.existsAsFile())
        {
            clip->loadFileToClip (juce::File (cleanFilePath (chosen.getFullPathName())));
            handedToClip = true;
        }
        else
        {
            clip->clear();
        }
    }

    // One load at a time: the asset is only fetched when no file was handed to the clip.
    auto asset = metaTree.getOrCreateChildWithName ("asset", nullptr);
    const auto assetId = gl::online::serviceId (asset.getProperty ("id", -1)).value_or (-1);
    if (!handedToClip && assetId != -1)
    {
        // Nothing at the asset's path starts a download; a file there is loaded only if the clip
        // is still empty. This is also reached when the clip was already loading, since
        // handedToClip is then false.
        const auto assetFile = getAssetFile();
        if (!assetFile.exists())
            apiAdaptor.downloadAudio (assetId, false, {}, false);
        else if (assetFile.existsAsFile() && !isLoaded())
            clip->loadFileToClip (assetFile);
    }
    sendChangeMessage();
}

//==============================================================================
void SamplePlayer::saveMidiMap (juce::ValueTree settings)
{
    // The node name carries the player's index, for example "samplePlayer0", so several players
    // can keep their maps in one settings tree.
    auto node = settings.getOrCreateChildWithName (sceneNode + juce::String (index.load()), nullptr);
    playerEffectsHost->saveMap (node);
    ObjectWithParamArray::saveMidiMap (node);
}

void SamplePlayer::loadMidiMap (juce::ValueTree settings)
{
    auto node = settings.getOrCreateChildWithName (sceneNode + juce::String (index.load()), nullptr);
    playerEffectsHost->loadMap (node);
    ObjectWithParamArray::loadMidiMap (node);
}
