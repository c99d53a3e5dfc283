/*
 * Gives tests of the user cards a known logged-in user and a local server in place of the web
 * service. The constructor redirects the service and replaces the shared user data, and the
 * destructor puts the saved data back, because that data outlives a single test.
 */
#pragma once

#include "WidgetTestSupport.h"

#include "shared/SharedData.h"
#include "online/API_Adaptor.h"
#include "support/MessageLoop.h"
#include "support/MessageRecorder.h"
#include "support/ProcessorHarness.h"
#include "support/TestWebServer.h"

namespace widgettest
{
/** A test web server with user 12 ("dj@example.com") logged in, and the messages shown. */
class UserCardFixture : public SchemeFixture
{
protected:
    static constexpr int loggedInId = 12;

    UserCardFixture()
    {
        gltest::TestWebServer::allowLoopbackHttp();
        gltest::redirectWebService (server.baseUrl());
        API_Adaptor::uploadingCrash = true;
        // The copy must be taken before the properties are removed, as it is what the destructor
        // restores.
        savedUser = sharedData->userData.createCopy();
        sharedData->userData.removeAllProperties (nullptr);
        sharedData->userData.setProperty ("id", loggedInId, nullptr);
        sharedData->userData.setProperty ("userId", loggedInId, nullptr);
        sharedData->userData.setProperty ("email", "dj@example.com", nullptr);
        // Assigning a ValueTree shares its data, so later changes to sharedData->userData show
        // here too.
        API_Adaptor::userData = sharedData->userData;
    }

    ~UserCardFixture() override
    {
        // Lets messages still under way run while the server and the test user exist.
        gltest::runMessageLoop (20);
        sharedData->userData.copyPropertiesFrom (savedUser, nullptr);
        API_Adaptor::userData = juce::ValueTree ("userData");
    }

    /** The requests the server saw to path. */
    std::vector<gltest::RecordedRequest> requestsTo (const std::string& path) const
    {
        std::vector<gltest::RecordedRequest> found;
        for (const auto& r : server.requests())
            if (r.path == path)
                found.push_back (r);
        return found;
    }

    gltest::TestWebServer server;
    gltest::MessageRecorder messages;
    juce::SharedResourcePointer<MySharedData> sharedData;
    juce::ValueTree savedUser;
};
} // namespace widgettest
