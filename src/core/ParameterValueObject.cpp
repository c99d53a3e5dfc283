/*
 * Holds one shared parameter value with its listeners, quantisation sets, icons and a per-sample
 * automation curve. storeValue tells the listeners synchronously, whereas addRealTimePoint stores
 * the value silently and queues a timed point in one of two lock-free rings, chosen by thread. A
 * single consumer drains both rings into one pending list, either as raw points with
 * takeRealTimePoints or as a smoothed curve with buildAutomationCurve, so a point used by one is
 * gone for the other. Beat and pitch quantisation select the active set, whose current range
 * limits the value.
 */
#include "core/ParameterValueObject.h"

#include "realtime/AudioBlockScope.h"

#include <algorithm>
#include <cmath>

namespace BeatQuantizations
{
juce::String getLabel (int beat)
{
    switch (beat)
    {
    case none:
        return "none";
    case dotted:
        return "dotted";
    case straight:
        return "straight";
    case triplets:
        return "triplets";
    case common:
        return "common";
    case allInts:
        return "all ints";
    // Modes without a case here, such as evenAboveFloor, get an empty text.
    default:
        return {};
    }
}
} // namespace BeatQuantizations

namespace MusicalScales
{
const std::array<Entry, 18> menuEntries{{
    {none, "none"},
    {semis, "semis"},
    {major, "major"},
    {minor, "minor"},
    {majPent, "maj pent"},
    {minPent, "min pent"},
    {majBlue, "maj blue"},
    {minBlue, "min blue"},
    {spanish, "spanish"},
    {gypsy, "gypsy"},
    {mixolydian, "mixolydian"},
    {dorian, "dorian"},
    {phrygian, "phrygian"},
    {locrian, "locrian"},
    {wholeTone, "whole tone"},
    {diminished, "diminished"},
    {halfDim, "half Dim"},
    {melMinorAsc, "Mel Minor Asc"},
}};

// Searches menuEntries, so a scale needs a row there to have a label; other numbers give an empty
// string.
juce::String getLabel (int scale)
{
    for (const auto& e : menuEntries)
        if (e.value == scale)
            return e.label;
    return {};
}
} // namespace MusicalScales

// Semitones upwards from C, each padded to two characters so that the names keep one width.
const std::array<const char*, 12> keyNames{"C ", "C#", "D ", "Eb", "E ", "F ",
                                           "F#", "G ", "Ab", "A ", "Bb", "B "};

//==============================================================================
void AtomicFlagSource::setValue (const juce::var& newValue)
{
    const bool b = (bool)newValue;
    // The exchange tests and sets in one step, so of several threads writing the same new state
    // only one sends the message. Passing false makes the Value listeners hear of it
    // asynchronously.
    if (flag.exchange (b, std::memory_order_acq_rel) != b)
        sendChangeMessage (false);
}

//==============================================================================
ParameterValueObject::ParameterValueObject()
{
    // Blocks of up to 1000 samples then need no allocation, even before prepareAutomationCurve is
    // called.
    automationCurve.reserve (1000);
    listeners.store (new ListenerArray(), std::memory_order_release);

    gestureSource = new AtomicFlagSource (false);
    enabledSource = new AtomicFlagSource (true);
    // Both Values become views on the atomic flags: writing through a Value ends in
    // AtomicFlagSource::setValue, while other code can read the flag without touching the Value.
    gestureValue.referTo (juce::Value (gestureSource));
    enabledValue.referTo (juce::Value (enabledSource));
}

ParameterValueObject::~ParameterValueObject()
{
    // A pending handleAsyncUpdate must not run on a half-destroyed object, and clearing the master
    // reference makes queued icon and colour callbacks find null. The listener array is deleted at
    // once rather than after the block, so nobody may still be walking it here.
    cancelPendingUpdate();
    masterReference.clear();
    delete listeners.exchange (nullptr);
}

