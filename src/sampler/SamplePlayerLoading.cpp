/*
 * Brings audio into a sample player from a file, a download or a finished render, and keeps its
 * metadata tree in step. loadAudio hands a file to the clip, and loadClipFinished, which does
 * nothing while loading is still under way, fills in tags, tempo, loop and sync and starts a
 * waiting playback. downloadFile and takeDownload are the two ends of one transfer, as
 * renderToNewBuffer and takeRender are of one render. Store queries are sent by refreshClipMeta,
 * and takeClipInfoAnswers collects their replies.
 */
#include "sampler/SamplePlayer.h"

#include "shared/SharedData.h"
#include "core/PresetFiles.h"
#include "globals/UserMessage.h"
#include "globals/globals.h"
#include "library_model/AudioTags.h"
#include "online/ServiceNumbers.h"
#include "online/StoreAssetPaths.h"
#include "realtime/AudioBlockScope.h"
#include "sampler/SamplePlayerEffectsHost.h"

#include <cmath>

namespace
{
/** The extensions of a store clip's full-quality file, in the order they are looked for. */
const char* const fullQualityExtensions[] = {".wav", ".aif", ".aiff", ".flac"};
const char* const storeExtensions[] = {".wav", ".aif", ".aiff", ".flac", ".mp3"};
constexpr const char* previewSuffix = "_p";
constexpr const char* wordCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";

bool isPreview (const juce::File& file)
{
    // True for "kick_p.mp3"; the test is case-sensitive, so "kick_P.mp3" does not count.
    return file.getFileNameWithoutExtension().endsWith (previewSuffix);
}

juce::String wordsOnly (const juce::String& text)
{
    return text.retainCharacters (wordCharacters);
}

/** Seconds of clip at the device rate truncated to an integer; 0 when either is 0. */
double clipSeconds (int length, double deviceRate)
{
    // For example, 88200 samples at 44100.5 Hz count as 88200 / 44100 = 2 seconds.
    const double rate = std::floor (deviceRate);
    return (length <= 0 || rate <= 0.0) ? 0.0 : length / rate;
}
} // namespace

//==============================================================================
void SamplePlayer::loadAudio (juce::File file)
{
    if (file.getFullPathName().isEmpty())
        return;
    // A clip whose file has vanished counts as none, so its path can be loaded again. This is a
    // copy, so it still names the previous clip after clear().
    const auto current = clip->file.existsAsFile() ? clip->file : juce::File();
    if (current.getFullPathName().equalsIgnoreCase (file.getFullPathName()))
        return;

    // An empty name, or the same name with another extension (kick.aif after kick.wav), keeps the
    // present state.
    const auto loadedName = metaTree["filename"].toString();
    if (loadedName.isNotEmpty() && loadedName != file.getFileNameWithoutExtension())
        clear();

    // The full-quality file is looked for beside the previous clip: with "loop_p.mp3" arriving, a
    // "loop.wav" in that folder marks the preset as owned.
    if (isPreview (file) && current != juce::File())
    {
        const auto stem = file.getFileNameWithoutExtension().dropLastCharacters (2);
        for (auto* extension : fullQualityExtensions)
            if (current.getSiblingFile (stem + extension).existsAsFile())
            {
                setPresetOwned (true);
                break;
            }
    }

    // The analysis reads the buffer the load replaces.
    analyser->clear();
    clip->loadFileToClip (file);
}

void SamplePlayer::downloadFile (juce::URL url, bool, juce::String name)
{
    juce::File destination;
    if (name.isEmpty())
    {
        // Without a name the file is named after the URL, so a URL without a path gives nothing to
        // save under.
        if (juce::URL::removeEscapeChars (url.getSubPath()).isEmpty())
            return;
        destination = gl::online::localFileForURL (url, downloadDirectory);
    }
    else
    {
        const auto candidate = downloadDirectory.getChildFile (name);
        // A name like "../x.wav" resolves outside the folder; destination then stays empty and the
        // download is refused below.
        if (gl::presets::isInside (downloadDirectory, candidate))
            destination = candidate;
    }

    if (destination == juce::File())
    {
        gl::showMessage ("Download refused: the file would lie outside the downloads folder");
        return;
    }

    auto& downloader = apiAdaptor.downloader;
    // The player has one downloader with one address and one target; setting them now would change
    // them under the running transfer.
    if (downloader.isThreadRunning() || downloader.isTimerRunning())
    {
        gl::showMessage ("A download is already running; try again when it has finished");
        return;
    }

    downloadDirectory.createDirectory();
    destination.getParentDirectory().createDirectory();
    // Reached with an empty URL only when a name was given; otherwise the sub-path test has
    // already returned.
    if (url.isEmpty())
        return;
    // The address and target must be in place before the trigger.
    downloader.downloadUrl = url;
    downloader.targetFile = destination;
    downloader.replaceExisting = false;
    downloader.triggerDownload();
}

