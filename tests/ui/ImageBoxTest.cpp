/*
 * Loads pictures into an ImageBox from a local test server or a file, and checks what shows, how
 * many requests were made and which files were left on disk. Most tests set an address, run the
 * message loop until loading ends and then inspect the box. Files can land in two places, the
 * cache file named by API_Adaptor and the box's own cacheFolder, and the tests look at both. The
 * server's request count tells a fetched picture from one found locally.
 */
#include "WidgetTestSupport.h"

#include "globals/globals.h"
#include "support/MessageLoop.h"
#include "support/ProcessorHarness.h"
#include "support/Snapshot.h"
#include "support/TestWebServer.h"
#include "ui/ImageBox.h"

#include <string>

using namespace widgettest;

namespace
{
/** A 100 x 100 picture, red on the left half and blue on the right. */
juce::Image halvesPicture()
{
    juce::Image image (juce::Image::ARGB, 100, 100, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::red);
    g.setColour (juce::Colours::blue);
    g.fillRect (50, 0, 50, 100);
    return image;
}

std::string pngBytes (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    // The length is passed because PNG data contains zero bytes. Built from the pointer alone, the
    // string would end right after the eight-byte signature.
    return out.toString().isEmpty() ? std::string()
                                    : std::string ((const char*)out.getData(), out.getDataSize());
}

class ImageBoxTest : public SchemeFixture
{
protected:
    ImageBoxTest()
    {
        gltest::TestWebServer::allowLoopbackHttp();
        gltest::redirectWebService (server.baseUrl());
        // Cleared before and after each test, so that a picture downloaded by one test is not
        // found locally by the next.
        downloadDirectory.getChildFile ("imagebox").deleteRecursively();
        server.reply ("/imagebox/pic.png", gltest::Reply (200, pngBytes (halvesPicture()), "image/png"));
        // The same picture as pic.png, so the tests tell the two apart by address and not by
        // pixels.
        server.reply ("/imagebox/slow.png",
                      gltest::Reply (200, pngBytes (halvesPicture()), "image/png", 400));
        // This and text.png answer with status 200, so only the content shows that there is no
        // picture.
        server.reply ("/imagebox/empty.png", gltest::Reply (200, "", "image/png"));
        server.reply ("/imagebox/text.png", gltest::Reply (200, "not a picture at all", "image/png"));
    }

    ~ImageBoxTest() override
    {
        downloadDirectory.getChildFile ("imagebox").deleteRecursively();
        scratch.deleteRecursively();
    }

    juce::String address (const char* name) { return server.baseUrl() + "imagebox/" + name; }

    /** Runs the message loop until box has finished its request. */
    bool settle (ImageBox& box)
    {
        // Needs at least one request, so it suits only boxes that fetch: with a local copy and no
        // earlier request it would wait out the limit and return false. After success the loop
        // runs a little longer, and the comma makes that part true whatever the call returns.
        return gltest::runMessageLoopUntil ([&] { return !box.isLoading() && server.requestCount() > 0; },
                                            5000) &&
               (gltest::runMessageLoop (50), true);
    }

    gltest::TestWebServer server;
    /** This run's own folder, so that runs side by side never share a cache. */
    juce::File scratch = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getNonexistentChildFile ("gl_imagebox", "");
    // Only a path at this point. Tests that need the folder on disk beforehand create it
    // themselves.
    juce::File cacheFolder = scratch.getChildFile ("gl_imagebox_cache");
};
} // namespace

TEST_F (ImageBoxTest, FetchedPictureShowsAndIsFoundLocallyByTheNextBox)
{
    ImageBox box;
    box.setSize (400, 100);
    box.cacheFolder = cacheFolder;
    box.setImageURL (address ("pic.png"));
    EXPECT_TRUE (box.isLoading());
    gltest::saveSnapshot (box, "image_box_loading");
    // Repeated while the first request is still open, since the message loop has not yet been run
    // to the end of loading.
    box.setImageURL (address ("pic.png"));
    ASSERT_TRUE (settle (box));
    EXPECT_EQ (server.requestCount(), 1u) << "the same address twice loads once";
    ASSERT_TRUE (box.picture.isValid());
    EXPECT_EQ (box.picture.getWidth(), 100);
    EXPECT_TRUE (API_Adaptor::getImageCacheFile (juce::URL (address ("pic.png"))).existsAsFile());
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (cacheFolder.getChildFile ("imagebox/pic.png")).isValid());

    // This box is given no cacheFolder, so it has to find the picture without knowing the first
    // box's folder. It must do so within setImageURL, before the message loop runs.
    ImageBox second;
    second.setImageURL (address ("pic.png"));
    EXPECT_FALSE (second.isLoading());
    EXPECT_TRUE (second.picture.isValid());
    // Gives a request that was started by mistake time to reach the server before the count is
    // read.
    gltest::runMessageLoop (50);
    EXPECT_EQ (server.requestCount(), 1u) << "the local copy is used without a request";
}

