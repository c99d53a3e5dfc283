/*
 * Turns tempo, transport and parameter values into a block of two-channel modulation signal. For a
 * block, processInternal refreshes the phase steps through calculateAngleDelta, aligns the phase
 * when playback starts, has the wave generator render mono values, pans them into outputBuffer and
 * scales them by the amplitude; processBlock_internal then copies the result out. Parameter
 * changes are written into the wave generator's fields as they arrive, except the amplitude, which
 * is read at the end of a block. Gains, amplitude, tempo and transport state carry over from one
 * block to the next, so processInternal has to run once per block.
 */
#include "modulation_processors/WaveGenProcessor.h"

#include "modulation_processors/LFOUI.h"

#include "core/ParameterRow.h"
#include "realtime/Decibels.h"

#include <cmath>

namespace
{

/** The parameters, in ParameterIndex order: name, units, range, skew, centre, default
    position, initial value, whole numbers. */
const ParameterSpec parameterTable[] = {
    {"Freq", "Hz", 0.1f, 10.0f, 0.5f, {}, 0.5f, 1.0f, false},
    {"Amp", "%", 0.0f, 100.0f, 1.0f, {}, 1.0f, 100.0f, false},
    {"Warp", "%", -100.0f, 100.0f, 1.0f, {}, 0.5f, 0.0f, false},
    {"Phase", "\xc2\xb0", -180.0f, 180.0f, 1.0f, {}, 0.5f, 0.0f, true},
    {"Tone", "", 0.0f, 24.0f, 1.0f, {}, 0.0f, 0.0f, true},
    {"Depth", "", 4.0f, 128.0f, 0.5f, {}, 0.5f, 4.0f, true},
    {"Pitch Offset", "semis", -24.0f, 24.0f, 1.0f, {}, 0.5f, 0.0f, true},
};

/** Cycle length in measures at mid travel of the beat range 1/64 .. 2. */
constexpr float beatSkew = 0.4915240705f;
} // namespace

WaveGenProcessor::WaveGenProcessor() : InternalPlugin (stereoInOut())
{
    pluginType = lfoType;

    enabledParam.setPlainValue (1.0f);

    outputBuffer.clear();
    waveGenerator.blepMode = WaveGenerator::mixHere;
    // Capacity taken here keeps the resize in processInternal from allocating for blocks up to
    // this length.
    waveGenerator.values.reserve ((size_t)initialBlockSize);
    MinBlepGenerator::buildBlep();

    // Later code fetches parameters by ParameterIndex, so the table's order and the enum must
    // change together.
    for (const auto& s : parameterTable)
        addParam (new MidiParam (s));

    // The skew puts half a measure at mid travel: 0.5^(1/0.4915) is about 0.244, and 0.244 * 1.984
    // + 0.0156 gives 0.5.
    juce::NormalisableRange<float> measures (0.015625f, 2.0f);
    measures.skew = beatSkew;
    params[freqIndex]->setQProps (Beat, measures, 0, false);

    waveGenerator.setWaveType (WaveGenerator::sine);

    initParams();
    lastBpm = 0.0;
    lastAmp = 0.0;
}

WaveGenProcessor::~WaveGenProcessor() = default;

//==============================================================================
void WaveGenProcessor::prepareToPlay_internal (double rate, int maximumBlockSize)
{
    outputBuffer.setSize (2, juce::jmax (1, maximumBlockSize));
    outputBuffer.clear();
    setPlayConfigDetails (2, 2, rate, maximumBlockSize);
    waveGenerator.prepare (rate, juce::jmax (maximumBlockSize, initialBlockSize));
}

void WaveGenProcessor::processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer&) noexcept
{
    const int n = block.getNumSamples();
    if (n <= 0)
        return;

    processInternal (n);

    // The copy replaces the block's input; channels beyond the second keep theirs.
    const int channels = juce::jmin (block.getNumChannels(), 2);
    for (int c = 0; c < channels; ++c)
        block.copyFrom (c, 0, outputBuffer, c, 0, n);
}

