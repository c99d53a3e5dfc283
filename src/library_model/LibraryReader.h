#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

class LibraryManager;

/** The start-up loader, thread "Library Reader": reads and parses the library files
    "Samples", "Tracks", "Presets" and "Packs" in that order and hands each whole tree to
    the manager, which swaps it in on the message thread. An unreadable file is kept as
    "<name>.bad". Owned by the manager; the destructor stops the thread (up to 2000 ms).
*/
class LibraryReader : public juce::Thread, public juce::DeletedAtShutdown
{
public:
    LibraryReader (juce::ValueTree libraryTree, LibraryManager* manager);
    ~LibraryReader() override;

    void run() override;

private:
    juce::ValueTree libraryTree;
    LibraryManager* manager;

    JUCE_DECLARE_NON_COPYABLE (LibraryReader)
};
