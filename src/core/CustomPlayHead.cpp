/*
 * Keeps one position record moving in step with the audio and hands copies of it to readers. The
 * constructor fills in a starting record, a change of the tempo parameter posts a request, and the
 * block callback reads the record, folds in a pending request, advances the copy and writes it
 * back. The writer claim has to be released after each write, or later blocks could not claim it.
 */
#include "core/CustomPlayHead.h"

CustomPlayHead::CustomPlayHead() : masterBpm ("masterBpm", juce::NormalisableRange<float> (0.0f, 1.0f))
{
    masterBpm.setName ("BPM");
    masterBpm.setRange (20.0f, 250.0f);
    masterBpm.updateValue (masterBpm.convertTo0to1 (120.0f), true, 0.0);

    juce::AudioPlayHead::CurrentPositionInfo info;
    info.bpm = 120.0;
    info.timeSigNumerator = 4;
    info.timeSigDenominator = 4;
    info.timeInSamples = 0;
    info.timeInSeconds = 0.0;
    info.editOriginTime = 0.0;
    info.ppqPosition = 0.0;
    info.ppqPositionOfLastBarStart = 0.0;
    info.frameRate = juce::AudioPlayHead::fps30;
    info.isRecording = false;
    info.ppqLoopStart = 0.0;
    info.ppqLoopEnd = 0.0;
    info.isLooping = false;
    info.isPlaying = true;
    transport->writePositionInfo (info);
    transport->releaseWriter();
}

CustomPlayHead::~CustomPlayHead() = default;

juce::AudioPlayHead::PositionInfo
CustomPlayHead::toPositionInfo (const juce::AudioPlayHead::CurrentPositionInfo& info)
{
    PositionInfo p;
    p.setTimeInSamples (info.timeInSamples);
    p.setTimeInSeconds (info.timeInSeconds);
    p.setBpm (info.bpm);
    p.setTimeSignature (TimeSignature{info.timeSigNumerator, info.timeSigDenominator});
    p.setLoopPoints (LoopPoints{info.ppqLoopStart, info.ppqLoopEnd});
    p.setFrameRate (info.frameRate);
    p.setPpqPosition (info.ppqPosition);
    p.setPpqPositionOfLastBarStart (info.ppqPositionOfLastBarStart);
    p.setEditOriginTime (info.editOriginTime);
    p.setIsPlaying (info.isPlaying);
    p.setIsRecording (info.isRecording);
    p.setIsLooping (info.isLooping);
    return p;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> CustomPlayHead::getPosition() const
{
    return toPositionInfo (transport->readPositionInfo());
}

void CustomPlayHead::changeListenerCallback (juce::ChangeBroadcaster*)
{
    auto* v = masterBpm.getParamObject();
    transport->requestTempo (v != nullptr ? (double)v->value.load() : 0.0);
}

void CustomPlayHead::processBlock (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept
{
    static const juce::String anyDevice;
    MidiEventBlock events;
    // fill returns the first event it did not take, so a long buffer is handled in several
    // batches. This runs before the claim, so learning goes on even when the clock step is
    // deferred.
    for (auto it = midi.cbegin(); it != midi.cend();)
    {
        it = events.fill (it, midi.cend());
        masterBpm.processMidi (events, anyDevice);
    }

    // A tempo request being applied from another thread holds the record: this block's
    // length is carried into the next one.
    if (!transport->tryClaimWriter())
    {
        deferredSamples += block.getNumSamples();
        return;
    }

    auto info = transport->readPositionInfo();
    // Taken before the clock moves, so this block is already counted at the new tempo.
    transport->takeTempoRequest (info);
    info.isPlaying = true;

    const double rate = transport->getSampleRate();
    const int n = block.getNumSamples() + deferredSamples;
    deferredSamples = 0;
    if (rate > 0.0)
    {
        info.timeInSamples += n;
        // Samples over rate gives seconds, times BPM over 60 gives quarter notes: 24000 samples at
        // 48000 Hz and 120 BPM add about 1.
        info.ppqPosition += (double)n / rate * info.bpm * (double)(1.0f / 60.0f);
        if (info.ppqPosition - info.ppqPositionOfLastBarStart > info.timeSigNumerator)
            info.ppqPositionOfLastBarStart = std::trunc (info.ppqPosition);

        // A rate below 1 truncates to 0 and would divide by zero, so the seconds then stay as they
        // were.
        if (const auto wholeRate = (juce::int64)rate; wholeRate > 0)
            info.timeInSeconds = (double)info.timeInSamples / (double)wholeRate;
    }

    transport->writePositionInfo (info);
    transport->releaseWriter();
}
