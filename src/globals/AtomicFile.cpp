#include "globals/AtomicFile.h"

#include "globals/UserMessage.h"

namespace gl
{
namespace
{
constexpr size_t writeBlockBytes = 1 << 16;

bool prepareTarget (const juce::File& target)
{
    return target != juce::File() && !target.isDirectory() && target.getParentDirectory().createDirectory();
}

/** Writes bytes to file through an unbuffered stream, so that every write's outcome is seen,
    then syncs it to disk; true only when every step succeeded and the file holds size bytes. */
bool writeChecked (const juce::File& file, const void* bytes, size_t size)
{
    {
        juce::FileOutputStream out (file, 0);
        if (out.failedToOpen() || !out.setPosition (0) || !out.truncate().wasOk())
            return false;
        const auto* at = static_cast<const char*> (bytes);
        for (size_t done = 0; done < size;)
        {
            const auto step = std::min (writeBlockBytes, size - done);
            if (!out.write (at + done, step))
                return false;
            done += step;
        }
        out.flush(); // syncs the file to disk
        if (!out.getStatus().wasOk() || out.getPosition() != (juce::int64)size)
            return false;
    }
    return file.getSize() == (juce::int64)size;
}

bool replaceAtomically (const juce::File& target, const void* bytes, size_t size)
{
    if (!prepareTarget (target))
        return false;
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    if (writeChecked (temp.getFile(), bytes, size) && temp.overwriteTargetFileWithTemporary())
        return true;
    temp.deleteTemporaryFile();
    showMessage ("Could not save " + target.getFileName());
    return false;
}
} // namespace

bool writeAtomically (const juce::File& target, const juce::MemoryBlock& data)
{
    return replaceAtomically (target, data.getData(), data.getSize());
}

bool writeAtomically (const juce::File& target, const juce::String& text)
{
    // As juce::File::replaceWithText writes it: UTF-8, every lone line feed as CR LF.
    juce::MemoryOutputStream out;
    out.writeText (text, false, false, "\r\n");
    return replaceAtomically (target, out.getData(), out.getDataSize());
}
} // namespace gl
