/*
 * Binds a plugin parameter to a shared, reference-counted value object and keeps host, MIDI input,
 * modulation, automation and saved state in step with it. Edits arrive as host-normalised
 * positions and go through updateValue, which turns them into a plain value, limits and quantises
 * it, then moves the automator's base, the modulation base or the stored value. Several parameters
 * may point at one value object, so relinking swaps a pointer that audio blocks may be reading,
 * and the old object is released only once they are done. Work that must not run on the calling
 * thread is recorded as carry bits and finished in handleCarriedWork. Scene loading restores
 * ranges, then quantisation, then the automator, then the value, because each step decides how the
 * next is read.
 */
#include "core/ParameterReferencer.h"

#include "core/ParameterRow.h"
#include "globals/NumberText.h"
#include "globals/XmlReader.h"

#include <cfloat>
#include <cmath>

// Process-wide switch for how the host hears of changes: false sends them at once on the calling
// thread, true defers them through a message or a carry bit.
std::atomic<bool> DawSupportsSyncAutomation{false};

namespace
{
// False when no message manager exists, and asking does not create one, so the test can be made
// from an audio thread.
bool onMessageThread() noexcept
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

// Snaps to the range's interval, then clamps. The upper limit is never below the start, as jlimit
// requires, so a reversed range yields its start.
float snapTo (const juce::NormalisableRange<float>& r, float x) noexcept
{
    x = r.snapToLegalValue (x);
    const float hi = juce::jmax (r.start, r.end);
    return juce::jlimit (r.start, hi, x);
}

// JUCE identifiers must not be empty, so a parameter without an id shares the fixed word used
// here; scene keys go through the same function.
juce::String hostIdFor (const juce::String& s)
{
    return s.isEmpty() ? juce::String ("invalid") : s;
}

/** Reads a current range saved under minKey / maxKey into set. A range that is not finite
    or not ascending (after limiting to the full range when asked) becomes the full range. */
void restoreCurrentRange (const juce::ValueTree& child, const juce::Identifier& minKey,
                          const juce::Identifier& maxKey, ParameterValueObject::QuantProperties& set,
                          bool limitToFull)
{
    // A missing key falls back to the matching end of the full range, so a tree without either key
    // restores the full range.
    const auto& full = set.fullRange;
    double lo = child.getProperty (minKey, (double)full.start);
    double hi = child.getProperty (maxKey, (double)full.end);
    // With a full range of 0..1, a saved 0.2..3 becomes 0.2..1. A NaN passes both comparisons
    // unchanged and is caught below.
    if (limitToFull)
    {
        if (lo < (double)full.start)
            lo = full.start;
        if (hi > (double)full.end)
            hi = full.end;
    }

    // The size tests come before the casts because a double beyond FLT_MAX has no float value. The
    // ends are compared as floats, so two doubles that round to the same float count as empty.
    const bool legal = std::isfinite (lo) && std::isfinite (hi) && std::abs (lo) <= FLT_MAX &&
                       std::abs (hi) <= FLT_MAX && (float)lo < (float)hi;
    set.currentRange.start = legal ? (float)lo : full.start;
    set.currentRange.end = legal ? (float)hi : full.end;
}
} // namespace

//==============================================================================
MidiParam::MidiParam (juce::String name, juce::NormalisableRange<float> range)
    : juce::RangedAudioParameter (juce::ParameterID{hostIdFor (name), 1}, name)
{
    // The member is a raw atomic pointer, so the reference count is taken by hand and given back
    // in the destructor or setParam. Ranges are set before attaching, so this parameter is not
    // called back during its own setup.
    setId (name);
    auto* p = new ParameterValueObject();
    p->incReferenceCount();
    param.store (p, std::memory_order_release);
    setQProps (UnQ, range, 0, true);
    attach (p);
}

MidiParam::MidiParam (juce::String name, MidiParam& other)
    : juce::RangedAudioParameter (juce::ParameterID{hostIdFor (name), 1}, name)
{
    // An empty name borrows the other parameter's id for saved state. The host's ID was already
    // fixed by the base class from the name alone.
    if (name.isNotEmpty())
        setId (name);
    else if (other.id.isNotEmpty())
        setId (other.id);
    else
        setId ("invalid");
    settingsIncludeScene = other.settingsIncludeScene;
    linkToParam (&other, true);
}