void SamplePlayer::takeDownload()
{
    const auto file = apiAdaptor.downloader.targetFile;
    // A failed or stopped transfer leaves no file: the clip loaded now stays.
    if (!file.existsAsFile())
        return;
    // An ".fx" file is selected as a program by its name; anything else is loaded as audio.
    if (file.getFileExtension() == ".fx")
        setCurrentProgramByName (file.getFileNameWithoutExtension(), true);
    else
        loadAudio (file);
}

//==============================================================================
void SamplePlayer::writeFileMeta (const juce::File& file, juce::AudioFormatReader& reader)
{
    const auto tags = gl::library::readAudioTags (file, reader);
    const bool tagged = tags.size() > 0;
    // "My Kick-01.wav" becomes "MyKick01".
    const auto cleanName = wordsOnly (juce::File::createLegalFileName (file.getFileNameWithoutExtension()));

    auto tag = [&tags] (const char* key, const juce::String& fallback)
    { return tags.containsKey (key) ? tags[key] : fallback; };

    metaTree.setProperty ("filename", cleanName, nullptr);
    metaTree.setProperty ("path", file.getFullPathName(), nullptr);
    metaTree.setProperty ("title", tag ("TIT2", cleanName), nullptr);
    metaTree.setProperty ("artist", tag ("TPE1", tagged ? "unknown" : "Unknown"), nullptr);
    metaTree.setProperty ("album", tag ("TALB", tagged ? "unknown" : ""), nullptr);
    for (const auto& key : tags.getAllKeys())
    {
        // Tag keys become property names, which allow few characters; a key with no usable
        // character left is skipped.
        const auto reduced = wordsOnly (key);
        if (reduced.isNotEmpty())
            metaTree.setProperty (reduced, reduced == key ? tags[key] : juce::String(), nullptr);
    }

    // Written after the tag loop, so the measured length wins over a tag named "duration" or
    // "length". An unknown sample rate gives 0 instead of a division by zero.
    const double seconds = reader.sampleRate > 0.0 ? (double)reader.lengthInSamples / reader.sampleRate : 0.0;
    metaTree.setProperty ("duration", seconds, nullptr);
    metaTree.setProperty ("length", seconds, nullptr);

    // Loop points already in the tree take precedence over those in the file.
    if (tags.containsKey ("Loop0Start") && !metaTree.hasProperty ("loop_start"))
    {
        metaTree.setProperty ("loop_start", tags["Loop0Start"], nullptr);
        metaTree.setProperty ("loop_end", tags["Loop0End"], nullptr);
    }
}

void SamplePlayer::loadClipFinished()
{
    const int length = getClipLength();
    if (clip->loading.load() || length <= 0 || recording.load() || !clip->file.exists())
        return;

    if (clip->file.existsAsFile())
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        if (std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (clip->file));
            reader != nullptr)
        {
            writeFileMeta (clip->file, *reader);
            // Stored after writeFileMeta, so the guess replaces any "bpm" or "tempo" tag.
            const double guess = guessClipTempo();
            metaTree.setProperty ("bpm", guess, nullptr);
            metaTree.setProperty ("tempo", guess, nullptr);
        }
    }

    const double seconds = clipSeconds (length, transport->getSampleRate());
    if (isLooping() && seconds > 0.0)
    {
        // Starts by taking the loop as one bar of four beats: 4 * 60 / seconds. At 8 s that is 30
        // bpm, doubled twice to 120 with 4 measures; at 1 s it is 240, halved to 120 with 0.5
        // measures. The tempo only steers the two loops; the measures are what is kept.
        double measures = 1.0, bpm = 240.0 / seconds;
        while (bpm < 80.0)
        {
            bpm *= 2.0;
            measures *= 2.0;
        }
        while (bpm > 180.0)
        {
            bpm /= 2.0;
            measures /= 2.0;
        }
        setIfDifferent (shifter.syncedLengthParam, (float)std::exp2 (std::round (std::log2 (measures))));
        setIfDifferent (*loopIn, 0.0f);
        setIfDifferent (*loopOut, 1.0f);
    }

    refreshPresetMeta (false);
    refreshClipMeta();

    if (clip->file.exists())
    {
        // Tracks run free and loops follow the sync; a clip that is neither keeps its setting.
        auto& syncLock = parameter (syncLockIndex);
        if (isTrack())
            setIfDifferent (syncLock, 0.0f);
        else if (isLooping())
            setIfDifferent (syncLock, 1.0f);
        refreshMode();
        if (playWhenLoaded)
        {
            // Reset before playing, so one request starts one playback and later loads stay
            // silent.
            playWhenLoaded = false;
            play (-1);
        }
        sendChangeMessage();
    }
}

