/*
 * Records the incoming sound into a ring one bar long, at the place the host's beat position
 * gives, cuts a grain with faded edges out of that ring and loops it, resampled, over or instead
 * of the dry signal. Parameter changes and the gate just leave request bits, which the audio
 * callback carries out at the start of its next block. From there a block flows through the grain
 * cut, the bar recording, the dry gain, the resampled grain, the tails of replaced grains and the
 * level gain. prepareToPlay_internal has to size the storage first, as a block larger than the
 * prepared size is passed through untouched.
 */
#include "effects/StutterProcessor.h"

#include "effects/StutterUI.h"
#include "realtime/BlockLevels.h"
#include "realtime/CircularBufferCopy.h"
#include "realtime/GainRamp.h"

#include <cmath>

// The constructor copies this row for both length and window and changes just the name. Its limits
// and its centre of 50 ms are used again in lengthInSamples, so a change here moves those bounds
// too.
const ParameterSpec StutterProcessor::grainTimeRow{"Grain Length", "ms", 0.01f, 500.0f, 1.0f, 50.0f};
const ParameterSpec StutterProcessor::grainFreqRow{"Grain Freq", "%", 50.0f, 200.0f};
// While the unit is percent the move has no effect on the grain's start; processBlock_internal
// shifts the start just for the unit "meas".
const ParameterSpec StutterProcessor::grainMoveRow{"Grain Move", "%", -4.0f, 4.0f, 1.0f, {}, {}, 0.0f};
const ParameterSpec StutterProcessor::grainPositionRow{
    "Grain Position", "%", 0.0f, 100.0f, 1.0f, {}, {}, 0.0f};
const ParameterSpec StutterProcessor::fadeLengthRow{"Fade Length", "%", 0.0f, 100.0f, 1.0f, {}, {}, 0.0f};

namespace
{
/** The beat range of the grain times: 1/256 to 1/2 measure, 1/16 at mid travel. */
constexpr float shortestMeasures = 1.0f / 256.0f, longestMeasures = 0.5f, measuresSkew = 0.3244863f;
// Also the length lengthInSamples falls back to when a value in measures is not finite.
constexpr float initialMeasures = 0.125f;
/** The pitch range of "Grain Freq" in semitones, and its value after construction. */
constexpr float semitoneRange = 24.0f;
/** "Grain Move" in measures of grain length. */
constexpr float moveRange = 4.0f, moveSkew = 0.25f;
/** Bars are counted up to this many samples (far beyond any storage), so that every count, even
    at the top rate, fits an int. */
constexpr double maxBarSamples = 1 << 28;
/** A grain start snaps forward past this share of its window cell. */
constexpr float snapForwardShare = 0.8f;
/** Ramp times of the rate and dry gain, and of the level gain, in seconds. */
constexpr double rateRampSeconds = 0.01, levelRampSeconds = 0.001;
/** The fade of a replaced grain, in seconds, and the fade ring in fade lengths. */
constexpr double skipFadeSeconds = 0.05;
constexpr int fadeRingLengths = 10;

/** Copies count samples of channels 0 and 1 of source, from sourcePos on and wrapping at
    sourceLength as often as needed, into dest from destStart on. */
void copyLooping (juce::AudioBuffer<float>& dest, int destStart, int count,
                  const juce::AudioBuffer<float>& source, int sourceLength, int sourcePos) noexcept
{
    // Returning here leaves dest as it was, and keeps the modulo below from dividing by zero.
    if (sourceLength <= 0 || count <= 0)
        return;
    // The second modulo brings negative positions into the ring: -3 in a ring of 10 gives -3, then
    // 7, and 7 stays 7.
    sourcePos = ((sourcePos % sourceLength) + sourceLength) % sourceLength;
    forEachRingSpan (sourcePos, count, sourceLength,
                     [&] (int ringStart, int blockStart, int n)
                     {
                         for (int c = 0; c < 2; ++c)
                             dest.copyFrom (c, destStart + blockStart, source, c, ringStart, n);
                     });
}

/** Half the sum of the RMS levels of channels 0 and 1 (channel 0 twice in a mono block). */
float stereoLevel (const juce::AudioBuffer<float>& b, int n) noexcept
{
    // A block flagged as cleared is known to be silent, so its samples need not be read.
    if (b.hasBeenCleared() || b.getNumChannels() == 0 || n <= 0)
        return 0.0f;
    // Each channel adds its own RMS, and the final factor 0.5 averages the two: 0.2 and 0.4 give
    // 0.3. Counting a mono channel twice keeps that factor right for mono too.
    double sum = 0.0;
    for (int c = 0; c < 2; ++c)
    {
        const auto levels = gl::blockLevels (b.getReadPointer (juce::jmin (c, b.getNumChannels() - 1)), n);
        sum += std::sqrt (levels.sumOfSquares / n);
    }
    return (float)(0.5 * sum);
}

/** Advances the smoother by n samples and applies its ramp to the block. */
void applySmoothedGain (juce::LinearSmoothedValue<float>& gain, juce::AudioBuffer<float>& block,
                        int n) noexcept
{
    // The value must be read before skip moves the smoother on, so that the ramp begins where the
    // last block ended. A ramp that would finish inside the block is stretched over the whole
    // block: 480 steps in a block of 512 samples become a straight line over 512.
    const float start = gain.getCurrentValue();
    const float end = gain.skip (n);
    gl::applyGainRamp (block, start, end);
}

/** A view of the first n samples of storage's two channels. */
juce::AudioBuffer<float> viewOf (juce::AudioBuffer<float>& storage, int n) noexcept
{
    // The view owns no samples, so whatever is written or cleared through it lands in storage. It
    // must not outlive storage or a resize of it.
    return juce::AudioBuffer<float> (storage.getArrayOfWritePointers(), 2, n);
}
} // namespace

