#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <kiss_fftr.h>

#include <cmath>
#include <initializer_list>
#include <vector>

/** Tones and measurements for the tests. */
namespace gltest
{
/** Writes amplitude * sin(2 pi freq t) into every channel of buffer, t counted from the
    sample start (for consecutive blocks of one tone). */
inline void fillSine (juce::AudioBuffer<float>& buffer, double freq, double sampleRate, float amplitude,
                      long long start = 0)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i,
                              amplitude * (float)std::sin (juce::MathConstants<double>::twoPi * freq *
                                                           (double)(start + i) / sampleRate));
}

/** channels x length samples, every one equal to value. */
inline juce::AudioBuffer<float> constantBuffer (int channels, int length, float value)
{
    juce::AudioBuffer<float> b (channels, length);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), value, length);
    return b;
}

inline juce::AudioBuffer<float> makeSine (int channels, int length, double freq, double sampleRate,
                                          float amplitude)
{
    juce::AudioBuffer<float> b (channels, length);
    fillSine (b, freq, sampleRate, amplitude);
    return b;
}

/** Frequency (Hz) of the strongest component of n samples, from a Hann-windowed FFT with
    parabolic interpolation of the log magnitude around the peak bin. */
inline double peakFrequency (const float* data, int n, double sampleRate)
{
    n &= ~1;
    std::vector<float> in ((size_t)n);
    for (int i = 0; i < n; ++i)
        in[(size_t)i] = data[i] * (float)(0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / n));

    std::vector<kiss_fft_cpx> spectrum ((size_t)n / 2 + 1);
    auto cfg = kiss_fftr_alloc (n, 0, nullptr, nullptr);
    kiss_fftr (cfg, in.data(), spectrum.data());
    kiss_fftr_free (cfg);

    std::vector<double> mag (spectrum.size());
    for (size_t k = 0; k < spectrum.size(); ++k)
        mag[k] = std::hypot ((double)spectrum[k].r, (double)spectrum[k].i) + 1e-12;

    size_t peak = 1;
    for (size_t k = 1; k + 1 < mag.size(); ++k)
        if (mag[k] > mag[peak])
            peak = k;

    const double a = std::log (mag[peak - 1]), b = std::log (mag[peak]), c = std::log (mag[peak + 1]);
    const double denom = a - 2.0 * b + c;
    const double offset = denom != 0.0 ? 0.5 * (a - c) / denom : 0.0;
    return ((double)peak + offset) * sampleRate / n;
}

/** Amplitude of the component at freq (Hz) in n samples (Goertzel over the whole span). */
inline double amplitudeAt (const float* data, int n, double freq, double sampleRate)
{
    const double w = juce::MathConstants<double>::twoPi * freq / sampleRate;
    double re = 0.0, im = 0.0;
    for (int i = 0; i < n; ++i)
    {
        re += data[i] * std::cos (w * i);
        im -= data[i] * std::sin (w * i);
    }
    return 2.0 * std::hypot (re, im) / n;
}

inline double rms (const float* data, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double)data[i] * data[i];
    return n > 0 ? std::sqrt (sum / n) : 0.0;
}

inline float maxAbs (const juce::AudioBuffer<float>& b)
{
    float m = 0.0f;
    for (int c = 0; c < b.getNumChannels(); ++c)
        m = juce::jmax (m, b.getMagnitude (c, 0, b.getNumSamples()));
    return m;
}

/** channels x length samples, zero but for amplitude at sample at in every channel. */
inline juce::AudioBuffer<float> makeImpulse (int channels, int length, int at = 0, float amplitude = 1.0f)
{
    juce::AudioBuffer<float> b (channels, length);
    b.clear();
    for (int c = 0; c < channels && at >= 0 && at < length; ++c)
        b.setSample (c, at, amplitude);
    return b;
}

