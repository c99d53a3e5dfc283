/*
 * Drives an AudioPlayer block by block, as an audio device would, and checks the samples, the log
 * lines and the state it reports. The fixture prepares the player at 44100 Hz with 512-sample
 * blocks and writes its test files into a temporary folder. Most tests start a preview from a file
 * or from a local web server, pull blocks until playback stops, then compare the block count and
 * chosen samples with figures worked out from the preview length. Web previews also need the
 * message loop to run until fetching ends. The last test checks the player that the shared data
 * owns.
 */
#include "shared/AudioPlayer.h"
#include "shared/SharedData.h"
#include "support/AllocationGuard.h"
#include "support/MessageLoop.h"
#include "support/SignalTools.h"
#include "support/TestWebServer.h"
#include "support/AudioFiles.h"

#include <gtest/gtest.h>

#include <mutex>

namespace
{
using namespace gltest;

constexpr double rate = 44100.0;
constexpr int blockSize = 512;

/** Collects the log lines written while it is installed (from any thread). */
class LogCapture : public juce::Logger
{
public:
    // The current logger is one global pointer that JUCE does not own. Captures must not be
    // nested: when an inner one ends it leaves no logger at all, not the outer one.
    LogCapture() { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger (nullptr); }

    void logMessage (const juce::String& message) override
    {
        // The player may log from a thread other than the test's, so adding and searching lines
        // take the same lock.
        const std::lock_guard<std::mutex> lock (mutex);
        lines.add (message);
    }

    bool contains (const juce::String& text)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        for (const auto& l : lines)
            if (l.contains (text))
                return true;
        return false;
    }

private:
    std::mutex mutex;
    juce::StringArray lines;
};

class AudioPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A name not yet in use keeps runs that share the temporary directory apart.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("gl_audio_player", "", false);
        ASSERT_TRUE (folder.createDirectory());
        // Must come before a test loads a file, as loadFile fails on a player that was never
        // prepared.
        player.prepareToPlay (blockSize, rate);
    }

    void TearDown() override { folder.deleteRecursively(); }

    /** A WAV file of frames samples of a constant 0.5 at fileRate. */
    juce::File constantFile (int frames, double fileRate = rate)
    {
        // The name holds the length and the whole-number rate, so files that differ in either can
        // exist side by side in one test.
        auto file =
            folder.getChildFile ("c" + juce::String (frames) + "_" + juce::String ((int)fileRate) + ".wav");
        // Samples are stored in 16 bits, so 0.5 comes back slightly rounded; the tests compare it
        // with a tolerance of 1e-3.
        EXPECT_TRUE (gltest::writeWav (file, constantBuffer (2, frames, 0.5f), fileRate, 16));
        return file;
    }

    /** Runs blocks until the preview stops (at most limit); returns the blocks run and
        appends the first channel's output to out when given. */
    int runUntilStopped (int limit, std::vector<float>* out = nullptr, float mix = 0.0f)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        int blocks = 0;
        // The state is read before each block, so the block in which the preview ends is still
        // counted and stored whole. A result equal to limit means that the preview may not have
        // stopped by itself.
        while (player.isPlaying() && blocks < limit)
        {
            // The player adds to what the block already holds, so it is refilled each time;
            // otherwise the output of one block would be summed into the next. A mix other than 0
            // stands for other audio in the same buffer.
            juce::FloatVectorOperations::fill (block.getWritePointer (0), mix, blockSize);
            juce::FloatVectorOperations::fill (block.getWritePointer (1), mix, blockSize);
            player.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, blockSize));
            if (out != nullptr)
                out->insert (out->end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
            ++blocks;
        }
        return blocks;
    }

    juce::File folder;
    AudioPlayer player;
};
} // namespace

