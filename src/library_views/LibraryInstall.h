#pragma once

/** The library's windows, offered to the libraries below through their hooks. */
namespace gl::library
{
/** Makes the sample players' "Scan for Audio" open the folder-scan window for the player's
    library. The application calls it at start-up. Message thread. */
void install();
} // namespace gl::library
