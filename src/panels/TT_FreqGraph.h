#pragma once

#include "turntable/SpeedHistory.h"
#include "style/ColorShiftingComponent.h"

#include <array>
#include <limits>

class Turntable;

/** A live graph of one deck's playing speed over its recent history: the speed line with
    the area between it and the zero line shaded. Forward play lies above the zero line; the
    scale shows at least -1.5 .. +1.5 and grows to the history's extremes.

    Message thread only. The history is read through the deck's lock-free snapshot. */
class TT_FreqGraph : public ColorShiftingComponent, public juce::Timer
{
public:
    /** The paths of one frame, in graph pixels; both empty when fewer than two values. */
    struct Geometry
    {
        juce::Path line, area;
        /** The height of speed 0; unset (NaN) when the paths are empty. */
        float zeroY = std::numeric_limits<float>::quiet_NaN();
    };

    /** Shows deck (may be null: nothing is drawn); repaints every repaintMs. */
    explicit TT_FreqGraph (Turntable* deck);
    ~TT_FreqGraph() override;

    /** Fits the speeds values[0 .. count - 1], oldest first, into a width by height graph. */
    static Geometry layout (const float* values, int count, float width, float height);

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    /** The deck shown; may be null. */
    Turntable* deck;

    static constexpr int repaintMs = 50;
    /** The smallest speed range always shown, either side of zero. */
    static constexpr float minimumRange = 1.5f;

private:
    /** The snapshot painted. */
    std::array<float, SpeedHistory::capacity> history{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TT_FreqGraph)
};
