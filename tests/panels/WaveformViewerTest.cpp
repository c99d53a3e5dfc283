/*
 * Checks the waveform view of a sample player, with its cue markers, navigator strip, scrubbing,
 * drops, menus and painting. Most tests write a WAV into a temporary folder, load it into a real
 * player, build a viewer on that player and then compare the two after each gesture. Loading and
 * change messages need the message loop, so a test has to run it before it reads their results.
 * The viewer can outlive its player and can be given another one, and both cases are covered.
 */
#include "panels/WaveformViewer.h"

#include "shared/SharedData.h"
#include "globals/DeploymentSettings.h"
#include "globals/globals.h"
#include "sampler/SamplePlayer.h"
#include "support/EditorHarness.h"
#include "support/AudioFiles.h"
#include "support/MessageRecorder.h"
#include "support/ProcessorHarness.h"
#include "turntable/Turntable.h"
#include "support/Snapshot.h"
#include "ui/WidgetTestSupport.h"
#include "style/StyleSheetProvider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using namespace gltest;
using widgettest::mouseAt;

namespace
{
/** Writes a mono 16-bit WAV of frames samples at fileRate: a decaying 110 Hz hit on every
    beat of 120 BPM, louder on each bar's first beat, swelling and fading over 40 seconds. */
bool writeBeat (const juce::File& file, juce::int64 frames, double fileRate)
{
    // A writer that cannot be opened gives false, which beatFile reports as a failed expectation.
    auto writer = openWavWriter (file, fileRate, 1, 16);
    if (writer == nullptr)
        return false;
    // The audio is written in pieces, so even the ten minute file of 2400000 samples needs just
    // one small buffer. 80000 frames become 65536 and then 14464.
    const int chunk = 65536;
    juce::AudioBuffer<float> buffer (1, chunk);
    // Half a second of samples is one beat at 120 BPM: 4000 at a file rate of 8000.
    const auto beat = (juce::int64) (fileRate / 2.0);
    for (juce::int64 start = 0; start < frames; start += chunk)
    {
        const int n = (int)juce::jmin ((juce::int64)chunk, frames - start);
        for (int i = 0; i < n; ++i)
        {
            // The position counts from the start of the file, not of the chunk; otherwise the
            // beats would restart at each chunk border.
            const auto t = start + i;
            // The decay restarts at each beat. At 8000 Hz, t = 4800 is 800 samples after the
            // second beat, or 0.1 seconds, where the hit has fallen to about 0.41 of its peak.
            const auto sinceBeat = (double)(t % beat) / fileRate;
            // The factor goes from 1.0 at the start to 0.1 after 20 seconds and back to 1.0 after
            // 40.
            const auto swell =
                0.55 + 0.45 * std::cos (juce::MathConstants<double>::twoPi * (double)t / (40.0 * fileRate));
            // Beats 0, 4, 8 and so on get 0.9 and the others 0.5. As the swell is never above 1,
            // the samples stay within full scale.
            const float accent = (float)swell * ((t / beat) % 4 == 0 ? 0.9f : 0.5f);
            buffer.setSample (0, i,
                              accent *
                                  (float)(std::exp (-sinceBeat * 9.0) *
                                          std::sin (juce::MathConstants<double>::twoPi * 110.0 * sinceBeat)));
        }
        if (!writer->writeFromAudioSampleBuffer (buffer, 0, n))
            return false;
    }
    return true;
}

// The result of the read is not passed on, so a file that cannot be read gives an empty block
// rather than an error.
juce::MemoryBlock fileBytes (const juce::File& f)
{
    juce::MemoryBlock m;
    f.loadFileAsData (m);
    return m;
}

// Gives each test a fresh temporary folder and helpers to write a clip, build a player and wait
// for a load.
class WaveformViewerTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        StyleSheetProvider::install();
        // createTempFile just chooses a free name; the directory itself has to be created before a
        // WAV can be written into it.
        folder = juce::File::createTempFile ("viewer");
        folder.createDirectory();
    }

    void TearDown() override
    {
        // The hook is static and outlives the test, while the function set in it may refer to the
        // test's local variables, so it is emptied here. The files are removed before the base
        // class takes its own state down.
        WaveformViewer::setExternalDragHook ({});
        folder.deleteRecursively();
        downloadDirectory.getChildFile ("files").deleteRecursively();
        ProcessorTest::TearDown();
    }

    std::unique_ptr<SamplePlayer> makePlayer (double deviceRate = rate)
    {
        // The clock gets the rate before the player exists, and the default program is turned off
        // before the player is prepared, so that it starts without a clip.
        clock.setDeviceRate (deviceRate);
        auto p = std::make_unique<SamplePlayer>();
        p->autoLoadDefaultProgram = false;
        prepare (*p, deviceRate);
        return p;
    }

    // At the default 8000 Hz, 16000 frames are two seconds or four beats.
    juce::File beatFile (const juce::String& name, juce::int64 frames, double fileRate = 8000.0)
    {
        const auto f = folder.getChildFile (name);
        EXPECT_TRUE (writeBeat (f, frames, fileRate)) << name;
        return f;
    }

    static bool waitForClip (SamplePlayer& p, const juce::File& f, int timeoutMs = 20000)
    {
        // The file is compared as well as the loading flag, because a player that already had a
        // clip could otherwise look finished with the old one. The tempo is awaited too, as it is
        // part of a completed load. False means that the time ran out.
        return runMessageLoopUntil (
            [&] { return !p.clip->loading.load() && p.clip->file == f && p.metaTree.hasProperty ("bpm"); },
            timeoutMs);
    }

    static bool load (SamplePlayer& p, const juce::File& f)
    {
        p.loadAudio (f);
        return waitForClip (p, f);
    }

    MessageRecorder messages;
    juce::File folder;
};
} // namespace

