#pragma once

#include "shared/SharedData.h"
#include "library_model/LibraryManager.h"
#include "support/MessageRecorder.h"
#include "support/TestWebServer.h"
#include "style/Style.h"

#include <gtest/gtest.h>

#include <memory>

namespace storetest
{
/** A library whose web client talks to a loopback test server, the look-and-feel installed
    and every user message recorded. */
class StoreFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** Stores text as the answer of the web-service path (query included) with status, as
        the client's worker would, and delivers the change message. */
    void answer (const juce::String& pathAndQuery, const juce::String& text, int status = 200);
    /** The recorded requests to path. */
    std::vector<gltest::RecordedRequest> requestsTo (const std::string& path) const;

    StyleSheet sheet;
    gltest::TestWebServer server;
    std::unique_ptr<LibraryManager> library;
    gltest::MessageRecorder messages;
};

/** Pages over the library of the shared data object (the one every search page uses), whose
    web client talks to a loopback test server; the look-and-feel installed and every user
    message recorded. */
class SharedLibraryFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    API_Adaptor& client() { return library->api; }
    /** Waits until the client has served its queue, then forgets what the server saw and the
        messages shown. */
    void settle();
    /** Stores text as the answer of a web-service path and delivers the change message. */
    void answer (const juce::String& pathAndQuery, const juce::String& text, int status = 200);
    juce::StringArray shown() { return messages.get(); }
    /** The paths the server was asked for, in order. */
    std::vector<std::string> requestPaths() const;

    StyleSheet sheet;
    gltest::TestWebServer server;
    juce::SharedResourcePointer<MySharedData> shared;
    LibraryManager* library = nullptr;

private:
    gltest::MessageRecorder messages;
};
/** The requests server recorded to path. */
std::vector<gltest::RecordedRequest> requestsTo (const gltest::TestWebServer& server,
                                                 const std::string& path);

/** A pack tree as an answer delivers it, from JSON text. */
juce::ValueTree packFromJson (const juce::String& json);
} // namespace storetest
