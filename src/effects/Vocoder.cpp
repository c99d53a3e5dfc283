/*
 * Imposes the input's spectrum on a synthesised carrier and adds the result to the input. Each
 * block, the input is copied, measured, followed by an envelope and analysed per note; three wave
 * generators make the carrier, a row of peak filters splits it, and each band is scaled towards
 * the analysed level of its note. High-passed input is mixed in, the envelope shapes the sum, and
 * a last gain matches it to the input's level. Changes to the band layout only raise a flag, and
 * the next block rebuilds the filters before using them. Gains and filter states carry over
 * between blocks, so blocks join without steps.
 */
#include "effects/Vocoder.h"

#include "effects/VocoderUI.h"
#include "realtime/Decibels.h"
#include "realtime/GainRamp.h"

#include <cmath>

// Row i describes parameter i + 1, since the constructor adds "Mix" first. slurPosition relies on
// this when it reads row slurIndex - 1.
const ParameterSpec Vocoder::parameterTable[6] = {
    {"Bands", "", 10.0f, 100.0f, 1.0f, {}, ParameterSpec::atInitialValue, 80.0f, true},
    {"Q Precision", "", 0.0f, 100.0f, 1.0f, {}, ParameterSpec::atInitialValue, 50.0f},
    {"Sibilance", "dB", -120.0f, 0.0f, 3.0f, {}, ParameterSpec::atInitialValue, 0.0f},
    {"Low Note", "", 0.0f, 60.0f, 1.0f, {}, ParameterSpec::atInitialValue, 40.0f, true},
    {"Slur", "%", 0.0f, 100.0f, 1.0f, {}, ParameterSpec::atInitialValue, 20.0f},
    {"FFT Res", "", 1000.0f, 12000.0f, 0.3f, {}, ParameterSpec::atInitialValue, 10000.0f},
};

namespace
{
/** Wave type and frequency multiple of each carrier. */
struct CarrierRow
{
    int waveType;
    // Octaves above the base note, applied as 12 semitones each: 2 means 24 semitones, four times
    // the frequency.
    int octave;
};
constexpr CarrierRow carrierTable[Vocoder::numCarriers] = {
    {WaveGenerator::sine, 0}, {WaveGenerator::sawDown, 1}, {WaveGenerator::sawDown, 2}};
/** Warp of every carrier's wave generator. */
constexpr double carrierSkew = 0.25;
/** A carrier's "Freq": MIDI notes 0 to 127. */
constexpr float carrierLowestNote = 0.0f, carrierHighestNote = 127.0f;

/** The highest whole note that sounds below half the rate. */
float highestNoteBelowNyquist (double sampleRate) noexcept
{
    const double note = 69.0 + 12.0 * std::log2 (0.5 * sampleRate / 440.0);
    // Rounding up and taking one off stays strictly below the limit even when the limit is a whole
    // note: at a rate of 14080 half is 7040 Hz, exactly note 117, and the result is 116.
    const double below = std::ceil (note) - 1.0;
    return (float)juce::jlimit ((double)carrierLowestNote, (double)carrierHighestNote, below);
}
/** Envelope times after preparation, and their ranges under "Slur" (ms). */
constexpr float preparedAttackMs = 1.0f, preparedReleaseMs = 10.0f;
// At the default "Slur" of 20 % these give an attack of 10 + 90 * 0.2 = 28 ms and a release of 100
// + 900 * 0.2 = 280 ms.
constexpr float slurAttackMs = 10.0f, slurAttackSpanMs = 90.0f, slurReleaseMs = 100.0f,
                slurReleaseSpanMs = 900.0f;
/** Envelope values below this are 0. */
constexpr double envelopeFloor = 1e-5;
/** Filter state values at or below this are 0. */
constexpr float stateFloor = 1e-8f;

/** "Slur" normalised to 0 .. 1; a value that is not a number counts as its default. */
float slurPosition (const MidiParam& slur) noexcept
{
    const float s = slur.convertTo0to1 (slur.getPlainValue());
    return std::isfinite (s) ? juce::jlimit (0.0f, 1.0f, s)
                             : slur.convertTo0to1 (*Vocoder::parameterTable[Vocoder::slurIndex - 1].initial);
}

/** 0.5 RMS (channel 0) + 0.5 RMS (channel 1) of n samples. */
double meanRms (const juce::AudioBuffer<float>& b, int n) noexcept
{
    return 0.5 * (double)b.getRMSLevel (0, 0, n) + 0.5 * (double)b.getRMSLevel (1, 0, n);
}
} // namespace