TEST_F (ImageBoxTest, CallDuringARequestIsIgnored)
{
    ImageBox box;
    box.setImageURL (address ("slow.png"));
    box.setImageURL (address ("pic.png"));
    // The second call neither replaces the address nor waits its turn: the count below stays at
    // one after loading ends.
    EXPECT_EQ (box.url, address ("slow.png"));
    ASSERT_TRUE (settle (box));
    EXPECT_EQ (server.requestCount(), 1u);
}

TEST_F (ImageBoxTest, EmptyOrNonImageAnswersLeaveTheBoxBlankAndWriteNothing)
{
    for (const auto* name : {"empty.png", "text.png"})
    {
        // Without this, the request for empty.png would already meet settle's condition when
        // text.png is tried.
        server.clearRequests();
        ImageBox box;
        box.setSize (100, 100);
        box.cacheFolder = cacheFolder;
        box.setImageURL (address (name));
        ASSERT_TRUE (settle (box)) << name;
        EXPECT_FALSE (box.picture.isValid()) << name;
        EXPECT_FALSE (box.isLoading()) << name << ": fetchable again";
        EXPECT_FALSE (cacheFolder.getChildFile ("imagebox").getChildFile (name).exists()) << name;
        EXPECT_FALSE (API_Adaptor::getImageCacheFile (juce::URL (address (name))).exists()) << name;
        EXPECT_EQ (ImageBox::findLocalCopy (juce::URL (address (name))), juce::File()) << name;
    }

    // An empty local copy counts as missing.
    const auto local = API_Adaptor::getImageCacheFile (juce::URL (address ("pic.png")));
    ASSERT_TRUE (local.getParentDirectory().createDirectory());
    ASSERT_TRUE (local.replaceWithText (""));
    EXPECT_EQ (ImageBox::findLocalCopy (juce::URL (address ("pic.png"))), juce::File());
}

TEST_F (ImageBoxTest, FillModesPlaceThePicture)
{
    const auto file = cacheFolder.getChildFile ("halves.png");
    ASSERT_TRUE (cacheFolder.createDirectory());
    {
        // The stream opens an existing file at its end, so it is rewound and truncated before
        // writing. The block closes it before the box reads the file.
        juce::FileOutputStream out (file);
        out.setPosition (0);
        out.truncate();
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (halvesPicture(), out));
    }
    ImageBox box;
    box.setSize (400, 100);
    // A file path loads within the call, so the picture is checked without running the message
    // loop.
    box.setImageURL (file.getFullPathName());
    ASSERT_TRUE (box.picture.isValid());
    EXPECT_EQ (server.requestCount(), 0u);

    struct Case
    {
        int mode;
        juce::Point<int> redAt, blueAt;
        const char* name;
    };
    // In the 400 x 100 box the fourth tile spans x = 300 to 399 and turns blue at 350. Cover
    // scales the picture to 400 x 400 and stretching makes it 400 x 100, so in both the colours
    // meet at x = 200, between the probes at 150 and 250.
    const Case cases[] = {{ImageBox::tiledFill, {325, 50}, {375, 50}, "tiled: the fourth copy"},
                          {ImageBox::tiledFill, {25, 50}, {75, 50}, "tiled: the first copy"},
                          {ImageBox::coverFill, {150, 50}, {250, 50}, "cover: scaled by 4 and centred"},
                          {ImageBox::stretchedFill, {150, 10}, {250, 90}, "stretched to the box"}};
    for (const auto& c : cases)
    {
        box.fillMode = c.mode;
        const auto image = gltest::saveSnapshot (box, "image_box_mode_" + juce::String (c.mode));
        EXPECT_EQ (image.getPixelAt (c.redAt.x, c.redAt.y).getRed(), 255) << c.name;
        EXPECT_EQ (image.getPixelAt (c.blueAt.x, c.blueAt.y).getBlue(), 255) << c.name;
    }
}

TEST_F (ImageBoxTest, AnAnswerWhosePathLeavesTheCacheFolderWritesAndDeletesNothing)
{
    // Any path without a reply of its own gets a valid picture, so the box does receive something
    // it could store.
    server.setDefaultReply (gltest::Reply (200, pngBytes (halvesPicture()), "image/png"));
    const auto outside = cacheFolder.getSiblingFile ("gl_imagebox_escape.png");
    ASSERT_TRUE (cacheFolder.createDirectory());
    ASSERT_TRUE (outside.replaceWithText ("keep"));

    ImageBox box;
    box.cacheFolder = cacheFolder;
    box.setImageURL (server.baseUrl() + "imagebox/../../../gl_imagebox_escape.png");
    // The result of the wait is not checked here. If loading timed out, the picture check below
    // would fail.
    gltest::runMessageLoopUntil ([&] { return !box.isLoading(); }, 5000);
    gltest::runMessageLoop (50);
    EXPECT_TRUE (box.picture.isValid()) << "the answer arrived and shows";
    // A missing file reads as an empty string, so this one comparison notices both overwriting and
    // deletion.
    EXPECT_EQ (outside.loadFileAsString(), "keep");
    juce::Array<juce::File> written;
    // The search is recursive, so a file in a subfolder such as imagebox counts too.
    cacheFolder.findChildFiles (written, juce::File::findFiles, true);
    EXPECT_TRUE (written.isEmpty()) << written[0].getFullPathName();
    outside.deleteFile();
}
