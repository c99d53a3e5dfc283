#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

namespace gl
{
/** The program's settings file: a juce::PropertiesFile whose saves (the delayed one after a
    change, an explicit one and the last one on destruction) all go through the checked atomic
    writer (gl::writeAtomically), so a failed save keeps the old file whole and is told to the
    user; juce::PropertiesFile's own writer would move a short file into place. The bytes are
    those juce::PropertiesFile writes in its XML format. Message thread. */
class SettingsFile : public juce::PropertiesFile
{
public:
    /** Opens settingsFile; a change is saved settingsOptions.millisecondsBeforeSaving later (at
        once for 0, only by saveIfChanged for less). */
    SettingsFile (const juce::File& settingsFile, const Options& settingsOptions);
    /** Saves what changed; whatever happens, juce::PropertiesFile writes nothing itself. */
    ~SettingsFile() override;

    /** Writes the values when they changed since the last save; false when the write failed
        (the values then stay marked as changed, and the next change tries again). */
    bool saveIfChanged();

protected:
    void propertyChanged() override;

private:
    struct SaveTimer : juce::Timer
    {
        explicit SaveTimer (SettingsFile& f) : owner (f) {}
        void timerCallback() override;
        SettingsFile& owner;
    };

    const int saveDelayMs;
    SaveTimer saveTimer{*this};
};
} // namespace gl
