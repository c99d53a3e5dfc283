/*
 * Tests the picture box of a user card against the local server: which picture it asks for, which
 * answers it accepts, and how a chosen file is cropped, stored and uploaded. Creating a box
 * already sends a request for the logged-in user, so tests let it settle and then clear the
 * recorded requests before the step they examine. Uploads run in the background, so their outcome
 * is read from the recorded messages after running the message loop.
 */
#include "UserCardTestSupport.h"

#include "globals/globals.h"
#include "online/OnlineSettings.h"
#include "support/PictureFiles.h"
#include "support/TimerTicks.h"
#include "ui/UserImageBox.h"

using namespace widgettest;

namespace
{
constexpr const char* profileImagePath = "/registration/get_profile_image/";
constexpr const char* producerImagePath = "/store/producer/get_producer_image/";
constexpr const char* uploadPath = "/registration/upload_profile_image/";

std::string asString (const juce::MemoryBlock& block)
{
    // The explicit size keeps the zero bytes that picture data contains; a plain C string would
    // end at the first one.
    return std::string ((const char*)block.getData(), block.getSize());
}

class UserImageBoxTest : public UserCardFixture
{
protected:
    UserImageBoxTest()
    {
        // Producer pictures are asked for below the store address, which is a setting of its own
        // and has to point at the test server as well.
        gl::DeploymentSettings::set (gl::online::settingKeys::store, server.baseUrl() + "store/");
        oldPictureFile = settingsDir.getChildFile ("Profile Image.jpeg");
        // A picture left by an earlier run must not be there when a box is created.
        oldPictureFile.deleteFile();
    }
    ~UserImageBoxTest() override
    {
        oldPictureFile.deleteFile();
        scratch.deleteRecursively();
    }

    /** Writes data into a file called name in this test's folder. */
    juce::File fileHolding (const juce::String& name, const juce::MemoryBlock& data)
    {
        const auto file = scratch.getChildFile (name);
        // The scratch folder does not exist until the first file is written.
        file.getParentDirectory().createDirectory();
        file.replaceWithData (data.getData(), data.getSize());
        return file;
    }

    /** Waits until the box's client has served everything queued and its answer arrived. */
    static void settle (UserImageBox& box)
    {
        // The result of the wait is dropped: if the client still runs after 5 seconds, the
        // caller's own expectations have to show it.
        gltest::runMessageLoopUntil ([&] { return !box.webClient.isThreadRunning(); }, 5000);
        gltest::runMessageLoop (50);
    }

    juce::File oldPictureFile;
    // A name not yet in use keeps this test apart from leftovers and from other runs, so the
    // destructor can delete the whole folder.
    juce::File scratch = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getNonexistentChildFile ("gl_userimage", "");
};
} // namespace

TEST_F (UserImageBoxTest, ShowingAnotherPersonClearsThePictureAndAsksForItOnce)
{
    UserImageBox box;
    settle (box);
    ASSERT_EQ (requestsTo (profileImagePath).size(), 1u);
    EXPECT_EQ (requestsTo (profileImagePath)[0].field ("user_id"), "12");

    struct Case
    {
        bool producer;
        int id;
        const char* expectedPath; // null: nothing asked
        juce::Colour pixelAfterwards;
        const char* name;
    };
    // The rows share one box and build on each other, so their order matters: "producer 7 again"
    // needs the row before it, and "user 7 after producer 7" shows that an equal number does not
    // make the same person.
    const Case cases[] = {
        {false, 12, nullptr, juce::Colours::red, "the user shown already"},
        {true, 7, producerImagePath, juce::Colours::transparentBlack, "producer 7"},
        {true, 7, nullptr, juce::Colours::red, "producer 7 again"},
        {false, 7, profileImagePath, juce::Colours::grey, "user 7 after producer 7"},
        {false, -1, nullptr, juce::Colours::grey, "nobody"},
    };
    for (const auto& c : cases)
    {
        server.clearRequests();
        // A red picture marks the state before the call. If red remains, the picture was left
        // alone; another colour shows that it was cleared or replaced.
        box.picture = juce::Image (juce::Image::ARGB, 4, 4, true);
        box.picture.clear (box.picture.getBounds(), juce::Colours::red);
        c.producer ? box.setProducerId (c.id) : box.setUserId (c.id);
        // Checked before the box settles, so the old picture must go at the call itself and not
        // when an answer comes.
        EXPECT_EQ (box.picture.getPixelAt (1, 1), c.pixelAfterwards) << c.name;
        EXPECT_EQ (box.userId, c.id) << c.name;
        settle (box);

        const auto requests = server.requests();
        ASSERT_EQ (requests.size(), c.expectedPath == nullptr ? 0u : 1u) << c.name;
        if (c.expectedPath != nullptr)
        {
            EXPECT_EQ (requests[0].path, c.expectedPath) << c.name;
            // The two services name the number differently: producers are asked for by "id", users
            // by "user_id".
            EXPECT_EQ (requests[0].field (c.producer ? "id" : "user_id"), std::to_string (c.id)) << c.name;
        }
    }
}

