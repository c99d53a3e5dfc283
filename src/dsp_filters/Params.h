#pragma once

#include <array>
#include <cstdint>

namespace Dsp
{
/** What a design parameter is; the key by which values travel between designs. */
enum class ParamIdent : std::int32_t
{
    SampleRate = 0,
    Frequency = 1,
    Resonance = 2,
    BandwidthOctaves = 3,
    BandwidthHz = 4,
    Gain = 5,
    Slope = 6,
    Order = 7,
    RippleDb = 8,
    StopbandDb = 9,
    TransitionWidth = 10,
    PoleDistance = 11,
    PoleAngle = 12,
    ZeroDistance = 13,
    ZeroAngle = 14,
    PoleReal = 15,
    ZeroReal = 16
};

/** The response type a design reports. */
enum class DesignKind : std::int32_t
{
    LowPass = 0,
    HighPass = 1,
    BandPass = 2,
    BandStop = 3,
    LowShelf = 4,
    HighShelf = 5,
    BandShelf = 6,
    Other = 7
};

/** The parameter values of a design: native values (hertz, decibels, plain numbers) read by
    index; a design with n parameters uses values 0 to n - 1, the others are carried along. */
struct Params
{
    static constexpr int maxParams = 8;

    double& operator[] (int index) noexcept { return value[static_cast<std::size_t> (index)]; }
    double operator[] (int index) const noexcept { return value[static_cast<std::size_t> (index)]; }

    bool operator== (const Params&) const = default;

    std::array<double, maxParams> value{};
};
} // namespace Dsp
