/*
 * Turns a running phase angle into wave values, by the sample or by the block. setFrequency
 * derives the phase steps; renderSample advances master and wave by them, records corrections for
 * jumps and corners in the blep generator, then evaluates the wave at the warped phase.
 * renderBlock takes a shorter route for a plain sine and otherwise calls renderSample, while
 * moveAngleForward only shifts the phase and feeds the display queue. prepare sets the ramp length
 * that later phase offset changes use, so it comes before them.
 */
#include "modulation/WaveGenerator.h"

#include <cmath>

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

/** std::fmod (x, y) for y > 0, with the one-turn cases (|x| < 2 y) by a subtraction, which is
    exact there. */
double remainderOf (double x, double y) noexcept
{
    if (x > -y && x < y)
        return x;
    if (x >= y && x < 2.0 * y)
        return x - y;
    if (x < -y && x > -2.0 * y)
        return x + y;
    return std::fmod (x, y);
}

double numberOr (const juce::ValueTree& tree, const juce::Identifier& key, double fallback)
{
    // An absent key and a stored infinity or NaN both end in the fallback.
    const double v = tree.getProperty (key, fallback);
    return std::isfinite (v) ? v : fallback;
}
} // namespace

//==============================================================================
WaveGenerator::WaveGenerator()
{
    displayQueue.setTotalSize (defaultDisplaySize);
}

double WaveGenerator::warp (double x) const
{
    if (skew != 0.0)
        x += skew * std::cos (x);

    // The remainder keeps the sign of x, so a negative one is lifted by a turn: -0.5 becomes about
    // 5.78.
    x = remainderOf (x, twoPi);
    return x < 0.0 ? x + twoPi : x;
}

double WaveGenerator::getValueAt (double a)
{
    switch (waveType)
    {
    case sine:
        return std::sin (a);

    case sawDown:
        // The shift by pi puts the zero crossing at angle 0 and the jump at pi: just below pi the
        // value is near -1, at pi it is +1. renderSample looks for the saw edge there.
        return 1.0 - remainderOf (a + pi, twoPi) / pi;

    case sawUp:
        return remainderOf (a + pi, twoPi) / pi - 1.0;

    case triangle:
    {
        // Angle 0 gives t = 0.25, u = 0.5 and the value 0. The peak +1 lies at pi / 2 and the
        // trough -1 at 3 pi / 2, the two corners renderSample tests for.
        const double t = remainderOf (a + pi * 0.5, twoPi) / twoPi;
        const double u = t < 0.5 ? 2.0 * t : 1.0 - 2.0 * (t - 0.5);
        return 2.0 * (u - 0.5);
    }

    case square:
        return a >= pi ? -1.0 : 1.0; // a NaN angle gives +1

    case randomWalk:
    {
        float r = juce::Random::getSystemRandom().nextFloat();
        if (r >= 1.0f)
            r = 0.99999988f;

        // The step is bounded by ten times the phase step, so a slow wave wanders slowly:
        // angleDelta 0.001 allows at most 0.01 per call.
        const double limit = std::abs (10.0 * angleDelta);
        const double step = juce::jlimit (-limit, limit, 2.0 * ((double)r - 0.5));
        lastValue = juce::jlimit (-1.0, 1.0, lastValue + step);
        return lastValue;
    }

    default:
        return 0.0;
    }
}

