/*
 * Turns blocks of a two-channel carrier into a speed, a level and a record-down flag. process
 * takes up a changed carrier request, sends the block through processPart in pieces no longer than
 * the work buffers, then gates the smoothed values once per block and publishes them in atomics.
 * Filter states, the previous sample pair and the smoothed values carry over from piece to piece,
 * so a split leaves no seam in the decoding.
 */
#include "turntable/TimecodeReader.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double lowestCarrier = 20.0;
constexpr double highestCarrierShare = 0.4;

/** atan2 (y, x) within about 1e-5 radians, without a library call per sample. */
inline double fastAtan2 (double y, double x) noexcept
{
    const double ax = std::abs (x), ay = std::abs (y);
    const double larger = std::max (ax, ay);
    if (larger == 0.0)
        return 0.0;
    const double a = std::min (ax, ay) / larger;
    const double s = a * a;
    double r = ((-0.0464964749 * s + 0.15931422) * s - 0.327622764) * s * a + a;
    // The polynomial covers only ratios from 0 to 1, so a steeper angle was inverted above and is
    // mirrored here: y = 2, x = 1 gives atan (0.5) = 0.4636, then pi / 2 - 0.4636 = 1.1071.
    if (ay > ax)
        r = 0.5 * pi - r;
    if (x < 0.0)
        r = pi - r;
    return y < 0.0 ? -r : r;
}

double onePoleCoefficient (double cutoff, double rate) noexcept
{
    return 1.0 - std::exp (-2.0 * pi * cutoff / rate);
}
} // namespace

TimecodeReader::TimecodeReader()
{
    prepare (rate, 512);
}

void TimecodeReader::prepare (double sampleRate, int maxBlock)
{
    rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    for (auto& w : work)
        w.assign ((size_t)std::max (1, maxBlock), 0.0f);
    dcCoefficient = std::exp (-2.0 * pi * dcFrequency / rate);
    smoothingCoefficient = onePoleCoefficient (smoothingFrequency, rate);
    appliedRequest = requestedCarrier.load (std::memory_order_relaxed);
    design();
    reset();
}

void TimecodeReader::design() noexcept
{
    // NaN would pass through clamp unchanged, hence the test before it. At 44100 Hz the upper
    // limit is 17640 Hz.
    carrier = std::isfinite (appliedRequest)
                  ? std::clamp (appliedRequest, lowestCarrier, highestCarrierShare * rate)
                  : defaultCarrierFrequency;
    Dsp::Params p;
    p[0] = rate;
    p[1] = carrier;
    p[2] = bandQ;
    bandPass.setup (p);
}

void TimecodeReader::reset() noexcept
{
    leftState.reset();
    rightState.reset();
    for (int c = 0; c < 2; ++c)
        dcInput[c] = dcOutput[c] = previous[c] = 0.0;
    smoothedStep = smoothedPower = 0.0;
    moving = down = false;
    speed.store (0.0f, std::memory_order_relaxed);
    level.store (0.0f, std::memory_order_relaxed);
    recordDown.store (false, std::memory_order_relaxed);
}

void TimecodeReader::process (const float* left, const float* right, int numSamples) noexcept
{
    // Compared with the raw request, not the clamped carrier, so a finite request outside the
    // range causes one redesign and not one per block.
    if (const double wanted = requestedCarrier.load (std::memory_order_relaxed); wanted != appliedRequest)
    {
        appliedRequest = wanted;
        design();
    }

    const int room = (int)work[0].size();
    for (int start = 0; start < numSamples; start += room)
        processPart (left + start, right + start, std::min (room, numSamples - start));

    // smoothedPower is a squared magnitude, so the limit is squared instead of taking a root:
    // 0.005 becomes 0.000025.
    const double lift = down ? liftLevel : dropLevel;
    down = smoothedPower > lift * lift;
    if (!down)
        smoothedStep = 0.0;

    const double v = smoothedStep * rate / (2.0 * pi * carrier);
    const double magnitude = std::abs (v);
    moving = moving ? magnitude >= standstillSpeed : magnitude > moveSpeed;
    speed.store (down && moving ? (float)v : 0.0f, std::memory_order_relaxed);
    level.store ((float)std::sqrt (smoothedPower), std::memory_order_relaxed);
    recordDown.store (down, std::memory_order_relaxed);
}

void TimecodeReader::processPart (const float* left, const float* right, int n) noexcept
{
    const float* in[2]{left, right};
    for (int c = 0; c < 2; ++c)
    {
        auto* w = work[c].data();
        double x1 = dcInput[c], y1 = dcOutput[c];
        for (int i = 0; i < n; ++i)
        {
            const double x = in[c][i];
            y1 = x - x1 + dcCoefficient * y1;
            x1 = x;
            w[i] = (float)y1;
        }
        dcInput[c] = x1;
        dcOutput[c] = y1;
    }
    bandPass.processStereo (n, work[0].data(), work[1].data(), leftState, rightState);

    const double k = smoothingCoefficient;
    double pl = previous[0], pr = previous[1];
    double step = smoothedStep, power = smoothedPower;
    const float* l = work[0].data();
    const float* r = work[1].data();
    for (int i = 0; i < n; ++i)
    {
        const double x = l[i], y = r[i];
        // The two arguments are the sine and cosine of the angle between neighbouring samples,
        // both scaled by the same product of magnitudes, which cancels in the arctangent: loudness
        // does not change the step.
        const double delta = fastAtan2 (pl * y - pr * x, pl * x + pr * y);
        step += k * (delta - step);
        power += k * (x * x + y * y - power);
        pl = x;
        pr = y;
    }
    if (!std::isfinite (step + power))
    {
        // Input that was not a number: start again from rest rather than keep it.
        reset();
        return;
    }
    previous[0] = pl;
    previous[1] = pr;
    smoothedStep = step;
    smoothedPower = power;
}
