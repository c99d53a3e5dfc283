#include "sampler/AudioClip.h"

#include "globals/UserMessage.h"

#include <cmath>
#include <limits>

namespace
{
constexpr int readChunk = 8192;
constexpr int interpolationChunk = 4096;
constexpr int writeChunk = 2048;
constexpr double fallbackSampleRate = 44100.0;

/** The smallest header an uncompressed file of this format can have, in bytes. */
juce::int64 minimumHeaderBytes (const juce::AudioFormatReader& reader)
{
    if (reader.getFormatName() == "WAV file")
        return 44;
    if (reader.getFormatName() == "AIFF file")
        return 54;
    return -1;
}

/** True when an uncompressed file's header promises more sample data than the file holds. */
bool promisesMoreThanItHolds (const juce::AudioFormatReader& reader, const juce::File& source)
{
    const auto header = minimumHeaderBytes (reader);
    if (header < 0)
        return false;
    const auto bytesPerFrame = (juce::int64)reader.numChannels * (juce::int64) (reader.bitsPerSample / 8);
    return header + reader.lengthInSamples * bytesPerFrame > source.getSize();
}
} // namespace

AudioClip::AudioClip() : juce::Thread ("Clip Loader")
{
    buffer.setSize (2, 0);
}

AudioClip::~AudioClip()
{
    stopThread (4000);
}

double AudioClip::getTargetSampleRate() const
{
    const auto rate = transport->getSampleRate();
    return rate > 0.0 ? rate : fallbackSampleRate;
}

//==============================================================================
void AudioClip::loadFileToClip (juce::File const& newFile, bool)
{
    const bool wasLoading = loading.exchange (true);
    {
        const juce::ScopedLock sl (lock);

        if (loaderActive && pendingFile.getFullPathName().equalsIgnoreCase (newFile.getFullPathName()))
        {
            loading = wasLoading;
            return;
        }

        if (!loaderActive && file != juce::File() &&
            file.getFullPathName().equalsIgnoreCase (newFile.getFullPathName()))
        {
            loading = false;
            return;
        }

        if (newFile.existsAsFile())
        {
            const auto preview = newFile.getSiblingFile (newFile.getFileNameWithoutExtension() + "_p.mp3");
            if (preview.existsAsFile() && preview != newFile)
                preview.deleteFile();

            pendingFile = newFile;
            if (!loaderActive)
            {
                // A loader that has decided to finish only has its change message left to send.
                waitForThreadToExit (2000);
                loaderActive = true;
                startThread (juce::Thread::Priority::low);
            }
            return;
        }
    }

    // Missing file or a folder: cleared without a message (outside the lock, as clear() waits
    // for the loader).
    loading = false;
    clear();
}

void AudioClip::run()
{
    for (;;)
    {
        juce::File target;
        {
            const juce::ScopedLock sl (lock);
            target = pendingFile;
            const bool withdrawn = !loading && buffer.getNumSamples() > 0;
            if (withdrawn || threadShouldExit() || !target.existsAsFile())
            {
                pendingFile = juce::File();
                loaderActive = false;
                loading = false;
                break;
            }
        }

        juce::AudioBuffer<float> decoded;
        const auto result = decode (target, decoded);

        const juce::ScopedLock sl (lock);
        if (pendingFile != target && pendingFile != juce::File() && !threadShouldExit())
            continue; // a newer request arrived while decoding

        pendingFile = juce::File();
        loaderActive = false;

        if (result == LoadResult::loaded)
        {
            buffer = std::move (decoded);
            file = target;
            loading = false;
            buildCachedArray (cacheZoom);
        }
        else
        {
            loading = false;
            if (result == LoadResult::failed)
                gl::showMessage ("Unable to load audio file " + target.getFileName());
        }
        break;
    }

    sendChangeMessage();
}

