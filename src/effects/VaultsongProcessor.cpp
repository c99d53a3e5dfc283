/*
 * Convolves, delays, equalises and compresses a two-channel copy of the input, then adds it to the
 * dry signal in place. Most parameters are linked to those of the embedded processors, so the
 * audio path reads only mix and pre-delay itself. Preparation sizes the buffers and has to come
 * before audio, because a block that meets an empty ring is silenced. Loading a scene restores the
 * equaliser at once but leaves the impulse response to a job on the stage's loader thread, which
 * tries several sources in turn.
 */
#include "effects/VaultsongProcessor.h"

#include "core/PresetFiles.h"
#include "effects/VaultsongUI.h"
#include "globals/UserMessage.h"
#include "globals/globals.h"
#include "online/ServiceNumbers.h"
#include "realtime/CircularBufferCopy.h"
#include "realtime/SoftClip.h"

#include <cmath>

// The 200 ms top has to agree with maximumPreDelaySeconds, which clamps the delay in processPart
// and takes part in sizing the ring.
const ParameterSpec VaultsongProcessor::preDelaySpec{"PreDelay", "ms", 0.0f, 200.0f, 1.0f, 15.0f, 0.0f, 0.0f};

namespace
{
/** Wet buffer length before the first preparation. */
constexpr int initialBlockSize = 512;

/** The compressor's fixed settings: plain values, then "Ratio" as a travel. */
struct FixedSetting
{
    int index;
    float value;
};
constexpr FixedSetting fixedCompressorSettings[] = {{CompressorProcessor::thresholdIndex, -16.0f},
                                                    {CompressorProcessor::postGainIndex, 0.0f},
                                                    {CompressorProcessor::autoReleaseIndex, 1.0f},
                                                    {CompressorProcessor::feedbackModeIndex, 1.0f},
                                                    {CompressorProcessor::softClipIndex, 1.0f}};
constexpr float fixedRatioPosition = 0.75f;

/** A linked copy of other shown under its own name. */
MidiParam* linkedCopy (const char* name, MidiParam& other)
{
    auto* copy = new MidiParam (name, other);
    static_cast<MidiLearner*> (copy)->setName (name);
    return copy;
}
} // namespace

VaultsongProcessor::VaultsongProcessor() : InternalPlugin (stereoInOut())
{
    autoLoadDefaultProgram = false;
    pluginType = vaultsongType;
    usesPresetPacks = true;
    wetBuffer.setSize (2, initialBlockSize);
    wetBuffer.clear();

    // The order of the addParam calls has to follow ParameterIndex, because params is indexed by
    // it: "Mix" is 0, "PreDelay" is 2 and "Master" is 7.
    auto* mix = addParam (new MidiParam (mixParam));
    // The default is changed along with the current value, so both are 0.85 whatever mixParam
    // itself states.
    if (auto* v = mix->getParamObject())
        v->getActiveSet().defaultValue = defaultMixPosition;
    mix->updateValue (defaultMixPosition, true, 0.0);
    addParam (linkedCopy ("Push", *compressor.getControlParameter (CompressorProcessor::preGainIndex)));
    addParam (new MidiParam (preDelaySpec));
    addParam (linkedCopy ("Hi", *eq.getControlParameter (MultiBandEQProcessor::highIndex)));
    addParam (linkedCopy ("Mid Hi", *eq.getControlParameter (MultiBandEQProcessor::midHighIndex)));
    addParam (linkedCopy ("Mid", *eq.getControlParameter (MultiBandEQProcessor::midIndex)));
    addParam (linkedCopy ("Lo", *eq.getControlParameter (MultiBandEQProcessor::lowIndex)));
    addParam (linkedCopy ("Master", *audioNode.volume));

    for (const auto& s : fixedCompressorSettings)
        compressor.getControlParameter (s.index)->setPlainValue (s.value);
    compressor.getControlParameter (CompressorProcessor::ratioIndex)
        ->updateValue (fixedRatioPosition, true, 0.0);

    initParams();
    // Asked for last, because loading a scene uses params and the equaliser, which have to be set
    // up by then.
    setCurrentProgramByName (defaultPresetName, false);
}

VaultsongProcessor::~VaultsongProcessor()
{
    // Jobs posted by loadScene capture a bare this and use the stage, so the loader is stopped in
    // the body, while all members still exist.
    convolutionStage.loader.stop();
}