TEST_F (WaveformViewerTest, LayoutFollowsThePlayer)
{
    // Device and files share one rate, so the clip keeps the frame count of its file and 480000
    // frames are exactly 60 seconds. One frame more has to bring up the navigator.
    constexpr double deviceRate = 8000.0;
    struct Case
    {
        const char* name;
        juce::int64 frames;
        juce::Rectangle<int> loadButton;
        bool navigator;
    };
    // Without a clip the load button is large and central: (300 - 25) / 2 rounds up to 138. With
    // one it is 18 pixels wide and sits 2 from the right edge, at 300 - 18 - 2 = 280.
    const Case cases[] = {
        {"empty", 0, {138, 25, 25, 25}, false},
        {"two seconds", 16000, {280, 2, 18, 18}, false},
        {"exactly one minute", 480000, {280, 2, 18, 18}, false},
        {"one sample over a minute", 480001, {280, 2, 18, 18}, true},
    };
    for (const auto& c : cases)
    {
        auto player = makePlayer (deviceRate);
        if (c.frames > 0)
        {
            ASSERT_TRUE (load (*player, beatFile (juce::String (c.name) + ".wav", c.frames, deviceRate)))
                << c.name;
        }
        WaveformViewer viewer (player.get());
        viewer.setSize (300, 100);
        viewer.refreshUI();
        EXPECT_EQ (viewer.loadButton.getBounds(), c.loadButton) << c.name;
        EXPECT_EQ (viewer.loadButton.getToggleState(), c.frames > 0) << c.name;
        ASSERT_NE (viewer.navigator, nullptr) << c.name;
        EXPECT_EQ (viewer.navigator->isVisible(), c.navigator) << c.name;
        // The strip keeps its place at the bottom even while it is hidden.
        EXPECT_EQ (viewer.navigator->getBounds(), juce::Rectangle<int> (1, 75, 298, 25)) << c.name;
        EXPECT_EQ (viewer.markers.size(), 8) << c.name;
        if (c.navigator)
        {
            // The viewer takes the strip's window.
            viewer.navigator->viewStart = 0.5;
            viewer.navigator->viewLength = 0.25;
            // Writing the two fields tells no one, so the change is sent by hand. The synchronous
            // form reaches the viewer before it returns, and no message loop is needed.
            viewer.navigator->sendSynchronousChangeMessage();
            EXPECT_FLOAT_EQ (viewer.viewStart, 0.5f) << c.name;
            EXPECT_FLOAT_EQ (viewer.viewLength, 0.25f) << c.name;
        }
    }
}

TEST_F (WaveformViewerTest, TooSmallDrawsNothingAndAPreviewShowsItsTint)
{
    auto player = makePlayer();
    // The _p at the end of the file name is what marks a clip as a preview: it brings up the
    // purchase button and is left out of the title.
    ASSERT_TRUE (load (*player, beatFile ("kick_p.wav", 16000)));
    WaveformViewer viewer (player.get());
    struct Case
    {
        int w, h;
        bool drawn;
        const char* name;
    };
    // Each refused size misses one limit by a single pixel and is ample in the other direction; 70
    // x 10 is the smallest that draws.
    const Case cases[] = {{69, 100, false, "69 wide"}, {300, 9, false, "9 high"}, {70, 10, true, "70 x 10"}};
    for (const auto& c : cases)
    {
        viewer.setSize (c.w, c.h);
        juce::Image image (juce::Image::ARGB, c.w, c.h, true);
        juce::Graphics g (image);
        viewer.paint (g);
        EXPECT_EQ (hasContent (image), c.drawn) << c.name;
    }

    viewer.setSize (300, 100);
    saveSnapshot (viewer, "viewer-preview");
    EXPECT_TRUE (viewer.purchaseButton.isVisible());
    EXPECT_EQ (viewer.purchaseButton.getBounds(), juce::Rectangle<int> (245, 45, 50, 50));
    EXPECT_EQ (viewer.displayTitle(), "kick");

    // The same viewer stays on the player, so the purchase button has to follow the new clip and
    // not keep the state of the preview.
    ASSERT_TRUE (load (*player, beatFile ("kick.wav", 16000)));
    saveSnapshot (viewer, "viewer-owned");
    EXPECT_FALSE (viewer.purchaseButton.isVisible());
}

