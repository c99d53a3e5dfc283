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

#include <cmath>

ConvolutionProcessor::ConvolutionProcessor() : InternalPlugin (stereoInOut())
{
    autoLoadDefaultProgram = false;
    pluginType = uniqueId;
    pendingIR.setSize (0, 0);
    addParam (new MidiParam (mixParam));
    initParams();
    convolution.reset();
}

ConvolutionProcessor::~ConvolutionProcessor()
{
    loader.stop();
}

//==============================================================================
void ConvolutionProcessor::takePendingImpulse() noexcept
{
    int ready = slotReady;
    if (!slotState.compare_exchange_strong (ready, slotTaking, std::memory_order_acquire))
        return;
    // The engine's buffer form moves the buffer into its loader's command; no allocation here.
    convolution.loadImpulseResponse (std::move (pendingIR), pendingRate, juce::dsp::Convolution::Stereo::yes,
                                     juce::dsp::Convolution::Trim::yes,
                                     juce::dsp::Convolution::Normalise::yes);
    slotState.store (slotFree, std::memory_order_release);
}

void ConvolutionProcessor::processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer&) noexcept
{
    const int n = block.getNumSamples();
    const int channels = juce::jmin (block.getNumChannels(), 2);
    const int maxBlock = preparedBlock.load (std::memory_order_acquire);
    if (maxBlock <= 0)
    {
        block.clear();
        return;
    }

    if (resetRequested.exchange (false))
        convolution.reset();
    takePendingImpulse();
    if (n <= 0 || channels <= 0)
        return;

    block.setNotClear();
    juce::dsp::AudioBlock<float> whole (block.getArrayOfWritePointers(), (size_t)channels, (size_t)n);
    for (int start = 0; start < n; start += maxBlock)
    {
        auto part = whole.getSubBlock ((size_t)start, (size_t)juce::jmin (maxBlock, n - start));
        convolution.process (juce::dsp::ProcessContextReplacing<float> (part));
    }
}

//==============================================================================
void ConvolutionProcessor::prepareToPlay_internal (double sampleRate, int maximumBlockSize)
{
    const int block = juce::jmax (1, maximumBlockSize);
    setPlayConfigDetails (2, 2, sampleRate, block);
    setLatencySamples (block);
    preparedRate = sampleRate;

    if ((double)loadedSampleRate != sampleRate)
    {
        loadedSampleRate = (int)sampleRate;
        const auto remembered = getFile();
        if (existsAsFile (remembered))
            loadImpulseResponseFile (juce::File (remembered));
    }

    if (resetRequested.exchange (false))
        convolution.reset();
    takePendingImpulse();
    convolution.prepare ({sampleRate, (juce::uint32)block, 2});
    preparedBlock.store (block, std::memory_order_release);
}

void ConvolutionProcessor::reset()
{
    {
        const juce::ScopedLock sl (loadLock);
        file.clear();
    }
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

    const int frames =
        (int)juce::jmin (reader->lengthInSamples, maxFrames, (juce::int64)std::numeric_limits<int>::max());
    const int channels = (int)juce::jmin (reader->numChannels, 2u);
    ir.setSize (channels, frames);
    if (!reader->read (&ir, 0, frames, 0, true, channels > 1))
        return false;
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

void ConvolutionProcessor::handOver (juce::AudioBuffer<float>&& ir, double rate)
{
    for (;;)
    {
        int state = slotState.load (std::memory_order_acquire);
        if (state == slotTaking)
        {
            juce::Thread::yield(); // the audio thread holds the slot for one move
            continue;
        }
        if (slotState.compare_exchange_weak (state, slotWriting, std::memory_order_acquire))
            break;
    }
    pendingIR = std::move (ir); // an IR not yet taken is freed here, off the audio thread
    pendingRate = rate;
    slotState.store (slotReady, std::memory_order_release);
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

    const juce::ScopedLock sl (loadLock);
    juce::AudioBuffer<float> ir;
    double fileRate = 0.0;
    const auto maxFrames = (juce::int64) (maximumIRSeconds * currentRate());
    if (!decodeImpulseResponse (irFile, maxFrames, ir, fileRate))
    {
        gl::showMessage ("Unable to load audio file " + irFile.getFileName());
        return false;
    }
    if (stillWanted != nullptr && !stillWanted())
        return false;

    handOver (std::move (ir), fileRate);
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
    JsonToJuceReader().ReadJsonSynchronous (answer.complete ? answer.text() : juce::String(), response);
    const auto link = response.hasProperty ("download_link")  ? response["download_link"].toString()
                      : response.hasProperty ("preview_link") ? response["preview_link"].toString()
                                                              : juce::String();
    auto& downloader = apiAdaptor.downloader;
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
    return downloader.targetFile == target && target.existsAsFile() ? target : juce::File();
}

juce::File ConvolutionProcessor::resolveSceneFile (const juce::String& scenePath,
                                                   const juce::String& presetName,
                                                   const IRLoaderThread::StillWanted& stillWanted)
{
    const auto path = cleanFilePath (scenePath);
    if (path.isEmpty())
        return {};
    if (path.startsWithChar ('/') || path.startsWithChar ('~'))
        return juce::File (path);

    const auto folder = irFolder();
    // A relative path must stay inside the IR folder; otherwise the fall-backs are tried.
    auto candidate = gl::online::safeChildFile (folder, path);
    if (!existsAsFile (candidate.getFullPathName()))
    {
        const auto fallBack = gl::presets::legalName (juce::String (presetName).replace (" ", "_") + ".wav");
        candidate = fallBack.isNotEmpty() ? folder.getChildFile (fallBack) : juce::File();
    }
    if (existsAsFile (candidate.getFullPathName()))
        return candidate;

    const auto fileName = path.fromLastOccurrenceOf ("/", false, false);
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

    loader.post (
        [this, path, name] (const IRLoaderThread::StillWanted& stillWanted)
        {
            const auto found = resolveSceneFile (path, name, stillWanted);
            if (found != juce::File() && stillWanted())
                loadImpulseResponseFile (found, stillWanted);
        });
}

void ConvolutionProcessor::saveScene (juce::ValueTree scene)
{
    const auto remembered = getFile();
    if (existsAsFile (remembered))
        scene.setProperty ("file", remembered, nullptr);
}
