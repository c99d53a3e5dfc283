/*
 * Shapes a level over time through attack, decay, sustain and release, with each moving segment
 * drawn by a cached Bezier curve. Parameters become segment times and a sustain level, and
 * setSegment hands each time to its curve. startAttack and startRelease set the state, the
 * segment's start level and its time; valueAt then turns these into a level. applyToBlock and
 * getValueAfter both advance this shared state, the first changing segment by the level reached,
 * the second mainly by elapsed time. currentValue carries the level between calls, so a new
 * segment starts where the last one stood.
 */
#include "modulation_envelope/ADSR_Generator.h"

#include "core/ParameterRow.h"
#include "realtime/AudioBlockScope.h"
#include "realtime/Decibels.h"

#include <cmath>
#include <cstring>

namespace
{
// Tag and value share one 64-bit word, so a single atomic load can never pair a value with another
// generation's tag. memcpy carries the float's bits over without breaking the aliasing rules.
juce::uint64 pack (juce::uint32 gen, float v) noexcept
{
    juce::uint32 bits;
    std::memcpy (&bits, &v, sizeof (bits));
    return ((juce::uint64)gen << 32) | bits;
}

float unpackValue (juce::uint64 e) noexcept
{
    const auto bits = (juce::uint32) (e & 0xffffffffu);
    float v;
    std::memcpy (&v, &bits, sizeof (v));
    return v;
}

/** The envelope's parameters in the order of ADSR_Generator's members: name, units, range,
    skew, centre, default position, initial value. */
const ParameterSpec parameterTable[] = {
    {"Attack", "ms", 0.1f, 6000.0f, 0.3f, {}, 0.05f, 0.1f},
    {"Decay", "ms", 0.1f, 5000.0f, 0.3f, {}, 0.1f, 0.2f},
    {"Sustain", "dB", -80.0f, 0.0f, 1.0f, -36.0f, 1.0f, 0.0f},
    {"Release", "ms", 1.0f, 5000.0f, 0.3f, {}, 0.3f, 50.0f},
    {"Attack Slope", "%", -100.0f, 100.0f, 1.0f, {}, 0.3f, 0.0f},
    {"Decay Slope", "%", -100.0f, 100.0f, 1.0f, {}, 0.7f, 0.0f},
    {"Release Slope", "%", -100.0f, 100.0f, 1.0f, {}, 0.7f, 0.0f},
};

void forceRange (MidiParam& p, float lo, float hi)
{
    if (auto* o = p.getParamObject())
    {
        auto& set = o->getActiveSet();
        set.fullRange.start = lo;
        set.fullRange.end = hi;
        set.currentRange.start = lo;
        set.currentRange.end = hi;
    }
    p.setRange (lo, hi);
}
} // namespace

//==============================================================================
WaveformCacher::WaveformCacher() : entries (new std::atomic<juce::uint64>[capacity])
{
    // Tag 0 means never computed: generation starts at 1 and invalidate skips 0 when the counter
    // wraps, so a fresh slot cannot pass for a current one.
    for (int i = 0; i < capacity; ++i)
        entries[(size_t)i].store (0, std::memory_order_relaxed);
}

void WaveformCacher::invalidate() noexcept
{
    auto next = generation.load (std::memory_order_relaxed) + 1;
    if (next == 0)
        next = 1;
    generation.store (next, std::memory_order_release);
}

void WaveformCacher::growTo (int n) noexcept
{
    n = juce::jmin (n, capacity);
    int have = numEntries.load (std::memory_order_relaxed);
    // A failed exchange reloads have, so the loop also ends when another thread has meanwhile
    // raised the count to n or more.
    while (have < n && !numEntries.compare_exchange_weak (have, n, std::memory_order_acq_rel))
    {
    }
}