TEST_F (WaveformViewerTest, MarkersSitOverTheirCuesAndMoveThem)
{
    auto player = makePlayer();
    ASSERT_TRUE (load (*player, beatFile ("loop.wav", 16000)));
    WaveformViewer viewer (player.get());
    viewer.setSize (300, 100);
    auto& marker = *viewer.markers[2];

    struct Case
    {
        float cue, start, length;
        bool visible;
        int x;
        const char* name;
    };
    // A marker is 20 wide and centred on its cue, so 0.5 of 300 gives 150 - 10 = 140. At the
    // window's end centring would give 290, but 286 is expected. In the zoomed window (0.75 -
    // 0.25) / 0.5 = 1 is the end as well. Values outside the window hide the marker, and so must
    // NaN, which makes ordered comparisons false.
    const Case cases[] = {
        {0.5f, 0.0f, 1.0f, true, 140, "middle"},
        {1.0f, 0.0f, 1.0f, true, 286, "window end"},
        {0.75f, 0.25f, 0.5f, true, 286, "end of a zoomed window"},
        {0.1f, 0.25f, 0.5f, false, 0, "before a zoomed window"},
        {-1.0f, 0.0f, 1.0f, false, 0, "unset"},
        {std::nanf (""), 0.0f, 1.0f, false, 0, "not a number"},
        {1.5f, 0.0f, 1.0f, false, 0, "damaged scene value"},
    };
    for (const auto& c : cases)
    {
        player->cuePoints[2] = c.cue;
        // The cue is written straight into the player, so the marker has to be told to look at it
        // again.
        marker.checkLocation (c.start, c.length);
        EXPECT_EQ (marker.isVisible(), c.visible) << c.name;
        if (c.visible)
        {
            EXPECT_EQ (marker.getBounds(), juce::Rectangle<int> (c.x, 5, 20, 90)) << c.name;
        }
    }

    struct Counter : juce::ChangeListener
    {
        int count = 0;
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    } counter;
    player->addChangeListener (&counter);
    player->cuePoints[2] = 0.5f;
    marker.checkLocation (0.0f, 1.0f);
    // The event is relative to the marker, now at x = 140, so 75 - 140 = -65 puts the mouse at 75
    // in the viewer, and 75 / 300 is the new cue of 0.25.
    marker.mouseDrag (mouseAt (marker, {75 - marker.getX(), 10}, {10, 10}));
    EXPECT_FLOAT_EQ (player->cuePoints[2], 0.25f);
    // Change messages are delivered later and several may be merged into one, so the loop runs
    // first and the count is checked with at least 1.
    runMessageLoop (50);
    EXPECT_GE (counter.count, 1);
    // The counter is destroyed before the player, so it has to be removed or the player would keep
    // a dangling pointer.
    player->removeChangeListener (&counter);

    // The marker returns false whether or not it cleared the cue, so the cue is what tells the two
    // presses apart.
    EXPECT_FALSE (marker.keyPressed (
        juce::KeyPress (juce::KeyPress::deleteKey, juce::ModifierKeys::shiftModifier, 0), &marker));
    EXPECT_FLOAT_EQ (player->cuePoints[2], 0.25f) << "shift + Delete cleared the cue";
    EXPECT_FALSE (marker.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey), &marker));
    EXPECT_EQ (player->cuePoints[2], -1.0f);
}

TEST_F (WaveformViewerTest, NavigatorDragsSetTheWindow)
{
    auto player = makePlayer();
    WaveNavigator navigator (player.get());
    navigator.setSize (300, 25);
    struct Case
    {
        int x, dy;
        double start, length;
        const char* name;
    };
    // Dragging up by 150 adds 1 to the length, which is kept between 0.05 and 1, so 15 up turns
    // 0.1 into 0.2. The window is then centred on the mouse and pushed back inside the clip: x =
    // 150 gives 0.5 - 0.2 / 2 = 0.4, and x = 300 gives 1 - 0.1 = 0.9.
    const Case cases[] = {
        {150, -150, 0.0, 1.0, "150 up from 0.1: the whole clip"},
        {150, 500, 0.475, 0.05, "far down: never below 0.05"},
        {150, 0, 0.45, 0.1, "centred on the mouse"},
        {0, 0, 0.0, 0.1, "left edge"},
        {300, 0, 0.9, 0.1, "right edge"},
        {150, -15, 0.4, 0.2, "15 up widens by 0.1"},
    };
    for (const auto& c : cases)
    {
        // The drag starts from the current window, so each case puts it back; otherwise the
        // lengths would build on each other.
        navigator.viewStart = 0.0;
        navigator.viewLength = 0.1;
        navigator.mouseDown (mouseAt (navigator, {c.x, 10}, {c.x, 10}));
        navigator.mouseDrag (mouseAt (navigator, {c.x, 10 + c.dy}, {c.x, 10}));
        EXPECT_NEAR (navigator.viewLength, c.length, 1e-9) << c.name;
        EXPECT_NEAR (navigator.viewStart, c.start, 1e-9) << c.name;
    }
}

