/*
 * Mixes two panned, filtered echoes of the input onto the input itself. For a block,
 * processBlock_internal refreshes the delay times if tempo or metre moved, copies the untouched
 * input into both rings, scales the block by the dry gain, then has processLine add one line after
 * the other. The times arrive as atomics written by recalculateDelayTimes, which parameter changes
 * and preparation also call. Gains are read once per block and ramped from where the previous
 * block left them. Parameters are looked up by index, so the constructor must add them in the
 * order of the header's enums.
 */
#include "effects/DelayProcessor.h"

#include "effects/DelayUI.h"
#include "realtime/BlockLevels.h"
#include "realtime/CircularBufferCopy.h"
#include "realtime/Decibels.h"
#include "realtime/GainRamp.h"

#include <cmath>
#include <cstring>

const ParameterSpec DelayProcessor::wetSpec{"Wet", "dB", -80.0f, 0.0f, 3.0f, {}, 0.7f, 0.0f};
const ParameterSpec DelayProcessor::drySpec{"Dry", "dB", -80.0f, 0.0f, 3.0f, {}, 1.0f, 0.0f};

namespace
{
/** Line parameters with a value of their own; the name is the prefix of the line number. */
const ParameterSpec gainRow{"Gain ", "dB", -80.0f, 0.0f, 1.0f, -12.0f, {}, -10.0f};
const ParameterSpec feedbackRow{"Feedback ", "%", 0.0f, 100.0f, 1.0f, {}, 0.0f, 0.5f};
// Time and Offset both need a default position here, because the constructor dereferences it for
// these two rows without a check.
const ParameterSpec timeRow{"Time ", "meas", 1.0f / 64.0f, 1.0f, 0.4f, {}, 0.25f};
const ParameterSpec offsetRow{"Offset ", "meas", 0.0f, 1.0f, 1.0f, {}, 0.0f, 0.0f};
const ParameterSpec panRow{"Pan ", "%", -100.0f, 100.0f, 1.0f, {}, 0.5f, 0.0f};

/** The level whose position "Gain n" reports as its default. */
constexpr float gainDefaultDecibels = -6.0f;
/** Ring and line-output lengths before the first preparation. */
constexpr int initialRingSamples = 10240, initialBlockSize = 512;
/** Samples for which a line filter's glide holds each design (redesigning at every sample cost more than the
 * rest of the line). */
constexpr int glideDesignPeriod = 32;
/** MIDI bytes reserved for a filter's copy of a block's events. */
constexpr int filterMidiBytes = 2048;
/** Initial settings of the line filters and the line times (in measures). */
constexpr float sweep1 = 3000.0f, sweep2 = 18000.0f, res1 = 0.5f, res2Position = 0.2f;
constexpr float time1 = 0.5f, time2 = 0.25f;
/** The beat division the time parameters are quantised to. */
constexpr auto timeDivision = BeatQuantizations::common;

/** position, truncated, wrapped into a ring of length samples (never negative). */
int ringIndex (double position, int length) noexcept
{
    // The cast binds before the remainder, so 12.9 in a ring of 10 gives 2. A remainder keeps the
    // sign of its dividend: -3.7 becomes -3 and needs the ring length added to land on 7.
    auto i = (juce::int64)position % length;
    if (i < 0)
        i += length;
    return (int)i;
}

/** Adds n samples of each channel of ring from readPos on (wrapping at its end) into dest,
    times the ramp g0 .. g1. */
void addFromRing (juce::AudioBuffer<float>& dest, const juce::AudioBuffer<float>& ring, int readPos, int n,
                  float g0, float g1) noexcept
{
    // n must be above 0, since it divides the ramp, and no larger than the ring, since one wrap is
    // handled. With a ring of 1000, readPos 800 and n 512, first is 200 and the other 312 samples
    // come from the ring's start. A ramp from 0 to 1 is then split at 200 / 512, about 0.39, so it
    // continues across the wrap without a step.
    const int first = juce::jmin (n, ring.getNumSamples() - readPos);
    const float middle = g0 + (float)first * (g1 - g0) / (float)n;
    for (int c = 0; c < juce::jmin (dest.getNumChannels(), ring.getNumChannels()); ++c)
    {
        auto* d = dest.getWritePointer (c);
        gl::addGainRamp (d, ring.getReadPointer (c, readPos), first, g0, middle, false);
        if (first < n)
            gl::addGainRamp (d + first, ring.getReadPointer (c), n - first, middle, g1, false);
    }
}

/** Adds n samples of each channel of source into ring from writePos on (wrapping at its end),
    times the ramp g0 .. g1. */
void addIntoRing (juce::AudioBuffer<float>& ring, int writePos, const juce::AudioBuffer<float>& source, int n,
                  float g0, float g1) noexcept
{
    // Same split as in addFromRing, but here the ring is the side that wraps and source is read
    // straight through.
    const int first = juce::jmin (n, ring.getNumSamples() - writePos);
    const float middle = g0 + (float)first * (g1 - g0) / (float)n;
    for (int c = 0; c < juce::jmin (source.getNumChannels(), ring.getNumChannels()); ++c)
    {
        const auto* s = source.getReadPointer (c);
        gl::addGainRamp (ring.getWritePointer (c, writePos), s, first, g0, middle, false);
        if (first < n)
            gl::addGainRamp (ring.getWritePointer (c), s + first, n - first, middle, g1, false);
    }
}

/** The four steady pans of a line in one pass: dest0 gets s0 * g0 added, then s1 * g0, and dest1
    the same with g1, each rounded as the vector operations of gl::addGainRamp round them. */
void addSteadyPans (float* dest0, float* dest1, const float* s0, const float* s1, int n, float g0,
                    float g1) noexcept
{
    // A GCC and Clang vector of four floats. Going through memcpy lets the buffers start at any
    // float address, which a direct Quad access would not allow.
    typedef float Quad __attribute__ ((vector_size (16)));
    const auto load = [] (const float* p)
    {
        Quad q;
        std::memcpy (&q, p, sizeof (q));
        return q;
    };
    int k = 0;
    for (; k + 4 <= n; k += 4)
    {
        const Quad a = load (s0 + k), b = load (s1 + k);
        Quad l = load (dest0 + k), r = load (dest1 + k);
        // Two additions in turn rather than l + (a + b) * g0, because the rounding of a float sum
        // depends on its order.
        l = l + a * g0;
        l = l + b * g0;
        r = r + a * g1;
        r = r + b * g1;
        std::memcpy (dest0 + k, &l, sizeof (l));
        std::memcpy (dest1 + k, &r, sizeof (r));
    }
    // Takes the last n % 4 samples with the same order of operations; n = 10 leaves samples 8 and
    // 9.
    for (; k < n; ++k)
    {
        dest0[k] = (dest0[k] + s0[k] * g0) + s1[k] * g0;
        dest1[k] = (dest1[k] + s0[k] * g1) + s1[k] * g1;
    }
}

/** The line's signal, n samples on its own two channels. */
juce::AudioBuffer<float> viewOf (juce::AudioBuffer<float>& lineOutput, int n) noexcept
{
    // The returned buffer refers to lineOutput's samples and owns none, so writing to it fills
    // lineOutput. n must not exceed lineOutput's length, which processBlock_internal checks
    // beforehand.
    return juce::AudioBuffer<float> (lineOutput.getArrayOfWritePointers(), lineOutput.getNumChannels(), n);
}

/** Sets p to the plain value x unless it holds exactly x. */
void setUnlessEqual (MidiParam& p, float x)
{
    if (p.getPlainValue() != x)
        p.setPlainValue (x);
}
} // namespace

