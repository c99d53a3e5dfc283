#include "effects/CompressorProcessor.h"

#include "effects/CompressorUI.h"
#include "effects/CompressorVectorMath.h"

#include "dsp_filters/Biquad.h"

#include "globals/globals.h"
#include "realtime/BlockLevels.h"
#include "realtime/Decibels.h"
#include "realtime/GainRamp.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// A lambda forced inline: GCC takes the attribute after noexcept, Clang before it.
#if defined(__clang__)
#define GL_INLINE_NOEXCEPT __attribute__ ((always_inline)) noexcept
#else
#define GL_INLINE_NOEXCEPT noexcept __attribute__ ((always_inline))
#endif

const std::array<ParameterSpec, 15> CompressorProcessor::parameterTable{{
    {"PreGain", "dB", 0.0f, 20.0f, 1.0f, {}, {}, 0.0f},
    {"Threshold", "dB", -100.0f, 0.0f, 1.0f, -24.0f, {}, -15.0f},
    {"Ratio", "", 0.0f, 1.0f, 1.0f, {}, {}, 0.5f},
    {"Attack", "ms", 0.1f, 500.0f, 0.1f, {}, {}, 1.0f},
    {"Release", "ms", 0.1f, 5000.0f, 0.1f, {}, {}, 10.0f},
    {"Knee", "", 0.0f, 1.0f, 1.0f, {}, {}, 0.5f},
    {"Lookahead", "ms", 0.0f, 10.0f, 1.0f, {}, {}, 0.0f},
    {"Window", "Samp", 1.0f, 1000.0f, 1.0f, {}, {}, 256.0f},
    {"PostGain", "dB", 0.0f, 24.0f, 1.0f, {}, {}, 0.0f},
    {"AutoMakeup", "", 0.0f, 1.0f, 1.0f, {}, 0.0f, 0.0f, true, MidiParam::toggleMode},
    {"Sidechain", "", 0.0f, 1.0f, 1.0f, {}, 0.0f, 0.0f, true, MidiParam::toggleMode},
    {"AutoRelease", "", 0.0f, 1.0f, 1.0f, {}, 0.0f, 0.0f, true, MidiParam::toggleMode},
    {"Feedback Mode", "", 0.0f, 1.0f, 1.0f, {}, 0.0f, 0.0f, true, MidiParam::toggleMode},
    {"Use Peak", "", 0.0f, 1.0f, 1.0f, {}, 0.0f, 0.0f, true, MidiParam::toggleMode},
    {"Soft Clip", "", 0.0f, 1.0f, 1.0f, {}, 1.0f, 0.0f, true, MidiParam::toggleMode},
}};

namespace
{
/** Lookahead ring length before the first preparation. */
constexpr int initialRingLength = 441;
/** Detector and gain storage before the first preparation. */
constexpr int initialBlockSize = 512;
/** dB per natural-log unit of amplitude: 20 / ln 10. */
constexpr double dbPerLog = 8.685889638065036553;
/** Natural-log units of amplitude per dB. */
constexpr double logPerDb = 1.0 / dbPerLog;
/** History entries per second. */
constexpr double historyRate = 50.0;
using CompressorVectorMath::gainExponentOfZero;

/** The learner names that differ from the parameter names. */
struct LearnerName
{
    int index;
    const char* name;
};
constexpr LearnerName learnerNames[] = {
    {CompressorProcessor::preGainIndex, "Pre"},           {CompressorProcessor::postGainIndex, "Post"},
    {CompressorProcessor::autoMakeupIndex, "Auto"},       {CompressorProcessor::autoReleaseIndex, "Auto"},
    {CompressorProcessor::feedbackModeIndex, "Feedback"}, {CompressorProcessor::usePeakIndex, "Peak"},
    {CompressorProcessor::softClipIndex, "Clip"}};

/** RMS of n samples of channels first and first + 1 (squares summed in double); 0 for a
    missing channel, and for both when the block is cleared or n < 1. */
std::array<float, 2> channelPairRms (const juce::AudioBuffer<float>& block, int first, int n) noexcept
{
    std::array<float, 2> result{};
    if (n < 1 || first >= block.getNumChannels() || block.hasBeenCleared())
        return result;
    for (int k = 0; k < 2 && first + k < block.getNumChannels(); ++k)
        result[(size_t)k] =
            (float)std::sqrt (gl::blockLevels (block.getReadPointer (first + k), n).sumOfSquares / n);
    return result;
}

/** The running part of the level detector: the window of squares with its sum, and the held
    peak. A block's loop works on a copy of its own, which the compiler keeps in registers. */
struct LevelState
{
    double* ring;
    int write, count, windowLength;
    double sum;
    float peak;
    /** 1 / count, formed again only when the count changes (while the window fills or shrinks). */
    int inverseOf;
    double inverseCount;