float WaveformCacher::entryAt (int index, juce::uint32 gen) noexcept
{
    auto& slot = entries[(size_t)index];
    const auto e = slot.load (std::memory_order_acquire);
    if ((juce::uint32) (e >> 32) == gen)
        return unpackValue (e);

    // Stored under the generation the caller read before computing. If invalidate runs in between,
    // the slot carries an old tag and the next look-up computes it again.
    const float v = calculateValueAt ((float)index);
    slot.store (pack (gen, v), std::memory_order_release);
    return v;
}

float WaveformCacher::getCachedValueAt (float x) noexcept
{
    const auto gen = generation.load (std::memory_order_acquire);
    // Written as a negated comparison so that NaN also becomes 0 and never reaches the conversion
    // to int.
    if (!(x > 0.0f))
        x = 0.0f;

    // The comparison is made in double, before any conversion to int, so a huge x cannot overflow.
    // With 101 entries (a 100 ms segment) x = 99 still reads entry 99, while x = 99.5 has ceil 100
    // and returns 1.
    const double c = std::ceil ((double)x);
    if (c + 1.0 >= (double)numEntries.load (std::memory_order_acquire))
        return 1.0f;

    const int i = (int)x;
    const float f = x - (float)i;
    const float a = entryAt (i, gen);
    const float b = entryAt ((int)c, gen);
    return a + f * (b - a);
}

//==============================================================================
BezierCacher::BezierCacher (MidiParam* slope) : slopeParam (slope) {}

void BezierCacher::setEndPoint (float ms) noexcept
{
    // The end point is stored before the new generation is published: a look-up that sees the new
    // generation also sees the new length, and cannot file a value for the old length under the
    // new tag.
    endPoint.store (ms, std::memory_order_release);
    invalidate();
    growTo ((int)std::ceil (ms) + 1);
}

float BezierCacher::calculateValueAt (float x)
{
    const float t = endPoint.load (std::memory_order_acquire);
    float u = 1.0f;
    if (t > 0.0f)
        u = juce::jlimit (0.0f, 1.0f, juce::jlimit (0.0f, t, x) / t);

    float p = 0.5f;
    if (slopeParam != nullptr)
        p = slopeParam->convertTo0to1 (slopeParam->getPlainValue());
    if (inverted.load (std::memory_order_relaxed))
        p = 1.0f - p;

    // The end points 0 and 1 are fixed and p only bends the middle: at u = 0.5, p = 0.5 gives 0.5
    // (the straight line) and p = 1 gives 0.75.
    return u * u + 2.0f * u * (1.0f - u) * p;
}

//==============================================================================
ADSR_Generator::ADSR_Generator()
{
    currentValue = 0.0;
    sustainLevel = 0.1;
    active = false;
    useDecay = true;
    sampleRate = 44100.0;
    state = stateIdle;

    // Held to the end of the constructor, so the message thread cannot deliver a parameter change
    // to changeListenerCallback before the curves it uses exist.
    const juce::MessageManagerLock lock;

    MidiParam* const members[] = {&attack,      &decay,      &sustain,     &release,
                                  &attackSlope, &decaySlope, &releaseSlope};
    // Members and table rows are paired by index. This catches a differing count but not a
    // differing order, so both lists must be changed together.
    static_assert (std::size (members) == std::size (parameterTable));
    for (size_t i = 0; i < std::size (members); ++i)
        members[i]->configure (parameterTable[i]);
    for (auto* p : members)
        p->addChangeListener (this);

    attackCurve = std::make_unique<BezierCacher> (&attackSlope);
    // The attack rises with its curve while decay and release fall by theirs, so the flip makes
    // equal slope positions bend the level the same way. At p = 0.8 and half time the decay curve
    // gives 0.65, a fall to 0.35 of its span; the flipped attack uses 0.2 and has risen to 0.35.
    attackCurve->inverted = true;
    decayCurve = std::make_unique<BezierCacher> (&decaySlope);
    releaseCurve = std::make_unique<BezierCacher> (&releaseSlope);

    takeSegmentAsMs (attack, attackMs, *attackCurve);
    takeSegmentAsMs (decay, decayMs, *decayCurve);
    sustainLevel = sustainLevelFromParameter();
    takeSegmentAsMs (release, releaseMs, *releaseCurve);
}

