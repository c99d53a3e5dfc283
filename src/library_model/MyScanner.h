#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class LibraryManager;

/** One folder scan behind the progress dialog "Scanning ...": the walk and each file's
    measuring run on the scanner's thread, which hands the files found to the library in
    batches; the library inserts them on the message thread. Made and owned by the library
    (LibraryManager::scanDirectory), one at a time. */
class MyScanner : public juce::ThreadWithProgressWindow
{
public:
    /** Message thread. */
    MyScanner (juce::StringArray foldersToWalk, LibraryManager& owner);
    /** Asks the thread to stop, waits up to 1000 ms and takes the dialog off the screen.
        Message thread. */
    ~MyScanner() override;

    /** The walk, on the scanner's thread: the status is each file's path, the progress the
        walk's estimate. */
    void run() override;
    /** Tells the library the scan has ended, finished or cancelled. Message thread. */
    void threadComplete (bool userPressedCancel) override;

    /** The folders walked, in order. */
    const juce::StringArray folders;

private:
    LibraryManager& library;
};
