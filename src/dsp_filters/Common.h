#pragma once

#include <cmath>
#include <complex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

/** Marks a batch routine of the designs to be compiled twice, for processors with AVX2 and for
    the rest, the one to run chosen when the program loads; everything it calls is compiled into
    it. Neither form fuses multiplies and adds, so both give the same values. GCC only (Clang
    does not take the pair of attributes). */
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__)
#define DSP_WIDE_BATCH __attribute__ ((target_clones ("avx2", "default"), flatten))
#else
#define DSP_WIDE_BATCH
#endif

namespace Dsp
{
/** Complex value of the library: double precision, ordinary IEEE complex arithmetic. */
using complex_t = std::complex<double>;

/** 2π as the designs use it. */
inline constexpr double doublePi = 6.283185307179586;

/** π. */
inline constexpr double pi = 3.141592653589793;

/** Largest frequency, as a fraction of the sample rate, that a design uses for its
    coefficients. Higher values (possible with a low sample rate) are limited to it, so the
    poles stay inside the unit circle; the stored parameter values are left as they are. */
inline constexpr double maxNormalisedFrequency = 0.4999;

/** True when every part of count complex values (real parts in re, imaginary parts in im) is
    below 1e150 in magnitude and, with nonZero, every value has a part above 1e-140: the range
    in which divide, divideBoth, squareRoot and modulusOfQuotient work directly. Two values are
    tested at a time where SSE2 is there. Any thread. */
template <bool nonZero> bool inDirectRange (const double* re, const double* im, int count) noexcept
{
    constexpr double large = 1.0e150;
    constexpr double small = 1.0e-140;
    bool result = true;
    int i = 0;
#if defined(__SSE2__)
    const __m128d sign = _mm_set1_pd (-0.0);
    const __m128d high = _mm_set1_pd (large);
    const __m128d low = _mm_set1_pd (small);
    __m128d inside = _mm_castsi128_pd (_mm_set1_epi32 (-1));
    for (; i + 2 <= count; i += 2)
    {
        const __m128d x = _mm_andnot_pd (sign, _mm_loadu_pd (re + i));
        const __m128d y = _mm_andnot_pd (sign, _mm_loadu_pd (im + i));
        inside = _mm_and_pd (inside, _mm_and_pd (_mm_cmplt_pd (x, high), _mm_cmplt_pd (y, high)));
        if constexpr (nonZero)
            inside = _mm_and_pd (inside, _mm_or_pd (_mm_cmpgt_pd (x, low), _mm_cmpgt_pd (y, low)));
    }
    result = _mm_movemask_pd (inside) == 3;
#endif
    for (; i < count; ++i)
    {
        const double ax = std::fabs (re[i]), ay = std::fabs (im[i]);
        result = result && ax < large && ay < large && (!nonZero || ax > small || ay > small);
    }
    return result;
}

/** n / d. Operands whose parts all lie well inside the double range are divided directly
    through the squared modulus of d (a few ulp from the library quotient); others take the
    library quotient, which recovers infinities. Any thread. */
inline complex_t divide (const complex_t& n, const complex_t& d) noexcept
{
    constexpr double large = 1.0e150;
    constexpr double small = 1.0e-140;
    const double dr = d.real(), di = d.imag();
    const double adr = std::fabs (dr), adi = std::fabs (di);
    if (std::fabs (n.real()) < large && std::fabs (n.imag()) < large && adr < large && adi < large &&
        (adr > small || adi > small))
    {
        const double inverse = 1.0 / (dr * dr + di * di);
        return {(n.real() * dr + n.imag() * di) * inverse, (n.imag() * dr - n.real() * di) * inverse};
    }
    return n / d;
}

/** a / d and b / d as divide gives them, sharing the reciprocal of |d|^2. Any thread. */
inline void divideBoth (const complex_t& a, const complex_t& b, const complex_t& d, complex_t& aOverD,
                        complex_t& bOverD) noexcept
{
    constexpr double large = 1.0e150;
    constexpr double small = 1.0e-140;
    const double dr = d.real(), di = d.imag();
    const double adr = std::fabs (dr), adi = std::fabs (di);
    if (std::fabs (a.real()) < large && std::fabs (a.imag()) < large && std::fabs (b.real()) < large &&
        std::fabs (b.imag()) < large && adr < large && adi < large && (adr > small || adi > small))
    {
        const double inverse = 1.0 / (dr * dr + di * di);
        aOverD = {(a.real() * dr + a.imag() * di) * inverse, (a.imag() * dr - a.real() * di) * inverse};
        bOverD = {(b.real() * dr + b.imag() * di) * inverse, (b.imag() * dr - b.real() * di) * inverse};
        return;
    }
    aOverD = a / d;
    bOverD = b / d;
}

/** The principal square root of u, through two real square roots where both parts lie well
    inside the double range (and not both near 0); the library root otherwise. Any thread. */
inline complex_t squareRoot (const complex_t& u) noexcept
{
    constexpr double large = 1.0e150;
    constexpr double small = 1.0e-140;
    const double x = u.real(), y = u.imag();
    const double ax = std::fabs (x), ay = std::fabs (y);
    if (!(ax < large && ay < large) || !(ax > small || ay > small))
        return std::sqrt (u);
    const double t = std::sqrt ((std::sqrt (x * x + y * y) + ax) * 0.5);
    if (x >= 0.0)
        return {t, y / (t + t)};
    return {ay / (t + t), std::copysign (t, y)};
}

/** |n / d| without forming the quotient, under the same range conditions as divide. Any
    thread. */
inline double modulusOfQuotient (const complex_t& n, const complex_t& d) noexcept
{
    constexpr double large = 1.0e150;
    constexpr double small = 1.0e-140;
    const double anr = std::fabs (n.real()), ani = std::fabs (n.imag());
    const double adr = std::fabs (d.real()), adi = std::fabs (d.imag());
    if (anr < large && ani < large && adr < large && adi < large && (adr > small || adi > small) &&
        (anr > small || ani > small))
        return std::sqrt ((n.real() * n.real() + n.imag() * n.imag()) /
                          (d.real() * d.real() + d.imag() * d.imag()));
    return std::abs (n / d);
}

/** The frequency a design uses for its coefficients: at most maxNormalisedFrequency times
    the sample rate. Any thread. */
inline double limitFrequency (double frequency, double sampleRate) noexcept
{
    const double limit = maxNormalisedFrequency * sampleRate;
    return frequency > limit ? limit : frequency;
}
} // namespace Dsp