ADSR_Generator::~ADSR_Generator()
{
    for (auto* p : {&attack, &decay, &sustain, &release, &attackSlope, &decaySlope, &releaseSlope})
        p->removeChangeListener (this);
}

//==============================================================================
void ADSR_Generator::setSegment (std::atomic<double>& field, BezierCacher& curve, double ms) noexcept
{
    ms = juce::jlimit (minSegmentMs, maxSegmentMs, ms);
    field.store (ms, std::memory_order_relaxed);
    curve.setEndPoint ((float)ms);
}

bool ADSR_Generator::segmentTimeFromParameter (MidiParam& p, double& ms) const noexcept
{
    const auto& units = p.getUnits();
    const double v = p.getPlainValue();
    if (units == "ms")
        ms = v;
    else if (units == "meas")
    {
        const auto info = transport->readPositionInfo();
        const double bpm = info.bpm == 0.0 ? 120.0 : info.bpm;
        const int beats = info.timeSigNumerator == 0 ? 4 : info.timeSigNumerator;
        // One measure at 120 bpm in four beats is 1 * 4 * 60 / 120 * 1000 = 2000 ms.
        ms = v * beats * 60.0 / bpm * 1000.0;
    }
    else
        return false;

    // jlimit lets NaN through, since both of its comparisons fail, so NaN is replaced first.
    if (std::isnan (ms))
        ms = minSegmentMs;
    ms = juce::jlimit (minSegmentMs, maxSegmentMs, ms);
    return true;
}

double ADSR_Generator::sustainLevelFromParameter() const noexcept
{
    const auto& units = sustain.getUnits();
    const double v = sustain.getPlainValue();
    double level = v;
    if (units == "dB")
        level = gl::decibelsToGain (v);
    else if (units == "%")
        level = v / 100.0;
    return juce::jlimit (0.0, 1.0, level);
}

void ADSR_Generator::refreshSustainLevel() noexcept
{
    // A units string's text is not changed in place: a new text comes with a new address.
    const float v = sustain.getPlainValue();
    const void* units = sustain.getUnits().getCharPointer().getAddress();
    // sustainValueSeen starts as NaN, which equals nothing, so the first call always computes the
    // level. After that, a level stored in sustainLevel elsewhere stays until the parameter's
    // value or units change.
    if (v == sustainValueSeen && units == sustainUnitsSeen)
        return;
    sustainLevel = sustainLevelFromParameter();
    sustainValueSeen = v;
    sustainUnitsSeen = units;
}

void ADSR_Generator::updateSegmentFromParameter (MidiParam& p, std::atomic<double>& field,
                                                 BezierCacher& curve) noexcept
{
    double ms = 0.0;
    // Even an unchanged time invalidates the curve through setSegment, so table entries are
    // computed afresh after each call and a moved slope is picked up as well. With other units the
    // old time stays in force.
    if (segmentTimeFromParameter (p, ms))
        setSegment (field, curve, ms);
    else
        curve.invalidate();
}

void ADSR_Generator::takeSegmentAsMs (MidiParam& p, std::atomic<double>& field, BezierCacher& curve) noexcept
{
    setSegment (field, curve, p.getPlainValue());
}

//==============================================================================
double ADSR_Generator::valueAt (int s, double t, double startLevel, double sustainValue) noexcept
{
    // The attack runs from startLevel to 1 and the release from startLevel to 0, but the decay
    // always falls from 1 and ignores startLevel. A release from 0.5 whose curve stands at 0.4
    // gives 0.5 * 0.6 = 0.3.
    switch (s)
    {
    case stateAttack:
        return startLevel + attackCurve->getCachedValueAt ((float)t) * (1.0 - startLevel);
    case stateDecay:
        return 1.0 - decayCurve->getCachedValueAt ((float)t) * (1.0 - sustainValue);
    case stateSustain:
        return sustainValue;
    case stateRelease:
        return startLevel * (1.0 - releaseCurve->getCachedValueAt ((float)t));
    default:
        return 0.0;
    }
}

