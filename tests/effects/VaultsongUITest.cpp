/*
 * Checks the reverb's editor by opening it on a processor owned by the fixture, then clicking,
 * importing, painting and answering its web requests. What follows a click, a raised flag or a
 * download arrives through the message loop, so the tests run that loop before they look at
 * visibility, the thumbnail or the processor's metaTree. The user's email, the staff list and the
 * debug flag are shared state: the fixture sets them to known values and resets them afterwards.
 * Tests that need a staff user arrange that before they open the editor.
 */
#include "effects/VaultsongUI.h"

#include "globals/DeploymentSettings.h"
#include "globals/globals.h"
#include "online/OnlineSettings.h"
#include "support/AudioFiles.h"
#include "support/EditorHarness.h"
#include "support/MessageRecorder.h"
#include "ui/WidgetTestSupport.h"

#include <filesystem>

using namespace gltest;

namespace
{
class VaultsongUITest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        server.reply ("/presets/download_preset/", Reply (404, ""));
        // Kept as a var so that a missing email, which reads as void, can be told from an empty
        // one. TearDown then removes the property instead of writing a value that was not there.
        previousEmail = shared->userData.getProperty ("email");
        shared->userData.setProperty ("email", "staff@example.com", nullptr);
        // An empty staff list makes the user an ordinary one until a test puts them on it.
        gl::DeploymentSettings::set ("staffEmails", "");
        shared->debugFlag = false;
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("vaultsong-ui-" + juce::String::toHexString (juce::Random().nextInt64()));
        folder.createDirectory();
        // Ownership passes to p under the derived type, which the tests need to reach the reverb's
        // own members.
        p = std::unique_ptr<VaultsongProcessor> (
            dynamic_cast<VaultsongProcessor*> (prepared (vaultsongType).release()));
        ASSERT_NE (p, nullptr);
    }
    void TearDown() override
    {
        // The processor goes first, while the shared data and the folders are still as they were
        // during the test.
        p.reset();
        if (previousEmail.isVoid())
            shared->userData.removeProperty ("email", nullptr);
        else
            shared->userData.setProperty ("email", previousEmail, nullptr);
        gl::DeploymentSettings::set ("staffEmails", "");
        shared->debugFlag = false;
        folder.deleteRecursively();
        pictures().deleteRecursively();
        EditorTest::TearDown();
    }

    void makeStaff (bool debugView)
    {
        // Staff status comes from finding the user's own email on the list. Tests call this before
        // opening the editor, which creates its staff parts from it.
        gl::DeploymentSettings::set ("staffEmails", shared->getEmail());
        shared->debugFlag = debugView;
    }

    /** A one-tap IR file in the test folder. */
    juce::File writeIR (const juce::String& name)
    {
        juce::AudioBuffer<float> ir (1, 16);
        ir.clear();
        ir.setSample (0, 0, 1.0f);
        const auto f = folder.getChildFile (name);
        EXPECT_TRUE (writeWav (f, ir, rate)) << name;
        return f;
    }

    /** A PNG picture width pixels wide. */
    static void writePicture (const juce::File& f, int width)
    {
        // A FileOutputStream makes no folders and opens an existing file at its end. So the folder
        // is created first, and the position and length are reset; otherwise the new picture would
        // be appended to the old one. The tests use the width as a label that tells pictures
        // apart.
        f.getParentDirectory().createDirectory();
        juce::Image picture (juce::Image::RGB, width, 4, true);
        juce::PNGImageFormat png;
        juce::FileOutputStream out (f);
        out.setPosition (0);
        out.truncate();
        ASSERT_TRUE (png.writeImageToStream (picture, out)) << f.getFullPathName();
    }
    static juce::File pictures() { return mediaDirectory.getChildFile ("30").getChildFile ("Vaultsong"); }

    /** The client's stored clip answer becomes text. */
    static void answerClipInfo (VaultsongUI& ui, const juce::String& text)
    {
        // Files the answer under the address of clip 0, the one asked for by a preset without an
        // asset, and applies it at once. The thumbnail rules can then be tested without a round
        // trip to the server; the address has to match the one that is looked up.
        ui.webClient.saveResponse (
            gl::online::webServiceURL ("audioclip/get_audio_info/").withParameter ("id", "0"), text, 200);
        ui.applyClipInfo();
    }

    size_t requestsTo (const std::string& path) const
    {
        // Counts by path, because opening an editor sends a request of its own that would blur a
        // total.
        size_t n = 0;
        for (const auto& r : server.requests())
            n += r.path == path ? 1u : 0u;
        return n;
    }

    juce::SharedResourcePointer<MySharedData> shared;
    MessageRecorder messages;
    juce::File folder;
    juce::var previousEmail;
    std::unique_ptr<VaultsongProcessor> p;
};
} // namespace