MidiParam::MidiParam (MidiParam& other)
    : MidiLearner(), juce::RangedAudioParameter (juce::ParameterID{hostIdFor (other.id), 1},
                                                 other.getName (100)),
      ParameterValueObject::Listener(), juce::Value::Listener(), juce::Timer()
{
    // The copy shares the other's value object instead of duplicating it: a value stored through
    // either parameter is read by both.
    linkToParam (&other, true);
}

MidiParam::MidiParam (const ParameterSpec& spec)
    : MidiParam (juce::CharPointer_UTF8 (spec.name), juce::NormalisableRange<float> (0.0f, 1.0f))
{
    configure (spec);
}

MidiParam::~MidiParam()
{
    noteMapChange(); // no block matches through a table that still lists this parameter
    stopTimer();
    // Clears the weak references first, so messages still queued by notifyHost or valueChanged
    // find null and do nothing.
    masterReference.clear();
    // The pointer is emptied before the wait, so a block that starts afterwards finds null, and
    // the wait covers those that loaded the old pointer.
    auto* p = param.exchange (nullptr, std::memory_order_seq_cst);
    if (p != nullptr)
    {
        detach (p);
        // A block walking p's listener snapshot may still call this parameter.
        AudioBlockScope::waitForBlocks();
        p->decReferenceCount();
    }
    if (auto* a = automator.exchange (nullptr))
    {
        AudioBlockScope::waitForBlocks(); // a block may still be moving it
        delete a;
    }
}

//==============================================================================
void MidiParam::attach (ParameterValueObject* p)
{
    // Null is accepted here and in detach, so setParam can call both without checking. The two
    // must mirror each other, or a value object would keep calling a parameter that has left it.
    if (p == nullptr)
        return;
    p->add_PVO_Listener (this);
    p->gestureValue.addListener (this);
    p->enabledValue.addListener (this);
}

void MidiParam::detach (ParameterValueObject* p)
{
    if (p == nullptr)
        return;
    p->gestureValue.removeListener (this);
    p->enabledValue.removeListener (this);
    p->remove_PVO_Listener (this);
}

void MidiParam::linkToParam (MidiParam* other, bool takeName)
{
    if (other != nullptr)
    {
        if (takeName)
            setName (other->getName (100));
        setParam (other->getParamObject());
    }
    else
    {
        // Unlinking still leaves a value object in place: a fresh one with its own default state,
        // whose first reference is taken by setParam.
        setParam (new ParameterValueObject());
        setName ("none");
    }
    announceChange();
}

// Replaces the value object while audio blocks may be running. The new object is counted before it
// is published, and the old one stays alive until the running block is over. Linking to the same
// object again also works: a count of 1 goes to 2 here, 3 with the keeper, back to 2, and to 1
// when the keeper lets go.
void MidiParam::setParam (ParameterValueObject* p)
{
    auto* old = param.load (std::memory_order_acquire);
    detach (old);

    if (p != nullptr)
        p->incReferenceCount();
    param.store (p, std::memory_order_seq_cst);

    if (old != nullptr)
    {
        // The audio thread may still be reading the old value through this parameter.
        ParameterValueObject::Ptr keep (old);
        old->decReferenceCount();
        AudioBlockScope::releaseAfterBlock ([keep]() mutable { keep = nullptr; });
    }

    // Attached after publishing, since PVO_Changed ignores an object that is not the current one.
    attach (p);
    announceChange();
}

//==============================================================================
void MidiParam::setQProps (QuantizeType type, juce::NormalisableRange<float> range, int index, bool flag)
{
    // Resets both the full and the current range of one set. Index and flag are used by the pitch
    // set alone, and the unquantised set keeps its units, which come from setUnits.
    auto* p = getParamObject();
    if (p == nullptr)
        return;

    switch (type)
    {
    case Beat:
        p->beatSet.available = true;
        p->beatSet.units = "meas";
        p->beatSet.fullRange = range;
        p->beatSet.currentRange = range;
        break;
    case Pitch:
        p->pitchSet.available = true;
        p->pitchSet.units = "semis";
        p->pitchSet.fullRange = range;
        p->pitchSet.currentRange = range;
        p->pitchSet.index = index;
        p->pitchSet.flag = flag;
        break;
    case UnQ:
    default:
        p->unqSet.fullRange = range;
        p->unqSet.currentRange = range;
        break;
    }
}