float ADSR_Generator::getEnvelopeAtTime (float t) noexcept
{
    const AudioBlockScope scope;
    const double v = valueAt (state.load(), t, segmentStartLevel.load(), sustainLevel.load());
    currentValue.exchange (v);
    return (float)v;
}

void ADSR_Generator::startAttack() noexcept
{
    segmentTime = 0.0;
    // Starting from the present level rather than 0 avoids a jump when a note is struck again
    // while the last one still sounds.
    segmentStartLevel = currentValue.load();
    state = stateAttack;
    active = true;
}

void ADSR_Generator::startRelease() noexcept
{
    // active stays true during a release, so a second call then restarts the release from the
    // level reached, with its full time ahead.
    if (active.load())
    {
        state = stateRelease;
        segmentTime = 0.0;
        segmentStartLevel = currentValue.load();
    }
    else
    {
        currentValue.exchange (0.0);
        segmentTime = 0.0;
        state = stateIdle;
        active = false;
    }
}

void ADSR_Generator::applyToBlock (juce::AudioBuffer<float>& buffer) noexcept
{
    if (!enabled.load())
        return;

    const AudioBlockScope scope;
    int s = state.load();
    // A block spent in the sustain reads no segment time.
    if (s != stateSustain)
    {
        updateSegmentFromParameter (attack, attackMs, *attackCurve);
        updateSegmentFromParameter (decay, decayMs, *decayCurve);
        updateSegmentFromParameter (release, releaseMs, *releaseCurve);
    }
    refreshSustainLevel();

    // JUCE's clear does nothing on a buffer already marked clear; dropping the mark makes the
    // clear below really write zeros.
    buffer.setNotClear();

    double value = currentValue.load();
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    // The attack is excepted because it normally begins at exactly 0 and has to run to leave it.
    if (value == 0.0 && s != stateAttack)
    {
        buffer.clear();
        return;
    }

    // Milliseconds per sample, about 0.0227 at 44100 Hz. The loop works on local copies and stores
    // them once after the last sample.
    const double step = 1000.0 / sampleRate.load();
    const double sustainValue = sustainLevel.load();
    const bool withDecay = useDecay.load();
    double t = segmentTime.load();
    double startLevel = segmentStartLevel.load();
    bool isActive = active.load();
    float* left = numChannels > 0 ? buffer.getWritePointer (0) : nullptr;
    float* right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;

    // An empty block is kept out of this branch so that it does not move currentValue to the
    // sustain level.
    if (s == stateSustain && numSamples > 0)
    {
        // The sustain has no transition within a block: one level throughout (x 1 changes nothing).
        if (sustainValue != 1.0)
            for (float* channel : {left, right})
                if (channel != nullptr)
                    for (int k = 0; k < numSamples; ++k)
                        channel[k] = (float)(channel[k] * sustainValue);
        segmentTime = t + step * numSamples;
        currentValue.exchange (sustainValue);
        return;
    }

    for (int k = 0; k < numSamples; ++k)
    {
        t += step;
        // The tests look at the previous sample's level, and the else-if chain allows one
        // transition per sample. The attack cannot stall below 0.995, because its curve returns
        // exactly 1 once the time passes the last table entry. The decay then starts at 1, a step
        // of at most 0.005.
        if (s == stateAttack && value >= 0.995)
        {
            if (withDecay)
            {
                s = stateDecay;
                t = 0.0;
                startLevel = value;
            }
            else
                s = stateSustain;
        }
        else if (s == stateRelease && value <= 1.0e-6)
        {
            s = stateIdle;
            value = 0.0;
            isActive = false;
            t = 0.0;
        }
        else if (s == stateDecay && value - sustainValue <= 0.001)
        {
            // A sustain level raised above the falling level also ends the decay here, since the
            // difference is then negative.
            value = sustainValue;
            s = stateSustain;
        }

        value = valueAt (s, t, startLevel, sustainValue);
        if (left != nullptr)
            left[k] = (float)(left[k] * value);
        if (right != nullptr)
            right[k] = (float)(right[k] * value);
    }

    segmentTime = t;
    segmentStartLevel = startLevel;
    active = isActive;
    state = s;
    currentValue.exchange (value);
}

