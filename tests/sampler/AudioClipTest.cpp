/*
 * Checks loading, saving and caching of audio clips with real files in a temporary folder. A load
 * runs on a background thread and ends with a change message, so the tests run the message loop
 * until their listener has counted it, then look at the clip's buffer, file and cache. Loading
 * converts to the device rate and scales short clips to a peak near 0.707; when it fails, the old
 * clip stays and a message window opens. Those windows sit on a desktop that the tests share, so
 * they have to be gone before the next check for one.
 */
#include "sampler/AudioClip.h"
#include "shared/SharedData.h"
#include "globals/DeploymentSettings.h"
#include "style/DisplayWindow.h"
#include "style/Style.h"
#include "support/AudioFiles.h"
#include "support/MessageLoop.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
constexpr double deviceRate = 44100.0;

// JUCE delivers posted change messages on the message thread, so a plain int is enough and the
// count moves while a test runs the message loop. Messages posted close together can be merged, so
// one count may stand for several sends.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

bool writeAudio (const juce::File& f, juce::AudioFormat& format, const juce::AudioBuffer<float>& b,
                 double rate, int bits)
{
    auto writer = gltest::openAudioWriter (f, format, rate, b.getNumChannels(), bits);
    return writer != nullptr && writer->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
}

// Starts at 0, so a buffer with nothing above zero gives 0, however large its negative peak is.
float maxPositive (const juce::AudioBuffer<float>& b)
{
    float m = 0.0f;
    for (int c = 0; c < b.getNumChannels(); ++c)
        m = juce::jmax (m,
                        juce::FloatVectorOperations::findMaximum (b.getReadPointer (c), b.getNumSamples()));
    return m;
}

juce::String leadingBytes (const juce::File& f)
{
    juce::MemoryBlock block;
    f.loadFileAsData (block);
    return juce::String::fromUTF8 ((const char*)block.getData(), juce::jmin (4, (int)block.getSize()));
}

// The pointers are borrowed, and windows can go away while the message loop runs, so callers ask
// again each time instead of keeping the list.
std::vector<DisplayWindow*> messageWindows()
{
    std::vector<DisplayWindow*> found;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* w = dynamic_cast<DisplayWindow*> (desktop.getComponent (i)))
            found.push_back (w);
    return found;
}

struct AudioClipTest : ::testing::Test
{
    AudioClipTest()
    {
        // The default look-and-feel belongs to the whole process, so the first test installs it
        // and later ones find it in place.
        if (!dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel()))
            juce::LookAndFeel::setDefaultLookAndFeel (new StyleSheet()); // deleted at shut-down
        dir = juce::File::createTempFile ("clip");
        dir.createDirectory();
    }

    ~AudioClipTest() override
    {
        // A window left over from a failed load would turn up in the next test's messageWindows,
        // so open ones get up to 5 seconds to go.
        gltest::runMessageLoopUntil ([] { return messageWindows().empty(); }, 5000);
        dir.deleteRecursively();
    }

    /** Requests f and waits for the load's change message. */
    bool load (AudioClip& clip, ChangeCounter& counter, const juce::File& f)
    {
        // The count is taken before the request, so this load's message can't be missed. Waiting
        // for the thread to stop as well means that the clip is idle on return. A request that
        // sends no message, such as one for the file already loaded, would run into the 10-second
        // limit and return false, so such tests call loadFileToClip directly.
        const int before = counter.count;
        clip.loadFileToClip (f, false);
        return gltest::runMessageLoopUntil ([&] { return counter.count > before && !clip.isThreadRunning(); },
                                            10000);
    }

    juce::File sineFile (const juce::String& name, double rate, double seconds, float amplitude,
                         double freq = 440.0, int channels = 2)
    {
        auto f = dir.getChildFile (name);
        auto b = gltest::makeSine (channels, (int)(rate * seconds), freq, rate, amplitude);
        juce::WavAudioFormat wav;
        // EXPECT is used because ASSERT needs a function that returns void. A 32-bit WAV from JUCE
        // holds floats, so the file adds no rounding of its own.
        EXPECT_TRUE (writeAudio (f, wav, b, rate, 32)) << name;
        return f;
    }

    gltest::SharedClock clock{deviceRate};
    juce::File dir;
};
} // namespace