void MidiParam::configure (const ParameterSpec& spec)
{
    auto* p = getParamObject();
    if (p == nullptr)
        return;

    // The range goes in first because convertTo0to1 below reads the active set's full range. For a
    // linear 0..100 with an initial 50, the atInitialValue marker gives a default position of 0.5.
    auto& set = p->getActiveSet();
    set.fullRange = spec.range();
    set.currentRange = set.fullRange;
    setRange (spec.minimum, spec.maximum);
    setUnits (juce::CharPointer_UTF8 (spec.units));

    if (spec.defaultPosition.has_value())
        set.defaultValue = *spec.defaultPosition == ParameterSpec::atInitialValue
                               ? convertTo0to1 (spec.initial.value_or (0.0f))
                               : *spec.defaultPosition;
    // Set before the initial value is written, because updateValue consults this flag when it
    // rounds.
    p->integerValues = spec.wholeNumbers;
    midiMode = spec.midiMode;
    if (spec.initial.has_value())
        setPlainValue (*spec.initial);
}

void MidiParam::setUnits (juce::String units)
{
    auto* p = getParamObject();
    if (p == nullptr || units == p->label)
        return;
    // Only the unquantised set follows the label; the beat and pitch sets keep the units given by
    // setQProps.
    p->label = units;
    p->unqSet.units = units;
}

void MidiParam::setRange (float min, float max)
{
    auto* p = getParamObject();
    if (p == nullptr)
        return;

    auto& set = p->getActiveSet();
    // Copies the range so that skew, interval and any mapping functions survive a change of ends.
    auto rangeWith = [] (const juce::NormalisableRange<float>& r, float lo, float hi)
    {
        auto copy = r;
        copy.start = lo;
        copy.end = hi;
        return copy;
    };

    // A full range of exactly 0..1 is taken as not yet declared and replaced. Otherwise it changes
    // only when the new ends reach outside it: setRange (2, 5) on 0..10 leaves the full range
    // alone and narrows the current one.
    if (set.fullRange.start == 0.0f && set.fullRange.end == 1.0f)
        set.fullRange = rangeWith (set.fullRange, min, max);
    else if (min < set.fullRange.start || max > set.fullRange.end)
        set.fullRange = rangeWith (set.fullRange, min, max);
    set.currentRange = rangeWith (set.currentRange, min, max);

    // Pulls the stored value into the new range at once: 0 becomes 20 when the range turns into
    // 20..20000.
    const float v = p->value.load();
    p->storeValue (v < min ? min : (v > max ? max : v));
    announceChange();
}

void MidiParam::setEnabled (bool shouldBeEnabled)
{
    if (auto* p = getParamObject())
        p->enabledValue = shouldBeEnabled;
    announceChange();
}

bool MidiParam::isEnabled() const
{
    auto* p = getParamObject();
    // A parameter being touched counts as enabled, even when its enabled value is off.
    return p != nullptr && (p->isEnabledOn() || p->isGestureOn());
}

// Writes base plus offset straight to the value. It bypasses updateValue, which would move the
// base instead, and starts from the base on each call, so offsets do not pile up. With base 0.4,
// depth 0.5 and amount 0.6 the position is 0.7, or 70 on a linear 0..100.
void MidiParam::setMod (double amount, bool)
{
    const AudioBlockScope scope;
    auto* p = getParamObject();
    if (p == nullptr)
        return;

    // Negative amounts and those below 0.0001 count as no modulation, which puts the value back on
    // its base.
    const double m = amount < 0.0001 ? 0.0 : amount;
    // A base of -1 means not modulated yet; the first call captures the present position.
    if (modBase.load() == -1.0f)
        modBase.store (
            getNormalisableRange().convertTo0to1 (snapTo (getNormalisableRange(), p->value.load())));

    modOffset.store ((float)(m * modDepth));
    const float pos = juce::jlimit (0.0f, 1.0f, modBase.load() + modOffset.load());
    const auto& full = getNormalisableRange();
    const float x = snapTo (full, full.convertFrom0to1 (pos));
    p->storeValue (x);
    if (p->recordPoints.load())
        p->addRealTimePoint (x, 0.0);
    announceChange();
}

