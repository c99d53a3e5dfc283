/*
 * Convolves stereo audio with an impulse response and swaps responses while sound runs. A load
 * decodes a file, trims it and keeps it as the current impulse; makeEngine then resamples and
 * scales it into a pair of convolvers, and publishEngine leaves that pair in a slot marked ready.
 * The audio thread claims slots through their atomic states alone and takes no lock, while loads
 * and preparations serialise on loadLock. Scenes enter through the loader's background job, which
 * tries a local file, then a name built from the preset, then a download. Preparation must come
 * first: until then blocks are silenced and a load only keeps its impulse.
 */
#include "effects/ConvolutionProcessor.h"

#include "effects/FIRImpulseFilterUI.h"
#include "core/PresetFiles.h"
#include "globals/SharedTransport.h"
#include "globals/UserMessage.h"
#include "globals/globals.h"
#include "online/JsonToJuceReader.h"
#include "online/OnlineSettings.h"
#include "online/StoreAssetPaths.h"
#include "online/WebRequest.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>

namespace
{
/** The IR with its silent ends (below -80 dB in every channel) cut, as juce::dsp::Convolution
    trims; all silent leaves one zero sample. */
juce::AudioBuffer<float> trimmed (const juce::AudioBuffer<float>& ir)
{
    // -80 dB is a gain of 0.0001. Of 1000 frames with the first loud sample at 10 and the last at
    // 899, begin is 10 and end is 100, which leaves 890 frames.
    const auto threshold = juce::Decibels::decibelsToGain (-80.0f);
    const int channels = ir.getNumChannels(), frames = ir.getNumSamples();
    int begin = frames, end = frames;
    for (int c = 0; c < channels; ++c)
    {
        const auto* data = ir.getReadPointer (c);
        const auto loud = [threshold] (float v) { return std::abs (v) >= threshold; };
        // The smallest distance over the channels wins, so the channels are cut alike and keep
        // their timing against each other.
        begin = juce::jmin (begin, (int)std::distance (data, std::find_if (data, data + frames, loud)));
        // The same search from the back: the distance counts the quiet samples after the last loud
        // one.
        const auto last = std::find_if (std::make_reverse_iterator (data + frames),
                                        std::make_reverse_iterator (data), loud);
        end = juce::jmin (end, (int)std::distance (std::make_reverse_iterator (data + frames), last));
    }
    // begin still equals frames only if no channel held a loud sample; the subtraction below would
    // then give a negative length.
    if (begin == frames)
    {
        juce::AudioBuffer<float> silent (channels, 1);
        silent.clear();
        return silent;
    }
    juce::AudioBuffer<float> result (channels, juce::jmax (1, frames - (begin + end)));
    for (int c = 0; c < channels; ++c)
        result.copyFrom (c, 0, ir.getReadPointer (c, begin), result.getNumSamples());
    return result;
}

/** The IR at another rate through juce::ResamplingAudioSource, as juce::dsp::Convolution
    resamples. */
juce::AudioBuffer<float> resampled (const juce::AudioBuffer<float>& ir, double from, double to)
{
    if (from == to)
        return ir;
    // Source samples per output sample: 44100 to 88200 gives 0.5, so 1000 frames become 2000.
    const auto ratio = from / to;
    // The source refers to this buffer without copying it and needs it non-const, so the copy must
    // outlive the source.
    juce::AudioBuffer<float> original = ir;
    juce::MemoryAudioSource source (original, false);
    juce::ResamplingAudioSource resampler (&source, false, ir.getNumChannels());
    const auto frames = juce::roundToInt (juce::jmax (1.0, ir.getNumSamples() / ratio));
    resampler.setResamplingRatio (ratio);
    resampler.prepareToPlay (frames, from);
    juce::AudioBuffer<float> result (ir.getNumChannels(), frames);
    resampler.getNextAudioBlock ({&result, 0, frames});
    return result;
}

/** Scales every channel by 0.125 over the root of the largest channel's energy (nothing when
    that is below 1e-8), as juce::dsp::Convolution normalises. */
void normalise (juce::AudioBuffer<float>& ir)
{
    float largest = 0.0f;
    for (int c = 0; c < ir.getNumChannels(); ++c)
    {
        const auto* data = ir.getReadPointer (c);
        // Each channel's energy is summed alone and the largest sets one gain for all, which keeps
        // the balance between left and right. An energy of 4 gives 0.125 / 2 = 0.0625.
        largest = juce::jmax (largest, std::accumulate (data, data + ir.getNumSamples(), 0.0f,
                                                        [] (float sum, float v) { return sum + v * v; }));
    }
    if (largest >= 1e-8f)
        ir.applyGain (0.125f / std::sqrt (largest));
}
} // namespace

