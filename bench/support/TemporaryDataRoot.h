#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <cstring>

namespace glbench
{
/** Points GRAMOLUX_DATA_ROOT at a new temporary folder, removed when the process exits, and
    returns its path (empty when none could be made). The application folders are fixed while
    static objects are built, so a program calls this from a constructor that runs before every
    ordinary static initialiser (__attribute__ ((constructor (101)))); registered this early, the
    removal runs after every static destructor (some save settings as they go). */
inline const char* useTemporaryDataRoot()
{
    static char root[64] = {};
    char pattern[] = "/tmp/gramolux-bench-XXXXXX";
    if (*root == 0 && mkdtemp (pattern) != nullptr)
    {
        std::strncpy (root, pattern, sizeof (root) - 1);
        setenv ("GRAMOLUX_DATA_ROOT", root, 1);
        std::atexit ([] { juce::File (root).deleteRecursively(); });
    }
    return root;
}
} // namespace glbench