void WaveGenProcessor::processInternal (int n) noexcept
{
    if (n <= 0)
        return;

    auto& wg = waveGenerator;
    calculateAngleDelta();

    const auto position = sharedData->readPositionInfo();
    if (position.bpm != lastBpm)
    {
        calculateAngleDelta();
        lastBpm = position.bpm;
    }
    // The phase is aligned on the change from stopped to playing; a position jump during playback
    // leaves it running on.
    if (position.isPlaying != wasPlaying)
    {
        if (position.isPlaying)
            syncToPlayCurrentPosition (position);
        wasPlaying = position.isPlaying;
    }

    // Cleared at once, so nothing is kept: within the allocation nothing is reallocated.
    if (outputRead)
    {
        if (outputBuffer.getNumSamples() != n)
            outputBuffer.setSize (2, n, false, true, true);
        // Clearing also sets the buffer's cleared flag, which tells the amplitude step below
        // whether anything was mixed in.
        outputBuffer.clear();
    }

    // The previous gains count too: when the volume drops to 0, one more block is rendered so that
    // the ramp can end at 0. A step above pi would be more than half a cycle per sample, so such a
    // wave is not rendered.
    const bool silent = wg.volume == 0.0 && wg.gainLeft == 0.0 && wg.gainRight == 0.0;
    if (!(wg.effectiveDelta > juce::MathConstants<double>::pi || wg.angleDelta == 0.0 || silent))
    {
        if (wg.blepMode == WaveGenerator::mixHere)
        {
            // The phase step is turned back into Hz, then into a share of half the sample rate
            // times the depth: 10 Hz at 48000 with depth 4 gives about 0.0017.
            const double f = wg.effectiveDelta * wg.sampleRate / juce::MathConstants<double>::twoPi;
            const auto scale = (float)(2.0 * f / wg.sampleRate * wg.blepOvertoneDepth);
            wg.blepGenerator.blepScale = juce::jlimit (0.0001f, 1.0f, scale);
        }

        // The cheap advance is tried when nobody reads the output or the values; if it returns
        // false, the block is rendered in full.
        if (outputRead || valuesRead || !wg.advanceBlock (n))
        {
            wg.values.resize ((size_t)n, 0.0f);
            wg.renderBlock (n);

            if (wg.blepMode == WaveGenerator::mixHere)
                wg.blepGenerator.processBlock (wg.values.data(), n);

            constexpr int decimation = WaveGenerator::displayDecimation;
            const int c = wg.displayCounter;
            if (n - c >= decimation)
            {
                // The display gets one value per decimation step, starting at the carried counter.
                // The indices stay below n because c + count * decimation is at most n.
                const int count = (n - c) / decimation;
                for (int k = 0; k < count; ++k)
                    wg.displayQueue.push (wg.values[(size_t)(c % decimation + k * decimation)]);
            }
            wg.displayCounter = (c + n) % decimation;
        }

        // Keeping the pan off 0 and 1 bounds the division by the share in gainFor.
        const auto p = juce::jlimit (0.01f, 0.99f, (float)wg.pan);
        wg.pan = p;
        const auto gainFor = [&wg] (double share)
        {
            // A share of 0.5 gives 3 - 6 = -3 dB, 0.99 gives about -0.03 dB, and 0.01 gives -297
            // dB, which is practically silent.
            const double db = 3.0 - 3.0 / share;
            return gl::decibelsToGain (db) * wg.volume;
        };
        const double newRight = gainFor ((double)p);
        const double newLeft = gainFor (1.0 - (double)p);
        const double sign = wg.stereo ? -1.0 : 1.0;

        if (outputRead)
        {
            // The ramp starts at the gain the last block ended on, so pan and volume changes make
            // no step. In stereo mode the right channel is inverted.
            outputBuffer.addFromWithRamp (1, 0, wg.values.data(), n, (float)(sign * wg.gainRight),
                                          (float)(sign * newRight));
            outputBuffer.addFromWithRamp (0, 0, wg.values.data(), n, (float)wg.gainLeft, (float)newLeft);
        }
        // Stored even when the output is not read, because the silence test and the next ramp
        // start from these.
        wg.gainRight = newRight;
        wg.gainLeft = newLeft;
    }

    // Amplitude, ramped from the last block's.
    const auto* amp = params.getUnchecked (ampIndex);
    const float v = amp->getPlainValue();
    double a = 0.0;
    if (amp->getUnits() == "dB")
        a = gl::decibelsToGain (v);
    else
        a = amp->convertTo0to1 (v);
    // The table's "%" amplitude maps 50 to 0.5. In dB, values above 0 are cut to a gain of 1.
    a = juce::jlimit (0.0, 1.0, a);

    if (outputRead && !outputBuffer.hasBeenCleared())
        outputBuffer.applyGainRamp (0, n, (float)lastAmp, (float)a);
    lastAmp = a;
}

