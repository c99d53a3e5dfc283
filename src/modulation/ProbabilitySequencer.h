#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>

/** A sixteen-step pattern of probabilities, one per sixteenth of a bar, with the random
    generator its users draw from. Users keep their own step clock: when their step
    changes they draw random.nextFloat() and the step fires when its probability is
    greater than the draw.

    Threads: the editor writes probabilities on the message thread while the user reads
    them on the audio thread; the user writes currentStep on the audio thread and the view
    reads it. Entries and the step are atomics (relaxed); random belongs to the audio
    thread. Scenes are read and written on the message thread. */
class ProbabilitySequencer
{
public:
    static constexpr int numSteps = 16;

    ProbabilitySequencer();

    /** Sets the step at position (a fraction of the bar, limited to 0 .. 0.99; step
        int (16 * position)) to value limited to 0 .. 1. A position that is not a number
        changes nothing. */
    void setProbabilityAtPosition (float position, float value) noexcept;

    /** The probability of a step; 0 for an index outside 0 .. 15. */
    float getProbability (int step) const noexcept;

    /** Writes "prob0" .. "prob15" as doubles directly on tree (no child). */
    void saveScene (juce::ValueTree tree) const;
    /** Reads "prob0" .. "prob15" from tree; a missing key reads 0. */
    void loadScene (juce::ValueTree tree);

    /** The step of a count of sixteenths from the bar line (4 x quarter notes): int (sixteenths)
        remainder 16 with the sign of the dividend, so a position before the start gives a
        negative, invalid step; -1 for a count that is not finite. Any thread. */
    static int stepOfSixteenths (double sixteenths) noexcept;

    /** The property name of a step ("prob" + step). */
    static juce::Identifier keyFor (int step);

    /** Step 0 to 15, each 0 .. 1; all 0 at construction. */
    std::array<std::atomic<float>, numSteps> probabilities{};
    /** Draws the chance of each step (audio thread); seeded with the wall clock's
        milliseconds modulo 1000. */
    juce::Random random;
    /** The step that last fired, written by the user; -1 when none is running. */
    std::atomic<int> currentStep{-1};

private:
    JUCE_DECLARE_NON_COPYABLE (ProbabilitySequencer)
};
