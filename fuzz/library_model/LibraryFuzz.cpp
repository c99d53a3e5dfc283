// Feeds arbitrary bytes through the library-file reader (a library tree or the scan-folder
// settings) and the ID3 text-frame reader.
#include "library_model/AudioTags.h"
#include "library_model/LibraryFiles.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto content = gl::library::parseLibraryFile (data, size);
    if (size > 0 && content.tree.isValid() == content.error.isNotEmpty())
        std::abort(); // bytes give either a tree or a reason
    if (content.tree.isValid())
    {
        gl::library::readScanPaths (content.tree);
        // What the reader accepts writes back to a stream it reads again to the same stream
        // (compared as bytes: a NaN value never equals itself).
        const auto again = gl::library::serialise (content.tree);
        const auto reread = gl::library::parseLibraryFile (again.getData(), again.getSize());
        if (!reread.tree.isValid() || gl::library::serialise (reread.tree) != again)
            std::abort();
    }
    gl::library::readId3TextFrames (data, size);
    return 0;
}