void WaveGenProcessor::calculateAngleDelta()
{
    const double rate = sharedData->getSampleRate();
    // Without a rate or a play head the previous phase steps stay in force.
    if (rate == 0.0 || getPlayHead() == nullptr)
        return;

    const auto* freq = params.getUnchecked (freqIndex);
    const auto* o = freq->getParamObject();
    const auto& units = freq->getUnits();
    const double v = freq->getPlainValue();

    const auto position = sharedData->readPositionInfo();
    const double tempo = position.bpm == 0.0 ? 120.0 : position.bpm;
    const double beats = position.timeSigNumerator == 0 ? 4.0 : (double)position.timeSigNumerator;

    double f = 0.0;
    // At 120 bpm in 4/4 a measure lasts 2 s, so 0.5 measures gives 120 / 240 / 0.5 = 1 Hz. The
    // lower limit also keeps a length of 0 out of the division.
    if (units == "meas")
        f = (o == nullptr || v < slowestFrequency) ? slowestFrequency : tempo / (60.0 * beats) / v;
    else if (units == "Hz")
        f = v;
    else if (units == "semis")
    {
        double note = 60.0;
        if (o == nullptr)
            f = 261.6;
        else
        {
            const auto& range = o->getActiveSet().currentRange;
            // Whole notes: a note read back through its normalised position can land a hair
            // below itself (51.9999962 for 52), which must not drop it a semitone.
            constexpr double roundOff = 1.0e-3;
            // A range that starts above 0 or ends above 24 holds note numbers; otherwise the value
            // is an offset from note 60. In a range of -24 to 24, -12 gives note 48, about 130.8
            // Hz.
            note = (range.start > 0.0f || range.end > 24.0f) ? std::trunc (v + roundOff)
                                                             : std::trunc (60.0 + v + roundOff);
            f = 440.0 * std::pow (2.0, (note - 69.0) / 12.0);
        }
    }
    else if (units == "sec" || units == "ms")
    {
        // A cycle length in seconds or milliseconds.
        const double seconds = units == "ms" ? v / 1000.0 : v;
        f = seconds > 0.0 ? 1.0 / seconds : std::nan ("");
    }
    else
    {
        // The units are repaired on the message thread; until then this block runs at the rate of
        // 0.5 measures, the value the repair sets.
        unitsRepair.carry (1u);
        f = 2.0 * tempo / (60.0 * beats);
    }

    // A cycle length of 0 or less arrives here as NaN and leaves the generator's frequency
    // unchanged.
    if (std::isnan (f))
        return;
    waveGenerator.setFrequency (f, rate);
}

void WaveGenProcessor::UnitsRepair::handleCarriedWork (juce::uint32)
{
    // The units are checked again because they may have become known between the request and this
    // call.
    auto* freq = owner.params.getUnchecked (freqIndex);
    const auto& units = freq->getUnits();
    if (units == "meas" || units == "Hz" || units == "semis" || units == "sec" || units == "ms")
        return;

    freq->setUnits ("meas");
    freq->updateValue (0.5f, true, 0.0);
}