//==============================================================================
VocoderBand::Coefficients VocoderBand::peakCoefficients (double frequency, double q, double gain,
                                                         float rate) noexcept
{
    // Peaking equaliser whose response is gain at the centre and 1 far away from it. The square
    // root is needed because a enters once in the numerator and once in the denominator, so the
    // centre gets a * a. After the later scaling by 1 / gain, the centre passes at 1 and distant
    // frequencies at 1 / gain.
    const double a = std::sqrt (juce::jmax (0.0, gain));
    // The floor of 2 Hz keeps w, and with it alpha, above zero.
    const double w = juce::MathConstants<double>::twoPi * juce::jmax (frequency, 2.0) / (double)rate;
    const double alpha = 0.5 * std::sin (w) / q;
    const double c = -2.0 * std::cos (w);
    const double a0 = 1.0 + alpha / a;
    // Order b0, b1, b2, a1, a2, all divided by a0. They are rounded to single precision because
    // the filters run in it.
    return {(double)(float)((1.0 + alpha * a) / a0), (double)(float)(c / a0),
            (double)(float)((1.0 - alpha * a) / a0), (double)(float)(c / a0),
            (double)(float)((1.0 - alpha / a) / a0)};
}

// Maps a linear level to a display height on a logarithmic scale: 0.001 gives 0, 1 gives 0.75 and
// 10 gives 1. The result is not limited, so a level of 0 gives minus infinity.
float VocoderBand::displayLevel (double x) noexcept
{
    return (float)((std::log10 (x) + 3.0) * 0.25);
}

void VocoderBand::setCoefficients (const Coefficients& c) noexcept
{
    coefficients = c;
    // The old state belongs to the old coefficients. The band's gain is left alone, so after a new
    // layout it glides on from its last value.
    clearState();
}

void VocoderBand::clearState() noexcept
{
    for (auto& channel : state)
        channel[0] = channel[1] = 0.0;
}

// RMS the filtered samples would have under a linear gain ramp, found from the three sums without
// a second pass over the samples. It expands the square of startGain + k * step, where the sums
// hold y * y weighted by 1, k and k * k. Four samples of 1 give 4, 6 and 14; a ramp from 0 to 1
// has step 0.25, so the power is 0.0625 * 14 = 0.875 and the result sqrt (0.875 / 4), about 0.47.
double VocoderBand::PowerSums::rmsUnderRamp (int n, double startGain, double endGain) const noexcept
{
    if (n <= 0)
        return 0.0;
    const double step = (endGain - startGain) / n;
    const double power =
        startGain * startGain * plain + 2.0 * startGain * step * linear + step * step * square;
    // Rounding in the sums can push a tiny power below zero, which the square root could not take.
    return std::sqrt (juce::jmax (0.0, power / n));
}

// Filters both channels through this band and gathers the sums for rmsUnderRamp in the same pass.
// The input stays untouched, because every band reads the same carrier.
void VocoderBand::filter (const float* const (&input)[2], float* const (&output)[2], int n,
                          PowerSums (&sums)[2]) noexcept
{
    const auto b0 = (float)coefficients[0], b1 = (float)coefficients[1], b2 = (float)coefficients[2];
    const auto a1 = (float)coefficients[3], a2 = (float)coefficients[4];
    // The two channels side by side: two independent recursions per step.
    auto l1 = (float)state[0][0], l2 = (float)state[0][1];
    auto r1 = (float)state[1][0], r2 = (float)state[1][1];
    // Single-precision sums: precise enough for the band level and the display level.
    float lp = 0.0f, ll = 0.0f, ls = 0.0f, rp = 0.0f, rl = 0.0f, rs = 0.0f, position = 0.0f;
    for (int k = 0; k < n; ++k, position += 1.0f)
    {
        const float xl = input[0][k], xr = input[1][k];
        const float yl = b0 * xl + l1, yr = b0 * xr + r1;
        // The first state takes the second one's previous value, so it must be updated before l2
        // and r2.
        l1 = b1 * xl - a1 * yl + l2;
        r1 = b1 * xr - a1 * yr + r2;
        l2 = b2 * xl - a2 * yl;
        r2 = b2 * xr - a2 * yr;
        output[0][k] = yl;
        output[1][k] = yr;
        const float pl = yl * yl, pr = yr * yr;
        const float kl = position * pl, kr = position * pr;
        lp += pl;
        rp += pr;
        ll += kl;
        rl += kr;
        ls += position * kl;
        rs += position * kr;
    }
    sums[0] = {lp, ll, ls};
    sums[1] = {rp, rl, rs};
    // Zeroing a faded state stops a silent band from decaying into denormal numbers, which are
    // slow to compute with.
    auto keep = [] (float v) { return std::abs (v) <= stateFloor ? 0.0 : (double)v; };
    state[0][0] = keep (l1);
    state[0][1] = keep (l2);
    state[1][0] = keep (r1);
    state[1][1] = keep (r2);
}

