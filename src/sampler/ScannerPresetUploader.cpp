/*
 * Takes each file found by the walk through loading, loop setup, clip upload and preset creation,
 * in that order, because the preset needs both the loaded player and the id returned for the clip.
 * Work on the player is wrapped in a Step and posted by onMessageThread, whose false result makes
 * the callers give up. A file that fails to load or gets no usable id is reported and skipped, and
 * the scan goes on with the next one. The destructor reaches the step in progress through
 * currentStep, which stepLock guards.
 */
#include "sampler/ScannerPresetUploader.h"

#include "shared/SharedData.h"
#include "globals/UserMessage.h"
#include "library_model/AudioFileWalk.h"
#include "online/OnlineSettings.h"
#include "sampler/SamplePlayer.h"

namespace
{
constexpr int pollMs = 50;
constexpr const char* scanWildcards = "*.wav;*.mp3;*.aif;*.aiff";

/** Only a positive whole number names a new clip. */
bool isClipId (const juce::String& text)
{
    // "12" passes; an empty text, "0", "-3" and "4.5" do not.
    return text.isNotEmpty() && text.containsOnly ("0123456789") && text.getLargeIntValue() > 0;
}
} // namespace

/** One piece of message-thread work and its completion; shared with the posted call so that
    a call arriving after the uploader has gone does nothing. */
struct ScannerPresetUploader::Step
{
    // The lambdas passed in capture locals of the waiting thread by reference, so work must not
    // run after onMessageThread has returned.
    std::function<void()> work;
    juce::WaitableEvent done;
    /** Set on the message thread when the uploader goes; read there only. */
    bool cancelled = false;
};

juce::File ScannerPresetUploader::defaultScanFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDesktopDirectory).getChildFile ("Sample Player");
}

ScannerPresetUploader::ScannerPresetUploader (SamplePlayer& ownerToUse, juce::File folder)
    : juce::Thread ("SP Scanner"), owner (ownerToUse), scanFolder (std::move (folder))
{
}

ScannerPresetUploader::~ScannerPresetUploader()
{
    signalThreadShouldExit();
    {
        // The posted call cannot be halfway through its work here, since it runs on this same
        // thread; it has either finished or will find the flag set.
        const juce::ScopedLock sl (stepLock);
        if (currentStep != nullptr)
            currentStep->cancelled = true;
    }
    // Waits without a time limit. The message thread is blocked meanwhile, so the scan thread can
    // only leave by seeing its exit flag, not by having a step completed.
    stopThread (-1);
}

bool ScannerPresetUploader::onMessageThread (std::function<void()> work)
{
    auto step = std::make_shared<Step>();
    step->work = std::move (work);
    {
        const juce::ScopedLock sl (stepLock);
        currentStep = step;
    }
    juce::MessageManager::callAsync (
        [step]
        {
            jassert (juce::MessageManager::existsAndIsCurrentThread());
            if (!step->cancelled)
                step->work();
            step->done.signal();
        });
    // Waits in slices of 50 ms because a step never completes while the destructor holds up the
    // message thread; an endless wait would leave both threads waiting for each other.
    while (!step->done.wait (pollMs))
        if (threadShouldExit())
            return false;
    // A step that did finish still gives false if an exit was requested meanwhile, so callers do
    // not begin further work.
    return !threadShouldExit();
}

bool ScannerPresetUploader::loadIntoPlayer (const juce::File& file)
{
    bool started = false;
    if (!onMessageThread ([&] { started = owner.loadCheckedAudio (file); }) || !started)
        return false;

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32)loadTimeoutMs;
    bool finished = false, loaded = false;
    while (!finished)
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        if (!onMessageThread (
                [&]
                {
                    // The load counts as finished only when the player and its clip both report
                    // idle. It counts as successful only if the clip then holds this very file
                    // with a length above zero, so another file loaded in between is a failure.
                    finished = !owner.isLoading() && !owner.clip->loading.load();
                    loaded = finished && owner.clip->file == file && owner.getClipLength() > 0;
                }))
            return false;
        // Thread::wait returns true when the thread is notified, which stopThread does, so a
        // shutdown cuts the pause short.
        if (!finished && wait (pollMs))
            return false;
    }
    return loaded;
}