//==============================================================================
const juce::String& MidiParam::getUnits() const noexcept
{
    // The function returns a reference, so the empty result needs static storage.
    static const juce::String none;
    const auto* p = getParamObject();
    return p != nullptr ? p->getActiveSet().units : none;
}

void MidiParam::setPlainValue (float x)
{
    const AudioBlockScope scope;
    auto* p = getParamObject();
    if (p == nullptr || !std::isfinite (x) || p->value.load() == x)
        return;
    // updateValue expects a host-normalised position and undoes inversion itself, so the flip is
    // applied beforehand. Inverted, 30 of a linear 0..100 gives 0.3, is passed as 0.7 and comes
    // back as 0.3.
    const float n = convertTo0to1 (x);
    updateValue (MidiLearner::inverted.load() ? 1.0f - n : n, true, 0.0);
}

// The common path for host, MIDI and plain-value edits. The input is host-normalised; everything
// after the flip is uninverted. Null objects and non-finite positions are dropped before any state
// changes.
void MidiParam::updateValue (float normalised, bool notify, double time)
{
    const AudioBlockScope scope;
    auto* p = getParamObject();
    if (p == nullptr || !std::isfinite (normalised))
        return;

    // Restarts the 100 ms quiet period after which timerCallback closes the host gesture.
    lastEditTime.store ((int)juce::Time::getMillisecondCounter());
    const bool inv = MidiLearner::inverted.load();
    const float v = inv ? 1.0f - normalised : normalised;

    const auto& set = p->getActiveSet();
    float x = convertFrom0to1 (v);
    // The current range limits the request first. Quantising may then step past that range, so the
    // result is limited again, this time to the full range.
    x = snapTo (set.currentRange, x);
    x = p->quantizeValue (x);
    x = snapTo (set.fullRange, x);
    if (p->integerValues.load())
    {
        // Truncated; but a whole number that the position mapping returned just below itself
        // (4 through a skewed range comes back as 3.9999995) stays that number.
        const float nearest = std::round (x);
        // The tolerance grows with the number: near 4 it is 0.0004, so 3.9997 becomes 4 while
        // 3.999 is cut to 3.
        x = std::abs (x - nearest) <= 1.0e-4f * juce::jmax (1.0f, std::abs (nearest)) ? nearest
                                                                                      : std::trunc (x);
    }
    // The position is worked out again from the final value, so the comparison and the stored base
    // see the quantised result rather than the raw request.
    const float n = convertTo0to1 (x);

    // getValue includes inversion, so n is flipped to match. Two requests that quantise to the
    // same value end here without a store, though the host is still answered when asked for.
    if ((inv ? 1.0f - n : n) == getValue())
    {
        if (notify)
            notifyHost();
        return;
    }

    auto* a = getAutomator();
    const bool automated = a != nullptr && a->isAutomating();
    if (automated)
    {
        // The swing's centre moves; the next block writes the value.
        if (a->getBaseValue() != n)
            a->setBaseValue (n);
    }
    else if (modBase.load() != -1.0f)
    {
        // Modulated: only the base moves, as a host-normalised position.
        modBase.store (juce::jlimit (0.0f, 1.0f, n));
    }
    else
    {
        const float pos = juce::jlimit (0.0f, 1.0f, n);
        const float y = snapTo (set.fullRange, set.fullRange.convertFrom0to1 (pos));
        p->storeValue (y);
        if (p->recordPoints.load())
            p->addRealTimePoint (y, time);
    }

    if (notify && !automated)
        notifyHost();
    announceChange();
}

// Reports the current value by one of three routes. Both deferred routes read the value when they
// run, so several quick changes may all report the latest one.
void MidiParam::notifyHost()
{
    if (!DawSupportsSyncAutomation.load())
    {
        sendValueChangedMessageToListeners (getValue());
        return;
    }

    if (onMessageThread())
    {
        // The weak reference lets the parameter be deleted while the message waits.
        juce::MessageManager::callAsync (
            [weak = juce::WeakReference<MidiParam> (this)]
            {
                if (auto* self = weak.get())
                    self->sendValueChangedMessageToListeners (self->getValue());
            });
        return;
    }

    // Off the message thread only a bit is recorded, and handleCarriedWork does the sending.
    carry (carryHostValue);
}

