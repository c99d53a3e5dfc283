#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** The preset selector of a processor: lists its programs (the modified current one between
    stars, as the processor names it) with the current one selected, and selects the program
    the user picks. As a listener of the processor (called on whichever thread changed it) it
    only raises a flag; its timer rebuilds the list on the message thread. Message thread. */
class PresetsComboBox : public juce::ComboBox, public juce::AudioProcessorListener, private juce::Timer
{
public:
    explicit PresetsComboBox (juce::AudioPluginInstance* processor);
    ~PresetsComboBox() override;

    /** Any thread: asks for a rebuild. */
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;
    /** Any thread: asks for a rebuild. */
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override;

    /** Fills the list from the processor's programs now. */
    void refreshFromProcessor();

private:
    void timerCallback() override;
    void programChosen();

    juce::AudioPluginInstance* processor;
    std::atomic<bool> refreshWanted{true};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetsComboBox)
};
