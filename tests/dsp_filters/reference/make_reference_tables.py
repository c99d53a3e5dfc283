#!/usr/bin/python3
"""Writes PrototypeReference.h: independent reference values for the Bessel, Legendre and
elliptic analog prototypes. Needs python3-scipy and python3-mpmath; run by hand, offline:

    /usr/bin/python3 tests/dsp_filters/reference/make_reference_tables.py > tests/dsp_filters/reference/PrototypeReference.h
"""
from fractions import Fraction
import math

import mpmath
import numpy as np
from scipy import signal

mpmath.mp.dps = 60


def ordered(roots):
    """Poles as the designs store them: positive imaginary parts (largest first), then the real one."""
    upper = sorted([r for r in roots if r.imag > 1e-12], key=lambda r: -r.imag)
    real = [r for r in roots if abs(r.imag) <= 1e-12]
    return upper + real


def bessel_poles(n):
    _, p, _ = signal.besselap(n, norm="delay")
    return ordered([complex(r) for r in p])


def bessel_condition(n):
    """Relative condition number of the Bessel poles against relative changes of the power-basis
    coefficients: max over the roots r of sum |c_k| |r|^k / (|r| |p'(r)|). Times the double
    rounding unit it bounds, to first order, how far any double-precision root search on
    those coefficients can be from the exact poles."""
    c = [mpmath.mpf(math.factorial(2 * n - k)) / (2 ** (n - k) * math.factorial(k) * math.factorial(n - k))
         for k in range(n + 1)]
    roots = mpmath.polyroots(list(reversed(c)), maxsteps=800, extraprec=800)
    def slope(r):
        return sum(k * c[k] * r ** (k - 1) for k in range(1, n + 1))
    return max(float(sum(c[k] * abs(r) ** k for k in range(n + 1)) / (abs(r) * abs(slope(r)))) for r in roots)


