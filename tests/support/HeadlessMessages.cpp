// Linked into test binaries that run without a display: user messages are dropped instead of
// opening message windows (installed before main, so the look-and-feel keeps it).
#include "globals/UserMessage.h"

namespace
{
const bool installed = gl::setMessageHookIfUnset ([] (const juce::String&) {});
}