    /** The window's mean square after taking in the square of m. */
    inline __attribute__ ((always_inline)) double nextMeanSquare (double m) noexcept
    {
        constexpr int ringLength = CompressorProcessor::maxWindow;
        const double square = m * m;
        int oldest = write - count;
        if (oldest < 0)
            oldest += ringLength;
        if (count < windowLength)
        {
            ring[write] = square;
            write = write + 1 == ringLength ? 0 : write + 1;
            ++count;
            sum += square;
        }
        else if (count > windowLength)
        {
            sum -= ring[oldest];
            --count;
        }
        else
        {
            sum = sum + square - ring[oldest];
            ring[write] = square;
            write = write + 1 == ringLength ? 0 : write + 1;
        }
        if (sum < 0.0)
            sum = 0.0;
        if (count != inverseOf)
        {
            inverseOf = count;
            inverseCount = count > 0 ? 1.0 / count : 0.0;
        }
        return sum * inverseCount;
    }

    /** The held peak after a sample of magnitude q, decaying by the factor (float or double). */
    template <typename Factor>
    inline __attribute__ ((always_inline)) float nextPeak (float q, Factor decay) noexcept
    {
        peak = q > peak ? q : (float)(peak * decay);
        return peak;
    }
};

/** The larger magnitude of sample i of the two detector channels. */
inline float peakOf (const float* y0, const float* y1, int i) noexcept
{
    return juce::jmax (std::abs (y0[i]), std::abs (y1[i]));
}

/** The mean magnitude of sample i of the two detector channels. */
inline double meanOf (const float* y0, const float* y1, int i) noexcept
{
    return 0.5 * std::abs (y0[i]) + 0.5 * std::abs (y1[i]);
}

/** The envelope follower with a fixed release: a select in place of the branch noise would
    mispredict. */
struct FixedFollower
{
    double env, attack, release;
    bool above;
    double* envelopes;

    inline __attribute__ ((always_inline)) void operator() (int i, double level) noexcept
    {
        const bool attacks = above ? level > env : level < env;
        env = level + (attacks ? attack : release) * (env - level);
        envelopes[i] = env;
    }
};

/** The held peaks and window RMS of n samples of the detector channels y0 and y1, two samples
    a step with their roots taken together, and each sample's level (the peak with usePeak, else
    the RMS) given to follow when Follows; the peaks stored in peaks otherwise. One loop, so that
    the held peak, the running sum and the envelope (each waiting on its own value of the sample
    before) overlap. */
template <bool Follows, typename Factor>
inline __attribute__ ((always_inline)) void detectLevels (LevelState& state, const float* y0, const float* y1,
                                                          int n, Factor decay, bool usePeak, float* levels,
                                                          float* peaks, FixedFollower& follow) noexcept
{
    LevelState s = state;
    FixedFollower f = follow;
    const auto take = [&] (int i, float rms, float held) GL_INLINE_NOEXCEPT
    {
        levels[i] = rms;
        if constexpr (Follows)
            f (i, usePeak ? (double)held : (double)rms);
        else
            peaks[i] = held;
    };
    int i = 0;
#if defined(__SSE2__)
    for (; i + 2 <= n; i += 2)
    {
        const float held0 = s.nextPeak (peakOf (y0, y1, i), decay);
        const double square0 = s.nextMeanSquare (meanOf (y0, y1, i));
        const float held1 = s.nextPeak (peakOf (y0, y1, i + 1), decay);
        const double square1 = s.nextMeanSquare (meanOf (y0, y1, i + 1));
        const __m128 roots = _mm_cvtpd_ps (_mm_sqrt_pd (_mm_set_pd (square1, square0)));
        take (i, _mm_cvtss_f32 (roots), held0);
        take (i + 1, _mm_cvtss_f32 (_mm_shuffle_ps (roots, roots, 1)), held1);
    }
#endif
    for (; i < n; ++i)
    {
        const float held = s.nextPeak (peakOf (y0, y1, i), decay);
        take (i, (float)std::sqrt (s.nextMeanSquare (meanOf (y0, y1, i))), held);
    }
    state = s;
    follow = f;
}

/** The gain computer's reduction in dB (see CompressorProcessor::reductionDb), inlined into the
    per-sample loops. */
inline __attribute__ ((always_inline)) double reductionOf (int mode, double x, double t, double k) noexcept
{
    switch (mode)
    {
    case CompressorProcessor::compressorMode:
        return x > t ? (x - t) * k : 0.0;
    case CompressorProcessor::expanderMode:
        if (x < t && x > -100.0)
        {
            const double v = -(t - x) * k;
            return v < -40.0 ? -40.0 : juce::jmin (v, 0.0);
        }
        return 0.0;
    case CompressorProcessor::gateMode:
        return x < t ? 2.0 * (t - x) * k : 0.0;
    default:
        return 0.0;
    }
}

/** 20 log10 (x), floored at -100 dB, -100 for x <= 0. */
double levelDb (double x) noexcept
{
    return x > 0.0 ? juce::jmax (20.0 * std::log10 (x), -100.0) : -100.0;
}
} // namespace

