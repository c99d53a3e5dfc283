#pragma once

#include "modulation/minBlepGenerator.h"
#include "realtime/LockFreeQueue.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <vector>

/** The wave source of every LFO: six wave shapes evaluated at a phase angle, a per-sample
    step with a ramped phase offset, an optional cosine phase warp and hard sync to a master
    phase, band-limited corrections at every edge of the wave (MinBlepGenerator), and a
    queue of decimated values for display.

    Threads: renderSample() and moveAngleForward() run on the audio thread; the setters and
    scene loading run on the message thread and write plain fields the audio thread reads.
    Only the correction list is guarded (by the blep generator). */
class WaveGenerator
{
public:
    /** Wave types. */
    enum WaveType
    {
        sine = 0,
        sawDown = 1,
        sawUp = 2,
        triangle = 3,
        square = 4,
        randomWalk = 5
    };

    /** Who mixes the recorded edge corrections (blepMode). */
    enum BlepMode
    {
        mixHere = 0,    ///< the owner mixes them into this wave's output
        handOver = 1,   ///< recorded for another owner to take (getNextBleps)
        noEdgeBleps = 2 ///< no corrections at the wave's edges
    };

    /** Size of the display queue before prepare(). */
    static constexpr int defaultDisplaySize = 512;
    /** One display value per this many samples. */
    static constexpr int displayDecimation = 20;

    WaveGenerator();

    /** Value (-1 .. 1) of the current wave type at the angle; other types give 0. The random
        walk takes one step per call. Audio or message thread (the owner's). */
    double getValueAt (double angle);

    /** The per-sample step for output sample i of the block: advances the phase, records
        edge and sync corrections, writes values[i] (when i is inside the value array) and
        returns the value. Audio thread. */
    float renderSample (int i);

    /** Renders samples 0 .. n-1 of a block into values (which must hold n), as n calls of
        renderSample would. A steady sine (no warp, phase ramp or hard sync) is rotated from
        the exact value at the block start instead of evaluated per sample. Audio thread. */
    void renderBlock (int n) noexcept;
    /** For an owner that reads neither values nor the display nor the edge corrections: a
        steady sine (as renderBlock finds it) moves on by n samples, its angle and phases as
        renderBlock leaves them and its last value within rounding, and true is returned; any
        other wave is left alone for renderBlock, and false returned. Audio thread. */
    bool advanceBlock (int n) noexcept;

    /** Advances the phase by n samples without producing output, pushing the display values
        of those samples. Audio thread. */
    void moveAngleForward (int n);

    /** Reads the scene keys; missing keys take their defaults. Message thread. */
    void loadScene (juce::ValueTree tree);

    /** Writes the scene keys. Message thread. */
    void saveScene (juce::ValueTree tree);

    /** Sets the wave type and drops pending corrections. Message thread. */
    void setWaveType (int type);

    /** Prepares for a sample rate: display queue size, phase ramp length (50 ms), and ends a
        phase ramp under way. A maximumBlockSize above 0 reserves the value array for blocks
        up to that length, so that resizing it per block never allocates; 0 leaves the array
        alone (for owners that never render blocks). Not the audio thread; the value array
        must not be in use while it is reserved. */
    void prepare (double newSampleRate, int maximumBlockSize = 0);

    /** Moves the phase offset to the target over rampLength samples (at once when
        rampLength < 1). Message thread. */
    void setPhaseAngleTarget (float radians);

    /** Sets the phase steps of master and wave for a frequency in Hz. Message thread. */
    void setFrequency (double hz, double rate);

    MinBlepGenerator blepGenerator;
    /** Sharpness of the edge corrections; scales their time scale. */
    double blepOvertoneDepth = 128.0;
    /** Phase step of the sync master per sample, radians. */
    double masterDelta = 0.0;
    /** Frequency ratio applied to master and wave. */
    double masterPitchOffset = 1.0;
    /** Phase of the sync master, radians, in [0, 2 pi). */
    double masterAngle = 0.0;
    /** Phase step of the wave per sample, radians. */
    double angleDelta = 0.0;
    /** Frequency ratio of the wave: masterPitchOffset x 2^(tone / 12). */
    double toneRatio = 1.0;
    /** Unwarped phase of the wave, radians, within (-2 pi, 2 pi). */
    double angle = 0.01;
    /** Warped phase of the last sample, [0, 2 pi). */
    double phase = 0.0;
    /** Warped phase of the sample before. */
    double previousPhase = 0.0;
    /** Last value produced; also the state of the random walk. */
    double lastValue = 0.0;
    /** Extra factor on angleDelta. */
    double pitchMultiplier = 1.0;
    /** angleDelta x pitchMultiplier, the step used per sample. */
    double effectiveDelta = 0.1;
    /** Output gain of the LFO processor. */
    double volume = 1.0;
    /** Stereo position of the LFO output, 0 left .. 1 right. */
    double pan = 0.5;
    /** Channel gains reached at the end of the last block. */
    double gainLeft = 0.0, gainRight = 0.0;
    /** Warp amount, -1 .. 1. */
    double skew = 0.0;
    float sampleRate = 44100.0f;
    /** Values of the block being rendered; reserved by prepare(). */
    std::vector<float> values;
    /** Decimated values for the wave view. */
    LockFreeQueue displayQueue;
    /** Decimation phase, 0 .. 19. */
    int displayCounter = 0;
    /** Channel 1 of the LFO output is inverted. */
    bool stereo = false;
    /** Phase offset reached so far, radians. */
    float phaseOffsetCurrent = 0.0f;
    /** Phase offset to reach, radians. */
    float phaseAngleTarget = 0.0f;
    /** Samples left in the offset ramp. */
    int rampRemaining = 0;
    /** Offset change per sample during the ramp. */
    float rampStep = 0.0f;
    /** Ramp length in samples. */
    int rampLength = 2205;
    /** The wave restarts at each wrap of the master phase. */
    bool hardSync = true;
    int waveType = square;
    int blepMode = noEdgeBleps;

private:
    /** x + skew cos x, reduced into [0, 2 pi). */
    double warp (double x) const;
    /** A sine without warp, phase ramp or hard sync at a finite angle and a step below pi. */
    bool steadySine() const noexcept;

    JUCE_DECLARE_NON_COPYABLE (WaveGenerator)
};