// Places a position linearly within the current range, ignoring the full range's skew: 0.25 in
// 20..60 gives 30. It leaves the automator's base, the edit time and the host alone, unlike
// updateValue.
void MidiParam::setValueByAutomation (float pos)
{
    const AudioBlockScope scope;
    auto* p = getParamObject();
    if (p == nullptr)
        return;

    const auto& r = p->getActiveSet().currentRange;
    const float q = juce::jlimit (0.0f, 1.0f, pos);
    float x = r.start + (r.end - r.start) * q;
    x = p->quantizeValue (x);
    x = juce::jlimit (r.start, juce::jmax (r.start, r.end), x);
    p->storeValue (x);
    announceChange();
}

void MidiParam::beginGesture()
{
    if (auto* p = getParamObject())
    {
        // Assigning the juce::Value alerts its listeners, this parameter included, and belongs on
        // the message thread; other threads set the state silently.
        if (onMessageThread())
            p->gestureValue = true;
        else
            p->setGestureSilently (true);
    }
    // The host gesture opens at once here. valueChanged asks for it again later, which
    // hostGestureOpen turns into nothing.
    if (!DawSupportsSyncAutomation.load())
        beginHostGesture();
}

void MidiParam::endGesture()
{
    if (auto* p = getParamObject())
    {
        if (onMessageThread())
            p->gestureValue = false;
        else
        {
            p->setGestureSilently (false);
            // The silent change told no listener, so a notice is carried for handleCarriedWork to
            // deliver.
            carry (carryGestureNotice);
        }
    }
    if (!DawSupportsSyncAutomation.load() && isRegistered())
        endHostGesture();
}

void MidiParam::beginHostGesture()
{
    // The exchange lets only the first of several begins through, and endHostGesture only the
    // first end, so the host sees strictly paired calls even when the timer and endGesture both
    // close.
    if (isRegistered() && !hostGestureOpen.exchange (true))
        beginChangeGesture();
}

void MidiParam::endHostGesture()
{
    if (isRegistered() && hostGestureOpen.exchange (false))
        endChangeGesture();
}

//==============================================================================
void MidiParam::onMidiMatched (float v, double time)
{
    if (!std::isfinite (v))
        return;
    const AudioBlockScope scope;
    auto* p = getParamObject();

    // Zero is the release of a button. Toggle mode ignores it, and momentary mode ignores it while
    // another learnt control is still held at one.
    if (v == 0.0f)
    {
        if (midiMode == toggleMode)
            return;
        if (midiMode == momentaryMode && anyLearntValueIsOne())
            return;
    }
    else if (midiMode == toggleMode)
    {
        // Each press flips the state: on an uninverted 0..1 parameter the first takes 0 to 1, the
        // next takes it back, and the releases between change nothing.
        v = (p == nullptr || p->value.load() < 0.5f) ? 1.0f : 0.0f;
    }

    // Decided once, so the begin and end below agree even if the switch changes during the update.
    // The host must see begin, value, end in this order.
    const bool hostGestures = !DawSupportsSyncAutomation.load() && isRegistered();
    if (p != nullptr)
        p->setGestureSilently (true);
    if (hostGestures)
        beginHostGesture();

    updateValue (v, true, time);

    if (p != nullptr)
    {
        p->setGestureSilently (false);
        if (hostGestures)
            endHostGesture();
        carry (carryGestureNotice);
    }
}

int MidiParam::getMidiValue()
{
    const AudioBlockScope scope;
    auto* p = getParamObject();
    if (p == nullptr)
        return 0;
    // Truncates and leaves inversion out: position 0.5 gives 63, and only the full position gives
    // 127.
    return (int)(convertTo0to1 (p->value.load()) * 127.0f);
}

void MidiParam::PVO_Changed (ParameterValueObject& changed)
{
    // A late call from an object that setParam has just replaced is ignored.
    if (&changed != getParamObject())
        return;
    // With linked parameters the edit may have come through another one; the host hears of it from
    // this one only while a gesture is on.
    if (changed.isGestureOn() && isRegistered())
        notifyHost();
    announceChange();
}