// The order of the addParam calls has to agree with the index constants by which the other methods
// reach params, and the naming loop at the end relies on the same order from length to fade.
StutterProcessor::StutterProcessor() : InternalPlugin (stereoInOut())
{
    pluginType = stutterType;
    autoLoadDefaultProgram = false;

    auto* enabled = addParam (new MidiParam (enabledParam));
    enabled->midiMode = MidiParam::toggleMode;
    if (auto* v = enabled->getParamObject())
        v->integerValues = true;
    addParam (new MidiParam (mixParam));

    for (const bool isLength : {true, false})
    {
        auto row = grainTimeRow;
        row.name = isLength ? "Grain Length" : "Grain Window";
        auto* p = addParam (new MidiParam (row));
        juce::NormalisableRange<float> measures (shortestMeasures, longestMeasures);
        measures.skew = measuresSkew;
        p->setQProps (Beat, measures, 0, true);
        if (auto* v = p->getParamObject())
            v->setBeatQuant (isLength ? BeatQuantizations::common : BeatQuantizations::straight);
        if (p->getPlainValue() != initialMeasures)
            p->setPlainValue (initialMeasures);
    }

    auto* freq = addParam (new MidiParam (grainFreqRow));
    freq->setQProps (Pitch, juce::NormalisableRange<float> (-semitoneRange, semitoneRange), 0, false);
    if (auto* v = freq->getParamObject())
        v->setPitchQuant (MusicalScales::semis);
    if (freq->getPlainValue() != semitoneRange)
        freq->setPlainValue (semitoneRange);

    auto* move = addParam (new MidiParam (grainMoveRow));
    // With the symmetric skew of 0.25, half the way from the centre to an end gives 0.5 to the
    // power of 4, or 1/16 of the range: 0.25 measures rather than 2. Small moves get most of the
    // travel.
    move->setQProps (Beat, juce::NormalisableRange<float> (-moveRange, moveRange, 0.0f, moveSkew, true), 0,
                     true);
    if (auto* v = move->getParamObject())
        v->setBeatQuant (BeatQuantizations::common);
    if (move->getPlainValue() != 0.0f)
        move->setPlainValue (0.0f);

    addParam (new MidiParam (grainPositionRow));
    addParam (new MidiParam (fadeLengthRow));

    const char* learnerNames[] = {"Size", "Window", "Freq", "Move", "Position", "Fade"};
    for (int i = grainLengthIndex; i <= fadeLengthIndex; ++i)
        params[i]->setName (learnerNames[i - grainLengthIndex]);

    // Sizes that hold until prepareToPlay_internal sets the real ones. processBlock_internal
    // compares the block with the output buffer and the rates, so before that a block above 512
    // samples passes unchanged.
    resamplerInput.setSize (2, 4 * 512 + 4);
    resamplerOutput.setSize (2, 512);
    rates.assign (1000, 1.0f);
    initParams();
}

