/*
 * Sets up and clears away the two store fixtures. Each SetUp points the web service at the
 * loopback server and waits until the library is loaded. answer() bypasses the network: it puts a
 * reply straight into the client and notifies the listeners. StoreFixture builds a library of its
 * own for each test, while SharedLibraryFixture borrows the shared one and so has to let it settle
 * before the next test.
 */
#include "StoreTestSupport.h"

#include "globals/globals.h"
#include "online/JsonToJuceReader.h"
#include "online/OnlineSettings.h"
#include "support/MessageLoop.h"
#include "support/ProcessorHarness.h"

namespace storetest
{
void StoreFixture::SetUp()
{
    juce::LookAndFeel::setDefaultLookAndFeel (&sheet);
    gltest::TestWebServer::allowLoopbackHttp();
    // Redirected before the library is built, so that what it requests while loading goes to the
    // loopback server.
    gltest::redirectWebService (server.baseUrl());
    appDir.deleteRecursively();
    API_Adaptor::userData.removeAllProperties (nullptr);
    API_Adaptor::userData.removeAllChildren (nullptr);
    library = std::make_unique<LibraryManager>();
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return library->isLoaded(); }));
    // Messages still queued after loading run here, so that requests they cause are forgotten by
    // the next line.
    gltest::runMessageLoop (20);
    server.clearRequests();
}

void StoreFixture::TearDown()
{
    library.reset();
    API_Adaptor::userData.removeAllProperties (nullptr);
    API_Adaptor::userData.removeAllChildren (nullptr);
    // The sheet is a member and dies with the fixture, so the global default must let go of it
    // first.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void StoreFixture::answer (const juce::String& pathAndQuery, const juce::String& text, int status)
{
    library->api.saveResponse (juce::URL (server.baseUrl() + pathAndQuery), text, status);
    // Being synchronous, the listeners have run by the time answer() returns.
    library->api.sendSynchronousChangeMessage();
}

std::vector<gltest::RecordedRequest> StoreFixture::requestsTo (const std::string& path) const
{
    return storetest::requestsTo (server, path);
}

std::vector<gltest::RecordedRequest> requestsTo (const gltest::TestWebServer& server, const std::string& path)
{
    std::vector<gltest::RecordedRequest> found;
    for (const auto& r : server.requests())
        if (r.path == path)
            found.push_back (r);
    return found;
}

void SharedLibraryFixture::SetUp()
{
    juce::LookAndFeel::setDefaultLookAndFeel (&sheet);
    gltest::TestWebServer::allowLoopbackHttp();
    gltest::redirectWebService (server.baseUrl());
    API_Adaptor::userData.removeAllProperties (nullptr);
    library = shared->getLibrary();
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return library->isLoaded(); }));
    // The shared library can carry its state from one test to the next, so the last search is
    // reset.
    library->api.currentSearch = {};
}

void SharedLibraryFixture::TearDown()
{
    settle();
    API_Adaptor::userData.removeAllProperties (nullptr);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void SharedLibraryFixture::settle()
{
    // An empty queue is not enough, as the worker may still be busy with the request it took last.
    gltest::runMessageLoopUntil ([&] { return !client().isThreadRunning() && client().requests.isEmpty(); });
    gltest::runMessageLoop (60);
    server.clearRequests();
    messages.clear();
}

void SharedLibraryFixture::answer (const juce::String& pathAndQuery, const juce::String& text, int status)
{
    client().saveResponse (juce::URL (server.baseUrl() + pathAndQuery), text, status);
    client().sendSynchronousChangeMessage();
}

std::vector<std::string> SharedLibraryFixture::requestPaths() const
{
    std::vector<std::string> paths;
    for (const auto& r : server.requests())
        paths.push_back (r.path);
    return paths;
}

juce::ValueTree packFromJson (const juce::String& json)
{
    juce::ValueTree tree{"pack"};
    JsonToJuceReader().ReadJsonSynchronous (json, tree);
    return tree;
}
} // namespace storetest