AudioClip::LoadResult AudioClip::decode (const juce::File& source, juce::AudioBuffer<float>& decoded)
{
    try
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();

        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (source));
        if (reader == nullptr) // the extension's reader refused it: try every reader on the content
            reader.reset (formats.createReaderFor (source.createInputStream()));

        if (reader == nullptr || reader->lengthInSamples <= 0 || reader->numChannels == 0 ||
            reader->sampleRate <= 0.0 || reader->lengthInSamples > std::numeric_limits<int>::max() ||
            promisesMoreThanItHolds (*reader, source))
            return LoadResult::failed;

        const auto length = (int)reader->lengthInSamples;
        decoded.setSize (2, length);
        decoded.clear();

        for (int start = 0; start < length; start += readChunk)
        {
            if (threadShouldExit())
                return LoadResult::abandoned;
            const int num = juce::jmin (readChunk, length - start);
            if (!reader->read (&decoded, start, num, start, true, true))
                return LoadResult::failed;
        }

        const auto targetRate = getTargetSampleRate();
        if ((float)reader->sampleRate != (float)targetRate)
            convertSampleRate (decoded, reader->sampleRate, targetRate);
        if (threadShouldExit())
            return LoadResult::abandoned;
        if (decoded.getNumSamples() == 0)
            return LoadResult::failed;

        normalise (decoded, targetRate);
        return LoadResult::loaded;
    }
    catch (const std::bad_alloc&)
    {
        return LoadResult::failed;
    }
}

void AudioClip::convertSampleRate (juce::AudioBuffer<float>& decoded, double fileRate, double targetRate)
{
    const int inLength = decoded.getNumSamples();
    const int outLength = (int)std::floor ((double)inLength / fileRate * targetRate);

    juce::AudioBuffer<float> source (std::move (decoded));
    decoded = juce::AudioBuffer<float> (2, outLength);
    decoded.clear();
    if (outLength == 0)
        return;

    const float ratio = (float)outLength / (float)inLength;
    const float v = juce::jmin (ratio, 1.0f / ratio);
    juce::IIRFilter filters[2];
    for (auto& f : filters)
        f.setCoefficients (juce::IIRCoefficients::makeLowPass (targetRate, targetRate * v / 2.0));

    // Going down, the band above the new Nyquist frequency is removed before interpolating;
    // going up, the images above the file's Nyquist frequency are removed afterwards. Both
    // filters have the same normalised cutoff.
    if (ratio < 0.9999f)
        for (int c = 0; c < 2; ++c)
            filters[c].processSamples (source.getWritePointer (c), inLength);

    const double step = 1.0 / ratio;
    for (int c = 0; c < 2; ++c)
    {
        juce::LagrangeInterpolator interpolator;
        const float* in = source.getReadPointer (c);
        float* out = decoded.getWritePointer (c);
        int consumed = 0;
        for (int s = 0; s < outLength; s += interpolationChunk)
        {
            if (threadShouldExit())
                return;
            const int num = juce::jmin (interpolationChunk, outLength - s);
            consumed += interpolator.process (step, in + consumed, out + s, num, inLength - consumed, 0);
            consumed = juce::jmin (consumed, inLength);
        }
    }

    if (ratio > 1.0001f)
        for (int c = 0; c < 2; ++c)
            filters[c].processSamples (decoded.getWritePointer (c), outLength);
}

void AudioClip::normalise (juce::AudioBuffer<float>& decoded, double targetRate)
{
    if (targetRate * 60.0 <= decoded.getNumSamples())
        return;

    float peak = 0.0f;
    for (int c = 0; c < decoded.getNumChannels(); ++c)
        peak = juce::jmax (peak, juce::FloatVectorOperations::findMaximum (decoded.getReadPointer (c),
                                                                           decoded.getNumSamples()));
    if (peak <= 0.0f)
        return;

    const auto gain = (float)(0.707 / (double)peak);
    if (gain > 100.0f || gain == 1.0f)
        return;
    decoded.applyGain (gain);
}

