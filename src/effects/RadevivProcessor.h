#pragma once

#include "core/InternalPlugin.h"
#include "core/ParameterRow.h"
#include "effects/CompressorProcessor.h"
#include "effects/GraphicEQProcessor.h"

#include <array>

/** Radeviv (type 38), a colouring equaliser: the 31-band graphic equaliser, then, each behind its
    switch, a soft saturator and a fixed 8 kHz low-pass. The equaliser's "Q" and band gains are
    exposed here as proxies. The compressor member is configured, prepared, given the play head
    and kept in scenes, but the audio does not pass through it.

    processBlock_internal runs on the audio thread; construction, preparation and scenes off it. */
class RadevivProcessor : public InternalPlugin
{
public:
    /** Parameter indexes; band i is bandIndex + i. */
    enum ParameterIndex
    {
        enabledIndex = 0,
        mixIndex,
        useLimiterIndex,
        qIndex,
        filterMixIndex,
        bandIndex,
        numBands = 31,
        numParameters = bandIndex + numBands
    };
    /** "Use Limiter" (shown "Limit") and "Filter Mix" (shown "Filter"), switches over 0 .. 1. */
    static const std::array<ParameterSpec, 2> switchTable;
    /** The low-pass corner, Hz (limited to 0.49 x the rate). */
    static constexpr double lowPassFrequency = 8000.0;

    RadevivProcessor();
    ~RadevivProcessor() override;

    /** The saturator: x / sqrt (x^2 + 1), then the compressor's soft clip. */
    static float saturate (float x) noexcept;

    //==============================================================================
    // Audio thread

    /** Equaliser, saturator (while "Use Limiter" is above 0), low-pass (while "Filter Mix" is
        above 0) on a work copy of channels 0 and 1; a mono block is worked as two equal channels
        and only channel 0 written back. Blocks longer than prepared pass unchanged. */
    void processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept override;

    //==============================================================================
    // Message thread (and the load worker for scenes)

    const juce::String getName() const override { return "Radeviv"; }
    bool hasEditor() const override { return true; }
    /** Stores the play head here and in both members (each hands it on). */
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;
    /** Sizes the work buffer, prepares the compressor and the equaliser and designs the
        low-pass for this rate (the filter states are kept). */
    void prepareToPlay_internal (double rate, int maximumBlockSize) override;
    /** A RadevivProcessorUI for this processor. */
    juce::Component* createNativeUI() override;
    /** Restores the compressor, then the equaliser, from their children. */
    void loadScene (juce::ValueTree tree) override;
    /** Stores the compressor's state, then the equaliser's (which so ends up first). */
    void saveScene (juce::ValueTree tree) override;

    //==============================================================================
    GraphicEQProcessor equaliser{numBands};
    CompressorProcessor compressor;

private:
    /** The block being processed; two channels of the prepared size. */
    juce::AudioBuffer<float> workBuffer;
    /** The longest block the work buffer holds. */
    int maxBlock = 512;
    juce::IIRFilter lowPassLeft, lowPassRight;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RadevivProcessor)
};