namespace
{
// Four floats in one 16-byte register; arithmetic on it works lane by lane.
typedef float Four __attribute__ ((vector_size (16)));

Four fourOf (float x) noexcept
{
    return Four{x, x, x, x};
}
} // namespace

// Does the work of filter for bandsAtOnce bands in one pass. outputs holds two pointers a band,
// left then right, so channel c of band b is at 2 * b + c, and each must have room for n samples.
void VocoderBand::filterBands (VocoderBand* const (&group)[bandsAtOnce], const float* const (&input)[2],
                               float* const* outputs, int n, PowerSums (&sums)[bandsAtOnce][2]) noexcept
{
    // Four bands a register, both channels: four independent recursions per step, each lane
    // the operations of filter in their order.
    constexpr int quads = bandsAtOnce / 4;
    Four b0[quads], b1[quads], b2[quads], a1[quads], a2[quads], s1[quads][2], s2[quads][2];
    Four plain[quads][2]{}, linear[quads][2]{}, square[quads][2]{};
    for (int q = 0; q < quads; ++q)
        for (int j = 0; j < 4; ++j)
        {
            // Lane j of quad q belongs to band 4 * q + j: lane 2 of quad 1 is band 6.
            const auto& band = *group[4 * q + j];
            b0[q][j] = (float)band.coefficients[0];
            b1[q][j] = (float)band.coefficients[1];
            b2[q][j] = (float)band.coefficients[2];
            a1[q][j] = (float)band.coefficients[3];
            a2[q][j] = (float)band.coefficients[4];
            for (int c = 0; c < 2; ++c)
            {
                s1[q][c][j] = (float)band.state[c][0];
                s2[q][c][j] = (float)band.state[c][1];
            }
        }
    // One sample through four bands of one channel, with the power sums. Keep it in step with
    // filter: the band count decides which of the two handles a band, and its sound should not
    // depend on that.
    auto step = [&] (int q, int c, float x, float position) noexcept
    {
        const Four xs = fourOf (x);
        const Four y = b0[q] * xs + s1[q][c];
        s1[q][c] = b1[q] * xs - a1[q] * y + s2[q][c];
        s2[q][c] = b2[q] * xs - a2[q] * y;
        const Four at = fourOf (position);
        const Four p = y * y;
        const Four k = at * p;
        plain[q][c] += p;
        linear[q][c] += k;
        square[q][c] += at * k;
        return y;
    };
    float position = 0.0f;
    int k = 0;
    // Whole groups of four samples go through here and the rest through the loop below: 10 samples
    // make two rounds and two single steps.
    for (; k + 4 <= n; k += 4)
    {
        Four y[quads][2][4];
#pragma GCC unroll 4
        for (int t = 0; t < 4; ++t, position += 1.0f)
#pragma GCC unroll 2
            for (int q = 0; q < quads; ++q)
#pragma GCC unroll 2
                for (int c = 0; c < 2; ++c)
                    y[q][c][t] = step (q, c, input[c][k + t], position);
        // Samples by band: a 4 x 4 transposition per quad and channel.
        for (int q = 0; q < quads; ++q)
            for (int c = 0; c < 2; ++c)
            {
                // v[t] holds four bands at time t, while each output needs four times of one band.
                // Pairing lanes gives lo01 = v0[0], v1[0], v0[1], v1[1], and joining its first
                // half with that of lo23 gives band 0 at times 0 to 3.
                const Four* v = y[q][c];
                const Four lo01 = __builtin_shufflevector (v[0], v[1], 0, 4, 1, 5);
                const Four lo23 = __builtin_shufflevector (v[2], v[3], 0, 4, 1, 5);
                const Four hi01 = __builtin_shufflevector (v[0], v[1], 2, 6, 3, 7);
                const Four hi23 = __builtin_shufflevector (v[2], v[3], 2, 6, 3, 7);
                const Four byBand[4] = {__builtin_shufflevector (lo01, lo23, 0, 1, 4, 5),
                                        __builtin_shufflevector (lo01, lo23, 2, 3, 6, 7),
                                        __builtin_shufflevector (hi01, hi23, 0, 1, 4, 5),
                                        __builtin_shufflevector (hi01, hi23, 2, 3, 6, 7)};
                // Copied bytewise because outputs + k need not lie on a 16-byte boundary.
                for (int j = 0; j < 4; ++j)
                    __builtin_memcpy (outputs[2 * (4 * q + j) + c] + k, &byBand[j], sizeof (Four));
            }
    }
    // position runs on from the main loop; starting again at 0 would spoil the weighted sums.
    for (; k < n; ++k, position += 1.0f)
        for (int q = 0; q < quads; ++q)
            for (int c = 0; c < 2; ++c)
            {
                const Four y = step (q, c, input[c][k], position);
                for (int j = 0; j < 4; ++j)
                    outputs[2 * (4 * q + j) + c][k] = y[j];
            }
    auto keep = [] (float v) { return std::abs (v) <= stateFloor ? 0.0 : (double)v; };
    for (int q = 0; q < quads; ++q)
        for (int j = 0; j < 4; ++j)
        {
            auto& band = *group[4 * q + j];
            for (int c = 0; c < 2; ++c)
            {
                sums[4 * q + j][c] = {plain[q][c][j], linear[q][c][j], square[q][c][j]};
                band.state[c][0] = keep (s1[q][c][j]);
                band.state[c][1] = keep (s2[q][c][j]);
            }
        }
}

