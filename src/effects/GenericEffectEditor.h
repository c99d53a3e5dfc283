#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The editor content of an effect whose own editor has not landed: JUCE's generic parameter
    editor for processor at the given size, owned by the caller. Message thread. */
inline juce::Component* createGenericEffectEditor (juce::AudioProcessor& processor, int width = 400,
                                                   int height = 300)
{
    auto* editor = new juce::GenericAudioProcessorEditor (processor);
    editor->setSize (width, height);
    return editor;
}
