#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace gltest
{
/** Mouse moves, presses, drags and releases delivered through the peer of a component on
    the desktop, as the windowing system delivers them: the component under the point gets
    them, and mouse listeners registered for nested children see them too. Positions are
    relative to the desktop component. Message thread. */
class PeerMouse
{
public:
    explicit PeerMouse (juce::Component& desktopComponent) : window (desktopComponent) {}

    void move (juce::Point<int> p) { send (p, {}); }
    void press (juce::Point<int> p,
                juce::ModifierKeys buttons = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
    {
        move (p);
        held = buttons;
        send (p, held);
    }
    void drag (juce::Point<int> p) { send (p, held); }
    void release (juce::Point<int> p)
    {
        held = {};
        send (p, held);
    }

    /** A wheel move at p (negative deltaY scrolls down). */
    void wheel (juce::Point<int> p, float deltaY = -0.5f)
    {
        juce::MouseWheelDetails details{};
        details.deltaY = deltaY;
        if (auto* peer = window.getPeer())
            peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, p.toFloat(), time += 20,
                                    details);
    }

private:
    void send (juce::Point<int> p, juce::ModifierKeys mods)
    {
        if (auto* peer = window.getPeer())
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p.toFloat(), mods,
                                    juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, time += 20);
    }

    juce::Component& window;
    juce::ModifierKeys held;
    juce::int64 time = juce::Time::currentTimeMillis();
};
} // namespace gltest