/** The sum of sines of equal amplitude at every frequency of freqs, in every channel. */
inline juce::AudioBuffer<float> makeSines (int channels, int length, std::initializer_list<double> freqs,
                                           double sampleRate, float amplitude)
{
    auto b = constantBuffer (channels, length, 0.0f);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
        {
            double v = 0.0;
            for (const auto f : freqs)
                v += std::sin (juce::MathConstants<double>::twoPi * f * (double)i / sampleRate);
            b.setSample (c, i, amplitude * (float)v);
        }
    return b;
}

/** A timecode carrier of amplitude on channels first (cos) and first + 1 (sin) of a
    channels x length buffer, the others silent: its phase advances by 2 pi freq * speed
    per second from startPhase (turning backwards for a negative speed). */
inline juce::AudioBuffer<float> makeQuadratureCarrier (int length, double freq, double speed,
                                                       double sampleRate, float amplitude, int channels = 2,
                                                       int first = 0, double startPhase = 0.0)
{
    auto b = constantBuffer (channels, length, 0.0f);
    const double step = juce::MathConstants<double>::twoPi * freq * speed / sampleRate;
    for (int i = 0; i < length && first + 1 < channels; ++i)
    {
        const double phase = startPhase + step * (double)i;
        b.setSample (first, i, amplitude * (float)std::cos (phase));
        b.setSample (first + 1, i, amplitude * (float)std::sin (phase));
    }
    return b;
}

/** Uniform white noise in [-amplitude, amplitude], the same for one seed; each channel draws
    its own samples. */
inline juce::AudioBuffer<float> makeNoise (int channels, int length, juce::int64 seed, float amplitude = 1.0f)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> b (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return b;
}

/** Silence with a burst of exponentially decaying noise every period samples from first on;
    burst k lasts 100 + (k * 37) % 101 samples (100 to 200), the same for one seed. */
inline juce::AudioBuffer<float> makeBursts (int channels, int length, int first, int period, juce::int64 seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> b (channels, length);
    b.clear();
    for (int at = first, k = 0; at < length; at += period, ++k)
    {
        const int burst = juce::jmin (100 + (k * 37) % 101, length - at);
        for (int i = 0; i < burst; ++i)
        {
            const float v =
                0.8f * std::exp (-4.0f * (float)i / (float)burst) * (2.0f * random.nextFloat() - 1.0f);
            for (int c = 0; c < channels; ++c)
                b.setSample (c, at + i, v);
        }
    }
    return b;
}

/** One third-octave band: its centre (Hz) and the signal's power in it (dB, relative). */
struct BandLevel
{
    double centre;
    double db;
};

/** The power of n samples in the third-octave bands of base-10 centres (1000 x 10^(k / 10) Hz)
    nearest lowest to nearest highest, each band from centre / 10^(1/20) to centre x 10^(1/20), summed from
    a Hann-windowed FFT of the whole span. Levels of two signals of one length compare as a
    response; each band must hold several FFT bins (about 8 rate / (0.23 lowest) samples). */
inline std::vector<BandLevel> thirdOctaveLevels (const float* data, int n, double sampleRate,
                                                 double lowest = 20.0, double highest = 20000.0)
{
    n &= ~1;
    std::vector<float> in ((size_t)n);
    for (int i = 0; i < n; ++i)
        in[(size_t)i] = data[i] * (float)(0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / n));
    std::vector<kiss_fft_cpx> spectrum ((size_t)n / 2 + 1);
    auto cfg = kiss_fftr_alloc (n, 0, nullptr, nullptr);
    kiss_fftr (cfg, in.data(), spectrum.data());
    kiss_fftr_free (cfg);

    std::vector<BandLevel> bands;
    const double edge = std::pow (10.0, 0.05);
    for (int k = (int)std::ceil (10.0 * std::log10 (lowest / 1000.0) - 0.1);; ++k)
    {
        const double centre = 1000.0 * std::pow (10.0, k / 10.0);
        if (centre > highest * 1.02)
            break;
        const auto first = (size_t)std::ceil (centre / edge * n / sampleRate);
        const auto last =
            juce::jmin (spectrum.size() - 1, (size_t)std::floor (centre * edge * n / sampleRate));
        double power = 0.0;
        for (size_t b = first; b <= last; ++b)
            power += (double)spectrum[b].r * spectrum[b].r + (double)spectrum[b].i * spectrum[b].i;
        bands.push_back ({centre, 10.0 * std::log10 (power + 1e-30)});
    }
    return bands;
}