TEST_F (UserImageBoxTest, PictureAnswersBeyondTheSizeBoundLeaveTheQuestionMark)
{
    struct Case
    {
        juce::MemoryBlock answer;
        int expectedWidth; // 0: no picture
        const char* name;
    };
    // The second answer is a header that only claims its size. Decoded at 4 bytes a pixel, 30000 x
    // 30000 would need 3.6 GB, so the size has to be refused before decoding.
    const Case cases[] = {
        {gltest::encodedPicture (gltest::thirdsPicture (30, 20), juce::PNGImageFormat()), 30, "small PNG"},
        {gltest::pngHeaderAnnouncing (30000, 30000), 0, "PNG announcing 30000 x 30000"},
    };
    for (const auto& c : cases)
    {
        // The reply must be in place before the box exists, because creating the box sends the
        // request.
        server.reply (profileImagePath, gltest::Reply (200, asString (c.answer), "image/png"));
        UserImageBox box;
        settle (box);
        EXPECT_EQ (box.picture.isValid() ? box.picture.getWidth() : 0, c.expectedWidth) << c.name;
    }
}

TEST_F (UserImageBoxTest, ChosenPictureBecomesItsMiddleSquareStoredAndUploaded)
{
    UserImageBox box;
    settle (box);
    // Drops the request made on creation, leaving the upload to be counted alone.
    server.clearRequests();
    server.reply (uploadPath, gltest::Reply (200, "{}"));

    box.takeChosenPicture (fileHolding (
        "wide.png", gltest::encodedPicture (gltest::thirdsPicture (300, 200), juce::PNGImageFormat())));
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return !box.isUploading(); }, 10000));

    // The middle 200 x 200 of red 0-99, green 100-199 and blue 200-299: a red quarter, a green
    // half and a blue quarter.
    ASSERT_EQ (box.picture.getBounds(), juce::Rectangle<int> (0, 0, 80, 80));
    // The square is scaled from 200 to 80 pixels, so the red quarter covers columns 0 to 19, green
    // 20 to 59 and blue 60 to 79. Columns 8, 40 and 72 lie well inside their stripes, where
    // blending at the borders does not reach.
    EXPECT_GT (box.picture.getPixelAt (8, 40).getRed(), 200);
    EXPECT_GT (box.picture.getPixelAt (40, 40).getGreen(), 100);
    EXPECT_GT (box.picture.getPixelAt (72, 40).getBlue(), 200);

    const auto stored = juce::ImageFileFormat::loadFrom (box.pictureFile);
    EXPECT_EQ (stored.getBounds(), juce::Rectangle<int> (0, 0, 80, 80));
    const auto uploads = requestsTo (uploadPath);
    ASSERT_EQ (uploads.size(), 1u);
    // The checks below use the pointer, so a missing file part has to end the test here.
    ASSERT_NE (uploads[0].file ("profile_image"), nullptr);
    EXPECT_EQ (uploads[0].file ("profile_image")->contentType, "image/jpeg");
    // Equal sizes tie the upload to the stored 80 x 80 file; the chosen PNG is not what is sent.
    EXPECT_EQ (uploads[0].file ("profile_image")->content.size(), (size_t)box.pictureFile.getSize());
    EXPECT_EQ (uploads[0].field ("user_email"), "dj@example.com");
    EXPECT_EQ (messages.get(), juce::StringArray ("Profile Updated"));
}

TEST_F (UserImageBoxTest, AnUploadWaitsInTheBackgroundAndItsOutcomeOutlivesTheBox)
{
    const auto chosen = fileHolding (
        "pic.png", gltest::encodedPicture (gltest::thirdsPicture (40, 40), juce::PNGImageFormat()));
    server.reply (uploadPath, {200, R"({"errorMessage":"Too big"})", "application/json", 1500});
    for (const bool boxStays : {true, false})
    {
        const char* name = boxStays ? "box stays" : "box gone before the answer";
        auto box = std::make_unique<UserImageBox>();
        settle (*box);
        // Clearing requests and messages in each round keeps the first round's error report and
        // message from satisfying the second.
        server.clearRequests();
        messages.clear();
        // Starts counting before the picture is taken, so a call that blocked until the answer
        // would leave too few ticks.
        gltest::TimerTicks ticks;
        box->takeChosenPicture (chosen);
        EXPECT_TRUE (box->isUploading()) << name;
        EXPECT_TRUE (messages.get().isEmpty()) << name << ": nothing before the answer";
        // With the box destroyed during the upload, the message and the error report must still
        // come, so neither may depend on the box.
        if (!boxStays)
            box.reset();

        ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return !messages.get().isEmpty(); }, 20000)) << name;
        EXPECT_GE (ticks.count, 20) << name << ": the message loop ran while the service answered";
        EXPECT_EQ (messages.get(), juce::StringArray ("Too big")) << name;
        ASSERT_TRUE (
            gltest::runMessageLoopUntil ([&] { return !requestsTo ("/send_error_email/").empty(); }, 5000))
            << name << ": the refusal is reported";
        EXPECT_EQ (requestsTo ("/send_error_email/")[0].field ("message"), "connection error Too big")
            << name;
        // In the second round there is no box left to ask.
        if (box != nullptr)
        {
            EXPECT_FALSE (box->isUploading()) << name;
        }
    }
}

