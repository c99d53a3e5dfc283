#include "globals/DeploymentSettings.h"
#include "online/API_Adaptor.h"
#include "online/OnlineSettings.h"
#include "style/DisplayWindow.h"
#include "style/StyleSheetProvider.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
/** The message window on the desktop titled text, or null. */
DisplayWindow* messageWindowTitled (const juce::String& text)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* w = dynamic_cast<DisplayWindow*> (desktop.getComponent (i)))
            if (w->getName() == text && w->getPeer() != nullptr)
                return w;
    return nullptr;
}
} // namespace

// The message hook as the application installs it at start-up; the online library then fails to
// reach its web service (a closed loopback port) on a worker thread and says so.
TEST (OnlineMessages, AFailedRequestAppearsInAMessageWindow)
{
    StyleSheetProvider::install();

    juce::StreamingSocket probe;
    ASSERT_TRUE (probe.createListener (0, "127.0.0.1"));
    const auto closedPort = probe.getBoundPort();
    probe.close();
    gl::DeploymentSettings::set (gl::online::settingKeys::webService,
                                 "http://127.0.0.1:" + juce::String (closedPort) + "/");
    gl::DeploymentSettings::set (gl::online::settingKeys::allowLoopbackHttp, "1");

    const juce::TemporaryFile preset (".txt");
    ASSERT_TRUE (preset.getFile().replaceWithText ("preset"));
    API_Adaptor client;
    std::thread worker ([&] { client.uploadPreset (juce::ValueTree ("meta"), preset.getFile()); });

    EXPECT_TRUE (
        gltest::runMessageLoopUntil ([] { return messageWindowTitled ("Network Error") != nullptr; }, 10000))
        << "no message window \"Network Error\"";
    worker.join();
    gltest::runMessageLoopUntil ([] { return messageWindowTitled ("Network Error") == nullptr; }, 5000);
    gl::DeploymentSettings::reset();
}