/** Index of the first sample whose magnitude exceeds threshold, or -1. */
inline int firstNonZero (const float* data, int n, float threshold = 0.0f)
{
    for (int i = 0; i < n; ++i)
        if (std::abs (data[i]) > threshold)
            return i;
    return -1;
}

/** Amplitude of the sine at freq (Hz) in n samples, by a least-squares fit of a sine and a
    cosine (exact for a pure tone whatever the span, unlike a correlation over part cycles). */
inline double toneAmplitude (const float* data, int n, double freq, double sampleRate)
{
    const double w = juce::MathConstants<double>::twoPi * freq / sampleRate;
    double ss = 0.0, cc = 0.0, sc = 0.0, ys = 0.0, yc = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double s = std::sin (w * i), c = std::cos (w * i);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        ys += data[i] * s;
        yc += data[i] * c;
    }
    const double det = ss * cc - sc * sc;
    if (std::abs (det) < 1e-12)
        return 0.0;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    return std::hypot (a, b);
}

/** Gain (dB) of process at freq: a unit sine runs through process in blocks of blockSize for
    settleSeconds, then the amplitude of channel 0 over the next measureSeconds is fitted. */
template <typename Process>
double settledGainDb (Process&& process, double freq, double sampleRate, int channels = 2,
                      int blockSize = 512, double settleSeconds = 1.0, double measureSeconds = 0.5)
{
    const int settle = (int)(settleSeconds * sampleRate), measure = (int)(measureSeconds * sampleRate);
    std::vector<float> tail;
    tail.reserve ((size_t)measure);
    juce::AudioBuffer<float> block (channels, blockSize);
    for (long long done = 0; done < settle + measure; done += blockSize)
    {
        fillSine (block, freq, sampleRate, 1.0f, done);
        process (block);
        for (int i = 0; i < blockSize; ++i)
            if (done + i >= settle && (int)tail.size() < measure)
                tail.push_back (block.getSample (0, i));
    }
    return juce::Decibels::gainToDecibels (toneAmplitude (tail.data(), (int)tail.size(), freq, sampleRate),
                                           -400.0);
}
/** The delay (minLag .. maxLag samples) at which window samples of output from start best
    match input, by normalised cross-correlation: input must hold the samples from
    start - maxLag on. */
