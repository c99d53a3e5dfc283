#pragma once

#include "globals/SharedTransport.h"
#include "sampler/AudioFileDecoder.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <atomic>

/** The audio of one sample player: a two-channel buffer at the device rate, the file it came
    from and a small waveform cache for the views.

    Loading decodes on the clip's own "Clip Loader" thread into a separate buffer, converts
    it to the device rate, normalises short clips and only then swaps it in; a failed or
    withdrawn load keeps the previous content and file. Every load ends with a change
    message.

    Threads: the message thread requests loads, clears and builds caches; the loader thread
    decodes; the audio thread reads `loading` and `buffer` without the lock (it plays
    silence while `loading` is set) and may rebuild cache regions while recording.
*/
class AudioClip : public juce::ChangeBroadcaster, public juce::Thread
{
public:
    AudioClip();
    ~AudioClip() override;

    /** Requests that file become the clip's content; returns at once, the loader thread does
        the work. The flag has no effect. The file already loaded (path compared ignoring
        case) is not decoded again; a missing file or a folder clears the clip. Loading
        X.wav deletes the store preview X_p.mp3 beside it inside the downloads folder. Message thread. */
    void loadFileToClip (juce::File const& newFile, bool = false);

    /** The loader thread's body. */
    void run() override;

    /** Writes the buffer to target at the device rate: ".wav" as 32-bit float WAV, ".aif" and
        ".aiff" as 24-bit AIFF, anything else as 24-bit FLAC (extension compared ignoring
        case). The file is written beside the target and moved into place; on success it
        becomes the clip's file. A stop request for the clip's thread abandons the write.
        Returns true on success. Any thread but the audio thread. */
    bool saveClipToFile (juce::File target);

    /** Unloads the clip (empty file, buffer and cache) and sends a change message; stops a
        running load first. Does nothing on a clip that is already empty. Message thread. */
    void clear();

    /** Recomputes the whole cache at zoom samples per entry and stores zoom in cacheZoom;
        returns at once while loading and does nothing for a zoom of 0. Entries beyond the
        new end are kept. Message or loader thread. */
    void buildCachedArray (float zoom);

    /** Recomputes the cache entries covering count samples from start (a negative start
        counts from the end) at cacheZoom (512 when none is set). Only runs when the lock is
        free at once, so the audio thread never waits; allocates only when the cache has not
        been sized for the buffer yet. Returns false when it skipped. Any thread. */
    bool rebuildCacheRegion (int start, int count);

    /** The rate clips are converted to: the device rate, or 44100 while no device runs. */
    double getTargetSampleRate() const;

    /** The longest clip a load accepts, in frames at the target rate: the deployment setting
        maxClipMinutesKey (minutes, default 60) at the device rate. Any thread. */
    juce::int64 getMaxClipFrames() const;

    /** Deployment-setting key of the longest clip a load accepts, in minutes. */
    static constexpr const char* maxClipMinutesKey = "maxClipMinutes";

    /** Device rate and set-up. */
    juce::SharedResourcePointer<gl::SharedTransport> transport;
    /** True from a load request until the new content is in place (or the load failed). */
    std::atomic<bool> loading{false};
    /** Two channels at the device rate; 0 samples when nothing is loaded. */
    juce::AudioBuffer<float> buffer;
    /** Held while content or cache change. */
    juce::CriticalSection lock;
    /** The file the clip was loaded from or saved to; empty when nothing is loaded. */
    juce::File file;
    /** Samples per cache entry; 0 while no cache has been built. */
    float cacheZoom = 0.0f;
    /** Entry i: mean of the two channels' rms over the window from floor(i * cacheZoom). */
    juce::Array<float> cachedArray;

private:
    using LoadResult = AudioFileDecoder::Result;

    LoadResult decode (const juce::File& source, juce::AudioBuffer<float>& decoded);
    float windowLevel (int start, int length) const;

    /** The file a load was requested for; empty when none is waiting. Guarded by lock. */
    juce::File pendingFile;
    /** True from a thread start until the loader decides to finish. Guarded by lock. */
    bool loaderActive = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioClip)
};
