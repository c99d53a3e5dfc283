#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** Base of the program's visible components.

    It repaints itself whenever its place on the screen may have changed (moved inside its
    window, or the window moved on the desktop) and when the mouse enters or leaves it;
    refreshColors re-derives its scheme colours from its parent (or, for a component without
    a parent, from the default look-and-feel), turned in hue by its screen position; and
    the colours set explicitly on it are handed down to its children whenever they change.

    Message thread only.
*/
class ColorShiftingComponent : public juce::Component, public juce::ComponentMovementWatcher
{
public:
    ColorShiftingComponent();
    ~ColorShiftingComponent() override;

    /** Sets the scheme colours on this component: the parent's colour for each id (the
        look-and-feel's for a component without a parent) with its hue turned by
        baseHueShift + (sx / 2 + sy / 2) / 14000, sx and sy being the screen position, and
        its saturation multiplied by saturationFactor. Called at the start of paint; calling
        it again in the same place gives the same colours. */
    void refreshColors();

    /** The hue rotation the last refreshColors applied, a fraction of the colour circle. */
    float getHueShift() const noexcept { return hueShift; }

    /** The component's own share of the hue rotation; subclasses may set it in their
        constructors. */
    float baseHueShift = 0.015f;
    /** The factor refreshColors multiplies saturation by (saturation is capped at 1);
        subclasses may set it in their constructors. */
    float saturationFactor = 1.05f;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void childrenChanged() override;
    void resized() override;
    void moved() override;

    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;
    void componentMovedOrResized (bool wasMoved, bool wasResized) override;
    void componentPeerChanged() override;
    void componentVisibilityChanged() override;

    /** Pixels of screen movement per full turn of hue, per axis half: a move of 280 pixels
        along one axis turns the colours by 0.01. */
    static constexpr float pixelsPerHueTurn = 14000.0f;
    /** The number of colour ids refreshColors sets on a component inside a window. */
    static constexpr size_t refreshedColourCount = 11;

private:
    /** Repaints the owner when its top-level component has moved; polls every 100 ms. */
    class PositionTracker : public juce::Timer
    {
    public:
        explicit PositionTracker (juce::Component& ownerToTrack);
        ~PositionTracker() override;
        void timerCallback() override;

    private:
        juce::Point<int> lastTopLevelPosition;
        juce::Component& owner;
    };

    float hueShift = 0.015f;
    /** The last refresh's inputs and turned colours. */
    struct Turn
    {
        bool valid = false;
        size_t count = 0;
        float hueShift = 0.0f, saturationFactor = 0.0f;
        std::array<juce::Colour, refreshedColourCount> sources, turned;
    } lastTurn;
    PositionTracker positionTracker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorShiftingComponent)
};
