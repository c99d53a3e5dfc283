/*
 * Sets an unreadable file aside under a numbered ".bad" name so that its contents are kept, then
 * logs and reports the outcome.
 */
#include "globals/BadFile.h"

#include "globals/UserMessage.h"

namespace gl
{
juce::File badFileFor (const juce::File& file, int n)
{
    const auto name = file.getFileName();
    return file.getSiblingFile (n == 0 ? name + ".bad" : name + "." + juce::String (n) + ".bad");
}

juce::File keepBadFile (const juce::File& file, const juce::String& why)
{
    const auto name = file.getFileName();
    juce::String text;
    juce::File kept;

    if (file.isDirectory())
    {
        text = name + " is a folder where a file belongs; it is left alone and nothing is written there.";
    }
    else if (!file.existsAsFile())
    {
        // Returns before the log and message below, which the folder case does reach.
        return {};
    }
    else
    {
        // Older copies move one number up; the oldest beyond the limit goes.
        badFileFor (file, keptBadFiles - 1).deleteFile();
        // Going from the highest number down frees each destination first: with 4 kept, 2 moves to
        // 3, 1 to 2, then 0 to 1.
        for (int n = keptBadFiles - 2; n >= 0; --n)
            if (const auto older = badFileFor (file, n); older.existsAsFile())
                older.moveFileTo (badFileFor (file, n + 1));

        const auto bad = badFileFor (file, 0);
        // If the newest name is still taken after the shift, the file stays where it is rather
        // than replace that copy.
        if (!bad.exists() && file.moveFileTo (bad))
        {
            kept = bad;
            text = name + " could not be read (" + why + ") and was renamed to " + bad.getFileName() + ".";
        }
        else
        {
            text = name + " could not be read (" + why + ") and could not be renamed.";
        }
    }

    juce::Logger::writeToLog (file.getFullPathName() + ": " + text);
    showMessage (text);
    return kept;
}
} // namespace gl