CompressorProcessor::CompressorProcessor()
    : InternalPlugin (juce::AudioProcessor::BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true)
                          .withInput ("Sidechain", juce::AudioChannelSet::stereo(), true))
{
    pluginType = compressorType;
    enabledParam.setPlainValue (1.0f);

    std::array<MidiParam*, 15> made{};
    for (size_t i = 0; i < parameterTable.size(); ++i)
        made[i] = addParam (new MidiParam (parameterTable[i]));
    for (const auto& l : learnerNames)
        static_cast<MidiLearner*> (made[(size_t)l.index])->setName (l.name);
    // The stored threshold is written last, once every other parameter exists.
    made[thresholdIndex]->setPlainValue (-15.0f);

    addParam (new MidiParam (*detector.getControlParameter (AutoFilterProcessor::enabledIndex)));
    addParam (new MidiParam (*detector.getControlParameter (AutoFilterProcessor::freqIndex)));
    addParam (new MidiParam (*detector.getControlParameter (AutoFilterProcessor::resIndex)));
    addParam (new MidiParam (mixParam))->setPlainValue (1.0f);

    detector.getControlParameter (AutoFilterProcessor::lfoAmpIndex)->updateValue (0.0f, true, 0.0);
    detector.lfo.valuesRead = false; // no view shows the detector's LFO

    lookaheadRing.setSize (2, initialRingLength);
    lookaheadRing.clear();
    detectorBuffer.setSize (2, initialBlockSize);
    gains.assign (initialBlockSize, 1.0f);
    envelopes.assign (initialBlockSize, 0.0);
    windowLevels.assign (initialBlockSize, 0.0f);
    heldPeaks.assign (initialBlockSize, 0.0f);
    gainExponents.assign (initialBlockSize, 0.0f);
    squares.assign (maxWindow, 0.0);
    maxBlock = initialBlockSize;
    for (auto* q : {&detectorHistory, &gainHistory, &outputHistory})
        q->setTotalSize (historySize);

    setSidechainIcons();
    RefreshGainCurve();
    initParams();
}

void CompressorProcessor::setSidechainIcons()
{
    auto* p = params[sidechainIndex];
    p->tintWhenOff = true;
    auto* value = p->getParamObject();
    if (value == nullptr)
        return;
    // Arrows on a 20 x 20 field: straight down when off; with a side branch joining when on.
    constexpr float line = 1.0f, headWidth = 5.0f, headLength = 4.0f;
    juce::Path down;
    down.addArrow ({10.0f, 0.0f, 10.0f, 20.0f}, line, headWidth, headLength);
    auto branched = down;
    branched.startNewSubPath (22.0f, 0.0f);
    branched.lineTo (22.0f, 6.0f);
    branched.addArrow ({22.0f, 6.0f, 14.0f, 10.0f}, line, headWidth, headLength);

    const auto icon = [] (const juce::Path& path, juce::Colour colour)
    {
        juce::DrawablePath d;
        d.setPath (path);
        d.setFill (colour);
        d.setStrokeFill (colour);
        d.setStrokeThickness (2.0f);
        return d;
    };
    value->setIcon (icon (down, juce::Colours::white));
    value->setOnIcon (icon (branched, juce::Colours::purple));
}

CompressorProcessor::~CompressorProcessor() = default;

//==============================================================================
double CompressorProcessor::reductionDb (int mode, double x, double t, double k) noexcept
{
    return reductionOf (mode, x, t, k);
}

float CompressorProcessor::boundedPlain (int index, float lo, float hi) const noexcept
{
    const float v = params[index]->getPlainValue();
    return std::isfinite (v) ? juce::jlimit (lo, hi, v) : lo;
}

double CompressorProcessor::timeOf (int index) const noexcept
{
    const auto* p = params[index];
    const double value = p->getPlainValue();
    if (p->getUnits() != "meas")
        return value;
    const auto position = sharedData->readPositionInfo();
    const double bpm = position.bpm != 0.0 ? position.bpm : 120.0;
    const double barSeconds = position.timeSigNumerator != 0 ? 60.0 * position.timeSigNumerator : 240.0;
    return value / (bpm / barSeconds) * 1000.0;
}

void CompressorProcessor::readSettings() noexcept
{
    threshold = params[thresholdIndex]->getPlainValue();
    slope = params[ratioIndex]->getPlainValue();
    attackTime = timeOf (attackIndex);
    releaseTime = timeOf (releaseIndex);
    lookaheadTime = params[lookaheadIndex]->getPlainValue();
    window = params[windowIndex]->getPlainValue();
}

int CompressorProcessor::latencyOfLookahead() const noexcept
{
    return (int)((float)lookaheadTime.load() * (float)preparedRate.load() / 1000.0f);
}

void CompressorProcessor::cacheSettings() noexcept
{
    readSettings();
    if (juce::MessageManager::existsAndIsCurrentThread())
        updateLatency();
    else
        messageThreadWork.carry (latencyWork);
}

