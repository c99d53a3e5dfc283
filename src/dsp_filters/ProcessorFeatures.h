#pragma once

/** The instruction sets of the processor the program runs on, found while the program loads (so
    that the audio thread never waits on a first-use guard); false off x86-64. */
namespace Dsp::ProcessorFeatures
{
#if defined(__x86_64__)
inline const bool hasAvx = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
}();
inline const bool hasAvx2 = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();
inline const bool hasFma = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("fma") != 0;
}();
#else
inline constexpr bool hasAvx = false, hasAvx2 = false, hasFma = false;
#endif
} // namespace Dsp::ProcessorFeatures
