/*
 * Turns fader, pan and mute into smoothed channel gains and follows the levels of buffers. For
 * each block the owner calls calculateCurrentVolume, which sets targetGains, and then an apply
 * method, which moves currentGains toward them and multiplies the samples; metering after that
 * measures the result. Gains and levels are stored as atomic entries, so a view can read them
 * while audio runs. MIDI, learnt maps and scenes are passed on to the four parameters.
 */
#include "core/AudioNode.h"

#include "core/ParameterRow.h"
#include "globals/ColourIds.h"
#include "globals/LookAndFeelProvider.h"
#include "realtime/BlockLevels.h"
#include "realtime/Decibels.h"
#include "realtime/GainRamp.h"

#include <cmath>

namespace
{
/** The strip's parameters: name, units, range, skew, centre, default position, initial value,
    whole numbers, MIDI mode. Volume resets to 0 dB under its skew. */
const ParameterSpec volumeSpec{"Volume", "dB", -80.0f, 6.0f, 4.0f, {}, ParameterSpec::atInitialValue, 0.0f};
const ParameterSpec panSpec{"Pan", "%", -100.0f, 100.0f, 1.0f, {}, 0.5f, 0.0f};
const ParameterSpec soloSpec{"Solo", "", 0.0f, 1.0f, 1.0f, {}, {}, 0.0f, false, MidiParam::toggleMode};
const ParameterSpec muteSpec{"Mute", "", 0.0f, 1.0f, 1.0f, {}, {}, 0.0f, false, MidiParam::toggleMode};
} // namespace

//==============================================================================
ChannelValues::ChannelValues() noexcept
{
    for (auto& v : values)
        v.store (0.0f, std::memory_order_relaxed);
}

float ChannelValues::operator[] (int i) const noexcept
{
    return juce::isPositiveAndBelow (i, size()) ? values[(size_t)i].load (std::memory_order_relaxed) : 0.0f;
}

void ChannelValues::set (int i, float v) noexcept
{
    if (juce::isPositiveAndBelow (i, size()))
        values[(size_t)i].store (v, std::memory_order_relaxed);
}

void ChannelValues::growTo (int n) noexcept
{
    n = juce::jmin (n, maxChannels);
    const int old = size();
    if (n <= old)
        return;
    for (int i = old; i < n; ++i)
        values[(size_t)i].store (0.0f, std::memory_order_relaxed);
    // Released after the zeroes are stored, so a reader that sees the larger size also sees
    // initialised entries.
    count.store (n, std::memory_order_release);
}

//==============================================================================
AudioNode::AudioNode()
{
    // Current gains start at 0, so a new node fades in from silence.
    for (auto* list : {&targetGains, &currentGains, &inputRms, &inputPeak, &outputRms, &outputPeak})
        list->growTo (2);

    volume = std::make_unique<MidiParam> (volumeSpec);
    pan = std::make_unique<MidiParam> (panSpec);
    solo = std::make_unique<MidiParam> (soloSpec);
    solo->setName ("S");
    mute = std::make_unique<MidiParam> (muteSpec);

    buffer.setSize (2, 512);

    gl::installLookAndFeel();
    const auto& looks = juce::LookAndFeel::getDefaultLookAndFeel();
    if (const auto* icon = gl::findIcon (gl::FrameworkIcon::mute))
        mute->getParamObject()->setIcon (juce::DrawablePath (*icon));
    mute->getParamObject()->setColor (looks.findColour (gl::colourIds::yellowColourId));
    solo->getParamObject()->setColor (looks.findColour (gl::colourIds::lightBlueColourId));
}

AudioNode::~AudioNode()
{
    solo.reset();
    mute.reset();
    pan.reset();
    volume.reset();
}

//==============================================================================
void AudioNode::panGains (float position, double& left, double& right) noexcept
{
    // The limits keep both divisions away from zero. The centre gives 3 - 3 / 0.5 = -3 dB on both
    // sides; p = 0.75 gives -9 dB left and -1 dB right.
    const double p = juce::jlimit (0.01, 0.99, (double)position);
    left = gl::decibelsToGain (3.0 - 3.0 / (1.0 - p));
    right = gl::decibelsToGain (3.0 - 3.0 / p);
}

