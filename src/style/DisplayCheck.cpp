/*
 * Tries to connect to the X display, closes the connection at once, and keeps the answer in a
 * static whose initialisation is thread-safe.
 */
#include "DisplayCheck.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace
{
bool probeDisplay()
{
    const char* name = std::getenv ("DISPLAY");
    if (name == nullptr || *name == 0)
        name = ":0.0";

    auto* display = XOpenDisplay (name);
    if (display == nullptr)
        return false;
    XCloseDisplay (display);
    return true;
}
} // namespace

namespace gl
{
bool canOpenDisplay()
{
    static const bool available = probeDisplay();
    return available;
}
} // namespace gl