TEST_F (AudioClipTest, Loads48kWavAtTheDeviceRateNormalisedWithItsCache)
{
    AudioClip clip;
    ChangeCounter counter;
    clip.addChangeListener (&counter);
    const auto f = sineFile ("tone48k.wav", 48000.0, 1.0, 0.5f);

    ASSERT_TRUE (load (clip, counter, f));
    EXPECT_FALSE (clip.loading);
    EXPECT_EQ (clip.file, f);
    ASSERT_EQ (clip.buffer.getNumChannels(), 2);
    // One second at 48000 Hz becomes 44100 samples. If the samples were taken over unconverted,
    // the 440 Hz tone would read as 440 * 44100 / 48000 = 404.25 Hz below.
    EXPECT_EQ (clip.buffer.getNumSamples(), 44100);
    EXPECT_NEAR (maxPositive (clip.buffer), 0.707f, 1e-4f);
    EXPECT_NEAR (gltest::peakFrequency (clip.buffer.getReadPointer (1), 32768, deviceRate), 440.0, 0.5);
    EXPECT_TRUE (clip.cachedArray.isEmpty()) << "no cache until a view asks for one";

    clip.buildCachedArray (100.0f);
    EXPECT_EQ (clip.cacheZoom, 100.0f);
    ASSERT_EQ (clip.cachedArray.size(), 441);
    // An entry covers 100 samples, about one cycle of 440 Hz at this rate (100.2 samples), so its
    // rms holds steady near 0.707 / 1.414 = 0.5. The ends are left out, as rate conversion can
    // disturb them.
    for (int i = 10; i < 430; ++i)
        ASSERT_NEAR (clip.cachedArray[i], 0.5f, 0.02f) << "entry " << i; // rms of a 0.707 sine
    clip.removeChangeListener (&counter);
}

TEST_F (AudioClipTest, SavedClipsReloadEqualInEveryFormat)
{
    AudioClip source;
    ChangeCounter counter;
    source.addChangeListener (&counter);
    ASSERT_TRUE (load (source, counter, sineFile ("tone.wav", 48000.0, 1.0, 0.5f)));

    struct Case
    {
        const char* name;
        const char* magic;
        int bits;
        float tolerance;
    };
    const Case cases[] = {
        {"Loop.flac", "fLaC", 24, 2e-6f}, {"Loop.FLAC", "fLaC", 24, 2e-6f}, {"Loop.aif", "FORM", 24, 2e-6f},
        {"Loop.aiff", "FORM", 24, 2e-6f}, {"Loop.AIFF", "FORM", 24, 2e-6f}, {"Loop.wav", "RIFF", 32, 1e-6f},
        {"Loop.WAV", "RIFF", 32, 1e-6f},  {"Loop.loop", "fLaC", 24, 2e-6f},
    };
    for (const auto& c : cases)
    {
        const auto target = dir.getChildFile (c.name);
        ASSERT_TRUE (source.saveClipToFile (target)) << c.name;
        EXPECT_EQ (source.file, target) << c.name;
        EXPECT_EQ (leadingBytes (target), juce::String (c.magic)) << c.name;

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        // Given a stream, JUCE tries the registered formats on the content. Given a File it would
        // go by the extension, and .loop belongs to none of the basic formats.
        std::unique_ptr<juce::AudioFormatReader> reader (
            formats.createReaderFor (target.createInputStream()));
        ASSERT_NE (reader, nullptr) << c.name;
        EXPECT_EQ ((int)reader->bitsPerSample, c.bits) << c.name;
        EXPECT_EQ (reader->sampleRate, deviceRate) << c.name;
        EXPECT_EQ (reader->numChannels, 2u) << c.name;
        reader.reset();

        AudioClip reloaded;
        ChangeCounter reloadCounter;
        reloaded.addChangeListener (&reloadCounter);
        ASSERT_TRUE (load (reloaded, reloadCounter, target)) << c.name;
        ASSERT_EQ (reloaded.buffer.getNumSamples(), source.buffer.getNumSamples()) << c.name;
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < source.buffer.getNumSamples(); ++i)
                worst = juce::jmax (
                    worst, std::abs (reloaded.buffer.getSample (ch, i) - source.buffer.getSample (ch, i)));
        // Loading normalises again, but the saved peak is already near 0.707, so the gain is close
        // to 1 and the samples can be compared directly. One 24-bit step is about 1.2e-7, well
        // under the 2e-6 allowed.
        EXPECT_LT (worst, c.tolerance) << c.name;
        reloaded.removeChangeListener (&reloadCounter);
    }
    source.removeChangeListener (&counter);
}