//==============================================================================
float VaultsongProcessor::softClip (float x) noexcept
{
    return gl::softClip (x);
}

void VaultsongProcessor::processPart (juce::AudioBuffer<float>& part, juce::MidiBuffer& midi) noexcept
{
    const int n = part.getNumSamples();
    const int channels = juce::jmin (part.getNumChannels(), 2);
    // Refers to the first n samples of wetBuffer instead of allocating, so n must not exceed its
    // length; the caller ensures that by cutting the block into parts. A mono part leaves the
    // second channel silent, since the chain after it works on two.
    juce::AudioBuffer<float> wet (wetBuffer.getArrayOfWritePointers(), 2, n);
    for (int c = 0; c < 2; ++c)
        if (c < channels)
            wet.copyFrom (c, 0, part, c, 0, n);
        else
            wet.clear (c, 0, n);

    convolutionStage.processBlock (wet, midi);

    const int ringLength = preDelayBuffer.getNumSamples();
    // jlimit lets a value that is not a number through, and converting one to int is undefined, so
    // such a value, and an infinite one too, becomes a delay of 0.
    const float requested = params[preDelayIndex]->getPlainValue();
    const double delayMs = std::isfinite (requested)
                               ? juce::jlimit (0.0, 1000.0 * maximumPreDelaySeconds, (double)requested)
                               : 0.0;
    const float d = (float)(delayMs * getSampleRate() / 1000.0);
    // Adding the ring length first keeps the sum positive, as the ring is longer than the longest
    // delay. At 48 kHz with a ring of 24000, a write position of 100 and 15 ms, d is 720 and
    // readPos is (24000 + 100 - 720) % 24000 = 23380.
    const int readPos = (int)((float)ringLength + ((float)preDelayWritePos - d)) % ringLength;
    // The write comes before the read so that a delay of 0, where both positions are equal,
    // returns the current part.
    CopyToCircularBuffer (&preDelayBuffer, preDelayWritePos, &wet, 1.0f, 1.0f);
    CopyFromCircularBuffer (&wet, &preDelayBuffer, readPos, 1.0f, 1.0f);
    preDelayWritePos = (preDelayWritePos + n) % ringLength;

    eq.processBlock (wet, midi);
    compressor.processBlock (wet, midi);

    const float mix = juce::jlimit (0.0f, 1.0f, params[mixIndex]->getValue());
    const float dryGain = 1.0f - mix;
    // While a preset loads or saves, only the wet signal is dropped. The dry gain still follows
    // "Mix", so at 0.85 the output is 0.15 of the input.
    const float wetGain = isLoading() || isSaving() ? 0.0f : mix;
    if (dryGain == 0.0f)
        part.clear();
    else if (dryGain != 1.0f)
        part.applyGain (dryGain);
    if (wetGain != 0.0f)
        for (int c = 0; c < channels; ++c)
            part.addFrom (c, 0, wet, c, 0, n, wetGain);
}