TEST_F (WaveformViewerTest, ScrubbingHoldsSteersAndReleasesThePlayer)
{
    const auto freq = [] (SamplePlayer& p) -> MidiParam& { return p.parameter (SamplePlayer::freqIndex); };

    // An empty player and a loading one ignore the whole gesture.
    for (const bool loading : {false, true})
    {
        auto player = makePlayer();
        WaveformViewer viewer (player.get());
        viewer.setSize (300, 100);
        const auto file = beatFile ("pending.wav", 160000);
        if (loading)
        {
            player->loadAudio (file);
            // The gesture below has to happen while the load is still under way, so a load that
            // had already ended would make this case worthless.
            ASSERT_TRUE (player->clip->loading.load());
        }
        viewer.mouseDown (mouseAt (viewer, {150, 50}, {150, 50}));
        viewer.mouseDrag (mouseAt (viewer, {200, 50}, {150, 50}));
        viewer.timerCallback();
        viewer.mouseUp (mouseAt (viewer, {200, 50}, {150, 50}));
        EXPECT_EQ (freq (*player).getPlainValue(), 1.0f) << loading;
        EXPECT_FALSE (player->waveformHeld.load()) << loading;
        EXPECT_EQ (viewer.scrubTarget, -1.0) << loading;
        // The load is left to finish before this round's player is destroyed.
        if (loading)
            waitForClip (*player, file);
    }

    auto player = makePlayer();
    ASSERT_TRUE (load (*player, beatFile ("scrub.wav", 80000)));
    const int length = player->getClipLength();
    WaveformViewer viewer (player.get());
    viewer.setSize (300, 100);

    viewer.mouseDown (mouseAt (viewer, {150, 50}, {150, 50}));
    // A press at 150 of 300 puts the player at half the clip. Its speed drops to 0 and the hold
    // flag is set, so it stands still under the mouse.
    EXPECT_NEAR (player->shifter.readPosition, length / 2.0f, 1.0f);
    EXPECT_EQ (freq (*player).getPlainValue(), 0.0f);
    EXPECT_TRUE (player->waveformHeld.load());

    // The target is 165 / 300 = 0.55 of the clip. The player is not running yet, so this first
    // drag starts it right there.
    viewer.mouseDrag (mouseAt (viewer, {165, 50}, {150, 50}));
    EXPECT_NEAR (viewer.scrubTarget, length * 0.55, 1.0);
    EXPECT_NEAR (player->shifter.readPosition, length * 0.55f, 1.0f)
        << "a drag did not start the player there";
    ASSERT_TRUE (player->isPlaying());
    // The target moves on to 0.6 while the read position stays at 0.55: once the player runs, a
    // drag may not jump it. The timer closes the gap instead, and as the target lies ahead the
    // speed has to be positive.
    viewer.mouseDrag (mouseAt (viewer, {180, 50}, {150, 50}));
    EXPECT_NEAR (player->shifter.readPosition, length * 0.55f, 1.0f) << "a playing player jumped";
    viewer.timerCallback();
    EXPECT_GT (freq (*player).getPlainValue(), 0.0f) << "the timer does not steer towards the target";

    // The release undoes the whole hold: normal speed, the flag cleared, and -1 for no target.
    viewer.mouseUp (mouseAt (viewer, {165, 50}, {150, 50}));
    EXPECT_EQ (freq (*player).getPlainValue(), 1.0f);
    EXPECT_FALSE (player->waveformHeld.load());
    EXPECT_EQ (viewer.scrubTarget, -1.0);
}

TEST_F (WaveformViewerTest, OnlyAnOwnedClipDraggedFarOutsideLeavesAsAFile)
{
    juce::StringArray dragged;
    // The hook collects the paths here, so the test can read what a drag would have handed out.
    WaveformViewer::setExternalDragHook ([&] (const juce::StringArray& files) { dragged.addArray (files); });
    struct Case
    {
        const char* file;
        int viewerWidth;
        juce::Point<int> to;
        bool drags;
        const char* name;
    };
    // The press is at 150, 50. A drag needs more than 200 pixels, so x = 350 is too near and 351
    // is enough, as is y = 251 below. It also has to end outside: at a width of 600 the same 351
    // is still over the viewer.
    const Case cases[] = {
        {"own.wav", 300, {350, 50}, false, "200 px, outside"},
        {"own.wav", 300, {351, 50}, true, "201 px, outside"},
        {"own.wav", 300, {150, 251}, true, "201 px below"},
        {"own.wav", 600, {351, 50}, false, "201 px, still inside"},
        {"shop_p.wav", 300, {400, 50}, false, "a store preview"},
        {"deleted.wav", 300, {400, 50}, false, "a clip whose file has gone"},
    };
    for (const auto& c : cases)
    {
        dragged.clear();
        auto player = makePlayer();
        const auto file = beatFile (c.file, 16000);
        ASSERT_TRUE (load (*player, file)) << c.name;
        // The file goes after the load, so the player still holds the audio but there is nothing
        // on disk to hand over.
        if (file.getFileName() == "deleted.wav")
            file.deleteFile();
        WaveformViewer viewer (player.get());
        viewer.setSize (c.viewerWidth, 100);
        viewer.mouseDown (mouseAt (viewer, {150, 50}, {150, 50}));
        viewer.mouseDrag (mouseAt (viewer, c.to, {150, 50}));
        // The same drag is sent twice, and the list must still hold the path once: one gesture may
        // start one drag at most.
        viewer.mouseDrag (mouseAt (viewer, c.to, {150, 50}));
        viewer.mouseUp (mouseAt (viewer, c.to, {150, 50}));
        EXPECT_EQ (dragged, c.drags ? juce::StringArray (file.getFullPathName()) : juce::StringArray())
            << c.name;
    }
}