TEST_F (AudioClipTest, ReadsByContentWhenTheExtensionLies)
{
    AudioClip clip;
    ChangeCounter counter;
    clip.addChangeListener (&counter);
    const auto wav = sineFile ("tone.wav", deviceRate, 0.5, 0.5f);
    const auto aif = dir.getChildFile ("Old Loop.aif");
    // The copy has WAV content under an AIFF name, so a reader chosen by extension alone would
    // fail on it.
    ASSERT_TRUE (wav.copyFileTo (aif));
    ASSERT_TRUE (load (clip, counter, aif));
    EXPECT_EQ (clip.file, aif);
    EXPECT_EQ (clip.buffer.getNumSamples(), 22050);
    clip.removeChangeListener (&counter);
}

TEST_F (AudioClipTest, LoadsMp3)
{
    const auto mp3 = juce::File (GL_SAMPLER_FIXTURES).getChildFile ("tone440_48k.mp3");
    ASSERT_TRUE (mp3.existsAsFile());
    const auto copy = dir.getChildFile ("tone.mp3");
    ASSERT_TRUE (mp3.copyFileTo (copy));

    AudioClip clip;
    ChangeCounter counter;
    clip.addChangeListener (&counter);
    ASSERT_TRUE (load (clip, counter, copy));
    EXPECT_EQ (clip.file, copy);
    // The encoder adds up to a few frames of padding around the second of audio.
    EXPECT_GE (clip.buffer.getNumSamples(), 44100);
    EXPECT_LT (clip.buffer.getNumSamples(), 44100 + 4000);
    EXPECT_NEAR (maxPositive (clip.buffer), 0.707f, 1e-3f);
    // Starts 4000 samples in, past the encoder's padding. The window ends at 4000 + 32768 = 36768,
    // inside the 44100 samples checked above.
    EXPECT_NEAR (gltest::peakFrequency (clip.buffer.getReadPointer (0) + 4000, 32768, deviceRate), 440.0,
                 1.0);
    clip.removeChangeListener (&counter);
}

TEST_F (AudioClipTest, FailedLoadKeepsThePreviousClipAndSaysSo)
{
    const auto good = sineFile ("good.wav", deviceRate, 0.5, 0.5f);

    // Halving the bytes leaves the header as it was: it still announces 44100 frames of 4 bytes,
    // 176400 in all, while only about half of them are there.
    const auto truncated = [this] (const juce::String& name, juce::AudioFormat& format)
    {
        auto f = dir.getChildFile (name);
        auto b = gltest::makeSine (2, 44100, 300.0, deviceRate, 0.5f);
        EXPECT_TRUE (writeAudio (f, format, b, deviceRate, 16));
        juce::MemoryBlock data;
        f.loadFileAsData (data);
        data.setSize (data.getSize() / 2);
        f.replaceWithData (data.getData(), data.getSize());
        return f;
    };
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;

    struct Case
    {
        juce::File file;
        const char* name;
        juce::String maxClipMinutes = {};
    };
    std::vector<Case> cases;
    cases.push_back ({truncated ("cut.wav", wav), "truncated WAV"});
    cases.push_back ({truncated ("cut.aiff", aiff), "truncated AIFF"});
    auto garbage = dir.getChildFile ("noise.wav");
    garbage.replaceWithText (juce::String::repeatedString ("not audio at all ", 500));
    cases.push_back ({garbage, "unreadable"});
    auto empty = dir.getChildFile ("empty.flac");
    empty.create();
    cases.push_back ({empty, "empty file"});
    auto header = dir.getChildFile ("header only.wav");
    {
        auto f = sineFile ("header source.wav", deviceRate, 0.1, 0.5f);
        juce::MemoryBlock data;
        f.loadFileAsData (data);
        data.setSize (60);
        header.replaceWithData (data.getData(), data.getSize());
    }
    cases.push_back ({header, "header without samples"});
    // A limit of 0.01 minutes is 0.6 seconds, so this readable one-second file is refused for its
    // length alone.
    cases.push_back (
        {sineFile ("one second.wav", deviceRate, 1.0, 0.5f), "longer than the longest clip", "0.01"});

    for (const auto& c : cases)
    {
        AudioClip clip;
        ChangeCounter counter;
        clip.addChangeListener (&counter);
        ASSERT_TRUE (load (clip, counter, good)) << c.name;
        clip.buildCachedArray (441.0f);
        const juce::AudioBuffer<float> before (clip.buffer);
        const auto cacheBefore = clip.cachedArray;

        const int messages = counter.count;
        gl::DeploymentSettings::set (AudioClip::maxClipMinutesKey, c.maxClipMinutes);
        ASSERT_TRUE (load (clip, counter, c.file)) << c.name << ": a change message still goes out";
        gl::DeploymentSettings::set (AudioClip::maxClipMinutesKey, {});
        EXPECT_EQ (counter.count, messages + 1) << c.name;
        EXPECT_FALSE (clip.loading) << c.name;
        EXPECT_EQ (clip.file, good) << c.name;
        ASSERT_EQ (clip.buffer.getNumSamples(), before.getNumSamples()) << c.name;
        for (int i = 0; i < before.getNumSamples(); i += 97)
            ASSERT_EQ (clip.buffer.getSample (0, i), before.getSample (0, i)) << c.name;
        EXPECT_EQ (clip.cachedArray, cacheBefore) << c.name;

        const juce::String message = "Unable to load audio file " + c.file.getFileName();
        ASSERT_TRUE (gltest::runMessageLoopUntil ([] { return !messageWindows().empty(); }, 3000)) << c.name;
        bool found = false;
        // The window's text isn't read. Its width follows from the number of characters, so the
        // expected width serves to recognise the message.
        for (auto* w : messageWindows())
            found = found || w->getWidth() == DisplayWindow::widthForCharacters (message.length());
        EXPECT_TRUE (found) << c.name << ": no window for \"" << message << "\"";
        clip.removeChangeListener (&counter);
        // A window still open here would satisfy the next case's wait before its own window came
        // up.
        gltest::runMessageLoopUntil ([] { return messageWindows().empty(); }, 5000);
    }
}