StutterProcessor::~StutterProcessor() = default;

//==============================================================================
bool StutterProcessor::isEnabled() const noexcept
{
    const float v = params[enabledIndex]->getPlainValue();
    return std::isfinite (v) && v != 0.0f;
}

// Reads the value by its current unit. With a bar of 96000 samples, 0.125 measures are 12000
// samples; 50 ms at 48 kHz are 2400. Under any other unit the number itself counts as samples, up
// to one bar. Values that are not finite get a fixed fallback, so no caller receives NaN from the
// parameter.
float StutterProcessor::lengthInSamples (int index) const noexcept
{
    const auto* p = params[index];
    const auto& units = p->getUnits();
    const float v = p->getPlainValue();
    if (units == "meas")
        return (std::isfinite (v) ? juce::jlimit (shortestMeasures, longestMeasures, v) : initialMeasures) *
               (float)barBuffer.getLength();
    if (units == "ms")
        return (std::isfinite (v) ? juce::jlimit (grainTimeRow.minimum, grainTimeRow.maximum, v)
                                  : grainTimeRow.centre.value()) *
               (float)getSampleRate() / 1000.0f;
    return std::isfinite (v) ? juce::jlimit (0.0f, (float)barBuffer.getLength(), v) : 1.0f;
}

float StutterProcessor::getRelGrainLength() const noexcept
{
    return lengthInSamples (grainLengthIndex);
}

float StutterProcessor::getWinLength() const noexcept
{
    return lengthInSamples (grainWindowIndex);
}

// Semitones become a ratio by 2^(v/12), so 12 gives 2 and -12 gives 0.5, while 150 percent gives
// 1.5. A value that is not finite plays at the original pitch. The last limit matters for the
// buffers: resamplerInput is sized from maxRate.
float StutterProcessor::rateOfParameter() const noexcept
{
    const auto* p = params[grainFreqIndex];
    const float v = p->getPlainValue();
    if (!std::isfinite (v))
        return 1.0f;
    const float ratio = p->getUnits() == "semis"
                            ? (float)std::pow (2.0, juce::jlimit (-semitoneRange, semitoneRange, v) / 12.0)
                            : juce::jlimit (grainFreqRow.minimum, grainFreqRow.maximum, v) / 100.0f;
    return juce::jlimit (minRate, maxRate, ratio);
}

// A grain read at rate r uses r stored samples per output sample, so it has to hold length times
// rate to sound for the chosen time: 12000 samples at rate 2 need 24001 with the extra one.
// Limiting before the cast keeps the result within an int and at least 2.
int StutterProcessor::wantedGrainLength() const noexcept
{
    const double samples = std::ceil ((double)getRelGrainLength() * rateTarget);
    return (int)juce::jlimit (1.0, maxBarSamples, samples) + 1;
}