void MidiParam::valueChanged (juce::Value& changed)
{
    auto* p = getParamObject();
    if (p == nullptr)
        return;

    // JUCE hands listeners a copy of the Value, so the shared source is compared, not the address.
    if (changed.refersToSameSourceAs (p->gestureValue))
    {
        if (!isRegistered())
            return;
        juce::MessageManager::callAsync (
            [weak = juce::WeakReference<MidiParam> (this)]
            {
                auto* self = weak.get();
                if (self == nullptr)
                    return;
                // The gesture is read again when the message runs, because it may have ended or
                // the object may have been swapped meanwhile.
                auto* q = self->getParamObject();
                if (q != nullptr && q->isGestureOn())
                    self->beginHostGesture();
                else
                    self->startTimer (10);
            });
    }
    else if (changed.refersToSameSourceAs (p->enabledValue))
    {
        announceChange();
    }
}

void MidiParam::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounter();
    // Unsigned subtraction stays right when the millisecond counter wraps. Polled every 10 ms, the
    // gesture closes roughly 100 to 110 ms after the last edit.
    if (now - (juce::uint32)lastEditTime.load() >= 100)
    {
        endHostGesture();
        stopTimer();
    }
}

void MidiParam::handleCarriedWork (juce::uint32 bits)
{
    if ((bits & carryHostValue) != 0)
        sendValueChangedMessageToListeners (getValue());
    if ((bits & carryGestureNotice) != 0)
        if (auto* p = getParamObject())
            p->notifyGestureListeners();
    // The learner shares the same set of bits and must receive them too, or its own carried work
    // would be lost.
    MidiLearner::handleCarriedWork (bits);
}

//==============================================================================
juce::String MidiParam::getName (int) const
{
    // The length argument is ignored, so callers passing 100 get the whole name.
    return MidiLearner::name.isEmpty() ? juce::String ("none") : MidiLearner::name;
}

float MidiParam::getDefaultValue() const
{
    const AudioBlockScope scope;
    auto* p = getParamObject();
    return p != nullptr ? p->getDefaultSet().defaultValue : 0.0f;
}

const juce::NormalisableRange<float>& MidiParam::placeholderRange()
{
    static const juce::NormalisableRange<float> r;
    return r;
}

const juce::NormalisableRange<float>& MidiParam::getNormalisableRange() const
{
    auto* p = getParamObject();
    // Looked up on each call because the active set changes with quantisation: the same position
    // can then mean another value. The full range is used, so narrowing the current range does not
    // shift host positions.
    return p != nullptr ? p->getActiveSet().fullRange : placeholderRange();
}

float MidiParam::getValueForText (const juce::String& text) const
{
    const auto x = (float)gl::readDoubleValue (text);
    // Text that does not give a finite number answers with the present position, so a mistyped
    // entry changes nothing.
    return std::isfinite (x) ? convertTo0to1 (x) : getValue();
}

juce::String MidiParam::getLabel() const
{
    auto* p = getParamObject();
    return p != nullptr ? p->label : juce::String();
}

bool MidiParam::isBoolean() const
{
    auto* p = getParamObject();
    if (p == nullptr)
        return false;
    const auto& r = p->getActiveSet().fullRange;
    return r.start == 0.0f && r.end == 1.0f && p->integerValues.load();
}

juce::String MidiParam::getCurrentValueAsText() const
{
    auto* p = getParamObject();
    return juce::String (p != nullptr ? p->value.load() : 0.0f, 2);
}

juce::String MidiParam::getText (float v, int) const
{
    return juce::String (convertFrom0to1 (v));
}

void MidiParam::setValue (float newValue)
{
    // The change came from the host, so updateValue is told not to notify it back.
    if (std::isfinite (newValue) && newValue != getValue())
        updateValue (newValue, false, 0.0);
}

float MidiParam::getValue() const
{
    const AudioBlockScope scope;
    auto* p = getParamObject();
    float x = 0.0f;
    // While automated, the host is shown the swing's centre, which stays still, rather than the
    // value rewritten every block.
    if (isAutomating())
        x = getAutomator()->getBaseValue();
    else if (p != nullptr)
        x = convertTo0to1 (p->value.load());
    return MidiLearner::inverted.load() ? 1.0f - x : x;
}

