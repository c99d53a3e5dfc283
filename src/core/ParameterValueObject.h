#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <vector>

/** Beat quantisation choices (stored in ParameterValueObject::beatIndex; menu item id
    60000 + value). */
namespace BeatQuantizations
{
enum Beat
{
    none = 0,
    dotted = 2,
    straight = 3,
    triplets = 4,
    common = 5,
    allInts = 6,
    evenAboveFloor = 7,
    evenNumbers = 8,
    allIntsAlt = 9,
    fiveSteps = 11
};

/** The values the beat menu offers, in menu order. */
inline constexpr std::array<int, 6> menuValues{0, 2, 3, 4, 5, 6};
/** Menu label of a beat value ("none", "dotted", ...); empty for values not in the menu. */
juce::String getLabel (int beat);
/** Menu item id of a beat value. */
inline constexpr int menuIdBase = 60000;
} // namespace BeatQuantizations

/** Pitch scales (stored in ParameterValueObject::pitchIndex; menu item id 50000 + value).
    A value of 2 or more is a 12-bit mask: bit k set means the degree k semitones above
    the base key belongs to the scale. */
namespace MusicalScales
{
enum Scale
{
    none = 1,
    semis = 4095,
    major = 2741,
    minor = 1453,
    majPent = 661,
    minPent = 1193,
    majBlue = 669,
    minBlue = 1257,
    spanish = 1459,
    gypsy = 2483,
    mixolydian = 1717,
    dorian = 1709,
    phrygian = 1451,
    locrian = 2773, // the degrees of the lydian set; scenes store this number under "locrian"
    wholeTone = 1365,
    diminished = 2925,
    halfDim = 1755,
    melMinorAsc = 2733
};

struct Entry
{
    int value;
    const char* label;
};

/** The scales of the pitch menu, in menu order. */
extern const std::array<Entry, 18> menuEntries;
/** Menu label of a scale value; empty when it is not in the menu. */
juce::String getLabel (int scale);
inline constexpr int menuIdBase = 50000;
} // namespace MusicalScales

/** Base key names 0 (C) to 11 (B); menu item id 70000 + key. */
extern const std::array<const char*, 12> keyNames;
inline constexpr int baseKeyMenuIdBase = 70000;

/** Which quantisation set of a shared value is active. Any other stored number selects
    the UnQ set. */
enum QuantizeType
{
    UnQ = 0,
    Beat = 1,
    Pitch = 2
};

/** One point of a value change stamped with its sample position in a block. */
struct RealTimeCurve
{
    float pointValue = 0.0f;
    double pointTime = 0.0;
};

/** A bool held in an atomic behind a juce::Value: any thread may read it without a lock;
    writes through the juce::Value (message thread) notify the Value's listeners
    asynchronously as usual. */
class AtomicFlagSource : public juce::Value::ValueSource
{
public:
    explicit AtomicFlagSource (bool initial) : flag (initial) {}

    juce::var getValue() const override { return flag.load (std::memory_order_acquire); }
    void setValue (const juce::var& newValue) override;

    bool get() const noexcept { return flag.load (std::memory_order_acquire); }
    /** Any thread: changes the flag without telling anyone (the audio thread's write). */
    void setSilently (bool b) noexcept { flag.store (b, std::memory_order_release); }
    /** Message thread: tells the Value listeners, as a write through the Value would. */
    void notifyListeners() { sendChangeMessage (false); }

private:
    std::atomic<bool> flag;
};

/** The value that one or more linked MidiParam objects show and change, with its three
    quantisation sets, label, flags, icons, colour, listeners and the real-time points that
    become a per-sample curve for the audio thread.

    Reference-counted: every holder keeps a reference and the last release deletes it.
    `value` is one atomic float; listeners run synchronously on the writing thread. */
