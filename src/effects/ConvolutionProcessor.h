#pragma once

#include "core/InternalPlugin.h"
#include "effects/IRLoaderThread.h"
#include "effects/PartitionedConvolver.h"

#include <array>
#include <atomic>
#include <memory>

/** The impulse-response stage of the convolution reverb ("Impulse Tester", unique id 33, never
    in the factory): every block becomes the fully wet convolution of itself with the loaded
    impulse response (IR), stereo, trimmed and normalised as juce::dsp::Convolution does, through
    a PartitionedConvolver per channel (without latency).

    Loading: loadImpulseResponseFile decodes and checks a file on the calling thread, limits it
    to four seconds at the current rate, keeps it, builds its engine for the prepared rate and
    block and leaves it in a free engine slot; the audio thread takes it at its next block and
    crossfades to it in 50 ms. Until then the previous IR keeps sounding. A preparation builds
    the kept IR's engine at once. reset from any thread forgets the path and asks the audio
    thread to reset the engine at its next block.

    A scene names its IR by "file"; loadScene hands the resolution (local look-up, the web
    service, the download, decoding) to the background job `loader`.

    processBlock_internal runs on the audio thread, prepareToPlay_internal where the host
    prepares (never during a block); the rest on the message thread, the preset thread or the
    loader thread. */
class ConvolutionProcessor : public InternalPlugin
{
public:
    /** The unique id of the stage's plug-in description. */
    static constexpr int uniqueId = 33;
    /** Parameter indexes: the one linked copy of the frame's Mix. */
    enum ParameterIndex
    {
        mixIndex = 0
    };
    /** The longest IR, in seconds at the current rate. */
    static constexpr double maximumIRSeconds = 4.0;
    /** The rate the IR limit uses before any rate is known. */
    static constexpr double fallbackRate = 44100.0;
    /** The IR's first samples run in partitions of the block, the rest in partitions of this
        many samples (a power of two). */
    static constexpr int headSamples = 8192;
    /** The time-out of the clip-information request, in ms. */
    static constexpr int requestTimeoutMs = 10000;

    ConvolutionProcessor();
    ~ConvolutionProcessor() override;

    //==============================================================================
    // Audio thread

    /** Takes a pending reset and a pending IR, then convolves every channel (up to two) in
        place; silence before the first preparation. */
    void processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept override;

    //==============================================================================
    // Where the host prepares

    /** Play configuration 2 in, 2 out; latency = maximumBlockSize; a new rate reloads the remembered
        file; prepares the engine. */
    void prepareToPlay_internal (double sampleRate, int maximumBlockSize) override;

    //==============================================================================
    // Message thread, preset thread or loader thread

    const juce::String getName() const override { return "Impulse Tester"; }
    void releaseResources() override {}
    bool hasEditor() const override { return true; }
    /** Forgets the path and asks for an engine reset at the next block; the IR stays. */
    void reset() override;
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;
    void valueChanged (juce::Value&) override {}
    /** A new FIRImpulseFilterUI for this processor (owned by the caller). */
    juce::Component* createNativeUI() override;
    /** Starts the background resolution of the scene's "file". */
    void loadScene (juce::ValueTree scene) override;
    /** "file" when the remembered path exists as a file. */
    void saveScene (juce::ValueTree scene) override;

    /** The one load rule: a path that is empty, missing or a directory is ignored (false);
        a file that cannot be decoded shows "Unable to load audio file <name>" and changes
        nothing (false); otherwise its first two channels, limited to maximumIRSeconds at the
        current rate, go to the engine and the path is remembered (true). */
    bool loadImpulseResponseFile (const juce::File& irFile);
    /** As loadImpulseResponseFile, but a decoded IR is dropped when stillWanted says no. */
    bool loadImpulseResponseFile (const juce::File& irFile, const IRLoaderThread::StillWanted& stillWanted);

    /** The full path of the file loaded last; empty after construction and reset. */
    juce::String getFile() const;
    /** True when path is not empty and names an existing file, not a directory. */
    static bool existsAsFile (const juce::String& path);
    /** The sample rate, truncated, at which the last preparation considered a reload. */
    int getLoadedSampleRate() const noexcept { return loadedSampleRate; }
    /** The length of the IR the engine runs with, in samples at the processing rate; 0 before
        the first preparation. Any thread. */
    int getCurrentIRSize() const noexcept { return currentIRSize.load (std::memory_order_relaxed); }
    /** The rate the IR limit uses: the prepared rate, else the shared device rate, else
        fallbackRate. */
    double currentRate() const;

