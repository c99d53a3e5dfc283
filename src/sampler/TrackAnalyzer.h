#pragma once

#include "globals/SharedTransport.h"
#include "modulation/FFTKiss.h"
#include "sampler/TempoEstimator.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>

/** One analysis of a clip: per-frame spectra, band energies and their change, the onsets, the
    tempo and the beat grid. The locked arrays are read by copying under their locks; the
    unlocked ones and tempo are written by the analysis thread only while it runs. */
struct SpectralData
{
    /** One analysis frame. */
    struct FFTData
    {
        /** Magnitudes of bins 0 .. n/2 - 1. */
        juce::Array<float> magnitudes;
        /** Filled by the analysis panel's note analysis, never by the analyser. */
        juce::Array<float> noteLevels;
    };

    /** One onset. */
    struct Beat
    {
        /** Samples from the clip's start, at the device rate. */
        juce::int32 position = 0;
        /** Onset strength; merged onsets add theirs. */
        float strength = 0.0f;
        bool lowBand = false;
        bool midBand = false;
        bool highBand = false;
    };

    SpectralData();

    juce::Array<FFTData, juce::CriticalSection> frames;
    /** Per frame: the band's summed magnitudes divided by n. */
    juce::Array<float> lowEnergy, midEnergy, highEnergy;
    /** Per frame: the band energy minus the previous frame's. */
    juce::Array<float> lowFlux, midFlux, highFlux;
    /** Per frame: the population standard deviation of its magnitudes. */
    juce::Array<float> frameSpread;
    /** Sorted by position; no two share one. */
    juce::Array<Beat, juce::CriticalSection> beats;
    /** Beat-grid positions in samples. */
    juce::SortedSet<int, juce::CriticalSection> beatGrid;
    /** Beats per minute; 0 when none was found. */
    float tempo = 0.0f;
};

class SamplePlayer;

/** The tempo and beat analysis of one player's clip on the "Track Analysis Thread": frames of
    frameSize samples of the first channel with a periodic Hann window and a real FFT, onsets
    from the spectral flux of three bands, the tempo and beat grid of a TempoEstimator over
    the whole clip, and a spectrogram picture. A detected tempo also becomes the owner's
    clipTempo; a clip without a steady beat leaves tempo 0 and the clip tempo as it was.

    Threads: analyse, clear, getSpectrogram and the destructor on the message thread; run on
    the analysis thread. The owner stops the analysis (clear) before anything resizes the
    clip's buffer. Never used by the audio thread. */
class TrackAnalyzer : public juce::Thread, public juce::ChangeBroadcaster
{
public:
    /** Samples per analysis frame and FFT size. */
    static constexpr int frameSize = 500;
    static constexpr int imageWidth = 1000;
    static constexpr int imageHeight = 200;

    explicit TrackAnalyzer (SamplePlayer& owner);
    /** Ends a running analysis (waiting up to 1000 ms). */
    ~TrackAnalyzer() override;

    /** One complete analysis of the owner's clip, ending with a change message; returns at
        once, silently, while the clip is missing, loading or empty. */
    void run() override;

    /** Stops a running analysis (waiting up to 2000 ms), clears the picture, the frames, the
        beats, the grid and the tempo, and sends a change message. */
    void clear();
    /** clear, then a new analysis; nothing while one runs. */
    void analyse();

    /** The note scan of the owner's clip: per frameSize samples of the first channel (a
        remainder ignored) one frame whose noteLevels are the note response of its spectrum
        for notes firstScannedNote to scannedNotesEnd - 1, stored in place of the analysis,
        then a grey picture of them, one column per frame step and the lowest note at the
        bottom (a value that is not finite draws black; no frame or no note keeps the
        picture). Refused (false) while the analysis thread runs and while the clip is missing,
        loading or recording, as all of them use the analyser's data and transform. Message
        thread; blocks until done. */
    bool scanNotes();
    static constexpr int firstScannedNote = 12, scannedNotesEnd = 88;

    /** The picture of the last analysis (a shared image the analyser never draws into again). */
    juce::Image getSpectrogram() const;

    /** The result; see SpectralData for who may read what. */
    SpectralData data;

private:
    void computeSpectra (const float* samples, int numFrames);
    void findOnsets();
    void findTempo (double rate);
    void drawPicture();
    void drawNotePicture();

    juce::SharedResourcePointer<gl::SharedTransport> transport;
    FFTKiss fft;
    SamplePlayer& owner;
    TempoEstimator tempoEstimator;
    /** Raised by clear and the destructor; every stage stops within a few milliseconds. */
    std::atomic<bool> abortFlag{false};
    juce::CriticalSection imageLock;
    juce::Image spectrogram;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackAnalyzer)
};