juce::int64 DelayProcessor::wallClockMs() noexcept
{
    return juce::Time::currentTimeMillis();
}

DelayProcessor::DelayLine::DelayLine()
{
    filter.enabledParam.setPlainValue (1.0f);
    // The LFO moves the band at every block, so the filter is always gliding.
    filter.setGlideDesignPeriod (glideDesignPeriod);
    // Only the line's chart reads its spectrum.
    filter.fftProcessor.setFedOnlyWhileViewed (true);
    filter.createFilter (1, 4);
    // These sizes already meet the checks of processBlock_internal for blocks of up to 512
    // samples: 2 * 512 + 2 = 1026 fits into 10240.
    delayBuffer.setSize (2, initialRingSamples);
    delayBuffer.clear();
    lineOutput.setSize (2, initialBlockSize);
    lineOutput.clear();
    filterMidi.ensureSize (filterMidiBytes);
}

DelayProcessor::DelayProcessor() : InternalPlugin (stereoInOut())
{
    pluginType = delayType;
    autoLoadDefaultProgram = false;
    if (enabledParam.getPlainValue() != 1.0f)
        enabledParam.setPlainValue (1.0f);
    lastBlockTimeMs = clock();
    mixParam.updateValue (1.0f, true, 0.0);

    addParam (new MidiParam (enabledParam));
    addParam (new MidiParam (wetSpec));
    addParam (new MidiParam (drySpec));

    for (int line = 0; line < numLines; ++line)
    {
        auto* l = delayLines.add (new DelayLine());
        const juce::String number (line + 1);
        // row is a copy, so giving it the numbered name leaves the shared table row with its bare
        // prefix.
        auto addOwn = [&] (ParameterSpec row)
        {
            const auto name = juce::String (row.name) + number;
            row.name = name.toRawUTF8();
            return addParam (new MidiParam (row));
        };
        // The new parameter is built on the filter's own control, so these values are restored
        // with the filter's state in loadScene.
        auto addLink = [&] (const char* prefix, int filterIndex)
        {
            const auto name = prefix + number;
            auto* p = addParam (new MidiParam (name, *l->filter.getControlParameter (filterIndex)));
            p->setName (name);
            return p;
        };

        auto gain = gainRow;
        gain.defaultPosition = gainRow.range().convertTo0to1 (gainDefaultDecibels);
        addOwn (gain);
        addOwn (feedbackRow);
        for (const auto* row : {&timeRow, &offsetRow})
        {
            auto* p = addOwn (*row);
            p->setQProps (Beat, juce::NormalisableRange<float> (0.0f, 1.0f), 0, true);
            if (auto* v = p->getParamObject())
            {
                v->setBeatQuant (timeDivision);
                v->getActiveSet().defaultValue = *row->defaultPosition;
            }
            // Puts both at their default position. For Time this is provisional, as the end of the
            // constructor sets 0.5 and 0.25 measures.
            p->updateValue (*row->defaultPosition, true, 0.0);
        }
        addOwn (panRow);
        addLink ("Sweep ", AutoFilterProcessor::freqIndex);
        auto* res = addLink ("Res ", AutoFilterProcessor::resIndex);
        // Res 1 is given as a plain value but Res 2 as a position within the range, hence the two
        // different calls.
        if (line == 0)
            setUnlessEqual (*res, res1);
        else
            res->updateValue (res2Position, true, 0.0);
        addLink ("LFO F ", AutoFilterProcessor::lfoFreqIndex);
        addLink ("LFO Amt ", AutoFilterProcessor::lfoAmpIndex);
    }
    applyLinkRanges();

    // Done after the loop, once both lines' parameters exist: Sweep 2, for example, is at 3 + 9 +
    // 5 = 17.
    setUnlessEqual (*params[lineParameter (0, sweepParameter)], sweep1);
    setUnlessEqual (*params[lineParameter (0, timeParameter)], time1);
    setUnlessEqual (*params[lineParameter (1, sweepParameter)], sweep2);
    setUnlessEqual (*params[lineParameter (1, timeParameter)], time2);
    initParams();
}