//==============================================================================
Vocoder::Vocoder() : InternalPlugin (stereoInOut())
{
    pluginType = vocoderType;
    setUnlessEqual (enabledParam, 0.0f);
    // All bands exist from the start, so a larger "Bands" needs no allocation on the audio thread.
    for (int i = 0; i < maxBands; ++i)
        bands.add (new VocoderBand());

    addParam (new MidiParam (mixParam));
    for (const auto& row : parameterTable)
        addParam (new MidiParam (row));

    MinBlepGenerator::buildBlep();
    for (const auto& row : carrierTable)
    {
        auto* c = carriers.add (new WaveGenProcessor());
        c->waveGenerator.setWaveType (row.waveType);
        c->waveGenerator.skew = carrierSkew;
        c->waveGenerator.stereo = true;
        auto& freq = *c->getControlParameter (WaveGenProcessor::freqIndex);
        // The frequency is held as a MIDI note, which is what prepareToPlay_internal stores in it.
        freq.setQProps (Pitch, juce::NormalisableRange<float> (carrierLowestNote, carrierHighestNote), 0,
                        false);
        if (auto* o = freq.getParamObject())
            o->setPitchQuant (MusicalScales::semis);
    }
    initParams();
}

Vocoder::~Vocoder() = default;

int Vocoder::spacingFor (int bandCount, int lowNote) noexcept
{
    const float spread = (float)(topNote - lowNote) / (float)juce::jmax (1, bandCount);
    return (int)juce::jlimit (1.0f, 8.0f, spread);
}

float Vocoder::qualityFor (float qPrecisionPosition) noexcept
{
    const float q = std::isfinite (qPrecisionPosition) ? juce::jlimit (0.0f, 1.0f, qPrecisionPosition) : 0.5f;
    // Positions 0, 0.5 and 1 give 0.1, 5.55 and 11. The offset matters because peakCoefficients
    // divides by the result.
    return (float)(q * 10.9 + 0.1);
}

float Vocoder::bandFrequencyFor (int note) noexcept
{
    // Note 69 is 440 Hz and note 81 is 880 Hz. Notes above the cap all land on maxBandFrequency.
    return juce::jmin ((float)(440.0 * std::pow (2.0, (note - 69) / 12.0)), maxBandFrequency);
}

int Vocoder::getBandCount() const noexcept
{
    // A value that is not a number counts as 80, the table's default; fractions are cut, so 80.9
    // gives 80 bands.
    const float v = params[bandsIndex]->getPlainValue();
    // Limited before the conversion: a stored value may lie far outside the range.
    return std::isfinite (v) ? (int)juce::jlimit (10.0f, (float)maxBands, v) : 80;
}

