#pragma once

#include "online/API_Adaptor.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

class SamplePlayer;
class MySharedData;

/** A staff tool that fills the store with sample-player content: walks a folder, loads every
    audio file into the player, uploads it as a clip, saves the player as a preset that refers
    to the new clip, uploads that preset and selects it.

    The "SP Scanner" thread only walks, waits and uploads; every step on the player or its
    presets runs on the message thread while the thread waits, checking for its exit, so
    that destroying the uploader never deadlocks. The owning player destroys it on the
    message thread. */
class ScannerPresetUploader : public juce::Thread, public juce::ChangeBroadcaster
{
public:
    /** The default scan folder: "Sample Player" on the user's desktop. */
    static juce::File defaultScanFolder();

    /** Prepares a scan of folder into owner; start it with startThread. Message thread. */
    explicit ScannerPresetUploader (SamplePlayer& owner, juce::File folder = defaultScanFolder());
    /** Stops the scan and waits for the thread. Message thread. */
    ~ScannerPresetUploader() override;

    /** The whole scan; ends with a change message after the last file. */
    void run() override;

    /** The pack name sent with every clip upload. */
    static constexpr const char* packName = "Sample Player";
    /** Longest wait for one file to load, in milliseconds. */
    static constexpr int loadTimeoutMs = 60000;

private:
    struct Step;
    /** Runs work on the message thread and waits for it; false when the thread was told to
        exit first (work then never runs). */
    bool onMessageThread (std::function<void()> work);
    /** Loads file into the player and waits for the load; false on failure or exit. */
    bool loadIntoPlayer (const juce::File& file);
    /** Registers one uploaded clip: meta, preset save, preset upload and selection. */
    void makePreset (const juce::String& name, const juce::String& clipId);

    SamplePlayer& owner;
    const juce::File scanFolder;
    API_Adaptor api;
    std::shared_ptr<Step> currentStep;
    juce::CriticalSection stepLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScannerPresetUploader)
};
