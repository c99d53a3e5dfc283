/*
 * Takes the current set of sample player hooks, replaces just the scan hook and installs the set
 * again, leaving the others unchanged.
 */
#include "library_views/LibraryInstall.h"

#include "library_views/ScanForAudioUI.h"
#include "sampler/SamplePlayer.h"
#include "sampler/SamplePlayerLoadActions.h"

void gl::library::install()
{
    auto actions = SamplePlayerLoadActions::get();
    actions.scanForAudio = [] (SamplePlayer& player)
    {
        if (player.library != nullptr)
            new ScanForAudioWindow (player.library); // deletes itself when closed
    };
    SamplePlayerLoadActions::install (std::move (actions));
}
