/*
 * Draws a deck's platter and turns drags on it into scratch positions. A timer repaints the view.
 * Each paint reads the deck's bar phase once, so that ring and needle agree within a frame, and
 * paintRing has the deck refill its levels before it builds the paths. The mouse handlers share
 * the scratching flag: a press on the view sets it, drags reach the scratcher only while it is
 * set, and a release or a change of deck clears it.
 */
#include "panels/TT_DiscUI.h"

#include "turntable/Turntable.h"
#include "turntable/TurntableEffectsHost.h"
#include "style/Style.h"

#include <cmath>

namespace
{
constexpr float hubSize = 4.0f;
/** From this width on neighbouring spokes overlap. */
constexpr int minimumMergedWidth = 8;

bool hasArea (const juce::Path& p)
{
    const auto b = p.getBounds();
    return b.getWidth() > 0.0f && b.getHeight() > 0.0f;
}
} // namespace

TT_DiscUI::TT_DiscUI (Turntable* d) : scratcher (d), deck (d)
{
    baseHueShift = 0.1f;
    saturationFactor = 1.2f;
    startTimer (repaintMs);
}

TT_DiscUI::~TT_DiscUI()
{
    stopTimer();
}

void TT_DiscUI::setDeck (Turntable* newDeck)
{
    // The scratcher still points at the old deck here, so the release goes to the deck being
    // scratched. With the flag cleared, further drags of the same press are ignored.
    if (scratching)
        scratcher.release();
    scratching = false;
    deck = newDeck;
    scratcher.deck = newDeck;
}

juce::Rectangle<float> TT_DiscUI::discBounds (int w, int h)
{
    // One pixel stays free at either end of the shorter side: a view of 100 by 60 gives a 58 pixel
    // square at (21, 1). Below 3 pixels the side is zero or negative, which paint tests before
    // drawing.
    const float side = (float)(juce::jmin (w, h) - 2);
    return {((float)w - side) / 2.0f, ((float)h - side) / 2.0f, side, side};
}

juce::Point<float> TT_DiscUI::needleTip (int w, int h, float barPhase)
{
    const float a = juce::MathConstants<float>::twoPi * barPhase;
    const float radius = (float)(juce::jmin (w, h) - 2) / 2.0f;
    return {(float)(w / 2) - radius * std::sin (a), (float)(h / 2) + radius * std::cos (a)};
}

double TT_DiscUI::dragPosition (juce::Point<float> offset, float sensitivity)
{
    // Each axis is rounded to whole pixels before the two are combined: an offset of (10, -5) at
    // sensitivity 0.5 gives 2 * 15 * 0.5 = 15.
    return 2.0 * (double)(juce::roundToInt (offset.x) - juce::roundToInt (offset.y)) * (double)sensitivity;
}

// Uses deck without a null check, so the mouse handlers must test it before they call this.
double TT_DiscUI::dragPosition (const juce::MouseEvent& e) const
{
    auto& sensitivity = deck->parameter (Turntable::sensitivityIndex);
    return dragPosition (e.position - e.mouseDownPosition,
                         sensitivity.convertTo0to1 (sensitivity.getPlainValue()));
}

float TT_DiscUI::barPhase() const
{
    const float phase = deck != nullptr ? deck->barPhase.load() : 0.0f;
    return std::isfinite (phase) ? phase : 0.0f;
}

//==============================================================================
void TT_DiscUI::mouseDown (const juce::MouseEvent& e)
{
    scratching = e.eventComponent == this && deck != nullptr;
    if (!scratching)
        return;
    // The pointer has not moved yet at the press, so a scratch starts from position 0 wherever the
    // disc is hit.
    scratcher.press (dragPosition (e));
    if (deck->deckEffectsHost != nullptr)
        deck->deckEffectsHost->focus();
}

void TT_DiscUI::mouseDrag (const juce::MouseEvent& e)
{
    if (scratching && deck != nullptr)
        scratcher.drag (dragPosition (e));
}

void TT_DiscUI::mouseUp (const juce::MouseEvent&)
{
    if (scratching && deck != nullptr)
        scratcher.release();
    scratching = false;
}