TEST_F (AudioClipTest, NormalisesOnlyShortClipsWithAUsablePeak)
{
    struct Case
    {
        const char* name;
        double seconds;
        std::function<float (int)> sample;
        float expectedGain;
    };
    const auto sine = [] (float a) { return [a] (int i) { return a * (float)std::sin (0.05 * i); }; };
    // A peak of 0.5 gets a gain of 0.707 / 0.5 = 1.414. The negative signal swings between -0.4
    // and -0.2, so its highest sample is below zero and gives no peak to scale by. The 61-second
    // clip would need a gain of about 2.83 but keeps its level because of its length.
    const Case cases[] = {
        {"peak 0.5 over 2 s", 2.0, sine (0.5f), 1.414f},
        {"peak 0.005 is left alone", 2.0, sine (0.005f), 1.0f},
        {"all negative is left alone", 2.0, [] (int i) { return -0.3f - 0.1f * (float)std::sin (0.05 * i); },
         1.0f},
        {"a 61 s clip is never scaled", 61.0, sine (0.25f), 1.0f},
    };
    for (const auto& c : cases)
    {
        const int length = (int)(deviceRate * c.seconds);
        juce::AudioBuffer<float> b (1, length);
        for (int i = 0; i < length; ++i)
            b.setSample (0, i, c.sample (i));
        const auto f = dir.getChildFile (juce::String (c.name).replaceCharacter (' ', '_') + ".wav");
        juce::WavAudioFormat wav;
        ASSERT_TRUE (writeAudio (f, wav, b, deviceRate, 32)) << c.name;

        AudioClip clip;
        ChangeCounter counter;
        clip.addChangeListener (&counter);
        ASSERT_TRUE (load (clip, counter, f)) << c.name;
        ASSERT_EQ (clip.buffer.getNumSamples(), length) << c.name;
        for (int i = 1; i < length; i += 1013)
            for (int ch = 0; ch < 2; ++ch) // a mono file fills both channels
                ASSERT_NEAR (clip.buffer.getSample (ch, i), b.getSample (0, i) * c.expectedGain, 2e-3f)
                    << c.name << ", sample " << i;
        clip.removeChangeListener (&counter);
    }
}