TEST (AudioPlayerPreparation, PreviewLengthFollowsTheDeviceRate)
{
    AudioPlayer p;
    EXPECT_EQ (p.getPreviewLength(), 100000);
    EXPECT_FALSE (p.loadFile (juce::File::getSpecialLocation (juce::File::currentExecutableFile)))
        << "no file loads before the first preparation";

    p.prepareToPlay (blockSize, 44100.0);
    // The preview lasts three seconds at the device rate: 3 * 44100 = 132300 samples, and 3 *
    // 48000 = 144000 further down.
    EXPECT_EQ (p.getPreviewLength(), 132300);
    EXPECT_EQ (p.getSampleRate(), 44100);
    p.prepareToPlay (blockSize, 0.0);
    EXPECT_EQ (p.getPreviewLength(), 132300) << "a rate of 0 changes nothing";
    EXPECT_EQ (p.getSampleRate(), 44100);
    p.prepareToPlay (256, 48000.0);
    EXPECT_EQ (p.getPreviewLength(), 144000);
}

TEST_F (AudioPlayerTest, LongFileFadesToSilenceOverThePreviewLength)
{
    // Five seconds, longer than the three-second preview, so the preview length and not the file's
    // end stops playback.
    player.play (constantFile (5 * 44100).getFullPathName());
    ASSERT_TRUE (player.isPlaying());

    std::vector<float> out;
    // 132300 / 512 is 258.4, so the end falls in block 259. Those blocks hold 132608 samples,
    // which leaves 308 after the end that must be silent.
    EXPECT_EQ (runUntilStopped (1000, &out), 259);
    EXPECT_FALSE (player.isPlaying());
    // The level read back serves as reference for the half-way check, so rounding in the file does
    // not count against the fade.
    const float level = out[0];
    EXPECT_NEAR (level, 0.5f, 1e-3f);
    // Sample 66150 is half of 132300, where a linear fade has come down to half the level.
    EXPECT_NEAR (out[66150], level * 0.5f, 1e-3f);
    EXPECT_GT (out[132299], 0.0f);
    for (size_t i = 132300; i < out.size(); ++i)
        ASSERT_EQ (out[i], 0.0f) << "sample " << i;
}

TEST_F (AudioPlayerTest, OnlyThePreviewsOwnSamplesAreFaded)
{
    player.play (constantFile (44100).getFullPathName());
    std::vector<float> out;
    // One second is 44100 samples, and 44100 / 512 = 86.1 gives 87 blocks. The fade must span
    // these samples, not the 132300 of a full preview.
    EXPECT_EQ (runUntilStopped (1000, &out, 0.25f), 87) << "a short file fades over its own length";
    // The mix of 0.25 plus the file's 0.5. Half-way the file has faded to 0.25, giving 0.5 in sum,
    // and after its end the bare 0.25 remains. If the fade were applied to the whole buffer, the
    // mix would sink as well.
    EXPECT_NEAR (out[0], 0.75f, 1e-3f);
    EXPECT_NEAR (out[22050], 0.5f, 1e-3f);
    EXPECT_FLOAT_EQ (out.back(), 0.25f);
}

TEST_F (AudioPlayerTest, ShortOrUnreadablePreviewsEndAtOnceWithALogLine)
{
    auto garbage = folder.getChildFile ("noise.wav");
    garbage.getParentDirectory().createDirectory();
    garbage.replaceWithText ("this is no audio file at all");

    struct Case
    {
        juce::File file;
        bool plays;
        const char* logged;
        const char* name;
    };
    // The limit lies between 2000 and 2001 samples, counted at the device rate: 1000 samples at
    // 22050 Hz become 2000 at 44100 Hz and are refused too.
    const Case cases[] = {
        {constantFile (2000), false, "too short", "2000 samples"},
        {constantFile (2001), true, "too short", "2001 samples"},
        {constantFile (1000, 22050.0), false, "too short", "1000 samples at half the rate"},
        {garbage, false, "no audio format", "unreadable"},
    };
    for (const auto& c : cases)
    {
        // A new capture for each case, so a line logged by an earlier file cannot satisfy a later
        // check.
        LogCapture log;
        player.play (c.file.getFullPathName());
        EXPECT_EQ (player.isPlaying(), c.plays) << c.name;
        // Checks both directions: a refused file must log its reason, and the 2001-sample file
        // must not log "too short".
        EXPECT_EQ (log.contains (c.logged), !c.plays) << c.name;
        player.unload();
        EXPECT_FALSE (player.isPlaying()) << c.name;
    }
}