//==============================================================================
void StutterProcessor::parameterValueChanged (int index, float value)
{
    // Nothing of the grain is touched here; the bits collect until carryOutRequests takes them, so
    // several changes between two blocks lead to a single action of each kind.
    switch (index)
    {
    case enabledIndex:
        // Switching on cuts a grain at the write position and switching off brings the dry signal
        // back. Both send the read position to zero.
        if (liveParam.getPlainValue() != 0.0f)
            requests.fetch_or ((value == 1.0f ? startAtWritePosition : dryBack) | positionToZero);
        break;
    case grainPositionIndex:
        // The share is stored before its bit is set, so the audio thread cannot see the request
        // and still read the old share.
        requestedShare = std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : 0.0f;
        requests.fetch_or (startAtShare);
        break;
    case fadeLengthIndex:
        requests.fetch_or (rebuildWithoutFade);
        break;
    default:
        break;
    }
}

// Opening and closing the gate both ask for the dry signal. Under an open gate it is startGrain
// that turns the dry gain down again, once it has really moved the grain.
void StutterProcessor::setGate (bool on) noexcept
{
    gate = on;
    requests.fetch_or (dryBack);
}

void StutterProcessor::carryOutRequests() noexcept
{
    // The exchange takes and clears the bits in one step; a request arriving after it stays for
    // the next block.
    const auto r = requests.exchange (0);
    if (r == 0)
        return;
    // The dry signal comes back first, so that a grain start under the gate mutes it again.
    if ((r & dryBack) != 0)
        dryGain.setTargetValue (1.0f);
    const int barLength = barBuffer.getLength();
    // The modulo folds a share of 1 back to the start of the bar, since position 96000 of a 96000
    // sample bar would lie just past its end. The bar length must not be zero.
    if ((r & startAtShare) != 0)
        startGrain ((int)((float)barLength * requestedShare.load()) % barLength);
    if ((r & startAtWritePosition) != 0)
        startGrain (-1);
    // This has to follow the starts: rebuildGrain fades out the replaced grain from grainPosition,
    // and a position already at zero would make it skip that fade.
    if ((r & positionToZero) != 0)
        grainPosition = 0.0f;
    // Comes last so that it cuts from the start position the requests above have settled on.
    if ((r & rebuildWithoutFade) != 0)
        rebuildGrain (false);
}

// Moves the grain to a start snapped to the window grid and cuts it; a negative position stands
// for the current write position. It returns without any change if the grain is too short or the
// position lies inside the present one.
void StutterProcessor::startGrain (int position) noexcept
{
    const int barLength = barBuffer.getLength();
    const float g = getRelGrainLength();
    // Grains of 1/256 bar or less stay where they are: with a bar of 96000 samples, that is 375 or
    // fewer.
    if ((float)(barLength / 256) >= g)
        return;
    const int span = (int)(g * rateTarget);
    // At least 1, because the snapping below takes a modulo by it.
    const float w = juce::jmax (1.0f, getWinLength());

    if (position < 0)
        position = writePosition;
    // With a start of 24000 and a span of 12000, requests from 24000 to 36000 inclusive leave the
    // running grain alone.
    if (grainStart <= position && position <= grainStart + span)
        return;

    // Snaps down to the window cell, or up when the cell is nearly over. With cells of 12000,
    // position 30000 goes to 24000, but 34000 is 0.83 into its cell and goes to 36000. In a bar of
    // 96000, 95000 moves up to 96000 and wraps to 0.
    const int r = position % (int)w;
    position -= r;
    if ((float)r / w > snapForwardShare)
        position = (int)(w + (float)position) % barLength;

    grainStart = position;
    // Shows the snapped start, not the requested one, as a share of the bar: 24000 of 96000 is
    // 0.25.
    params[grainPositionIndex]->updateValue ((float)position / (float)barLength, false, 0.0);
    rebuildGrain (true);
    if (gate.load())
        dryGain.setTargetValue (0.0f);
}

