// main() of the GoogleTest binaries: JUCE's message manager on the main thread and a
// clean set of application folders for this process.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

#include <cstdlib>

namespace
{
// A test binary is not a JUCE application, so JUCE installs no X error handler; without a
// window manager the server rejects some window-state requests and Xlib's default handler
// would end the process. Ignore X errors, as JUCE's application does.
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // The folders were fixed during static initialisation from GRAMOLUX_DATA_ROOT; start
    // each run from an empty root. Only a root inside a "testhome" folder is ever wiped.
    if (const char* root = std::getenv ("GRAMOLUX_DATA_ROOT"); root != nullptr && *root != 0)
    {
        juce::File dir (juce::String::fromUTF8 (root));
        if (dir.getParentDirectory().getFileName() == "testhome")
            dir.deleteRecursively();
        dir.createDirectory();
    }

    XSetErrorHandler (ignoreXError);
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return result;
}
