/*
 * Turns a local file, or the first bytes of a web address, into a short stereo buffer at the
 * device rate and mixes it into the output under a linear fade. Both sources pass through decode
 * and end in the single preview slot: loadFile fills it through exchangePreview, the streaming
 * thread through takeFetchedPreview, and getNextAudioBlock reads it. playLock covers the slot and
 * readPos, while the atomic playing flag decides whether a block looks at them. Before a new
 * source is opened, the streaming thread is stopped and the slot emptied.
 */
#include "AudioPlayer.h"

#include "online/Downloader.h"
#include "online/WebRequest.h"

#include <cmath>
#include <limits>

namespace
{
constexpr double lowestFileRate = 1000.0;
constexpr double highestFileRate = 768000.0;

bool isLocalPath (const juce::String& text)
{
    return text.startsWithChar ('~') || text.startsWithChar ('/');
}

void logPreview (const juce::String& item, const juce::String& what)
{
    juce::Logger::writeToLog ("Preview of " + item + ": " + what);
}
} // namespace

//==============================================================================
/** Fetches the first bytes of a web address and decodes them ("Streaming Preview"). */
class AudioPlayer::AudioStreamer : public juce::Thread
{
public:
    explicit AudioStreamer (AudioPlayer& p) : juce::Thread ("Streaming Preview"), owner (p) {}
    ~AudioStreamer() override { stopThread (stopTimeoutMs); }

    void run() override
    {
        const auto item = address.toString (false);
        gl::online::WebRequest request (address, gl::online::WebRequest::Method::get, connectTimeoutMs, true,
                                        std::numeric_limits<juce::int64>::max());
        if (!request.open())
            return fail (item, "the address could not be opened");
        // Leaves playing alone, because whoever stopped the thread sets that flag.
        if (threadShouldExit())
            return;
        if (request.getStatusCode() < 200 || request.getStatusCode() >= 300)
            return fail (item, "the server answered " + juce::String (request.getStatusCode()));
        request.extendDeadline (fetchTimeoutMs);

        juce::MemoryBlock bytes;
        char chunk[downloadStepBytes];
        auto* stream = request.getStream();
        while (stream != nullptr && (int)bytes.getSize() < maxDownloadBytes && !threadShouldExit())
        {
            // The last read shrinks to the space left: after 48 full reads (98304 bytes) it asks
            // for 1696.
            const int wanted = juce::jmin (downloadStepBytes, maxDownloadBytes - (int)bytes.getSize());
            const int got = stream->read (chunk, wanted);
            // End of stream and a read error both land here; whatever arrived before is still
            // decoded.
            if (got <= 0)
                break;
            bytes.append (chunk, (size_t)got);
        }
        if (threadShouldExit())
            return;

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        // The stream refers to bytes without copying, so bytes must outlive reader.
        std::unique_ptr<juce::AudioFormatReader> reader (
            formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (bytes, false)));
        if (reader == nullptr)
            return fail (item, "no audio format reads it");

        auto decoded = decode (*reader, owner.sampleRate.load(), owner.previewLength.load());
        if (decoded == nullptr || decoded->samples.getNumSamples() <= shortestPreview)
            return fail (item, "too short to play");
        owner.takeFetchedPreview (std::move (decoded));
    }

    /** Set while the thread is stopped. */
    juce::URL address;

private:
    // Takes back the playing flag that startWebPreview set before the fetch; without this the
    // player would report a silent preview as playing.
    void fail (const juce::String& item, const juce::String& why)
    {
        logPreview (item, why);
        owner.playing = false;
    }

    AudioPlayer& owner;
};

//==============================================================================
AudioPlayer::AudioPlayer() : streamer (std::make_unique<AudioStreamer> (*this))
{
    formatManager.registerBasicFormats();
}

AudioPlayer::~AudioPlayer()
{
    // Ends the thread while the lock, slot and atomics it uses through owner still exist.
    stopStreamer();
}