TEST_F (WaveformViewerTest, TheLoadButtonUnloadsOrOpensTheMenu)
{
    auto player = makePlayer();
    ASSERT_TRUE (load (*player, beatFile ("loaded.wav", 16000)));
    {
        WaveformViewer viewer (player.get());
        viewer.setSize (300, 100);
        viewer.buttonClicked (&viewer.loadButton);
        EXPECT_FALSE (player->isLoaded()) << "the loaded player was not unloaded at once";
        EXPECT_FALSE (viewer.loadButton.getToggleState());
        // dismissAllActiveMenus returns whether a menu was open, so it serves as both the check
        // and the clean-up.
        EXPECT_EQ (juce::PopupMenu::dismissAllActiveMenus(), false) << "a menu opened for a loaded player";
    }

    // The menu of an empty player: dismissed, it does nothing; the viewer may go first.
    auto viewer = std::make_unique<WaveformViewer> (player.get());
    viewer->setSize (300, 100);
    viewer->addToDesktop (0);
    viewer->setVisible (true);
    messages.clear();
    // Checked at once: an open menu also closes itself when no window of the process keeps
    // the keyboard focus, which a virtual display without a window manager may take away.
    viewer->buttonClicked (&viewer->loadButton);
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "no menu for an empty player";
    runMessageLoop (100);
    EXPECT_FALSE (player->isLoaded());
    EXPECT_TRUE (messages.get().isEmpty()) << messages.get().joinIntoString (" | ");
    EXPECT_FALSE (viewer->loadButton.getToggleState());

    // The viewer is deleted while its menu is open. The menu's result arrives in the loop below,
    // and its callback must then do nothing to the viewer that has gone.
    viewer->buttonClicked (&viewer->loadButton);
    viewer.reset();
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    runMessageLoop (100);
    EXPECT_FALSE (player->isLoaded());
}

TEST_F (WaveformViewerTest, DropsLoadOnlyWhatAPlayerCanPlay)
{
    auto player = makePlayer();
    const auto first = beatFile ("first.wav", 16000);
    const auto second = beatFile ("second.wav", 24000);
    const auto third = beatFile ("third.wav", 20000);
    const auto byPath = beatFile ("by path.wav", 12000);
    const auto text = folder.getChildFile ("notes.txt");
    text.replaceWithText ("hello");
    const auto served = beatFile ("served.wav", 8000);
    const auto bytes = fileBytes (served);
    // The reply is the content of a real WAV, so the downloaded file can be loaded like a local
    // one.
    server.reply ("/files/Dropped.wav",
                  Reply (200, std::string ((const char*)bytes.getData(), bytes.getSize()), "audio/wav"));

    // The scanner, the list and the tree are declared in order of dependence, so they are
    // destroyed in reverse and none outlives what it uses.
    juce::TimeSliceThread scanner ("tree scanner");
    scanner.startThread();
    juce::DirectoryContentsList list (nullptr, scanner);
    list.setDirectory (folder, true, true);
    juce::FileTreeComponent tree (list);
    tree.setSize (200, 300);
    // The directory is read on the scanner's thread, so a row can be selected only after the scan
    // has ended.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return !list.isStillLoading(); }));
    tree.setSelectedFile (third);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return tree.getSelectedFile() == third; }));

    WaveformViewer viewer (player.get());
    viewer.setSize (300, 100);

    enum Kind
    {
        files,
        item
    };
    struct Case
    {
        const char* name;
        Kind kind;
        juce::StringArray dropped;
        juce::File loads; // none: the player keeps its clip
        bool message;
    };
    // The rows share one player, so a refused drop has to leave the clip of the row before it. Of
    // several files the first is loaded. For "File Tree" the file comes from the tree's selected
    // row, while for the other items the dropped text itself is the path or address.
    const Case cases[] = {
        {"a WAV", files, {first.getFullPathName()}, first, false},
        {"two WAVs", files, {second.getFullPathName(), first.getFullPathName()}, second, false},
        {"a folder", files, {folder.getFullPathName()}, {}, true},
        {"a text file", files, {text.getFullPathName()}, {}, true},
        {"nothing", files, {}, {}, true},
        {"a file tree row", item, {"File Tree"}, third, false},
        {"a path", item, {byPath.getFullPathName()}, byPath, false},
        {"a missing home path", item, {"~/missing-gramolux-drop.wav"}, {}, true},
        {"a web address",
         item,
         {server.baseUrl() + "files/Dropped.wav"},
         downloadDirectory.getChildFile ("files/Dropped.wav"),
         false},
        {"a library sample", item, {"Sample"}, {}, false},
    };
    for (const auto& c : cases)
    {
        messages.clear();
        const auto before = player->clip->file;
        if (c.dropped.contains ("File Tree"))
        {
            // The selected row decides what is loaded, so it is chosen again right before the
            // drop.
            tree.setSelectedFile (third);
            ASSERT_TRUE (runMessageLoopUntil ([&] { return tree.getSelectedFile() == third; }));
        }
        if (c.kind == files)
        {
            viewer.fileDragEnter (c.dropped, 10, 10);
            EXPECT_TRUE (viewer.dragHover) << c.name;
            viewer.filesDropped (c.dropped, 10, 10);
        }
        else
        {
            const juce::DragAndDropTarget::SourceDetails details (c.dropped[0], &tree, {10, 10});
            EXPECT_TRUE (viewer.isInterestedInDragSource (details)) << c.name;
            viewer.itemDragEnter (details);
            EXPECT_TRUE (viewer.dragHover) << c.name;
            viewer.itemDropped (details);
        }
        // The drop itself has to end the highlight, as no separate exit call is made.
        EXPECT_FALSE (viewer.dragHover) << c.name;
        if (c.loads != juce::File())
        {
            EXPECT_TRUE (waitForClip (*player, c.loads))
                << c.name << ": " << player->clip->file.getFullPathName();
        }
        else
        {
            // A load that should not happen would start late, so it is given 100 ms to show itself
            // before the file is compared.
            runMessageLoop (100);
            EXPECT_EQ (player->clip->file, before) << c.name;
            // The old clip must keep its audio and not just its file name. Without an earlier clip
            // the added 1 lets a length of 0 pass.
            EXPECT_GT (player->getClipLength() + (before == juce::File() ? 1 : 0), 0) << c.name;
        }
        EXPECT_EQ (messages.get().size() > 0, c.message)
            << c.name << ": " << messages.get().joinIntoString (" | ");
    }

    for (auto* refused : {"Preset", "", "C:drive", "http//not-a-site"})
        EXPECT_FALSE (viewer.isInterestedInDragSource ({juce::String (refused), nullptr, {}})) << refused;
    // The thread is stopped while the list it scans for still exists.
    scanner.stopThread (2000);
}

