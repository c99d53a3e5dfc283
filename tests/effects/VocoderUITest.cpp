/*
 * Tests the vocoder's editor against a live processor: the placing of its controls, the link
 * between choosers and carriers, the rebuilding of the band views and the painting. The fixture
 * prepares the processor first and lets it create the editor, whose band views refer directly to
 * the processor's bands. Changes made in the processor reach the editor through refreshUI() or the
 * message loop, so the tests trigger one of these before they look.
 */
#include <gtest/gtest.h>

#include "effects/VocoderUI.h"
#include "support/ProcessorHarness.h"
#include "support/Snapshot.h"

#include <atomic>
#include <thread>

using namespace gltest;
using V = Vocoder;

namespace
{
class VocoderUITest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        vocoder = std::make_unique<Vocoder>();
        prepare (*vocoder);
        ui.reset (dynamic_cast<VocoderUI*> (vocoder->createNativeUI()));
        // A fatal failure here makes GoogleTest skip the test body, so the tests can use ui
        // without checking it.
        ASSERT_NE (ui, nullptr);
    }

    void TearDown() override
    {
        // The editor goes first: its band views hold references into the vocoder, which would
        // dangle if the order were reversed.
        ui.reset();
        vocoder.reset();
        ProcessorTest::TearDown();
    }

    std::unique_ptr<Vocoder> vocoder;
    std::unique_ptr<VocoderUI> ui;
};
} // namespace

TEST_F (VocoderUITest, OpensAt400By200WithItsKnobsChoosersAndBandViewsInPlace)
{
    EXPECT_EQ (ui->getWidth(), 400);
    EXPECT_EQ (ui->getHeight(), 200);
    struct Case
    {
        juce::Component* component;
        juce::Rectangle<int> bounds;
        const char* name;
    };
    // The expected captions are the editor's own and differ from the parameter names: "Bands"
    // appears as "Precision", "Q Precision" as "Sharpness" and "Sibilance" as "Ess".
    const Case cases[] = {{ui->paramKnobs[V::mixIndex], {100, 133, 100, 20}, "Mix"},
                          {ui->paramKnobs[V::sibilanceIndex], {100, 153, 100, 20}, "Ess"},
                          {ui->paramKnobs[V::bandsIndex], {200, 133, 100, 20}, "Precision"},
                          {ui->paramKnobs[V::qPrecisionIndex], {200, 153, 100, 20}, "Sharpness"},
                          {ui->paramKnobs[V::slurIndex], {300, 153, 100, 20}, "Slur"},
                          {ui->waveChoosers[0], {0, 0, 100, 16}, "chooser 0"},
                          {ui->waveChoosers[1], {0, 44, 100, 16}, "chooser 1"},
                          {ui->waveChoosers[2], {0, 88, 100, 16}, "chooser 2"},
                          // Rows of 44: knob bars of 14 under a chooser of 44 - 28, none on another.
                          {ui->ampKnobs[1], {0, 60, 100, 14}, "Amp 1"},
                          {ui->freqKnobs[1], {0, 74, 50, 14}, "Freq 1"},
                          {ui->warpKnobs[1], {50, 74, 50, 14}, "Warp 1"}};
    for (const auto& c : cases)
        EXPECT_EQ (c.component->getBounds(), c.bounds) << c.name;
    // These two parameters have knobs that exist but take up no room, so their bounds are empty.
    for (const int hidden : {(int)V::lowNoteIndex, (int)V::fftResIndex})
        EXPECT_TRUE (ui->paramKnobs[hidden]->getBounds().isEmpty()) << hidden;
    EXPECT_EQ (ui->paramKnobs[V::bandsIndex]->getName(), "Precision");
    EXPECT_EQ (ui->paramKnobs[V::qPrecisionIndex]->getName(), "Sharpness");
    EXPECT_EQ (ui->paramKnobs[V::sibilanceIndex]->getName(), "Ess");

    ASSERT_EQ (ui->bandViews.size(), 80);
    // 80 views share the 300 pixels right of the choosers, 3.75 each. The left edge is cut to a
    // whole pixel: view 1 starts at 103 and view 79 at 396.
    for (int i = 0; i < 80; ++i)
        ASSERT_EQ (ui->bandViews[i]->getBounds(), juce::Rectangle<int> ((int)(100 + 3.75 * i), 0, 3, 133))
            << "band view " << i;
    // Addresses are compared, not values: a view must show the processor's own band, since a copy
    // would not follow the levels.
    EXPECT_EQ (&ui->bandViews[7]->band, &vocoder->getBand (7));
}

