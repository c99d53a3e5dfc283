/*
 * Plays a source buffer at changing speed, tempo and pitch, and renders a stretched copy of one in
 * the background. In BPMShifter, parameter changes reach the engine through PVO_Changed, while
 * getBlock splits a read into runs and readRun passes each to the resampler, straight from the
 * source or through a window padded with silence. ShiftRenderer copies its input, feeds it through
 * an engine of its own on a thread, and leaves the finished buffer for takeResult. prepareToPlay
 * sizes the window that the reads depend on.
 */
#include "sampler/bpmShifter.h"

#include <cmath>
#include <vector>

namespace
{
constexpr double ln2 = 0.69314718056;
constexpr int defaultSampleRate = 44100;
constexpr int defaultBlockSize = 512;
// Counted in stereo frames, so the interleaved buffer needs twice as many floats.
constexpr int renderChunk = 1024;

double pitchFactor (double semitones) noexcept
{
    // Twelve semitones double the frequency: 12 gives 2, -12 gives 0.5 and 7 about 1.498.
    return std::exp (ln2 * semitones / 12.0);
}

/** Gives p its range's default and starting value, and optionally whole-semitone steps. */
void describe (MidiParam& p, float defaultValue, float initialValue, const juce::String& units = {},
               bool semitoneSteps = false)
{
    auto* v = p.getParamObject();
    if (v == nullptr)
        return;
    // The default is kept as a 0 to 1 proportion, whereas the starting value is stored in plain
    // units. A default of 1 in the range -64 to 64 becomes 65 / 128, about 0.508.
    v->unqSet.defaultValue = v->unqSet.fullRange.convertTo0to1 (defaultValue);
    if (units.isNotEmpty())
        p.setUnits (units);
    if (semitoneSteps)
    {
        p.setQProps (Pitch, v->unqSet.fullRange, 0, false);
        // Copies the default converted above, so it has to come after that line.
        v->pitchSet.defaultValue = v->unqSet.defaultValue;
        v->setPitchQuant (MusicalScales::semis);
    }
    v->storeValue (initialValue);
}
} // namespace

//==============================================================================
BPMShifter::BPMShifter()
    : loopingParam ("looping", buttonRange),
      freqParam ("Freq", juce::NormalisableRange<float> (-64.0f, 64.0f)),
      syncedLengthParam ("syncedLength_Measures", juce::NormalisableRange<float> (0.125f, 32.0f)),
      tempoParam ("Tempo", juce::NormalisableRange<float> (0.125f, 8.0f, 0.0f, 0.4f)),
      pitchParam ("PitchSemis", juce::NormalisableRange<float> (-12.0f, 12.0f)),
      keyParam ("Key", juce::NormalisableRange<float> (-24.0f, 24.0f)),
      speedParam ("Speed", juce::NormalisableRange<float> (-24.0f, 24.0f)),
      syncLockParam ("sync lock", buttonRange)
{
    pitchParam.setName ("Pitch");

    describe (loopingParam, 0.0f, 0.0f);
    describe (freqParam, 1.0f, 1.0f);
    describe (syncedLengthParam, 1.0f, 1.0f);
    describe (tempoParam, 1.0f, 1.0f);
    describe (pitchParam, 0.0f, 0.0f, "semis", true);
    describe (keyParam, 0.0f, 0.0f, "semis", true);
    describe (speedParam, 0.0f, 0.0f, "semis", true);
    describe (syncLockParam, 0.0f, 0.0f);

    // Listening starts only after the starting values are stored, so describe does not trigger
    // PVO_Changed on a half-built object.
    for (auto* p : {&freqParam, &syncedLengthParam, &tempoParam, &pitchParam, &keyParam, &speedParam})
        if (auto* v = p->getParamObject())
            v->add_PVO_Listener (this);

    setSampleRate (defaultSampleRate);
    setChannels (2);
    publishRateAndTempo();
    // Gives the window and the fade ring a size at once, so a read before the first real
    // prepareToPlay has buffers to work with.
    prepareToPlay (defaultSampleRate, defaultBlockSize);
}

BPMShifter::~BPMShifter()
{
    // Must name the same parameters as the constructor's list, or a value would keep a pointer to
    // a destroyed listener.
    for (auto* p : {&freqParam, &syncedLengthParam, &tempoParam, &pitchParam, &keyParam, &speedParam})
        if (auto* v = p->getParamObject())
            v->remove_PVO_Listener (this);
}