float WaveGenerator::renderSample (int i)
{
    if (std::abs (pitchMultiplier - 1.0) < 1e-5)
        pitchMultiplier = 1.0;

    double dOff = 0.0;
    if (rampRemaining > 0)
    {
        --rampRemaining;
        const float old = phaseOffsetCurrent;
        // The last step takes the target itself, so rounding in the summed steps leaves no
        // remainder. Only the change dOff is added to the angles, since they already contain the
        // offset reached before.
        phaseOffsetCurrent = rampRemaining == 0 ? phaseAngleTarget : phaseOffsetCurrent + rampStep;
        dOff = (double)phaseOffsetCurrent - (double)old;
    }

    effectiveDelta = angleDelta * pitchMultiplier;

    bool synced = false;
    // While both steps are equal this branch is skipped and masterAngle stays where it was.
    if (hardSync && masterDelta != angleDelta)
    {
        const double masterStep = pitchMultiplier * masterDelta;
        masterAngle = remainderOf (masterAngle + masterStep + dOff, twoPi);

        // Kept non-negative, so a phase ramp moving backwards through 0 is not a wrap.
        if (masterAngle < 0.0)
            masterAngle += twoPi;

        // After a forward wrap the master lies less than one step past 0. With masterStep 0.1 and
        // masterAngle 0.03, frac is 0.3: the wrap happened 0.3 samples ago, and rest = 0.7 is the
        // part of the sample before it.
        if (masterStep > 0.0 && masterAngle < masterStep)
        {
            const double frac = masterAngle / masterStep;
            const double rest = 1.0 - frac;

            // a1 is where the wave had got to at the moment of the wrap, and a0 a point just
            // before it. Comparing their values with those at 0 and just after 0 gives the height
            // of the jump and the change of slope across the restart.
            const double a1 = remainderOf (angle + effectiveDelta * rest, twoPi);
            const double a0 = remainderOf (a1 - 1e-7, twoPi);
            const double yb = getValueAt (warp (a0));
            const double yw = getValueAt (warp (a1));
            const double yr = getValueAt (warp (0.0));
            const double ys = getValueAt (warp (1e-7));

            const double slope = ((ys - yr) - (yw - yb)) * 5000000.0 * 64.7 / blepGenerator.blepScale;
            // processBlock reads the correction at s + offset. For i = 5 and frac = 0.3 the offset
            // is -4.7, so sample 5 is the first one corrected, at 0.3 samples past the edge. The
            // magnitude is old value minus new.
            blepGenerator.addBlep ({frac - i, 0.0, yw - yr, juce::jlimit (-10.0, 10.0, slope)});

            // Set back by rest steps, so that the full step added below leaves the wave frac *
            // effectiveDelta past 0 (plus dOff), as if it had restarted exactly at the wrap.
            angle = twoPi - rest * effectiveDelta;
            synced = true;
        }
    }

    angle = remainderOf (angle + effectiveDelta + dOff, twoPi);
    phase = warp (angle);

    // A synced sample already has its jump recorded above; testing it again for the wave's own
    // edges would count the restart twice.
    if (!synced && blepMode != noEdgeBleps && waveType != sine)
    {
        // A wrap shows as a negative difference: from 6.2 to 0.1 it is -6.1, plus one turn about
        // 0.18.
        double dPhase = phase - previousPhase;
        if (dPhase < 0.0)
            dPhase += twoPi;

        // An edge was crossed in this sample when the distance past it is smaller than dPhase.
        // pastHalf measures from the last multiple of pi, pastStart from 0 alone.
        const double pastHalf = remainderOf (phase, pi);
        const double pastStart = remainderOf (phase, twoPi);

        switch (waveType)
        {
        case sawDown:
        case sawUp:
            // The first test rules out the crossing at 0, where a saw has no jump. sawUp falls
            // from +1 to -1 at pi, so old minus new is 2; sawDown is the mirror image.
            if (pastStart > dPhase && pastHalf < dPhase)
                blepGenerator.addBlep ({pastHalf / dPhase - i, 0.0, waveType == sawUp ? 2.0 : -2.0, 0.0});
            break;

        case square:
            // The square has edges at both multiples of pi: it rises at 0 (-1 - 1 = -2) and falls
            // at pi (1 + 1 = 2).
            if (pastHalf < dPhase)
                blepGenerator.addBlep ({pastHalf / dPhase - i, 0.0, pastStart < dPhase ? -2.0 : 2.0, 0.0});
            break;

        case triangle:
        {
            // bend is scaled by effectiveDelta, which does not include dOff, so no corner is
            // recorded while the offset moves.
            if (dOff != 0.0)
                break;

            // Adding pi / 2 is the same as subtracting 3 pi / 2 within a turn, so b1 is the
            // distance past the trough and b2, likewise, the distance past the peak.
            const double b1 = remainderOf (phase + pi * 0.5, twoPi);
            const double b2 = remainderOf (phase + pi * 1.5, twoPi);
            double corner = 0.0, overshoot = 0.0;

            if (b2 < dPhase)
            {
                corner = pi * 0.5;
                overshoot = b2;
            }
            else if (b1 < dPhase)
            {
                corner = pi * 1.5;
                overshoot = b1;
            }
            else
            {
                break;
            }

            // The second difference around the corner measures the change of slope; without warp
            // it is negative at the peak and positive at the trough.
            const double u0 = getValueAt (warp (corner - 0.0001));
            const double uc = getValueAt (warp (corner));
            const double u1 = getValueAt (warp (corner + 0.0001));
            const double bend =
                ((u1 - uc) - (uc - u0)) * 5000.0 * 64.7 / blepGenerator.blepScale * effectiveDelta;
            blepGenerator.addBlep ({overshoot / dPhase - (i + 1), 0.0, 0.0, bend});
            break;
        }

        default:
            break;
        }
    }

    const auto y = (float)getValueAt (phase);
    if (i >= 0 && (size_t)i < values.size())
        values[(size_t)i] = y;

    // Stored after a synced sample too, so the next dPhase counts from the restarted phase.
    previousPhase = phase;
    lastValue = y;
    return y;
}