//==============================================================================
ParameterAutomator& MidiParam::getOrCreateAutomator()
{
    if (auto* a = getAutomator())
        return *a;
    auto* a = new ParameterAutomator (this);
    // Published only after construction has finished. A switched-off automator is kept and
    // returned again, so its settings survive.
    automator.store (a, std::memory_order_release);
    return *a;
}

bool MidiParam::isAutomating() const noexcept
{
    auto* a = getAutomator();
    return a != nullptr && a->isAutomating();
}

//==============================================================================
juce::Identifier MidiParam::sceneKey() const
{
    // Ids may contain characters that XML element names forbid, so the key is a legalised form.
    return juce::Identifier (gl::XmlReader::legalElementName (hostIdFor (id)));
}

juce::ValueTree MidiParam::findSceneChild (const juce::ValueTree& scene) const
{
    const auto key = sceneKey();
    auto child = scene.getChildWithName (key);
    // Scenes may hold the child under the unaltered id; that is tried only when legalising changed
    // it.
    if (!child.isValid() && key.toString() != hostIdFor (id))
        child = scene.getChildWithName (juce::Identifier (hostIdFor (id)));
    return child;
}

void MidiParam::saveScene (juce::ValueTree scene)
{
    auto* p = getParamObject();
    if (p == nullptr || !scene.isValid())
        return;

    const auto key = sceneKey();
    auto child = scene.getChildWithName (key);
    if (!child.isValid())
    {
        // Drops an entry under the unaltered id before adding the new one, so the parameter does
        // not appear twice.
        if (key.toString() != hostIdFor (id))
            if (auto bare = scene.getChildWithName (juce::Identifier (hostIdFor (id))); bare.isValid())
                scene.removeChild (bare, nullptr);
        child = juce::ValueTree (key);
        scene.appendChild (child, nullptr);
    }

    child.setProperty ("UnQ_Prop_CurrentRange_min", (double)p->unqSet.currentRange.start, nullptr);
    child.setProperty ("UnQ_Prop_CurrentRange_max", (double)p->unqSet.currentRange.end, nullptr);
    child.setProperty ("Beat_Prop_CurrentRange_min", (double)p->beatSet.currentRange.start, nullptr);
    child.setProperty ("Beat_Prop_CurrentRange_max", (double)p->beatSet.currentRange.end, nullptr);
    child.setProperty ("Pitch_Prop_CurrentRange_min", (double)p->pitchSet.currentRange.start, nullptr);
    child.setProperty ("Pitch_Prop_CurrentRange_max", (double)p->pitchSet.currentRange.end, nullptr);
    child.setProperty ("units", p->label, nullptr);
    child.setProperty ("QIndex", p->beatIndex.load(), nullptr);
    child.setProperty ("pitch_QIndex", p->pitchIndex.load(), nullptr);

    auto* a = getAutomator();
    const bool automated = a != nullptr && a->isAutomating();
    // The meaning depends on the mode: automated, this is the base position 0..1, otherwise the
    // plain value. A linear 0..100 parameter at its middle saves 0.5 or 50, and loadScene tells
    // them apart by the Automator child.
    child.setProperty ("value", automated ? (double)a->getBaseValue() : (double)p->value.load(), nullptr);

    if (automated)
        a->saveScene (child.getOrCreateChildWithName ("Automator", nullptr));
    else if (auto stale = child.getChildWithName ("Automator"); stale.isValid())
        child.removeChild (stale, nullptr);
}

