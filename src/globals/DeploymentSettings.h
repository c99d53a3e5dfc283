#pragma once

#include <juce_core/juce_core.h>

namespace gl
{
/** Values a deployment may change without a new build: the web-service addresses, the
    staff addresses, the operating-system tokens sent to the service.

    Read once, on first use, from settingsDir / "deployment.settings" (JUCE's properties
    XML: a "PROPERTIES" root with "VALUE" elements carrying "name" and "val"); a missing
    file leaves every key at the default its caller passes, and so does an unreadable one,
    which is kept aside as "deployment.settings.bad" with a message to the user. Values set in memory
    (tests, command-line overrides) take precedence. Any thread.
*/
class DeploymentSettings
{
public:
    /** The value of key, or defaultValue when neither the file nor an override has it. */
    static juce::String get (const juce::String& key, const juce::String& defaultValue = {});

    /** Overrides key for the rest of the process (an empty value is kept as empty). */
    static void set (const juce::String& key, const juce::String& value);

    /** Forgets every in-memory override and reads the file again on next use. */
    static void reset();

    /** settingsDir / "deployment.settings". */
    static juce::File getFile();
};
} // namespace gl
