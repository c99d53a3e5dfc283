#!/usr/bin/env python3
"""Tone files for the desktop tests, and the check of what the application played.

  tone_tools.py make FILE SECONDS AMPLITUDE LEFT_HZ RIGHT_HZ
      writes a 44.1 kHz 16-bit stereo WAV: one sine per channel.
  tone_tools.py check FILE EARLIEST LATEST LEVEL LEFT_HZ RIGHT_HZ
      the recording's first non-zero frame lies between EARLIEST and LATEST seconds; from there
      each channel's frequency (zero crossings) is within 1 Hz of its tone, the tone carries
      most of the signal and its amplitude (Goertzel) is within 1 dB of LEVEL.
  tone_tools.py onset FILE
      prints the time of the first non-zero frame in seconds, or "none".

Pure Python (wave, array, math), so that the tests need nothing beyond python3.
"""

import array
import math
import sys
import wave

RATE = 44100


def make(path, seconds, amplitude, frequencies):
    frames = int(seconds * RATE)
    samples = array.array("h", bytes(2 * len(frequencies) * frames))
    for i in range(frames):
        for ch, f in enumerate(frequencies):
            x = amplitude * math.sin(2.0 * math.pi * f * i / RATE)
            samples[i * len(frequencies) + ch] = int(round(x * 32767))
    with wave.open(path, "wb") as w:
        w.setnchannels(len(frequencies))
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(samples.tobytes())


def read(path):
    """The channels of a 16-bit WAV as lists of floats, and its rate."""
    with wave.open(path) as w:
        if w.getsampwidth() != 2:
            raise SystemExit(f"{path}: not 16-bit")
        channels, rate = w.getnchannels(), w.getframerate()
        samples = array.array("h", w.readframes(w.getnframes()))
    return [[s / 32768.0 for s in samples[c::channels]] for c in range(channels)], rate


def first_sound(channels):
    """The index of the first frame where any channel is not zero, or None."""
    starts = [next((i for i, s in enumerate(c) if s != 0.0), None) for c in channels]
    starts = [s for s in starts if s is not None]
    return min(starts) if starts else None


def goertzel_amplitude(x, f, rate):
    """The amplitude of the component at f (a whole number of cycles is not needed for a long x)."""
    w = 2.0 * math.pi * f / rate
    coeff = 2.0 * math.cos(w)
    s1 = s2 = 0.0
    for v in x:
        s1, s2 = v + coeff * s1 - s2, s1
    power = s1 * s1 + s2 * s2 - coeff * s1 * s2
    return 2.0 * math.sqrt(max(power, 0.0)) / len(x)


def crossing_frequency(x, rate):
    """The frequency from the rising zero crossings, interpolated between samples."""
    times = []
    for i in range(1, len(x)):
        if x[i - 1] < 0.0 <= x[i]:
            times.append(i - 1 + x[i - 1] / (x[i - 1] - x[i]))
    if len(times) < 2:
        return 0.0
    return (len(times) - 1) * rate / (times[-1] - times[0])


def check(path, earliest, latest, level, frequencies):
    channels, rate = read(path)
    problems = []
    start = first_sound(channels)
    if start is None:
        print(f"{path}: {len(channels[0])} frames, all zero")
        return ["the recording is silent"]
    onset = start / rate
    print(f"{path}: first sound at {onset:.3f} s (expected between {earliest:.3f} and {latest:.3f} s)")
    if not earliest <= onset <= latest:
        problems.append(f"the first sound at {onset:.3f} s is outside {earliest:.3f}..{latest:.3f} s")

    # A second of steady tone, clear of the ramp at the start.
    begin = start + rate // 10
    if len(channels) != len(frequencies):
        return problems + [f"{len(channels)} channels recorded, {len(frequencies)} expected"]
    for ch, (x, f) in enumerate(zip(channels, frequencies)):
        part = x[begin:begin + rate]
        if len(part) < rate:
            problems.append(f"channel {ch + 1}: less than a second of sound recorded")
            continue
        found = crossing_frequency(part, rate)
        amplitude = goertzel_amplitude(part, f, rate)
        rms = math.sqrt(sum(v * v for v in part) / len(part))
        share = (amplitude / math.sqrt(2.0)) ** 2 / (rms * rms) if rms > 0 else 0.0
        error_db = 20.0 * math.log10(amplitude / level) if amplitude > 0 else -math.inf
        print(f"channel {ch + 1}: {found:.2f} Hz (tone {f} Hz), amplitude {amplitude:.4f} "
              f"(expected {level:.4f}, {error_db:+.2f} dB), tone share of the power {share:.3f}")
        if abs(found - f) > 1.0:
            problems.append(f"channel {ch + 1}: {found:.2f} Hz instead of {f} Hz")
        if share < 0.95:
            problems.append(f"channel {ch + 1}: the {f} Hz tone is only {share:.2f} of the power")
        if not abs(error_db) <= 1.0:
            problems.append(f"channel {ch + 1}: amplitude {amplitude:.4f} is {error_db:+.2f} dB off {level:.4f}")
    return problems


def main(argv):
    if len(argv) == 7 and argv[1] == "make":
        make(argv[2], float(argv[3]), float(argv[4]), [float(argv[5]), float(argv[6])])
        return 0
    if len(argv) == 3 and argv[1] == "onset":
        channels, rate = read(argv[2])
        start = first_sound(channels)
        print("none" if start is None else f"{start / rate:.6f}")
        return 0
    if len(argv) == 8 and argv[1] == "check":
        problems = check(argv[2], float(argv[3]), float(argv[4]), float(argv[5]),
                         [float(argv[6]), float(argv[7])])
        for p in problems:
            print(f"FAIL: {p}", file=sys.stderr)
        return 1 if problems else 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
