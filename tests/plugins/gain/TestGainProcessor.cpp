/*
 * A plug-in whose whole state is one decibel value. The constructor registers it as a parameter,
 * processBlock turns it into a linear factor and scales every channel with it, and the two state
 * methods write it out and read it back as one float. All of them reach the value through the same
 * pointer, so there is no second copy to keep in step.
 */
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
/** A stereo gain with one parameter, "Gain" in decibels; its state is the gain. No editor, so
    hosts show their generic one. */
class TestGainProcessor : public juce::AudioProcessor
{
public:
    TestGainProcessor()
        : AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo())
                              .withOutput ("Output", juce::AudioChannelSet::stereo()))
    {
        // addParameter hands ownership to the processor, so the raw pointer stays valid for the
        // processor's life and must not be deleted.
        addParameter (gain = new juce::AudioParameterFloat (juce::ParameterID ("gain", 1), "Gain",
                                                            juce::NormalisableRange<float> (-60.0f, 12.0f),
                                                            0.0f));
    }

    const juce::String getName() const override { return "GL Test Gain"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        // The second argument is the level treated as silence: a gain of -60 gives a factor of
        // exactly 0, not 0.001.
        buffer.applyGain (juce::Decibels::decibelsToGain (gain->get(), -60.0f));
    }

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override
    {
        return layouts.getMainInputChannelSet() == layouts.getMainOutputChannelSet() &&
               !layouts.getMainOutputChannelSet().isDisabled();
    }

    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destination) override
    {
        // The temporary stream ends with the statement, which trims the block to the 4 bytes
        // written.
        juce::MemoryOutputStream (destination, false).writeFloat (gain->get());
    }

    void setStateInformation (const void* data, int size) override
    {
        // Shorter data leaves the gain as it was; bytes after the first 4 are ignored.
        if (size >= 4)
            *gain = juce::MemoryInputStream (data, static_cast<size_t> (size), false).readFloat();
    }

private:
    juce::AudioParameterFloat* gain = nullptr;
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TestGainProcessor();
}