DelayProcessor::~DelayProcessor() = default;

void DelayProcessor::applyLinkRanges()
{
    for (int line = 0; line < numLines; ++line)
    {
        params[lineParameter (line, sweepParameter)]->setUnits ("Hz");
        auto* lfoFreq = params[lineParameter (line, lfoFreqParameter)];
        lfoFreq->setUnits ("meas");
        lfoFreq->setRange (1.0f / 64.0f, 2.0f);
    }
}

//==============================================================================
double DelayProcessor::gainOf (int index) const noexcept
{
    const auto* p = params[index];
    if (p == nullptr || p->getParamObject() == nullptr)
        return 1.0;
    // -6 dB gives about 0.5, and the -80 dB floor of the ranges gives 0.0001, not 0. A missing
    // parameter counts as unity, a NaN or infinite level as silence.
    const double decibels = p->getPlainValue();
    return std::isfinite (decibels) ? gl::decibelsToGain (decibels) : 0.0;
}

// Converts the value to milliseconds according to its unit, then to samples. previous comes back
// when the parameter or the device rate is missing, or the result is negative or not finite, so a
// stored time survives an unusable reading.
double DelayProcessor::samplesOf (int index, double previous) const noexcept
{
    const auto* p = params[index];
    const double rate = sharedData->getSampleRate();
    if (p == nullptr || !(rate > 0.0))
        return previous;
    const double v = p->getPlainValue();
    const auto& units = p->getUnits();
    double ms = v;
    if (units == "meas")
    {
        const auto position = sharedData->readPositionInfo();
        // bpm / barMinutes is measures per second. At 120 bpm with numerator 4 that is 120 / 240 =
        // 0.5, so 0.25 measures last 500 ms, or 24000 samples at 48 kHz. A tempo or numerator of 0
        // falls back to 120 bpm and four beats.
        const double bpm = position.bpm != 0.0 ? position.bpm : 120.0;
        const double barMinutes = position.timeSigNumerator != 0 ? position.timeSigNumerator * 60.0 : 240.0;
        ms = v / (bpm / barMinutes) * 1000.0;
    }
    else if (units == "Hz")
    {
        if (!(v > 0.0))
            return previous;
        ms = 1000.0 / v;
    }
    else if (units == "sec")
    {
        ms = v * 1000.0;
    }
    const double samples = ms * (double)((float)rate / 1000.0f);
    return std::isfinite (samples) && samples >= 0.0 ? samples : previous;
}