//==============================================================================
void AudioPlayer::getNextAudioBlock (const juce::AudioSourceChannelInfo& info) noexcept
{
    if (!playing.load() || info.buffer == nullptr || info.numSamples <= 0)
        return;

    // When the lock is busy the block adds nothing and readPos stays, so playback resumes at the
    // same sample.
    const juce::ScopedTryLock lock (playLock);
    if (!lock.isLocked() || preview == nullptr)
        return;

    auto& dest = *info.buffer;
    const int n = info.numSamples;
    const int length = preview->samples.getNumSamples();
    const int count = juce::jlimit (0, n, length - readPos);
    if (count > 0)
    {
        // Must be read before getWritePointer, which resets the buffer's cleared flag.
        const bool overwrite = dest.hasBeenCleared();
        const double d = (double)length;
        for (int ch = 0; ch < juce::jmin (2, dest.getNumChannels()); ++ch)
        {
            auto* out = dest.getWritePointer (ch, info.startSample);
            if (overwrite)
                juce::FloatVectorOperations::clear (out, n);
            const auto* in = preview->samples.getReadPointer (ch, readPos);
            // Gain falls with the position in the whole preview, not in the block: at length
            // 144000, sample 72000 gets 0.5.
            for (int i = 0; i < count; ++i)
                out[i] += juce::jmax (0.0f, (float)(1.0 - (readPos + i) / d)) * in[i];
        }
    }

    // With length 2500 and blocks of 512, the block starting at 2048 adds its last 452 samples,
    // then playback ends and rewinds.
    if (readPos + n >= length)
    {
        readPos = 0;
        playing = false;
    }
    else
    {
        readPos += n;
    }
}

//==============================================================================
void AudioPlayer::prepareToPlay (int, double newRate)
{
    const int rate = (int)newRate;
    if (rate <= 0)
        return;
    // The loaded preview stays at its old rate; holdsCurrentFile notices the mismatch and makes
    // play() decode the file again.
    if (rate != sampleRate.load())
        playing = false;
    sampleRate = rate;
    previewLength = (int)std::floor (previewSeconds * newRate);
}

std::unique_ptr<AudioPlayer::Preview> AudioPlayer::decode (juce::AudioFormatReader& reader, int rate,
                                                           int previewLength)
{
    const double fileRate = reader.sampleRate;
    // The rate test is written as a negated range so that NaN is rejected too.
    if (rate <= 0 || previewLength <= 0 || reader.numChannels < 1 || reader.lengthInSamples <= 0 ||
        !(fileRate >= lowestFileRate && fileRate <= highestFileRate))
        return nullptr;

    const double converted = std::floor ((double)reader.lengthInSamples * rate / fileRate);
    // Capped while still a double, so a very long file can't overflow int. Ten seconds at 44100 Hz
    // become 480000 samples at 48000 Hz, cut to 144000.
    const int length = (int)juce::jmin (converted, (double)previewLength);
    if (length <= 0)
        return nullptr;

    auto result = std::make_unique<Preview>();
    result->rate = rate;
    result->samples.setSize (2, length);
    const bool mono = reader.numChannels == 1;

    if (fileRate == (double)rate)
    {
        reader.read (&result->samples, 0, length, 0, true, !mono);
    }
    else
    {
        const double ratio = fileRate / rate;
        // Input needed for length output samples, plus a margin for the interpolator. From 44100
        // to 48000 Hz, 144000 outputs need 132300 + 8.
        const int inLength = (int)std::ceil (length * ratio) + 8;
        juce::AudioBuffer<float> source (2, inLength);
        reader.read (&source, 0, inLength, 0, true, !mono);
        for (int ch = 0; ch < (mono ? 1 : 2); ++ch)
        {
            // Created anew for each channel because it carries sample history between calls.
            juce::LagrangeInterpolator interpolator;
            interpolator.process (ratio, source.getReadPointer (ch), result->samples.getWritePointer (ch),
                                  length);
        }
    }
    if (mono)
        result->samples.copyFrom (1, 0, result->samples, 0, 0, length);
    return result;
}

std::unique_ptr<AudioPlayer::Preview> AudioPlayer::exchangePreview (std::unique_ptr<Preview> next)
{
    const juce::ScopedLock lock (playLock);
    // The old preview leaves through next, so the caller frees it after the lock is released and
    // the audio thread isn't shut out meanwhile.
    std::swap (preview, next);
    readPos = 0;
    return next;
}

void AudioPlayer::takeFetchedPreview (std::unique_ptr<Preview> fetched)
{
    const juce::ScopedLock lock (playLock);
    // A result is dropped if the slot has been filled or a stop was requested. playing needs no
    // change, since startWebPreview has already set it.
    if (preview == nullptr && !streamer->threadShouldExit())
    {
        preview = std::move (fetched);
        readPos = 0;
    }
}