ConvolutionProcessor::ConvolutionProcessor() : InternalPlugin (stereoInOut())
{
    autoLoadDefaultProgram = false;
    pluginType = uniqueId;
    // A single sample of 1 stands in as the impulse, so that a preparation before any load has
    // something to build an engine from.
    impulse.setSize (1, 1);
    impulse.setSample (0, 0, 1.0f);
    addParam (new MidiParam (mixParam));
    initParams();
}

ConvolutionProcessor::~ConvolutionProcessor()
{
    // Must come first: the loader's jobs use this object, and loader is declared ahead of the lock
    // and the slots, so those members would be destroyed before it.
    loader.stop();
}

//==============================================================================
void ConvolutionProcessor::takePublishedEngine() noexcept
{
    // One crossfade at a time: a ready engine waits in its slot until the fading one is released,
    // since only two engines can be mixed.
    if (fadingSlot >= 0)
        return;
    for (int s = 0; s < (int)slots.size(); ++s)
    {
        int ready = engineReady;
        // Acquire pairs with the release store in publishEngine, so the engine's contents are
        // complete once the state reads ready. The exchange fails if a writer has just reclaimed
        // the slot to replace its engine.
        if (!slots[(size_t)s].state.compare_exchange_strong (ready, engineActive, std::memory_order_acquire))
            continue;
        if (activeSlot >= 0)
        {
            slots[(size_t)activeSlot].state.store (engineFading, std::memory_order_relaxed);
            fadingSlot = activeSlot;
            // Jumps to 1 before aiming at 0, so the ramp runs its full length whatever value the
            // last fade left. At 48 kHz, 50 ms is 2400 samples.
            fade.setCurrentAndTargetValue (1.0f);
            fade.setTargetValue (0.0f);
        }
        activeSlot = s;
        currentIRSize.store (slots[(size_t)s].engine->irSize, std::memory_order_relaxed);
        return;
    }
}

void ConvolutionProcessor::resetEngine() noexcept
{
    // Release order makes this thread's last use of the engine visible before a writer claims the
    // slot and destroys the engine.
    if (fadingSlot >= 0)
        slots[(size_t)fadingSlot].state.store (engineFree, std::memory_order_release);
    fadingSlot = -1;
    fade.setCurrentAndTargetValue (0.0f);
    if (activeSlot >= 0)
        for (auto& channel : slots[(size_t)activeSlot].engine->channels)
            channel->reset();
}

void ConvolutionProcessor::processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer&) noexcept
{
    const int n = block.getNumSamples();
    const int channels = juce::jmin (block.getNumChannels(), 2);
    // Acquire pairs with the store that ends prepareToPlay_internal, so a positive size means that
    // the slots and fade buffers are set up.
    const int maxBlock = preparedBlock.load (std::memory_order_acquire);
    if (maxBlock <= 0 || activeSlot < 0)
    {
        block.clear();
        return;
    }

    // Comes before the take: ending a running crossfade here lets a ready engine start in this
    // same block instead of waiting for the fade.
    if (resetRequested.exchange (false))
        resetEngine();
    takePublishedEngine();
    if (n <= 0 || channels <= 0)
        return;

    block.setNotClear();
    auto& engine = *slots[(size_t)activeSlot].engine;
    // A block longer than the prepared size is split, because the convolvers and fade buffers are
    // sized for maxBlock: 1000 samples at 512 run as 512 and 488.
    for (int start = 0; start < n; start += maxBlock)
    {
        const int m = juce::jmin (maxBlock, n - start);
        if (fadingSlot < 0)
        {
            for (int c = 0; c < channels; ++c)
            {
                auto* data = block.getWritePointer (c, start);
                engine.channels[(size_t)c]->process (data, data, m);
            }
            continue;
        }

        // The previous engine on a copy of the input, weighted down to 0 as the new one comes up.
        auto& previous = *slots[(size_t)fadingSlot].engine;
        auto* weights = fadeWeights.getWritePointer (0);
        // The weights are drawn once per sample and shared by the channels; drawing them inside
        // the channel loop would advance the ramp twice as fast in stereo and fade the sides
        // differently.
        for (int i = 0; i < m; ++i)
            weights[i] = fade.getNextValue();
        for (int c = 0; c < channels; ++c)
        {
            auto* data = block.getWritePointer (c, start);
            auto* old = fadeBuffer.getWritePointer (c);
            // The previous engine must run first, since the new one overwrites the input in place.
            previous.channels[(size_t)c]->process (data, old, m);
            engine.channels[(size_t)c]->process (data, data, m);
            for (int i = 0; i < m; ++i)
                data[i] = data[i] * (1.0f - weights[i]) + old[i] * weights[i];
        }
        // If the ramp ends inside this chunk, the remaining weights are 0, so the old engine can
        // go at the chunk's end without a jump.
        if (!fade.isSmoothing())
        {
            slots[(size_t)fadingSlot].state.store (engineFree, std::memory_order_release);
            fadingSlot = -1;
        }
    }
}

