/*
 * Turns learnt controller ticks into a scratch speed and handles the learning of those ticks.
 * processMidi first settles a pending learn, then counts matching messages, and only then decides
 * whether the deck is to be driven. A learnt message crosses to the message thread packed in one
 * atomic word, announced by a carry bit, and handleCarriedWork unpacks it and changes the mapping
 * there. The smoothing filter is rebuilt from its two parameters whenever they differ from the
 * values last applied.
 */
#include "turntable/TurntableMidiAdaptor.h"

#include "core/InternalPlugin.h"
#include "globals/UserMessage.h"
#include "turntable/Turntable.h"

#include <cmath>

namespace
{
// The tags occupy bits 24 and 25, above the three message bytes, so one atomic word holds both the
// message and the tick it belongs to.
constexpr juce::uint32 forwardTag = 1u << 24;
constexpr juce::uint32 backTag = 2u << 24;

// The first byte goes lowest: B0 10 7F learnt as the forward tick becomes 0x017F10B0.
juce::uint32 packMessage (const juce::uint8* data, int size, juce::uint32 tag) noexcept
{
    juce::uint32 bytes = tag;
    for (int i = 0; i < 3 && i < size; ++i)
        bytes |= (juce::uint32)data[i] << (8 * i);
    return bytes;
}
} // namespace

const ParameterSpec TurntableMidiAdaptor::parameterTable[numParameters] = {
    {"Freq", "Hz", 10.0f, 50.0f, 1.0f, 25.0f, ParameterSpec::atInitialValue, 25.0f},
    {"BW", "%", 0.0f, 100.0f, 1.0f, {}, ParameterSpec::atInitialValue, 75.0f},
};

TurntableMidiAdaptor::TurntableMidiAdaptor (Turntable& owner)
    : milliseconds ([] { return juce::Time::getMillisecondCounter(); }), deck (owner)
{
    for (int i = 0; i < numParameters; ++i)
    {
        params[(size_t)i] = std::make_unique<MidiParam> (parameterTable[i]);
        params[(size_t)i]->settingsIncludeScene = true;
    }
    rebuildFilter (parameter (freqIndex).getPlainValue(), parameter (bandwidthIndex).getPlainValue());
}

TurntableMidiAdaptor::~TurntableMidiAdaptor() = default;

//==============================================================================
// Audio thread

void TurntableMidiAdaptor::processMidi (const juce::MidiBuffer& midi, int numSamples, bool drive) noexcept
{
    auto learn = tickLearn.load();
    // Unsigned subtraction keeps the elapsed time right when the millisecond counter wraps. If the
    // exchange fails because the other tick was armed meanwhile, learn receives that new state and
    // the block goes on with it.
    if (learn != TickLearn::none && milliseconds() - learnStart.load() >= learnTimeOutMs &&
        tickLearn.compare_exchange_strong (learn, TickLearn::none))
    {
        learn = TickLearn::none;
        carry (carryTimeOut);
    }

    auto& forward = deck.parameter (Turntable::tickForwardIndex);
    auto& back = deck.parameter (Turntable::tickBackIndex);
    int ticks = 0;
    for (const auto meta : midi)
    {
        if (meta.numBytes < 1 || meta.numBytes > 3)
            continue;
        const auto* data = meta.data;
        const bool controller = meta.numBytes == 3 && (data[0] & 0xf0) == 0xb0;
        if (learn != TickLearn::none && controller)
        {
            // Must be stored before carry is called, since the message thread reads it once it
            // sees the bit.
            learntBytes =
                packMessage (data, meta.numBytes, learn == TickLearn::forward ? forwardTag : backTag);
            // A learn armed again meanwhile stays armed.
            tickLearn.compare_exchange_strong (learn, TickLearn::none);
            learn = TickLearn::none;
            carry (carryLearnt);
            // The learnt message is not counted as a tick; later messages in the block are.
            continue;
        }

        const auto match = [&] (MidiMessageParsed& r)
        {
            // Comparing the value byte too lets one controller serve both directions with
            // different values. The record's lastValue is updated even when the deck is not being
            // driven.
            if (!r.isEqualTo (data, meta.numBytes, true))
                return false;
            r.lastValue.store (MidiLearner::getNormalizedValue (juce::MidiMessage (data, meta.numBytes)),
                               std::memory_order_relaxed);
            return true;
        };
        // Forward is tried first, so a message mapped to both ticks counts as forward only.
        if (forward.findLearntRecord (match))
            ++ticks;
        else if (back.findLearntRecord (match))
            --ticks;
    }

    const float frequency = parameter (freqIndex).getPlainValue();
    const float bandwidth = parameter (bandwidthIndex).getPlainValue();
    if (frequency != appliedFrequency || bandwidth != appliedBandwidth)
        rebuildFilter (frequency, bandwidth);

    // Leaving here forgets the filter's history, so the next touch starts from rest. freqTarget is
    // not written and keeps its value.
    if (!drive || numSamples <= 0 || deck.midiTouchMode.load() != 1 || !deck.isTouched())
    {
        filterState.reset();
        controlSpeed.store (0.0f, std::memory_order_relaxed);
        return;
    }

    // Net ticks over the block's duration, where 1.0 is normal speed (128 ticks in 1.8 s). One
    // tick in 512 samples at 44100 Hz gives 1.8 * 44100 / (128 * 512) = 1.21, and backward ticks
    // make it negative.
    const double raw = ticks * secondsPerTurn * rate / (ticksPerTurn * numSamples);
    double speed = raw;
    if (useControl.load (std::memory_order_relaxed))
        for (int i = 0; i < numSamples; ++i)
        {
            // The filter works in place, so its input is restored for each sample. Stepping it
            // once per sample ties the smoothing to time rather than to block size; the last
            // output becomes the block's speed.
            speed = raw;
            controlFilter.process (1, &speed, filterState);
        }
    else
        filterState.reset();

    controlSpeed.store ((float)speed, std::memory_order_relaxed);
    deck.writePlainFromAudio (Turntable::freqTargetIndex, (float)speed);
}

