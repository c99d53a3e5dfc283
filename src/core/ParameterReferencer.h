#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/MidiLearners.h"
#include "core/ParameterAutomator.h"
#include "core/ParameterValueObject.h"

#include <atomic>

/** Set once when the host handles automation itself: host value notifications are then
    posted to the message thread, and MIDI, widgets and endGesture send no begin and end
    gestures of their own. Any thread. */
extern std::atomic<bool> DawSupportsSyncAutomation;

struct ParameterSpec;

/** The one parameter class: a host parameter, a MIDI-learn target and a view on a shared
    ParameterValueObject. Parameters that share one value object are linked.

    Construction, linking and the range setters run on the message thread; updateValue,
    getValue, setMod, setValueByAutomation and the MIDI path are safe on the audio thread
    (no allocation, no lock of their own). A replaced value object is released on the
    message thread after the audio blocks that may still read it have ended. */
class MidiParam : public MidiLearner,
                  public juce::RangedAudioParameter,
                  public ParameterValueObject::Listener,
                  public juce::Value::Listener,
                  public juce::Timer
{
public:
    /** How learnt MIDI acts on the parameter (the number stored in midiMode). */
    enum MidiMode
    {
        /** The message value is the new value. */
        normalMode = 0,
        /** A press flips between 0 and 1; a release does nothing. */
        toggleMode = 1,
        /** On while held: a release is ignored while another learnt trigger is at full value. */
        momentaryMode = 2
    };

    /** A parameter with a value of its own; range is the unquantised range. */
    MidiParam (juce::String name, juce::NormalisableRange<float> range);
    /** A named link to other. */
    MidiParam (juce::String name, MidiParam& other);
    /** A proxy of other. */
    explicit MidiParam (MidiParam& other);
    /** A parameter with a value of its own named spec.name, configured by spec. */
    explicit MidiParam (const ParameterSpec& spec);
    ~MidiParam() override;

    /** Gives the active set the row's range (full and current) and skew, then the units,
        default, whole-number flag, MIDI mode and, when it differs, the initial value through
        setPlainValue. The name is not used. Message thread. */
    void configure (const ParameterSpec& spec);

    //==============================================================================
    /** Shares other's value object (and, with takeName, its display name); null gives a
        fresh value object and the name "none". */
    void linkToParam (MidiParam* other, bool takeName);
    /** Detaches from the current value object and attaches to p (may be null). */
    void setParam (ParameterValueObject* p);
    /** The value object (may be null). Hold an AudioBlockScope while using it on the audio
        thread outside a processor block. */
    ParameterValueObject* getParamObject() const noexcept { return param.load (std::memory_order_acquire); }

    void setQProps (QuantizeType type, juce::NormalisableRange<float> range, int index, bool flag);
    void setUnits (juce::String units);
    void setRange (float min, float max);
    void setEnabled (bool shouldBeEnabled);
    bool isEnabled() const;
    /** Audio thread: modulates the value around its base position. */
    void setMod (double amount, bool);

    //==============================================================================
    /** The plain value, in the units of the range (0 without a value object). Audio thread
        and any other. */
    float getPlainValue() const noexcept
    {
        const auto* p = getParamObject();
        return p != nullptr ? p->value.load (std::memory_order_relaxed) : 0.0f;
    }
    /** Sets the plain value x through updateValue (notifying), converting it to its
        position and honouring "inverted"; nothing when x is the value already or is not
        finite. */
    void setPlainValue (float x);
    /** Units of the active quantisation set (empty without a value object). Any thread. */
    const juce::String& getUnits() const noexcept;

    /** Applies a new host-orientation position 0..1: the road of every change of value.
        time is the position of the causing MIDI event in its block (0 otherwise). */
    void updateValue (float normalised, bool notify, double time);
    /** Tells the host listeners the current value (posted when the host syncs itself). */
    void notifyHost();
    /** The LFO's write, audio thread: linear in the current range. */
    void setValueByAutomation (float p);
    /** Begins a gesture: sets the gesture flag (silently off the message thread) and,
        unless the host syncs itself, begins the host gesture. Pair with endGesture. */
    void beginGesture();
    /** Ends a gesture: clears the gesture flag and, unless the host syncs itself, ends the
        host gesture. */
    void endGesture();

    /** The automator, or null before one was needed. Any thread. */
    ParameterAutomator* getAutomator() const noexcept { return automator.load (std::memory_order_acquire); }
    /** The automator, created when missing. Message thread or load worker. */
    ParameterAutomator& getOrCreateAutomator();
    /** True while the automator exists and is automating. Any thread. */
    bool isAutomating() const noexcept;

    //==============================================================================
    /** Writes or refreshes this parameter's child in scene, named by the learner id, or by
        its legal XML form when the id is no XML name (so that state text reads back); a
        child under the bare id, as trees written before may hold, is replaced. */
    void saveScene (juce::ValueTree scene);
    /** Restores the parameter from its child in scene (under the name saveScene writes, else
        under the bare id), or returns it to its default when there is none. Restored ranges, values and bases
       are kept legal. Message thread or load worker (which stops early when asked to exit). */
    void loadScene (juce::ValueTree scene);
    /** Writes the settings child: "inverted" and, with settingsIncludeScene, the scene. */
    void saveSettings (juce::ValueTree settingsTree);
    /** Reads the MIDI map and the settings child (created empty when missing). */
    void loadSettings (juce::ValueTree settingsTree);

    /** Begins / ends the host gesture of a registered parameter, each at most once in a
        row (a second begin or end is skipped). Widgets use these. */
    void beginHostGesture();
    void endHostGesture();
    /** True once a processor has registered the parameter. */
    bool isRegistered() const noexcept { return getParameterIndex() != -1; }

    //==============================================================================
    void onMidiMatched (float value, double time) override;
    int getMidiValue() override;

    void timerCallback() override;
    juce::String getName (int maximumStringLength) const override;
    float getDefaultValue() const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override;
    float getValueForText (const juce::String& text) const override;
    juce::String getLabel() const override;
    bool isDiscrete() const override { return false; }
    bool isBoolean() const override;
    bool isAutomatable() const override { return true; }
    bool isMetaParameter() const override { return isMeta; }
    juce::String getCurrentValueAsText() const override;
    juce::String getText (float value, int maximumStringLength) const override;
    bool isOrientationInverted() const override { return MidiLearner::inverted.load(); }
    void PVO_Changed (ParameterValueObject& changed) override;
    void valueChanged (juce::Value& changed) override;
    void setValue (float newValue) override;
    float getValue() const override;

    //==============================================================================
    /** The shared value; linked parameters hold the same one. */
    std::atomic<ParameterValueObject*> param{nullptr};
    /** Base position 0..1 for modulation; -1 while unmodulated. */
    std::atomic<float> modBase{-1.0f};
    bool isMeta = false;
    std::atomic<float> modOffset{0.0f};
    float modDepth = 0.5f;
    bool settingsIncludeScene = false;
    juce::ValueTree sceneState;
    /** LFO automation, created on first need (owned; published atomically for the audio
        thread). */
    std::atomic<ParameterAutomator*> automator{nullptr};
    /** Millisecond counter of the last updateValue, -1 before one. */
    std::atomic<int> lastEditTime{-1};
    /** A MidiMode; stored as its number. */
    int midiMode = normalMode;
    /** Written before the number by the value label ("1/", "1:", ":1"). */
    juce::String valuePrefix;
    /** A bound button paints its off colour with the hue turned by 0.1 and brightness 0.8. */
    bool tintWhenOff = false;

protected:
    void handleCarriedWork (juce::uint32 bits) override;

private:
    enum : juce::uint32
    {
        carryHostValue = firstFreeCarryBit,
        carryGestureNotice = firstFreeCarryBit << 1
    };

    void attach (ParameterValueObject* p);
    void detach (ParameterValueObject* p);
    static const juce::NormalisableRange<float>& placeholderRange();
    /** The scene child's name: the learner id ("invalid" when empty) as a legal XML name. */
    juce::Identifier sceneKey() const;
    /** The child of scene under sceneKey, else under the bare id; invalid when neither. */
    juce::ValueTree findSceneChild (const juce::ValueTree& scene) const;

    std::atomic<bool> hostGestureOpen{false};

    JUCE_DECLARE_WEAK_REFERENCEABLE (MidiParam)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiParam)
};