class ParameterValueObject : public juce::ReferenceCountedObject, public juce::AsyncUpdater
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ParameterValueObject>;

    /** Told after every stored change, on the thread that stored it (often the audio
        thread), and once more on the message thread after a colour change. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void PVO_Changed (ParameterValueObject&) = 0;
    };

    /** One quantisation set: ranges, units and default of one mode. */
    struct QuantProperties
    {
        /** The mode is offered for this value. */
        bool available = false;
        /** Every legal value of the mode. */
        juce::NormalisableRange<float> fullRange;
        /** The part of fullRange the control spans (user-narrowed). */
        juce::NormalisableRange<float> currentRange;
        /** Pitch set: the base key 0 (C) to 11 (B). */
        int index = 0;
        /** Pitch set: the base key may be chosen by the user. */
        bool flag = false;
        juce::String units;
        /** Normalised default of the parameter in this mode. */
        float defaultValue = 0.0f;
        /** Normalised position a level meter's slider marks as 0. */
        float zeroPosition = 0.0f;
    };

    /** Capacity of each of the two point rings (audio thread, message thread); when a
        ring is full the oldest waiting point is dropped, so the newest point wins. */
    static constexpr int pointRingCapacity = 64;

    ParameterValueObject();
    ~ParameterValueObject() override;

    //==============================================================================
    /** The store step: when x differs from value, stores it (|x| <= 1e-8 as 0), stamps
        lastChangeTime and calls every listener, last registered first. Any thread. */
    void storeValue (float x);

    /** Appends l unless it is null or present. Not the audio thread. */
    void add_PVO_Listener (Listener* l);
    /** Removes the first entry l. Not the audio thread. */
    void remove_PVO_Listener (Listener* l);
    /** The registered listeners, in registration order (a snapshot). */
    juce::Array<Listener*> getListeners() const;
    int getNumListeners() const;

    /** Turns on point recording from the current value (owners of per-sample controls). */
    void startRecordingPoints() noexcept;

    //==============================================================================
    /** Adds a real-time point and stores the value without calling listeners. Any thread:
        the message thread fills one ring, every other thread the other. */
    void addRealTimePoint (double newValue, double time) noexcept;

    /** Message thread, before blocks run: room for curves of maxBlockSize samples. */
    void prepareAutomationCurve (int maxBlockSize);

    /** Audio thread: the block's per-sample values (numSamples doubles, valid until the
        next call). Points act in time order; those stamped at or after the block's last
        sample take effect at the next block's first sample. */
    const double* buildAutomationCurve (int numSamples, int sampleRate) noexcept;

    /** Audio thread, for owners that act on each point (transport presses) instead of a
        curve: moves up to capacity waiting points into out in arrival order and returns
        their number. Each point is an event: a press and its release that reach one block
        both arrive, in the order they were made, whatever their stamps. Points stamped
        before the block are kept; points beyond capacity stay waiting. */
    int takeRealTimePoints (RealTimeCurve* out, int capacity) noexcept;

    /** The number of real-time points added to any value so far. An owner that takes its
        values' points once per block may skip the taking while this has not moved since
        its last one (and that one left none behind). Any thread. */
    static juce::uint64 realTimePointsAdded() noexcept
    {
        return pointsAdded.load (std::memory_order_acquire);
    }

    //==============================================================================
    /** Look setters, callable from any non-audio thread; the drawables change on the
        message thread. */
    void setIcon (juce::DrawablePath d);
    void setOnIcon (juce::DrawablePath d);
    void setIcon (juce::Path p);
    void setColor (juce::Colour c);

    void handleAsyncUpdate() override;

    //==============================================================================
    /** Switches beat quantisation; 6 and 9 only turn on integerValues. Message thread. */
    void setBeatQuant (BeatQuantizations::Beat b);
    /** Switches pitch quantisation; 1 turns it off. Message thread. */
    void setPitchQuant (MusicalScales::Scale s);
    /** x snapped by the beat rule, or, without one, by the scale and base key. Any thread.
        Returns at once for a value that is not finite: the current value for NaN, the
        active full range's limit for an infinity. */
    float quantizeValue (float x) const noexcept;

    /** The set of the current quantizeType. */
    QuantProperties& getActiveSet() noexcept;
    const QuantProperties& getActiveSet() const noexcept;
    /** The set whose defaultValue is the parameter's default. */
    const QuantProperties& getDefaultSet() const noexcept;
    QuantProperties& getSet (int type) noexcept;

    /** Gesture flag (true while a drag or a MIDI-driven change is under way); lock-free. */
    bool isGestureOn() const noexcept { return gestureSource->get(); }
    /** Enabled flag; lock-free. */
    bool isEnabledOn() const noexcept { return enabledSource->get(); }
    /** Audio thread: sets the gesture flag without notifying; the message thread later
        calls notifyGestureListeners. */
    void setGestureSilently (bool b) noexcept { gestureSource->setSilently (b); }
    /** Message thread: the gestureValue listeners hear the current flag. */
    void notifyGestureListeners() { gestureSource->notifyListeners(); }

    //==============================================================================
    juce::DrawablePath icon;
    juce::DrawablePath onIcon;
    juce::Colour colour{juce::Colours::white};
    juce::String label;
    std::atomic<int> beatIndex{0};
    std::atomic<int> pitchIndex{1};
    std::atomic<bool> integerValues{false};

    QuantProperties pitchSet;
    QuantProperties unqSet;
    QuantProperties beatSet;
    std::atomic<int> quantizeType{UnQ};

    std::atomic<float> value{0.0f};
    std::atomic<bool> recordPoints{false};

    /** True while a user drag or a MIDI-driven change is under way. Backed by an atomic
        flag; keep it referring to its own source. */
    juce::Value gestureValue;
    juce::Value enabledValue;
    std::atomic<juce::uint32> lastChangeTime{0};