//==============================================================================
bool AudioClip::saveClipToFile (juce::File target)
{
    const juce::ScopedLock sl (lock);
    const auto extension = target.getFileExtension().toLowerCase();

    std::unique_ptr<juce::AudioFormat> format;
    int bits = 24;
    if (extension == ".wav")
    {
        format = std::make_unique<juce::WavAudioFormat>();
        bits = 32;
    }
    else if (extension == ".aif" || extension == ".aiff")
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        format = std::make_unique<juce::FlacAudioFormat>();

    juce::TemporaryFile temp (target);
    auto stream = std::make_unique<juce::FileOutputStream> (temp.getFile(), 16384);
    if (!stream->openedOk())
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), getTargetSampleRate(), 2, bits, {}, 0));
    if (writer == nullptr)
        return false;
    auto* output = stream.release(); // the writer owns it now

    for (int start = 0; start < buffer.getNumSamples(); start += writeChunk)
    {
        if (threadShouldExit())
            return false;
        const int num = juce::jmin (writeChunk, buffer.getNumSamples() - start);
        if (!writer->writeFromAudioSampleBuffer (buffer, start, num))
            return false;
    }

    output->flush();
    const bool written = output->getStatus().wasOk();
    writer.reset(); // finishes the file and closes the stream
    if (!written || temp.getFile().getSize() == 0)
        return false;

    if (!temp.overwriteTargetFileWithTemporary())
        return false;
    file = target;
    return true;
}

void AudioClip::clear()
{
    if (juce::Thread::getCurrentThread() != this)
    {
        loading = false;
        stopThread (5000);
    }
    if (loading)
        return;

    {
        const juce::ScopedLock sl (lock);
        pendingFile = juce::File();
        loaderActive = false;
        if (file == juce::File())
            return;

        file = juce::File();
        buffer.setSize (2, 0);
        cacheZoom = 0.0f;
        cachedArray.clearQuick();
        cachedArray.minimiseStorageOverheads();
    }
    sendChangeMessage();
}

//==============================================================================
float AudioClip::windowLevel (int start, int length) const
{
    if (length < 1 || buffer.getNumChannels() == 0 || buffer.hasBeenCleared())
        return 0.0f;

    double level = 0.0;
    for (int c = 0; c < juce::jmin (2, buffer.getNumChannels()); ++c)
    {
        const float* data = buffer.getReadPointer (c, start);
        double sum = 0.0;
        for (int i = 0; i < length; ++i)
            sum += (double)data[i] * data[i];
        level += std::sqrt (sum / length);
    }
    return juce::jmax (0.0f, (float)(0.5 * level));
}

void AudioClip::buildCachedArray (float zoom)
{
    if (loading)
        return;

    const juce::ScopedLock sl (lock);
    if (!(zoom > 0.0f))
        return;

    const int length = buffer.getNumSamples();
    cachedArray.ensureStorageAllocated ((int)((float)length / zoom + 1.0f));

    for (int i = 0; (float)i < (float)length / zoom; ++i)
    {
        const int start = (int)std::floor ((float)i * zoom);
        if (start >= length)
            break;
        const int n = juce::jmin ((int)juce::jmin (zoom, (float)length - (float)i * zoom), length - start);
        const float value = windowLevel (start, n);
        if (i < cachedArray.size())
            cachedArray.set (i, value);
        else
            cachedArray.add (value);
    }
    cacheZoom = zoom;
}

bool AudioClip::rebuildCacheRegion (int start, int count)
{
    const juce::ScopedTryLock sl (lock);
    if (!sl.isLocked())
        return false;

    if (cacheZoom == 0.0f)
        cacheZoom = 512.0f;

    const int length = buffer.getNumSamples();
    if (length == 0)
        return true;

    cachedArray.ensureStorageAllocated ((int)((float)length / cacheZoom + 1.0f));
    const int entries = juce::jmax (1, (int)((float)count / cacheZoom));
    const int s = start < 0 ? start + length : start;
    const int first = (int)std::floor ((float)s / cacheZoom);

    for (int i = juce::jmax (0, first); i < first + entries; ++i)
    {
        const double position = (double)i * cacheZoom;
        const int n = (int)juce::jmin ((double)cacheZoom, (double)length - position);
        if (n < 0)
            continue;
        const int windowStart = (int)std::fmod (std::floor (position), (double)length);
        const float value = windowLevel (windowStart, juce::jmin (n, length - windowStart));
        if (i < cachedArray.size())
            cachedArray.set (i, value);
        else if (i == cachedArray.size())
            cachedArray.add (value);
        else
            break; // entries must stay contiguous
    }
    return true;
}