TEST_F (VaultsongUITest, ANewEditorShowsTheThumbnailAndTheTogglesWhichRevealTheirParts)
{
    auto ui = openEditor<VaultsongUI> (*p);
    ASSERT_NE (ui, nullptr);
    EXPECT_EQ (ui->getBounds(), juce::Rectangle<int> (0, 0, 920, 460));
    EXPECT_EQ (ui->browser, nullptr) << "no store pages installed";

    // The thumbnail is recognised by its address and the rest by name. Both toggles answer to
    // "controls", hence the repeated word in the expected text, which also fixes the order of the
    // children.
    juce::StringArray shown;
    for (auto* child : ui->getChildren())
        if (child->isVisible())
            shown.add (child == &ui->thumbnail ? "thumbnail" : child->getName());
    EXPECT_EQ (shown.joinIntoString (","), "thumbnail,controls,controls");

    // triggerClick only posts the click, so the message loop has to run before its effect can be
    // seen. The second click must hide the button again.
    ui->browserToggle.triggerClick();
    runMessageLoop (20);
    EXPECT_TRUE (ui->loadButton.isVisible());
    EXPECT_EQ (ui->loadButton.getBounds(), juce::Rectangle<int> (644, 4, 20, 20));
    ui->browserToggle.triggerClick();
    runMessageLoop (20);
    EXPECT_FALSE (ui->loadButton.isVisible());

    ui->controlsToggle.triggerClick();
    runMessageLoop (20);
    EXPECT_TRUE (ui->paramPanel.isVisible());
    EXPECT_TRUE (ui->meter.isVisible());
    EXPECT_EQ (ui->paramPanel.getBounds(), juce::Rectangle<int> (4, 33, 115, 423));
    EXPECT_EQ (ui->meter.getBounds(), juce::Rectangle<int> (123, 306, 25, 149));

    auto& sliders = ui->paramPanel.sliders;
    ASSERT_EQ (sliders.size(), 8);
    // Three sliders of height 65 and four of 48, stacked with gaps of 4: the third ends at 138 +
    // 65 = 203, so the fourth starts at 207. The last ends at 363 + 48 = 411, inside the panel's
    // 423.
    const juce::Rectangle<int> expected[] = {{4, 0, 107, 65},   {4, 69, 107, 65},  {4, 138, 107, 65},
                                             {4, 207, 107, 48}, {4, 259, 107, 48}, {4, 311, 107, 48},
                                             {4, 363, 107, 48}};
    // Slider k controls parameter k, so a change in the processor's parameter order moves the
    // sliders too.
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (sliders[k]->param, p->getControlParameter (k)) << "slider " << k;
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ (sliders[k]->getBounds(), expected[k]) << "slider " << k;
    EXPECT_EQ (sliders[7]->getWidth(), 0) << "\"Master\" is never placed";
}

