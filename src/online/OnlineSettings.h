#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace gl::online
{
/** The product as the web service knows it ("BW Gramo Lux" without "BW "). */
inline constexpr const char* currentProductName = "Gramo Lux";
/** The product version sent with uploads and crash reports. */
inline constexpr const char* productVersion = "7.28";
/** The fixed "searchPlatform" value of clip and pack searches. */
inline constexpr const char* searchPlatform = "BW Gramo Lux";

/** Deployment-setting keys of the online services (values are base addresses ending in "/"). */
namespace settingKeys
{
inline constexpr const char* webService = "webServiceURL";
inline constexpr const char* store = "storeURL";
inline constexpr const char* webSite = "webSiteURL";
inline constexpr const char* placeholderEmail = "unregisteredEmail";
inline constexpr const char* osToken = "osToken";
inline constexpr const char* crashReportOS = "crashReportOS";
/** "1" lets plain http reach the loopback host (tests); anything else refuses it. */
inline constexpr const char* allowLoopbackHttp = "allowLoopbackHttp";
} // namespace settingKeys

/** Base address of the maker's web service, always ending in "/". Any thread. */
juce::String webServiceBase();
/** Base address of the CrateMart store's web service, always ending in "/". Any thread. */
juce::String storeBase();
/** Base address of the maker's web site, always ending in "/". Any thread. */
juce::String webSiteBase();

/** The web service's base followed by path, exactly as given. */
juce::URL webServiceURL (const juce::String& path);
/** The store's base followed by path, exactly as given. */
juce::URL storeURL (const juce::String& path);

/** The address that stands for a user who is not logged in. */
juce::String placeholderEmail();
/** The "OS" value of the version and news requests ("OSX" by default). */
juce::String osToken();
/** The "OS" value of a crash report: prefix ("Mac OSX "), the OS version text, " (64)". */
juce::String crashReportOS();

/** Installs the process's user-message hook (gl::setMessageHook): the look-and-feel
    installs the message window at start-up; until a hook is installed messages are dropped.
    The handler is called on the thread of the operation that reports and must cope with any
    thread. */
void setMessageHandler (std::function<void (const juce::String&)> handler);
/** Passes text to the user-message hook (gl::showMessage). Any thread but the audio thread. */
void showMessage (const juce::String& text);
} // namespace gl::online
