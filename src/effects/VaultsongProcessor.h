#pragma once

#include "core/InternalPlugin.h"
#include "core/ParameterRow.h"
#include "effects/CompressorProcessor.h"
#include "effects/ConvolutionProcessor.h"
#include "effects/MultiBandEQProcessor.h"

#include <array>
#include <atomic>

/** The convolution reverb (type 36, "Vaultsong"): a copy of the block runs through the
    convolution stage, a pre-delay ring, a four-band equaliser and a compressor with fixed
    settings, is mixed with the dry block by "Mix", passes a feedback guard and is soft-clipped.

    The feedback guard: a block whose channel-0 level exceeds 1.0 RMS sets feedbackDetected,
    pulls "Master" to -80 dB and is silenced, as is every block after it until the editor
    clears the flag. A block holding a value that is not a number is silenced without tripping.

    processBlock_internal runs on the audio thread; prepareToPlay_internal where the host
    prepares; scenes on the preset thread, their impulse response on the convolution stage's
    loader thread; the rest on the message thread. */
class VaultsongProcessor : public InternalPlugin
{
public:
    /** Parameter indexes. */
    enum ParameterIndex
    {
        mixIndex = 0,
        pushIndex,
        preDelayIndex,
        hiIndex,
        midHiIndex,
        midIndex,
        loIndex,
        masterIndex
    };
    /** The row of "PreDelay", the one parameter of its own. */
    static const ParameterSpec preDelaySpec;
    /** The default travel of "Mix". */
    static constexpr float defaultMixPosition = 0.85f;
    /** Shortest pre-delay ring, in seconds. */
    static constexpr double ringSeconds = 0.5;
    /** Longest pre-delay, in seconds (the top of "PreDelay"). */
    static constexpr double maximumPreDelaySeconds = 0.2;
    /** Channel-0 RMS above which the feedback guard trips. */
    static constexpr double feedbackLevel = 1.0;
    /** The preset asked for on construction. */
    static constexpr const char* defaultPresetName = "Quarry Tunnel";

    VaultsongProcessor();
    ~VaultsongProcessor() override;

    //==============================================================================
    // Audio thread

    /** The block chain; blocks longer than prepared run in parts of the prepared length. */
    void processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept override;
    /** x limited to -1 .. 1 as 1.5 x - 0.5 x^3 (hard limits beyond); 0 for a value that is not
        a number. */
    static float softClip (float x) noexcept;

    //==============================================================================
    // Where the host prepares

    /** Prepares the stage, the compressor and the equaliser, sizes the wet buffer and the
        pre-delay ring (cleared), reloads the chosen IR file and reports the stage's latency. */
    void prepareToPlay_internal (double sampleRate, int maximumBlockSize) override;

    //==============================================================================
    // Message thread, preset thread

    const juce::String getName() const override { return "Vaultsong"; }
    void releaseResources() override {}
    bool hasEditor() const override { return true; }
    /** Stores the play head here and in the three embedded processors. */
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;
    void uploadAssets (juce::String, bool) override {}
    /** A new VaultsongUI; the caller owns it. */
    juce::Component* createNativeUI() override;
    /** Restores the equaliser, makes "Mix" take whole percentages, gives the meta tree an
        "asset" child, then hands the IR resolution to the stage's loader thread. */
    void loadScene (juce::ValueTree scene) override;
    /** "convFile" when the stage's file exists, then the equaliser's state. */
    void saveScene (juce::ValueTree scene) override;

    /** The IR file chosen in the editor: remembered (loaded again at every prepare) and,
        when it exists, loaded. An empty path does nothing. */
    void loadImpulseFromFile (const juce::File& irFile);
    juce::File getConvFile() const;

    /** The folder of the reverb's IR files: mediaDirectory / "4018" / "Vaultsong". */
    static juce::File irFolder();
    /** The fall-back IR of a preset: irFolder's child named by presetName without spaces,
        with the extension ".wav"; an empty file for a name with nothing legal left. */
    static juce::File presetIRFile (const juce::String& presetName);

    /** Length of the pre-delay ring in samples. */
    int getRingLength() const noexcept { return preDelayBuffer.getNumSamples(); }

    //==============================================================================
    MultiBandEQProcessor eq;
    CompressorProcessor compressor;
    ConvolutionProcessor convolutionStage;

    /** Set by the audio thread when the guard trips; cleared by the editor. */
    std::atomic<bool> feedbackDetected{false};
    /** Smoothed output levels of channels 0 and 1, for the editor's meter. */
    std::array<std::atomic<float>, 2> outputLevels{};

private:
    /** What the IR job needs of the scene and the preset, read on the loading thread. */
    struct IRRequest
    {
        juce::File presetFile;
        juce::String convPath;
        juce::File assetFile;
        juce::int64 assetId = 0;
        bool hasCratemartAsset = false;
    };
    /** Loader thread: the IR of request, as the scene names it. */
    void resolveImpulseResponse (const IRRequest& request, const IRLoaderThread::StillWanted& stillWanted);
    /** Loader thread: fetches clip id with the client once its downloader is idle (its target
        cleared first); the clip's local file (found or downloaded now), or an empty file. */
    juce::File downloadClip (juce::int64 id, const IRLoaderThread::StillWanted& stillWanted);
    /** Audio thread: one part of a block, at most the prepared length. */
    void processPart (juce::AudioBuffer<float>& part, juce::MidiBuffer& midi) noexcept;

    juce::AudioBuffer<float> wetBuffer;
    juce::CriticalSection convFileLock;
    juce::File convFile;
    juce::AudioBuffer<float> preDelayBuffer;
    int preDelayWritePos = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VaultsongProcessor)
};