void Vocoder::setUnlessEqual (MidiParam& p, float x)
{
    // An unchanged value is not written again, which spares whatever a write would set off.
    if (p.getPlainValue() != x)
        p.setPlainValue (x);
}

//==============================================================================
void Vocoder::rebuildBands() noexcept
{
    const double deviceRate = sharedData->getSampleRate();
    // Before a device rate is known the rate of the last preparation serves; with neither, the old
    // layout stays.
    const double rate = deviceRate > 0.0 ? deviceRate : preparedRate;
    if (!(rate > 0.0))
        return;

    const int count = getBandCount();
    const float low = params[lowNoteIndex]->getPlainValue();
    const int lowNote = std::isfinite (low) ? (int)juce::jlimit (0.0f, 60.0f, low) : 40;
    const int spacing = spacingFor (count, lowNote);
    const auto* q = params[qPrecisionIndex];
    const double quality = qualityFor (q->convertTo0to1 (q->getPlainValue()));

    for (int i = 0; i < count; ++i)
    {
        auto& band = *bands.getUnchecked (i);
        // With low note 40 and spacing 1, band 3 sits on note 43.
        band.note = lowNote + spacing * i;
        band.frequency = bandFrequencyFor (band.note);
        band.setCoefficients (
            VocoderBand::peakCoefficients (band.frequency, quality, bandGainFactor, (float)rate));
    }
    bandSpacing = spacing;
    // Set once the bands are filled: processBlock_internal takes its band count from here and not
    // from the parameter, so it never reaches a band without a layout.
    laidOutBands = count;
}

void Vocoder::parameterValueChanged (int index, float)
{
    // Without a device rate nothing needs laying out here, as prepareToPlay_internal builds the
    // bands from the current parameters.
    if (!(sharedData->getSampleRate() > 0.0))
        return;

    switch (index)
    {
    case bandsIndex:
    case qPrecisionIndex:
    case lowNoteIndex:
        // Only a flag, because the audio thread may be filtering with these bands right now.
        // Several changes between two blocks cost a single rebuild.
        layoutPending = true;
        break;
    case slurIndex:
    {
        const float s = slurPosition (*params[slurIndex]);
        setUnlessEqual (*envFollower.getControlParameter (EnvFollowerProcessor::attackIndex),
                        slurAttackMs + slurAttackSpanMs * s);
        setUnlessEqual (*envFollower.getControlParameter (EnvFollowerProcessor::releaseIndex),
                        slurReleaseMs + slurReleaseSpanMs * s);
        break;
    }
    case fftResIndex:
        // The new resolution is set in handleCarriedWork, which reads the parameter when it runs
        // and so uses the newest value. This case leaves without a change notice.
        resolutionChange.carry (1u);
        return;
    default:
        break;
    }
    changeNotice.send();
}

void Vocoder::ResolutionChange::handleCarriedWork (juce::uint32)
{
    const float v = owner.params[fftResIndex]->getPlainValue();
    if (std::isfinite (v))
        owner.analyser.setResolution ((int)juce::jlimit (1000.0f, 12000.0f, v));
}

void Vocoder::clearState() noexcept
{
    // Covers every band, also those outside the current layout, so that a later, larger count
    // finds no stale state. With the gains at 0 the bands fade in again.
    for (auto* band : bands)
    {
        band->clearState();
        band->gain = band->nextGain = 0.0f;
    }
    for (int c = 0; c < 2; ++c)
    {
        envFollower.channelEnvelope[c] = 0.0;
        sibilanceFilters[c].reset();
    }
    envFollower.detectorState = 0.0;
    lastSibilanceGain = 0.0f;
}

