/*
 * Shows a text that floats above other windows, shrinks and fades, then frees itself. show picks
 * the route: the log without a display, direct construction on the message thread, a posted call
 * elsewhere. The constructor only sizes the window and starts a 50 ms timer; the first tick puts
 * it on the desktop and starts the animation, and later ticks count up for paint until the
 * animation has ended and the object deletes itself.
 */
#include "DisplayWindow.h"

#include "DisplayCheck.h"
#include "Style.h"

namespace
{
/** The window's colour for id, or opaque black where the look-and-feel holds none. */
juce::Colour schemeColour (const juce::Component& c, int id)
{
    // Asking first matters because a look-and-feel asserts in debug builds when it is asked for an
    // id it does not hold.
    if (c.isColourSpecified (id) || c.getLookAndFeel().isColourSpecified (id))
        return c.findColour (id);
    return juce::Colours::black;
}
} // namespace

void DisplayWindow::show (const juce::String& text)
{
    if (!gl::canOpenDisplay())
    {
        juce::Logger::writeToLog (text);
        return;
    }

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        new DisplayWindow (text, false);
        return;
    }

    // Built as a whole on the message thread; dropped if the message loop has stopped.
    juce::MessageManager::callAsync ([text] { new DisplayWindow (text, false); });
}

DisplayWindow::DisplayWindow (juce::String text, bool)
{
    jassert (juce::MessageManager::existsAndIsCurrentThread());

    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);

    animator = std::make_unique<juce::ComponentAnimator>();
    message = std::move (text);
    setName (message); // the window's title on the desktop

    // A no-op on the message thread; keeps a stray call from another thread serialised
    // with the message loop. A thread asked to stop while waiting never shows the window.
    const juce::MessageManagerLock lock;
    if (!lock.lockWasGained())
        return;

    toFront (false);
    setAlwaysOnTop (true);
    centreWithSize (widthForCharacters (message.length()), windowHeight);
    setVisible (true);
    startTimer (50);
}

DisplayWindow::~DisplayWindow()
{
    // The timer stops first so that no tick can reach a window that is being taken apart.
    stopTimer();
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
    animator.reset();
}

void DisplayWindow::timerCallback()
{
    if (!isOnDesktop())
    {
        addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
        const auto b = getBounds();
        // Half the size, inset by a quarter on each side, keeps the centre in place: 10 characters
        // give 230 by 60, which shrinks to 115 by 30. The speeds 0.1 and 1.0 make the movement
        // start slowly and end fast.
        const juce::Rectangle<int> target (b.getX() + b.getWidth() / 4, b.getY() + b.getHeight() / 4,
                                           b.getWidth() / 2, b.getHeight() / 2);
        animator->animateComponent (this, target, 0.0f, fadeMilliseconds, false, 0.1, 1.0);
        return;
    }

    tickCount += 1.0f;
    if (animator->isAnimating (this))
        return;

    // This has to be the last statement, since no member may be touched afterwards; it requires
    // that the object came from new, as in show.
    delete this;
}

void DisplayWindow::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    const float c = 1.0f - tickCount / 15.0f;
    const float s = 0.2f * c;

    const auto light = schemeColour (*this, StyleSheet::lightColourId).withRotatedHue (s);
    const auto accent = schemeColour (*this, StyleSheet::accentColourId).withRotatedHue (s);
    const auto text = schemeColour (*this, StyleSheet::textColourId).withRotatedHue (s);

    const auto cx = (float)(w / 3);
    const auto cy = (float)(h / 3);

    g.setGradientFill (juce::ColourGradient (light.withMultipliedBrightness (0.8f * c), cx, cy,
                                             light.withMultipliedBrightness (0.5f * c), (float)w, (float)h,
                                             true));
    g.fillRoundedRectangle (1.0f, 1.0f, (float)(w - 2), (float)(h - 2), 10.0f);

    g.setGradientFill (juce::ColourGradient (accent, cx, cy, accent.withMultipliedBrightness (1.6f), (float)w,
                                             (float)h, true));
    g.drawRoundedRectangle (2.0f, 2.0f, (float)(w - 3), (float)(h - 3), 10.0f, 1.5f);

    g.setColour (text);
    g.setFont (juce::Font ((float)h / 2.0f, juce::Font::bold));
    g.drawFittedText (message, 0, 0, w, h, juce::Justification::centred, 1, 0.1f);
}