void BPMShifter::prepareToPlay (double sampleRate, int maxBlockSize)
{
    const juce::ScopedLock sl (lock);
    const auto intRate = juce::jmax (1, (int)sampleRate);
    setSampleRate ((juce::uint32)intRate);

    // A twentieth of a second: 2205 samples at 44100, with a ring of 22050. The minimum of 1
    // covers rates below 20.
    crossfader.fadeLength = juce::jmax (1, intRate / 20);
    crossfader.ring.setSize (2, 10 * crossfader.fadeLength);
    crossfader.ring.clear();
    crossfader.position = 0;
    crossfader.pending = 0;

    resampler.prepareToPlay (intRate);

    // The extra 4 covers the 3 samples and the small margin that getBlock adds to the distance. A
    // block within the prepared length and speed limit therefore always passes as one run.
    const int capacity = (int)std::ceil ((double)juce::jmax (1, maxBlockSize) * maxControlSpeed) + 4;
    window.setSize (2, capacity);
    window.clear();
}

// Has to follow a change of the engine's tempo or pitch, or the atomics keep the earlier values.
// They are stored one after the other, so a reader may briefly see a new tempo with an old rate.
void BPMShifter::publishRateAndTempo() noexcept
{
    effectiveTempo.store (tempo, std::memory_order_relaxed);
    effectiveRate.store (rate, std::memory_order_relaxed);
}

void BPMShifter::setParamValue (MidiParam& p, float value)
{
    // Stored exactly (a round trip through the skewed range would miss 1 by a rounding step);
    // every listener of the value hears it, the parameter itself included.
    if (auto* v = p.getParamObject(); v != nullptr && v->value.load() != value)
        v->storeValue (value);
}

//==============================================================================
void BPMShifter::setInputBuffer (juce::AudioBuffer<float>* buffer)
{
    // Only the pointer is kept, so the buffer has to outlive the reads made from it.
    input.store (buffer);
    {
        // Setting the pitch can come back into PVO_Changed, which takes this lock again; a
        // CriticalSection allows that on the same thread.
        const juce::ScopedLock sl (lock);
        setParamValue (freqParam, 1.0f);
        setParamValue (tempoParam, 1.0f);
        setParamValue (pitchParam, 0.0f);
        readPosition = 0.0f;
    }
    clear();
}

void BPMShifter::PVO_Changed (ParameterValueObject& changed)
{
    // Without a running tempo the change is not passed on to the engine.
    if (transport->readPositionInfo().bpm <= 0.0)
        return;

    if (&changed == tempoParam.getParamObject())
    {
        double a = changed.value.load();
        if (a > 8.0 || a < 0.0125)
            return;
        // Snaps tiny deviations, such as 1.000004, to exactly 1 so that unchanged tempo is an
        // exact value.
        if (std::abs (a - 1.0) < 0.00001)
            a = 1.0;
        if (a == getEffectiveTempo())
            return;
        setTempo (a);
        publishRateAndTempo();
    }
    else if (&changed == pitchParam.getParamObject())
    {
        const juce::ScopedLock sl (lock);
        setPitch (pitchFactor (changed.value.load()));
        publishRateAndTempo();
    }
}

//==============================================================================
namespace
{
/** The sum of the speeds' magnitudes: a bound on how far the positions of a read spread. */
double totalDistance (const float* speeds, int numSpeeds) noexcept
{
    // Direction is ignored, so this is a bound and not the span itself: speeds 1, -1, 2 sum to 4
    // although the positions spread over only 2.
    double sums[4]{};
    int j = 0;
    for (; j + 4 <= numSpeeds; j += 4)
        for (int k = 0; k < 4; ++k)
            sums[k] += std::abs (speeds[j + k]);
    for (; j < numSpeeds; ++j)
        sums[0] += std::abs (speeds[j]);
    return (sums[0] + sums[1]) + (sums[2] + sums[3]);
}

/** Room left for the rounding of the positions' sums when a bound from totalDistance is used. */
constexpr double distanceMargin = 1.0e-3;
} // namespace