TEST_F (WaveformViewerTest, Screenshots)
{
    {
        auto player = makePlayer();
        WaveformViewer viewer (player.get());
        viewer.setSize (400, 100);
        EXPECT_TRUE (hasContent (saveSnapshot (viewer, "viewer-drop-audio-here")));
        viewer.fileDragEnter ({}, 5, 5);
        // Two pictures of the same state have to be equal, which shows that painting by itself
        // changes nothing visible.
        EXPECT_TRUE (differ (saveSnapshot (viewer, "viewer-drop-frame"),
                             saveSnapshot (viewer, "viewer-drop-frame")) == false);

        const auto served = beatFile ("served.wav", 400000);
        const auto bytes = fileBytes (served);
        server.reply ("/files/Slow.wav",
                      Reply::trickle (std::string ((const char*)bytes.getData(), bytes.getSize()),
                                      (int)bytes.getSize() / 2));
        viewer.fileDragExit ({});
        player->downloadFile (juce::URL (server.baseUrl() + "files/Slow.wav"));
        auto& downloader = player->apiAdaptor.downloader;
        ASSERT_TRUE (runMessageLoopUntil ([&] { return downloader.isThreadRunning(); }));
        // The progress is set by hand once the download thread runs, so the picture shows 40
        // percent.
        downloader.progress = 0.4;
        saveSnapshot (viewer, "viewer-download-40");
        // Both the download thread and its timer have to be idle before the viewer and the player
        // leave this scope.
        runMessageLoopUntil ([&] { return !downloader.isThreadRunning() && !downloader.isTimerRunning(); },
                             10000);
    }
    {
        auto player = makePlayer();
        // 16 seconds at 120 BPM are 32 beats, or eight bars of four.
        ASSERT_TRUE (load (*player, beatFile ("eight bars.wav", 16 * 8000)));
        player->play (0);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        // The blocks run until the player has passed 30 percent of the clip. The limit of 400
        // keeps a player that does not move from looping for ever.
        for (int i = 0; i < 400 && player->viewPosition.load() < player->getClipLength() * 0.3f; ++i)
        {
            block.clear();
            player->processBlock (block, midi);
        }
        WaveformViewer viewer (player.get());
        viewer.setSize (400, 100);
        EXPECT_TRUE (player->isPlaying());
        saveSnapshot (viewer, "viewer-loop-playing");
    }
    {
        auto player = makePlayer (4000.0);
        // Ten minutes are well over the one minute limit, so the strip has to appear. The low rate
        // of 4000 keeps the file at 2400000 samples.
        ASSERT_TRUE (load (*player, beatFile ("ten minutes.wav", 600 * 4000, 4000.0)));
        WaveformViewer viewer (player.get());
        viewer.setSize (400, 100);
        viewer.refreshUI();
        EXPECT_TRUE (viewer.navigator->isVisible());
        runMessageLoop (1000);
        saveSnapshot (viewer, "viewer-ten-minute-track");
    }
}

TEST_F (WaveformViewerTest, ThePlayerKeepsItsBlocksFreeOfAllocationWhileTheViewerWorks)
{
    auto player = makePlayer();
    ASSERT_TRUE (load (*player, beatFile ("rt one.wav", 40000)));
    const auto next = beatFile ("rt two.wav", 48000);
    player->play (0);
    WaveformViewer viewer (player.get());
    viewer.setSize (400, 100);

    // Declared after the player and the viewer, so it is destroyed before the objects it works
    // alongside.
    GuardedAudioThread audio (*player);

    juce::Image image (juce::Image::ARGB, 400, 100, true);
    for (int round = 0; round < 20; ++round)
    {
        juce::Graphics g (image);
        // Unlike paint, this also draws the child components, so the markers and the strip take
        // part in each round.
        viewer.paintEntireComponent (g, false);
        viewer.mouseDown (mouseAt (viewer, {100 + round, 50}, {100, 50}));
        viewer.mouseDrag (mouseAt (viewer, {120 + round, 50}, {100, 50}));
        viewer.timerCallback();
        viewer.mouseUp (mouseAt (viewer, {120 + round, 50}, {100, 50}));
        // The new clip is requested midway, so the later rounds paint and scrub while the player's
        // clip is being replaced.
        if (round == 5)
            player->loadAudio (next);
        runMessageLoop (10);
    }
    EXPECT_TRUE (waitForClip (*player, next));
    // Without this the test could pass simply because the audio thread had hardly run.
    EXPECT_GT (audio.blocksRun(), 10);
}