void VaultsongProcessor::processBlock_internal (juce::AudioBuffer<float>& block,
                                                juce::MidiBuffer& midi) noexcept
{
    const int n = block.getNumSamples();
    const int channels = juce::jmin (block.getNumChannels(), 2);
    // An empty ring has to leave here too, since processPart takes positions modulo its length and
    // would divide by zero.
    if (feedbackDetected.load() || preDelayBuffer.getNumSamples() <= 0)
    {
        if (!block.hasBeenCleared())
            block.clear();
        return;
    }
    if (n <= 0 || channels <= 0)
        return;

    // With a prepared length of 512, a block of 1200 runs as parts of 512, 512 and 176.
    const int maxPart = wetBuffer.getNumSamples();
    for (int start = 0; start < n; start += maxPart)
    {
        juce::AudioBuffer<float> part (block.getArrayOfWritePointers(), channels, start,
                                       juce::jmin (maxPart, n - start));
        processPart (part, midi);
    }

    // Output levels, then the guard: a value that is not a number anywhere drops the block,
    // a channel-0 level above feedbackLevel trips the guard.
    bool finite = true;
    double level0 = 0.0;
    for (int c = 0; c < channels; ++c)
    {
        const auto* data = block.getReadPointer (c);
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
            sum += (double)data[i] * (double)data[i];
        // n is at least 1 here because empty blocks have left already. One sample that is infinite
        // or not a number makes the whole sum so, which lets this single test stand for every
        // sample of the channel.
        const double r = std::sqrt (sum / n);
        finite = finite && std::isfinite (r);
        if (c == 0)
            level0 = r;
        if (c < (int)outputLevels.size())
        {
            const float level = std::isfinite (r) ? (float)r : 0.0f;
            const float stored = outputLevels[(size_t)c].load (std::memory_order_relaxed);
            // The level rises at once and falls by a tenth of the gap per block: after 1.0, silent
            // blocks give 0.9, then 0.81.
            outputLevels[(size_t)c].store (level > stored ? level : 0.9f * stored + 0.1f * level,
                                           std::memory_order_relaxed);
        }
    }
    if (!finite)
    {
        block.clear();
        return;
    }
    // Tested before the soft clip, which holds samples within -1 .. 1 and so would keep the RMS
    // from ever exceeding 1.0.
    if (level0 > feedbackLevel)
    {
        // Later blocks stop at the check at the top of the method. Lowering "Master" as well means
        // that clearing the flag does not bring the old volume straight back.
        feedbackDetected = true;
        params[masterIndex]->updateValue (0.0f, true, 0.0);
        block.clear();
        return;
    }

    // Runs over all channels, including any beyond the second, which the reverb chain leaves
    // alone.
    for (int c = 0; c < block.getNumChannels(); ++c)
    {
        auto* data = block.getWritePointer (c);
        for (int i = 0; i < n; ++i)
            data[i] = softClip (data[i]);
    }
}

//==============================================================================
void VaultsongProcessor::prepareToPlay_internal (double sampleRate, int maximumBlockSize)
{
    // A length of 0 would leave wetBuffer empty, and the part loop in processBlock_internal would
    // then never advance.
    const int block = juce::jmax (1, maximumBlockSize);
    setPlayConfigDetails (2, 2, sampleRate, block);
    wetBuffer.setSize (2, block, false, true, true);
    wetBuffer.clear();
    convolutionStage.prepareToPlay (sampleRate, block);
    compressor.prepareToPlay (sampleRate, block);
    eq.prepareToPlay (sampleRate, block);

    // The ring has to hold the longest delay plus one block, or writing a part would overwrite
    // samples still to be read. At 48 kHz and 512 samples, 24000 exceeds 9600 + 512, so the half
    // second decides; the other term wins for blocks longer than 0.3 s.
    const int ringLength = juce::jmax ((int)(sampleRate * ringSeconds),
                                       (int)std::ceil (sampleRate * maximumPreDelaySeconds) + block);
    preDelayBuffer.setSize (2, ringLength, false, true, true);
    preDelayBuffer.clear();
    preDelayWritePos = 0;

    // With no file chosen the path is empty and this returns at once, leaving an impulse response
    // that came from a scene alone.
    loadImpulseFromFile (getConvFile());
    setLatencySamples (convolutionStage.getLatencySamples());
}

void VaultsongProcessor::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead (newPlayHead);
    convolutionStage.setPlayHead (newPlayHead);
    compressor.setPlayHead (newPlayHead);
    eq.setPlayHead (newPlayHead);
}

juce::Component* VaultsongProcessor::createNativeUI()
{
    return new VaultsongUI (this);
}

//==============================================================================
juce::File VaultsongProcessor::getConvFile() const
{
    const juce::ScopedLock sl (convFileLock);
    return convFile;
}

void VaultsongProcessor::loadImpulseFromFile (const juce::File& irFile)
{
    if (irFile.getFullPathName().isEmpty())
        return;
    {
        // The lock covers just the assignment, so a slow load does not hold up getConvFile. The
        // path is kept even when the file is missing.
        const juce::ScopedLock sl (convFileLock);
        convFile = irFile;
    }
    if (ConvolutionProcessor::existsAsFile (irFile.getFullPathName()))
        convolutionStage.loadImpulseResponseFile (irFile);
}

juce::File VaultsongProcessor::irFolder()
{
    return mediaDirectory.getChildFile ("4018").getChildFile ("Vaultsong");
}