inline int delayByCorrelation (const float* input, const float* output, int start, int window, int minLag,
                               int maxLag)
{
    int best = minLag;
    double bestScore = -2.0;
    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (int i = start; i < start + window; ++i)
        {
            const double x = input[i - lag], y = output[i];
            xy += x * y;
            xx += x * x;
            yy += y * y;
        }
        const double score = xx > 0.0 && yy > 0.0 ? xy / std::sqrt (xx * yy) : -1.0;
        if (score > bestScore)
        {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}
/** The sounds of a made-up drum pattern. */
enum class Drum
{
    click,
    kick,
    snare,
    hat
};

/** Adds one drum hit starting at sample at of every channel: a click (5 ms of decaying noise),
    a kick (a sine gliding from 120 to 50 Hz), a snare (noise over a 190 Hz tone) or a hat
    (noise between 3 and 12 kHz, 40 ms). The same sound in seconds at every rate for one seed. */
inline void addDrum (juce::AudioBuffer<float>& b, Drum drum, int at, double sampleRate, juce::int64 seed,
                     float amplitude = 1.0f)
{
    juce::Random random (seed);
    const double seconds = drum == Drum::click  ? 0.005
                           : drum == Drum::hat  ? 0.04
                           : drum == Drum::kick ? 0.2
                                                : 0.15;
    const int length = juce::jmin ((int)(seconds * sampleRate), b.getNumSamples() - at);
    double phase = 0.0;
    // The hat is noise between 3 and 12 kHz: the difference of two one-pole low-passes.
    const float highPole = (float)std::exp (-juce::MathConstants<double>::twoPi * 12000.0 / sampleRate);
    const float lowPole = (float)std::exp (-juce::MathConstants<double>::twoPi * 3000.0 / sampleRate);
    float belowHigh = 0.0f, belowLow = 0.0f;
    for (int i = 0; i < length && at >= 0; ++i)
    {
        const double t = i / sampleRate;
        const float noise = 2.0f * random.nextFloat() - 1.0f;
        float v = 0.0f;
        switch (drum)
        {
        case Drum::click:
            v = 0.8f * (float)std::exp (-t / 0.0015) * noise;
            break;
        case Drum::kick:
            phase += juce::MathConstants<double>::twoPi * (50.0 + 70.0 * std::exp (-t / 0.03)) / sampleRate;
            v = 0.9f * (float)(std::exp (-t / 0.06) * std::sin (phase));
            break;
        case Drum::snare:
            v = (float)(std::exp (-t / 0.04) *
                        (0.4 * noise + 0.3 * std::sin (juce::MathConstants<double>::twoPi * 190.0 * t)));
            break;
        case Drum::hat:
            belowHigh = noise + highPole * (belowHigh - noise);
            belowLow = noise + lowPole * (belowLow - noise);
            v = 0.6f * (float)std::exp (-t / 0.01) * (belowHigh - belowLow);
            break;
        }
        for (int c = 0; c < b.getNumChannels(); ++c)
            b.addSample (c, at + i, amplitude * v);
    }
}
enum class DrumStyle
{
    clicks,
    /** Kick and snare in turn on the beats, hats on every eighth. */
    drums,
    /** As drums, the off-beat hats late by a sixth of a beat. */
    swing,
    /** A kick on every beat and a hat between. */
    offBeatHats
};

/** A made-up drum track and the positions of its beats. */
struct DrumTrack
{
    juce::AudioBuffer<float> audio;
    std::vector<int> beats;
};

/** A stereo track: seconds of a drum pattern at bpm starting at shift seconds; hits that fall into the break
    (from breakFrom, breakSeconds long) are left out. */
inline DrumTrack makeDrumTrack (double bpm, DrumStyle style, double rate, double shift, double seconds,
                                double breakFrom = 0.0, double breakSeconds = 0.0)
{
    DrumTrack track{juce::AudioBuffer<float> (2, (int)(seconds * rate)), {}};
    track.audio.clear();
    const double period = 60.0 / bpm;
    auto add = [&] (Drum drum, double at, juce::int64 seed, float amplitude = 1.0f)
    {
        if (at < breakFrom || at >= breakFrom + breakSeconds)
            addDrum (track.audio, drum, (int)std::lround (at * rate), rate, seed, amplitude);
    };
    for (int k = 0; shift + k * period < seconds - 0.3; ++k)
    {
        const double at = shift + k * period;
        if (at < breakFrom || at >= breakFrom + breakSeconds)
            track.beats.push_back ((int)std::lround (at * rate));
        switch (style)
        {
        case DrumStyle::clicks:
            add (Drum::click, at, k);
            break;
        case DrumStyle::drums:
        case DrumStyle::swing:
            add (k % 2 == 0 ? Drum::kick : Drum::snare, at, k);
            add (Drum::hat, at, 1000 + k);
            add (Drum::hat, at + period * (style == DrumStyle::swing ? 2.0 / 3.0 : 0.5), 2000 + k);
            break;
        case DrumStyle::offBeatHats:
            add (Drum::kick, at, k);
            add (Drum::hat, at + 0.5 * period, 2000 + k, 0.7f);
            break;
        }
    }
    return track;
}

} // namespace gltest