void BPMShifter::getBlock (juce::Array<float>& speeds, juce::AudioBuffer<float>& out, int) noexcept
{
    // Stops at the shorter of the two, so surplus speeds are not read into a full buffer.
    getBlock (speeds.getRawDataPointer(), juce::jmin (speeds.size(), out.getNumSamples()), out, 0);
}

void BPMShifter::getBlock (const float* speeds, int numSpeeds, juce::AudioBuffer<float>& out,
                           int outStart) noexcept
{
    // out keeps its contents in this case. Otherwise the caller must have room for numSpeeds
    // samples from outStart on.
    if (speeds == nullptr || numSpeeds <= 0)
        return;

    // Runs of speeds whose span fits the window; one run unless the speeds exceed the
    // controls' range or the block is longer than prepared for.
    const int capacity = window.getNumSamples();
    // Only this copy moves on from run to run; readPosition is not written back here.
    double start = readPosition;
    // The span of the positions is at most the sum of the speeds' magnitudes: when that fits,
    // so does every run.
    if (totalDistance (speeds, numSpeeds) + distanceMargin + 3.0 <= capacity)
    {
        readRun (start, speeds, numSpeeds, out, outStart);
        return;
    }
    int first = 0;
    while (first < numSpeeds)
    {
        const double f = start - std::floor (start);
        double p = f, lo = f, hi = f;
        int end = first;
        // Takes as many speeds as fit. With a window of 10, a whole start and speeds of 4,
        // positions 4 and 8 fit but 12 would need 13 samples, so the run ends after two speeds.
        // Requiring end > first puts at least one speed in each run, so the outer loop always
        // advances.
        for (; end < numSpeeds; ++end)
        {
            const double next = p + speeds[end];
            const double top = juce::jmax (hi, next), bottom = juce::jmin (lo, next);
            // The whole-sample span exceeds the plain one by less than 2.
            if (top - bottom + 3.0 > capacity && std::ceil (top) - std::floor (bottom) + 1.0 > capacity &&
                end > first)
                break;
            p = next;
            lo = juce::jmin (lo, p);
            hi = juce::jmax (hi, p);
        }
        readRun (start, speeds + first, end - first, out, outStart + first);
        // Adds the distance this run travelled, so the next one starts where it ended.
        start += p - f;
        first = end;
    }
}

void BPMShifter::readRun (double startPosition, const float* speeds, int numSpeeds,
                          juce::AudioBuffer<float>& out, int outStart) noexcept
{
    const double whole = std::floor (startPosition);
    const double f = startPosition - whole;
    auto* source = input.load();
    // A missing or cleared source counts as silence, but a moving read still goes through the
    // resampler by way of the window.
    const bool audible = source != nullptr && !source->hasBeenCleared() && source->getNumChannels() > 0;

    // Positions lie within the distance travelled of the start; a distance of more than a
    // thousandth moves the position, so the read is not still. Inside the source the
    // resampler reads it in place.
    if (const double distance = totalDistance (speeds, numSpeeds); audible && distance > 1.0e-3)
    {
        // The bound reaches both ways because the direction is not known here. Starting at 100.5
        // with a distance of 20, it covers samples 80 to 121 and needs a source of at least 122.
        // Reads that fail this test get the exact one below.
        const double bottom = whole + std::floor (f - distance - distanceMargin),
                     top = whole + std::ceil (f + distance + distanceMargin);
        if (bottom >= 0.0 && top + 1.0 <= (double)source->getNumSamples())
        {
            resampler.resample_Using_Freq_Array (source, out, outStart, speeds, numSpeeds, startPosition);
            return;
        }
    }

    double p = f, mn = f, mx = f;
    for (int j = 0; j < numSpeeds; ++j)
    {
        p += speeds[j];
        mn = juce::jmin (mn, p);
        mx = juce::jmax (mx, p);
    }
    // None of the speeds moved the position, so the resampler is not run and out keeps what it
    // held.
    if (mn == mx)
        return;

    const int lo = (int)std::floor (mn);
    const int hi = (int)std::ceil (mx);
    // Both end samples are included, hence the 1. The limit matters for a single speed larger than
    // the window, which getBlock still passes as a run.
    const int span = juce::jmin (hi - lo + 1, window.getNumSamples());
    if (span <= 0)
        return;

    const double base = whole + lo;
    const int length = audible ? source->getNumSamples() : 0;

    // Inside the source the resampler reads it in place.
    if (audible && base >= 0.0 && base + (hi - lo + 1) <= (double)length)
    {
        resampler.resample_Using_Freq_Array (source, out, outStart, speeds, numSpeeds, startPosition);
        return;
    }

    // Window index i holds source sample base + i; outside the source it is silent.
    windowView.setDataToReferTo (window.getArrayOfWritePointers(), 2, span);
    // Clips the window to the part the source covers. With base -3, span 8 and a long source, from
    // is 0 and to is 5, so 3 silent samples come before 5 copied ones. Without audio the length is
    // 0, count becomes 0 and the whole window is silent.
    const double from = juce::jlimit (base, base + span, 0.0);
    const double to = juce::jlimit (from, base + span, (double)length);
    const int first = (int)(from - base);
    const int count = (int)(to - from);
    for (int c = 0; c < 2; ++c)
    {
        // A positive count implies an audible source, so the pointer is valid here. A mono source
        // fills both channels.
        if (count > 0)
            windowView.copyFrom (c, first, *source, juce::jmin (c, source->getNumChannels() - 1), (int)from,
                                 count);
        juce::FloatVectorOperations::clear (windowView.getWritePointer (c), first);
        if (first + count < span) // a pointer at the window's end is out of the buffer's range
            juce::FloatVectorOperations::clear (windowView.getWritePointer (c, first + count),
                                                span - first - count);
    }

    // The start is restated relative to the window: a start of 0.5 with lo at -3 becomes index
    // 3.5.
    resampler.resample_Using_Freq_Array (&windowView, out, outStart, speeds, numSpeeds, f - lo);
}

