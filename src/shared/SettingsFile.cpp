/*
 * Saves changed properties through writeAtomically, with its own timer in place of the base
 * class's. A change marks the values and starts the delay; saveIfChanged writes them and clears
 * the mark only on success.
 */
#include "shared/SettingsFile.h"

#include "globals/AtomicFile.h"

namespace gl
{
namespace
{
/** options without juce::PropertiesFile's own saving. */
juce::PropertiesFile::Options withoutOwnSaving (juce::PropertiesFile::Options options)
{
    // A negative delay makes the base class neither start its timer nor save at once.
    options.millisecondsBeforeSaving = -1;
    return options;
}
} // namespace

SettingsFile::SettingsFile (const juce::File& settingsFile, const Options& settingsOptions)
    : juce::PropertiesFile (settingsFile, withoutOwnSaving (settingsOptions)),
      saveDelayMs (settingsOptions.millisecondsBeforeSaving)
{
}

SettingsFile::~SettingsFile()
{
    saveTimer.stopTimer();
    saveIfChanged();
    // Clears the mark even after a failed save, as the base destructor would otherwise write the
    // file itself.
    setNeedsToBeSaved (false);
}

bool SettingsFile::saveIfChanged()
{
    const juce::ScopedLock hold (getLock());
    if (!needsToBeSaved())
        return true;

    // The document juce::PropertiesFile writes: a value that parses as XML is kept as XML.
    juce::XmlElement document ("PROPERTIES");
    const auto& values = getAllProperties();
    for (int i = 0; i < values.size(); ++i)
    {
        auto* e = document.createNewChildElement ("VALUE");
        e->setAttribute ("name", values.getAllKeys()[i]);
        // For example, "<a/>" becomes a child element, while "44100" goes into "val".
        if (auto child = juce::parseXML (values.getAllValues()[i]))
            e->addChildElement (child.release());
        else
            e->setAttribute ("val", values.getAllValues()[i]);
    }
    juce::MemoryOutputStream out;
    document.writeTo (out, {});
    if (!writeAtomically (getFile(), out.getMemoryBlock()))
        return false;
    setNeedsToBeSaved (false);
    return true;
}

void SettingsFile::propertyChanged()
{
    // Runs first because it sets the changed mark that saveIfChanged tests.
    juce::PropertiesFile::propertyChanged();
    if (saveDelayMs > 0)
        saveTimer.startTimer (saveDelayMs);
    else if (saveDelayMs == 0)
        saveIfChanged();
}

void SettingsFile::SaveTimer::timerCallback()
{
    // JUCE timers repeat until stopped.
    stopTimer();
    owner.saveIfChanged();
}
} // namespace gl
