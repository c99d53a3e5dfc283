/*
 * Polls one deck from a timer and draws what it last read. refresh copies the scope samples,
 * speeds and flags into members, and paint reads those members and never the deck, so a repaint
 * for another reason shows the same snapshot. The deck is held weakly and tested at each refresh,
 * which lets it be destroyed while the view is open. Closing ends the polling first, then detaches
 * the view from its parent or from the desktop.
 */
#include "turntable/TurntableDebugView.h"

#include "globals/ColourIds.h"
#include "turntable/Turntable.h"
#include "turntable/TurntableMidiAdaptor.h"

namespace
{
constexpr int margin = 10;
constexpr int textHeight = 20;
} // namespace

TurntableDebugView::TurntableDebugView (Turntable& d) : deck (&d)
{
    doneButton.setBounds (10, 10, 50, 20);
    doneButton.addListener (this);
    addAndMakeVisible (doneButton);
    setBounds (10, 10, 700, 300);
    setAlwaysOnTop (true);
    setOpaque (true);
    setVisible (true);
    // Fills the members before the first timer tick, so the first paint already has values.
    refresh();
    startTimer (refreshMs);
}

TurntableDebugView::~TurntableDebugView()
{
    stopTimer();
    doneButton.removeListener (this);
}

void TurntableDebugView::timerCallback()
{
    refresh();
}

void TurntableDebugView::refresh()
{
    auto* d = deck.get();
    if (d == nullptr)
    {
        // A size of 0 makes paint leave out the circle and both traces.
        scopeSize = 0;
        return;
    }
    scopeSize = d->vinyl.copyScope (left.data(), right.data());
    speed = d->vinyl.getSpeed();
    level = d->vinyl.getLevel();
    recordDown = d->vinyl.isRecordDown();
    vinylOn = d->vinyl.enabled.load();
    platterSpeed = d->midiAdaptor->getControlSpeed();
    repaint();
}

void TurntableDebugView::buttonClicked (juce::Button* button)
{
    if (button == &doneButton)
        close();
}

void TurntableDebugView::close()
{
    // Stopped first, because a desktop view lives on until the posted deletion runs and would
    // otherwise keep refreshing while hidden.
    stopTimer();
    setVisible (false);
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
    if (isOnDesktop())
    {
        removeFromDesktop();
        // After the click has finished with the button.
        juce::Component::SafePointer<TurntableDebugView> self (this);
        // If something else deletes the view before this runs, the pointer is null and the delete
        // does nothing.
        juce::MessageManager::callAsync ([self] { delete self.getComponent(); });
    }
}

void TurntableDebugView::paint (juce::Graphics& g)
{
    using namespace gl::colourIds;
    refreshColors();
    // The view is declared opaque, so this fill must cover every pixel with full alpha.
    g.fillAll (findColour (darkColourId).withAlpha (1.0f));

    const auto text = findColour (textColourId).withAlpha (1.0f);
    const auto leftColour = findColour (highlightColourId).withAlpha (1.0f);
    const auto rightColour = leftColour.withRotatedHue (0.5f);

    auto area = getLocalBounds().reduced (margin);
    // Clears the button: after the margin this strip spans y 10 to 40, and the button ends at 30.
    area.removeFromTop (30);
    auto status = area.removeFromBottom (textHeight);
    // At 700 by 300, 680 by 230 is left here, so side is min (230, 226) = 226 and the traces get
    // 680 - 226 - 10 = 444 pixels.
    const int side = juce::jmin (area.getHeight(), area.getWidth() / 3);
    const auto square = area.removeFromLeft (side).toFloat();
    area.removeFromLeft (margin);
    const auto traces = area.toFloat();

    g.setColour (text.withAlpha (0.3f));
    g.drawRect (square);
    g.drawRect (traces);
    g.drawHorizontalLine ((int)traces.getCentreY(), traces.getX(), traces.getRight());

    // A line needs two points, and the trace step divides by scopeSize - 1.
    if (scopeSize > 1)
    {
        // Left against right: the carrier's phase runs round the circle.
        juce::Path circle;
        const float cx = square.getCentreX(), cy = square.getCentreY(), radius = square.getWidth() * 0.5f;
        for (int i = 0; i < scopeSize; ++i)
        {
            const float x = cx + juce::jlimit (-1.0f, 1.0f, left[(size_t)i]) * radius;
            // Subtracted because y grows downwards; the clamp keeps samples beyond full scale
            // inside the frame.
            const float y = cy - juce::jlimit (-1.0f, 1.0f, right[(size_t)i]) * radius;
            if (i == 0)
                circle.startNewSubPath (x, y);
            else
                circle.lineTo (x, y);
        }
        g.setColour (leftColour.interpolatedWith (rightColour, 0.5f));
        g.strokePath (circle, juce::PathStrokeType (1.0f));

        const auto drawTrace =
            [&] (const std::array<float, VinylAdaptor::scopeCapacity>& samples, juce::Colour c)
        {
            juce::Path trace;
            // Puts the last sample exactly on the right edge.
            const float step = traces.getWidth() / (float)(scopeSize - 1);
            const float mid = traces.getCentreY(), half = traces.getHeight() * 0.5f;
            for (int i = 0; i < scopeSize; ++i)
            {
                const float y = mid - juce::jlimit (-1.0f, 1.0f, samples[(size_t)i]) * half;
                if (i == 0)
                    trace.startNewSubPath (traces.getX(), y);
                else
                    trace.lineTo (traces.getX() + step * (float)i, y);
            }
            g.setColour (c);
            g.strokePath (trace, juce::PathStrokeType (1.0f));
        };
        drawTrace (left, leftColour);
        drawTrace (right, rightColour);
    }

    juce::String line = vinylOn ? "Vinyl on" : "Vinyl off";
    // A level of 0.5 reads -6.0 dB; silence reads JUCE's floor of -100 dB, not minus infinity.
    line << "   speed " << juce::String (speed, 3) << "   "
         << (recordDown ? juce::String ("record down") : juce::String ("record lifted")) << "   level "
         << juce::String (juce::Decibels::gainToDecibels (level), 1) << " dB   platter "
         << juce::String (platterSpeed, 3);
    g.setColour (text);
    g.setFont (14.0f);
    g.drawText (line, status, juce::Justification::centredLeft, true);
}
