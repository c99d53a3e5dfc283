#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

/** The process's preview player: auditions a local file or a web address for at most three
    seconds, fading linearly from full level to silence, added into the main output at the end
    of every block.

    The audio is decoded on the loading thread (the message thread for files, "Streaming
    Preview" for addresses) into a buffer of at most the preview length at the device rate;
    the audio thread only try-locks that buffer and adds from it. Buffers a preview no longer
    needs are released on the message thread.

    Threads: getNextAudioBlock on the audio thread (allocation-free, never waits for the lock);
    everything else on the message thread unless it says otherwise. */
class AudioPlayer : public juce::ChangeListener, public juce::ChangeBroadcaster, public juce::AudioSource
{
public:
    /** The longest preview, in seconds of the device rate. */
    static constexpr double previewSeconds = 3.0;
    /** The preview length before the first prepareToPlay, in samples. */
    static constexpr int initialPreviewLength = 100000;
    /** A preview of this many samples or fewer does not play. */
    static constexpr int shortestPreview = 2000;
    /** Bytes of a web address fetched at most, and per read. */
    static constexpr int maxDownloadBytes = 100000;
    static constexpr int downloadStepBytes = 2048;
    /** Connection time-out of a web preview, and the time the whole fetch may take. */
    static constexpr int connectTimeoutMs = 1000;
    static constexpr int fetchTimeoutMs = 15000;
    /** How long stopping waits for the streaming thread. */
    static constexpr int stopTimeoutMs = 1100;

    AudioPlayer();
    ~AudioPlayer() override;

    //==============================================================================
    // Audio thread

    /** Adds the next part of a playing preview into info's range; nothing when no preview
        plays, while a web preview is still fetching, or when the lock is busy. */
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) noexcept override;

    //==============================================================================
    // Message thread (prepareToPlay also from the thread that starts the device)

    /** The device rate (truncated to whole hertz) and a preview length of three seconds at it.
        A rate of 0 changes nothing; a new rate ends a playing preview. */
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override {}

    /** Opens file as the next preview (decoded at once); does not start it. False, with the
        previous preview gone, when the file is missing, unreadable or there is no device rate
        yet (then nothing changes). Sends a change message when it loaded. */
    bool loadFile (const juce::File& file);
    /** Starts pendingText when it is a local path ("~" or "/"): the file is loaded when it is
        not yet; a preview too short or undecodable ends at once with a line in the log. */
    void play();
    /** A local path ("~" or "/") is loaded and played, or the player is unloaded when it names
        no file; any other text is only stored (web previews start with startWebPreview). */
    void play (const juce::String& text);
    /** Stops a playing preview; when none plays, forgets the loaded file's names. */
    void unload();
    /** Starts previewing address: the first maxDownloadBytes bytes are fetched and decoded
        on the streaming thread, and the preview is silent until then. An address the web
        rules refuse (only https, plain http only to the loopback host where allowed) plays
        nothing, says why in the log and returns false. */
    bool startWebPreview (const juce::URL& address);
    /** Stops the web preview (and any fetch under way). */
    void stopWebPreview();
    /** A finished Downloader: its file is loaded, and played when pendingText is a path. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Whether a preview plays (also while a web preview fetches). Any thread. */
    bool isPlaying() const noexcept { return playing.load(); }
    /** The item previewing while one plays: the address (with its parameters) of a web
        preview, else the current file's path when it names a file; empty otherwise. */
    juce::String getCurrentItem() const;
    /** The full path of the local file loaded last (empty when none). */
    juce::String getCurrentFile() const;
    /** The preview length in samples. Any thread. */
    int getPreviewLength() const noexcept { return previewLength.load(); }
    /** The device rate of the last prepareToPlay (0 before one). Any thread. */
    int getSampleRate() const noexcept { return sampleRate.load(); }
    /** The streaming thread is fetching. Any thread. */
    bool isFetching() const;

    //==============================================================================
    /** The name (without extension) of the local file loaded last; empty when none. */
    juce::String title;
    /** The text last handed to play (text); a loaded file's full path. */
    juce::String pendingText;
    /** The web address being previewed; empty for local files. */
    juce::URL url;
    /** JUCE's basic formats; opens local files. */
    juce::AudioFormatManager formatManager;

private:
    /** One decoded preview: at most the preview length of samples at rate. */
    struct Preview
    {
        juce::AudioBuffer<float> samples;
        int rate = 0;
    };
    class AudioStreamer;

    /** Decodes up to previewLength samples of reader at rate (two channels, mono doubled);
        null when the reader holds nothing usable. Any thread but the audio thread. */
    static std::unique_ptr<Preview> decode (juce::AudioFormatReader& reader, int rate, int previewLength);
    /** Installs next under the lock with the read position at 0 and returns the preview it
        replaces, for the caller to release (on the message thread). */
    std::unique_ptr<Preview> exchangePreview (std::unique_ptr<Preview> next);
    /** Streaming thread: takes a decoded web preview when the slot is still empty. */
    void takeFetchedPreview (std::unique_ptr<Preview> fetched);
    /** Whether a preview of the current file at the current rate is loaded. */
    bool holdsCurrentFile() const;
    /** Sets playing when the loaded preview can sound; otherwise logs why and returns false. */
    bool startLoadedPreview();
    void stopStreamer();

    /** Serialises the audio thread's reads of preview and readPos with their replacement;
        the audio thread only try-locks it. */
    juce::CriticalSection playLock;
    std::unique_ptr<Preview> preview;
    int readPos = 0;

    std::atomic<int> sampleRate{0};
    std::atomic<int> previewLength{initialPreviewLength};
    std::atomic<bool> playing{false};
    juce::String currentFile;
    std::unique_ptr<AudioStreamer> streamer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPlayer)
};
