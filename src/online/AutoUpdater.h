#pragma once

#include "online/Downloader.h"

#include <juce_core/juce_core.h>

/** The process's update checker. Its thread is never started and its downloader stays idle:
    what it does is done by its constructor, which removes the user's own copies of a plug-in
    that runs from the system-wide plug-in location, so that hosts do not find two versions.

    Made and destroyed on the message thread.
*/
class AutoUpdater : public juce::Thread
{
public:
    /** The folders the duplicate clean-up looks at. */
    struct Folders
    {
        /** The running program or plug-in bundle. */
        juce::File applicationFile;
        /** The system-wide application-data folder ("/Library" on macOS). */
        juce::File commonFolder;
        /** The user's application-data folder ("~/Library" on macOS). */
        juce::File userFolder;
    };

    /** Builds the checker and removes duplicate copies below platformFolders(). */
    AutoUpdater();
    /** Stops the thread (waiting up to 3000 ms), then the downloader. */
    ~AutoUpdater() override;

    /** Does nothing: the thread is never started. */
    void run() override {}

    /** The platform's folders: on macOS the running bundle, "/Library" and "~/Library";
        elsewhere none, so that nothing is ever deleted.
    */
    static Folders platformFolders();

    /** When applicationFile lies inside commonFolder, deletes with their contents
        userFolder / "Audio/Plug-Ins/VST" / (stem + ".VST") and
        userFolder / "Audio/Plug-Ins/Components" / (stem + ".component"), stem being the
        application file's name without extension. Links are removed, never followed.
        Missing files are no error. Any thread.
    */
    static void removeDuplicateCopies (const Folders& folders);

    /** Idle: nothing is downloaded through it. */
    Downloader downloader;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoUpdater)
};
