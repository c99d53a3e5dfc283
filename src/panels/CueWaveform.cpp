/*
 * Turns presses on a waveform into edits of the player's cue points and repaints only when needed.
 * A press sets either pendingCue or selectedCue and clears the other; the two buttons act on
 * these, write to the player's cuePoints and make it send a change message. Painting records what
 * was shown in paintedLook and paintedHead, and the timer compares the present state with them
 * before it asks for a repaint.
 */
#include "panels/CueWaveform.h"

#include "sampler/SamplePlayer.h"
#include "style/Style.h"

#include <cmath>

CueWaveform::CueWaveform (SamplePlayer* p) : WaveformViewer (p)
{
    setName ("Cues");
    addButton.setColour (juce::TextButton::buttonColourId, findColour (StyleSheet::highlightColourId));
    addButton.setColour (juce::TextButton::buttonOnColourId, findColour (StyleSheet::highlightColourId));
    removeButton.setColour (juce::TextButton::buttonColourId, findColour (StyleSheet::textColourId));
    removeButton.setColour (juce::TextButton::buttonOnColourId, findColour (StyleSheet::textColourId));
    for (auto* button : {&addButton, &removeButton})
    {
        addAndMakeVisible (button);
        button->addListener (this);
    }
    setWantsKeyboardFocus (true);
    // Presses on the markers and buttons reach mouseDown() this way too, which is how a marker
    // gets selected.
    addMouseListener (this, true);
    resized();
}

CueWaveform::~CueWaveform()
{
    removeMouseListener (this);
}

//==============================================================================
void CueWaveform::mouseDown (const juce::MouseEvent& e)
{
    if (!clipReady())
        return;
    // originalComponent tells what was really pressed. A press on one of the buttons matches
    // neither this test nor a marker and leaves both states as they are.
    if (e.originalComponent == this)
    {
        const float x = (float)e.getEventRelativeTo (this).x;
        // viewStart and viewLength are proportions of the clip. With 100000 samples, a view
        // starting at 0.25 and 0.5 long, a press at x = 50 of 200 gives 0.25 * 0.5 + 0.25 = 0.375,
        // or sample 37500.
        pendingCue =
            (float)player->clip->buffer.getNumSamples() * (x / (float)getWidth() * viewLength + viewStart);
        selectedCue = -1;
        return;
    }
    for (auto* marker : markers)
        if (e.originalComponent == marker)
        {
            selectedCue = marker->index;
            pendingCue = -1.0f;
        }
}

void CueWaveform::buttonClicked (juce::Button* button)
{
    if (button != &addButton && button != &removeButton)
    {
        WaveformViewer::buttonClicked (button);
        return;
    }
    if (player == nullptr)
        return;
    auto& cues = player->cuePoints;
    if (button == &addButton && pendingCue >= 0.0f && clipReady())
    {
        // A negative cue is a free one. The position is stored as a proportion of the clip, so
        // sample 37500 of 100000 becomes 0.375, and the new cue is selected so that "-" can remove
        // it at once. When all cues are taken nothing is stored and the pending position stays.
        for (size_t i = 0; i < cues.size(); ++i)
            if (cues[i].load() < 0.0f)
            {
                const auto numSamples = (float)player->clip->buffer.getNumSamples();
                cues[i] = juce::jlimit (0.0f, 1.0f, pendingCue / numSamples);
                pendingCue = -1.0f;
                selectedCue = (int)i;
                player->sendChangeMessage();
                break;
            }
    }
    else if (button == &removeButton && selectedCue >= 0 && selectedCue < (int)cues.size())
    {
        cues[(size_t)selectedCue] = -1.0f;
        selectedCue = -1;
        player->sendChangeMessage();
    }
    resized();
}

void CueWaveform::resized()
{
    if (player == nullptr)
        return;
    WaveformViewer::resized();
    // Done after the base class has laid itself out, so that this setting has the last word.
    loadButton.setVisible (false);
    const int w = getWidth(), h = getHeight();
    const bool buttons = h > 30;
    constexpr int size = 20;
    addButton.setBounds (w - 44, 4, size, size);
    removeButton.setBounds (w - 24, 4, size, size);
    addButton.setVisible (buttons);
    removeButton.setVisible (buttons);
    // The exact comparison works because "none" is assigned as the literal -1, not calculated.
    addButton.setEnabled (pendingCue != -1.0f);
    removeButton.setEnabled (selectedCue != -1);
    placeMarkers();
}

//==============================================================================
bool CueWaveform::pictureMayHaveChanged() const
{
    // The order counts: an unset paintedLook and a null player must be ruled out before the last
    // test uses them. A head painted last time forces a repaint even if playback has stopped
    // since, as it still has to be erased.
    return !paintedLook || player == nullptr || player->recording.load() || getHeight() <= compactHeight ||
           !paintedHead.isEmpty() || !playHeadArea().isEmpty() || lookBesidesPlayHead() != *paintedLook;
}

void CueWaveform::timerCallback()
{
    if (pictureMayHaveChanged())
        repaint();
}

float CueWaveform::compactPosition() const
{
    float p = 0.0f;
    // While stopped or without a ready clip the line rests at the left edge; a position beyond the
    // end is held at the right one.
    if (clipReady() && player->isPlaying())
        p = juce::jmin (1.0f, std::floor (player->viewPosition.load()) /
                                  (float)player->clip->buffer.getNumSamples());
    return std::isfinite (p) ? p : 0.0f;
}

