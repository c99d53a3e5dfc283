#pragma once

#include <functional>

namespace gltest
{
/** Runs the JUCE message loop on the calling (message) thread for about ms milliseconds. */
void runMessageLoop (int ms);

/** Runs the message loop until condition() holds or timeoutMs passes; returns condition(). */
bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs = 5000);
} // namespace gltest