void TurntableMidiAdaptor::rebuildFilter (float frequency, float bandwidth) noexcept
{
    appliedFrequency = frequency;
    appliedBandwidth = bandwidth;
    Dsp::Params p;
    p[0] = rate;
    p[1] = frequency;
    p[2] = qualityForBandwidth (bandwidth);
    controlFilter.setup (p);
}

// Q falls in a straight line as the bandwidth grows: 0 % gives 1.33 and 100 % gives 0.5. Values
// outside 0 to 100 are clamped.
double TurntableMidiAdaptor::qualityForBandwidth (float percent) noexcept
{
    const double share = juce::jlimit (0.0, 1.0, (double)percent / 100.0);
    return 0.5 + (1.0 - share) * (2.0 * juce::MathConstants<double>::sqrt2 - 2.0);
}

//==============================================================================
// Message thread

void TurntableMidiAdaptor::prepare (double sampleRate, int)
{
    rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    // Rebuilt unconditionally, because processMidi compares only frequency and bandwidth and would
    // not notice a changed sample rate.
    rebuildFilter (parameter (freqIndex).getPlainValue(), parameter (bandwidthIndex).getPlainValue());
    filterState.reset();
}

void TurntableMidiAdaptor::startTickLearn (bool forward)
{
    // The start time is written before the state, so the audio thread cannot see a newly armed
    // learn with an old start time and end it at once.
    learnStart = milliseconds();
    tickLearn = forward ? TickLearn::forward : TickLearn::back;
}

void TurntableMidiAdaptor::handleCarriedWork (juce::uint32 bits)
{
    if ((bits & carryLearnt) != 0)
    {
        const auto bytes = learntBytes.load();
        const juce::MidiMessage message ((int)(bytes & 0xff), (int)((bytes >> 8) & 0xff),
                                         (int)((bytes >> 16) & 0xff));
        auto& target = deck.parameter ((bytes & forwardTag) != 0 ? Turntable::tickForwardIndex
                                                                 : Turntable::tickBackIndex);
        // The old mapping is cleared first, so a tick answers to one learnt message at a time.
        target.clearMap();
        MidiMessageParsed record (message, {});
        target.mapMidiCommand (record);
        gl::showMessage (successText + message.getDescription());
    }
    if ((bits & carryTimeOut) != 0)
        gl::showMessage (timeOutText);
}

void TurntableMidiAdaptor::listenToDevice (juce::String name)
{
    preferredDevice = name;
    if (InternalPlugin::isStandaloneApplication())
        return;
    auto& devices = deck.sharedData->getDeviceManager();
    const bool all = name.startsWithIgnoreCase ("all");
    for (const auto& input : juce::MidiInput::getAvailableDevices())
        devices.setMidiInputDeviceEnabled (input.identifier, all || input.name == name);
}

void TurntableMidiAdaptor::saveSettings (juce::ValueTree node)
{
    node.setProperty ("useControl", useControl.load(), nullptr);
    node.setProperty ("preferredDevice", preferredDevice, nullptr);
    for (auto& p : params)
        p->saveSettings (node);
}

void TurntableMidiAdaptor::loadSettings (juce::ValueTree node)
{
    // Missing properties fall back to smoothing on and "all". The device name is only stored here;
    // listenToDevice is what enables inputs.
    useControl = (bool)node.getProperty ("useControl", true);
    preferredDevice = node.getProperty ("preferredDevice", "all").toString();
    for (auto& p : params)
        p->loadSettings (node);
}
