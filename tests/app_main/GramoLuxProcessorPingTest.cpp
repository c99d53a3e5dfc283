// A process of its own: the usage ping goes out once per process.
#include "frame/AP_Editor.h"
#include "app_main/GramoLuxProcessor.h"
#include "core/PresetFiles.h"
#include "globals/DeploymentSettings.h"
#include "online/OnlineSettings.h"
#include "support/EditorHarness.h"

namespace
{
using namespace gltest;

// Rescans the recorded requests on each call, which lets it serve as the condition of a wait.
std::vector<RecordedRequest> pings (const TestWebServer& server)
{
    std::vector<RecordedRequest> found;
    for (const auto& r : server.requests())
        if (r.path == "/usage/start_session/")
            found.push_back (r);
    return found;
}
} // namespace

TEST_F (EditorTest, TwoEditorsInOneProcessSendOneUsagePing)
{
    gl::DeploymentSettings::set ("editorOpenGL", "0");
    gl::DeploymentSettings::set (gl::online::settingKeys::crashReportOS, "Test OS ");
    clock.shared->userData.setProperty ("email", "dj@example.com", nullptr);
    const auto settings = mapsDir.getChildFile (gl::presets::legalName ("Gramo Lux"));
    settings.deleteFile();
    {
        GramoLuxProcessor processor;
        processor.autoLoadDefaultProgram = false;
        // Each editor is destroyed before the next is created, so the second one finds the ping
        // already used up by the first.
        for (int i = 0; i < 2; ++i)
            std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditor()).reset();
        ASSERT_TRUE (runMessageLoopUntil ([this] { return !pings (server).empty(); }));
        // The wait ends at the first ping; another half second gives a surplus one time to arrive.
        runMessageLoop (500);
    }
    settings.deleteFile();
    // The shared data outlives this processor, so what the test put there is taken out again.
    clock.shared->userData.removeAllChildren (nullptr);
    clock.shared->userData.removeProperty ("email", nullptr);
    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);

    const auto sent = pings (server);
    // Fatal, because front() on an empty vector is undefined.
    ASSERT_EQ (sent.size(), 1u);
    const auto& ping = sent.front();
    EXPECT_EQ (ping.method, "GET");

    const auto host = juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFileName();
    const auto region = juce::SystemStats::getUserRegion() + " " + juce::SystemStats::getUserLanguage();
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"user_email", "dj@example.com"},
        {"product_name", "Gramo Lux"},
        {"version", "7.28"},
        {"OS", gl::online::crashReportOS().toStdString()},
        {"host", host.toStdString()},
        {"region", region.toStdString()},
    };
    // Comparing the vectors checks the order of the fields as well as their contents.
    EXPECT_EQ (ping.fields, expected);
    // With a start position of 0, rfind only matches at the beginning, so this is a prefix test.
    EXPECT_EQ (ping.fields[3].second.rfind ("Test OS ", 0), 0u) << "the crash report's OS setting";
    EXPECT_EQ (host, "gl_app_ping_test");
}
