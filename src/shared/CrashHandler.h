#pragma once

#include <juce_core/juce_core.h>

/** Writes a backtrace to the crash log when a fatal signal arrives, then ends the process.

    install() runs on the message thread; it prepares the log's path, the text buffer and an
    alternate signal stack for that thread in advance, so that the handler itself only calls
    functions that are safe inside a signal handler (backtrace, dladdr, unlink, open, write,
    kill), allocates nothing, and still runs when the thread's own stack overflowed.
*/
namespace CrashHandler
{
/** Installs the handler for SIGFPE, SIGILL, SIGSEGV, SIGBUS, SIGABRT and SIGSYS; the log
    goes to logFile. Calling it again re-targets the log. Fuzzing builds install nothing, so
    that the sanitizers keep their signals. */
void install (const juce::File& logFile);
} // namespace CrashHandler