void MidiParam::loadScene (juce::ValueTree scene)
{
    if (isMetaParameter())
        return;
    auto* p = getParamObject();
    if (p == nullptr)
        return;

    auto child = findSceneChild (scene);
    sceneState = child;

    if (!child.isValid())
    {
        // Stop first, so that the default lands on the value rather than the swing's base.
        if (auto* a = getAutomator())
            a->setAutomating (false);
        updateValue (getDefaultValue(), true, 0.0);
        return;
    }

    // Being present in a scene enables the parameter, whatever its state was before.
    p->enabledValue = true;
    announceChange();

    // Lets a load worker that was told to stop leave early; ranges, quantisation and value then
    // stay as they were.
    if (juce::Thread::currentThreadShouldExit())
        return;

    // Only the unquantised range is cut to its full range; the beat and pitch ranges may reach
    // beyond theirs.
    restoreCurrentRange (child, "UnQ_Prop_CurrentRange_min", "UnQ_Prop_CurrentRange_max", p->unqSet, true);
    restoreCurrentRange (child, "Beat_Prop_CurrentRange_min", "Beat_Prop_CurrentRange_max", p->beatSet,
                         false);
    restoreCurrentRange (child, "Pitch_Prop_CurrentRange_min", "Pitch_Prop_CurrentRange_max", p->pitchSet,
                         false);

    // Stored numbers outside the enumerations' ranges fall back to no quantisation.
    int qIndex = child.getProperty ("QIndex", 0);
    int pitchQ = child.getProperty ("pitch_QIndex", 1);
    if (qIndex < BeatQuantizations::none || qIndex > BeatQuantizations::fiveSteps)
        qIndex = BeatQuantizations::none;
    if (pitchQ < MusicalScales::none || pitchQ > MusicalScales::semis)
        pitchQ = MusicalScales::none;
    // Percentages and mix controls are never beat-quantised, whatever was saved. The label tested
    // is the one in force before the saved units are applied below.
    if (p->label == "%" || getName (100).containsIgnoreCase ("Mix"))
        qIndex = 0;
    if (qIndex != p->beatIndex.load())
        p->setBeatQuant ((BeatQuantizations::Beat)qIndex);
    if (pitchQ != p->pitchIndex.load())
        p->setPitchQuant ((MusicalScales::Scale)pitchQ);

    const auto units = child.getProperty ("units", p->label).toString();
    if (units != p->label)
        setUnits (units);

    // Must come before the value, since isAutomating decides how the saved number is read.
    const auto automatorState = child.getChildWithName ("Automator");
    if (automatorState.isValid())
        getOrCreateAutomator().loadScene (automatorState);
    else if (auto* a = getAutomator())
        a->setAutomating (false);

    if (child.hasProperty ("value"))
    {
        const double saved = child.getProperty ("value");
        if (isAutomating())
        {
            auto* a = getAutomator();
            const float b = std::isnan (saved) ? getDefaultValue() : (float)juce::jlimit (0.0, 1.0, saved);
            if (b != a->getBaseValue())
                a->setBaseValue (b);
        }
        else
        {
            const auto& full = p->getActiveSet().fullRange;
            // jlimit needs ordered bounds, so a reversed range is sorted first. An infinite number
            // lands on a bound, and a NaN takes the default.
            const double lo = juce::jmin (full.start, full.end), hi = juce::jmax (full.start, full.end);
            const float x = std::isnan (saved) ? snapTo (full, full.convertFrom0to1 (getDefaultValue()))
                                               : (float)juce::jlimit (lo, hi, saved);
            // Stored directly, without quantising or limiting to the current range, so a number
            // within the full range returns as it was saved.
            p->storeValue (x);
        }
    }

    notifyHost();
    announceChange();
}

void MidiParam::saveSettings (juce::ValueTree settingsTree)
{
    if (id.isEmpty() || !settingsTree.isValid())
        return;
    auto child = settingsTree.getOrCreateChildWithName (juce::Identifier (id), nullptr);
    // Inversion belongs to the settings, not the scene. When the scene is included, it sits in a
    // further child inside this one.
    child.setProperty ("inverted", MidiLearner::inverted.load(), nullptr);
    if (settingsIncludeScene)
        saveScene (child);
}

void MidiParam::loadSettings (juce::ValueTree settingsTree)
{
    loadMap (settingsTree);
    if (id.isEmpty() || !settingsTree.isValid())
        return;
    // Loading may add an empty child to the caller's tree when the parameter has none; inversion
    // then reads as off.
    auto child = settingsTree.getOrCreateChildWithName (juce::Identifier (id), nullptr);
    // Restored before the scene, because loadScene may send the default through updateValue, which
    // applies inversion.
    MidiLearner::inverted.store ((bool)child.getProperty ("inverted", false));
    if (settingsIncludeScene)
        loadScene (child);
}