void AudioNode::panAndLevel (float position, float volumeDb, double& left, double& right,
                             double& level) noexcept
{
    // The audio thread must not wait here, so a caller that finds the cache busy computes its own
    // values and leaves the cache alone.
    const juce::SpinLock::ScopedTryLockType cacheHeld (gainCacheLock);
    if (!cacheHeld.isLocked())
    {
        panGains (position, left, right);
        level = gl::decibelsToGain (volumeDb);
        return;
    }
    // The cached inputs start as NaN, which equals nothing, so the first call computes both parts.
    // They are checked separately, so a fader move does not redo the pan law.
    if (position != cachedPosition)
    {
        panGains (position, cachedLeft, cachedRight);
        cachedPosition = position;
    }
    if (volumeDb != cachedVolumeDb)
    {
        cachedLevel = gl::decibelsToGain (volumeDb);
        cachedVolumeDb = volumeDb;
    }
    left = cachedLeft;
    right = cachedRight;
    level = cachedLevel;
}

void AudioNode::calculateCurrentVolume() noexcept
{
    const AudioBlockScope scope;
    const int n = targetGains.size();

    // Only the targets drop to zero; the ramp then fades the sound out instead of cutting it. Solo
    // plays no part in these gains.
    if (mute->getPlainValue() != 0.0f)
    {
        for (int i = 0; i < n; ++i)
            targetGains.set (i, 0.0f);
        return;
    }

    float position = 0.5f;
    // Maps -100..100 % to 0..1, so 50 % becomes 0.75. Without a parameter object the centre set
    // above stays.
    if (auto* p = pan->getParamObject())
        position = p->getActiveSet().fullRange.convertTo0to1 (pan->getPlainValue());

    double left = 0.0, right = 0.0, level = 0.0;
    panAndLevel (position, volume->getPlainValue(), left, right, level);
    const double multiplier = gainMultiplier.load();

    for (int i = 0; i < n; ++i)
    {
        // Even channels take the left gain and odd ones the right, so wider buffers are panned in
        // pairs.
        const auto target = (float)(multiplier * level * ((i & 1) == 0 ? left : right));
        targetGains.set (i, target < 0.000001f ? 0.0f : target);
    }
}

void AudioNode::applyCurrentVolume() noexcept
{
    if (buffer.getNumSamples() == 0 || buffer.getNumChannels() == 0)
        return;
    rampGains (buffer, ownRampSeconds);
}

void AudioNode::applyCurrentVolumeTo (juce::AudioBuffer<float>& b) noexcept
{
    rampGains (b, givenRampSeconds);
}

void AudioNode::rampGains (juce::AudioBuffer<float>& b, double rampSeconds) noexcept
{
    const double rate = transport->getSampleRate();
    // Written this way round, the test also stops on a NaN rate. Neither samples nor gains change
    // then.
    if (!(rate > 0.0))
        return;

    const int n = b.getNumSamples();
    // 512 samples at 48000 Hz with 0.05 s allow 512 / 2400 = 0.213 per block, so 0 to 1 takes five
    // blocks.
    const float maxStep = (float)(n / (rate * rampSeconds));
    const int channels = juce::jmin (b.getNumChannels(), ChannelValues::maxChannels);
    // A channel met for the first time enters with gain 0 and is silent in this block; its target
    // comes with the next calculateCurrentVolume.
    targetGains.growTo (channels);
    currentGains.growTo (channels);
    const bool clear = b.hasBeenCleared();

    for (int i = 0; i < channels; ++i)
    {
        const float current = currentGains[i];
        const float target = targetGains[i];
        // Within one step the target is taken exactly, so a ramp always ends on it.
        const float next = std::abs (target - current) > maxStep
                               ? (target > current ? current + maxStep : current - maxStep)
                               : target;

        // A channel resting at gain 1 needs no multiplication, and a cleared buffer keeps its flag
        // because no write pointer is taken. The gains still move on below.
        if (!clear && n > 0 && (next != current || current != 1.0f))
            gl::applyGainRamp (b.getWritePointer (i), n, current, next);

        currentGains.set (i, next);
    }
}