void WaveGenerator::renderBlock (int n) noexcept
{
    if (std::abs (pitchMultiplier - 1.0) < 1e-5)
        pitchMultiplier = 1.0;
    effectiveDelta = angleDelta * pitchMultiplier;

    // The rotation below writes values without an index check, so a block longer than the array
    // goes through renderSample, which has one.
    if (!steadySine() || n <= 0 || (size_t)n > values.size())
    {
        for (int i = 0; i < n; ++i)
            renderSample (i);
        return;
    }

    // Four lanes, each turning by four steps from the exact value at the block start, so that
    // no one chain of multiplications sets the pace.
    const double delta = effectiveDelta;
    const double stepCos = std::cos (delta), stepSin = std::sin (delta);
    const double laneCos = std::cos (4.0 * delta), laneSin = std::sin (4.0 * delta);
    double sines[4], cosines[4];
    double s = std::sin (angle), c = std::cos (angle);
    for (int lane = 0; lane < 4; ++lane)
    {
        // The angle addition formulas turn the pair by one step. Lane 0 starts one step past
        // angle, because renderSample also advances before it evaluates.
        const double nextS = s * stepCos + c * stepSin;
        c = c * stepCos - s * stepSin;
        s = nextS;
        sines[lane] = s;
        cosines[lane] = c;
    }

    int i = 0;
    for (; i + 4 <= n; i += 4)
        for (int lane = 0; lane < 4; ++lane)
        {
            values[(size_t)(i + lane)] = (float)sines[lane];
            const double nextS = sines[lane] * laneCos + cosines[lane] * laneSin;
            cosines[lane] = cosines[lane] * laneCos - sines[lane] * laneSin;
            sines[lane] = nextS;
        }
    // The lanes already hold the next four values, so the tail is a copy: n = 10 leaves i = 8 and
    // takes lanes 0 and 1.
    for (int lane = 0; i < n; ++i, ++lane)
        values[(size_t)i] = (float)sines[lane];

    // Taken from the angle at the block start, not from the lanes, so their rounding does not
    // carry over into the next block.
    const double a = remainderOf (angle + delta * n, twoPi);
    angle = a;
    phase = warp (a);
    previousPhase = phase;
    lastValue = values[(size_t)n - 1];
}

bool WaveGenerator::steadySine() const noexcept
{
    // Reads effectiveDelta, so a caller must refresh it from angleDelta first, as both callers
    // here do. A NaN step fails the last comparison.
    const bool synced = hardSync && masterDelta != angleDelta;
    return waveType == sine && skew == 0.0 && rampRemaining == 0 && !synced && std::isfinite (angle) &&
           std::abs (effectiveDelta) < pi;
}

bool WaveGenerator::advanceBlock (int n) noexcept
{
    // renderBlock's first steps, which it repeats to the same values.
    if (std::abs (pitchMultiplier - 1.0) < 1e-5)
        pitchMultiplier = 1.0;
    effectiveDelta = angleDelta * pitchMultiplier;
    // On false the phase has not moved, so the owner can call renderBlock for the same n samples.
    if (!steadySine() || n <= 0)
        return false;
    const double delta = effectiveDelta;
    lastValue = (float)std::sin (angle + delta * n);
    const double a = remainderOf (angle + delta * n, twoPi);
    angle = a;
    phase = warp (a);
    previousPhase = phase;
    return true;
}

void WaveGenerator::moveAngleForward (int n)
{
    if (n == 0 || angleDelta == 0.0)
        return;

    const int c = displayCounter;
    if (n - c >= displayDecimation)
    {
        const int m = (n - c) / displayDecimation;
        for (int k = 0; k < m; ++k)
        {
            // The display values start c samples into the span and lie displayDecimation samples
            // apart. For the random walk each evaluation also moves lastValue.
            const double a = remainderOf (
                angle + (c % displayDecimation) * angleDelta + displayDecimation * angleDelta * k, twoPi);
            displayQueue.push ((float)getValueAt (warp (a)));
            displayCounter = (displayCounter + n) % displayDecimation;
        }
    }

    const float before = phaseOffsetCurrent;
    // The ramp is advanced by n steps in one go: 100 left and n = 64 leave 36. When n reaches the
    // end of the ramp, the target is taken exactly.
    if (n < rampRemaining)
    {
        phaseOffsetCurrent += (float)n * rampStep;
        rampRemaining -= n;
    }
    else
    {
        phaseOffsetCurrent = phaseAngleTarget;
        rampRemaining = 0;
    }

    angle = remainderOf (angle + angleDelta * n + ((double)phaseOffsetCurrent - (double)before), twoPi);
}

