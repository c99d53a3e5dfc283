#pragma once

#include "globals/DeploymentSettings.h"
#include "online/OnlineSettings.h"
#include "support/MessageLoop.h"
#include "support/TestWebServer.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>

namespace gltest
{
/** A loopback test server that every online address of the process points at, and the
    texts the online code shows to the user.
*/
class OnlineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (auto* key : {gl::online::settingKeys::webService, gl::online::settingKeys::store,
                          gl::online::settingKeys::webSite})
            gl::DeploymentSettings::set (key, server.baseUrl());
        gl::online::setMessageHandler (
            [this] (const juce::String& text)
            {
                std::scoped_lock sl (messageLock);
                messages.add (text);
            });
    }

    void TearDown() override { gl::online::setMessageHandler ({}); }

    juce::StringArray shownMessages()
    {
        std::scoped_lock sl (messageLock);
        return messages;
    }

    static juce::String toString (const std::string& s) { return juce::String::fromUTF8 (s.c_str()); }

    /** The one request the call sent (waiting for a queued one). */
    RecordedRequest sentBy (const std::function<void()>& call, const juce::String& name)
    {
        server.clearRequests();
        call();
        EXPECT_TRUE (runMessageLoopUntil ([&] { return server.requestCount() > 0; }, 8000)) << name;
        runMessageLoop (100);
        auto seen = server.requests();
        EXPECT_EQ (seen.size(), 1u) << name;
        return seen.empty() ? RecordedRequest() : seen.front();
    }

    /** Points the web service at a loopback port where nothing listens. */
    static void useClosedPort (const char* key = gl::online::settingKeys::webService)
    {
        gl::DeploymentSettings::set (key,
                                     "http://127.0.0.1:" + juce::String (TestWebServer::closedPort()) + "/");
    }

    void clearMessages()
    {
        std::scoped_lock sl (messageLock);
        messages.clear();
    }

    TestWebServer server;
    std::mutex messageLock;
    juce::StringArray messages;
};

/** The request's fields sorted by name (a multipart body's order is the HTTP library's). */
inline std::string sortedFields (const RecordedRequest& r)
{
    RecordedRequest copy;
    copy.fields = r.fields;
    std::sort (copy.fields.begin(), copy.fields.end());
    return copy.describeFields();
}

/** Checks method, path and fields (wire order; sorted for a multipart body) of a recorded
    request, and its one file part with its MIME type when filePart is not empty.
*/
inline void expectWireForm (const RecordedRequest& r, const char* method, const char* path,
                            const char* fields, const char* filePart, const char* fileType,
                            const juce::String& name)
{
    EXPECT_EQ (r.method, method) << name;
    EXPECT_EQ (r.path, path) << name;
    const bool multipart = *filePart != 0;
    EXPECT_EQ (multipart ? sortedFields (r) : r.describeFields(), fields) << name;
    if (!multipart)
    {
        EXPECT_TRUE (r.files.empty()) << name;
        return;
    }
    ASSERT_NE (r.file (filePart), nullptr) << name;
    EXPECT_EQ (r.file (filePart)->contentType, fileType) << name;
    EXPECT_EQ (r.files.size(), 1u) << name;
}

/** Counts change messages of one broadcaster (message thread). */
struct ChangeCounter : juce::ChangeListener
{
    explicit ChangeCounter (juce::ChangeBroadcaster& b) : broadcaster (b)
    {
        broadcaster.addChangeListener (this);
    }
    ~ChangeCounter() override { broadcaster.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

    juce::ChangeBroadcaster& broadcaster;
    int count = 0;
};
} // namespace gltest