//==============================================================================
std::unique_ptr<ConvolutionProcessor::Engine> ConvolutionProcessor::makeEngine() const
{
    // The kept impulse stays at its own rate and each engine is resampled from it, so repeated
    // rate changes don't add up losses.
    auto ir = resampled (impulse, impulseRate, engineRate);
    if (normaliseImpulse)
        normalise (ir);
    else
        ir.applyGain ((float)(impulseRate / engineRate));

    auto engine = std::make_unique<Engine>();
    engine->irSize = ir.getNumSamples();
    // Rounds the block up to a power of two of at least 16: 500 gives 512, 10 gives 16.
    const int partition = juce::jmax (16, juce::nextPowerOfTwo (engineBlock));
    // A mono response feeds both convolvers, as the channel index is capped at the last one
    // present.
    for (int c = 0; c < 2; ++c)
        engine->channels[(size_t)c] = std::make_unique<PartitionedConvolver> (
            ir.getReadPointer (juce::jmin (c, ir.getNumChannels() - 1)), ir.getNumSamples(), partition,
            headSamples);
    return engine;
}

void ConvolutionProcessor::publishEngine()
{
    if (engineBlock <= 0)
        return; // the preparation builds it
    // Built before any slot is claimed, so the slow work doesn't hold a slot in the building
    // state.
    auto engine = makeEngine();
    for (;;)
    {
        // One not yet taken is replaced; else a free one is filled.
        for (const int wanted : {(int)engineReady, (int)engineFree})
            for (auto& slot : slots)
            {
                // Set afresh for each slot, because a failed exchange overwrites it with the state
                // it found.
                int state = wanted;
                if (slot.state.compare_exchange_strong (state, engineBuilding, std::memory_order_acquire))
                {
                    // The engine is moved only after the claim succeeds, so a failed pass still
                    // has it for the next. The old engine's memory is released on this thread,
                    // never on the audio thread.
                    slot.engine = std::move (engine); // an engine no longer running is freed here
                    slot.state.store (engineReady, std::memory_order_release);
                    return;
                }
            }
        juce::Thread::yield(); // the audio thread is taking the ready one
    }
}

void ConvolutionProcessor::prepareToPlay_internal (double sampleRate, int maximumBlockSize)
{
    const int block = juce::jmax (1, maximumBlockSize);
    setPlayConfigDetails (2, 2, sampleRate, block);
    setLatencySamples (block);
    // Set before the reload below, whose length limit comes from currentRate.
    preparedRate = sampleRate;

    const juce::ScopedLock sl (loadLock);
    engineBlock = 0; // a reload below only keeps its IR
    if ((double)loadedSampleRate != sampleRate)
    {
        // Recorded whether or not a file is found. If the reload fails, the kept impulse is used
        // and resampled to the new rate.
        loadedSampleRate = (int)sampleRate;
        const auto remembered = getFile();
        if (existsAsFile (remembered))
            loadImpulseResponseFile (juce::File (remembered));
    }

    // Never during a block: the kept IR's engine runs at once, every other slot is freed.
    engineRate = sampleRate;
    // Both values must be in place before makeEngine, which takes its resampling target and
    // partition size from them.
    engineBlock = block;
    resetRequested = false;
    // A ready engine that was never taken is dropped too; nothing is lost, since slot 0 is rebuilt
    // from the impulse that load kept.
    for (auto& slot : slots)
    {
        slot.engine.reset();
        slot.state.store (engineFree, std::memory_order_relaxed);
    }
    slots[0].engine = makeEngine();
    slots[0].state.store (engineActive, std::memory_order_relaxed);
    activeSlot = 0;
    fadingSlot = -1;
    currentIRSize.store (slots[0].engine->irSize, std::memory_order_relaxed);
    fade.reset (sampleRate, 0.05);
    fade.setCurrentAndTargetValue (0.0f);
    fadeBuffer.setSize (2, block);
    fadeWeights.setSize (1, block);
    // Stored last, with release order, to publish everything set above to the audio thread.
    preparedBlock.store (block, std::memory_order_release);
}

