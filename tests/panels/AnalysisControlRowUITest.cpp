#include "panels/AnalysisControl.h"

#include "PlayerPanelTest.h"
#include "support/PeerMouse.h"
#include "support/SignalTools.h"
#include "support/Snapshot.h"

#include <algorithm>

using namespace gltest;

namespace
{
class AnalysisControlRowUITest : public PlayerPanelTest
{
protected:
    static void click (AnalysisControlRowUI& row, juce::Button& button)
    {
        PeerMouse mouse (row);
        const auto centre = row.getLocalPoint (&button, button.getLocalBounds().getCentre());
        mouse.press (centre);
        mouse.release (centre);
    }

    static int frameCount (const TrackAnalyzer& a) { return a.data.frames.size(); }
};
} // namespace

TEST_F (AnalysisControlRowUITest, LaysOutTheSpectrogramOverThreeButtons)
{
    auto player = makePlayer();
    AnalysisControlRowUI row (*player);
    EXPECT_EQ (row.getName(), "Analysis");
    EXPECT_EQ (row.getTooltip(), "Turntable \nAnalyze audio bpm and key");
    EXPECT_EQ (row.getBounds(), juce::Rectangle<int> (0, 0, 320, 100));
    struct Case
    {
        int height;
        juce::Component* part;
        juce::Rectangle<int> bounds;
        const char* name;
    };
    const Case cases[] = {{100, row.spectrogram.get(), {0, 0, 320, 50}, "spectrogram"},
                          {100, row.scanButton.get(), {10, 50, 50, 20}, "scan: a row at 100 high"},
                          {100, row.scanKeyButton.get(), {60, 50, 50, 20}, "scan key"},
                          {100, row.saveButton.get(), {110, 50, 50, 20}, "save"},
                          {60, row.spectrogram.get(), {0, 0, 320, 19}, "60 high: the spectrogram gives way"},
                          {60, row.saveButton.get(), {110, 19, 50, 20}, "60 high: save"},
                          {200, row.spectrogram.get(), {0, 0, 320, 100}, "200 high: a column"},
                          {200, row.scanKeyButton.get(), {10, 120, 50, 20}, "200 high: scan key"},
                          {200, row.saveButton.get(), {10, 140, 50, 20}, "200 high: save"}};
    for (const auto& c : cases)
    {
        row.setSize (320, c.height);
        EXPECT_EQ (c.part->getBounds(), c.bounds) << c.name;
        // The tempo text is drawn 4 pixels under the save button, 17 high.
        EXPECT_LE (row.saveButton->getBottom() + 4 + 17, c.height) << c.name << ": the tempo text fits";
    }
    EXPECT_EQ (row.scanKeyButton->getButtonText(), "scan key");
}

TEST_F (AnalysisControlRowUITest, ScanWaitsForARunningAnalysisAndAnalysesAgainAfterIt)
{
    auto player = makePlayer();
    // Twenty minutes of bursts keep the analysis thread busy long enough to press twice.
    player->clip->buffer.makeCopyOf (makeBursts (1, (int)deviceRate * 1200, 0, (int)deviceRate / 2, 3));
    auto& analyser = *player->analyser;
    AnalysisControlRowUI row (*player);
    row.addToDesktop (0);
    row.setVisible (true);

    click (row, *row.scanButton);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return frameCount (analyser) > 0; }, 10000));
    const int during = frameCount (analyser);
    click (row, *row.scanButton);
    EXPECT_GE (frameCount (analyser), during) << "a press during the analysis started it again";
    click (row, *row.scanKeyButton);
    EXPECT_GE (frameCount (analyser), during) << "\"scan key\" replaced a running analysis";
    // On a busy machine the spectra may all be done by now; the later stages still run.
    ASSERT_TRUE (analyser.isThreadRunning()) << "the analysis ended before the presses";

    ASSERT_TRUE (runMessageLoopUntil ([&] { return !analyser.isThreadRunning(); }, 60000));
    const int total = frameCount (analyser);
    EXPECT_EQ (total, player->clip->buffer.getNumSamples() / TrackAnalyzer::frameSize)
        << "one whole analysis";
    EXPECT_TRUE (analyser.data.frames.getReference (0).noteLevels.isEmpty());

    constexpr float marker = -1.0f; // no analysis gives it
    analyser.data.tempo = marker;
    click (row, *row.scanButton);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return !analyser.isThreadRunning(); }, 60000));
    EXPECT_EQ (frameCount (analyser), total);
    EXPECT_NE (analyser.data.tempo, marker) << "the press after the analysis did not analyse anew";
}

TEST_F (AnalysisControlRowUITest, ScanKeyDrawsTheNotesOfTheClipAndARemovedClipClearsTheAnalysis)
{
    auto player = makePlayer();
    ASSERT_TRUE (loadSine (*player, 2.0));
    auto& analyser = *player->analyser;
    AnalysisControlRowUI row (*player);
    row.addToDesktop (0);
    row.setVisible (true);
    const auto before = analyser.getSpectrogram().createCopy();

    click (row, *row.scanKeyButton);
    const int frames = (int)(2.0 * deviceRate) / TrackAnalyzer::frameSize;
    ASSERT_EQ (frameCount (analyser), frames);
    for (int f = 0; f < frames; ++f)
    {
        const auto& levels = analyser.data.frames.getReference (f).noteLevels;
        ASSERT_EQ (levels.size(), 76) << "frame " << f;
        EXPECT_EQ (std::max_element (levels.begin(), levels.end()) - levels.begin(), 69 - 12)
            << "frame " << f;
    }
    EXPECT_TRUE (differ (before, analyser.getSpectrogram())) << "the picture was not drawn";
    runMessageLoop (20);
    EXPECT_TRUE (hasContent (saveSnapshot (row, "analysis-row-scan-key")));

    // The player's change message with its clip gone, loading or emptied clears the analysis.
    struct Case
    {
        bool loading, emptied, cleared;
        const char* name;
    };
    const Case cases[] = {{false, false, false, "loaded: kept"},
                          {true, false, true, "loading"},
                          {false, true, true, "emptied"}};
    for (const auto& c : cases)
    {
        if (frameCount (analyser) == 0)
            analyser.scanNotes();
        analyser.data.tempo = 120.0f;
        auto saved = player->clip->buffer;
        player->clip->loading = c.loading;
        if (c.emptied)
            player->clip->buffer.setSize (0, 0);
        player->sendSynchronousChangeMessage();
        EXPECT_EQ (frameCount (analyser) == 0, c.cleared) << c.name;
        EXPECT_EQ (analyser.data.tempo == 0.0f, c.cleared) << c.name << ": the tempo text";
        player->clip->loading = false;
        player->clip->buffer = saved;
    }
    EXPECT_TRUE (hasContent (saveSnapshot (row, "analysis-row-cleared")));
}
