#pragma once

#include "StoreTestSupport.h"

#include "frame/Screen.h"
#include "shared/SharedData.h"
#include "globals/DeploymentSettings.h"
#include "online/OnlineSettings.h"
#include "support/MessageLoop.h"
#include "support/MessageRecorder.h"
#include "support/PictureFiles.h"
#include "support/ProcessorHarness.h"
#include "support/Snapshot.h"
#include "support/TestWebServer.h"
#include "style/Style.h"

#include <gtest/gtest.h>

namespace accounttest
{
/** A picture the server serves for "/pictures/<n>.png". */
inline std::string pngBody (juce::Colour colour)
{
    juce::Image image (juce::Image::RGB, 64, 64, true);
    juce::Graphics (image).fillAll (colour);
    const auto png = gltest::encodedPicture (image, juce::PNGImageFormat());
    return std::string ((const char*)png.getData(), png.getSize());
}

/** The account pages against a loopback server: the shared user data emptied before and after,
    the web clients pointed at it, the look-and-feel installed and every user message recorded. */
class AccountFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&sheet);
        gltest::TestWebServer::allowLoopbackHttp();
        gltest::redirectWebService (server.baseUrl());
        API_Adaptor::userData = shared->userData;
        shared->emptyAccount();
        server.setDefaultReply (gltest::Reply (404, "{}"));
        server.clearRequests();
    }
    void TearDown() override
    {
        for (auto* s : Screen::getOpenScreens())
            delete s;
        gltest::runMessageLoop (30);
        shared->emptyAccount();
        gltest::redirectWebService (server.baseUrl());
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    /** Stores a logged-in account in the shared user data. */
    void logInAs (int id, const juce::String& email)
    {
        shared->userData.setProperty ("email", email, nullptr);
        shared->userData.setProperty ("id", id, nullptr);
    }

    /** The recorded requests to path. */
    std::vector<gltest::RecordedRequest> requestsTo (const std::string& path) const
    {
        return storetest::requestsTo (server, path);
    }

    /** A news answer of count entries whose pictures the server serves. */
    juce::String newsAnswer (int count, const juce::String& action = "Open",
                             const juce::String& actionUrl = "https://example.com/news")
    {
        juce::String entries;
        for (int i = 0; i < count; ++i)
        {
            const auto picture = "/pictures/" + juce::String (i) + ".png";
            server.reply (picture.toStdString(),
                          gltest::Reply (200,
                                         pngBody (juce::Colour::fromHSV ((float)i / 7.0f, 0.7f, 0.9f, 1.0f)),
                                         "image/png"));
            entries << (i > 0 ? "," : "") << "{\"news_image\": \"" << server.baseUrl()
                    << picture.substring (1) << "\", \"headline\": \"Headline " << i
                    << "\", \"body\": \"Body text of entry " << i
                    << ", long enough to wrap onto a second line in the item.\", \"action\": \"" << action
                    << "\", \"action_url\": \"" << actionUrl << "\"}";
        }
        return "[" + entries + "]";
    }

    StyleSheet sheet;
    gltest::TestWebServer server;
    juce::SharedResourcePointer<MySharedData> shared;
    gltest::MessageRecorder messages;
};
} // namespace accounttest