void DelayProcessor::recalculateDelayTimes() noexcept
{
    // Time and offset are stored separately, so the audio thread may pair a new time with an old
    // offset; processLine clamps them together and accepts either pairing.
    for (int line = 0; line < juce::jmin (numLines, delayLines.size()); ++line)
    {
        auto& l = *delayLines.getUnchecked (line);
        l.delaySamples = samplesOf (lineParameter (line, timeParameter), l.delaySamples.load());
        l.offsetSamples = samplesOf (lineParameter (line, offsetParameter), l.offsetSamples.load());
    }
}

void DelayProcessor::parameterValueChanged (int index, float)
{
    // A change that arrives before there is a device rate and a play head is dropped, notice
    // included. prepareToPlay_internal later computes the times from the values current by then.
    if (!(sharedData->getSampleRate() > 0.0) || getPlayHead() == nullptr || delayLines.isEmpty() ||
        delayLines.getUnchecked (0)->delayBuffer.getNumSamples() == 0)
        return;
    for (int line = 0; line < numLines; ++line)
        if (index == lineParameter (line, timeParameter) || index == lineParameter (line, offsetParameter))
            recalculateDelayTimes();
    changeNotice.send();
}

void DelayProcessor::processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept
{
    const int n = block.getNumSamples();
    if (n <= 0 || delayLines.size() < numLines)
        return;
    // A length of at least 2n + 2 makes processLine's limit, length - n - 1, at least n + 1, so
    // its clamp range from n to limit is never empty. The second test keeps viewOf within
    // lineOutput.
    for (auto* l : delayLines)
        // Every read and write of the block stays inside the ring (see processLine).
        if (l->delayBuffer.getNumSamples() < 2 * n + 2 || n > l->lineOutput.getNumSamples())
            return;

    // A change of metre changes the length of a bar as a change of tempo does.
    if (const auto position = sharedData->readPositionInfo();
        position.bpm != lastBpm || position.timeSigNumerator != lastNumerator)
    {
        recalculateDelayTimes();
        lastBpm = position.bpm;
        lastNumerator = position.timeSigNumerator;
    }

    const auto now = clock();
    // Must come before the copy below, or the new block would be erased with the old echoes. If
    // the wall clock is set back, the difference is negative and nothing is cleared.
    if (now - lastBlockTimeMs > gapMs)
        for (auto* l : delayLines)
            l->delayBuffer.clear();
    lastBlockTimeMs = now;

    for (auto* l : delayLines)
        CopyToCircularBuffer (&l->delayBuffer, l->writePosition, &block, 1.0f, 1.0f);

    const auto d = (float)gainOf (dryIndex);
    // Ramps from the previous block's gain to avoid a step when Dry moves. dryGain starts at 0, so
    // the first block fades in.
    gl::applyGainRamp (block, dryGain, d);
    dryGain = d;

    const double w = gainOf (wetIndex);
    for (int line = 0; line < numLines; ++line)
        processLine (line, block, midi, w);

    // Tests one channel after another, and the first with a non-finite RMS or one above 50 (about
    // +34 dB) silences the whole block. The rings are emptied too, since feedback would otherwise
    // carry the bad samples into later blocks.
    for (int c = 0; c < block.getNumChannels(); ++c)
    {
        const double rms = block.hasBeenCleared()
                               ? 0.0
                               : std::sqrt (gl::blockLevels (block.getReadPointer (c), n).sumOfSquares / n);
        if (!std::isfinite (rms) || rms > safetyRms)
        {
            for (auto* l : delayLines)
            {
                l->delayBuffer.clear();
                l->lineOutput.clear();
            }
            block.clear();
            break;
        }
    }
}

