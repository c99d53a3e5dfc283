#pragma once

namespace gl
{
/** True when the X display that JUCE's window system will use ($DISPLAY, else ":0.0") accepts
    a connection. Asked once per process; later calls return the first answer. Call it before
    building any window: JUCE's windows dereference a missing display. Any thread. */
bool canOpenDisplay();
} // namespace gl
