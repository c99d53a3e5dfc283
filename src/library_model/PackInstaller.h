#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace gl::library
{
/** Bounds on what one pack archive may unpack to. */
struct PackLimits
{
    /** The most bytes all entries together may unpack to. */
    juce::int64 maxUnpackedBytes = (juce::int64)1 << 30;
    /** The most entries an archive may hold. */
    int maxEntries = 100000;
    /** The free bytes on the volume of a folder; empty asks the file system. */
    std::function<juce::int64 (const juce::File&)> freeBytes;
};

/** The top-level folders of appFolder a pack may write below: the presets and their audio. */
const juce::StringArray& packFolders();

/** Unpacks a preset-pack archive into appFolder at the archive's relative paths, overwriting
    files that exist, all or nothing. The archive's central directory and every entry are
    checked first, and any of these refuses the whole archive with nothing written: a ZIP64
    archive or an entry count that is not the directory's, a name with a NUL, longer than
    1024 bytes or deeper than 32 levels, two entries of one name ignoring case, a file where
    the archive puts a folder, a path that would leave appFolder (absolute, a ".." or empty
    step, a backslash), a symbolic-link entry, a path outside packFolders, a file where the
    program keeps a folder (directly in "Presets", or one of the downloads folder's own), a
    path whose place is taken by a folder or runs through a file, more entries or bytes than
    limits allow or the volume can spare, an entry that unpacks to another size than it
    declares. The entries unpack into a hidden temporary folder inside appFolder and move
    into place from there; should a move fail, or shouldStop become true while unpacking,
    the files replaced are put back and what the install made is removed. Any thread but the
    audio thread; touches no tree. */
juce::Result installPack (const juce::File& archive, const juce::File& appFolder, const PackLimits& limits,
                          const std::function<bool()>& shouldStop = {});

/** Unpacks one archive on its own thread "Pack Installer", then deletes it and calls done
    with the outcome on the message thread (not called when the installer is deleted first). */
class PackInstaller : private juce::Thread
{
public:
    PackInstaller (juce::File archiveToInstall, juce::File appFolder, PackLimits limits,
                   std::function<void (juce::Result)> done);
    /** Asks the unpacking to stop and waits for it, at most stopWaitMs. */
    ~PackInstaller() override;

    /** The longest the destructor waits for the thread. */
    static constexpr int stopWaitMs = 2000;

    const juce::File archive;

private:
    void run() override;

    const juce::File folder;
    const PackLimits limits;
    std::function<void (juce::Result)> onDone;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
};
} // namespace gl::library