void DelayProcessor::processLine (int line, juce::AudioBuffer<float>& block, juce::MidiBuffer& midi,
                                  double wet) noexcept
{
    auto& l = *delayLines.getUnchecked (line);
    const int n = block.getNumSamples();
    const int length = l.delayBuffer.getNumSamples();

    // The two levels add in dB, and the line is skipped below a sum of -100 dB: -60 and -50 skip
    // it, -80 and 0 do not. Skipping leaves writePosition and the stored gains as they are, and
    // the line's filter does not run.
    const double t = gainOf (lineParameter (line, gainParameter)) * wet;
    if (t < skipLevel)
        return;

    const float pan = params[lineParameter (line, panParameter)]->getPlainValue();
    // Maps pan from -100..100 to p from 0..1. At the centre both gains are -3 dB; at -100, a is 0
    // dB and b is -3 * 8 = -24 dB, so the far side gets quiet but not silent. A non-finite pan
    // counts as centre.
    const double p = std::isfinite (pan) ? juce::jlimit (0.0, 1.0, (pan + 100.0) / 200.0) : 0.5;
    const double a = gl::decibelsToGain (-3.0 * std::pow (2.0 * p, 3.0));
    const double b = gl::decibelsToGain (-3.0 * std::pow (2.0 - 2.0 * p, 3.0));

    // Time plus offset is at most length - n - 1: the reads below, each n samples behind the
    // newest write at most by that, never pass the block just written.
    const double limit = length - n - 1;
    // The lower bound of n keeps the read clear of the stretch that receives this block's feedback
    // further down. The upper one matters at slow tempos: a full measure of four beats at 20 bpm
    // lasts 12 s, more than the 10 s ring holds. Offset gets whatever room time leaves.
    double time = l.delaySamples.load();
    time = std::isfinite (time) ? juce::jlimit ((double)n, limit, time) : (double)n;
    double offset = l.offsetSamples.load();
    offset = std::isfinite (offset) ? juce::jlimit (0.0, limit - time, offset) : 0.0;
    // Clamped again because block or ring size may have changed since the previous block stored
    // it.
    const double previous = juce::jlimit ((double)n, limit, l.previousDelaySamples);

    const int start = l.writePosition;
    // processBlock_internal has already put the block at start. From here on writePosition - n
    // means start, up to one ring length, which is why the later indexes add length before
    // wrapping.
    l.writePosition = (start + n) % length;

    auto output = viewOf (l.lineOutput, n);
    const bool timeChanged = time != previous;
    // With length 480000, start 100, time 24000 and no offset, the index is 936100, wrapped to
    // 456100. After a change of time this read fades in while the read at the previous time fades
    // out on top of it.
    CopyFromCircularBuffer (&output, &l.delayBuffer, ringIndex (2.0 * length + start - time - offset, length),
                            timeChanged ? 0.0f : 1.0f, 1.0f);
    if (timeChanged)
    {
        addFromRing (output, l.delayBuffer,
                     ringIndex ((double)length + l.writePosition - n - previous, length), n, 1.0f, 0.0f);
        l.previousDelaySamples = time;
    }

    const auto* feedback = params[lineParameter (line, feedbackParameter)];
    const float share = feedback->getParamObject() != nullptr ? feedback->getPlainValue() / 100.0f : 0.0f;
    // Capped at 1, so feedback alone cannot make the repeats grow.
    const float f = std::isfinite (share) ? juce::jlimit (0.0f, 1.0f, share) : 0.0f;
    // Feedback goes in offset samples behind the block, so repeats are spaced by time alone: with
    // time 24000 and offset 6000, echoes come at 30000, 54000 and 78000. This has to precede the
    // filter, which works on output in place; otherwise each repeat would be filtered once more.
    addIntoRing (l.delayBuffer, ringIndex ((double)length + l.writePosition - offset - n, length), output, n,
                 l.feedbackGain, f);
    l.feedbackGain = f;

    // Each line's filter gets its own copy of the block's events, so neither filter works on the
    // shared buffer.
    l.filterMidi.clear();
    l.filterMidi.addEvents (midi, 0, n, 0);
    // The filter's frame would only meter and copy the block; its controls' MIDI and
    // automation still run.
    l.filter.processMidiAndAutomation (n, l.filterMidi);
    l.filter.processBlock_internal (output, l.filterMidi);

    const auto left = (float)(a * t), right = (float)(b * t);
    const bool outputClear = output.hasBeenCleared();
    // Shortcut for gains that have not moved since the last block. leftGain and rightGain already
    // hold the right values, so it can return without storing them.
    if (!outputClear && block.getNumChannels() >= 2 && left != 0.0f && right != 0.0f &&
        (float)l.leftGain == left && (float)l.rightGain == right)
    {
        addSteadyPans (block.getWritePointer (0), block.getWritePointer (1), output.getReadPointer (0),
                       output.getReadPointer (1), n, left, right);
        return;
    }
    // Both line channels are added to the same destination, which makes the mono sum. A
    // one-channel block gets the left gain alone. The gain is stored even if the output was clear,
    // so the next ramp starts from the current pan.
    if (block.getNumChannels() >= 1)
    {
        auto* dest = block.getWritePointer (0);
        if (!outputClear)
            for (int c = 0; c < 2; ++c)
                gl::addGainRamp (dest, output.getReadPointer (c), n, (float)l.leftGain, left, false);
        l.leftGain = left;
    }
    if (block.getNumChannels() >= 2)
    {
        auto* dest = block.getWritePointer (1);
        if (!outputClear)
            for (int c = 0; c < 2; ++c)
                gl::addGainRamp (dest, output.getReadPointer (c), n, (float)l.rightGain, right, false);
        l.rightGain = right;
    }
}