void CompressorProcessor::MessageThreadWork::handleCarriedWork (juce::uint32 bits)
{
    if ((bits & latencyWork) != 0)
        owner.updateLatency();
    if ((bits & curveWork) != 0)
        owner.RefreshGainCurve();
}

void CompressorProcessor::updateLatency()
{
    const auto latency = latencyOfLookahead();
    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

void CompressorProcessor::parameterValueChanged (int index, float value)
{
    // The proxies share the detector's values but not its handler.
    if (index == detectorFreqIndex)
        detector.parameterValueChanged (AutoFilterProcessor::freqIndex, value);
    else if (index == detectorResIndex)
        detector.parameterValueChanged (AutoFilterProcessor::resIndex, value);
    if (sharedData->getSampleRate() == 0.0)
        return;
    if (index == thresholdIndex || index == ratioIndex || index == kneeIndex)
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
            RefreshGainCurve();
        else
            messageThreadWork.carry (curveWork);
    }
    cacheSettings();
    changeNotice.send();
}

std::array<float, 3> CompressorProcessor::curveInputs() const noexcept
{
    const auto position = [this] (int index)
    {
        const auto* p = params[index];
        const float x = p->getParamObject() != nullptr ? p->convertTo0to1 (p->getPlainValue()) : 0.0f;
        return std::isfinite (x) ? juce::jlimit (0.0f, 1.0f, x) : 0.0f;
    };
    return {position (thresholdIndex), position (ratioIndex), boundedPlain (kneeIndex, 0.0f, 1.0f)};
}

void CompressorProcessor::RefreshGainCurve()
{
    gainCurveInputs = curveInputs();
    const auto [t, k, knee] = gainCurveInputs;
    constexpr int box = (int)curveBoxSize;
    const auto clampToBox = [] (double v) { return (float)juce::jlimit (0, box, (int)v); };

    const double x = t * curveBoxSize;
    const int xT = (int)x;
    const int yT = (int)(curveBoxSize - x);
    const double u = (double)k * (1.0 - t) * curveBoxSize;
    const double bend = knee * 200.0f;
    // At a threshold of 0 dB the corner lies on the right edge and the knee ends where it starts.
    const double kneeEndY = xT < box ? yT - (yT - u) * bend / (box - xT) : (double)yT;

    gainCurve.clear();
    gainCurve.startNewSubPath (0.0f, curveBoxSize);
    gainCurve.lineTo (clampToBox (xT - bend), clampToBox (bend + yT));
    gainCurve.quadraticTo ((float)xT, (float)yT, clampToBox (bend + xT), (float)(int)kneeEndY);
    gainCurve.lineTo (curveBoxSize, (float)u);
}

const juce::Path& CompressorProcessor::getGainCurve()
{
    if (curveInputs() != gainCurveInputs)
        RefreshGainCurve();
    return gainCurve;
}

//==============================================================================
void CompressorProcessor::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead (newPlayHead);
    detector.setPlayHead (newPlayHead);
}

bool CompressorProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    return layout.getMainInputChannels() <= 4 && layout.getMainOutputChannels() <= 4;
}

void CompressorProcessor::prepareToPlay_internal (double rate, int maximumBlockSize)
{
    preparedRate = rate;
    const int ringLength = juce::jmax (1, (int)(0.5 * rate));
    if (ringLength != lookaheadRing.getNumSamples())
    {
        lookaheadRing.setSize (2, ringLength);
        lookaheadRing.clear();
        ringWritePosition %= ringLength;
    }
    detector.prepareToPlay (rate, maximumBlockSize);
    maxBlock = juce::jmax (1, maximumBlockSize);
    detectorBuffer.setSize (2, maxBlock);
    if ((int)gains.size() < maxBlock)
    {
        gains.resize ((size_t)maxBlock, 1.0f);
        envelopes.resize ((size_t)maxBlock, 0.0);
        windowLevels.resize ((size_t)maxBlock, 0.0f);
        heldPeaks.resize ((size_t)maxBlock, 0.0f);
        gainExponents.resize ((size_t)maxBlock, 0.0f);
    }

    for (auto& m : makeup)
    {
        m.reset ((int)std::floor (0.25 * rate));
        m.setCurrentAndTargetValue (m.getTargetValue());
    }
    runningSum = 0.0;
    heldPeak = 0.0f;
    cacheSettings();
}

juce::Component* CompressorProcessor::createNativeUI()
{
    return new CompressorUI (this);
}

void CompressorProcessor::loadScene (juce::ValueTree)
{
    struct Shape
    {
        int index;
        float minimum, maximum, skew;
        const char* units;
    };
    const Shape shapes[] = {{attackIndex, 0.1f, 500.0f, 0.1f, "ms"},
                            {releaseIndex, 0.1f, 5000.0f, 0.1f, "ms"},
                            {windowIndex, 1.0f, 2000.0f, 0.3f, nullptr},
                            {thresholdIndex, -100.0f, 0.0f, 0.0f, nullptr}};
    for (const auto& s : shapes)
    {
        auto* p = params[s.index];
        if (s.units != nullptr)
            p->setUnits (s.units);
        auto* v = p->getParamObject();
        if (v == nullptr)
            continue;
        auto& set = v->getActiveSet();
        for (auto* r : {&set.fullRange, &set.currentRange})
        {
            r->start = s.minimum;
            r->end = s.maximum;
            if (s.skew > 0.0f)
                r->skew = s.skew;
        }
    }
    if (enabledParam.getPlainValue() != 1.0f)
        enabledParam.setPlainValue (1.0f);
}

