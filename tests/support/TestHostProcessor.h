#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace gltest
{
/** The smallest Base (juce::AudioProcessor or juce::AudioPluginInstance) that can be
    made: every member does nothing. */
template <typename Base> class BasicTestProcessor : public Base
{
public:
    using Base::processBlock;
    const juce::String getName() const override { return "Test"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

/** The smallest juce::AudioProcessor a parameter can be registered with (gives it a host
    index), for tests of host notifications and gestures. */
using TestHostProcessor = BasicTestProcessor<juce::AudioProcessor>;

/** A plug-in instance that only has a name, for code that reads a loaded plug-in's name. */
class NamedTestPlugin : public BasicTestProcessor<juce::AudioPluginInstance>
{
public:
    explicit NamedTestPlugin (juce::String pluginName) : name (std::move (pluginName)) {}
    const juce::String getName() const override { return name; }
    void fillInPluginDescription (juce::PluginDescription&) const override {}

    juce::String name;
};
} // namespace gltest