//==============================================================================
void BPMShifter::resetToPosition (double position, double, float speed)
{
    const juce::ScopedLock sl (lock);
    // A jump to the current position does nothing, so it causes no fade and keeps the resampler's
    // state.
    if (position == (double)readPosition)
        return;

    // Has to come before readPosition changes, because the fade starts from the old position. A
    // source with fewer than two channels gets no fade.
    if (auto* source = input.load(); source != nullptr && source->getNumChannels() >= 2)
        crossfader.addFade (readPosition, *source, 1.0f, speed);

    // What the resampler and the engine still hold belongs to the old position and would otherwise
    // sound after the jump.
    resampler.resetState();
    if (numSamples() > 0)
        clear();

    readPosition = (float)position;
    recordedEnd = (float)position;
}

bool BPMShifter::addPlayPoint (double position, double offset, float gain) noexcept
{
    // The list has a fixed size; when it is full the point is refused and the caller learns it
    // from the result.
    if (numPlayPoints >= playPointCapacity)
        return false;
    playPoints[(size_t)numPlayPoints++] = {(float)position, (float)offset, gain};
    return true;
}

//==============================================================================
ShiftRenderer::ShiftRenderer() : juce::Thread ("bpmshift renderer") {}

ShiftRenderer::~ShiftRenderer()
{
    // run uses the source copy and the result, so the thread has to end before they are destroyed.
    stopThread (4000);
}

bool ShiftRenderer::startRender (const juce::AudioBuffer<float>& input, float tempoRatio,
                                 float pitchSemitones)
{
    // The copy and the settings below are written without a lock, which works only while no render
    // runs. The negated test also refuses a NaN ratio.
    if (isThreadRunning() || !(tempoRatio > 0.0f))
        return false;

    {
        const juce::ScopedLock sl (resultLock);
        result.reset(); // a render nobody took
    }

    // The render works from this copy, so the caller may change or free its buffer once this
    // returns. Mono input is doubled, as the engine is set up for two channels.
    source.setSize (2, input.getNumSamples());
    source.clear();
    if (!input.hasBeenCleared() && input.getNumChannels() > 0)
        for (int c = 0; c < 2; ++c)
            source.copyFrom (c, 0, input, juce::jmin (c, input.getNumChannels() - 1), 0,
                             input.getNumSamples());

    tempo = tempoRatio;
    pitch = pitchSemitones;
    progress = 0.0f;
    return startThread();
}