private:
    /** Copies d into the icon member on the message thread (any thread may call). */
    void assignIconLater (juce::DrawablePath ParameterValueObject::*member, const juce::DrawablePath& d);

    /** A ring with one producer thread and the audio thread as consumer; the producer
        never waits and overwrites the oldest point when full. */
    class PointRing
    {
    public:
        /** Producer. The global order stamps merge both rings in arrival order. */
        void push (float v, double t, juce::uint64 order) noexcept;
        /** Producer: true when the last point pushed is still waiting and equals (v, t). */
        bool lastWaitingEquals (double v, double t) const noexcept;
        /** Consumer: moves the points still valid into out; returns their number. */
        int collect (RealTimeCurve* out, juce::uint64* orders) noexcept;
        /** Consumer: points were pushed since the last collect. */
        bool hasWaiting() const noexcept
        {
            return written.load (std::memory_order_acquire) != consumed.load (std::memory_order_relaxed);
        }

    private:
        struct Slot
        {
            std::atomic<juce::uint64> sequence{0};
            std::atomic<float> value{0.0f};
            std::atomic<double> time{0.0};
            std::atomic<juce::uint64> order{0};
        };
        std::array<Slot, pointRingCapacity> slots;
        std::atomic<juce::uint64> written{0};
        std::atomic<juce::uint64> consumed{0};
        float lastValue = 0.0f;
        double lastTime = 0.0;
    };

    /** Moves the rings' points into the pending list in arrival order; a curve's point
        replaces a waiting one of the same time (collapse), an event's never does. */
    void mergePendingPoints (bool collapse) noexcept;
    /** Puts the pending points from first on in the order the block consumes them. */
    void orderPointsForBlock (int first, int numSamples) noexcept;
    void appendPending (const RealTimeCurve& p, bool collapse) noexcept;
    void limitToActiveRange();
    void setLabel (const juce::String& text);

    using ListenerArray = juce::Array<Listener*>;
    std::atomic<ListenerArray*> listeners{nullptr};
    juce::CriticalSection listenerWriteLock; // writers only; the audio thread never takes it

    AtomicFlagSource* gestureSource = nullptr;
    AtomicFlagSource* enabledSource = nullptr;

    // Real-time points and the curve ramp: audio thread only, except the rings' producers.
    PointRing audioPoints, messagePoints;
    std::atomic<juce::uint64> pointOrder{0};
    static inline std::atomic<juce::uint64> pointsAdded{0};
    static constexpr int pendingCapacity = 2 * pointRingCapacity;
    std::array<RealTimeCurve, pendingCapacity> pending;
    std::array<RealTimeCurve, pointRingCapacity> scratchA, scratchM;
    std::array<juce::uint64, pointRingCapacity> orderA, orderM;
    int numPending = 0;
    bool firstPendingCarried = false;

    std::vector<double> automationCurve;
    double curveTarget = 0.0, curveCurrent = 0.0, curveRampTarget = 0.0;
    int curveStepsLeft = 0;
    double curveStep = 0.0;
    int curveRampLength = 0;
    double curveSampleRate = 0.0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ParameterValueObject)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterValueObject)
};