//==============================================================================
void ParameterValueObject::storeValue (float x)
{
    if (x == value.load (std::memory_order_acquire))
        return;

    // Magnitudes up to 1e-8 become exact zero. Value and time are stored before the walk, so a
    // listener that reads them back sees the new state.
    value.store (std::abs (x) <= 1.0e-8f ? 0.0f : x, std::memory_order_release);
    lastChangeTime.store (juce::Time::getMillisecondCounter(), std::memory_order_release);

    const AudioBlockScope scope; // keeps the listener snapshot alive while it is walked
    if (auto* list = listeners.load (std::memory_order_acquire))
        for (int i = list->size(); --i >= 0;)
            list->getUnchecked (i)->PVO_Changed (*this);
}

// Copy on write: readers walk the published array without a lock, so a published array is never
// modified. The lock only keeps two writers from copying the same old array and losing one change.
// A listener already present is not added twice.
void ParameterValueObject::add_PVO_Listener (Listener* l)
{
    if (l == nullptr)
        return;

    const juce::ScopedLock sl (listenerWriteLock);
    auto* old = listeners.load (std::memory_order_acquire);
    if (old->contains (l))
        return;

    auto* next = new ListenerArray (*old);
    next->add (l);
    listeners.store (next, std::memory_order_seq_cst);
    // A walk begun before the swap may still be using the old array, hence the deferred delete.
    AudioBlockScope::releaseAfterBlock ([old] { delete old; });
}

// Publishes a copy without l in the same way as adding does. A walk already under way on the old
// array can still call l after this returns, so removal alone does not end its callbacks.
void ParameterValueObject::remove_PVO_Listener (Listener* l)
{
    const juce::ScopedLock sl (listenerWriteLock);
    auto* old = listeners.load (std::memory_order_acquire);
    if (old == nullptr || !old->contains (l))
        return;

    auto* next = new ListenerArray (*old);
    next->removeFirstMatchingValue (l);
    listeners.store (next, std::memory_order_seq_cst);
    AudioBlockScope::releaseAfterBlock ([old] { delete old; });
}

juce::Array<ParameterValueObject::Listener*> ParameterValueObject::getListeners() const
{
    const juce::ScopedLock sl (listenerWriteLock);
    return *listeners.load (std::memory_order_acquire);
}

int ParameterValueObject::getNumListeners() const
{
    const juce::ScopedLock sl (listenerWriteLock);
    return listeners.load (std::memory_order_acquire)->size();
}

void ParameterValueObject::startRecordingPoints() noexcept
{
    recordPoints.store (true);
    // The next curve heads for the present value even if no point has been queued yet.
    curveTarget = value.load();
}

//==============================================================================
void ParameterValueObject::PointRing::push (float v, double t, juce::uint64 order) noexcept
{
    // A relaxed load suffices because each ring has one writer at a time; readers only ever load
    // this counter.
    const auto w = written.load (std::memory_order_relaxed);
    auto& slot = slots[(size_t)(w % pointRingCapacity)];
    // The sequence is odd while the slot is being written and even once complete, and it also
    // encodes which point the slot holds: point 5 shows 11, then 12. A reader can thus detect both
    // a torn write and a slot reused by a later point.
    slot.sequence.store (2 * w + 1, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);
    slot.value.store (v, std::memory_order_relaxed);
    slot.time.store (t, std::memory_order_relaxed);
    slot.order.store (order, std::memory_order_relaxed);
    slot.sequence.store (2 * w + 2, std::memory_order_release);
    written.store (w + 1, std::memory_order_release);
    // Plain fields, read back only by lastWaitingEquals, which has to run on the writing thread.
    lastValue = v;
    lastTime = t;
}

bool ParameterValueObject::PointRing::lastWaitingEquals (double v, double t) const noexcept
{
    const auto w = written.load (std::memory_order_relaxed);
    // Only a point not yet collected counts as a duplicate; after a collect the same value and
    // time are accepted again.
    return w > consumed.load (std::memory_order_acquire) && lastTime == t && (double)lastValue == v;
}