void Vocoder::processBlock_internal (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept
{
    const int n = block.getNumSamples();
    const int channels = juce::jmin (block.getNumChannels(), 2);
    if (n <= 0 || channels <= 0 || n > preparedBlockSize)
        return;

    // The flag is lowered before the rebuild, so a change arriving meanwhile raises it again and
    // is picked up by the next block.
    if (layoutPending.exchange (false))
        rebuildBands();

    // Within the prepared allocation nothing is reallocated.
    for (auto* b : {&carrierBuffer, &sumBuffer, &modulatorBuffer, &bandBuffer})
        b->setSize (2, n, true, true, true);

    // A mono input fills both channels, so the rest of the code can count on two.
    for (int c = 0; c < 2; ++c)
        modulatorBuffer.copyFrom (c, 0, block, juce::jmin (c, channels - 1), 0, n);
    // Measured now because the sibilance filter later overwrites modulatorBuffer. The final gain
    // is matched to this level.
    for (int c = 0; c < 2; ++c)
    {
        double sum = 0.0;
        if (!block.hasBeenCleared())
            for (const auto *x = modulatorBuffer.getReadPointer (c), *end = x + n; x != end; ++x)
                sum += (double)*x * (double)*x;
        inputRms[c] = (float)std::sqrt (sum / n);
    }

    // Per-sample envelope of each channel.
    const double attack = envFollower.attackCoefficient.load(),
                 release = envFollower.releaseCoefficient.load();
    // One-pole follower on the square root of the magnitude, carried from block to block in
    // channelEnvelope. The coefficient is the share of the old distance that remains: a sample of
    // 0.25 gives v = 0.5, and from 0 with k = 0.9 the value moves to 0.05.
    for (int c = 0; c < 2; ++c)
    {
        auto& envelope = envFollower.channelBuffers[c];
        envelope.clearQuick(); // keeps the storage reserved in preparation
        envelope.resize (n);
        auto* e = envelope.getRawDataPointer();
        const auto* x = modulatorBuffer.getReadPointer (c);
        double value = envFollower.channelEnvelope[c].load();
        for (int i = 0; i < n; ++i)
        {
            const double v = std::sqrt (std::abs ((double)x[i]));
            const double k = v > value ? attack : release;
            value = (value - v) * k + v;
            // Written as a negation so that a value that is not a number also becomes 0.
            if (!(value >= envelopeFloor))
                value = 0.0;
            e[i] = (float)value;
        }
        envFollower.channelEnvelope[c] = value;
    }

    analyser.processBlock (modulatorBuffer, midi);

    const int count = juce::jmin (laidOutBands.load(), maxBands);
    const int spacing = bandSpacing.load();
    const int lowNote = count > 0 ? bands.getUnchecked (0)->note : 0;
    // Asks for one level per band, on the same notes rebuildBands gave them. Fewer answers than
    // bands are possible, and addBand covers that.
    const int responses =
        analyser.getNoteResponse (lowNote, lowNote + spacing * count, spacing, response.data(), maxBands);
    for (int i = 0; i < responses; ++i)
        bands.getUnchecked (i)->modulatorLevel = VocoderBand::displayLevel (response[(size_t)i]);

    carrierBuffer.clear();
    // bandBuffer is scratch space here; the leftover bands reuse it below once the carriers are
    // summed.
    for (auto* carrier : carriers)
    {
        carrier->processBlock (bandBuffer, midi);
        if (!bandBuffer.hasBeenCleared())
            for (int c = 0; c < 2; ++c)
                carrierBuffer.addFrom (c, 0, bandBuffer, c, 0, n);
    }

    sumBuffer.clear();
    const float s = slurPosition (*params[slurIndex]);
    // Share of the way to its target that a band's gain covers in one block: 1 at no "Slur", 0.802
    // at 20 % and 0.01 at full.
    const float step = (1.0f - s) * 0.99f + 0.01f;
    const float* const carrierIn[2] = {carrierBuffer.getReadPointer (0), carrierBuffer.getReadPointer (1)};
    float* const bandOut[2] = {bandBuffer.getWritePointer (0), bandBuffer.getWritePointer (1)};
    // The band's output is its filtered carrier times 1/1000 (unit gain at its centre), then the
    // ramp from gain to nextGain; both factors go into the one ramp added to the sum.
    auto addBand = [&] (int i, const VocoderBand::PowerSums (&sums)[2], const float* const(&out)[2])
    {
        auto& band = *bands.getUnchecked (i);
        // A band without an answer aims for silence.
        const float r = i < responses ? response[(size_t)i] : 0.0f;
        constexpr double scale = 1.0 / bandGainFactor;
        const double level =
            0.5 * (sums[0].rmsUnderRamp (n, scale, scale) + sums[1].rmsUnderRamp (n, scale, scale));
        // The gain that would bring the filtered carrier to the analysed level: a response of 0.02
        // over a level of 0.1 asks for 0.2. The limits avoid division by zero and stop a nearly
        // silent carrier band from being raised more than a hundredfold.
        const float target = juce::jlimit (0.0f, 100.0f, r / (float)juce::jlimit (1e-6, 1.0, level));
        band.nextGain = band.gain + (target - band.gain) * step;
        const double from = band.gain * scale, to = band.nextGain * scale;
        band.outputLevel = VocoderBand::displayLevel (
            0.5 * (sums[0].rmsUnderRamp (n, from, to) + sums[1].rmsUnderRamp (n, from, to)));
        for (int c = 0; c < 2; ++c)
            gl::addGainRamp (sumBuffer.getWritePointer (c), out[c], n, (float)from, (float)to, false);
        // The next block's ramp starts where this one ended, which avoids clicks.
        band.gain = band.nextGain;
    };
    constexpr int together = VocoderBand::bandsAtOnce;
    int i = 0;
    // Full groups take the vector path; the bands left over go one at a time through filter.
    for (; i + together <= count; i += together)
    {
        VocoderBand* group[together];
        for (int j = 0; j < together; ++j)
            group[j] = bands.getUnchecked (i + j);
        VocoderBand::PowerSums sums[together][2];
        VocoderBand::filterBands (group, carrierIn, groupBuffer.getArrayOfWritePointers(), n, sums);
        for (int j = 0; j < together; ++j)
            addBand (i + j, sums[j],
                     {groupBuffer.getReadPointer (2 * j), groupBuffer.getReadPointer (2 * j + 1)});
    }
    for (; i < count; ++i)
    {
        VocoderBand::PowerSums sums[2];
        bands.getUnchecked (i)->filter (carrierIn, bandOut, n, sums);
        addBand (i, sums, {bandOut[0], bandOut[1]});
    }

    const float sibilance = params[sibilanceIndex]->getPlainValue();
    // At -100 dB and below the sibilance is fully off, though the parameter reaches down to -120.
    const float g = sibilance > -100.0f ? (float)gl::decibelsToGain (sibilance) : 0.0f;
    for (int c = 0; c < 2; ++c)
    {
        // Filters in place, so the unfiltered input copy is gone after this. Being added before
        // the multiplication, the sibilance follows the input's envelope just as the bands do.
        sibilanceFilters[c].processSamples (modulatorBuffer.getWritePointer (c), n);
        sumBuffer.addFromWithRamp (c, 0, modulatorBuffer.getReadPointer (c), n, lastSibilanceGain, g);
        juce::FloatVectorOperations::multiply (sumBuffer.getWritePointer (c),
                                               envFollower.channelBuffers[c].getRawDataPointer(), n);
    }
    lastSibilanceGain = g;

    const double out = juce::jmax (1e-8, meanRms (sumBuffer, n));
    const double in = 0.5 * (double)inputRms[0] + 0.5 * (double)inputRms[1];
    // Gain that lifts or lowers the sum to the input's level: input 0.1 over output 0.05 gives 2.
    // Silent input gives 0, so the effect fades out with it.
    const double m = juce::jlimit (0.0, 1000.0, in / out);
    gl::applyGainRamp (sumBuffer, (float)envFollower.detectorState, (float)m);
    // detectorState serves here as the memory of the last matching gain, from which the next
    // block's ramp starts.
    envFollower.detectorState = m;

    for (int c = 0; c < channels; ++c)
        block.addFrom (c, 0, sumBuffer, c, 0, n);

    for (int c = 0; c < channels; ++c)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (block.getReadPointer (c), n);
        if (!std::isfinite (range.getStart()) || !std::isfinite (range.getEnd()))
        {
            // One bad channel silences the whole block and resets the recursive states, where a
            // value that is not finite would otherwise live on.
            block.clear (0, n);
            clearState();
            break;
        }
    }
}

