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

/** Shows a short text to the user (the program's transient message window).

    The online library cannot reach the interface itself: the application installs the
    handler at start-up; until then messages are dropped. Called on the thread of the
    operation that reports; the handler must cope with any thread.
*/
void setMessageHandler (std::function<void (const juce::String&)> handler);
/** Passes text to the installed message handler, if any. Any thread. */
void showMessage (const juce::String& text);
} // namespace gl::online