TEST_F (WaveformViewerTest, TheInspectionMenuOpensForStaffOnly)
{
    juce::SharedResourcePointer<MySharedData> shared;
    auto player = makePlayer();
    ASSERT_TRUE (load (*player, beatFile ("meta.wav", 16000)));
    WaveformViewer viewer (player.get());
    viewer.setSize (300, 100);
    viewer.addToDesktop (0);
    viewer.setVisible (true);
    struct Case
    {
        juce::String staff;
        juce::ModifierKeys mods;
        bool menu;
        const char* name;
    };
    // The user counts as staff when the staffEmails setting holds the user's own address. The menu
    // needs both that and the right button; each of the other rows lacks one of them.
    const Case cases[] = {
        {shared->getEmail(), widgettest::rightButton(), true, "staff, right button"},
        {shared->getEmail(), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), false,
         "staff, left button"},
        {"staff@example.com", widgettest::rightButton(), false, "not staff"},
    };
    for (const auto& c : cases)
    {
        gl::DeploymentSettings::set ("staffEmails", c.staff);
        viewer.mouseDown (mouseAt (viewer, {150, 50}, {150, 50}, c.mods));
        EXPECT_EQ (juce::PopupMenu::dismissAllActiveMenus(), c.menu) << c.name; // at once, as above
        EXPECT_TRUE (player->waveformHeld.load()) << c.name << ": the press did not go on to hold the player";
        viewer.mouseUp (mouseAt (viewer, {150, 50}, {150, 50}));
        runMessageLoop (20);
    }
    // The setting is not part of the fixture, so it is emptied here to keep it from reaching later
    // tests.
    gl::DeploymentSettings::set ("staffEmails", "");
    viewer.removeFromDesktop();

    WaveformViewer empty (nullptr);
    empty.setSize (300, 100);
    EXPECT_TRUE (hasContent (saveSnapshot (empty, "viewer-without-player")));
}

TEST_F (WaveformViewerTest, ADeletedPlayerLeavesAnEmptyView)
{
    auto player = makePlayer();
    ASSERT_TRUE (load (*player, beatFile ("gone.wav", 16000)));
    WaveformViewer viewer (player.get());
    viewer.setSize (300, 100);
    // The lambda is called on the spot, so emptyView is the finished picture of a viewer whose
    // player has no clip, not a function.
    const auto emptyView = [&]
    {
        auto empty = makePlayer();
        WaveformViewer other (empty.get());
        other.setSize (300, 100);
        juce::Image image (juce::Image::ARGB, 300, 100, true);
        juce::Graphics g (image);
        other.paint (g);
        return image;
    }();
    player.reset();

    // The viewer's reference has to turn null by itself when the player goes. Each call below then
    // meets a missing player, including the drag of a marker, which refers to the player on its
    // own.
    EXPECT_EQ (viewer.getSamplePlayer(), nullptr);
    viewer.timerCallback();
    viewer.mouseDown (mouseAt (viewer, {150, 50}, {150, 50}));
    viewer.mouseDrag (mouseAt (viewer, {160, 50}, {150, 50}));
    viewer.mouseUp (mouseAt (viewer, {160, 50}, {150, 50}));
    viewer.filesDropped ({}, 1, 1);
    viewer.markers[0]->mouseDrag (mouseAt (*viewer.markers[0], {5, 5}, {0, 5}));
    juce::Image image (juce::Image::ARGB, 300, 100, true);
    juce::Graphics g (image);
    viewer.paint (g);
    EXPECT_FALSE (differ (image, emptyView)) << "the view of a deleted player differs from an empty one";
}

TEST_F (WaveformViewerTest, ThePlayHeadTailFollowsTheLinkedDecksSpeed)
{
    auto player = makePlayer();
    ASSERT_TRUE (load (*player, beatFile ("linked.wav", 16000)));
    player->play (0);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    // A few blocks are processed first, because the tail is to be compared on a player that is
    // really playing.
    for (int i = 0; i < 20; ++i)
        player->processBlock (block, midi);
    ASSERT_TRUE (player->isPlaying());
    Turntable deck;
    deck.autoLoadDefaultProgram = false;
    WaveformViewer viewer (player.get());
    viewer.setSize (300, 100);

    // Position and speed are set anew for each picture, and no block runs in between, so the deck
    // is the one thing that can make two pictures differ.
    const auto paintAt = [&] (SamplePlayerDeck* linked, float deckSpeed)
    {
        deck.freqShift->setPlainValue (deckSpeed);
        player->linkedDeck = linked;
        player->viewPosition = (float)player->getClipLength() / 2.0f;
        player->viewSpeed = 1.0f;
        juce::Image image (juce::Image::ARGB, 300, 100, true);
        juce::Graphics g (image);
        viewer.paint (g);
        return image;
    };
    const auto unlinked = paintAt (nullptr, 1.0f);
    const auto forwards = paintAt (&deck, 1.0f);
    const auto backwards = paintAt (&deck, -1.0f);
    const auto standing = paintAt (&deck, 0.0f);
    // The deck was declared after the player and is destroyed first, so the raw pointer is cleared
    // before it can dangle.
    player->linkedDeck = nullptr;
    EXPECT_FALSE (differ (unlinked, forwards)) << "a deck at normal speed changed the tail";
    EXPECT_TRUE (differ (forwards, backwards)) << "the tail does not turn with the deck";
    EXPECT_TRUE (differ (forwards, standing)) << "a standing deck still draws a tail";
}