//==============================================================================
void Vocoder::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead (newPlayHead);
    // The inner processors are run by this class, so they get the play head from it.
    analyser.setPlayHead (newPlayHead);
    envFollower.setPlayHead (newPlayHead);
    for (auto* c : carriers)
        c->setPlayHead (newPlayHead);
}

void Vocoder::prepareToPlay_internal (double sampleRate, int maximumBlockSize)
{
    setPlayConfigDetails (2, 2, sampleRate, maximumBlockSize);
    const int size = juce::jmax (1, maximumBlockSize);
    // Storage for the largest block is reserved here, so that the audio thread only shrinks or
    // regrows within it.
    for (auto* b : {&carrierBuffer, &sumBuffer, &modulatorBuffer, &bandBuffer})
    {
        b->setSize (2, size);
        b->clear();
    }
    groupBuffer.setSize (2 * VocoderBand::bandsAtOnce, size);
    for (auto& envelope : envFollower.channelBuffers)
        envelope.ensureStorageAllocated (size);

    analyser.prepareToPlay (sampleRate, maximumBlockSize);
    envFollower.prepareToPlay (sampleRate, maximumBlockSize);
    setUnlessEqual (*envFollower.getControlParameter (EnvFollowerProcessor::attackIndex), preparedAttackMs);
    setUnlessEqual (*envFollower.getControlParameter (EnvFollowerProcessor::releaseIndex), preparedReleaseMs);

    const float low = params[lowNoteIndex]->getPlainValue();
    // The base note lies an octave above "Low Note": 40 gives 52, and the three carriers sound at
    // 52, 64 and 76.
    const int baseNote = (int)((std::isfinite (low) ? juce::jlimit (0.0f, 60.0f, low) : 40.0f) + 12.0f);
    for (int k = 0; k < carriers.size(); ++k)
    {
        auto* c = carriers.getUnchecked (k);
        c->prepareToPlay (sampleRate, maximumBlockSize);
        // Carrier k sounds 2^k above the base note; only a note reaching Nyquist is lowered.
        auto* freq = c->getControlParameter (WaveGenProcessor::freqIndex)->getParamObject();
        if (freq != nullptr)
            freq->storeValue (juce::jmin ((float)(baseNote + 12 * carrierTable[k].octave),
                                          highestNoteBelowNyquist (sampleRate)));
        // Must follow the stored note, because the carrier's own preparation ran before it was
        // set.
        c->calculateAngleDelta();
    }

    // The corner stays below half the rate (at 32 kHz and lower it would fold over).
    const double corner = juce::jmin (sibilanceHz, 0.49 * sampleRate);
    // Second-order Butterworth high pass, 3 dB down at the corner. The tangent corrects the
    // frequency warping of the bilinear transform.
    const double t = std::tan (juce::MathConstants<double>::pi * corner / sampleRate);
    const double c1 = 1.0 / (1.0 + std::sqrt (2.0) * t + t * t);
    const juce::IIRCoefficients highPass (c1, -2.0 * c1, c1, 1.0, 2.0 * c1 * (t * t - 1.0),
                                          c1 * (1.0 - std::sqrt (2.0) * t + t * t));
    for (auto& f : sibilanceFilters)
    {
        f.setCoefficients (highPass);
        f.reset();
    }

    // Set before rebuildBands, which falls back on this rate. The flag can be lowered because that
    // call takes in all changes so far.
    preparedRate = sampleRate;
    preparedBlockSize = juce::jmax (0, maximumBlockSize);
    layoutPending = false;
    rebuildBands();
}