    /** The folder of the stage's IR files: mediaDirectory / "1" / "Vaultsong". */
    static juce::File irFolder();
    /** The scene's "file" resolved as a local file, a fall-back named after the preset or a
        download from the web service; an empty file when nothing was found. Runs on the
        loader thread (it blocks on the web). */
    juce::File resolveSceneFile (const juce::String& path, const juce::String& presetName,
                                 const IRLoaderThread::StillWanted& stillWanted);
    /** Asks the web service for the IR named name ("pack" = "Vaultsong") and downloads its
        link into the downloads folder; the file of this fetch, or an empty file. */
    juce::File fetchNamedIR (const juce::String& name, const IRLoaderThread::StillWanted& stillWanted);

    /** Waits (up to downloaderWaitMs) until downloader has no transfer running or pending, so
        that a fetch is not refused while the client downloads something else; false when it
        is still busy or stillWanted says no. Loader thread. */
    static bool waitForIdleDownloader (Downloader& downloader,
                                       const IRLoaderThread::StillWanted& stillWanted);
    /** The longest wait of waitForIdleDownloader, in ms. */
    static constexpr int downloaderWaitMs = 30000;

    /** Decodes file into ir (one or two channels) and its rate, reading at most maxFrames;
        false when there is no reader, no channel or sample, no positive rate or a sample that
        is not finite. Any thread but the audio thread. */
    static bool decodeImpulseResponse (const juce::File& irFile, juce::int64 maxFrames,
                                       juce::AudioBuffer<float>& ir, double& fileRate);

    /** Resolves and loads scenes in the background; also used by an owner's scene. */
    IRLoaderThread loader;

private:
    /** Both channels' convolution of one IR at one rate and block size. */
    struct Engine
    {
        std::array<std::unique_ptr<PartitionedConvolver>, 2> channels;
        int irSize = 0;
    };
    /** The kept IR's engine at the kept rate and block, resampled and normalised (or scaled)
        as juce::dsp::Convolution does. loadLock held; allocates. */
    std::unique_ptr<Engine> makeEngine() const;
    /** Leaves a new engine of the kept IR in a slot for the audio thread, in place of one it
        has not taken yet. loadLock held. */
    void publishEngine();
    /** Audio thread: starts the crossfade to a published engine when none runs. */
    void takePublishedEngine() noexcept;
    /** Audio thread: ends a crossfade and resets the running engine. */
    void resetEngine() noexcept;

    /** Guards file, the kept IR and the prepared form, and serialises the loads. */
    juce::CriticalSection loadLock;
    juce::String file;
    int loadedSampleRate = 0;
    /** The IR as loaded (channels fixed and trimmed, at its own rate), before any: the unit
        impulse at fallbackRate, unnormalised. */
    juce::AudioBuffer<float> impulse;
    double impulseRate = fallbackRate;
    bool normaliseImpulse = false;
    /** The rate and block of the last preparation (block 0 before it). */
    double engineRate = fallbackRate;
    int engineBlock = 0;

    /** Engines change hands through their slots' states: a writer takes a free slot (or one
        ready but not yet taken), fills it and marks it ready; the audio thread makes it active,
        the previous one fading, and frees that after the crossfade. Three slots leave a writer
        one at any time. */
    enum EngineState : int
    {
        engineFree,
        engineBuilding,
        engineReady,
        engineActive,
        engineFading
    };
    struct EngineSlot
    {
        std::unique_ptr<Engine> engine;
        std::atomic<int> state{engineFree};
    };
    std::array<EngineSlot, 3> slots;
    /** The slots running now (-1 for none); the audio thread's, or the preparation's. */
    int activeSlot = -1, fadingSlot = -1;
    /** The fading engine's weight, 1 to 0 over 50 ms. */
    juce::LinearSmoothedValue<float> fade;
    /** The fading engine's input and output, and the weights of a block. */
    juce::AudioBuffer<float> fadeBuffer, fadeWeights;
    std::atomic<int> currentIRSize{0};
    std::atomic<bool> resetRequested{false};

    std::atomic<double> preparedRate{0.0};
    /** The largest block the engine was prepared for; 0 before the first preparation. */
    std::atomic<int> preparedBlock{0};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConvolutionProcessor)
};