void WaveGenerator::setWaveType (int type)
{
    // Pending corrections belong to edges of the old shape, so they are dropped with it.
    waveType = type;
    blepGenerator.clear();
}

void WaveGenerator::prepare (double newSampleRate, int maximumBlockSize)
{
    // An unusable rate leaves the previous preparation in force.
    if (!(std::isfinite (newSampleRate) && newSampleRate > 0.0))
        return;

    const int displaySize = juce::jmax (defaultDisplaySize, (int)(0.25 * newSampleRate));
    if (displaySize != displayQueue.getTotalSize())
        displayQueue.setTotalSize (displaySize);

    sampleRate = (float)newSampleRate;
    rampLength = (int)std::floor (0.05 * newSampleRate);
    phaseOffsetCurrent = phaseAngleTarget;
    rampRemaining = 0;
    blepGenerator.buildBlep();

    // Reserving leaves values.size() unchanged, and renderSample and renderBlock test the size, so
    // the owner still has to resize the array for its block.
    if (maximumBlockSize > 0 && (size_t)maximumBlockSize > values.capacity())
        values.reserve ((size_t)maximumBlockSize);
}

void WaveGenerator::setPhaseAngleTarget (float radians)
{
    // Setting the same target again must not restart a ramp under way.
    if (radians == phaseAngleTarget)
        return;

    if (rampLength < 1)
    {
        phaseOffsetCurrent = phaseAngleTarget = radians;
        rampRemaining = 0;
        return;
    }

    phaseAngleTarget = radians;
    rampRemaining = rampLength;
    // Measured from the offset reached so far, so a new target in mid-ramp changes direction
    // without a jump.
    rampStep = (radians - phaseOffsetCurrent) / (float)rampLength;
}

void WaveGenerator::setFrequency (double hz, double rate)
{
    const double base = twoPi * hz / rate;
    // A rate of 0 gives an infinite or NaN base; the earlier steps then stay in force.
    if (!std::isfinite (base))
        return;

    masterDelta = base * masterPitchOffset;
    angleDelta = base * toneRatio;
    effectiveDelta = angleDelta * pitchMultiplier;
}

void WaveGenerator::saveScene (juce::ValueTree tree)
{
    tree.setProperty ("waveType", waveType, nullptr);
    tree.setProperty ("masterPitchOffset", masterPitchOffset, nullptr);
    tree.setProperty ("volume", volume, nullptr);
    tree.setProperty ("pan", pan, nullptr);
    tree.setProperty ("skew", skew, nullptr);
    tree.setProperty ("blepOvertoneDepth", blepOvertoneDepth, nullptr);
    tree.setProperty ("phaseAngleTarget", (double)phaseAngleTarget, nullptr);
    tree.setProperty ("stereo", stereo, nullptr);
    tree.setProperty ("hardSync", hardSync, nullptr);
    // Stored in semitones relative to the master: toneRatio 3 with masterPitchOffset 1.5 gives 12,
    // which loadScene turns back into 3.
    tree.setProperty ("toneOffset", 12.0 * std::log2 (toneRatio) - 12.0 * std::log2 (masterPitchOffset),
                      nullptr);
}

void WaveGenerator::loadScene (juce::ValueTree tree)
{
    // Scenes may come from downloaded files: a number that is not finite takes the
    // key's default, and the pitch offset must be a positive ratio.
    setWaveType ((int)tree.getProperty ("waveType", (int)sine));

    masterPitchOffset = numberOr (tree, "masterPitchOffset", 1.0);
    if (masterPitchOffset <= 0.0)
        masterPitchOffset = 1.0;

    // Without a usable stored number, volume, pan, skew and phaseAngleTarget keep their present
    // values, while blepOvertoneDepth takes a fixed one.
    volume = numberOr (tree, "volume", volume);
    pan = numberOr (tree, "pan", pan);
    skew = numberOr (tree, "skew", skew);
    blepOvertoneDepth = numberOr (tree, "blepOvertoneDepth", 64.0);
    setPhaseAngleTarget ((float)numberOr (tree, "phaseAngleTarget", (double)phaseAngleTarget));
    stereo = (bool)tree.getProperty ("stereo", false);
    hardSync = true;

    const auto tone = (float)numberOr (tree, "toneOffset", 0.0);
    // Needs masterPitchOffset already validated, since log2 of 0 or less is not finite. The phase
    // steps follow only at the next setFrequency.
    toneRatio = std::pow (2.0, (12.0 * std::log2 (masterPitchOffset) + (double)tone) / 12.0);
}
