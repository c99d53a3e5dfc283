/*
 * Paints a launch button from the live state of its sample player. Each paint asks faceColour and
 * currentIcon, which read the player anew, so no copy of its state is kept here. While the player
 * waits, faceColour also starts a timer whose ticks repaint the button, and the timer stops itself
 * once the wait is over. The player is held weakly, and without one the button shows the plain
 * surface colour and no icon.
 */
#include "panels/LaunchButton.h"

#include "sampler/SamplePlayer.h"
#include "style/Style.h"

#include <cmath>

namespace
{
constexpr float shade = 5.0f / 7.0f;

juce::Colour scaled (juce::Colour c, float factor)
{
    // Alpha is left alone, so shading darkens a colour without making it more transparent.
    return juce::Colour::fromFloatRGBA (c.getFloatRed() * factor, c.getFloatGreen() * factor,
                                        c.getFloatBlue() * factor, c.getFloatAlpha());
}

/** A copy of icon, empty without one. */
juce::DrawablePath copyOf (const juce::DrawablePath* icon)
{
    juce::DrawablePath copy;
    if (icon != nullptr)
    {
        copy.setPath (icon->getPath());
        copy.setFill (icon->getFill());
        copy.setStrokeFill (icon->getStrokeFill());
        copy.setStrokeType (icon->getStrokeType());
    }
    return copy;
}
} // namespace

LaunchButton::LaunchButton (MidiParam* launch, SamplePlayer* p)
    : BW_Button (launch), clock ([] { return juce::Time::getMillisecondCounter(); }), player (p)
{
    if (player != nullptr)
        player->addChangeListener (this);
}

LaunchButton::~LaunchButton()
{
    // The weak reference reads as null if the player was destroyed first, and then there is
    // nothing to unregister from.
    if (player != nullptr)
        player->removeChangeListener (this);
    stopTimer();
}

//==============================================================================
juce::Path LaunchButton::outline (int w, int h)
{
    // The radius is half the width, so a button taller than wide gets straight sides between round
    // ends. At 100 by 100 the outline runs from 1 to 99 both ways, and that inset leaves room for
    // the outer half of paint's 1.5 pixel stroke.
    const int r = w / 2;
    const float rf = (float)r;
    juce::Path path;
    path.startNewSubPath (1.0f, rf + 1.0f);
    // Angles are in radians clockwise from twelve o'clock. The steps of 0.05 seldom land on the
    // end angle, so a last point is added exactly there.
    const auto arc = [&path, rf] (float cx, float cy, float from, float to)
    {
        for (float a = from; a < to; a += 0.05f)
            path.lineTo (cx + rf * std::sin (a), cy - rf * std::cos (a));
        path.lineTo (cx + rf * std::sin (to), cy - rf * std::cos (to));
    };
    const float pi = juce::MathConstants<float>::pi;
    const float left = rf + 1.0f, right = (float)(w - 1 - r), top = rf + 1.0f, bottom = (float)(h - 1 - r);
    arc (left, top, 1.5f * pi, 2.0f * pi);
    path.lineTo (right, 1.0f);
    arc (right, top, 0.0f, 0.5f * pi);
    path.lineTo ((float)(w - 1), bottom);
    arc (right, bottom, 0.5f * pi, pi);
    path.lineTo (left, (float)(h - 1));
    arc (left, bottom, pi, 1.5f * pi);
    path.closeSubPath();
    return path;
}

juce::DrawablePath LaunchButton::currentIcon() const
{
    auto* style = dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel());
    if (style == nullptr || player == nullptr)
        return {};
    auto& p = *player.get();
    const int state = p.launchState.load();
    const bool playing = p.isPlaying(), looping = p.isLooping();
    const bool stackingWhilePlaying = state == SamplePlayer::stackingState && playing;

    // The order of these tests sets the priority. An empty player shows the record icon whatever
    // its other flags say, recording comes before looping, and looping before plain playback. A
    // looping player that is stacking but stopped therefore gets the idle sync icon.
    if (state == SamplePlayer::emptyState)
    {
        auto icon = copyOf (&style->recordIcon);
        if (!p.armToRec)
        {
            icon.setFill (juce::Colours::darkred);
            icon.setStrokeFill (juce::Colours::darkgrey);
        }
        return icon;
    }
    if (p.recording.load() || (looping && stackingWhilePlaying))
        return copyOf (&style->recordOnIcon);
    if (looping)
        return copyOf (playing ? &style->syncOnIcon : &style->syncIcon);
    if (stackingWhilePlaying)
    {
        auto icon = copyOf (&style->syncOnIcon);
        icon.setStrokeFill (juce::Colours::darkred);
        return icon;
    }
    if (!playing)
        return copyOf (&style->playIcon);
    return copyOf (p.isTrack() ? &style->stopIcon : &style->playOnIcon);
}

juce::Colour LaunchButton::faceColour()
{
    const auto base = findColour (StyleSheet::surfaceColourId);
    if (player == nullptr)
        return base;
    const int state = player->launchState.load();
    if (state != SamplePlayer::changingState && state != SamplePlayer::waitingState)
        return player->getStateColour();

    const auto now = clock();
    // A running timer marks a blink in progress. Taking the start time on every paint instead
    // would hold the elapsed time at zero, and the clock-driven blink would never light.
    if (!isTimerRunning())
    {
        blinkStart = now;
        startTimer (blinkTimerMs);
    }
    bool on;
    // With a play head the face is lit on odd quarter notes: position 3.2 is lit, 4.1 is not.
    // Using floor keeps this even before zero, where -0.5 becomes -1 and is lit. Otherwise the
    // clock decides: 0 to 299 ms is dark, 300 to 599 ms is lit, and the unsigned subtraction
    // survives a wrap of the millisecond counter.
    if (player->getPlayHead() != nullptr)
        on = ((juce::int64)std::floor (player->transport->readPositionInfo().ppqPosition) & 1) != 0;
    else
        on = (((now - blinkStart) / blinkPeriodMs) & 1u) != 0;
    if (!on)
        return base;
    return player->recording.load() ? juce::Colours::darkred : juce::Colours::lightgreen;
}

void LaunchButton::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const auto path = outline (w, h);
    const auto base = findColour (StyleSheet::surfaceColourId);
    auto face = faceColour();
    if (isMouseOverOrDragging (true))
        face = face.withMultipliedBrightness (1.2f);

    g.setGradientFill (
        juce::ColourGradient (face, 0.0f, 0.0f, scaled (base, shade), (float)w, (float)h, false));
    g.fillPath (path);
    g.setGradientFill (juce::ColourGradient (scaled (face, shade), 0.0f, 0.0f, scaled (base, shade * shade),
                                             (float)w, (float)h, false));
    g.strokePath (path, juce::PathStrokeType (1.5f));

    auto icon = currentIcon();
    // The icon takes the middle three fifths, (20, 20, 60, 60) at 100 by 100, and is distorted if
    // the button isn't square.
    icon.drawWithin (g, juce::Rectangle<int> (w / 5, h / 5, 3 * w / 5, 3 * h / 5).toFloat(),
                     juce::RectanglePlacement::stretchToFit, 1.0f);
}

void LaunchButton::timerCallback()
{
    // A player that is gone counts as empty, which ends the timer.
    const int state = player != nullptr ? player->launchState.load() : SamplePlayer::emptyState;
    if (state == SamplePlayer::changingState || state == SamplePlayer::waitingState)
        repaint();
    else
        stopTimer();
}