juce::Component* Vocoder::createNativeUI()
{
    return new VocoderUI (*this);
}

void Vocoder::loadScene (juce::ValueTree scene)
{
    // These ranges, the unit and the skew repeat rows of parameterTable, so change both together.
    params[bandsIndex]->setRange (10.0f, 100.0f);
    auto* sibilance = params[sibilanceIndex];
    sibilance->setUnits ("dB");
    sibilance->setRange (-120.0f, 0.0f);
    if (auto* o = sibilance->getParamObject())
        o->getActiveSet().fullRange.skew = o->getActiveSet().currentRange.skew = 3.0f;
    params[fftResIndex]->setRange (1000.0f, 12000.0f);

    for (int i = 0; i < carriers.size(); ++i)
    {
        // Children are named wave0, wave1 and so on, as saveScene writes them; a carrier without
        // one keeps its settings.
        auto child = scene.getChildWithName ("wave" + juce::String (i));
        if (!child.isValid())
            continue;
        // The carrier's parameters (its knobs in the editor) when stored; its wave always.
        auto* carrier = carriers.getUnchecked (i);
        if (!carrier->restoreFromTree (child))
            carrier->loadScene (child);
    }
}

void Vocoder::saveScene (juce::ValueTree scene)
{
    for (int i = 0; i < carriers.size(); ++i)
    {
        // Scene and parameters of a carrier share one child, and an existing child is reused, so
        // saving twice adds no duplicates.
        auto child = scene.getOrCreateChildWithName ("wave" + juce::String (i), nullptr);
        auto* carrier = carriers.getUnchecked (i);
        carrier->saveScene (child);
        carrier->saveToTree (child);
    }
}