// Cuts the grain anew from the bar at grainStart, with the current length and edge fades. While
// the effect is off nothing is cut and the old length stays. fadeOld hands the sounding grain to
// skipFader and restarts reading at zero; without it the read position is kept.
void StutterProcessor::rebuildGrain (bool fadeOld) noexcept
{
    if (!isEnabled())
        return;
    if (fadeOld && grainPosition != 0.0f)
    {
        // Must run before setLength and copyLooping below, which replace the samples this fade
        // starts from. A position of zero means there is no sounding grain to fade.
        skipFader.addFade (grainPosition, grainBuffer.get(), 1.0f, lastRate);
        grainPosition = 0.0f;
    }

    // The returned length counts from here on, as it can be smaller than the wanted one when the
    // storage is too small.
    const int length = grainBuffer.setLength (wantedGrainLength(), false);
    const float fadeValue = params[fadeLengthIndex]->getValue();
    const float share = std::isfinite (fadeValue) ? juce::jlimit (0.0f, 1.0f, fadeValue) : 0.0f;
    // Each edge fades for at least 1 ms and at most half the grain, so that the two fades cannot
    // overlap. At 48 kHz a grain of 4800 samples with share 0.5 fades over 1200, with share 0 over
    // 48; a grain of 60 is held to 30.
    const int fade = juce::jmin (
        length / 2, juce::jmax ((int)((float)length * 0.5f * share), (int)(getSampleRate() / 1000.0)));

    auto& grain = grainBuffer.get();
    const int barLength = barBuffer.getLength();
    grainStart = ((grainStart % barLength) + barLength) % barLength;
    // A grain running past the end of the bar continues at its beginning: start 90000 and length
    // 12001 in a bar of 96000 take 6000 samples from the end and 6001 from the front.
    copyLooping (grain, 0, length, barBuffer.get(), barLength, grainStart);
    if (fade > 0)
        for (int c = 0; c < 2; ++c)
        {
            auto* x = grain.getWritePointer (c);
            for (int i = 0; i < fade; ++i)
            {
                // With a fade of 4 the grain opens with 0, 0.25, 0.5, 0.75 and closes with 1,
                // 0.75, 0.5, 0.25, so the loop point joins a quiet last sample to a silent first
                // one.
                const float up = (float)i / (float)fade;
                x[i] *= up;
                x[length - fade + i] *= 1.0f - up;
            }
        }
}

void StutterProcessor::followBarLength() noexcept
{
    const auto position = sharedData->readPositionInfo();
    const double bar =
        gl::samplesPerBar (position.bpm, position.timeSigNumerator, sharedData->getSampleRate());
    const int wanted = (int)juce::jlimit (1.0, maxBarSamples, bar);
    barBuffer.reserve (wanted);
    // Compared with the length the storage can give, not the wanted one; otherwise a bar longer
    // than the storage would reset the state below in every block.
    if (barBuffer.getLength() == juce::jmin (wanted, barBuffer.getCapacity()))
        return;
    const int length = barBuffer.setLength (wanted, false);
    // This sets just a length, without a new cut. The length check in the next block finds a
    // mismatch with the wanted grain and cuts it from the new bar.
    grainBuffer.setLength (juce::jmax (1, length / 2), false);
    // The positions belong to the old lengths and would point outside the rings after a shorter
    // bar, so they are folded into the new ones.
    grainStart = grainStart % length;
    grainPosition = std::fmod (grainPosition, (float)grainBuffer.getLength());
    writePosition %= length;
    barOverview.clear();
}

// Empties whatever could bring a bad sample back: both rings, the fading tails, the resampler's
// memory and the level gain. The positions and the dry gain are kept, so playing goes on in place.
void StutterProcessor::clearState() noexcept
{
    barBuffer.get().clear();
    grainBuffer.get().clear();
    skipFader.ring.clear();
    skipFader.pending = 0;
    resampler.resetState();
    levelGain.setCurrentAndTargetValue (1.0f);
    barOverview.clear();
}

