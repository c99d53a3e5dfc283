#pragma once

#include "globals/DeploymentSettings.h"
#include "online/OnlineSettings.h"
#include "support/TestWebServer.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <mutex>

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

    TestWebServer server;
    std::mutex messageLock;
    juce::StringArray messages;
};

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
