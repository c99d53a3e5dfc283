/*
 * Loads the library files one by one on a background thread and passes each parsed tree, with its
 * largest uid, to the manager. Each round creates the file if it is missing, reads it in blocks,
 * parses the bytes and sets a bad file aside. Stop requests are checked between blocks and before
 * each hand-over.
 */
#include "library_model/LibraryReader.h"

#include "globals/BadFile.h"
#include "globals/globals.h"
#include "library_model/LibraryFiles.h"
#include "library_model/LibraryManager.h"

namespace
{
/** Bytes read between two checks of the stop request. */
constexpr int readBlockBytes = 2048;
} // namespace

LibraryReader::LibraryReader (juce::ValueTree tree, LibraryManager* owner)
    : juce::Thread ("Library Reader"), libraryTree (std::move (tree)), manager (owner)
{
}

LibraryReader::~LibraryReader()
{
    stopThread (2000);
}

void LibraryReader::run()
{
    for (int index = 0; index < gl::library::numLibraryFiles; ++index)
    {
        if (threadShouldExit())
            return;
        const auto file = libraryDir.getChildFile (gl::library::libraryFileNames[index]);
        if (!file.existsAsFile() && !file.isDirectory())
            file.create();

        juce::MemoryBlock bytes;
        if (juce::FileInputStream in (file); in.openedOk())
        {
            char block[readBlockBytes];
            for (;;)
            {
                if (threadShouldExit())
                    return;
                const auto n = in.read (block, readBlockBytes);
                if (n <= 0)
                    break;
                bytes.append (block, (size_t)n);
                // Checked after appending, so the buffer ends at most one block of 2048 bytes
                // above the limit.
                if (bytes.getSize() > gl::library::libraryFileLimits().maxBytes)
                    break;
            }
        }
        auto content = gl::library::parseLibraryFile (bytes.getData(), bytes.getSize());
        if (content.error.isNotEmpty())
            gl::keepBadFile (file, content.error);
        if (threadShouldExit())
            return;
        // Also reached after a parse error, with whatever tree the parser returned.
        manager->handOver (index, content.tree, content.largestUid);
    }
}