// Copies the waiting points, oldest first, with their global order numbers. Both output arrays
// need room for pointRingCapacity entries.
int ParameterValueObject::PointRing::collect (RealTimeCurve* out, juce::uint64* orders) noexcept
{
    const auto w = written.load (std::memory_order_acquire);
    auto r = consumed.load (std::memory_order_relaxed);
    // The writer does not wait for the reader, so after a full lap the oldest points are already
    // overwritten and reading starts at the oldest survivor.
    if (w - r > (juce::uint64)pointRingCapacity)
        r = w - pointRingCapacity;

    int n = 0;
    for (auto i = r; i < w; ++i)
    {
        auto& slot = slots[(size_t)(i % pointRingCapacity)];
        const auto s1 = slot.sequence.load (std::memory_order_acquire);
        const float v = slot.value.load (std::memory_order_relaxed);
        const double t = slot.time.load (std::memory_order_relaxed);
        const auto o = slot.order.load (std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_acquire);
        const auto s2 = slot.sequence.load (std::memory_order_relaxed);
        if (s1 != s2 || s1 != 2 * i + 2)
            continue; // overwritten meanwhile by a newer point
        out[n] = {v, t};
        orders[n] = o;
        ++n;
    }
    // Skipped slots count as consumed too; a point that overwrote one has an index of w or more
    // and is picked up by the next collect.
    consumed.store (w, std::memory_order_release);
    return n;
}

void ParameterValueObject::addRealTimePoint (double newValue, double time) noexcept
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    // Separate rings keep each to a single writer, which means that the threads other than the
    // message thread must not push at the same time as one another.
    auto& ring = (mm != nullptr && mm->isThisTheMessageThread()) ? messagePoints : audioPoints;

    if (ring.lastWaitingEquals (newValue, time))
        return;

    const auto v = (float)newValue;
    // The shared counter gives points from both rings one arrival order, which mergePendingPoints
    // uses to interleave them.
    ring.push (v, time, pointOrder.fetch_add (1, std::memory_order_relaxed));
    pointsAdded.fetch_add (1, std::memory_order_release);
    // Readers of the value see it at once, while the curve follows when the next block is built.
    // Listeners are not called, unlike in storeValue.
    value.store (v, std::memory_order_release);
    lastChangeTime.store (juce::Time::getMillisecondCounter(), std::memory_order_release);
}

void ParameterValueObject::appendPending (const RealTimeCurve& p, bool collapse) noexcept
{
    if (collapse && numPending > 0)
    {
        auto& last = pending[(size_t)numPending - 1];
        // A carried point's time refers to an earlier block, so an equal number in this block is
        // no coincidence in time and must not replace it.
        const bool lastIsCarried = firstPendingCarried && numPending == 1;
        if (!lastIsCarried && last.pointTime == p.pointTime)
        {
            if (last.pointValue == p.pointValue)
                return;
            last = p;
            return;
        }
    }

    if (numPending == pendingCapacity)
    {
        // Full: the oldest waiting point goes, the newest wins.
        std::move (pending.begin() + 1, pending.end(), pending.begin());
        --numPending;
        // The point shifted out was the first one, so if one was carried it has just gone.
        firstPendingCarried = false;
    }
    pending[(size_t)numPending++] = p;
}

// Merges two lists that are each in arrival order, comparing only their heads. Order numbers are
// unique, so there are no ties.
void ParameterValueObject::mergePendingPoints (bool collapse) noexcept
{
    const int na = audioPoints.collect (scratchA.data(), orderA.data());
    const int nm = messagePoints.collect (scratchM.data(), orderM.data());

    int a = 0, m = 0;
    while (a < na || m < nm)
    {
        if (m >= nm || (a < na && orderA[(size_t)a] < orderM[(size_t)m]))
            appendPending (scratchA[(size_t)a++], collapse);
        else
            appendPending (scratchM[(size_t)m++], collapse);
    }
}

void ParameterValueObject::orderPointsForBlock (int first, int numSamples) noexcept
{
    // A point acts at the first sample after its time, so one stamped at or after the last
    // sample waits for the next block. Those that act here go first, by time; the late ones
    // follow in arrival order. Stable insertion sort: the list is short and must not allocate.
    const auto lastSample = (double)(numSamples - 1);
    // With 64 samples the limit is 63, so arrivals stamped 70, 10 and 5 end as 5, 10, 70. Two late
    // points compare as equal and so keep their arrival order.
    const auto before = [lastSample] (const RealTimeCurve& a, const RealTimeCurve& b)
    {
        const bool aLate = a.pointTime >= lastSample, bLate = b.pointTime >= lastSample;
        if (aLate != bLate)
            return bLate;
        return !aLate && a.pointTime < b.pointTime;
    };

    for (int i = first + 1; i < numPending; ++i)
    {
        const auto p = pending[(size_t)i];
        int j = i;
        while (j > first && before (p, pending[(size_t)j - 1]))
        {
            pending[(size_t)j] = pending[(size_t)j - 1];
            --j;
        }
        pending[(size_t)j] = p;
    }
}

