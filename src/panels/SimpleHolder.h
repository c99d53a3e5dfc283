#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** A plain frame that owns one child, shown 4 pixels inside its bounds; it takes the child's
    size as its own when built. Message thread only. */
class SimpleHolder : public juce::Component
{
public:
    static constexpr int border = 4;

    /** Takes ownership of child (not null). */
    explicit SimpleHolder (juce::Component* child);
    ~SimpleHolder() override;

    void resized() override;

    juce::Component* getChild() const noexcept { return child.get(); }

private:
    std::unique_ptr<juce::Component> child;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleHolder)
};
