#include "globals/AtomicFile.h"

namespace gl
{
namespace
{
bool prepareTarget (const juce::File& target)
{
    return target != juce::File() && !target.isDirectory() && target.getParentDirectory().createDirectory();
}
} // namespace

bool writeAtomically (const juce::File& target, const juce::MemoryBlock& data)
{
    if (!prepareTarget (target))
        return false;
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    return temp.getFile().replaceWithData (data.getData(), data.getSize()) &&
           temp.overwriteTargetFileWithTemporary();
}

bool writeAtomically (const juce::File& target, const juce::String& text)
{
    if (!prepareTarget (target))
        return false;
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    return temp.getFile().replaceWithText (text) && temp.overwriteTargetFileWithTemporary();
}
} // namespace gl