int ParameterValueObject::takeRealTimePoints (RealTimeCurve* out, int capacity) noexcept
{
    if (numPending == 0 && !audioPoints.hasWaiting() && !messagePoints.hasWaiting())
    {
        firstPendingCarried = false;
        return 0;
    }
    // No collapsing here: the caller gets points that share a time as separate entries.
    mergePendingPoints (false);

    // A negative capacity takes nothing. Points beyond the capacity move to the front and wait for
    // the next call.
    const int taken = juce::jlimit (0, numPending, capacity);
    std::copy (pending.begin(), pending.begin() + taken, out);
    std::move (pending.begin() + taken, pending.begin() + numPending, pending.begin());
    numPending -= taken;
    firstPendingCarried = false;
    return taken;
}

// May allocate and move the buffer, so call it before processing, not while a pointer returned by
// buildAutomationCurve is in use.
void ParameterValueObject::prepareAutomationCurve (int maxBlockSize)
{
    if (maxBlockSize > 0 && (size_t)maxBlockSize > automationCurve.capacity())
        automationCurve.reserve ((size_t)maxBlockSize);
}

// Returns n values, one per sample, valid until the next call. Each new target is approached by a
// linear ramp of about 1 ms to avoid steps in the signal.
const double* ParameterValueObject::buildAutomationCurve (int n, int sampleRate) noexcept
{
    n = juce::jmax (0, n);
    // Grows only for a block larger than any prepared for.
    automationCurve.resize ((size_t)n, 0.0);

    // Consecutive points with the same time collapse to the newest, because the loop below takes
    // at most one point per sample and the superseded ones would delay it.
    mergePendingPoints (true);

    // Leading points stamped before the block are dropped; a carried point is kept.
    int first = firstPendingCarried ? 1 : 0;
    int drop = 0;
    while (first + drop < numPending && pending[(size_t)(first + drop)].pointTime < 0.0)
        ++drop;
    if (drop > 0)
    {
        std::move (pending.begin() + first + drop, pending.begin() + numPending, pending.begin() + first);
        numPending -= drop;
    }

    // The carried point stays out of the sorting, as it has to act at sample 0 whatever its old
    // time says.
    orderPointsForBlock (first, n);

    // Nothing pending and no ramp running: the curve holds its value.
    if (numPending == 0 && curveTarget == curveRampTarget && curveStepsLeft == 0 &&
        (double)sampleRate == curveSampleRate)
    {
        std::fill (automationCurve.begin(), automationCurve.begin() + n, curveRampTarget);
        firstPendingCarried = false;
        return automationCurve.data();
    }

    // Rounded down: 44100 gives 44 samples, and a rate below 1000 gives 0, which makes the curve
    // jump instead of ramp.
    const int rampLength = (int)std::floor (0.001 * (double)sampleRate);
    int next = 0;

    for (int i = 0; i < n; ++i)
    {
        // The comparison is strict, so a point stamped 10 or 10.5 acts at sample 11. Points
        // stamped 3.2 and 3.7 act at samples 4 and 5.
        if (next < numPending &&
            ((next == 0 && firstPendingCarried) || pending[(size_t)next].pointTime < (double)i))
            curveTarget = pending[(size_t)next++].pointValue;

        // A step size computed for the old rate is useless now, so a running ramp is cut short at
        // its target before the new length applies.
        if ((double)sampleRate != curveSampleRate)
        {
            curveSampleRate = sampleRate;
            curveRampLength = rampLength;
            curveCurrent = curveRampTarget;
            curveStepsLeft = 0;
        }

        double out;
        auto rampStep = [this]
        {
            --curveStepsLeft;
            // The last step returns the target itself rather than a sum, so rounding errors do not
            // accumulate and the equality tests on the target hold.
            const double o = curveStepsLeft == 0 ? curveRampTarget : curveCurrent + curveStep;
            curveCurrent = o;
            return o;
        };

        if (curveTarget == curveRampTarget)
        {
            out = curveStepsLeft > 0 ? rampStep() : curveRampTarget;
        }
        else if (curveRampLength <= 0)
        {
            curveCurrent = curveRampTarget = curveTarget;
            curveStepsLeft = 0;
            out = curveTarget;
        }
        else
        {
            curveRampTarget = curveTarget;
            // The ramp starts from the current output, not from the previous target, so a new
            // target in mid ramp causes no jump. From 0 to 1 over 44 samples this first sample is
            // already 1/44.
            curveStep = (curveTarget - curveCurrent) / curveRampLength;
            curveStepsLeft = curveRampLength;
            out = rampStep();
        }

        automationCurve[(size_t)i] = out;
    }

    // What was not used up takes effect at the next block's first sample: only the newest
    // of those points matters, the older ones would be overridden sample by sample.
    if (next < numPending)
    {
        // A point stamped 63 in a 64-sample block ends up here. Its time is meaningless in the
        // next block, so the flag, not the time, makes it act there.
        pending[0] = pending[(size_t)numPending - 1];
        numPending = 1;
        firstPendingCarried = true;
    }
    else
    {
        numPending = 0;
        firstPendingCarried = false;
    }

    return automationCurve.data();
}