TEST_F (VaultsongUITest, TheFeedbackAlertShowsGlowsAndIsReleasedByOneClick)
{
    auto ui = openEditor<VaultsongUI> (*p);
    ASSERT_NE (ui, nullptr);
    EXPECT_FALSE (ui->feedbackAlert.isVisible()) << "the first click reaches the controls";

    // Raising the flag is all that happens on the processor's side; the editor has to notice it by
    // itself. The wait allows 1000 ms so that a slow alert fails on the 400 ms limit and shows its
    // time.
    p->feedbackDetected = true;
    const auto start = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ui->feedbackAlert.isVisible(); }, 1000));
    EXPECT_LE (juce::Time::getMillisecondCounter() - start, 400u);
    EXPECT_EQ (ui->feedbackAlert.getBounds(), ui->getLocalBounds());

    // The snapshot makes the editor paint with the flag as it now stands. The glow is checked
    // after such a paint, both here and once the alert is released.
    ui->createComponentSnapshot (ui->getLocalBounds());
    EXPECT_EQ (ui->meter.getComponentEffect(), &ui->glow);
    EXPECT_TRUE (ui->meter.isVisible()) << "shown with the controls off";
    EXPECT_TRUE (hasContent (saveSnapshot (*ui, "vaultsong_feedback")));

    // The alert covers the whole editor, so a click in its middle stands for one anywhere. One
    // press must both clear the flag, which lets the processor sound again, and take the alert
    // away from the controls below.
    ui->feedbackAlert.mouseDown (widgettest::mouseAt (ui->feedbackAlert, {400, 200}, {400, 200}));
    EXPECT_FALSE (p->feedbackDetected.load());
    EXPECT_FALSE (ui->feedbackAlert.isVisible());
    ui->createComponentSnapshot (ui->getLocalBounds());
    EXPECT_EQ (ui->meter.getComponentEffect(), nullptr);
}

TEST_F (VaultsongUITest, StaffToolsShowOnlyForStaffWithTheDebugView)
{
    struct Case
    {
        bool staff, debugView;
        const char* name;
    };
    for (const auto& c : {Case{false, false, "plain"}, Case{false, true, "debug only"},
                          Case{true, false, "staff only"}, Case{true, true, "staff with debug view"}})
    {
        // Each row opens a new editor, because the staff parts come into being with it. For staff
        // without the debug view they exist but stay hidden; for other users the graph is not
        // created at all.
        gl::DeploymentSettings::set ("staffEmails", c.staff ? shared->getEmail() : juce::String());
        shared->debugFlag = c.debugView;
        auto ui = openEditor<VaultsongUI> (*p);
        ASSERT_NE (ui, nullptr) << c.name;
        const bool shown = c.staff && c.debugView;
        EXPECT_EQ (ui->imageButton.isVisible(), shown) << c.name;
        EXPECT_EQ (ui->compressorGraph != nullptr, c.staff) << c.name;
        // Without these parts the checks below would dereference null. For staff the bounds are
        // checked even while the parts are hidden.
        if (ui->compressorGraph == nullptr || ui->equaliserEditor == nullptr)
            continue;
        EXPECT_EQ (ui->compressorGraph->isVisible(), shown) << c.name;
        EXPECT_EQ (ui->equaliserEditor->isVisible(), shown) << c.name;
        EXPECT_EQ (ui->imageButton.getBounds(), juce::Rectangle<int> (320, 426, 30, 30)) << c.name;
        EXPECT_EQ (ui->compressorGraph->getBounds(), juce::Rectangle<int> (100, 360, 100, 100)) << c.name;
        EXPECT_EQ (ui->equaliserEditor->getBounds(), juce::Rectangle<int> (300, 50, 300, 300)) << c.name;
    }
}