//==============================================================================
void CompressorProcessor::applyMakeup (juce::AudioBuffer<float>& block, std::array<float, 2> levels) noexcept
{
    const int n = block.getNumSamples();
    // The ramps touch channels 0 and 1 only after both levels are taken.
    for (int m = 0; m < 2; ++m)
    {
        const float level = levels[(size_t)m];
        const float target = level > 0.0f ? inputRms[(size_t)m].load() / level : 0.0f;
        auto& smoother = makeup[(size_t)m];
        if (target != smoother.getTargetValue())
            smoother.setTargetValue (target);
        const float start = smoother.getCurrentValue();
        const float end = smoother.skip (n);
        if (m < block.getNumChannels() && !block.hasBeenCleared())
            gl::applyGainRamp (block.getWritePointer (m), n, start, end);
    }
}

void CompressorProcessor::processBlock_internal (juce::AudioBuffer<float>& block,
                                                 juce::MidiBuffer& midi) noexcept
{
    const int channels = block.getNumChannels();
    const int n = block.getNumSamples();
    if (n <= 0 || n > maxBlock || channels > 4 || channels < 1)
        return;

    // Linked parameters (an owner's controls) change the values without calling the handler.
    readSettings();
    if (latencyOfLookahead() != getLatencySamples())
        messageThreadWork.carry (latencyWork);

    const bool sidechain = channels == 4 && params[sidechainIndex]->getPlainValue() != 0.0f;
    const int o = sidechain ? 2 : 0;
    const bool autoMakeup = params[autoMakeupIndex]->getValue() > 0.0f;
    if (metersShown || autoMakeup)
    {
        const auto sourceRms = channelPairRms (block, o, n);
        for (size_t k = 0; k < 2; ++k)
            inputRms[k] = sourceRms[k];
    }

    const auto pre = (double)(float)gl::decibelsToGain (params[preGainIndex]->getPlainValue());
    gl::applyGainRamp (block, (float)previousPreGain, (float)pre);
    previousPreGain = pre;

    // Detector: channels o and o + 1; a mono block's second detector channel copies the first.
    detectorBuffer.setSize (2, n, false, false, true);
    const float* sources[2] = {block.getReadPointer (o),
                               block.getReadPointer (juce::jmin (o + 1, channels - 1))};
    const auto copySources = [&]
    {
        for (int k = 0; k < 2; ++k)
        {
            if (block.hasBeenCleared())
                detectorBuffer.clear (k, 0, n);
            else
                detectorBuffer.copyFrom (k, 0, sources[k], n);
        }
    };
    if (params[detectorEnabledIndex]->getPlainValue() != 0.0f)
    {
        // Its frame would only meter and copy the block; its controls' MIDI and automation run.
        detector.processMidiAndAutomation (n, midi);
        auto* design = detector.beginBlock (n, midi);
        Dsp::StereoBiquadRun run;
        if (design != nullptr && !block.hasBeenCleared() && design->getStereoBiquadRun (run))
        {
            // A single section filters straight from the block into the detector.
            float* const* out = detectorBuffer.getArrayOfWritePointers();
            const bool finite =
                Dsp::BiquadBase::processStereoInto (run, n, sources[0], sources[1], out[0], out[1]);
            detector.endStereoBlock (detectorBuffer, *design, finite, midi);
        }
        else
        {
            copySources();
            if (design != nullptr)
                detector.filterStereoBlock (detectorBuffer, *design, midi);
        }
    }
    else
        copySources();

    const double rate = (double)(float)getSampleRate();
    // A synced time keeps its length; only a time near zero (or not a number) is raised.
    const double attackMs = juce::jmax (0.1, attackTime.load());
    const double releaseMs = juce::jmax (0.1, releaseTime.load());
    const double a = rate > 0.0 ? std::exp (-(1000.0 / attackMs) / rate) : 0.0;
    double r = rate > 0.0 ? std::exp (-(1000.0 / releaseMs) / rate) : 0.0;
    const double w = juce::jlimit (1.0, (double)maxWindow, window.load());
    const int windowLength = (int)w;
    const double t = threshold.load(), k = slope.load();
    // The envelope at the threshold: a compressor leaves the gain at 1 at or below it, an
    // expander and a gate at or above it. Where rounding puts the level a hair across the
    // threshold the formula's reduction is a few 1e-13 dB, a gain of exactly 1 in single
    // precision, so the shortcut gives the very gains the formula would.
    const double thresholdLevel = std::exp (t / dbPerLog);
    const int mode = dynamicsMode.load();
    const bool actsBelow = mode == expanderMode || mode == gateMode;
    const bool feedback = params[feedbackModeIndex]->getPlainValue() != 0.0f;
    const bool autoRelease = params[autoReleaseIndex]->getPlainValue() != 0.0f;
    const bool usePeak = params[usePeakIndex]->getPlainValue() != 0.0f;
    const int historyPeriod = juce::jmax (1, (int)(rate / historyRate));
    const bool playing = sharedData->readPositionInfo().isPlaying;

    if (metersShown)
        averageInputRms = 0.5f * inputRms[0].load() + 0.5f * inputRms[1].load();
    const float* y0 = detectorBuffer.getReadPointer (0);
    const float* y1 = detectorBuffer.getReadPointer (1);
    // The detector state lives in locals: stores through the arrays would otherwise make the
    // compiler write the members back on every sample.
    const double peakDecay = 1.0 - 1.0 / w;
    LevelState levels{
        squares.data(), squaresWrite, squaresCount, windowLength,
        runningSum,     heldPeak,     squaresCount, squaresCount > 0 ? 1.0 / squaresCount : 0.0};
    double env = envelope;
    int counter = historyCounter;
    float gain = lastGain.load();

    /** The held peak after sample i. */
    const auto nextPeak = [&] (int i) noexcept { return levels.nextPeak (peakOf (y0, y1, i), peakDecay); };
    /** The window's mean square after taking in the square of m. */
    const auto nextMeanSquare = [&] (double m) GL_INLINE_NOEXCEPT { return levels.nextMeanSquare (m); };
    /** The window's RMS after taking in the square of m. */
    const auto nextRms = [&] (double m) noexcept { return (float)std::sqrt (nextMeanSquare (m)); };
    // The automatic release time of the latest sample that set one (0: none since r was
    // formed); its coefficient is formed only when a sample releases.
    float autoReleaseMs = 0.0f;
    const auto release = [&]() noexcept
    {
        if (autoReleaseMs != 0.0f)
        {
            r = std::exp (-(1000.0 / (double)autoReleaseMs) / rate);
            autoReleaseMs = 0.0f;
        }
        return r;
    };
    /** The envelope after a sample with this window RMS and held peak. */
    const auto nextEnvelope = [&] (float rms, float heldNow) noexcept
    {
        if (autoRelease && rms > 0.0f && rate > 0.0)
            autoReleaseMs = 20.0f * heldNow / rms;
        const double level = usePeak ? (double)heldNow : (double)rms;
        double c = 0.0;
        if (mode == compressorMode)
            c = level > env ? a : release();
        else if (mode == expanderMode || mode == gateMode)
            c = level < env ? a : release();
        env = level + c * (env - level);
        return env;
    };
    /** The natural logarithm of the gain for envelope e: 0 where the mode leaves the gain at 1
        (no logarithm taken), gainExponentOfZero for a reduction of 100 dB or more. */
    const auto unityAt = [&] (double e) noexcept
    { return mode == compressorMode ? e <= thresholdLevel : !actsBelow || e >= thresholdLevel; };
    /** The exponent for a level of x dB where the gain is not left at 1. */
    const auto exponentAtDb = [&] (double x) noexcept
    {
        const double reduction = reductionOf (mode, x, t, k);
        return reduction < 100.0 ? (float)(reduction * -logPerDb) : gainExponentOfZero;
    };
    const auto gainExponentOf = [&] (double e) noexcept
    {
        if (unityAt (e))
            return 0.0f;
        // Single precision is ample for a gain, and its logarithm costs far less.
        const double x =
            (float)e > 0.0f ? juce::jmax (dbPerLog * (double)std::log ((float)e), -100.0) : -100.0;
        return exponentAtDb (x);
    };
    /** The gain for envelope e. */
    const auto gainOf = [&] (double e) noexcept
    {
        const float y = gainExponentOf (e);
        return y == 0.0f ? 1.0f : (y <= gainExponentOfZero ? 0.0f : std::exp (y));
    };
    const auto pushHistory = [&] (float rms, float g) noexcept
    {
        if (++counter >= historyPeriod)
            counter = 0;
        if (counter == 0 && playing)
        {
            detectorHistory.push ((float)levelDb (rms));
            gainHistory.push ((float)levelDb (g));
            outputHistory.push ((float)levelDb ((double)g * rms));
        }
    };
    const auto mean = [&] (int i) noexcept { return meanOf (y0, y1, i); };

    float* blockGains = gains.data();
    // Every gain is 1 (so multiplying by them changes no sample).
    bool unityGains = false;
    if (feedback)
    {
        // Each sample's level depends on the gain of the one before.
        for (int i = 0; i < n; ++i)
        {
            const float held = nextPeak (i);
            const float rms = nextRms (mean (i) * gain);
            gain = gainOf (nextEnvelope (rms, held));
            blockGains[i] = gain;
            pushHistory (rms, gain);
        }
    }
    else
    {
        float* blockLevels = windowLevels.data();
        float* blockPeaks = heldPeaks.data();
        double* blockEnvelopes = envelopes.data();
        float* exponents = gainExponents.data();
        // Where the peak's decay factor is a float the held peak decays in single precision: the
        // product of two floats is exact in double, so its rounding is the float product's.
        const auto peakDecayFloat = (float)peakDecay;
        const bool decaysInFloat = (double)peakDecayFloat == peakDecay;
        const bool above = mode == compressorMode;
        FixedFollower follow{env, a, r, above, blockEnvelopes};
        const bool fixedRelease = !autoRelease || rate <= 0.0;
        const CompressorVectorMath::EnvelopeFollower follower{a, r, above};
        // While the window stays full its squares run as a vector pass, and one loop takes only
        // the running sum, the root, the held peak and the envelope.
        const bool windowFull = levels.count == windowLength && windowLength >= 8;
        const auto detect = [&] (auto decay) GL_INLINE_NOEXCEPT
        {
            if (windowFull)
            {
                float* magnitudes = blockPeaks;
                CompressorVectorMath::windowChanges (y0, y1, n, levels.ring, maxWindow, levels.write,
                                                     windowLength, magnitudes, blockEnvelopes);
                CompressorVectorMath::WindowState window{levels.ring, maxWindow,           levels.write,
                                                         levels.sum,  levels.inverseCount, levels.peak};
                env = CompressorVectorMath::detectFullWindow (
                    window, magnitudes, blockEnvelopes, n, peakDecay, usePeak,
                    fixedRelease ? &follower : nullptr, env, blockLevels, blockPeaks, blockEnvelopes);
                levels.write = window.write;
                levels.sum = window.sum;
                levels.peak = window.peak;
                if (fixedRelease)
                    return;
            }
            else if (fixedRelease)
            {
                detectLevels<true> (levels, y0, y1, n, decay, usePeak, blockLevels, blockPeaks, follow);
                env = follow.env;
                return;
            }
            else
                detectLevels<false> (levels, y0, y1, n, decay, usePeak, blockLevels, blockPeaks, follow);
            // The automatic release's coefficient of every sample, as release () would form it
            // there, taken before the envelope so that the powers overlap; they wait in the
            // envelope storage. Where a sample would set a time of 0 the coefficient depends on
            // which samples released before, and the envelope takes the steps one by one.
            // The times and their powers in passes of their own, which run as vectors.
            float* times = gainExponents.data();
            CompressorVectorMath::releasePowers (blockPeaks, blockLevels, rate, times, blockEnvelopes, n);
            bool releasesKnown = true;
            double current = r;
            for (int i = 0; i < n; ++i)
            {
                if (blockLevels[i] > 0.0f)
                {
                    releasesKnown = releasesKnown && times[i] != 0.0f;
                    current = blockEnvelopes[i];
                }
                blockEnvelopes[i] = current;
            }
            if (releasesKnown)
            {
                env = CompressorVectorMath::followEnvelope (usePeak ? blockPeaks : blockLevels,
                                                            blockEnvelopes, n, follower, env, blockEnvelopes);
            }
            else
                for (int i = 0; i < n; ++i)
                    blockEnvelopes[i] = nextEnvelope (blockLevels[i], blockPeaks[i]);
        };
        if (mode < compressorMode || mode > gateMode)
            for (int i = 0; i < n; ++i)
            {
                const float held = nextPeak (i);
                blockLevels[i] = nextRms (mean (i));
                blockEnvelopes[i] = nextEnvelope (blockLevels[i], held);
            }
        else if (decaysInFloat)
            detect (peakDecayFloat);
        else
            detect (peakDecay);
        const bool unity =
            mode == compressorMode
                ? CompressorVectorMath::noneBeyond (blockEnvelopes, n, thresholdLevel, false)
                : !actsBelow || CompressorVectorMath::noneBeyond (blockEnvelopes, n, thresholdLevel, true);
        unityGains = unity;
        if (unity)
            juce::FloatVectorOperations::fill (blockGains, 1.0f, n); // e^0, as the powers below give
        else
        {
            // The logarithms four at a time (those at or below 1e-6 all come out under -100 dB).
            CompressorVectorMath::logarithmsOf (blockEnvelopes, exponents, n);
            const int vectorsDone = CompressorVectorMath::gainExponents (
                exponents, blockEnvelopes, n, {mode, t, k, thresholdLevel, dbPerLog, logPerDb});
            for (int i = vectorsDone; i < n; ++i)
            {
                const float y = exponentAtDb (juce::jmax (dbPerLog * (double)exponents[i], -100.0));
                exponents[i] = unityAt (blockEnvelopes[i]) ? 0.0f : y;
            }
            CompressorVectorMath::gainsFromExponents (exponents, blockGains, n);
        }
        // pushHistory for every sample, stepping from one entry's sample to the next.
        for (int i = 0;;)
        {
            const int steps = juce::jmax (1, historyPeriod - counter);
            if (steps > n - i)
            {
                counter += n - i;
                break;
            }
            i += steps;
            counter = historyPeriod - 1;
            pushHistory (blockLevels[i - 1], blockGains[i - 1]);
        }
        if (n > 0)
            gain = blockGains[n - 1];
    }
    runningSum = levels.sum;
    envelope = env;
    heldPeak = levels.peak;
    squaresWrite = levels.write;
    squaresCount = levels.count;
    historyCounter = counter;
    lastGain = gain;

    // Lookahead on channels 0 and 1: the ring always takes the block, and a delay reads it back.
    const int ringLength = lookaheadRing.getNumSamples();
    const int delay = juce::jmin ((int)(lookaheadTime.load() * rate * 0.001), ringLength - 1);
    const int delayed = juce::jmin (channels, 2);
    const bool wasClear = block.hasBeenCleared();
    if (wasClear && delay > 0)
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::clear (block.getWritePointer (c), n);
    for (int c = 0; c < delayed; ++c)
    {
        float* ring = lookaheadRing.getWritePointer (c);
        if (delay == 0)
        {
            // Only the ring takes the block, in runs up to its end.
            const float* x = wasClear ? nullptr : block.getReadPointer (c);
            for (int done = 0, position = ringWritePosition; done < n;)
            {
                const int run = juce::jmin (n - done, ringLength - position);
                if (x != nullptr)
                    juce::FloatVectorOperations::copy (ring + position, x + done, run);
                else
                    juce::FloatVectorOperations::clear (ring + position, run);
                done += run;
                position = position + run == ringLength ? 0 : position + run;
            }
            continue;
        }
        float* x = wasClear ? nullptr : block.getWritePointer (c);
        float* out = block.getWritePointer (c);
        int position = ringWritePosition;
        for (int i = 0; i < n; ++i)
        {
            ring[position] = x != nullptr ? x[i] : 0.0f;
            out[i] = ring[position >= delay ? position - delay : position - delay + ringLength];
            position = position + 1 == ringLength ? 0 : position + 1;
        }
    }
    ringWritePosition = (ringWritePosition + n) % ringLength;

    const bool clips = params[softClipIndex]->getPlainValue() != 0.0f;
    const auto post = (double)(float)gl::decibelsToGain (params[postGainIndex]->getPlainValue());
    if (!metersShown && !autoMakeup && o == 0 && channels <= 2 && !block.hasBeenCleared() &&
        (float)previousPostGain == 1.0f && (float)post == 1.0f)
    {
        // Nothing between the gains and the clipper (a steady post gain of 1 leaves the block
        // alone), and the finiteness check covers every channel: one pass does the three, and a
        // block that is not finite is cleared anyway, so gains of 1 need not be applied.
        previousPostGain = post;
        bool finite = true;
        for (int c = 0; c < channels; ++c)
            finite = CompressorVectorMath::finishInPlace (block.getWritePointer (c),
                                                          unityGains ? nullptr : gains.data(), n, clips) &&
                     finite;
        if (!finite)
            resetAfterNonFinite (block);
        return;
    }

    if (!block.hasBeenCleared())
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::multiply (block.getWritePointer (c), gains.data(), n);

    if (metersShown || autoMakeup)
    {
        const auto reduced = channelPairRms (block, 0, n);
        if (metersShown)
            reducedRms = 0.5f * reduced[0] + (channels >= 2 ? 0.5f * reduced[1] : 0.0f);
        if (autoMakeup)
            applyMakeup (block, o == 0 ? reduced : channelPairRms (block, o, n));
    }
    if (!autoMakeup)
    {
        gl::applyGainRamp (block, (float)previousPostGain, (float)post);
        previousPostGain = post;
    }

    if (clips && !block.hasBeenCleared())
        for (int c = 0; c < channels; ++c)
            CompressorVectorMath::softClipInPlace (block.getWritePointer (c), n);

    // Squares of finite floats cannot overflow a double: a level is finite exactly when every
    // sample is.
    bool finite = true;
    if (metersShown)
    {
        const auto finalRms = channelPairRms (block, o, n);
        for (size_t side = 0; side < 2; ++side)
            outputRms[side] = finalRms[side];
        finite = std::isfinite (finalRms[0]) && std::isfinite (finalRms[1]);
    }
    else if (!block.hasBeenCleared())
        for (int c = o; c < juce::jmin (o + 2, channels); ++c)
            finite = finite && gl::allFinite (block.getReadPointer (c), n);
    if (!finite)
        resetAfterNonFinite (block);
}

void CompressorProcessor::resetAfterNonFinite (juce::AudioBuffer<float>& block) noexcept
{
    // Silence, and the measuring state starts again so that the next finite block is
    // compressed as before.
    block.clear();
    lookaheadRing.clear();
    squaresCount = 0;
    runningSum = 0.0;
    heldPeak = 0.0f;
    envelope = 0.0;
    lastGain = 1.0f;
    for (auto& m : makeup)
        m.setCurrentAndTargetValue (0.0f);
    for (auto& v : outputRms)
        v = 0.0f;
}
