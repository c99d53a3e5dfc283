#pragma once

#include "core/InternalPlugin.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Covers its parent while a processor fetches a preset from the web service: "Loading
    <name>..." and Cancel, which gives the fetch up (the current program stays). It hides
    itself once the fetch has ended. Message thread. */
class ProgramFetchOverlay : public juce::Component, private juce::Timer
{
public:
    ProgramFetchOverlay();

    /** When processor is fetching a preset, shows the overlay over the whole parent, naming
        name, and returns true; otherwise stays hidden and returns false. */
    bool watch (InternalPlugin* processor, const juce::String& name);
    /** Hides the overlay; cancelFetch also gives the watched processor's fetch up. */
    void close (bool cancelFetch);
    /** Runs once the watched fetch has ended on its own (not after Cancel or close), after the
        overlay is hidden. */
    std::function<void()> onFetchEnded;

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Label text;
    /** Calls close (true) unless its onClick is replaced. */
    juce::TextButton cancelButton{"Cancel"};

    /** How often the overlay looks whether the fetch has ended. */
    static constexpr int pollIntervalMs = 100;

private:
    void timerCallback() override;

    juce::WeakReference<InternalPlugin> watched;
};