//==============================================================================
void ParameterValueObject::assignIconLater (juce::DrawablePath ParameterValueObject::*member,
                                            const juce::DrawablePath& d)
{
    // Copied now, since the caller's drawable may be gone when the callback runs; sharing it
    // spares a further copy whenever the callback object is copied.
    auto copy = std::make_shared<juce::DrawablePath> (d);
    juce::MessageManager::callAsync (
        [weak = juce::WeakReference<ParameterValueObject> (this), copy, member]
        {
            auto* self = weak.get();
            if (self == nullptr)
                return;
            auto& target = self->*member;
            // Setting only what differs avoids needless repaints.
            if (target.getPath() != copy->getPath())
                target.setPath (copy->getPath());
            if (target.getStrokeType() != copy->getStrokeType())
                target.setStrokeType (copy->getStrokeType());
            if (target.getFill() != copy->getFill())
                target.setFill (copy->getFill());
            if (target.getStrokeFill() != copy->getStrokeFill())
                target.setStrokeFill (copy->getStrokeFill());
        });
}

void ParameterValueObject::setIcon (juce::DrawablePath d)
{
    assignIconLater (&ParameterValueObject::icon, d);
}

void ParameterValueObject::setOnIcon (juce::DrawablePath d)
{
    assignIconLater (&ParameterValueObject::onIcon, d);
}

void ParameterValueObject::setIcon (juce::Path p)
{
    juce::MessageManager::callAsync (
        [weak = juce::WeakReference<ParameterValueObject> (this), p]
        {
            auto* self = weak.get();
            if (self == nullptr)
                return;
            // Also resets stroke and fill to greys, so a colour given by an earlier setColor is
            // lost; call setColor after this one to keep it.
            self->icon.setStrokeThickness (1.0f);
            self->icon.setStrokeFill (juce::Colours::grey);
            self->icon.setFill (juce::Colours::darkgrey);
            self->icon.setPath (p);
        });
}

void ParameterValueObject::setColor (juce::Colour c)
{
    // The colour is readable at once; the icon follows on the message thread.
    colour = c;
    juce::MessageManager::callAsync (
        [weak = juce::WeakReference<ParameterValueObject> (this), c]
        {
            auto* self = weak.get();
            if (self == nullptr)
                return;
            self->icon.setStrokeFill (c);
            self->icon.setFill (c.withMultipliedBrightness (0.5f));
            // Several colour changes in a row merge into one notification.
            if (self->getNumListeners() > 0)
                self->triggerAsyncUpdate();
        });
}