TEST_F (WaveformViewerTest, RepointingRebuildsMarkersAndStripAndTheStripTakesDrops)
{
    auto first = makePlayer();
    auto second = makePlayer();
    WaveformViewer viewer (first.get());
    viewer.setSize (300, 100);
    // The address is kept for comparison only, as setSamplePlayer replaces the strip it points to.
    const auto* oldStrip = viewer.navigator.get();
    viewer.setSamplePlayer (second.get());
    ASSERT_EQ (viewer.markers.size(), 8);
    for (auto* marker : viewer.markers)
        EXPECT_EQ (marker->player.get(), second.get());
    ASSERT_NE (viewer.navigator, nullptr);
    EXPECT_NE (viewer.navigator.get(), oldStrip);
    EXPECT_EQ (viewer.navigator->getParentComponent(), &viewer);

    const auto wav = beatFile ("strip drop.wav", 8000);
    const auto text = folder.getChildFile ("strip.txt");
    text.replaceWithText ("text");
    messages.clear();
    viewer.navigator->filesDropped ({text.getFullPathName()}, 1, 1);
    viewer.navigator->filesDropped ({}, 1, 1);
    runMessageLoop (50);
    // The text file and the empty drop give one message each.
    EXPECT_EQ (messages.get().size(), 2) << messages.get().joinIntoString (" | ");
    EXPECT_EQ (second->clip->file, juce::File());
    // The WAV comes first, and the text file after it must not prevent the load.
    viewer.navigator->filesDropped ({wav.getFullPathName(), text.getFullPathName()}, 1, 1);
    EXPECT_TRUE (waitForClip (*second, wav));
    EXPECT_EQ (first->clip->file, juce::File()) << "the drop reached the old player";
}

TEST_F (WaveformViewerTest, ColumnLevelsStayFiniteAndTheCacheOnlyGrowsFiner)
{
    auto player = makePlayer();
    auto& clip = *player->clip;
    // The test writes the clip's buffer and cache itself, so it holds the clip's lock throughout.
    // JUCE's lock is re-entrant, so code on this thread may take it again.
    const juce::ScopedLock sl (clip.lock);
    clip.buffer.setSize (2, 100);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 100; ++i)
            clip.buffer.setSample (c, i, 0.5f * (float)std::sin (0.3 * i));
    // A zoom of 0 stands for no cache yet, so the next call has to build one.
    clip.cacheZoom = 0.0f;

    // A clip shorter than the view still gives one sample per column.
    for (int x = 1; x < 300; x += 37)
    {
        const float v = WaveformViewer::columnLevel (clip, x, 300, 0.0f, 1.0f);
        EXPECT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << "column " << x << ": " << v;
    }
    EXPECT_EQ (clip.cacheZoom, 1.0f);

    clip.buffer.setSize (2, 400000);
    clip.buffer.clear();
    for (int i = 0; i < 400000; ++i)
        clip.buffer.setSample (0, i, 0.5f * (float)std::sin (0.01 * i));
    clip.cacheZoom = 0.0f;
    struct Case
    {
        float start, length;
        float zoom;
        const char* name;
    };
    // The cache's zoom is the number of samples per column: 400000 / 400 = 1000 for the whole
    // clip, 500 for half and 100 for a tenth. The order counts: the third row would need just
    // 1000, but the finer 500 is already there and is kept.
    const Case cases[] = {
        {0.0f, 1.0f, 1000.0f, "whole clip"},
        {0.0f, 0.5f, 500.0f, "zoomed in: finer"},
        {0.0f, 1.0f, 500.0f, "zoomed out: kept"},
        {0.25f, 0.1f, 100.0f, "zoomed further in"},
    };
    for (const auto& c : cases)
    {
        const float v = WaveformViewer::columnLevel (clip, 200, 400, c.start, c.length);
        EXPECT_EQ (clip.cacheZoom, c.zoom) << c.name;
        EXPECT_GT (v, 0.0f) << c.name;
        EXPECT_LE (v, 1.0f) << c.name;
    }

    // The window is that of the last row, so the cache counts as fine enough and is read as it is.
    // The NaN values in it have to come out as silence.
    clip.cachedArray.fill (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (WaveformViewer::columnLevel (clip, 200, 400, 0.25f, 0.1f), 0.0f)
        << "a damaged cache is not silence";
    // Buffer, cache and zoom are reset together, so the clip is left empty with no cache that
    // describes the removed audio.
    clip.buffer.setSize (2, 0);
    clip.cachedArray.clear();
    clip.cacheZoom = 0.0f;
}