void StutterProcessor::processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer&) noexcept
{
    const int n = block.getNumSamples();
    const int channels = juce::jmin (2, block.getNumChannels());
    if (n <= 0 || channels == 0 || n > resamplerOutput.getNumSamples() || n > (int)rates.size())
        return;

    // Larger storage is taken over before anything reads a length or a pointer, so the lengths
    // hold for the steps that follow.
    barBuffer.adoptLarger();
    grainBuffer.adoptLarger();
    // Runs before the new rate target is known, so a grain started here is cut for the last
    // block's rate. If the rate has changed, the length check below cuts it again.
    carryOutRequests();

    // 1-2: the rate target, and a grain of another length is cut again with a fade.
    rateTarget = rateOfParameter();
    rateSmoother.setTargetValue (rateTarget);
    const int wantedGrain = wantedGrainLength();
    grainBuffer.reserve (wantedGrain);
    // The wanted length depends on the length parameter, the rate and the bar, so this one
    // comparison notices a change in any of them. Capping it at the capacity keeps a grain that
    // cannot grow further from being cut in every block.
    if (grainBuffer.getLength() != juce::jmin (wantedGrain, grainBuffer.getCapacity()))
        rebuildGrain (true);

    // 3-7: the input level, the bar and its recording.
    const float inputLevel = stereoLevel (block, n);
    followBarLength();
    const int barLength = barBuffer.getLength();
    const auto position = sharedData->readPositionInfo();
    const int beats = position.timeSigNumerator > 0 ? position.timeSigNumerator : 4;
    const double ppq = std::isfinite (position.ppqPosition) ? position.ppqPosition : 0.0;
    const float phase = (float)juce::jlimit (0.0, 1.0, std::fmod (ppq, (double)beats) / beats);
    // The position comes from the host rather than from a running count, so recording follows
    // jumps of the transport. At quarter 6 in 4 beats the phase is 0.5, sample 48000 of 96000. A
    // negative position is limited to the start of the bar.
    writePosition = (int)((float)barLength * phase);
    // The phase can be rounded up to 1 as a float, which gives a position just past the ring; such
    // a block is not recorded.
    if (writePosition < barLength)
    {
        auto& bar = barBuffer.get();
        // Recording goes on while the effect is off, so there is sound to cut when it is switched
        // on. It comes before the dry gain, so a muted dry signal is still recorded in full. A
        // mono input fills both channels.
        forEachRingSpan (writePosition, n, barLength,
                         [&] (int ringStart, int blockStart, int count)
                         {
                             for (int c = 0; c < 2; ++c)
                                 bar.copyFrom (c, ringStart, block, juce::jmin (c, channels - 1), blockStart,
                                               count);
                         });
        barOverview.refresh (bar, writePosition, n);
    }
    // Ready for the next block, where a start at the write position uses it before the host
    // position is read again.
    writePosition = (int)(((juce::int64)writePosition + n) % barLength);

    // 8: the dry signal.
    applySmoothedGain (dryGain, block, n);

    if (isEnabled())
    {
        // 10-12: the rates of the block and the input they read.
        const float fraction = std::fmod (grainPosition, 1.0f);
        double sum = 0.0;
        for (int k = 0; k < n; ++k)
        {
            // The sum of the rates is the number of stored samples this block moves through. 512
            // samples at rate 2 from fraction 0.5 move 1024 and need 1026 of input, one of them
            // spare.
            rates[(size_t)k] = rateSmoother.getNextValue();
            sum += rates[(size_t)k];
        }
        // Kept for rebuildGrain, so that a replaced grain fades out at the pitch it last had.
        lastRate = rates[(size_t)(n - 1)];
        const int inputLength =
            juce::jlimit (1, resamplerInput.getNumSamples(), (int)(std::ceil (fraction + sum) + 1.0));
        auto input = viewOf (resamplerInput, inputLength);
        input.clear();

        // 13: the grain loops, or it ends in this block and the next one is cut further on.
        const float move = params[grainMoveIndex]->getPlainValue();
        const int grainLength = grainBuffer.getLength();
        double nextPosition = std::fmod (sum + grainPosition, (double)grainLength);
        // Without a move, or with the grain's end still ahead, the copy wraps in the same grain:
        // from position 4700 in 4801 samples, moving 512 leads to 411.
        if (!std::isfinite (move) || move == 0.0f || grainPosition + sum < grainLength)
        {
            copyLooping (input, 0, inputLength, grainBuffer.get(), grainLength, (int)grainPosition);
        }
        else
        {
            // What is left of the old grain comes first, 101 samples in that example; the
            // remainder of the input is read from the newly cut grain.
            const int head = juce::jlimit (0, inputLength, (int)((float)grainLength - grainPosition));
            if (head > 0)
                copyLooping (input, 0, head, grainBuffer.get(), grainLength, (int)grainPosition);
            if (params[grainMoveIndex]->getUnits() == "meas")
            {
                // With the grain length in measures, a move of 1 at 0.125 measures in a bar of
                // 96000 steps 12000 samples, to the point where a grain at rate 1 ended. Negative
                // moves step back through the bar, and the modulo below turns -6000 into 90000.
                const float step = juce::jlimit (-moveRange, moveRange, move) *
                                   params[grainLengthIndex]->getPlainValue() * (float)barLength;
                const auto moved =
                    (juce::int64)grainStart + (juce::int64) (std::isfinite (step) ? step : 0.0f);
                grainStart = (int)(((moved % barLength) + barLength) % barLength);
            }
            // Set to zero before the rebuild so that no tail is added: the old grain has been read
            // to its end and its edge is already faded.
            grainPosition = 0.0f;
            rebuildGrain (true);
            copyLooping (input, head, inputLength - head, grainBuffer.get(), grainBuffer.getLength(), 0);
            // The new grain has been read from its start since the head's end.
            nextPosition =
                std::fmod (juce::jmax (0.0, fraction + sum - head), (double)grainBuffer.getLength());
        }

        // 14-16: the resampled grain over or into the block.
        auto output = viewOf (resamplerOutput, n);
        output.clear();
        // The whole part of the position went into the copy above, and the fraction tells the
        // resampler where between two samples to begin, so the pitch runs on smoothly from block
        // to block.
        resampler.resample_Using_Freq_Array (&input, output, 0, rates.data(), n, fraction);
        grainPosition = (float)nextPosition;
        // An open gate puts the grain in place of the dry signal; otherwise it is added to it.
        const bool replace = gate.load() || block.hasBeenCleared();
        for (int c = 0; c < channels; ++c)
            gl::addGainRamp (block.getWritePointer (c), output.getReadPointer (c), n, 1.0f, 1.0f, replace);
    }

    // 17-19: fading tails, the level match and the level gain.
    skipFader.processFades (block);
    if (dynamics.load())
    {
        // Measured after the grain and the tails are in, so the gain brings the sum back to the
        // input's level: 0.3 in and 0.6 out give 0.5. A silent output keeps the last target and
        // avoids a division by zero.
        const float outputLevel = stereoLevel (block, n);
        if (outputLevel > 0.0f && std::isfinite (outputLevel) && std::isfinite (inputLevel))
            levelGain.setTargetValue (juce::jmin (maxLevelGain, inputLevel / outputLevel));
    }
    applySmoothedGain (levelGain, block, n);

    for (int c = 0; c < block.getNumChannels(); ++c)
        if (!gl::allFinite (block.getReadPointer (c), n))
        {
            // One bad sample held in a ring would return with each loop, so the block is silenced
            // and the stored sound dropped along with it.
            block.clear();
            clearState();
            break;
        }

    // Copies for display. They are stored one by one without ordering, so a reader may see values
    // from two neighbouring blocks together.
    shownGrainStart.store (grainStart, std::memory_order_relaxed);
    shownWritePosition.store (writePosition, std::memory_order_relaxed);
    shownGrainLength.store (grainBuffer.getLength(), std::memory_order_relaxed);
    shownBarLength.store (barLength, std::memory_order_relaxed);
    shownGrainPosition.store (grainPosition, std::memory_order_relaxed);
    shownRateTarget.store (rateTarget, std::memory_order_relaxed);
    shownRelGrainLength.store (getRelGrainLength(), std::memory_order_relaxed);
    shownWinLength.store (getWinLength(), std::memory_order_relaxed);
}