juce::File VaultsongProcessor::presetIRFile (const juce::String& presetName)
{
    const auto name = gl::presets::legalName (presetName.removeCharacters (" "));
    if (name.isEmpty())
        return {};
    const auto withWav =
        juce::File::createFileWithoutCheckingPath (irFolder().getChildFile (name).getFullPathName())
            .withFileExtension (".wav");
    // A name such as ".wav", should legalName let it through, has nothing before its extension and
    // counts as no file.
    return withWav.getFileNameWithoutExtension().isEmpty() ? juce::File() : withWav;
}

juce::File VaultsongProcessor::downloadClip (juce::int64 id, const IRLoaderThread::StillWanted& stillWanted)
{
    if (!ConvolutionProcessor::waitForIdleDownloader (apiAdaptor.downloader, stillWanted))
        return {};
    apiAdaptor.downloader.targetFile = juce::File();
    const auto local = apiAdaptor.downloadAudio (id, true, {}, false);
    return ConvolutionProcessor::existsAsFile (local.getFullPathName()) ? local : juce::File();
}

// Sources are tried in order: the asset's file, present or downloaded now, which replaces the
// scene's path; then the preset's own WAV; last the "cratemart_asset_id" clip. The search ends
// once the stage reports an existing file or the preset's WAV is found. stillWanted is asked after
// slow steps so that an outdated job can give up.
void VaultsongProcessor::resolveImpulseResponse (const IRRequest& request,
                                                 const IRLoaderThread::StillWanted& stillWanted)
{
    auto convPath = request.convPath;
    const auto assetPath = request.assetFile.getFullPathName();
    if (ConvolutionProcessor::existsAsFile (assetPath))
        convPath = assetPath;
    else
    {
        // The returned file is not used: success is judged by the asset file now being at its
        // expected path.
        downloadClip (request.assetId, stillWanted);
        if (ConvolutionProcessor::existsAsFile (assetPath))
            convPath = assetPath;
    }
    if (!stillWanted())
        return;

    // Reset after the check above, so a job that is no longer wanted leaves the stage as it is.
    convolutionStage.reset();
    if (convPath.startsWithChar ('/') || convPath.startsWithChar ('~'))
        convolutionStage.loadImpulseResponseFile (juce::File (convPath), stillWanted);
    if (ConvolutionProcessor::existsAsFile (convolutionStage.getFile()))
        return;
    if (ConvolutionProcessor::existsAsFile (request.presetFile.getFullPathName()))
    {
        convolutionStage.loadImpulseResponseFile (request.presetFile, stillWanted);
        return;
    }
    if (!request.hasCratemartAsset || !stillWanted())
        return;

    // The id is read from the tree after the refresh, not taken from the request.
    refreshPresetMeta (true);
    const auto downloaded =
        downloadClip (gl::online::serviceId (metaTree["cratemart_asset_id"]).value_or (0), stillWanted);
    if (downloaded == juce::File())
        gl::showMessage ("Unable To Download Content");
    else if (stillWanted())
        convolutionStage.loadImpulseResponseFile (downloaded, stillWanted);
}

void VaultsongProcessor::loadScene (juce::ValueTree scene)
{
    // Filled before posting, so that the job need not read the scene: a ValueTree is a shared
    // reference and is not thread-safe.
    IRRequest request;
    request.presetFile = presetIRFile (scene["preset_name"].toString());
    request.convPath = scene["convFile"].toString();
    request.assetFile = getAssetFile();
    auto asset = metaTree.getChildWithName ("asset");
    if (!asset.isValid())
    {
        asset = juce::ValueTree ("asset");
        metaTree.appendChild (asset, nullptr);
    }
    request.assetId = gl::online::serviceId (asset["id"]).value_or (0);
    request.hasCratemartAsset = metaTree.hasProperty ("cratemart_asset_id");

    eq.restoreFromTree (scene);
    if (auto* v = params[mixIndex]->getParamObject())
        v->integerValues = true;
    // Delivered later on the message thread, where an open editor answers it by refreshing its
    // picture.
    sendChangeMessage();

    convolutionStage.loader.post ([this, request] (const IRLoaderThread::StillWanted& stillWanted)
                                  { resolveImpulseResponse (request, stillWanted); });
}

void VaultsongProcessor::saveScene (juce::ValueTree scene)
{
    // The stage's file is saved rather than convFile, so an impulse response found through a scene
    // is kept as well.
    const auto file = convolutionStage.getFile();
    if (ConvolutionProcessor::existsAsFile (file))
        scene.setProperty ("convFile", file, nullptr);
    eq.saveToTree (scene);
}