TEST_F (AudioClipTest, ConvertsLowerRatesWithoutDullingTheHighs)
{
    // 1 kHz and 8 kHz at equal level in a 22050 Hz file keep their balance at 44100 Hz.
    constexpr double fileRate = 22050.0;
    juce::AudioBuffer<float> b (2, 22050);
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const auto t = i / fileRate;
        const auto v = (float)(0.25 * std::sin (juce::MathConstants<double>::twoPi * 1000.0 * t) +
                               0.25 * std::sin (juce::MathConstants<double>::twoPi * 8000.0 * t));
        b.setSample (0, i, v);
        b.setSample (1, i, v);
    }
    const auto f = dir.getChildFile ("low.wav");
    juce::WavAudioFormat wav;
    ASSERT_TRUE (writeAudio (f, wav, b, fileRate, 32));

    AudioClip clip;
    ChangeCounter counter;
    clip.addChangeListener (&counter);
    ASSERT_TRUE (load (clip, counter, f));
    ASSERT_EQ (clip.buffer.getNumSamples(), 44100);
    const auto* data = clip.buffer.getReadPointer (0) + 1000;
    const double low = gltest::amplitudeAt (data, 40000, 1000.0, deviceRate);
    const double high = gltest::amplitudeAt (data, 40000, 8000.0, deviceRate);
    // Loading also scales the clip, so the two tones are compared with each other and not with the
    // 0.25 they were written at.
    EXPECT_GT (high / low, 0.7);
    // The images above the file's Nyquist frequency are filtered out.
    EXPECT_LT (gltest::amplitudeAt (data, 40000, 14050.0, deviceRate), 0.2 * high);
    clip.removeChangeListener (&counter);
}

TEST_F (AudioClipTest, RequestsThatChangeNothing)
{
    AudioClip clip;
    ChangeCounter counter;
    clip.addChangeListener (&counter);
    const auto f = sineFile ("Kick.wav", deviceRate, 0.2, 0.5f);
    ASSERT_TRUE (load (clip, counter, f));
    const int messages = counter.count;

    const auto sameInOtherCase = f.getParentDirectory().getChildFile ("KICK.WAV");
    // A path that differs only in case counts as the file already loaded, so no thread starts and
    // no message follows.
    clip.loadFileToClip (sameInOtherCase, false);
    EXPECT_FALSE (clip.loading);
    EXPECT_FALSE (clip.isThreadRunning());
    // Gives a message posted by mistake 50 ms to arrive before the count is compared.
    gltest::runMessageLoop (50);
    EXPECT_EQ (counter.count, messages);
    EXPECT_EQ (clip.file, f);

    AudioClip empty;
    ChangeCounter emptyCounter;
    empty.addChangeListener (&emptyCounter);
    empty.clear();
    gltest::runMessageLoop (50);
    EXPECT_EQ (emptyCounter.count, 0) << "clearing an empty clip sends nothing";
    empty.removeChangeListener (&emptyCounter);

    clip.clear();
    gltest::runMessageLoopUntil ([&] { return counter.count > messages; }, 2000);
    EXPECT_EQ (counter.count, messages + 1);
    EXPECT_EQ (clip.file, juce::File());
    EXPECT_EQ (clip.buffer.getNumSamples(), 0);
    EXPECT_EQ (clip.buffer.getNumChannels(), 2);
    EXPECT_TRUE (clip.cachedArray.isEmpty());
    EXPECT_EQ (clip.cacheZoom, 0.0f);
    clip.removeChangeListener (&counter);
}

TEST_F (AudioClipTest, MissingFileClearsTheClip)
{
    AudioClip clip;
    ChangeCounter counter;
    clip.addChangeListener (&counter);
    ASSERT_TRUE (load (clip, counter, sineFile ("a.wav", deviceRate, 0.2, 0.5f)));
    for (const auto& missing : {dir.getChildFile ("gone.wav"), dir})
    {
        // The checks follow without running the message loop, so the clip has to be cleared inside
        // this call. The second pass hands over a folder when the clip is already empty, and shows
        // that a folder starts no load either.
        clip.loadFileToClip (missing, false);
        EXPECT_FALSE (clip.loading);
        EXPECT_EQ (clip.file, juce::File());
        EXPECT_EQ (clip.buffer.getNumSamples(), 0);
    }
    clip.removeChangeListener (&counter);
}

