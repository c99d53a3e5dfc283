/*
 * Feeds synthetic clips to a SamplePlayer's analyser and checks the tempo, beats, beat grid,
 * spectra, note levels and pictures that come out. A test puts audio into the player's clip, then
 * either starts the analyser's thread and runs the message loop until it ends, or calls run() or
 * scanNotes() on its own thread. Results land in the analyser's data, and a tempo that was found
 * also goes to the player's clipTempo. The clock's device rate has to match the rate the clip was
 * made at, because it turns sample distances into beats per minute.
 */
#include "sampler/TrackAnalyzer.h"
#include "sampler/TrackPictureView.h"
#include "sampler/SamplePlayer.h"
#include "support/ProcessorHarness.h"
#include "support/SignalTools.h"
#include "support/Snapshot.h"

#include <algorithm>
#include <limits>
#include <string>

#include <gtest/gtest.h>

using namespace gltest;

namespace
{
constexpr double analysisRate = 48000.0;
// Half a second at analysisRate, which makes 120 beats per minute.
constexpr int burstPeriod = 24000;

// Change messages arrive through the message loop, so the count is right only after the loop has
// run.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

class TrackAnalyzerTest : public ::testing::Test
{
protected:
    void setClip (const juce::AudioBuffer<float>& audio) { player.clip->buffer.makeCopyOf (audio); }

    /** Starts an analysis on its thread and waits for it to end. */
    bool analyse()
    {
        player.analyser->analyse();
        // Gives false if the thread still runs after ten seconds. Running the message loop
        // meanwhile lets the analyser's messages through.
        return runMessageLoopUntil ([this] { return !player.analyser->isThreadRunning(); }, 10000);
    }

    // A sorted search needs plain iterators, and the copy stays as it is when the next analysis
    // replaces the data.
    std::vector<int> grid()
    {
        const auto& g = player.analyser->data.beatGrid;
        return std::vector<int> (g.begin(), g.end());
    }