//==============================================================================
void AudioNode::meter (const juce::AudioBuffer<float>& b, ChannelValues& rms, ChannelValues& peak,
                       float rmsFactor, float peakFactor) noexcept
{
    const int channels = juce::jmin (b.getNumChannels(), ChannelValues::maxChannels);
    rms.growTo (channels);
    peak.growTo (channels);

    const int n = b.getNumSamples();
    const bool clear = b.hasBeenCleared();

    auto smooth = [] (ChannelValues& list, int i, float now, float a)
    {
        float stored = list[i];
        // A louder block lifts the stored level at once; a quieter one lets it fall gradually.
        // With a = 0.05, silence after 1.0 gives 0.95, then 0.9025.
        if (now > stored)
            stored = now;
        stored = a * now + (1.0f - a) * stored;
        list.set (i, stored < 0.00001f ? 0.0f : stored);
    };

    const auto store = [&] (int c, const gl::BlockLevels& levels)
    {
        // An empty or cleared buffer counts as level 0, so the meters fall instead of standing
        // still.
        float r = 0.0f, p = 0.0f;
        if (!clear && n > 0)
        {
            r = juce::jmin (1.0f, (float)std::sqrt (levels.sumOfSquares / n));
            p = juce::jlimit (0.0f, 1.0f, levels.peak);
        }
        smooth (rms, c, r, rmsFactor);
        smooth (peak, c, p, peakFactor);
    };

    // Channels in pairs, measured in one pass each.
    const bool measured = !clear && n > 0;
    int c = 0;
    // With five channels the pairs are 0-1 and 2-3, and channel 4 is measured alone after the
    // loop.
    for (; c + 2 <= channels; c += 2)
    {
        gl::BlockLevels first, second;
        if (measured)
            gl::blockLevels (b.getReadPointer (c), b.getReadPointer (c + 1), n, first, second);
        store (c, first);
        store (c + 1, second);
    }
    if (c < channels)
        store (c, measured ? gl::blockLevels (b.getReadPointer (c), n) : gl::BlockLevels{});
}

void AudioNode::calculateInputLevelsFrom (juce::AudioBuffer<float>* b) noexcept
{
    if (b != nullptr)
        meter (*b, inputRms, inputPeak, 0.05f, 0.05f);
}

void AudioNode::calculateOutputLevelsFrom (juce::AudioBuffer<float>* b) noexcept
{
    if (b != nullptr)
        meter (*b, outputRms, outputPeak, 0.05f, 0.05f);
}

void AudioNode::calculateOutputLevels() noexcept
{
    // Per block, a level falling to silence keeps 96 % of its RMS and 80 % of its peak.
    meter (buffer, outputRms, outputPeak, 1.0f - 0.96f, 0.2f);
}

//==============================================================================
void AudioNode::processMidi (juce::MidiBuffer& in, juce::MidiBuffer&) noexcept
{
    if (in.isEmpty())
        return;

    static const juce::String anyDevice;
    MidiEventBlock block;
    for (auto it = in.cbegin(); it != in.cend();)
    {
        // fill returns where the next pass starts, so a long buffer can be handed on in several
        // blocks, each seen by all four parameters.
        it = block.fill (it, in.cend());
        for (auto* p : {volume.get(), pan.get(), mute.get(), solo.get()})
            p->processMidi (block, anyDevice);
    }
}

void AudioNode::loadMidiMap (juce::ValueTree settingsTree)
{
    for (auto* p : {volume.get(), pan.get(), mute.get(), solo.get()})
        p->loadMap (settingsTree);
}

void AudioNode::loadScene (juce::ValueTree scene)
{
    for (auto* p : {volume.get(), pan.get(), mute.get(), solo.get()})
        p->loadScene (scene);
}

void AudioNode::saveScene (juce::ValueTree scene)
{
    // A ValueTree copy refers to the same node, so what the parameters write ends up in the
    // caller's scene.
    for (auto* p : {volume.get(), pan.get(), mute.get(), solo.get()})
        p->saveScene (scene);
}