TEST_F (AudioPlayerTest, FilesOfAnotherRateAreConvertedToTheDeviceRate)
{
    auto file = folder.getChildFile ("sine.wav");
    // 22050 samples at 22050 Hz last one second. Played without conversion they would end after 44
    // blocks and sound at 882 Hz instead of 441.
    ASSERT_TRUE (gltest::writeWav (file, makeSine (1, 22050, 441.0, 22050.0, 0.5f), 22050.0, 16));
    player.play (file.getFullPathName());
    std::vector<float> out;
    EXPECT_EQ (runUntilStopped (1000, &out), 87) << "one second at 44100";
    EXPECT_NEAR (peakFrequency (out.data(), 16384, rate), 441.0, 5.0);
}

TEST_F (AudioPlayerTest, PathsAndUnloading)
{
    // Long enough to play: 10000 samples are well over the 2000 that are still refused.
    const auto file = constantFile (10000);
    player.play ("https://example.com/clip.mp3");
    EXPECT_FALSE (player.isPlaying()) << "a web address handed to play is only stored";
    EXPECT_EQ (player.pendingText, "https://example.com/clip.mp3");

    player.play (file.getFullPathName());
    EXPECT_TRUE (player.isPlaying());
    EXPECT_EQ (player.getCurrentItem(), file.getFullPathName());
    EXPECT_EQ (player.title, file.getFileNameWithoutExtension());

    // Unloading takes two steps: on a playing preview the first call stops it and keeps the file,
    // the next one clears the file and the title.
    player.unload();
    EXPECT_FALSE (player.isPlaying());
    EXPECT_EQ (player.getCurrentFile(), file.getFullPathName()) << "the first unload only stops";
    player.unload();
    EXPECT_TRUE (player.getCurrentFile().isEmpty());
    EXPECT_TRUE (player.title.isEmpty());

    // The web address stored by the first play call must be gone after this one, which shows that
    // a missing path clears pendingText as well.
    player.play ("/no/such/file.wav");
    EXPECT_FALSE (player.isPlaying());
    EXPECT_TRUE (player.pendingText.isEmpty()) << "a missing path unloads";
}

TEST_F (AudioPlayerTest, WebPreviewPlaysTheFirstBytesOfTheFile)
{
    TestWebServer server;
    // Ten seconds of 16-bit stereo are about 1.76 million bytes, far more than the 100000 that are
    // fetched, so the audio data breaks off inside the preview.
    const auto audio = makeSine (2, 10 * 44100, 441.0, rate, 0.5f);
    const auto bytes = gltest::wavBytes (audio, rate);
    server.reply ("/clip.wav",
                  Reply (200, std::string ((const char*)bytes.getData(), bytes.getSize()), "audio/wav"));

    const juce::URL address (server.baseUrl() + "clip.wav");
    ASSERT_TRUE (player.startWebPreview (address));
    EXPECT_TRUE (player.isPlaying());
    EXPECT_EQ (player.getCurrentItem(), address.toString (true));
    // Fetching goes on after startWebPreview has returned; without this wait the blocks below
    // could run before the data is there.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return !player.isFetching(); }));

    std::vector<float> out;
    EXPECT_EQ (runUntilStopped (1000, &out), 259) << "the header announces ten seconds";
    // Over 8192 of 132300 samples the fade takes off about 6 percent, 3 on average, so an
    // amplitude near 0.485 is expected and lies within the tolerance.
    EXPECT_NEAR (toneAmplitude (out.data(), 8192, 441.0, rate), 0.5, 0.05);
    // Only the first 100000 bytes were fetched: 16-bit stereo frames after the 44-byte header.
    const int fetchedFrames = (100000 - 44) / 4;
    // (100000 - 44) / 4 = 24989 frames arrive, about 0.57 seconds. Shortly before that point there
    // is still sound; from just after it until the preview ends the output is silence, while
    // playback itself goes on.
    EXPECT_GT (std::abs (out[(size_t)fetchedFrames - 100]), 0.0f);
    for (size_t i = (size_t)fetchedFrames + 1; i < out.size(); ++i)
        ASSERT_EQ (out[i], 0.0f) << "sample " << i;

    // Stopped at once, without running the message loop, to cover a preview that is cancelled
    // right after its start.
    ASSERT_TRUE (player.startWebPreview (address));
    player.stopWebPreview();
    EXPECT_FALSE (player.isPlaying());
    EXPECT_FALSE (player.isFetching());
}