void WaveGenProcessor::syncToPlayCurrentPosition (juce::AudioPlayHead::CurrentPositionInfo position) noexcept
{
    if (!position.isPlaying || params.getUnchecked (freqIndex)->getUnits() != "meas")
        return;

    auto& wg = waveGenerator;
    const double beats = position.timeSigNumerator == 0 ? 4.0 : (double)position.timeSigNumerator;
    const double tempo = position.bpm == 0.0 ? 120.0 : position.bpm;
    // Quarter note 6 in 4/4 is 2 beats into its bar, so 0.5. A negative position before the start
    // is held at 0.
    const double inBar = juce::jlimit (0.0, 1.0, std::fmod (position.ppqPosition, beats) / beats);
    const double samplesPerBar = beats * 60.0 * sharedData->getSampleRate() / tempo;

    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    // The phase a wave started at the bar line would have by now: with a cycle of one measure,
    // half a bar gives pi plus the phase offset.
    const double target = std::fmod (inBar * samplesPerBar * wg.angleDelta + wg.phaseAngleTarget, twoPi);
    const double current = std::fmod (wg.angle, twoPi);
    // The phase can move forward but not back, so a target behind the current angle is reached
    // through the next cycle.
    double d = target - current;
    if (d < 0.0)
        d += twoPi;

    if (!(wg.masterDelta > 0.0))
        return;
    // The cap applies before the conversion to int; a slow wave that needs more steps stops short
    // of the target.
    wg.moveAngleForward ((int)std::trunc (juce::jmin (d / wg.masterDelta, maxSyncAdvance)));
}

//==============================================================================
void WaveGenProcessor::parameterValueChanged (int index, float)
{
    if (getPlayHead() == nullptr)
        return;

    auto& wg = waveGenerator;
    const auto* changed = params[index];
    // An index outside the list yields null and then a value of 0, which the switch's default
    // ignores.
    const double v = changed != nullptr ? changed->getPlainValue() : 0.0;
    switch (index)
    {
    case freqIndex:
        calculateAngleDelta();
        break;
    case warpIndex:
        wg.skew = v / 100.0;
        break;
    case phaseIndex:
        wg.setPhaseAngleTarget ((float)(v / 180.0 * juce::MathConstants<double>::pi));
        break;
    case toneIndex:
        wg.hardSync = true;
        // Tone is added in semitones to the pitch offset already set: 12 with an offset ratio of 2
        // gives 4.
        wg.toneRatio = std::pow (2.0, (12.0 * std::log2 (wg.masterPitchOffset) + v) / 12.0);
        calculateAngleDelta();
        break;
    case depthIndex:
        wg.blepOvertoneDepth = v;
        break;
    case pitchOffsetIndex:
        // Takes the old pitch offset out of the ratio and puts the new one in, so it must run
        // before masterPitchOffset is overwritten. With a ratio of 2, an old offset of 1 and v =
        // 12, the ratio becomes 4.
        wg.toneRatio = std::pow (
            2.0, (12.0 * std::log2 (wg.toneRatio) - 12.0 * std::log2 (wg.masterPitchOffset) + v) / 12.0);
        wg.masterPitchOffset = std::pow (2.0, v / 12.0);
        break;
    // Amplitude needs no work here, since processInternal reads it afresh.
    default:
        break;
    }

    changeNotice.send();
}

juce::AudioProcessorEditor* WaveGenProcessor::createEditor()
{
    return new LFOUI (*this);
}

juce::Component* WaveGenProcessor::createNativeUI()
{
    return new LFOUI (*this);
}

void WaveGenProcessor::loadScene (juce::ValueTree tree)
{
    auto child = tree.getChildWithName ("WaveGenProcessor");
    if (!child.isValid())
    {
        child = juce::ValueTree ("WaveGenProcessor");
        // A ValueTree is a handle to shared data, so the child also appears in the caller's tree
        // although tree is passed by value.
        tree.appendChild (child, nullptr);
    }
    waveGenerator.loadScene (child);
    sendChangeMessage();
}

void WaveGenProcessor::saveScene (juce::ValueTree tree)
{
    auto child = tree.getChildWithName ("WaveGenProcessor");
    if (!child.isValid())
    {
        child = juce::ValueTree ("WaveGenProcessor");
        tree.appendChild (child, nullptr);
    }
    waveGenerator.saveScene (child);
}
