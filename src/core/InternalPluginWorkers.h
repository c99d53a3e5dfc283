#pragma once

#include "core/InternalPlugin.h"

/** The background load and save worker ("Plug Load-Save Thread"). Its mode says what a
    run does: 0 load the settings, 1 idle, 2 restore `tree`, 3 save the current preset. It
    is created idle and started on request from the message thread. */
class InternalPlugin::PlugLoadSave : public juce::Thread
{
public:
    explicit PlugLoadSave (InternalPlugin& owner);
    ~PlugLoadSave() override;

    void run() override;

    enum Mode
    {
        loadSettingsMode = 0,
        idleMode = 1,
        loadStateMode = 2,
        saveMode = 3
    };

    InternalPlugin& owner;
    /** Read by the audio thread through isLoading and isSaving. */
    std::atomic<int> mode{idleMode};
    /** The state to restore (message thread sets it before starting). */
    juce::ValueTree tree;

    /** Blocks the frame has output as silence; the audio thread counts them. */
    std::atomic<juce::uint32> silentBlocks{0};
    /** silentBlocks when `loading` was last raised: a restore waits until the count has
        moved past it (or a short time-out without audio), so no hook is running. */
    std::atomic<juce::uint32> loadingMark{0};

    /** Requests that arrived while the worker was busy (message thread): one per kind,
        the newest load replacing an older one; a pending save is never displaced. */
    juce::ValueTree pendingLoad;
    std::atomic<bool> loadQueued{false};
    bool savePending = false;
    bool settingsPending = false;

    /** The file and text of the save being run, prepared on the message thread. */
    juce::File saveFile;
    juce::String saveText;

    /** Counts the runs started (message thread). A run posts its finish step with its own
        number; the finish step of a run that was stopped and replaced does no waiting. */
    std::atomic<juce::uint32> generation{0};
    /** Program names when a settings load was started, read by the worker instead of the
        list the message thread keeps changing. */
    juce::StringArray programNamesAtStart;

    /** How long a restore waits for the audio thread to see `loading`. */
    static constexpr int audioWaitMs = 100;

private:
    JUCE_DECLARE_NON_COPYABLE (PlugLoadSave)
};

/** The preset search thread ("Preset Searching") with its own search settings, shared
    state and a weak reference to its processor. Created idle. */
class InternalPlugin::PresetSearcher : public juce::Thread
{
public:
    explicit PresetSearcher (InternalPlugin& processor);
    ~PresetSearcher() override;

    void run() override;

    SearchParameters searchParameters;
    juce::SharedResourcePointer<MySharedData> sharedData;
    juce::WeakReference<InternalPlugin> processor;

    /** What the next run does (launchPresetScanner's modes; rescanMode by default). */
    enum Mode
    {
        refreshCurrentMode = 0,
        rescanMode = 1,
        downloadPacksMode = 2,
        exportCurrentMode = 3,
        exportPacksMode = 4
    };
    std::atomic<int> mode{rescanMode};
    /** The folder to scan and the processor's name, set before each start. */
    juce::File folder;
    juce::String processorName;
    /** Preset names to fetch in downloadPacksMode. */
    juce::StringArray toDownload;
    /** Where exports go (the processor's common preset folder), and in exportCurrentMode
        the target below it and the ".fx" text, prepared on the message thread. */
    juce::File exportFolder;
    juce::File exportFile;
    juce::String exportText;

private:
    JUCE_DECLARE_NON_COPYABLE (PresetSearcher)
};
