// Feeds arbitrary bytes through the library-file reader (a library tree or the scan-folder
// settings) and the ID3 text-frame reader.
#include "library/model/AudioTags.h"
#include "library/model/LibraryFiles.h"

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
        // What the reader accepts must write back to the same bytes.
        const auto again = gl::library::serialise (content.tree);
        if (again.getSize() != size || std::memcmp (again.getData(), data, size) != 0)
            if (!gl::library::parseLibraryFile (again.getData(), again.getSize())
                     .tree.isEquivalentTo (content.tree))
                std::abort();
    }
    gl::library::readId3TextFrames (data, size);
    return 0;
}
