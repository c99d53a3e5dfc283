#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The one way the program opens a web page in the user's browser. An address is accepted
    only when juce::URL reads it as http or https with a host and it holds no white space or
    control character; it then goes to the launcher, by default "xdg-open" started with an
    argument list (no shell) and reaped when it ends. A refused address opens nothing and is
    named in the log without its query. Message thread. */
class WebPageOpener
{
public:
    /** Hands an accepted address to the browser. */
    using Launcher = std::function<void (const juce::URL&)>;

    /** True when open would hand address on. */
    static bool isOpenable (const juce::String& address);
    /** Hands address to the launcher when it is openable; true when it did. */
    static bool open (const juce::String& address);
    /** Replaces the launcher (tests record the addresses); an empty one restores xdg-open. */
    static void setLauncher (Launcher launcher);

    /** Starts the program arguments[0] (looked up on PATH) with arguments as its argument
        list, its standard streams on /dev/null, and reaps it on a waiting thread of its own
        when it ends. The process id, or 0 when nothing started. Any thread. */
    static int startReaped (const juce::StringArray& arguments);
};