    // Declared ahead of the player, so the rate is in place before the player is built and the
    // clock outlives it.
    SharedClock clock{analysisRate};
    SamplePlayer player;
};

TEST_F (TrackAnalyzerTest, BurstsEveryHalfSecondGiveTheTempoAndAGridOnTheBursts)
{
    struct Case
    {
        int first;
        const char* name;
    };
    for (const auto& c : {Case{0, "first burst at the start"}, Case{12000, "first burst late"}})
    {
        const int bursts = 10;
        // The clip ends one full period after the last burst starts, so ten bursts leave room for
        // exactly ten grid points.
        setClip (makeBursts (2, c.first + bursts * burstPeriod, c.first, burstPeriod, 7));
        ASSERT_TRUE (analyse()) << c.name;

        const auto& data = player.analyser->data;
        EXPECT_NEAR (data.tempo, 120.0f, 0.2f) << c.name;
        EXPECT_DOUBLE_EQ (player.clipTempo, (double)data.tempo) << c.name;
        EXPECT_EQ (data.beats.size(), bursts) << c.name;
        const auto points = grid();
        ASSERT_EQ (points.size(), (size_t)bursts) << c.name;
        // The tolerance is 10 ms, 480 samples at this rate.
        for (int k = 0; k < bursts; ++k)
            EXPECT_NEAR (points[(size_t)k], c.first + k * burstPeriod, 0.01 * analysisRate)
                << c.name << " " << k;
        // With frames of 500 samples, 240000 samples give 480 frames and the late start's 252000
        // give 504.
        EXPECT_EQ (data.frames.size(), (c.first + bursts * burstPeriod) / TrackAnalyzer::frameSize) << c.name;
        EXPECT_EQ (data.frames[0].magnitudes.size(), TrackAnalyzer::frameSize / 2) << c.name;
    }
}

TEST_F (TrackAnalyzerTest, PatternsGiveTheirTempoAtEveryRateAndShiftWithAGridOnTheBeats)
{
    struct Case
    {
        double bpm;
        DrumStyle style;
        double breakSeconds;
        const char* name;
    };
    const Case cases[] = {
        {60.0, DrumStyle::clicks, 0.0, "clicks at 60"},
        {75.0, DrumStyle::drums, 0.0, "drums at 75"},
        {90.0, DrumStyle::swing, 0.0, "swing at 90"},
        {100.0, DrumStyle::offBeatHats, 0.0, "off-beat hats at 100"},
        {120.0, DrumStyle::clicks, 12.0, "clicks at 120 with a break"},
        {128.0, DrumStyle::offBeatHats, 0.0, "off-beat hats at 128"},
        {140.0, DrumStyle::drums, 12.0, "drums at 140 with a break"},
        {150.0, DrumStyle::swing, 0.0, "swing at 150"},
        {174.0, DrumStyle::drums, 0.0, "drums at 174"},
        {190.0, DrumStyle::clicks, 0.0, "clicks at 190"},
    };
    struct Variant
    {
        double rate, shift;
    };
    // The shifts move the beats off the analyser's frame borders, so an answer that depends on
    // where the frames fall shows up as a spread between variants.
    const Variant variants[] = {{44100.0, 0.0}, {48000.0, 0.0073}, {96000.0, 0.02}};
    constexpr double musicSeconds = 16.0;

    for (const auto& c : cases)
    {
        std::vector<double> found;
        for (const auto& v : variants)
        {
            // Needed before the analysis: beats at 120 made at 96000 Hz lie 48000 samples apart,
            // which would read as 60 at 48000 Hz.
            clock.setDeviceRate (v.rate);
            // A break lengthens the clip instead of replacing music: 16 seconds of music and a
            // break of 12 make 28.
            const auto track = makeDrumTrack (c.bpm, c.style, v.rate, v.shift, musicSeconds + c.breakSeconds,
                                              0.5 * musicSeconds, c.breakSeconds);
            setClip (track.audio);
            player.analyser->run();
            const double tempo = player.analyser->data.tempo;
            const auto where = std::string (c.name) + " at " + std::to_string ((int)v.rate) + " Hz";
            EXPECT_NEAR (player.clipTempo, tempo, 1e-4) << where;
            found.push_back (tempo);

            // Clicks give their own tempo; patterns may read at an octave within 60 .. 200.
            double level = 1.0;
            // Picks the octave nearest to the tempo found, if it lies in range. Drums at 75 may
            // read as 150 but not as 37.5; swing at 150 may read as 75 but not as 300.
            for (double l : {0.5, 2.0})
                if (c.style != DrumStyle::clicks &&
                    std::abs (tempo - l * c.bpm) < std::abs (tempo - level * c.bpm) && l * c.bpm >= 60.0 &&
                    l * c.bpm <= 200.0)
                    level = l;
            EXPECT_NEAR (tempo, level * c.bpm, 0.2) << where;

            // Every beat (every other one at half tempo) has a grid point within 10 ms.
            const auto points = grid();
            const int tolerance = (int)(0.01 * v.rate);
            int near = 0;
            for (int beat : track.beats)
            {
                // The first grid point at or after the window's start is the only one to test: if
                // it lies beyond the window's end, all later ones do too. This relies on the grid
                // being in rising order.
                const auto next = std::lower_bound (points.begin(), points.end(), beat - tolerance);
                near += next != points.end() && *next <= beat + tolerance ? 1 : 0;
            }
            const int beats = (int)track.beats.size();
            // At double tempo each beat still needs its point. At half tempo the grid meets every
            // other beat, and one more may be missing at the ends.
            EXPECT_GE (near, level < 1.0 ? beats / 2 - 1 : beats) << where;
            // Counts over the whole clip, so the grid has to run on through a break. At 120 and
            // 48000 Hz a beat is 24000 samples, and 16 seconds hold 32 of them.
            const double expectedPoints = track.audio.getNumSamples() / (60.0 * v.rate / tempo);
            EXPECT_NEAR ((double)points.size(), expectedPoints, 2.0) << where;
        }
        // Each variant may settle on an octave by itself; this makes all three settle on the same
        // one.
        EXPECT_LE (*std::max_element (found.begin(), found.end()) -
                       *std::min_element (found.begin(), found.end()),
                   0.2)
            << c.name << ": the same answer at every rate and shift";
    }
}

TEST_F (TrackAnalyzerTest, ATempoChangeGivesOneOfTheTempiAndTheGridFollowsTheLongerPart)
{
    // 48 beats at 120, then 48 at 128: the first part is the longer.
    const double rate = 48000.0;
    auto first = makeDrumTrack (120.0, DrumStyle::drums, rate, 0.01, 24.0);
    auto second = makeDrumTrack (128.0, DrumStyle::drums, rate, 0.0, 22.5);
    juce::AudioBuffer<float> audio (2, first.audio.getNumSamples() + second.audio.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
    {
        audio.copyFrom (ch, 0, first.audio, ch, 0, first.audio.getNumSamples());
        audio.copyFrom (ch, first.audio.getNumSamples(), second.audio, ch, 0, second.audio.getNumSamples());
    }
    setClip (audio);
    player.analyser->run();

    const double tempo = player.analyser->data.tempo;
    EXPECT_TRUE (std::abs (tempo - 120.0) <= 0.2 || std::abs (tempo - 128.0) <= 0.2) << tempo;
    const auto points = grid();
    // These beat positions hold in the joined clip because the first part starts at sample 0. The
    // second part's beats are not checked, as one steady grid cannot follow both tempi.
    for (int beat : first.beats)
    {
        const auto next = std::lower_bound (points.begin(), points.end(), beat - 480);
        EXPECT_TRUE (next != points.end() && *next <= beat + 480) << "beat at " << beat;
    }
}

TEST_F (TrackAnalyzerTest, ClipsWithoutOnsetsGiveNoTempo)
{
    struct Case
    {
        int length;
        int frames;
        const char* name;
    };
    // The frame length is 500 samples: 48000 / 500 = 96 frames, while 499 samples fill none.
    for (const auto& c : {Case{48000, 96, "silence"}, Case{499, 0, "shorter than a frame"}})
    {
        // A value the analysis could not produce here, so it shows whether clipTempo was written.
        player.clipTempo = 99.0;
        juce::AudioBuffer<float> audio (2, c.length);
        audio.clear();
        setClip (audio);
        ChangeCounter counter;
        player.analyser->addChangeListener (&counter);
        player.analyser->run();
        // The change message is delivered asynchronously. The listener has to stay registered
        // until this has run, and to be removed before the counter goes out of scope.
        runMessageLoop (20);
        player.analyser->removeChangeListener (&counter);

        const auto& data = player.analyser->data;
        EXPECT_EQ (data.frames.size(), c.frames) << c.name;
        EXPECT_TRUE (data.beats.isEmpty()) << c.name;
        EXPECT_TRUE (data.beatGrid.isEmpty()) << c.name;
        EXPECT_EQ (data.tempo, 0.0f) << c.name;
        EXPECT_EQ (player.clipTempo, 99.0) << c.name << ": the clip tempo stays";
        EXPECT_EQ (counter.count, 1) << c.name;
    }
}

TEST_F (TrackAnalyzerTest, ClipsWithoutASteadyBeatGiveNoTempoAndNoGridAndBadSamplesCountAsSilence)
{
    const int rate = (int)analysisRate;
    auto oneHit = constantBuffer (2, 10 * rate, 0.0f);
    addDrum (oneHit, Drum::kick, 2 * rate, analysisRate, 1);
    auto step = constantBuffer (2, 10 * rate, 0.0f);
    // Silence for three seconds, then a constant 0.5 to the end: one jump in level with nothing
    // repeating after it.
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (step.getWritePointer (ch, 3 * rate), 0.5f, 7 * rate);
    auto broken = makeDrumTrack (120.0, DrumStyle::drums, analysisRate, 0.0, 10.0).audio;
    // NaN hits samples 0, 3, 6 and so on of the left channel, infinity samples 1, 4, 7 of the
    // right. Each channel keeps two samples in three, enough for the beat to be found if the bad
    // ones count as zero.
    for (int i = 0; i < broken.getNumSamples(); i += 3)
        broken.setSample (0, i, std::numeric_limits<float>::quiet_NaN());
    for (int i = 1; i < broken.getNumSamples(); i += 3)
        broken.setSample (1, i, std::numeric_limits<float>::infinity());

    struct Case
    {
        juce::AudioBuffer<float> audio;
        float tempo;
        const char* name;
    };
    const Case cases[] = {
        {makeNoise (2, 10 * rate, 5, 0.5f), 0.0f, "noise"},
        {oneHit, 0.0f, "one hit"},
        {makeDrumTrack (120.0, DrumStyle::clicks, analysisRate, 0.0, 0.9).audio, 0.0f,
         "clicks under a second"},
        {constantBuffer (2, 10 * rate, 0.5f), 0.0f, "DC"},
        {step, 0.0f, "a step to DC"},
        {constantBuffer (1, 3 * rate, 0.0f), 0.0f, "one silent channel"},
        {broken, 120.0f, "drums with samples that are not numbers"},
    };
    for (const auto& c : cases)
    {
        player.clipTempo = 99.0;
        setClip (c.audio);
        player.analyser->run();
        const auto& data = player.analyser->data;
        EXPECT_NEAR (data.tempo, c.tempo, 0.2f) << c.name;
        // Tempo and grid go together: either both are there or neither is, and without a tempo
        // clipTempo keeps its 99.
        EXPECT_EQ (data.beatGrid.isEmpty(), c.tempo == 0.0f) << c.name;
        EXPECT_EQ (player.clipTempo, c.tempo == 0.0f ? 99.0 : (double)data.tempo) << c.name;
    }
}

TEST_F (TrackAnalyzerTest, OnsetsInSuccessiveFramesMergeIntoOneBeat)
{
    // Tones on bins 1, 10 and 50 (one in each band) rising by equal steps over frames 0 to 2,
    // then silence: three onset frames in a row in every band (weight 1 + 0.3 + 0.6).
    const int n = TrackAnalyzer::frameSize;
    juce::AudioBuffer<float> audio (2, 100 * n);
    audio.clear();
    // Bins are 48000 / 500 = 96 Hz apart, so the tones make exactly 1, 10 and 50 cycles per frame
    // and do not leak into neighbouring bins.
    const auto tones = makeSines (1, 3 * n, {96.0, 960.0, 4800.0}, analysisRate, 0.1f);
    // The integer division i / n is constant within a frame, giving gains of 1, 2 and 3; a smooth
    // ramp would spread the tones over other bins.
    for (int i = 0; i < 3 * n; ++i)
        audio.setSample (0, i, tones.getSample (0, i) * (float)(1 + i / n));
    setClip (audio);
    player.analyser->run();

    const auto& data = player.analyser->data;
    ASSERT_EQ (data.beats.size(), 1);
    EXPECT_EQ (data.beats[0].position, 625);
    // 1.9 is the sum of the three onset weights, applied to each band's spread. The tolerance
    // below is relative, since the strength has no fixed scale.
    const float sum = data.frameSpread[0] * 1.9f + data.frameSpread[1] * 1.9f + data.frameSpread[2] * 1.9f;
    EXPECT_NEAR (data.beats[0].strength, sum, 1e-4f * sum);
}

TEST_F (TrackAnalyzerTest, ClearAndDestructionEndARunningAnalysis)
{
    // A minute of audio, so that the analysis is still busy when the calls below interrupt it.
    setClip (makeBursts (2, (int)analysisRate * 60, 0, burstPeriod, 5));
    player.analyser->analyse();
    player.analyser->clear();
    EXPECT_FALSE (player.analyser->isThreadRunning());
    EXPECT_TRUE (player.analyser->data.frames.isEmpty());
    EXPECT_TRUE (player.analyser->data.beats.isEmpty());
    EXPECT_TRUE (player.analyser->data.beatGrid.isEmpty());

    // The spectra stage also watches the thread's exit request.
    const int total = player.clip->buffer.getNumSamples() / TrackAnalyzer::frameSize;
    player.analyser->analyse();
    player.analyser->signalThreadShouldExit();
    ASSERT_TRUE (player.analyser->waitForThreadToExit (5000));
    // Fewer frames than the clip holds (5760) shows that the loop over the frames stopped midway
    // and did not run to its end.
    EXPECT_LT (player.analyser->data.frames.size(), total);

    auto doomed = std::make_unique<SamplePlayer>();
    doomed->clip->buffer.makeCopyOf (player.clip->buffer);
    doomed->analyser->analyse();
    // Destroying the player has to stop the thread before the clip and data it works on go away.
    // There is nothing to compare; a failure would show as a crash or a hang.
    doomed.reset();
}

TEST_F (TrackAnalyzerTest, SpectrogramMarksBeatsGridAndPlayPosition)
{
    const int length = 10 * burstPeriod;
    setClip (makeBursts (2, length, 0, burstPeriod, 7));
    ASSERT_TRUE (analyse());

    Spectrogram view (player);
    view.setSize (504, 100); // 500 pixels of picture: one pixel per 480 samples
    const auto snapshot = [&view]
    {
        juce::Image shot (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
        juce::Graphics g (shot);
        view.paint (g);
        return shot;
    };
    player.play (0);
    // Sample 120000 at 480 per pixel is column 250, plus 2 pixels of margin: 252. The beat at 5 x
    // 24000 shares that column, so the check uses row 50, away from the dot rows 11 and 31.
    player.shifter.readPosition = (float)(length / 2);
    const auto marked = snapshot();
    EXPECT_EQ (marked.getPixelAt (252, 50), juce::Colours::goldenrod) << "the play position";

    // The view paints from the analyser's data, so clearing both lists and painting again gives a
    // picture that differs in the dots alone.
    player.analyser->data.beats.clear();
    player.analyser->data.beatGrid.clear();
    const auto unmarked = snapshot();
    for (int k = 0; k < 10; ++k)
    {
        const int x = 50 * k + 2; // inside the dot of the beat at burstPeriod * k
        for (int row : {11, 31})
        {
            EXPECT_NE (marked.getPixelAt (x, row), unmarked.getPixelAt (x, row))
                << "dot " << k << " row " << row;
            // Twenty pixels on from a dot, with dots 50 apart, nothing may change.
            EXPECT_EQ (marked.getPixelAt (x + 20, row), unmarked.getPixelAt (x + 20, row)) << "between " << k;
        }
    }
}

TEST_F (TrackAnalyzerTest, TheNoteScanPeaksAtTheTonesNoteInEveryFrameAndDrawsItsLevels)
{
    clock.setDeviceRate (44100.0);
    struct Case
    {
        double hz;
        int note;
        const char* name;
    };
    for (const auto& c : {Case{440.0, 69, "440 Hz"}, Case{880.0, 81, "880 Hz"}})
    {
        // 44223 samples make 88 frames of 500, and the 223 left over must not become a frame.
        setClip (makeSine (2, 44100 + 123, c.hz, 44100.0, 0.5f));
        ASSERT_TRUE (player.analyser->scanNotes()) << c.name;
        const auto& frames = player.analyser->data.frames;
        ASSERT_EQ (frames.size(), 88) << c.name << ": whole frames only";
        for (int f = 0; f < frames.size(); ++f)
        {
            const auto& levels = frames.getReference (f).noteLevels;
            ASSERT_EQ (levels.size(), TrackAnalyzer::scannedNotesEnd - TrackAnalyzer::firstScannedNote);
            // Levels are stored from firstScannedNote up, so the index of the loudest one is the
            // note less that offset.
            EXPECT_EQ (std::max_element (levels.begin(), levels.end()) - levels.begin(),
                       c.note - TrackAnalyzer::firstScannedNote)
                << c.name << " frame " << f;
            // The scan fills in note levels only; the spectra belong to the other analysis.
            EXPECT_TRUE (frames.getReference (f).magnitudes.isEmpty());
        }

        // Row k shows value 76 k / 200 of frame 88 x / 1000, lowest note at the bottom.
        const auto picture = player.analyser->getSpectrogram();
        const int noteRow = 150; // 76 x 150 / 200 = 57, note 69
        // Columns 0, 500 and 999 show frames 0, 44 and 87, the last through 88 x 999 / 1000 = 87.9
        // rounded down.
        for (int x : {0, 500, 999})
        {
            // Entry 57 is note 69 in both cases, so with the 880 Hz tone this row checks a level
            // away from the peak.
            const float level = frames.getReference (88 * x / 1000).noteLevels[57];
            EXPECT_EQ (picture.getPixelAt (x, 199 - noteRow),
                       juce::Colours::grey.withBrightness (level * 0.5f))
                << c.name << " column " << x;
        }
    }
}

TEST_F (TrackAnalyzerTest, TheNoteScanLeavesTheAnalysisAloneWhenItMayNotRun)
{
    setClip (makeBursts (2, (int)analysisRate * 60, 0, burstPeriod, 5));
    auto& analyser = *player.analyser;
    analyser.analyse();
    // Without this check, an analysis that had already ended would let the scan run and make the
    // next expectation meaningless.
    ASSERT_TRUE (analyser.isThreadRunning());
    EXPECT_FALSE (analyser.scanNotes()) << "while the analysis runs";
    ASSERT_TRUE (runMessageLoopUntil ([&] { return !analyser.isThreadRunning(); }, 10000));
    const int analysed = analyser.data.frames.size();
    ASSERT_GT (analysed, 0);
    // Taken once the analysis is complete, as the reference that refused scans must leave
    // unchanged.
    const auto picture = analyser.getSpectrogram();

    struct Case
    {
        bool loading, recording;
        const char* name;
    };
    for (const auto& c : {Case{true, false, "while the clip loads"}, Case{false, true, "while recording"}})
    {
        player.clip->loading = c.loading;
        player.recording = c.recording;
        EXPECT_FALSE (analyser.scanNotes()) << c.name;
        // Reset before the next case, so that one flag at a time accounts for the refusal.
        player.clip->loading = false;
        player.recording = false;
        EXPECT_EQ (analyser.data.frames.size(), analysed) << c.name;
        EXPECT_FALSE (differ (picture, analyser.getSpectrogram())) << c.name;
    }

    // Under one frame: the analysis goes, nothing is stored and the picture stays.
    setClip (makeSine (2, TrackAnalyzer::frameSize - 1, 440.0, analysisRate, 0.5f));
    // Too short a clip is not a refusal: the call returns true and clears the old results,
    // although there is no frame to draw.
    EXPECT_TRUE (analyser.scanNotes());
    EXPECT_EQ (analyser.data.frames.size(), 0);
    EXPECT_TRUE (analyser.data.beats.isEmpty());
    EXPECT_FALSE (differ (picture, analyser.getSpectrogram())) << "no frame";
}

TEST_F (TrackAnalyzerTest, ANoteLevelThatIsNotANumberDrawsBlack)
{
    clock.setDeviceRate (44100.0);
    auto tone = makeSine (1, 4 * TrackAnalyzer::frameSize, 440.0, 44100.0, 0.5f);
    // Sample 10 lies in frame 0 of four, so the other three frames stay free of it.
    tone.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    setClip (tone);
    ASSERT_TRUE (player.analyser->scanNotes());
    const auto picture = player.analyser->getSpectrogram();
    // Column 0 shows frame 0. Row 100 is 99 up from the bottom, entry 76 x 99 / 200 = 37, which is
    // far from the tone's entry 57.
    EXPECT_EQ (picture.getPixelAt (0, 100), juce::Colours::black) << "the frame holding the NaN";
    // Column 999 shows frame 3, and row 199 - 150 = 49 is the tone's own note, so black here would
    // mean the bad frame had spoilt the whole picture.
    EXPECT_NE (picture.getPixelAt (999, 49), juce::Colours::black) << "a clean frame's note 69";
}
} // namespace