TEST_F (UserImageBoxTest, UnusableChoicesKeepTheOldPictureAndSendNothing)
{
    auto paddedPng = gltest::encodedPicture (gltest::thirdsPicture (30, 20), juce::PNGImageFormat());
    // The added bytes are zero and follow a complete picture, so the size of the file is what sets
    // this row apart from a usable PNG.
    paddedPng.setSize ((size_t)(21 * 1024 * 1024), true);
    struct Case
    {
        juce::File chosen;
        const char* shown;
        const char* name;
    };
    // Cancelling and a wrong extension pass silently, while a file with the right extension that
    // cannot be used shows a message. The .bmp file holds a valid PNG, so its name alone decides.
    const Case cases[] = {
        {{}, nullptr, "cancelled"},
        {fileHolding ("x.bmp",
                      gltest::encodedPicture (gltest::thirdsPicture (30, 20), juce::PNGImageFormat())),
         nullptr, "another extension"},
        {fileHolding ("x.png", juce::MemoryBlock ("garbage garbage", 15)), "Picture Not Readable", "garbage"},
        {fileHolding ("big.png", paddedPng), "Picture Not Readable", "a 21 MB file"},
        {fileHolding ("huge.png", gltest::pngHeaderAnnouncing (30000, 30000)), "Picture Not Readable",
         "a PNG announcing 30000 x 30000"},
    };
    UserImageBox box;
    settle (box);
    for (const auto& c : cases)
    {
        // The text and the 3-pixel picture are markers that no accepted choice would leave behind,
        // since an accepted one is stored and shown as 80 x 80.
        box.pictureFile.replaceWithText ("old picture");
        box.picture = juce::Image (juce::Image::ARGB, 3, 3, true);
        server.clearRequests();
        messages.clear();

        // Nothing is waited for afterwards, so the refusal and its message must happen within this
        // call.
        box.takeChosenPicture (c.chosen);

        EXPECT_EQ (box.picture.getWidth(), 3) << c.name;
        EXPECT_EQ (box.pictureFile.loadFileAsString(), "old picture") << c.name;
        EXPECT_EQ (server.requestCount(), 0u) << c.name;
        EXPECT_EQ (messages.get(), c.shown == nullptr ? juce::StringArray() : juce::StringArray (c.shown))
            << c.name;
    }
}

TEST_F (UserImageBoxTest, UploadOutcomesAreShown)
{
    struct Case
    {
        gltest::Reply reply;
        bool closedPort;
        const char* shown;
        const char* reported; // the error report's message, or null for none
        const char* name;
    };
    // An empty answer counts as success. Answers with status 200 that carry an error or are not
    // JSON are reported to the service as well as shown; a failed status or connection is only
    // shown.
    const Case cases[] = {
        {gltest::Reply (200, ""), false, "Profile Updated", nullptr, "empty answer"},
        {gltest::Reply (200, R"({"errorMessage":"Too big"})"), false, "Too big", "connection error Too big",
         "error message"},
        {gltest::Reply (200, "<html>"), false, "connection error", "connection error trying to upload preset",
         "not JSON"},
        {gltest::Reply (500, "{}"), false, "Network Error", nullptr, "server error"},
        {gltest::Reply (200, "{}"), true, "Network Error", nullptr, "closed port"},
    };
    const auto chosen = fileHolding (
        "pic.png", gltest::encodedPicture (gltest::thirdsPicture (40, 40), juce::PNGImageFormat()));
    for (const auto& c : cases)
    {
        UserImageBox box;
        settle (box);
        server.reply (uploadPath, c.reply);
        server.clearRequests();
        messages.clear();
        // Redirected only after the box has settled, so its first request still reaches the test
        // server and just the upload meets the closed port.
        if (c.closedPort)
            gltest::redirectWebService (
                "http://127.0.0.1:" + juce::String (gltest::TestWebServer::closedPort()) + "/");

        box.takeChosenPicture (chosen);
        // The address was taken at the click; the answer comes later.
        gltest::redirectWebService (server.baseUrl());
        ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return !box.isUploading(); }, 10000)) << c.name;
        EXPECT_EQ (messages.get(), juce::StringArray (c.shown)) << c.name;
        // An expected report is waited for until it arrives. When none is expected, 100 ms give an
        // unwanted one time to appear before the count is taken.
        if (c.reported != nullptr)
            gltest::runMessageLoopUntil ([&] { return !requestsTo ("/send_error_email/").empty(); }, 5000);
        else
            gltest::runMessageLoop (100);
        const auto reports = requestsTo ("/send_error_email/");
        ASSERT_EQ (reports.size(), c.reported == nullptr ? 0u : 1u) << c.name;
        if (c.reported != nullptr)
        {
            EXPECT_EQ (reports[0].field ("message"), c.reported) << c.name;
        }
    }
}
