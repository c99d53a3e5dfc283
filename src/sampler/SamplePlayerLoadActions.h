#pragma once

#include <functional>

class SamplePlayer;

/** The load-menu entries that open windows of libraries above the sampler ("Scan for Audio",
    "Browse Online"). The application installs them at start-up; tests install recorders.
    An entry without an action shows "not available yet". Message thread. */
struct SamplePlayerLoadActions
{
    /** Opens the folder-scan window for the player's library. */
    std::function<void (SamplePlayer&)> scanForAudio;
    /** Opens the preset and clip browser of the player. */
    std::function<void (SamplePlayer&)> browseOnline;

    /** Replaces the installed actions. */
    static void install (SamplePlayerLoadActions actions);
    /** The installed actions (empty ones before any install). */
    static const SamplePlayerLoadActions& get();
};