//==============================================================================
void StutterProcessor::prepareToPlay_internal (double sampleRate, int maximumBlockSize)
{
    setPlayConfigDetails (2, 2, sampleRate, maximumBlockSize);
    preparedBlockSize = juce::jmax (1, maximumBlockSize);
    resampler.prepareToPlay ((int)sampleRate);

    skipFader.fadeLength = juce::jmax (1, (int)(sampleRate * skipFadeSeconds));
    // The ring has to hold at least one fade beyond a block; at 48 kHz the fade is 2400 samples
    // and the ring 24000, unless the block is larger than that leaves room for.
    skipFader.ring.setSize (
        2, juce::jmax (fadeRingLengths * skipFader.fadeLength, skipFader.fadeLength + preparedBlockSize));
    skipFader.ring.clear();
    skipFader.position = 0;
    skipFader.pending = 0;

    const auto position = sharedData->readPositionInfo();
    const int bar = (int)juce::jlimit (
        1.0, maxBarSamples,
        gl::samplesPerBar (position.bpm, position.timeSigNumerator, sharedData->getSampleRate()));
    barBuffer.maxCapacity = (int)(maxBarSeconds * juce::jmax (1.0, sampleRate));
    // Room for two seconds, or for the current bar if that is longer, but no more than the cap, so
    // that a moderate tempo change fits without new storage.
    const int barCapacity = juce::jmin (barBuffer.maxCapacity, juce::jmax (bar, (int)(2.0 * sampleRate)));
    barBuffer.allocate (barCapacity, bar);
    // Half a bar at the top rate, plus the samples one block reads.
    grainBuffer.maxCapacity = 2 * barBuffer.maxCapacity + preparedBlockSize;
    grainBuffer.allocate (2 * barCapacity + preparedBlockSize, juce::jmax (1, barBuffer.getLength() / 2));
    resamplerInput.setSize (2, (int)std::ceil (maxRate) * preparedBlockSize + 4);
    resamplerInput.clear();
    // This size and that of rates are the limits processBlock_internal checks a block against, so
    // they must grow together with resamplerInput.
    resamplerOutput.setSize (2, preparedBlockSize);
    resamplerOutput.clear();
    rates.assign ((size_t)preparedBlockSize, 1.0f);
    writePosition = grainStart = 0;
    grainPosition = 0.0f;
    lastRate = 1.0f;
    barOverview.clear();

    // 480 steps at 48 kHz. Resetting a smoother also ends a ramp in progress by jumping to its
    // target.
    const int rampSteps = (int)std::floor (rateRampSeconds * sampleRate);
    rateSmoother.reset (rampSteps);
    dryGain.reset (rampSteps);
    levelGain.reset ((int)std::floor (levelRampSeconds * sampleRate));
}

juce::Component* StutterProcessor::createNativeUI()
{
    return new StutterUI (this);
}

// Takes nothing from the tree; it opens the active range of the move parameter to its full range.
void StutterProcessor::loadScene (juce::ValueTree)
{
    if (auto* v = params[grainMoveIndex]->getParamObject())
    {
        auto& set = v->getActiveSet();
        set.currentRange.start = set.fullRange.start;
        set.currentRange.end = set.fullRange.end;
    }
}
