#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace gltest
{
/** Records the repaint requests of a component and its children where a window would receive
    them, so that tests and benchmarks see what a widget asks to repaint without a display.
    Requests still travel on to the parent; painting the component within its parent paints
    it as usual. Requests made off the message thread are only counted. */
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    /** Installs a recorder on component, which owns it; message thread. */
    static RepaintRecorder& install (juce::Component& component)
    {
        auto* recorder = new RepaintRecorder (component);
        component.setCachedComponentImage (recorder);
        return *recorder;
    }

    void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }
    bool invalidateAll() override { return invalidate (owner.getLocalBounds()); }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        if (!juce::MessageManager::existsAndIsCurrentThread())
            ++offMessageThread;
        else
            dirty.add (area);
        return true;
    }
    void releaseResources() override {}

    /** The areas asked for since the last clear, in the owner's coordinates. */
    juce::RectangleList<int> dirty;
    /** Requests made on another thread than the message thread. */
    std::atomic<int> offMessageThread{0};

private:
    explicit RepaintRecorder (juce::Component& component) : owner (component) {}

    juce::Component& owner;
};
} // namespace gltest