//==============================================================================
void TT_DiscUI::paint (juce::Graphics& g)
{
    refreshColors();
    const int w = getWidth(), h = getHeight();
    const auto light = findColour (StyleSheet::lightColourId);
    const float phase = barPhase();

    const auto disc = discBounds (w, h);
    if (disc.getWidth() > 0.0f)
    {
        g.setColour (findColour (StyleSheet::baseColourId));
        g.fillEllipse (disc);
        g.setColour (light);
        g.drawEllipse (disc, 2.0f);
    }

    if (deck != nullptr && w >= 1)
        paintRing (g, juce::MathConstants<float>::twoPi * phase);

    const juce::Point<float> centre ((float)(w / 2), (float)(h / 2));
    g.setColour (light.withMultipliedBrightness (1.2f).withAlpha ((juce::uint8)0xCC));
    g.drawLine ({centre, needleTip (w, h, phase)}, 4.0f);

    g.setColour (light);
    g.fillEllipse ((float)((w - 4) / 2), (float)((h - 4) / 2), hubSize, hubSize);
}

void TT_DiscUI::paintRing (juce::Graphics& g, float angle)
{
    const int w = getWidth(), h = getHeight();
    const int count = spokesPerPixel * w;
    deck->updateArray (count, ringBars);
    levels.clearQuick();
    levels.addArray (deck->levelArray);

    const float quarter = (float)juce::jmin (w * 9 / 10, h * 9 / 10) / 4.0f;
    const juce::Point<float> centre ((float)(w / 2), (float)(h / 2));
    const auto twoPi = juce::MathConstants<float>::twoPi;
    // Picks the middle of the array: at w = 100 the deck is asked for 400 values, and spokes 0 ..
    // 399 read indexes 150 .. 249, four spokes to a value. That is a quarter of the 3 bars, and
    // the middle spoke, 200, reads index 200.
    const auto levelIndex = [w] (int t) { return (int)((float)t / (float)spokesPerPixel + 1.5f * (float)w); };
    // Neighbouring spokes lie under a pixel apart, so a run of them showing one level is
    // drawn as the quad that covers the run, as a 1-pixel stroke of each spoke would.
    const bool mergeRuns = w >= minimumMergedWidth;
    spokes.clear();
    outline.clear();
    juce::Point<float> glow = centre, runInner, runOuter;
    bool runOpen = false;
    for (int t = 0; t < count; ++t)
    {
        const int index = levelIndex (t);
        const float v = juce::isPositiveAndBelow (index, levels.size()) ? levels.getUnchecked (index) : 0.0f;
        const float u = v * quarter;
        // Taking off a quarter turn puts the middle spoke, count / 2, under the needle and spoke 0
        // opposite it, at any phase.
        const float theta =
            std::fmod (twoPi * (float)t / (float)count + angle - juce::MathConstants<float>::halfPi, twoPi);
        const juce::Point<float> direction (std::cos (theta), std::sin (theta));
        const juce::Point<float> side (-0.5f * direction.y, 0.5f * direction.x);
        // A spoke grows both ways from the quarter radius: with quarter at 22.5, a level of 0.5
        // reaches from 11.25 to 34.75 pixels from the centre, and a level of 0 leaves a 1 pixel
        // dash.
        const auto inner = centre + direction * (quarter - u),
                   outer = centre + direction * (1.0f + quarter + u);
        if (!runOpen)
        {
            runInner = inner - side;
            runOuter = outer - side;
            runOpen = true;
        }
        if (!mergeRuns || t == count - 1 || levelIndex (t + 1) != index)
        {
            spokes.startNewSubPath (runInner);
            spokes.lineTo (runOuter);
            spokes.lineTo (outer + side);
            spokes.lineTo (inner + side);
            spokes.closeSubPath();
            runOpen = false;
        }
        if (t == 0)
            outline.startNewSubPath (outer);
        else
            outline.lineTo (outer);
        if (t == count / 2)
            glow = outer;
    }

    const auto c = findColour (StyleSheet::lightColourId);
    juce::ColourGradient gradient (c.withRotatedHue (0.2f), glow.x, glow.y, c.withAlpha ((juce::uint8)0x1A),
                                   centre.x, centre.y, true);
    if (hasArea (spokes))
    {
        g.setGradientFill (gradient);
        g.fillPath (spokes);
    }
    gradient.setColour (0, c.withRotatedHue (0.1f).withMultipliedBrightness (1.2f));
    if (hasArea (outline))
    {
        g.setGradientFill (gradient);
        g.strokePath (outline, juce::PathStrokeType (1.0f));
    }
}
