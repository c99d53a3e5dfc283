/*
 * Each address and request value is looked up in the deployment settings at the moment it is asked
 * for, with a built-in fallback, and nothing is cached here. The base functions share one helper
 * that guarantees the closing slash, and the URL functions append their path to its result.
 */
#include "online/OnlineSettings.h"

#include "globals/DeploymentSettings.h"
#include "globals/UserMessage.h"

namespace gl::online
{
namespace
{
juce::String baseFor (const char* key, const char* fallback)
{
    // Trimmed before the slash test, since a trailing blank would hide a slash: "host/api/ " stays
    // "host/api/" instead of gaining a second one.
    auto base = gl::DeploymentSettings::get (key, fallback).trim();
    if (!base.endsWithChar ('/'))
        base << '/';
    return base;
}

} // namespace

juce::String webServiceBase()
{
    return baseFor (settingKeys::webService, "https://api.example.com/");
}

juce::String storeBase()
{
    return baseFor (settingKeys::store, "https://store.example.com/");
}

juce::String webSiteBase()
{
    return baseFor (settingKeys::webSite, "https://www.example.com/");
}

juce::URL webServiceURL (const juce::String& path)
{
    return juce::URL (webServiceBase() + path);
}

juce::URL storeURL (const juce::String& path)
{
    return juce::URL (storeBase() + path);
}

juce::String placeholderEmail()
{
    return gl::DeploymentSettings::get (settingKeys::placeholderEmail, "unregistered@brindlewick.example");
}

juce::String osToken()
{
    return gl::DeploymentSettings::get (settingKeys::osToken, "OSX");
}

juce::String crashReportOS()
{
    auto version = juce::SystemStats::getOperatingSystemName();
    // "Mac OS X 10.15" loses its prefix and is reported as "Mac OSX 10.15 (64)"; a name with
    // neither prefix is kept whole.
    for (auto prefix : {"Mac OSX ", "Mac OS X "})
        if (version.startsWith (prefix))
            version = version.substring ((int)std::strlen (prefix));
    return gl::DeploymentSettings::get (settingKeys::crashReportOS, "Mac OSX ") + version + " (64)";
}

void setMessageHandler (std::function<void (const juce::String&)> handler)
{
    gl::setMessageHook (std::move (handler));
}

void showMessage (const juce::String& text)
{
    gl::showMessage (text);
}
} // namespace gl::online
