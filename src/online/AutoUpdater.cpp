/*
 * Deletes the user's own VST and component copies of a plug-in that runs from the common folder,
 * all during construction; outside macOS the folders are empty and the first check ends the work.
 */
#include "online/AutoUpdater.h"

#include "online/StoreAssetPaths.h"

AutoUpdater::AutoUpdater() : juce::Thread ("AutoUpdater Thread")
{
    removeDuplicateCopies (platformFolders());
}

AutoUpdater::~AutoUpdater()
{
    stopThread (3000);
}

AutoUpdater::Folders AutoUpdater::platformFolders()
{
#if JUCE_MAC
    return {juce::File::getSpecialLocation (juce::File::currentApplicationFile),
            juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory),
            juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)};
#else
    return {};
#endif
}

void AutoUpdater::removeDuplicateCopies (const Folders& folders)
{
    if (folders.applicationFile == juce::File() || folders.commonFolder == juce::File() ||
        folders.userFolder == juce::File() || !folders.applicationFile.isAChildOf (folders.commonFolder))
        return;

    const auto stem = folders.applicationFile.getFileNameWithoutExtension();
    // The stem becomes part of paths that are deleted with their contents, so an unsuitable one
    // must stop here.
    if (!gl::online::isSafeFileName (stem + ".VST"))
        return;

    const auto plugIns = folders.userFolder.getChildFile ("Audio").getChildFile ("Plug-Ins");
    for (const auto& copy : {plugIns.getChildFile ("VST").getChildFile (stem + ".VST"),
                             plugIns.getChildFile ("Components").getChildFile (stem + ".component")})
    {
        // Tested before exists(), which follows links, so a link whose target is missing is
        // removed too.
        if (copy.isSymbolicLink())
            copy.deleteFile();
        else if (copy.exists())
            copy.deleteRecursively (false);
    }
}
