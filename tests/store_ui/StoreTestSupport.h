#pragma once

#include "library/model/LibraryManager.h"
#include "support/TestWebServer.h"
#include "ui/style/Style.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace storetest
{
/** A library whose web client talks to a loopback test server, the look-and-feel installed
    and every user message recorded. */
class StoreFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** The messages shown so far. */
    juce::StringArray shown();
    /** Stores text as the answer of the web-service path (query included) with status, as
        the client's worker would, and delivers the change message. */
    void answer (const juce::String& pathAndQuery, const juce::String& text, int status = 200);
    /** The recorded requests to path. */
    std::vector<gltest::RecordedRequest> requestsTo (const std::string& path) const;

    StyleSheet sheet;
    gltest::TestWebServer server;
    std::unique_ptr<LibraryManager> library;

private:
    std::mutex mutex;
    juce::StringArray messages;
};

/** A pack tree as an answer delivers it, from JSON text. */
juce::ValueTree packFromJson (const juce::String& json);
} // namespace storetest
