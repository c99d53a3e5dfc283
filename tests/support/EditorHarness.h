#pragma once

#include "support/ProcessorHarness.h"
#include "support/Snapshot.h"
#include "ui/WidgetTestSupport.h"
#include "style/Style.h"

#include <atomic>
#include <memory>
#include <chrono>
#include <thread>

/** What the effect editor tests share: a processor test with a StyleSheet as the default
    look-and-feel and an audio thread that runs a processor's blocks
    under the allocation guard while the test's message thread opens, paints and edits. */
namespace gltest
{
/** A processor test whose default look-and-feel is a StyleSheet (the editors' icons and colours). */
class EditorTest : public ProcessorTest
{
protected:
    EditorTest() { juce::LookAndFeel::setDefaultLookAndFeel (&sheet); }
    ~EditorTest() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    StyleSheet sheet;
};

/** While it lives, an audio thread runs blocks of a 440 Hz and 3 kHz mix through a processor's
    processBlock, about one every millisecond, under the allocation guard (which reports any
    allocation when the thread ends). */
class GuardedAudioThread
{
public:
    explicit GuardedAudioThread (juce::AudioProcessor& p)
        : processor (p), source (makeSines (2, blockSize, {440.0, 3000.0}, rate, 0.25f)), block (2, blockSize)
    {
        thread = std::thread (
            [this]
            {
                juce::MidiBuffer midi;
                AllocationGuard guard;
                while (!stopping.load())
                {
                    for (int c = 0; c < 2; ++c)
                        block.copyFrom (c, 0, source, c, 0, blockSize);
                    processor.processBlock (block, midi);
                    midi.clear();
                    blocks.fetch_add (1);
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                }
            });
    }

    ~GuardedAudioThread()
    {
        stopping = true;
        thread.join();
    }

    /** Waits (running the message loop) until n more blocks have run. */
    void waitForBlocks (int n)
    {
        const int target = blocks.load() + n;
        runMessageLoopUntil ([&] { return blocks.load() >= target; });
    }

    /** Blocks run so far. */
    int blocksRun() const noexcept { return blocks.load(); }

    GuardedAudioThread (const GuardedAudioThread&) = delete;
    GuardedAudioThread& operator= (const GuardedAudioThread&) = delete;

private:
    juce::AudioProcessor& processor;
    juce::AudioBuffer<float> source, block;
    std::atomic<bool> stopping{false};
    std::atomic<int> blocks{0};
    std::thread thread;
};
/** The editor the processor builds, as an Editor (null and a failure when it builds another kind). */
template <typename Editor> std::unique_ptr<Editor> openEditor (InternalPlugin& p)
{
    std::unique_ptr<juce::Component> editor (p.createNativeUI());
    auto* typed = dynamic_cast<Editor*> (editor.get());
    EXPECT_NE (typed, nullptr) << p.getName() << " builds its own editor";
    if (typed != nullptr)
        editor.release();
    return std::unique_ptr<Editor> (typed);
}

} // namespace gltest
