#pragma once

#include <juce_core/juce_core.h>

/** Writes a backtrace to the crash log when a fatal signal arrives, then ends the process.

    install() runs on the message thread; it prepares the log's path and the text buffer in
    advance, so that the handler itself only calls functions that are safe inside a signal
    handler (backtrace, dladdr, unlink, open, write, kill) and allocates nothing.
*/
namespace CrashHandler
{
/** Installs the handler for SIGFPE, SIGILL, SIGSEGV, SIGBUS, SIGABRT and SIGSYS; the log
    goes to logFile. Calling it again re-targets the log. Fuzzing builds install nothing, so
    that the sanitizers keep their signals. */
void install (const juce::File& logFile);
} // namespace CrashHandler