// Calls the same listener method as storeValue although the value need not have changed, so a
// listener cannot take a call as proof of a new value.
void ParameterValueObject::handleAsyncUpdate()
{
    const AudioBlockScope scope;
    if (auto* list = listeners.load (std::memory_order_acquire))
        for (int i = list->size(); --i >= 0;)
            list->getUnchecked (i)->PVO_Changed (*this);
}

//==============================================================================
ParameterValueObject::QuantProperties& ParameterValueObject::getSet (int type) noexcept
{
    switch (type)
    {
    case Pitch:
        return pitchSet;
    case Beat:
        return beatSet;
    default:
        return unqSet;
    }
}

ParameterValueObject::QuantProperties& ParameterValueObject::getActiveSet() noexcept
{
    return getSet (quantizeType.load (std::memory_order_relaxed));
}

const ParameterValueObject::QuantProperties& ParameterValueObject::getActiveSet() const noexcept
{
    return const_cast<ParameterValueObject*> (this)->getActiveSet();
}

// Goes by the two indexes and not by quantizeType, with a beat setting taking precedence over a
// pitch one.
const ParameterValueObject::QuantProperties& ParameterValueObject::getDefaultSet() const noexcept
{
    if (beatIndex.load() != 0)
        return beatSet;
    if (pitchIndex.load() == 1)
        return unqSet;
    return pitchSet;
}

void ParameterValueObject::setLabel (const juce::String& text)
{
    if (text != label)
        label = text;
}

void ParameterValueObject::limitToActiveRange()
{
    const auto& r = getActiveSet().currentRange;
    const float lo = r.start;
    // A range whose end lies below its start shrinks to the start, so the value still lands on a
    // definite number.
    const float hi = juce::jmax (r.end, lo);
    const float v = value.load();
    const float limited = v < lo ? lo : (v > hi ? hi : v);
    // Goes through storeValue so that listeners hear of a forced change; a value already in range
    // causes no call.
    if (limited != v)
        storeValue (limited);
}

void ParameterValueObject::setBeatQuant (BeatQuantizations::Beat b)
{
    if (b == BeatQuantizations::allInts || b == BeatQuantizations::allIntsAlt)
    {
        // Whole numbers are a separate flag: the active set, the label and any beat or pitch
        // setting stay as they are.
        integerValues.store (true);
        return;
    }

    beatIndex.store (b);
    if (b != BeatQuantizations::none)
    {
        quantizeType.store (Beat);
        // Choosing a beat clears the scale, and choosing a scale clears the beat, so the later
        // choice decides.
        pitchIndex.store (MusicalScales::none);
        beatSet.units = "meas";
        setLabel ("meas");
    }
    else
    {
        quantizeType.store (UnQ);
        setLabel (unqSet.units);
    }
    // Has to follow the change of quantizeType, as the limits come from the set that is active by
    // then.
    limitToActiveRange();
}

void ParameterValueObject::setPitchQuant (MusicalScales::Scale s)
{
    pitchIndex.store (s);
    if (s == MusicalScales::none)
    {
        quantizeType.store (UnQ);
        setLabel (unqSet.units);
    }
    else
    {
        quantizeType.store (Pitch);
        pitchSet.units = "semis";
        setLabel ("semis");
        beatIndex.store (BeatQuantizations::none);
    }
    limitToActiveRange();
}