TEST_F (VaultsongUITest, TheThumbnailFollowsTheClipAnswerOrTheLocalPicture)
{
    auto ui = openEditor<VaultsongUI> (*p);
    ASSERT_NE (ui, nullptr);
    const char* extensions[] = {".png", ".jpeg", ".jpg", ".JPG"};
    // Widths 10 to 13 mark the four files, so the width on show tells which extension was chosen.
    for (int k = 0; k < 4; ++k)
        writePicture (pictures().getChildFile (juce::String ("BigHall") + extensions[k]), 10 + k);

    struct Case
    {
        const char* presetName;
        const char* removed;
        int width;
    };
    // The removals add up: once .png is gone .jpeg is found (11), then .jpg (12), then .JPG (13),
    // which gives the order of the search. "../x" must empty the thumbnail although BigHall.JPG is
    // still there, and the last row leaves no file to find.
    for (const auto& c :
         {Case{"Big Hall", nullptr, 10}, Case{"Big Hall", ".png", 11}, Case{"Big Hall", ".jpeg", 12},
          Case{"Big Hall", ".jpg", 13}, Case{"../x", nullptr, 0}, Case{"Big Hall", ".JPG", 0}})
    {
        if (c.removed != nullptr)
            pictures().getChildFile (juce::String ("BigHall") + c.removed).deleteFile();
        p->metaTree.setProperty ("preset_name", c.presetName, nullptr);
        answerClipInfo (*ui, "{}");
        EXPECT_EQ (ui->thumbnail.picture.getWidth(), c.width)
            << c.presetName << " without " << (c.removed != nullptr ? c.removed : "nothing");
    }

    // The part of a link below the server's base is mirrored below downloadDirectory, so this file
    // serves as the local copy of thumbs/hall.png.
    const auto local = downloadDirectory.getChildFile ("thumbs").getChildFile ("hall.png");
    writePicture (local, 21);
    struct LinkCase
    {
        juce::String link;
        int width;
        const char* name;
    };
    // %2E is an escaped dot. Decoded, the second path climbs from thumbs to the folder above
    // downloadDirectory, so it must give no picture and leave thumb_fileName unset.
    for (const auto& c : {LinkCase{server.baseUrl() + "thumbs/hall.png", 21, "local copy"},
                          LinkCase{server.baseUrl() + "thumbs/%2E%2E/%2E%2E/hall.png", 0, "escaped ../"}})
    {
        // Clears what the previous row left, so that neither check can pass on an old value.
        p->metaTree.removeProperty ("thumb_fileName", nullptr);
        ui->thumbnail.picture = {};
        answerClipInfo (*ui, "{\"thumb_link\": \"" + c.link + "\"}");
        EXPECT_EQ (ui->thumbnail.picture.getWidth(), c.width) << c.name;
        EXPECT_EQ (p->metaTree["thumb_fileName"].toString(), c.width > 0 ? "hall.png" : "") << c.name;
    }
    local.getParentDirectory().deleteRecursively();
}

TEST_F (VaultsongUITest, ADelayedClipAnswerLeavesTheMessageThreadFree)
{
    auto ui = openEditor<VaultsongUI> (*p);
    ASSERT_NE (ui, nullptr);
    // Lets the request made on opening finish first; otherwise it could be counted below as a
    // second one.
    runMessageLoopUntil ([&] { return server.requestCount() > 0 && !ui->webClient.isThreadRunning(); });
    // With the picture already on disk only the clip answer has to be fetched, which is why
    // exactly one request is expected.
    writePicture (downloadDirectory.getChildFile ("thumbs").getChildFile ("late.png"), 33);
    server.reply ("/audioclip/get_audio_info/",
                  Reply (200,
                         "{\"thumb_link\": \"" + (server.baseUrl() + "thumbs/late.png").toStdString() + "\"}",
                         "application/json", 1000));
    server.clearRequests();

    // The answer takes 1000 ms. Had the message thread waited for it, the change message and 300
    // ms of message loop could not be over within 800 ms.
    const auto start = juce::Time::getMillisecondCounter();
    p->sendChangeMessage();
    runMessageLoop (300);
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 800u) << "the message thread kept running";
    EXPECT_FALSE (ui->thumbnail.picture.isValid()) << "before the answer";
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ui->thumbnail.picture.getWidth() == 33; }, 5000));
    ASSERT_EQ (server.requestCount(), 1u);
    EXPECT_EQ (server.requests().front().field ("id"), "0") << "a preset without an asset asks for clip 0";
    downloadDirectory.getChildFile ("thumbs").deleteRecursively();
}