TEST_F (AudioClipTest, LoadingTheFullFileDeletesTheStorePreviewOnlyInTheDownloadsFolder)
{
    struct Case
    {
        juce::File folder;
        bool previewDeleted;
        const char* name;
    };
    const Case cases[] = {{downloadDirectory.getChildFile ("clipTest"), true, "downloads folder"},
                          {dir, false, "another folder"}};
    for (const auto& c : cases)
    {
        ASSERT_TRUE (c.folder.createDirectory()) << c.name;
        const auto full = sineFile ("Kick.wav", deviceRate, 0.2, 0.5f);
        const auto fullHere = c.folder.getChildFile ("Kick.wav");
        // sineFile has already put Kick.wav in dir, so only the downloads case has to move it.
        if (c.folder != dir)
        {
            ASSERT_TRUE (full.moveFileTo (fullHere)) << c.name;
        }
        const auto preview = c.folder.getChildFile ("Kick_p.mp3");
        ASSERT_TRUE (juce::File (GL_SAMPLER_FIXTURES).getChildFile ("tone440_48k.mp3").copyFileTo (preview));

        // The same preview file is there for both loads. As it survives its own, its absence later
        // is down to loading the full file.
        AudioClip previewClip;
        ChangeCounter previewCounter;
        previewClip.addChangeListener (&previewCounter);
        ASSERT_TRUE (load (previewClip, previewCounter, preview)) << c.name;
        EXPECT_TRUE (preview.existsAsFile()) << c.name << ": loading the preview itself deletes nothing";
        previewClip.removeChangeListener (&previewCounter);

        AudioClip clip;
        ChangeCounter counter;
        clip.addChangeListener (&counter);
        ASSERT_TRUE (load (clip, counter, fullHere)) << c.name;
        EXPECT_EQ (!preview.existsAsFile(), c.previewDeleted) << c.name;
        EXPECT_TRUE (fullHere.existsAsFile()) << c.name;
        clip.removeChangeListener (&counter);
        // The fixture's clean-up removes only dir, so this case deletes its own folder.
        if (c.folder != dir)
            c.folder.deleteRecursively();
    }
}

TEST_F (AudioClipTest, NewRequestDuringALoadIsNotLost)
{
    AudioClip clip;
    ChangeCounter counter;
    clip.addChangeListener (&counter);
    // Twenty seconds at 48000 Hz also need rate conversion, which gives the first load enough work
    // to be still busy when the second request comes.
    const auto first = sineFile ("long.wav", 48000.0, 20.0, 0.5f);
    const auto second = sineFile ("short.wav", deviceRate, 0.3, 0.5f);
    clip.loadFileToClip (first, false);
    clip.loadFileToClip (second, false);
    // Waits for the final state and not for a number of messages, since the first load may or may
    // not get far enough to send one.
    ASSERT_TRUE (gltest::runMessageLoopUntil ([&] { return clip.file == second && !clip.loading; }, 20000));
    EXPECT_EQ (clip.buffer.getNumSamples(), (int)(deviceRate * 0.3));
    clip.removeChangeListener (&counter);
}

TEST_F (AudioClipTest, CacheKeepsOldEntriesAndRegionsUseTheirZoom)
{
    AudioClip clip;
    ChangeCounter counter;
    clip.addChangeListener (&counter);
    ASSERT_TRUE (load (clip, counter, sineFile ("c.wav", deviceRate, 1.0, 0.5f)));

    // The zoom is the number of samples per entry, so 0 gives no entry length and the cache stays
    // empty.
    clip.buildCachedArray (0.0f);
    EXPECT_EQ (clip.cacheZoom, 0.0f);
    EXPECT_TRUE (clip.cachedArray.isEmpty());

    EXPECT_TRUE (clip.rebuildCacheRegion (1000, 2048));
    EXPECT_EQ (clip.cacheZoom, 512.0f) << "a region on an uncached clip picks 512";

    clip.buildCachedArray (100.0f);
    ASSERT_EQ (clip.cachedArray.size(), 441);
    // At 1000 samples per entry the clip fills about 44 entries. Those after them keep their
    // values from zoom 100, so the array's size doesn't tell how many entries belong to the
    // current zoom.
    clip.buildCachedArray (1000.0f);
    EXPECT_EQ (clip.cachedArray.size(), 441) << "entries beyond the new end stay";
    EXPECT_EQ (clip.cacheZoom, 1000.0f);

    // A region rewrites only its own entries.
    clip.buffer.clear (0, 5000, 3000);
    clip.buffer.clear (1, 5000, 3000);
    const auto before = clip.cachedArray;
    EXPECT_TRUE (clip.rebuildCacheRegion (5000, 3000));
    for (int i = 0; i < clip.cachedArray.size(); ++i)
        if (i >= 5 && i < 8)
            EXPECT_EQ (clip.cachedArray[i], 0.0f) << "entry " << i;
        else
            EXPECT_EQ (clip.cachedArray[i], before[i]) << "entry " << i;

    // A negative start counts from the end.
    EXPECT_TRUE (clip.rebuildCacheRegion (-1000, 1000));
    EXPECT_EQ (clip.cachedArray.size(), 441);
    clip.removeChangeListener (&counter);
}