//==============================================================================
void DelayProcessor::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead (newPlayHead);
    for (auto* l : delayLines)
        l->filter.setPlayHead (newPlayHead);
}

void DelayProcessor::prepareToPlay_internal (double sampleRate, int maximumBlockSize)
{
    setPlayConfigDetails (2, 2, sampleRate, maximumBlockSize);
    // At 48 kHz this is 480000 samples. An unchanged length keeps the ring's contents and
    // writePosition; a new length restarts at 0, because the old position might lie outside the
    // ring.
    const int ring = (int)(ringSeconds * sampleRate);
    const int size = juce::jmax (1, maximumBlockSize);
    for (auto* l : delayLines)
    {
        if (l->delayBuffer.getNumSamples() != ring)
        {
            l->delayBuffer.setSize (2, ring);
            l->delayBuffer.clear();
            l->writePosition = 0;
        }
        if (l->lineOutput.getNumSamples() != size)
        {
            l->lineOutput.setSize (2, size);
            l->lineOutput.clear();
        }
        l->filterMidi.ensureSize (filterMidiBytes);
        l->filter.prepareToPlay (sampleRate, maximumBlockSize);
    }
    // samplesOf takes the rate from sharedData, not from the sampleRate argument, so that one has
    // to be current by now.
    recalculateDelayTimes();
}

juce::Component* DelayProcessor::createNativeUI()
{
    return new DelayUI (this);
}

void DelayProcessor::loadScene (juce::ValueTree scene)
{
    for (int line = 0; line < delayLines.size(); ++line)
    {
        auto child = scene.getChildWithName ("filter" + juce::String (line));
        delayLines.getUnchecked (line)->filter.restoreFromTree (child.isValid() ? child : scene);
    }
    applyLinkRanges();

    const auto legacyMix = scene.getChildWithName ("Mix");
    if (legacyMix.isValid() && !scene.getChildWithName ("Wet").isValid())
    {
        auto* wet = params[wetIndex];
        // The percentage becomes a position on Wet's range: 35 gives 0.35, and 150 is limited to
        // 1. A non-finite value also gives 1, the top of the range.
        const double mix = legacyMix.getProperty ("value");
        wet->updateValue (std::isfinite (mix) ? (float)juce::jlimit (0.0, 1.0, mix / 100.0) : 1.0f, true,
                          0.0);
        scene.getOrCreateChildWithName ("wet", nullptr).setProperty ("value", wet->getPlainValue(), nullptr);
    }

    mixParam.updateValue (1.0f, true, 0.0);
    // Zeroed gains make each line fade in over the next block it processes instead of starting at
    // full level.
    for (auto* l : delayLines)
    {
        l->leftGain = 0.0;
        l->rightGain = 0.0;
        l->filter.fftProcessor.enabledParam.setPlainValue (1.0f);
    }
}

// A ValueTree copy refers to the same underlying tree, so the children created here appear in the
// caller's scene. Their names count from 0, as loadScene expects.
void DelayProcessor::saveScene (juce::ValueTree scene)
{
    for (int line = 0; line < delayLines.size(); ++line)
        delayLines.getUnchecked (line)->filter.saveToTree (
            scene.getOrCreateChildWithName ("filter" + juce::String (line), nullptr));
}