TEST_F (VaultsongUITest, TheImportAcceptsImpulseResponsesAndRewritesTheMeta)
{
    auto ui = openEditor<VaultsongUI> (*p);
    ASSERT_NE (ui, nullptr);
    const auto hall = writeIR ("Big Hall.wav");

    struct Case
    {
        const char* name;
        bool accepted;
    };
    // No file is created for these names: acceptance rests on the extension, in upper or lower
    // case. The properties are removed in each round so that preset_name can come only from that
    // round's import. An empty name stands for an empty File, as from a cancelled choice.
    for (const auto& c :
         {Case{"Room.AIFF", true}, Case{"Room.flac", false}, Case{"Room.mp3", true}, Case{"", false}})
    {
        p->metaTree.removeAllProperties (nullptr);
        ui->importImpulseResponse (c.name[0] == 0 ? juce::File() : folder.getChildFile (c.name));
        EXPECT_EQ (p->metaTree.hasProperty ("preset_name"), c.accepted) << c.name;
    }

    // These two properties belong to the former preset and must go, or its asset and picture would
    // stick to the new IR. The child must stay, as the import replaces properties only.
    p->metaTree.setProperty ("cratemart_asset_id", 12, nullptr);
    p->metaTree.setProperty ("thumb_fileName", "old.png", nullptr);
    p->metaTree.appendChild (juce::ValueTree ("keep"), nullptr);
    ui->importImpulseResponse (hall);
    juce::StringArray names;
    for (int i = 0; i < p->metaTree.getNumProperties(); ++i)
        names.add (p->metaTree.getPropertyName (i).toString());
    // Sorted, so that the comparison does not depend on the order in which the properties were
    // set.
    names.sort (false);
    EXPECT_EQ (names.joinIntoString (","), "dirty,name,preset_name,product_name,product_version");
    EXPECT_EQ (p->metaTree["name"].toString(), "Big Hall");
    EXPECT_EQ (p->metaTree["preset_name"].toString(), "Big Hall");
    EXPECT_EQ (p->metaTree["product_name"].toString(), "Vaultsong");
    // The version passes through a float: 7.28f widened to double is about 7.28000021, not 7.28.
    // The expected value takes the same path, which makes exact equality hold.
    EXPECT_EQ ((double)p->metaTree["product_version"], (double)7.28f);
    EXPECT_TRUE (p->metaTree.getChildWithName ("keep").isValid());
    ASSERT_TRUE (
        runMessageLoopUntil ([&] { return p->convolutionStage.getFile() == hall.getFullPathName(); }));

    // A directory with a fitting extension gets as far as the meta, though it holds no audio to
    // load.
    const auto folderIR = folder.getChildFile ("x.wav");
    folderIR.createDirectory();
    ui->importImpulseResponse (folderIR);
    EXPECT_EQ (p->metaTree["name"].toString(), "x") << "a folder still rewrites the meta";

    // Content that is not audio is reported by a message. Neither this file nor the folder before
    // it may replace the IR of hall.
    const auto garbage = folder.getChildFile ("y.wav");
    garbage.replaceWithText ("not audio");
    messages.clear();
    ui->importImpulseResponse (garbage);
    runMessageLoop (200);
    EXPECT_TRUE (messages.get().contains ("Unable to load audio file y.wav"))
        << messages.get().joinIntoString ("|");
    EXPECT_EQ (p->convolutionStage.getFile(), hall.getFullPathName()) << "the previous IR keeps sounding";

    // The thumbnail gets a URL first, so that there is something to clear. It is the paint after
    // the deletion that finds the IR file gone and empties it.
    const auto space = folder.getChildFile ("space.png");
    writePicture (space, 8);
    ui->thumbnail.setImageURL (space.getFullPathName());
    ASSERT_EQ (ui->thumbnail.url, space.getFullPathName());
    hall.deleteFile();
    ui->createComponentSnapshot (ui->getLocalBounds());
    EXPECT_TRUE (ui->thumbnail.url.isEmpty()) << "a missing IR file clears the thumbnail";
}

TEST_F (VaultsongUITest, StaffImportsUploadTheSavedPreset)
{
    // Being staff is enough for the upload; the debug view stays off.
    makeStaff (false);
    server.reply ("/presets/upload_preset/", Reply (200, "{\"success\": 1}"));
    auto ui = openEditor<VaultsongUI> (*p);
    ASSERT_NE (ui, nullptr);
    ui->importImpulseResponse (writeIR ("Stone Hall.wav"));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return requestsTo ("/presets/upload_preset/") == 1; }, 10000));
    // A copy of the list is searched by path, since requests of other kinds may stand before the
    // upload.
    const auto sent = server.requests();
    for (const auto& r : sent)
        if (r.path == "/presets/upload_preset/")
        {
            ASSERT_EQ (r.files.size(), 1u);
            EXPECT_EQ (r.files[0].field, "preset_file");
            EXPECT_NE (r.files[0].content.find ("Vaultsong"), std::string::npos);
        }
    p->getFileForPreset ("Stone Hall").deleteFile();

    messages.clear();
    ui->importImpulseResponse (folder.getChildFile ("***.wav")); // no legal preset name: nothing saved
    // Leaves time for an unwanted upload to arrive before the count is compared.
    runMessageLoop (300);
    EXPECT_EQ (requestsTo ("/presets/upload_preset/"), 1u) << "nothing more is sent";
    EXPECT_TRUE (messages.get().contains ("No saved preset to upload"))
        << messages.get().joinIntoString ("|");
}

