/*
 * Turns a smoothing time into a filter coefficient, a channel into its RMS level and a level into
 * decibels, with fixed results for silence and out-of-range input.
 */
#include "modulation/EnvFollowerMath.h"

#include <cmath>

namespace EnvFollowerMath
{
float smoothingCoefficient (double timeMs, double sampleRate) noexcept
{
    const auto x = (float)std::exp (-1.0 / (timeMs * sampleRate * 0.001));
    // Written as a negation so that NaN also ends at 0.01.
    if (!(x >= 0.01f))
        return 0.01f;
    return juce::jmin (x, 1.0f);
}

float channelRms (const juce::AudioBuffer<float>& buffer, int channel) noexcept
{
    const int n = buffer.getNumSamples();
    if (n <= 0 || channel < 0 || channel >= buffer.getNumChannels() || buffer.hasBeenCleared())
        return 0.0f;

    const float* data = buffer.getReadPointer (channel);
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const float square = data[i] * data[i];
        sum += square;
    }
    return (float)std::sqrt (sum / n);
}

double levelToDb (double level) noexcept
{
    if (!(level > 0.0))
        return silenceDb;
    // For example, 0.5 gives about -6.02, while 0.000001 gives -120 and is raised to -100.
    return juce::jmax (20.0 * std::log10 (level), silenceDb);
}
} // namespace EnvFollowerMath