float ADSR_Generator::getValueAfter (int numSamples) noexcept
{
    // No parameter is read on this path: times and sustain level are those last stored, for
    // instance by changeListenerCallback.
    const float increment = (float)numSamples * 1000.0f / (float)sampleRate.load();
    segmentTime = segmentTime.load() + increment;

    if (state.load() == stateAttack && segmentTime.load() >= attackMs.load())
    {
        if (useDecay.load())
        {
            state = stateDecay;
            // The overshoot is carried into the decay: a 10 ms attack found at 12 ms continues 2
            // ms into the decay.
            segmentTime = segmentTime.load() - attackMs.load();
            segmentStartLevel = 1.0;
        }
        else
            state = stateSustain;
    }

    // currentValue is still the level of the previous call, so the decay usually ends one call
    // after its curve has reached the sustain level.
    if (state.load() == stateDecay && segmentTime.load() >= decayMs.load() &&
        currentValue.load() - sustainLevel.load() <= 0.001)
    {
        segmentTime = 0.0;
        currentValue.exchange (sustainLevel.load());
        state = stateSustain;
    }

    if (state.load() == stateRelease && segmentTime.load() >= releaseMs.load())
    {
        state = stateIdle;
        currentValue.exchange (0.0);
        active = false;
        segmentTime = 0.0;
    }

    return getEnvelopeAtTime ((float)segmentTime.load());
}

//==============================================================================
void ADSR_Generator::setSampleRate (int rate)
{
    // Refusing rates below 1 keeps the divisions by sampleRate valid.
    if (rate < 1)
        return;
    sampleRate = (double)rate;
    takeSegmentAsMs (attack, attackMs, *attackCurve);
    takeSegmentAsMs (decay, decayMs, *decayCurve);
    takeSegmentAsMs (release, releaseMs, *releaseCurve);
    sustainLevel = sustainLevelFromParameter();
}

void ADSR_Generator::loadScene (juce::ValueTree scene)
{
    attack.loadScene (scene);
    decay.loadScene (scene);
    sustain.loadScene (scene);
    release.loadScene (scene);

    // Applied after the loads, so these limits replace whatever ranges the parameters had by then.
    forceRange (attack, 0.1f, 6000.0f);
    forceRange (decay, 0.1f, 6000.0f);
    forceRange (release, 1.0f, 6000.0f);

    takeSegmentAsMs (decay, decayMs, *decayCurve);
}

void ADSR_Generator::saveScene (juce::ValueTree scene)
{
    attack.saveScene (scene);
    decay.saveScene (scene);
    sustain.saveScene (scene);
    release.saveScene (scene);
}

void ADSR_Generator::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // A slope changes only the shape of its curve, so dropping the cached values is enough; a time
    // parameter must also store a new length.
    if (source == &attackSlope)
        attackCurve->invalidate();
    else if (source == &decaySlope)
        decayCurve->invalidate();
    else if (source == &releaseSlope)
        releaseCurve->invalidate();
    else if (source == &attack)
        updateSegmentFromParameter (attack, attackMs, *attackCurve);
    else if (source == &decay)
        updateSegmentFromParameter (decay, decayMs, *decayCurve);
    else if (source == &release)
        updateSegmentFromParameter (release, releaseMs, *releaseCurve);
    else if (source == &sustain)
        sustainLevel = sustainLevelFromParameter();

    sendChangeMessage();
}