namespace
{
// Works on a finite magnitude of zero or more; quantizeValue puts the sign back.
double quantizeBeat (int beat, double a) noexcept
{
    // The nearest power of two on a logarithmic scale: 2.8 gives 2 and 3 gives 4.
    const double p = a == 0.0 ? 0.0 : std::pow (2.0, std::round (std::log2 (a)));

    switch (beat)
    {
    case BeatQuantizations::dotted:
        // 1.4 has p = 1 and exceeds 1.1, so it gives 0.75 * 2 = 1.5, while 1 gives 0.75.
        return 0.75 * (a > 1.1 * p ? 2.0 * p : p);
    case BeatQuantizations::straight:
        return p;
    case BeatQuantizations::triplets:
        return 2.0 * (a > 1.1 * p ? 2.0 * p : p) / 3.0;
    case BeatQuantizations::common:
    {
        // f is the power of two at or just below which a lies: 1.3 has f = 2 and gives 4/3, 1.4
        // gives 1.5 and 1.7 gives 2. Above zero a is at least 0.55 f, so only zero takes the first
        // return.
        const double f = a >= 1.1 * p ? 2.0 * p : p;
        if (a <= 0.52 * f)
            return a;
        if (a <= 0.68 * f)
            return 2.0 * f / 3.0;
        if (a <= 0.8 * f)
            return 0.75 * f;
        return f;
    }
    case BeatQuantizations::allInts:
    case BeatQuantizations::allIntsAlt:
        return std::round (a);
    case BeatQuantizations::evenAboveFloor:
    {
        const auto k = (long long)a;
        // The next even number above the whole part: 4.9 and 5 both give 6, and 0 gives 2.
        return (double)(2 * (k / 2) + 2);
    }
    case BeatQuantizations::evenNumbers:
    {
        const auto k = (long long)a;
        const auto j = (long long)(a - 1.0);
        // From 1 upwards an even whole part stays and an odd one goes up by one: 4.5 gives 4, 5
        // gives 6.
        return (double)(k - (j % 2) + 1);
    }
    case BeatQuantizations::fiveSteps:
    {
        const auto k = (long long)a;
        // Lands on 1, 6, 11 and so on: 4 gives 1, 5 gives 6 and 12 gives 11.
        return (double)(5 * (k / 5) + 1);
    }
    case 10:
        if (a > 1.0)
            return std::round (a);
        // Up to 1 the result is the rounded reciprocal, so 0.25 gives 4; zero is kept apart from
        // the division.
        return a == 0.0 ? 0.0 : std::round (1.0 / a);
    default:
        return a; // 1 and 12 up: the magnitude
    }
}

// Returns -1 when none of bits 0 to 30 is set.
int highestBit (int s) noexcept
{
    int h = -1;
    for (int b = 0; b < 31; ++b)
        if ((s >> b) & 1)
            h = b;
    return h;
}
} // namespace

// Beat quantisation comes before pitch, and with neither x passes unchanged. NaN yields the
// current value and an infinity the matching end of the full range. The integerValues flag is not
// consulted here.
float ParameterValueObject::quantizeValue (float x) const noexcept
{
    if (std::isnan (x))
        return value.load (std::memory_order_relaxed);
    if (std::isinf (x))
    {
        const auto& r = getActiveSet().fullRange;
        return x > 0.0f ? juce::jmax (r.start, r.end) : juce::jmin (r.start, r.end);
    }

    const int beat = beatIndex.load (std::memory_order_relaxed);
    if (beat != 0)
    {
        double a = std::abs ((double)x);
        // Tiny magnitudes count as zero instead of snapping to ever smaller powers of two.
        if (a < 1.0 / 256.0)
            a = 0.0;
        const double r = quantizeBeat (beat, a);
        return (float)(x < 0.0f ? -r : r);
    }

    const int s = pitchIndex.load (std::memory_order_relaxed);
    if (s <= 1)
        return x;

    const int root = pitchSet.index;
    double base = root;
    // Moves the root down by octaves to x or below, which keeps the remainder o from going
    // negative.
    while (base > (double)x)
        base -= 12.0;

    // A whole note read back through its normalised position can land a hair off itself
    // (51.9999962 for 52): it keeps its note.
    constexpr float roundOff = 1.0e-3f;
    const auto m = (long long)(x >= 0.0f ? x + roundOff : x - roundOff);
    const auto o = (int)((m - (long long)base) % 12);
    const int h = highestBit (s);
    // The scale is a bit mask of semitones above the root, and a note outside it moves up to the
    // next set bit. With bits 0, 4 and 7 and root 0, 62.3 gives m = 62, o = 2 and the result 64.
    if (o <= h)
        for (int i = o; i <= h; ++i)
            if ((s >> i) & 1)
                return (float)(m - o + i);

    // Past the highest note, the lowest one of the next octave is used: in the same example 69 has
    // o = 9 and gives 72. The loop ends because s above 1 has a set bit.
    int i0 = 0;
    while (((s >> i0) & 1) == 0)
        ++i0;
    return (float)(m - o + i0 + 12);
}
