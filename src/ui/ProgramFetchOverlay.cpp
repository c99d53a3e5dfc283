/*
 * Watches a processor's fetch by polling it from a timer. watch() shows the overlay and starts the
 * timer, and both the button and timerCallback() end through close(), which stops it again.
 */
#include "ui/ProgramFetchOverlay.h"

ProgramFetchOverlay::ProgramFetchOverlay()
{
    text.setJustificationType (juce::Justification::centred);
    text.setColour (juce::Label::textColourId, juce::Colours::white);
    addAndMakeVisible (text);
    cancelButton.onClick = [this] { close (true); };
    addAndMakeVisible (cancelButton);
    setInterceptsMouseClicks (true, true);
    setAlwaysOnTop (true);
    setVisible (false);
}

bool ProgramFetchOverlay::watch (InternalPlugin* processor, const juce::String& name)
{
    if (processor == nullptr || !processor->isFetchingProgram())
        return false;
    watched = processor;
    text.setText ("Loading " + name + "...", juce::dontSendNotification);
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());
    setVisible (true);
    toFront (false);
    startTimer (pollIntervalMs);
    return true;
}

void ProgramFetchOverlay::close (bool cancelFetch)
{
    stopTimer();
    // The fetch is cancelled before the reference is cleared, as it is reached through it.
    if (cancelFetch && watched != nullptr)
        watched->cancelProgramFetch();
    watched = nullptr;
    setVisible (false);
}

void ProgramFetchOverlay::timerCallback()
{
    // A processor deleted meanwhile leaves the weak reference null, which counts as ended: the
    // overlay closes and onFetchEnded still runs.
    if (watched != nullptr && watched->isFetchingProgram())
        return;
    // Closed first, so that a handler can call watch() again without this close undoing it.
    close (false);
    if (onFetchEnded)
        onFetchEnded();
}

void ProgramFetchOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.6f));
}

void ProgramFetchOverlay::resized()
{
    auto area = getLocalBounds().withSizeKeepingCentre (juce::jmin (getWidth(), 300), 70);
    text.setBounds (area.removeFromTop (30));
    cancelButton.setBounds (area.withSizeKeepingCentre (100, 26));
}