//==============================================================================
bool AudioPlayer::loadFile (const juce::File& file)
{
    if (sampleRate.load() == 0)
        return false;
    // If nothing is playing this also clears pendingText, so the path is stored again after a
    // successful decode.
    if (title.isNotEmpty())
        unload();
    stopStreamer();
    url = juce::URL();
    playing = false;
    exchangePreview (nullptr);
    if (!file.existsAsFile())
        return false;

    currentFile = file.getFullPathName();
    std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (file));
    auto decoded = reader != nullptr ? decode (*reader, sampleRate.load(), previewLength.load()) : nullptr;
    // Noted before the move, which leaves decoded null.
    const bool loaded = decoded != nullptr;
    exchangePreview (std::move (decoded)); // the previous preview is released here

    if (!loaded)
    {
        logPreview (file.getFullPathName(), "no audio format reads it");
        pendingText.clear();
        title.clear();
        return false;
    }
    title = file.getFileNameWithoutExtension();
    pendingText = file.getFullPathName();
    sendChangeMessage();
    return true;
}

bool AudioPlayer::holdsCurrentFile() const
{
    const juce::ScopedLock lock (playLock);
    // The rate is compared as well as the path, so a device rate change counts as not loaded.
    return preview != nullptr && preview->rate == sampleRate.load() && currentFile == pendingText;
}

void AudioPlayer::play()
{
    if (!isLocalPath (pendingText))
        return;
    const juce::File file (pendingText);
    if (file.existsAsFile() && !holdsCurrentFile())
        loadFile (file);
    startLoadedPreview();
}

void AudioPlayer::play (const juce::String& text)
{
    pendingText = text;
    if (!isLocalPath (text))
        return;
    const juce::File file (text);
    if (file.existsAsFile())
    {
        loadFile (file);
        // Finds the file already held and only starts it; after a failed decode pendingText is
        // empty and this returns at once.
        play();
    }
    else
    {
        unload();
    }
}

bool AudioPlayer::startLoadedPreview()
{
    // -1 marks an empty slot, which lets the log tell it from a preview that is too short.
    int length = -1;
    {
        const juce::ScopedLock lock (playLock);
        if (preview != nullptr)
            length = preview->samples.getNumSamples();
        if (length > shortestPreview)
        {
            readPos = 0;
            playing = true;
            return true;
        }
    }
    logPreview (pendingText.isNotEmpty() ? pendingText : currentFile,
                length < 0 ? "nothing to play" : "too short to play");
    playing = false;
    return false;
}

void AudioPlayer::unload()
{
    // Works in two stages: a call during playback only stops it and keeps the names, and a call
    // when idle forgets them.
    if (playing.load())
    {
        stopStreamer();
        playing = false;
        return;
    }
    currentFile.clear();
    pendingText.clear();
    title.clear();
}

bool AudioPlayer::startWebPreview (const juce::URL& address)
{
    if (!gl::online::isPermittedAddress (address))
    {
        logPreview (address.toString (false),
                    "refused: only https addresses are fetched, and plain http only "
                    "to this computer where the deployment allows it");
        return false;
    }
    // The thread must have ended before address is written, because run reads it unlocked. The
    // slot must be empty, or takeFetchedPreview would discard the new result.
    stopStreamer();
    playing = false;
    exchangePreview (nullptr); // the previous preview is released here
    url = address;
    streamer->address = address;
    // Set before the thread starts; set afterwards, it could overwrite the false from a fetch that
    // failed quickly.
    playing = true;
    streamer->startThread();
    return true;
}

void AudioPlayer::stopWebPreview()
{
    stopStreamer();
    playing = false;
}

void AudioPlayer::stopStreamer()
{
    if (streamer != nullptr)
        streamer->stopThread (stopTimeoutMs);
}

bool AudioPlayer::isFetching() const
{
    return streamer->isThreadRunning();
}

void AudioPlayer::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* download = dynamic_cast<Downloader*> (source);
    if (download == nullptr)
        return;
    loadFile (download->targetFile);
    if (pendingText.isNotEmpty())
    {
        // After a successful load pendingText is the new file's path, so it plays. Text that isn't
        // a path is discarded.
        if (isLocalPath (pendingText))
            play();
        else
            pendingText.clear();
    }
    // Sent even when loading failed, whereas loadFile notifies only on success.
    sendChangeMessage();
}

juce::String AudioPlayer::getCurrentItem() const
{
    if (!playing.load())
        return {};
    // Checked first because startWebPreview leaves currentFile set; loadFile clears url, which
    // lets the path take over.
    if (!url.isEmpty())
        return url.toString (true);
    if (juce::File (currentFile).existsAsFile())
        return currentFile;
    return {};
}

juce::String AudioPlayer::getCurrentFile() const
{
    return currentFile;
}