void ConvolutionProcessor::reset()
{
    {
        const juce::ScopedLock sl (loadLock);
        // With the path empty, a later preparation at a new rate reloads nothing and saveScene
        // writes no "file"; the kept impulse still serves new engines.
        file.clear();
    }
    // Only a flag, since the running engines belong to the audio thread.
    resetRequested = true;
}

void ConvolutionProcessor::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead (newPlayHead);
}

juce::Component* ConvolutionProcessor::createNativeUI()
{
    return new FIRImpulseFilterUI (*this);
}

//==============================================================================
juce::String ConvolutionProcessor::getFile() const
{
    // loadLock is held through a whole load, so a caller may wait here while a file decodes.
    const juce::ScopedLock sl (loadLock);
    return file;
}

bool ConvolutionProcessor::existsAsFile (const juce::String& path)
{
    return path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();
}

double ConvolutionProcessor::currentRate() const
{
    if (const double prepared = preparedRate.load(); prepared > 0.0)
        return prepared;
    const double device = juce::SharedResourcePointer<gl::SharedTransport>()->getSampleRate();
    return device > 0.0 ? device : fallbackRate;
}

bool ConvolutionProcessor::decodeImpulseResponse (const juce::File& irFile, juce::int64 maxFrames,
                                                  juce::AudioBuffer<float>& ir, double& fileRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (irFile));
    if (reader == nullptr || reader->numChannels < 1 || reader->lengthInSamples < 1 || maxFrames < 1)
        return false;
    if (!std::isfinite (reader->sampleRate) || reader->sampleRate <= 0.0)
        return false;

    // The smallest of the three limits also keeps the cast to int within range.
    const int frames =
        (int)juce::jmin (reader->lengthInSamples, maxFrames, (juce::int64)std::numeric_limits<int>::max());
    const int channels = (int)juce::jmin (reader->numChannels, 2u);
    ir.setSize (channels, frames);
    // The last two arguments choose the reader's left and right channels; right is asked for only
    // when ir has a second channel.
    if (!reader->read (&ir, 0, frames, 0, true, channels > 1))
        return false;
    // A single NaN or infinity would spread through the convolution into many output samples, so
    // one is enough to refuse the file.
    for (int c = 0; c < channels; ++c)
    {
        const auto* data = ir.getReadPointer (c);
        for (int i = 0; i < frames; ++i)
            if (!std::isfinite (data[i]))
                return false;
    }
    fileRate = reader->sampleRate;
    return true;
}

bool ConvolutionProcessor::loadImpulseResponseFile (const juce::File& irFile)
{
    return loadImpulseResponseFile (irFile, nullptr);
}

bool ConvolutionProcessor::loadImpulseResponseFile (const juce::File& irFile,
                                                    const IRLoaderThread::StillWanted& stillWanted)
{
    if (!existsAsFile (irFile.getFullPathName()))
        return false;

    // Held from decoding to the end, so two loads can't interleave and leave file naming a
    // different impulse from the one kept. The lock is re-entrant, which lets
    // prepareToPlay_internal call this while holding it.
    const juce::ScopedLock sl (loadLock);
    juce::AudioBuffer<float> ir;
    double fileRate = 0.0;
    // At 48000 the limit is 192000 frames.
    const auto maxFrames = (juce::int64) (maximumIRSeconds * currentRate());
    if (!decodeImpulseResponse (irFile, maxFrames, ir, fileRate))
    {
        gl::showMessage ("Unable to load audio file " + irFile.getFileName());
        return false;
    }
    // Asked after the slow decoding and before the first change, so a dropped load leaves the
    // impulse, engine and path as they were.
    if (stillWanted != nullptr && !stillWanted())
        return false;

    impulse = trimmed (ir);
    impulseRate = fileRate;
    normaliseImpulse = true;
    // Reads the three members set above, so it must follow them.
    publishEngine();
    file = irFile.getFullPathName();
    return true;
}

//==============================================================================
juce::File ConvolutionProcessor::irFolder()
{
    return mediaDirectory.getChildFile ("1").getChildFile ("Vaultsong");
}

bool ConvolutionProcessor::waitForIdleDownloader (Downloader& downloader,
                                                  const IRLoaderThread::StillWanted& stillWanted)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + downloaderWaitMs;
    while (downloader.isThreadRunning() || downloader.isTimerRunning())
    {
        if ((stillWanted != nullptr && !stillWanted()) || juce::Time::getMillisecondCounterHiRes() >= end)
            return false;
        juce::Thread::sleep (20);
    }
    // Asked once more, as the request may have been dropped while the last transfer was finishing.
    return stillWanted == nullptr || stillWanted();
}

