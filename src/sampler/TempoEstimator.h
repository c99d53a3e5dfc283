#pragma once

#include <functional>
#include <vector>

struct kiss_fftr_state;

/** The tempo and beat grid of a clip. The channels are mixed, low-passed and decimated to about 11 kHz;
    an onset-strength signal (the rise of log band levels of overlapping 23 ms Hann frames, one
    every 1 / onsetRate seconds and at most 256 samples apart) is autocorrelated over all lags; a comb over
   four multiples of each beat period between slowestTempo and fastestTempo picks the period, a fine comb over
   every multiple up to 20 s refines it below one frame, and the phase that the period's pulse train fits best
   starts a grid that steps one period at a time and snaps to the strongest onset near each step.

    The choice of level: a pulse scores as much at every multiple of its period, so the comb's
    winner may be two, three or four beats long; the beat is then the fastest whole division of
    it (by 4, 3 or 2) within fastestTempo whose comb keeps divisionShare of the winner's score,
    or commonDivisionShare when the winner is slower than commonLowest and the division lands
    in commonLowest .. commonFastest. A steady click gives its own tempo; music whose
    half-beats are nearly as marked as its beats may read at double tempo (up to fastestTempo;
    below commonLowest more readily), and music whose beats alternate strongly at half tempo
    (down to slowestTempo).

    Threads: one thread at a time, never the audio thread. prepare allocates every buffer;
    analyse allocates nothing. */
class TempoEstimator
{
public:
    static constexpr double slowestTempo = 60.0, fastestTempo = 200.0;
    /** Frames of the onset signal per second, or more where a frame step would be over 256
        samples (above 51.2 kHz). */
    static constexpr double onsetRate = 200.0;
    static constexpr double divisionShare = 0.85;
    /** Tempi most music is played at, and the share that divides a slower winner into them. */
    static constexpr double commonLowest = 90.0, commonFastest = 180.0, commonDivisionShare = 0.55;

    TempoEstimator();
    ~TempoEstimator();

    /** Sizes the work for clips of numSamples at rate; the only allocation of an analysis. */
    void prepare (int numSamples, double rate);

    /** Analyses numSamples (at most the prepared length) of numChannels channels at the
        prepared rate. shouldStop is asked every few milliseconds of work; when it says yes
        the analysis ends with no tempo and false is returned. */
    bool analyse (const float* const* channels, int numChannels, int numSamples,
                  const std::function<bool()>& shouldStop);

    /** Beats per minute, 0 when no steady beat was found. */
    double getTempo() const noexcept { return tempo; }
    /** Grid positions in samples, ascending; empty with no tempo. */
    const std::vector<int>& getGrid() const noexcept { return grid; }
    /** The most grid positions the prepared length can give. */
    size_t getGridCapacity() const noexcept { return grid.capacity(); }
    /** Samples between two onset frames at rate: at most 256. */
    static int hopFor (double rate) noexcept;

private:
    bool findOnsets (const float* const* channels, int numChannels, int numSamples,
                     const std::function<bool()>& shouldStop);
    bool autocorrelate (const std::function<bool()>& shouldStop);
    double findPeriod() const;
    void layGrid (double period, int numSamples);
    double periodicity (double lag) const noexcept;
    double strongestPeriodicity (double lag, int reach) const noexcept;
    double onsetAt (double frame) const noexcept;

    double rate = 0.0;
    int decimation = 1, frameStep = 1, hop = 1, windowSize = 256, numFrames = 0, maxLag = 0;
    int correlationSize = 0;
    double tempo = 0.0;

    struct Section
    {
        float b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
    };
    Section antiAlias[2];
    std::vector<float> window, history, frame, levels, onsets, emphasised, correlation;
    std::vector<float> spectrum;
    std::vector<int> bandStarts;
    std::vector<int> grid;
    kiss_fftr_state* frameTransform = nullptr;
    kiss_fftr_state* correlationForward = nullptr;
    kiss_fftr_state* correlationInverse = nullptr;
};
