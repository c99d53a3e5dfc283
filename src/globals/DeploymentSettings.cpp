#include "DeploymentSettings.h"
#include "globals.h"
#include "globals/BadFile.h"
#include "globals/XmlReader.h"

#include <map>
#include <mutex>

namespace gl
{
namespace
{
struct Store
{
    std::mutex lock;
    bool loaded = false;
    juce::StringPairArray fromFile, overrides;

    /** Reads the file on first use; returns the file to keep aside and why, when it could
        not be read (handled after the lock is released: the message hook may read settings). */
    std::pair<juce::File, juce::String> loadIfNeeded()
    {
        if (loaded)
            return {};
        loaded = true;
        const auto file = DeploymentSettings::getFile();
        if (!file.exists())
            return {};

        auto read = XmlReader::parseFile (file, XmlReader::settingsFile);
        if (!read)
            return {file, read.error};
        if (!read.element->hasTagName ("PROPERTIES"))
            return {file, "its root is not PROPERTIES"};

        // Built in one pass: a later entry of the same name wins, as with set().
        std::map<juce::String, juce::String> entries;
        for (auto* e : read.element->getChildWithTagNameIterator ("VALUE"))
            if (e->hasAttribute ("name"))
                entries.insert_or_assign (e->getStringAttribute ("name"), e->getStringAttribute ("val"));
        fromFile.addMap (entries);
        return {};
    }

    /** Takes the lock, reads the file if needed and quarantines it after unlocking. */
    template <typename Fn> auto withLoaded (Fn&& fn)
    {
        std::pair<juce::File, juce::String> refused;
        auto result = [&]
        {
            std::scoped_lock sl (lock);
            refused = loadIfNeeded();
            return fn();
        }();
        if (refused.first != juce::File())
            keepBadFile (refused.first, refused.second);
        return result;
    }
};

Store& store()
{
    static Store s;
    return s;
}
} // namespace

juce::File DeploymentSettings::getFile()
{
    return settingsDir.getChildFile ("deployment.settings");
}

juce::String DeploymentSettings::get (const juce::String& key, const juce::String& defaultValue)
{
    auto& s = store();
    return s.withLoaded (
        [&]
        {
            if (s.overrides.containsKey (key))
                return s.overrides[key];
            if (s.fromFile.containsKey (key))
                return s.fromFile[key];
            return defaultValue;
        });
}

void DeploymentSettings::set (const juce::String& key, const juce::String& value)
{
    auto& s = store();
    std::scoped_lock sl (s.lock);
    s.overrides.set (key, value);
}

void DeploymentSettings::reset()
{
    auto& s = store();
    std::scoped_lock sl (s.lock);
    s.overrides.clear();
    s.fromFile.clear();
    s.loaded = false;
}
} // namespace gl