TEST_F (VaultsongUITest, ThumbnailUploadsRespectTheAssetAndTheSizeLimit)
{
    // The reply is held back for 300 ms, longer than the 250 ms allowed for closing the editor
    // below, so closing cannot have waited for it.
    server.reply ("/audioclip/set_audio_thumbnail/", Reply (200, "{}", "application/json", 300));
    const auto exact = folder.getChildFile ("exact.png"), over = folder.getChildFile ("over.jpg");
    for (const auto& [f, size] : {std::pair{exact, VaultsongUI::maximumThumbnailBytes},
                                  std::pair{over, VaultsongUI::maximumThumbnailBytes + 1}})
    {
        f.create();
        // Stretches the empty files to an exact size. They hold no picture data, so size and name
        // decide what is sent: the limit itself passes, one byte more does not.
        std::filesystem::resize_file (f.getFullPathName().toStdString(), (std::uintmax_t)size);
    }

    struct Case
    {
        juce::File picture;
        bool withAsset;
        size_t sent;
        const char* name;
    };
    for (const auto& c : {Case{exact, false, 0, "no asset"}, Case{over, true, 0, "one byte too many"},
                          Case{exact, true, 1, "exactly the limit"}})
    {
        server.clearRequests();
        auto ui = openEditor<VaultsongUI> (*p);
        ASSERT_NE (ui, nullptr);
        // The request made on opening is awaited and then forgotten, so that the first request
        // recorded below is the upload.
        runMessageLoopUntil ([&] { return !ui->webClient.isThreadRunning(); });
        server.clearRequests();
        // Changed after the editor was opened, so the asset id has to be read when the picture is
        // added.
        if (c.withAsset)
            p->metaTree.setProperty ("cratemart_asset_id", 77, nullptr);
        else
            p->metaTree.removeProperty ("cratemart_asset_id", nullptr);
        const auto start = juce::Time::getMillisecondCounter();
        ui->addSpaceImage (c.picture);
        ui.reset(); // closing the editor mid-upload is safe
        EXPECT_LT (juce::Time::getMillisecondCounter() - start, 250u) << c.name;
        // The upload outlives the editor: the server receives it, and the success message appears,
        // after ui is gone. In the other rows 300 ms are left for an unwanted request to turn up.
        if (c.sent > 0)
            EXPECT_TRUE (server.waitForRequests (1, 10000)) << c.name;
        else
            runMessageLoop (300);
        EXPECT_EQ (requestsTo ("/audioclip/set_audio_thumbnail/"), c.sent) << c.name;
        if (c.sent > 0)
        {
            const auto r = server.requests().front();
            EXPECT_EQ (r.field ("id"), "77");
            ASSERT_EQ (r.files.size(), 1u);
            EXPECT_EQ (r.files[0].field, "thumb_file");
            EXPECT_EQ (r.files[0].contentType, "image/png");
            EXPECT_TRUE (
                runMessageLoopUntil ([&] { return messages.get().contains ("Thumbnail Uploaded"); }));
        }
    }
}

TEST_F (VaultsongUITest, BlocksAllocateNothingWhileTheEditorPaints)
{
    // Declared before ui and therefore destroyed after it, so the audio thread is there while the
    // editor opens, paints and closes.
    GuardedAudioThread audio (*p);
    auto ui = openEditor<VaultsongUI> (*p);
    ASSERT_NE (ui, nullptr);
    ui->controlsToggle.triggerClick();
    for (int round = 0; round < 3; ++round)
    {
        // Waiting for blocks before each paint makes sure that audio is being processed between
        // the snapshots, not just before the first.
        audio.waitForBlocks (5);
        ui->createComponentSnapshot (ui->getLocalBounds());
    }
    EXPECT_TRUE (hasContent (saveSnapshot (*ui, "vaultsong_editor")));
}
