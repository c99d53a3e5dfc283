#pragma once

/** The editor frame's fixed times, sizes and limits. */
namespace gl::frame
{
/** Timer periods of the toolbar widgets, in milliseconds. */
constexpr int metronomeTimerMs = 50;
constexpr int cpuMeterTimerMs = 100;
constexpr int overlayTimerMs = 100;
/** How often listeners' change flags are read on the message thread. */
constexpr int listenerPollMs = 50;

/** A pending tap expires after this many milliseconds. */
constexpr double tapTimeoutMs = 2000.0;
/** The tempo range the metronome writes. */
constexpr double minTempo = 20.0;
constexpr double maxTempo = 300.0;

/** The number of favourite slots of the quick-launch row. */
constexpr int numFavoriteSlots = 10;
/** Tooltip delay of the editor toolbar. */
constexpr int tooltipDelayMs = 700;
/** The display width below which the interface is scaled down. */
constexpr int referenceDisplayWidth = 1280;
} // namespace gl::frame