TEST_F (AudioPlayerTest, AFailedWebPreviewEndsWithALogLine)
{
    TestWebServer server;
    struct Case
    {
        const char* path;
        Reply reply;
        const char* logged;
    };
    const Case cases[] = {
        {"/noise.wav", Reply (200, std::string (5000, 'x'), "audio/wav"), "no audio format"},
        {"/missing.wav", Reply (404, "gone", "text/plain"), "answered 404"},
        {"/dropped.wav", Reply (200, "", "audio/wav", 0, Reply::Mode::drop), "could not be opened"},
    };
    for (const auto& c : cases)
    {
        server.reply (c.path, c.reply);
        LogCapture log;
        // The start succeeds in each case, since the failure shows up only once the server has
        // answered. baseUrl ends in a slash, so the leading one of path is dropped.
        ASSERT_TRUE (
            player.startWebPreview (juce::URL (server.baseUrl() + juce::String (c.path).substring (1))));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return !player.isFetching(); })) << c.path;
        EXPECT_FALSE (player.isPlaying()) << c.path;
        EXPECT_TRUE (log.contains (c.logged)) << c.path;
    }
}

TEST_F (AudioPlayerTest, RefusedAddressesPlayNothingAndSayWhy)
{
    const auto file = constantFile (10000);
    // The first entry is a placeholder that the loop replaces with the URL of an existing,
    // playable file, so a refusal cannot be put down to a missing file.
    const char* const addresses[] = {"file://" /* + path */, "http://example.com/clip.wav",
                                     "ftp://127.0.0.1/clip.wav"};
    for (auto* a : addresses)
    {
        LogCapture log;
        const juce::String text =
            juce::String (a) == "file://" ? juce::URL (file).toString (false) : juce::String (a);
        EXPECT_FALSE (player.startWebPreview (juce::URL (text))) << text;
        EXPECT_FALSE (player.isPlaying()) << text;
        EXPECT_TRUE (log.contains ("refused")) << text;
    }
}

TEST_F (AudioPlayerTest, PlayingBlocksAllocateNothing)
{
    player.play (constantFile (44100).getFullPathName());
    juce::AudioBuffer<float> block (2, blockSize);
    block.clear();
    // Created after the file is loaded and the buffer allocated, so that this preparation is not
    // counted.
    AllocationGuard guard;
    // Nineteen blocks of 512 and one of 100 make 9828 samples, well inside the 44100 of the file,
    // so the player is busy throughout. The odd size covers a device that changes its block
    // length.
    for (int i = 0; i < 20; ++i)
        player.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, i == 3 ? 100 : blockSize));
}

TEST (SharedPreviewPlayer, OneForTheProcessAndPreparedByDeviceChanges)
{
    juce::SharedResourcePointer<MySharedData> shared;
    auto* first = shared->getPreviewPlayer();
    EXPECT_EQ (shared->getPreviewPlayer(), first);
    // A rate other than 44100 makes it visible if the change callback prepares the player again
    // with a different rate.
    first->prepareToPlay (blockSize, 48000.0);

    // The device manager reports no running device: the change leaves the player as it was.
    shared->changeListenerCallback (&shared->getDeviceManager());
    EXPECT_EQ (first->getSampleRate(), 48000);
    EXPECT_EQ (first->getPreviewLength(), 144000);
}
