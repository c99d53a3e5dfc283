#include "DeploymentSettings.h"
#include "globals.h"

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

    void loadIfNeeded()
    {
        if (loaded)
            return;
        loaded = true;
        if (auto xml = juce::parseXML (DeploymentSettings::getFile());
            xml != nullptr && xml->hasTagName ("PROPERTIES"))
            for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
                if (e->hasAttribute ("name"))
                    fromFile.set (e->getStringAttribute ("name"), e->getStringAttribute ("val"));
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
    std::scoped_lock sl (s.lock);
    s.loadIfNeeded();
    if (s.overrides.containsKey (key))
        return s.overrides[key];
    if (s.fromFile.containsKey (key))
        return s.fromFile[key];
    return defaultValue;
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