bool ShiftRenderer::startRender (BPMShifter& shifter)
{
    auto* input = shifter.input.load();
    if (input == nullptr)
        return false;
    // Semitones add up: a speed of 3 and a pitch of -1 render 2 semitones higher.
    return startRender (*input, shifter.tempoParam.getPlainValue(),
                        shifter.speedParam.getPlainValue() + shifter.pitchParam.getPlainValue());
}

std::unique_ptr<juce::AudioBuffer<float>> ShiftRenderer::takeResult()
{
    const juce::ScopedLock sl (resultLock);
    // Ownership passes to the caller, so a second call returns null until another render finishes.
    return std::move (result);
}

void ShiftRenderer::run()
{
    const double renderTempo = tempo.load();
    if (!(renderTempo > 0.0))
        return;

    // The engine lives for one render, so its buffers go with it.
    auto engine = std::make_unique<soundtouch::SoundTouch>();
    const auto deviceRate = (int)transport->getSampleRate();
    // Rate and channel count have to be set before the first samples go in.
    engine->setSampleRate ((juce::uint32) (deviceRate > 0 ? deviceRate : defaultSampleRate));
    engine->setChannels (2);
    engine->setTempo (renderTempo);
    engine->setPitch (pitchFactor (pitch.load()));
    engine->clear();

    const int n = source.getNumSamples();
    // A higher tempo shortens the result: 88200 frames become 44100 at tempo 2 and 176400 at 0.5.
    const auto expected = (int)std::floor ((double)n / renderTempo);
    auto rendered = std::make_unique<juce::AudioBuffer<float>> (2, expected);
    std::vector<float> interleaved ((size_t)renderChunk * 2);
    int fed = 0;
    int received = 0;

    // count may be at most renderChunk, the size of the interleaving buffer, and must not reach
    // past the end of the source.
    const auto feed = [&] (int count)
    {
        const float* left = source.getReadPointer (0, fed);
        const float* right = source.getReadPointer (1, fed);
        for (int i = 0; i < count; ++i)
        {
            interleaved[(size_t)(2 * i)] = left[i];
            interleaved[(size_t)(2 * i + 1)] = right[i];
        }
        engine->putSamples (interleaved.data(), (juce::uint32)count);
        fed += count;
    };

    // Output is taken as soon as the engine has it and written straight into the result,
    // so the engine's output never holds more than one chunk's worth.
    const auto drain = [&]
    {
        while (received < expected && engine->numSamples() > 0)
        {
            // Capped by the room left, so surplus output from the engine cannot run past the end
            // of the result.
            const auto wanted = (juce::uint32)juce::jmin (renderChunk, expected - received);
            const auto got = (int)engine->receiveSamples (interleaved.data(), wanted);
            if (got <= 0)
                break;
            float* left = rendered->getWritePointer (0, received);
            float* right = rendered->getWritePointer (1, received);
            for (int i = 0; i < got; ++i)
            {
                left[i] = interleaved[(size_t)(2 * i)];
                right[i] = interleaved[(size_t)(2 * i + 1)];
            }
            received += got;
        }
    };

    // Frees the source copy as soon as a render ends or is stopped; startRender sets all three
    // values anew.
    const auto release = [this]
    {
        source = juce::AudioBuffer<float>();
        tempo = -1.0f;
        pitch = -1.0f;
    };

    while (received < expected)
    {
        // Checked once per chunk. A stopped render publishes nothing and sends no message.
        if (threadShouldExit())
        {
            release();
            return;
        }
        // Strictly less, so the last piece always goes to the other branch with at most 1024
        // frames: for n = 2048 one chunk is fed here and the second there.
        if (fed + renderChunk < n)
        {
            progress = (float)fed / (float)n;
            feed (renderChunk);
            drain();
        }
        else
        {
            if (n - fed > 0)
                feed (n - fed);
            // Pushes out what the engine still holds back; no input is left after this, so one
            // last drain ends the loop.
            engine->flush();
            drain();
            break;
        }
    }

    // Frames the engine could not deliver stay silent.
    for (int c = 0; c < 2; ++c)
        rendered->clear (c, received, expected - received);
    engine.reset();

    {
        const juce::ScopedLock sl (resultLock);
        result = std::move (rendered);
    }
    // Set after the result is stored, so whoever sees 1 can already take it.
    progress = 1.0f;
    release();
    sendChangeMessage();
}