//==============================================================================
void SamplePlayer::refreshClipMeta (bool)
{
    auto asset = metaTree.getOrCreateChildWithName ("asset", nullptr);
    if (asset.hasProperty ("id"))
    {
        // An id that cannot be read sends no query, and the search by file name is not tried
        // either.
        if (const auto id = gl::online::serviceId (asset["id"]))
            apiAdaptor.getClipInfo (*id, false, isPresetOwned());
        return;
    }
    if (!isLoaded())
        return;

    // "Reverb_my loop_p.wav" is reduced to "my_loop", then asked for as "my_loop.wav",
    // "my_loop.aif" and so on, since the extension in the store is not known here.
    auto name = clip->file.getFileNameWithoutExtension();
    if (name.endsWith (previewSuffix))
        name = name.dropLastCharacters (2);
    name = name.replace (" ", "_");
    if (name.startsWith ("Reverb_"))
        name = name.replace ("Reverb_", "");
    for (auto* extension : storeExtensions)
        apiAdaptor.getClipInfoForFilename (name + extension, false, {});
}

void SamplePlayer::takeClipInfoAnswers()
{
    juce::Array<API_Adaptor::Response> answers;
    {
        // Works on a copy taken under the lock, because removeResponse changes the list during the
        // loop below.
        const juce::ScopedLock sl (apiAdaptor.responses.getLock());
        answers.addArray (apiAdaptor.responses);
    }
    auto asset = metaTree.getOrCreateChildWithName ("asset", nullptr);
    for (const auto& r : answers)
    {
        // Replies to other requests stay in the list for whoever sent them.
        if (!API_Adaptor::addressOf (r.requestUrl).endsWith ("audioclip/get_audio_info/") ||
            !r.responseTree.isValid())
            continue;
        apiAdaptor.removeResponse (r);
        const auto& item = r.responseTree;
        const auto id = gl::online::serviceId (item.getProperty ("id", -1)).value_or (-1);
        // An asset that already has an id accepts only the reply with the same id; -1 stands for a
        // missing or unreadable one.
        if (id > 0 && (!asset.hasProperty ("id") || gl::online::serviceId (asset["id"]) == id))
            addAssetMetaData (item);
    }
}

bool SamplePlayer::isPresetOwned()
{
    // Without a clip file the name is empty, which is no preview, so the result is true.
    return !isPreview (clip->file.existsAsFile() ? clip->file : juce::File());
}

void SamplePlayer::setPresetOwned (bool owned)
{
    metaTree.setProperty ("owned", owned, nullptr);
    // The base is asked by name because this class's own isPresetOwned is false for an existing
    // preview, the very case in which the full file is fetched.
    if (!isLoaded() || !isPreview (clip->file) || !InternalPlugin::isPresetOwned())
        return;
    auto asset = metaTree.getOrCreateChildWithName ("asset", nullptr);
    const auto id = gl::online::serviceId (asset.getProperty ("id", -1)).value_or (-1);
    if (id != -1)
        apiAdaptor.downloadAudio (id, false, {}, true);
}

void SamplePlayer::uploadAssets (juce::String pack, bool blocking)
{
    if (!sharedData->isUserAdmin() || !clip->file.existsAsFile())
        return;
    auto asset = metaTree.getOrCreateChildWithName ("asset", nullptr);
    // An id means the store already knows the clip, so it is not uploaded again.
    if (asset.hasProperty ("id"))
        return;
    const auto answer = apiAdaptor.uploadAudio (clip->file, pack, blocking);
    if (answer.isValid() && answer.hasProperty ("id"))
        addAssetMetaData (answer);
}

//==============================================================================
void SamplePlayer::renderToNewBuffer (bool)
{
    renderer->startRender (shifter);
}

void SamplePlayer::takeRender()
{
    auto render = renderer->takeResult();
    if (render == nullptr)
        return;

    // The analysis reads the buffer that is replaced.
    analyser->clear();
    {
        // New blocks see `loading` and keep off the buffer; running ones end before it moves.
        const juce::ScopedLock sl (clip->lock);
        // Set before waiting: in the other order a new block could start after the wait and read
        // the buffer while it is replaced.
        clip->loading = true;
        AudioBlockScope::waitForBlocks();
        // A silent render needs only its size; the clip's own buffer is resized and cleared.
        if (render->hasBeenCleared())
        {
            clip->buffer.setSize (render->getNumChannels(), render->getNumSamples());
            clip->buffer.clear();
        }
        else
        {
            clip->buffer = std::move (*render);
        }
        clip->loading = false;
        recordRoom = 0;
        cacheRoom = 0;
    }
    {
        // The buffer object is the same, but its size and sample storage have changed, so the
        // shifter must be given it anew. The clip lock is already released, so the two locks are
        // not nested.
        const juce::ScopedLock sl (shifter.lock);
        shifter.setInputBuffer (&clip->buffer);
    }
    clip->rebuildCacheRegion (0, clip->buffer.getNumSamples());
    // The render already contains the tempo and pitch change; leaving the parameters as they were
    // would apply it twice.
    setIfDifferent (shifter.tempoParam, 1.0f);
    setIfDifferent (shifter.pitchParam, 0.0f);
    analyser->clear();
    resync();
    // The emptied render goes here, on the message thread.
    render.reset();
}