void ScannerPresetUploader::makePreset (const juce::String& name, const juce::String& clipId)
{
    juce::ValueTree meta;
    juce::File presetFile;
    if (!onMessageThread (
            [&]
            {
                auto& tree = owner.metaTree;
                tree.setProperty ("name", name, nullptr);
                tree.setProperty ("preset_name", name, nullptr);
                tree.setProperty ("cratemart_asset_id", clipId, nullptr);
                tree.setProperty ("tags", "clean", nullptr);
                tree.setProperty ("preset_group", "default", nullptr);
                tree.setProperty ("product_name", owner.getName(), nullptr);
                tree.setProperty ("product_version", gl::online::productVersion, nullptr);
                owner.addMetaData (tree);
                // The file is asked for after the metadata is set. An empty presetFile is how a
                // failed save is reported to the code after this step.
                presetFile = owner.getSaveFileForCurrentPreset();
                if (!owner.saveCurrentPreset() || !presetFile.existsAsFile())
                    presetFile = juce::File();
                // A deep copy lets the slow upload run on the scan thread without touching the
                // tree that the message thread owns.
                meta = owner.metaTree.createCopy();
            }))
        return;

    if (presetFile == juce::File())
    {
        gl::showMessage ("FAILED " + name);
        return;
    }
    api.uploadPreset (meta, presetFile);
    if (threadShouldExit())
        return;
    onMessageThread (
        [&]
        {
            // Selection goes by name, so it follows the adding of the preset and the refresh of
            // the tree.
            owner.addPreset (presetFile);
            owner.refreshPresetsTree();
            owner.setCurrentProgramByName (name, true);
        });
}

void ScannerPresetUploader::run()
{
    bool staff = false;
    if (!onMessageThread ([&] { staff = juce::SharedResourcePointer<MySharedData>()->isUserAdmin(); }))
        return;
    if (!staff)
    {
        gl::showMessage ("Not Logged in");
        return;
    }
    if (!scanFolder.isDirectory())
    {
        gl::showMessage ("NO SCAN DIR");
        return;
    }

    gl::library::AudioFileWalk walk (juce::StringArray (scanFolder.getFullPathName()), scanWildcards);
    juce::File file;
    while (!threadShouldExit() && walk.next (file))
    {
        if (!loadIntoPlayer (file))
        {
            if (threadShouldExit())
                return;
            gl::showMessage ("FAILED to load");
            continue;
        }

        // The whole path is searched, not just the file name: "Loops/kick.wav" is treated as a
        // loop because of its folder.
        const bool loop = file.getFullPathName().containsIgnoreCase ("loop");
        if (!onMessageThread (
                [&]
                {
                    if (loop)
                    {
                        gl::showMessage ("LOOP FOUND ");
                        owner.setLooping (true);
                    }
                    else if (owner.isLooping())
                    {
                        // Undoes the loop mode left by an earlier file, since one player is reused
                        // for the whole scan.
                        owner.playMode = SamplePlayer::sampleMode;
                        owner.shifter.loopingParam.setPlainValue (0.0f);
                        owner.audioNode.gainMultiplier = 1.0f;
                    }
                }))
            return;

        const auto title = file.getFileNameWithoutExtension();
        gl::showMessage ("Uploading " + title);
        const auto answer = api.uploadAudio (file, packName, true);
        if (threadShouldExit())
            return;
        // An invalid answer becomes an empty id, which isClipId rejects, so a failed request and
        // an unusable id share one path.
        const auto clipId = answer.isValid() ? answer["id"].toString().trim() : juce::String();
        if (!isClipId (clipId))
        {
            gl::showMessage ("FAILED " + title);
            continue;
        }
        makePreset (juce::File::createLegalFileName (title), clipId);
    }
    // Not reached when the staff or folder check fails, so listeners hear only of scans that went
    // through the folder.
    if (!threadShouldExit())
        sendChangeMessage();
}
