#pragma once

#include <juce_core/juce_core.h>

namespace gl::library
{
/** Bounds on what one pack archive may unpack to. */
struct PackLimits
{
    /** The most bytes all entries together may unpack to. */
    juce::int64 maxUnpackedBytes = (juce::int64)1 << 30;
    /** The most entries an archive may hold. */
    int maxEntries = 100000;
};

/** Unpacks a preset-pack archive into appFolder at the archive's relative paths, overwriting
    files that exist, all or nothing. Every entry is checked first, and any of these refuses
    the whole archive with nothing written: a path that would leave appFolder (absolute, a
    ".." or empty step, a backslash), a symbolic-link entry, a path inside the program's own
    "Settings", "Library" or "Updates" folders, a top-level file the program writes itself
    (protectedTopLevelNames), a path whose place is taken by a folder or runs through a file,
    more entries or bytes than limits allow, an entry that unpacks to another size than it
    declares. The entries unpack into a hidden temporary folder inside appFolder and move into
    place from there. Any thread but the audio thread; touches no tree. */
juce::Result installPack (const juce::File& archive, const juce::File& appFolder, const PackLimits& limits);

/** The top-level names (compared ignoring case) a pack may not replace. */
const juce::StringArray& protectedTopLevelNames();

/** Unpacks one archive on its own thread "Pack Installer", then deletes it and calls done
    with the outcome on the message thread (not called when the installer is deleted first). */
class PackInstaller : private juce::Thread
{
public:
    PackInstaller (juce::File archiveToInstall, juce::File appFolder, PackLimits limits,
                   std::function<void (juce::Result)> done);
    /** Waits for the unpacking to end. */
    ~PackInstaller() override;

    const juce::File archive;

private:
    void run() override;

    const juce::File folder;
    const PackLimits limits;
    std::function<void (juce::Result)> onDone;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
};
} // namespace gl::library
