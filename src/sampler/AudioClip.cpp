/*
 * Loads, saves and clears a clip's audio and computes the level cache drawn from it. A load
 * request sets loading and leaves its file in pendingFile; the loader thread decodes that file
 * without the lock, then takes the lock, waits for running audio blocks, swaps the buffer in and
 * rebuilds the cache. The lock guards the hand-over between requests and loader, while loading is
 * what keeps the audio thread off the buffer. A finished load and a clear that removed something
 * both end with a change message.
 */
#include "sampler/AudioClip.h"

#include "globals/DeploymentSettings.h"
#include "core/PresetFiles.h"
#include "globals/UserMessage.h"
#include "globals/globals.h"
#include "realtime/AudioBlockScope.h"

#include <cmath>
#include <limits>

namespace
{
constexpr int writeChunk = 2048;
constexpr double fallbackSampleRate = 44100.0;
constexpr double defaultMaxClipMinutes = 60.0;
} // namespace

AudioClip::AudioClip() : juce::Thread ("Clip Loader")
{
    buffer.setSize (2, 0);
}

AudioClip::~AudioClip()
{
    // The decoder asks for a stop between chunks, so the thread normally ends well within the 4
    // seconds; after that stopThread ends it by force.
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
    // Set before the lock is taken, so new blocks leave the buffer alone from here on. The old
    // value is kept because a repeated request has to put it back.
    const bool wasLoading = loading.exchange (true);
    {
        const juce::ScopedLock sl (lock);

        // The same file is already being decoded: that load simply goes on.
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
            if (preview.existsAsFile() && preview != newFile &&
                gl::presets::isInside (downloadDirectory, preview))
                preview.deleteFile();

            // A loader at work compares pendingFile with its own target after decoding and starts
            // over if they differ, so requesting A and then B ends with B. Only when none is
            // active is a thread started.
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
    // Each pass serves one request; another pass follows only when a different file was requested
    // during the decode.
    for (;;)
    {
        juce::File target;
        {
            const juce::ScopedLock sl (lock);
            target = pendingFile;
            const bool withdrawn = !loading && buffer.getNumSamples() > 0;
            if (withdrawn || threadShouldExit() || !target.existsAsFile())
            {
                // Reset under the same lock as the test above, so a new request finds either a
                // loader that will still read pendingFile or none, and then starts one.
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
            // `loading` has kept new blocks off the buffer since the request; let the blocks
            // that began before it end before the old buffer goes.
            AudioBlockScope::waitForBlocks();
            buffer = std::move (decoded);
            file = target;
            // Comes after buffer and file are in place, because blocks may use the buffer as soon
            // as this is false, and before buildCachedArray, which returns at once while it is
            // true.
            loading = false;
            buildCachedArray (cacheZoom);
        }
        else
        {
            loading = false;
            // An abandoned decode was stopped on request and gets no message.
            if (result == LoadResult::failed)
                gl::showMessage ("Unable to load audio file " + target.getFileName());
        }
        break;
    }

    sendChangeMessage();
}

juce::int64 AudioClip::getMaxClipFrames() const
{
    // A missing, zero, negative or NaN setting falls back to 60 minutes, which is 172800000 frames
    // at 48 kHz.
    auto minutes = gl::DeploymentSettings::get (maxClipMinutesKey).getDoubleValue();
    if (!(minutes > 0.0))
        minutes = defaultMaxClipMinutes;
    // The cap of 9.0e18 lies just below the largest int64, so the cast cannot overflow.
    return (juce::int64)std::floor (juce::jmin (minutes * 60.0 * getTargetSampleRate(), 9.0e18));
}

AudioClip::LoadResult AudioClip::decode (const juce::File& source, juce::AudioBuffer<float>& decoded)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto reader = AudioFileDecoder::createReader (formats, source);
    if (reader == nullptr)
        return LoadResult::failed;

    AudioFileDecoder decoder (getTargetSampleRate(), getMaxClipFrames(),
                              [this] { return threadShouldExit(); });
    return decoder.decode (*reader, source.getSize(), decoded);
}

//==============================================================================
bool AudioClip::saveClipToFile (juce::File target)
{
    // Held for the whole write, so neither a load nor clear() can replace the buffer halfway;
    // rebuildCacheRegion calls from other threads skip meanwhile.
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

    // Declared before stream and writer, so an early return destroys those first and the file is
    // closed by the time temp deletes it.
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    auto stream = std::make_unique<juce::FileOutputStream> (temp.getFile(), 16384);
    if (!stream->openedOk())
        return false;

    // The stream stays with its unique_ptr until a writer exists; if none is created, it is freed
    // on return.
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

    // The status has to be read before writer.reset(), which deletes the stream that output points
    // to.
    output->flush();
    const bool written = output->getStatus().wasOk();
    writer.reset(); // finishes the file and closes the stream
    if (!written || temp.getFile().getSize() == 0)
        return false;

    if (!temp.overwriteTargetFileWithTemporary())
        return false;
    // From now on a request to load target counts as already loaded and is not decoded.
    file = target;
    return true;
}

void AudioClip::clear()
{
    // The loader cannot wait for its own end, so only other threads stop it. This happens without
    // the lock, which the loader needs in order to finish.
    if (juce::Thread::getCurrentThread() != this)
    {
        loading = false;
        stopThread (5000);
    }
    if (loading)
        return;

    {
        const juce::ScopedLock sl (lock);
        // Reset here as well, so the next request starts a new thread instead of counting on the
        // one just stopped.
        pendingFile = juce::File();
        loaderActive = false;
        if (file == juce::File())
            return;

        file = juce::File();
        // New blocks see `loading` and keep off the buffer; running ones end before it goes.
        loading = true;
        AudioBlockScope::waitForBlocks();
        buffer.setSize (2, 0);
        loading = false;
        cacheZoom = 0.0f;
        cachedArray.clearQuick();
        cachedArray.minimiseStorageOverheads();
    }
    sendChangeMessage();
}

//==============================================================================
float AudioClip::windowLevel (int start, int length) const
{
    // The caller keeps start + length within the buffer; an empty window returns here, before any
    // division by length.
    if (length < 1 || buffer.getNumChannels() == 0 || buffer.hasBeenCleared())
        return 0.0f;

    double level = 0.0;
    for (int c = 0; c < juce::jmin (2, buffer.getNumChannels()); ++c)
    {
        const float* data = buffer.getReadPointer (c, start);
        double sum = 0.0;
        for (int i = 0; i < length; ++i)
            sum += (double)data[i] * data[i];
        // Each channel adds its own rms, halved below: constant levels of 0.5 and 0.1 give 0.3.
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

    // With length 1000 and zoom 300 the windows start at 0, 300, 600 and 900, and the last one
    // holds 100 samples.
    for (int i = 0; (float)i < (float)length / zoom; ++i)
    {
        const int start = (int)std::floor ((float)i * zoom);
        if (start >= length)
            break;
        // Float products lose whole samples in long clips, so the window is also limited by the
        // integer start.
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
    // A count shorter than one entry still refreshes one: at 512 samples per entry, 100 gives 1
    // and 2048 gives 4.
    const int entries = juce::jmax (1, (int)((float)count / cacheZoom));
    // With length 10000, a start of -512 becomes 9488, which falls in entry 18.
    const int s = start < 0 ? start + length : start;
    const int first = (int)std::floor ((float)s / cacheZoom);

    for (int i = juce::jmax (0, first); i < first + entries; ++i)
    {
        const double position = (double)i * cacheZoom;
        const int n = (int)juce::jmin ((double)cacheZoom, (double)length - position);
        if (n < 0)
            continue;
        // An entry starting exactly at the end wraps to 0 with n 0 and so gets level 0: with
        // length 1024 and 512 per entry, that is entry 2.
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