TEST_F (VocoderUITest, AChooserSetsItsCarriersWaveAndFollowsItsWarp)
{
    EXPECT_EQ (ui->waveChoosers[1]->selectedIndex, (int)WaveGenerator::sawDown);
    ui->waveChoosers[1]->selectedIndex = WaveGenerator::square;
    // The message is delivered before the call returns, so the carrier can be checked at once
    // without running the message loop.
    ui->waveChoosers[1]->sendSynchronousChangeMessage();
    EXPECT_EQ (vocoder->carriers[1]->waveGenerator.waveType, (int)WaveGenerator::square);
    EXPECT_EQ (ui->waveChoosers[1]->selectedIndex, (int)WaveGenerator::square);
    EXPECT_EQ (vocoder->carriers[0]->waveGenerator.waveType, (int)WaveGenerator::sine)
        << "other carriers stay";

    setPlain (*vocoder->carriers[2], WaveGenProcessor::warpIndex, 40.0f);
    ui->refreshUI();
    // Warp is a percentage and skew a fraction, so 40 % becomes 0.4 in the chooser's drawing.
    EXPECT_DOUBLE_EQ (ui->waveChoosers[2]->generator.skew, 0.4);
}

TEST_F (VocoderUITest, FewerBandsWhileBlocksRunGiveFewerViewsAfterTheChangeMessage)
{
    std::atomic<bool> stop{false};
    std::thread audio (
        [&]
        {
            auto b = makeNoise (2, blockSize, 2, 0.5f);
            juce::MidiBuffer midi;
            while (!stop.load())
                vocoder->processBlock (b, midi);
        });
    runMessageLoop (30);
    setPlain (*vocoder, V::bandsIndex, 10.0f);
    // The result is kept and asserted only after join(). A fatal assertion here would leave the
    // test with the thread still running, and destroying a joinable std::thread ends the program.
    const bool rebuilt = runMessageLoopUntil ([&] { return ui->bandViews.size() == 10; }, 2000);
    // Blocks go on for a while after the rebuild, so the new views and the audio thread also run
    // side by side.
    runMessageLoop (30);
    stop = true;
    audio.join();
    ASSERT_TRUE (rebuilt);
    EXPECT_EQ (vocoder->getLaidOutBandCount(), 10);
    // Ten views divide the 300 pixels evenly, 30 each, so no rounding is involved.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (ui->bandViews[i]->getBounds(), juce::Rectangle<int> (100 + 30 * i, 0, 30, 133)) << i;
}

TEST_F (VocoderUITest, PaintsTheBandLevels)
{
    // This picture is taken before any block has run and serves as the comparison for the one with
    // levels.
    auto blank = saveSnapshot (*ui, "VocoderUI-silent");
    processInBlocks (*vocoder, makeSines (2, 40 * blockSize, {220.0, 660.0, 1760.0}, rate, 0.3f));
    ui->setSize (600, 300);
    auto image = saveSnapshot (*ui, "VocoderUI");
    EXPECT_TRUE (hasContent (image));
    // Band 17 is note 57, the 220 Hz tone, in the default layout that starts at note 40.
    EXPECT_GT (vocoder->getBand (17).modulatorLevel.load(), 0.0f) << "the 220 Hz band shows a bar";
    EXPECT_TRUE (differ (blank, image));
}