juce::File ConvolutionProcessor::fetchNamedIR (const juce::String& name,
                                               const IRLoaderThread::StillWanted& stillWanted)
{
    auto url = gl::online::webServiceURL ("audioclip/get_audio_info/")
                   .withParameter ("pack", "Vaultsong")
                   .withParameter ("file", name);
    const auto email = API_Adaptor::userData["email"].toString();
    if (email.isNotEmpty())
        url = url.withParameter ("email", email);

    const auto answer =
        gl::online::WebRequest::fetch (url, gl::online::WebRequest::Method::get, requestTimeoutMs);
    juce::ValueTree response ("resp");
    // An incomplete answer is read as empty text; without a link property the function gives up
    // below.
    JsonToJuceReader().ReadJsonSynchronous (answer.complete ? answer.text() : juce::String(), response);
    const auto link = response.hasProperty ("download_link")  ? response["download_link"].toString()
                      : response.hasProperty ("preview_link") ? response["preview_link"].toString()
                                                              : juce::String();
    auto& downloader = apiAdaptor.downloader;
    // The wait starts only once there is a link, so a name the service doesn't know returns
    // without it.
    if (link.isEmpty() || !waitForIdleDownloader (downloader, stillWanted))
        return {};
    downloader.targetFile = juce::File();

    const juce::URL linkUrl (link);
    const auto target = gl::online::localFileForURL (linkUrl, downloadDirectory);
    if (target == juce::File())
        return {};
    response.setProperty ("path", target.getFullPathName(), nullptr);
    downloader.downloadUrl = linkUrl;
    downloader.targetFile = target;
    downloader.downloadNow();
    // The downloader is shared, so the file counts only if the target is still the one set here
    // and it exists on disk.
    return downloader.targetFile == target && target.existsAsFile() ? target : juce::File();
}

juce::File ConvolutionProcessor::resolveSceneFile (const juce::String& scenePath,
                                                   const juce::String& presetName,
                                                   const IRLoaderThread::StillWanted& stillWanted)
{
    const auto path = cleanFilePath (scenePath);
    if (path.isEmpty())
        return {};
    // Returned without checking that it exists; loadImpulseResponseFile refuses a missing file.
    if (path.startsWithChar ('/') || path.startsWithChar ('~'))
        return juce::File (path);

    const auto folder = irFolder();
    // A relative path must stay inside the IR folder; otherwise the fall-backs are tried.
    auto candidate = gl::online::safeChildFile (folder, path);
    if (!existsAsFile (candidate.getFullPathName()))
    {
        // A preset called "Large Hall" is looked up as "Large_Hall.wav".
        const auto fallBack = gl::presets::legalName (juce::String (presetName).replace (" ", "_") + ".wav");
        candidate = fallBack.isNotEmpty() ? folder.getChildFile (fallBack) : juce::File();
    }
    if (existsAsFile (candidate.getFullPathName()))
        return candidate;

    const auto fileName = path.fromLastOccurrenceOf ("/", false, false);
    // The web is tried only if the path ends in a real file name: "halls/" and ".wav" both leave
    // an empty stem and stop here. The request itself uses the preset's name.
    if (fileName.upToLastOccurrenceOf (".", false, false).isEmpty() || presetName.isEmpty() ||
        (stillWanted != nullptr && !stillWanted()))
        return {};
    return fetchNamedIR (presetName, stillWanted);
}

void ConvolutionProcessor::loadScene (juce::ValueTree scene)
{
    const auto path = scene["file"].toString();
    auto name = scene["preset_name"].toString();
    if (name.isEmpty())
        name = scene["presetName"].toString();
    if (cleanFilePath (path).isEmpty())
        return;

    // The strings are copied into the job, so the loader thread doesn't touch the scene's tree.
    loader.post (
        [this, path, name] (const IRLoaderThread::StillWanted& stillWanted)
        {
            const auto found = resolveSceneFile (path, name, stillWanted);
            // Resolving may have taken a long download, so the request is checked again before the
            // load.
            if (found != juce::File() && stillWanted())
                loadImpulseResponseFile (found, stillWanted);
        });
}

void ConvolutionProcessor::saveScene (juce::ValueTree scene)
{
    const auto remembered = getFile();
    // When the file is gone, the scene is left untouched, including any "file" it already holds.
    if (existsAsFile (remembered))
        scene.setProperty ("file", remembered, nullptr);
}