def legendre_polynomial(n):
    """L_n (y) with exact rationals: the optimum-L construction."""
    k = (n - 1) // 2
    def legendre(i):
        # coefficients of P_i by Rodrigues' formula, exact
        c = [Fraction(0)] * (i + 1)
        for m in range(i // 2 + 1):
            coeff = Fraction((-1) ** m * math.comb(i, m) * math.comb(2 * i - 2 * m, i), 2 ** i)
            c[i - 2 * m] += coeff
        return c
    if n % 2 == 1:
        a = [Fraction(2 * i + 1) for i in range(k + 1)]
        scale2 = Fraction(1, 2 * (k + 1) ** 2)  # a_i^2 scale: 1 / ((k + 1)^2 * 2)
    else:
        a = [Fraction(2 * i + 1) if (i % 2) == (k % 2) else Fraction(0) for i in range(k + 1)]
        scale2 = Fraction(1, (k + 1) * (k + 2))
    s = [Fraction(0)] * (k + 1)
    for i in range(k + 1):
        for m, v in enumerate(legendre(i)):
            s[m] += a[i] * v
    v = [Fraction(0)] * (2 * k + 3)
    for j in range(k + 1):
        for m in range(k + 1):
            v[j + m] += s[j] * s[m] * scale2
    if n % 2 == 0:
        # times (x + 1)
        v = [a0 + a1 for a0, a1 in zip(v, [Fraction(0)] + v[:-1])]
    integral = [Fraction(0)] + [c / (j + 1) for j, c in enumerate(v)]
    # L (y) = I (2y - 1) - I (-1)
    result = [Fraction(0)] * (len(integral))
    for i, c in enumerate(integral):
        for m in range(i + 1):
            result[m] += c * math.comb(i, m) * Fraction(2) ** m * Fraction(-1) ** (i - m)
        result[0] -= c * Fraction(-1) ** i
    return result[: n + 1]


def legendre_poles(n):
    l = legendre_polynomial(n)
    assert sum(l) == 1, n
    # D (s) = 1 + L (-s^2), highest power first for mpmath
    coeffs = [mpmath.mpf(0)] * (2 * n + 1)
    coeffs[0] = mpmath.mpf(1)
    for j in range(1, n + 1):
        coeffs[2 * j] = mpmath.mpf(l[j].numerator) / l[j].denominator * (-1) ** j
    roots = mpmath.polyroots(list(reversed(coeffs)), maxsteps=400, extraprec=400)
    left = [complex(r) for r in roots if mpmath.re(r) < 0]
    return ordered(left)


def elliptic_case(n, ripple, width):
    xi = 5.0 * math.exp(width - 1.0) + 1.0
    k = mpmath.mpf(1) / xi
    kk = mpmath.ellipk(k * k)
    kp = mpmath.ellipk(1 - k * k)
    q = mpmath.exp(-mpmath.pi * kp / kk)
    q1 = q ** n
    k1 = (mpmath.jtheta(2, 0, q1) / mpmath.jtheta(3, 0, q1)) ** 2
    eps2 = 10 ** (ripple / 10.0) - 1.0
    rs = float(10 * mpmath.log10(1 + eps2 / (k1 * k1)))
    z, p, g = signal.ellipap(n, ripple, rs)
    z, p = np.atleast_1d(z), np.atleast_1d(p)
    omegas = [0.0, 0.5, 0.9, 1.0, xi, 1.5 * xi, 4.0 * xi]
    mags = []
    for w in omegas:
        s = 1j * w
        h = g * np.prod([s - zz for zz in z]) / np.prod([s - pp for pp in p])
        mags.append(20 * math.log10(abs(h)))
    return omegas, mags


def cpp_complex(c):
    return "{%.17g, %.17g}" % (c.real, c.imag)


def main():
    print("// Reference values for the analog prototypes, written by make_reference_tables.py (scipy,")
    print("// mpmath and exact rational arithmetic). Do not edit by hand.")
    print("#pragma once\n")
    print("#include <complex>\n")
    print("namespace reference\n{\n// clang-format off")
    print("using C = std::complex<double>;\n")

    print("/** Bessel prototype poles (group delay 1 s), orders 1 to 25, in layout order. */")
    print("inline const C besselPoles[25][13] = {")
    for n in range(1, 26):
        print("    {" + ", ".join(cpp_complex(c) for c in bessel_poles(n)) + "},")
    print("};\n")

    print("/** Relative condition number of the Bessel poles of orders 1 to 25 against relative")
    print("    changes of the polynomial's power-basis coefficients. */")
    print("inline const double besselPoleCondition[25] = {")
    print("    " + ", ".join("%.3g" % bessel_condition(n) for n in range(1, 26)) + "};\n")

    print("/** Legendre prototype poles, orders 1 to 14, in layout order. */")
    print("inline const C legendrePoles[14][7] = {")
    for n in range(1, 15):
        print("    {" + ", ".join(cpp_complex(c) for c in legendre_poles(n)) + "},")
    print("};\n")

    cases = [(1, 1.0, 0.0), (2, 1.0, 0.0), (3, 1.0, 0.0), (4, 0.1, 0.0), (5, 0.5, -2.0), (6, 3.0, 1.0),
             (7, 0.01, 2.0), (8, 1.0, -4.0), (10, 0.5, 0.0), (12, 0.2, 1.0)]
    print("struct EllipticCase\n{\n    int order;\n    double rippleDb, width;\n    double omega[7];\n    double db[7];\n};\n")
    print("/** Elliptic prototype magnitudes (dB, DC-normalised as the design is) at omega rad/s. */")
    print("inline const EllipticCase ellipticCases[] = {")
    for n, r, w in cases:
        om, db = elliptic_case(n, r, w)
        print("    {%d, %.17g, %.17g, {%s}, {%s}}," % (n, r, w, ", ".join("%.17g" % x for x in om),
                                                     ", ".join("%.17g" % x for x in db)))
    print("};")
    print("// clang-format on\n} // namespace reference")


if __name__ == "__main__":
    main()