juce::Rectangle<int> CueWaveform::playHeadArea() const
{
    // These conditions mirror those under which paintView() draws the head and have to change
    // together with them; otherwise the timer would miss repaints.
    if (player == nullptr || getWidth() < 70 || getHeight() <= compactHeight || !clipReady() ||
        !(player->isPlaying() || player->recording.load()))
        return {};
    const auto head = playHead (true);
    if (!head)
        return {};
    // The area includes a trail of five times the speed behind the head, on its right when the
    // speed is negative. With x = 100 and speed 2 it runs from 90 to 100, so the rectangle starts
    // at 88 and is 15 wide. Of the 5 extra columns, 4 are margin and 1 covers the rounding down of
    // the start.
    const float from = juce::jmin (head->x, head->x - 5.0f * head->speed),
                to = juce::jmax (head->x, head->x - 5.0f * head->speed);
    return {(int)std::floor (from) - 2, 0, (int)std::ceil (to - from) + 5, getHeight()};
}

std::array<double, 20> CueWaveform::lookBesidesPlayHead() const
{
    std::array<double, 20> look{};
    if (player == nullptr)
        return look;
    auto& p = *player;
    const auto& clip = *p.clip;
    // Held while the sample buffer and the level cache are measured, so that the values belong to
    // one state of the clip.
    const juce::ScopedLock sl (clip.lock);
    const auto screen = getScreenPosition();
    const auto* parent = getParentComponent();
    const auto parentColour = [parent] (int id)
    { return parent != nullptr ? (double)parent->findColour (id).getARGB() : 0.0; };
    int k = 0;
    // There are exactly 20 values, as many as the array holds. Another entry needs a larger array,
    // here and in the type of paintedLook, or the loop writes past its end. A double holds a
    // 32-bit colour exactly, so the comparison loses nothing.
    for (const double v : {(double)getWidth(),
                           (double)getHeight(),
                           (double)clipReady(),
                           (double)clip.buffer.getNumSamples(),
                           (double)clip.cacheZoom,
                           (double)clip.cachedArray.size(),
                           (double)viewStart,
                           (double)viewLength,
                           (double)pendingCue,
                           (double)selectedCue,
                           (double)dragHover,
                           (double)p.isPlaying(),
                           (double)p.isLoaded(),
                           (double)screen.x,
                           (double)screen.y,
                           parentColour (StyleSheet::baseColourId),
                           parentColour (StyleSheet::surfaceColourId),
                           parentColour (StyleSheet::lightColourId),
                           parentColour (StyleSheet::highlightColourId),
                           (double)hasKeyboardFocus (true)})
        look[(size_t)k++] = v;
    return look;
}

void CueWaveform::paintCompact (juce::Graphics& g)
{
    const float w = (float)getWidth(), h = (float)getHeight();
    g.setColour (findColour (StyleSheet::lightColourId));
    g.drawLine (0.0f, h / 2.0f, w, h / 2.0f, 1.0f);
    g.drawLine (0.0f, 0.0f, 0.0f, h, 1.0f);
    g.drawLine (w, 0.0f, w, h, 1.0f);
    const float p = compactPosition();
    g.setColour (findColour (StyleSheet::highlightColourId));
    g.drawLine (p * w, 0.0f, p * w, h, 1.0f);
}

void CueWaveform::paint (juce::Graphics& g)
{
    paintView (g);
    // After the paint, which may have rebuilt the clip's level cache.
    paintedLook = lookBesidesPlayHead();
    paintedHead = playHeadArea();
}

void CueWaveform::paintView (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (w < 70)
        return;
    if (h <= compactHeight)
    {
        paintCompact (g);
        return;
    }
    refreshColors();
    g.fillAll (findColour (StyleSheet::baseColourId));
    if (!clipReady())
    {
        for (auto* marker : markers)
            marker->setVisible (false);
        paintEdges (g);
        return;
    }
    placeMarkers();

    const auto shape = levelShape();
    g.setColour (findColour (StyleSheet::surfaceColourId));
    g.fillPath (shape);
    if (w > 12)
        g.fillRect (4, h / 2, w - 12, 1);
    g.setColour (findColour (StyleSheet::lightColourId));
    g.strokePath (shape, juce::PathStrokeType (1.2f));
    if (player->isPlaying() || player->recording.load())
        paintPlayHead (g, shape, true);

    const int numSamples = player->clip->buffer.getNumSamples();
    // Reverses the calculation in mouseDown(): with the window from 25000 to 75000, sample 37500
    // gives l = 0.25, column 50 of 200. A pending position of -1 comes out negative and draws
    // nothing.
    const int windowStart = (int)(viewStart * (float)numSamples);
    const int windowEnd = (int)((float)windowStart + viewLength * (float)numSamples);
    // Rules out a division by zero and a line without height.
    if (windowEnd > windowStart && h >= 13)
    {
        const float l = (pendingCue - (float)windowStart) / (float)(windowEnd - windowStart);
        if (0.0f < l && l < 1.0f)
        {
            g.setColour (findColour (StyleSheet::highlightColourId));
            g.fillRect ((int)(l * (float)w), 6, 1, h - 12);
        }
    }
    // A plain patch with a border of one pixel behind both buttons, which lie side by side; it
    // covers the waveform there, and the buttons are drawn on top as children.
    g.setColour (findColour (StyleSheet::baseColourId));
    g.fillRect (addButton.getX() - 1, addButton.getY() - 1, 2 * addButton.getWidth() + 2,
                addButton.getHeight() + 2);
    paintEdges (g);
}
