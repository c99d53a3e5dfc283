/*
 * Drives ParameterValueObject through three jobs: storing a value and telling listeners, turning
 * timed points into a curve with one value per sample, and snapping values to beat or pitch grids.
 * Points go in through addRealTimePoint, from the test thread or a short-lived second one, and
 * come out as a ramped curve from buildAutomationCurve or raw from takeRealTimePoints. Tests that
 * read points back call startRecordingPoints first. Quantising depends on the beat and pitch
 * indexes, which the tests set directly or through setBeatQuant and setPitchQuant.
 */
#include <gtest/gtest.h>

#include "core/ParameterValueObject.h"
#include "support/MessageLoop.h"

#include <limits>
#include <thread>
#include <vector>

namespace
{
struct CountingListener : ParameterValueObject::Listener
{
    void PVO_Changed (ParameterValueObject&) override { ++calls; }
    int calls = 0;
};

// Writes its own index into a vector shared with the other listeners, so the vector ends up
// holding the call order. It keeps a reference, so the vector must outlive the listener.
struct OrderListener : ParameterValueObject::Listener
{
    OrderListener (std::vector<int>& o, int i) : order (o), index (i) {}
    void PVO_Changed (ParameterValueObject&) override { order.push_back (index); }
    std::vector<int>& order;
    int index;
};
} // namespace

TEST (ParameterValueObjectTest, StoreStepZeroesTinyValuesAndSkipsUnchanged)
{
    ParameterValueObject::Ptr pvo (new ParameterValueObject());
    CountingListener l;
    pvo->add_PVO_Listener (&l);
    // Adding the same listener twice must leave one entry, or each later store would count two
    // calls.
    pvo->add_PVO_Listener (&l);
    EXPECT_EQ (pvo->getNumListeners(), 1);

    pvo->storeValue (0.5f);
    EXPECT_EQ (l.calls, 1);
    // 5.0e-9 is small enough to be stored as exactly 0. That still differs from the 0.5 before it,
    // so the listener hears of it.
    pvo->storeValue (5.0e-9f);
    EXPECT_EQ (pvo->value.load(), 0.0f);
    EXPECT_EQ (l.calls, 2);

    // A marker time shows whether the next store touches the object. Storing 0 over 0 must return
    // early, with no call and no new change time.
    pvo->lastChangeTime = 1234;
    pvo->storeValue (0.0f);
    EXPECT_EQ (l.calls, 2);
    EXPECT_EQ (pvo->lastChangeTime.load(), 1234u);
    // The listener sits on the stack and is destroyed before pvo, so it has to be taken off the
    // list while it still exists.
    pvo->remove_PVO_Listener (&l);
}

TEST (ParameterValueObjectTest, ListenersAreCalledLastRegisteredFirst)
{
    ParameterValueObject::Ptr pvo (new ParameterValueObject());
    std::vector<int> order;
    OrderListener a (order, 1), b (order, 2), c (order, 3);
    for (auto* l : {&a, &b, &c})
        pvo->add_PVO_Listener (l);
    pvo->storeValue (1.0f);
    EXPECT_EQ (order, (std::vector<int>{3, 2, 1}));
    for (auto* l : {&a, &b, &c})
        pvo->remove_PVO_Listener (l);
}

TEST (ParameterValueObjectTest, CurveRampsOverOneMillisecondAfterThePoint)
{
    ParameterValueObject::Ptr pvo (new ParameterValueObject());
    pvo->startRecordingPoints();

    std::thread producer ([&] { pvo->addRealTimePoint (1.0, 100.0); });
    producer.join();
    // The value jumps to the target as soon as the point is added; only the curve ramps, and it
    // has not been built yet.
    EXPECT_EQ (pvo->value.load(), 1.0f);

    // One millisecond at 44100 Hz is 44.1 samples, cut to a ramp of 44 steps. The point at 100
    // therefore gives 1/44 at sample 101, 43/44 at sample 143 and the full value from sample 144
    // on.
    const double* curve = pvo->buildAutomationCurve (512, 44100);
    for (int i = 0; i <= 100; ++i)
        ASSERT_EQ (curve[i], 0.0) << "sample " << i;
    EXPECT_DOUBLE_EQ (curve[101], 1.0 / 44.0);
    EXPECT_LT (curve[143], 1.0);
    for (int i = 144; i < 512; ++i)
        ASSERT_EQ (curve[i], 1.0) << "sample " << i;
}

TEST (ParameterValueObjectTest, PointRules)
{
    struct Point
    {
        double value, time;
        bool fromMessageThread;
    };
    struct Case
    {
        std::vector<Point> points;
        int sample;
        double expected;
        const char* name;
    };
    // Except in the last two rows, the sample looked at lies past the end of the 44-step ramp, so
    // it shows the settled value. In the fourth row the second ramp runs from 300 to 344, and
    // sample 511 reads 0.25.
    const Case cases[] = {
        {{{1.0, 10.0, false}, {0.5, 10.0, false}}, 200, 0.5, "same time: the second replaces the first"},
        {{{1.0, 10.0, false}, {0.5, 10.0, true}}, 200, 0.5, "same time across the two producers"},
        {{{-1.0, -5.0, false}}, 511, 0.0, "a negative time is dropped"},
        {{{1.0, 10.0, true}, {0.25, 300.0, false}}, 511, 0.25, "later points win in arrival order"},
        {{{0.5, 0.0, false}}, 0, 0.0, "a point takes effect after its time"},
        {{{0.5, 0.0, false}}, 1, 0.5 / 44.0, "the ramp starts at the sample after it"},
    };

    for (const auto& c : cases)
    {
        ParameterValueObject::Ptr pvo (new ParameterValueObject());
        pvo->startRecordingPoints();
        for (const auto& p : c.points)
        {
            // The thread that makes the call decides which producer the point comes from. Joining
            // straight away means one point has arrived before the next is added, so the arrival
            // order is fixed.
            if (p.fromMessageThread)
                pvo->addRealTimePoint (p.value, p.time);
            else
                std::thread ([&] { pvo->addRealTimePoint (p.value, p.time); }).join();
        }
        const double* curve = pvo->buildAutomationCurve (512, 44100);
        EXPECT_NEAR (curve[c.sample], c.expected, 1.0e-12) << c.name;
    }
}

TEST (ParameterValueObjectTest, IdenticalPointChangesNothingNotEvenTheValue)
{
    ParameterValueObject::Ptr pvo (new ParameterValueObject());
    pvo->addRealTimePoint (0.5, 20.0);
    // Changing the value by hand between two equal points shows whether the second one writes. It
    // must be dropped before the value is set, or 0.75 would go back to 0.5.
    pvo->value = 0.75f;
    pvo->addRealTimePoint (0.5, 20.0);
    EXPECT_EQ (pvo->value.load(), 0.75f);
}

TEST (ParameterValueObjectTest, UnusedPointIsCarriedToTheNextBlock)
{
    ParameterValueObject::Ptr pvo (new ParameterValueObject());
    pvo->startRecordingPoints();
    // A point acts from the sample after its time. For 511 that is sample 512, which is sample 0
    // of the next 512-sample block, so the first block stays flat and the second begins with the
    // ramp's first step.
    std::thread ([&] { pvo->addRealTimePoint (1.0, 511.0); }).join();

    const double* first = pvo->buildAutomationCurve (512, 44100);
    EXPECT_EQ (first[511], 0.0);
    const double* second = pvo->buildAutomationCurve (512, 44100);
    EXPECT_DOUBLE_EQ (second[0], 1.0 / 44.0);
    EXPECT_EQ (second[43], 1.0);
}

TEST (ParameterValueObjectTest, LatePointWaitsAloneWhileEarlierOnesActInTimeOrder)
{
    ParameterValueObject::Ptr pvo (new ParameterValueObject());
    pvo->startRecordingPoints();
    std::thread (
        [&]
        {
            // The late point is added first on purpose: it must not hold up the point at 20 queued
            // behind it. That one ramps from sample 21 and reaches 0.4 at sample 64, which is 20 +
            // 44.
            pvo->addRealTimePoint (0.9, 600.0);
            pvo->addRealTimePoint (0.4, 20.0);
        })
        .join();

    const double* first = pvo->buildAutomationCurve (512, 44100);
    const double early = 0.4f, late = 0.9f; // points hold float values
    EXPECT_EQ (first[20], 0.0);
    EXPECT_DOUBLE_EQ (first[21], early / 44.0) << "the point behind the late one ramps from sample 21";
    EXPECT_EQ (first[64], early);
    EXPECT_EQ (first[511], early);
    // The late point acts from the start of this block, not from sample 600 - 512 = 88. The ramp
    // sets out from 0.4, where the first block ended, and its first step adds (0.9 - 0.4) / 44.
    // The first curve has been checked before this call, so those checks do not depend on its
    // buffer lasting.
    const double* second = pvo->buildAutomationCurve (512, 44100);
    EXPECT_DOUBLE_EQ (second[0], early + (late - early) / 44.0) << "the late point acts in the next block";
    EXPECT_EQ (second[43], late);
}

TEST (ParameterValueObjectTest, EventsArriveInTheOrderTheyWereMadeAndNoneIsDropped)
{
    struct Point
    {
        double value, time;
        bool fromAnotherThread;
    };
    struct Case
    {
        std::vector<Point> points;
        const char* name;
    };
    // The times run backwards or repeat because takeRealTimePoints must ignore them: it hands
    // points over in arrival order and does not merge equal times, unlike the curve. A sort by
    // time would turn the first row's press and release around.
    const Case cases[] = {
        {{{1.0, 1.0, false}, {0.0, 0.0, false}}, "a release stamped before its press"},
        {{{1.0, 0.0, false}, {0.0, 0.0, false}}, "a press and release of one stamp"},
        {{{1.0, 5.0, true}, {0.0, 0.0, false}, {1.0, 0.0, false}}, "the two rings in arrival order"},
        {{{1.0, 600.0, false}, {0.0, 2.0, true}}, "a late point keeps its place"},
    };
    for (const auto& c : cases)
    {
        ParameterValueObject::Ptr pvo (new ParameterValueObject());
        pvo->startRecordingPoints();
        for (const auto& p : c.points)
        {
            if (p.fromAnotherThread)
                std::thread ([&] { pvo->addRealTimePoint (p.value, p.time); }).join();
            else
                pvo->addRealTimePoint (p.value, p.time);
        }
        // Eight slots are more than the longest row needs, so one call must empty the rings. The
        // second call below returns 0 to prove it.
        RealTimeCurve out[8];
        ASSERT_EQ (pvo->takeRealTimePoints (out, 8), (int)c.points.size()) << c.name;
        for (size_t i = 0; i < c.points.size(); ++i)
        {
            EXPECT_EQ ((double)out[i].pointValue, c.points[i].value) << c.name << ", point " << i;
            EXPECT_EQ (out[i].pointTime, c.points[i].time) << c.name << ", point " << i;
        }
        EXPECT_EQ (pvo->takeRealTimePoints (out, 8), 0) << c.name << ": all taken";
    }
}

TEST (ParameterValueObjectTest, FullRingKeepsTheNewestPoints)
{
    ParameterValueObject::Ptr pvo (new ParameterValueObject());
    pvo->startRecordingPoints();
    std::thread (
        [&]
        {
            // Ten more points than fit are added, so the ten oldest give way and the oldest
            // survivor is point 10. With value and time equal, a curve sample shows directly which
            // point set it.
            for (int i = 0; i < ParameterValueObject::pointRingCapacity + 10; ++i)
                pvo->addRealTimePoint ((double)i, (double)i);
        })
        .join();
    // The block must be longer than pointRingCapacity + 10 samples, because the last point takes
    // effect at that index and the check below reads it.
    const double* curve = pvo->buildAutomationCurve (1000, 1);
    // Ramp length 0 at this rate: the curve jumps to each point after its time.
    const int last = ParameterValueObject::pointRingCapacity + 9;
    EXPECT_EQ (curve[last + 1], (double)last);
    EXPECT_EQ (curve[10], 0.0); // points 0 to 9 were overwritten
    EXPECT_EQ (curve[11], 10.0);
}

TEST (ParameterValueObjectTest, LowSampleRateJumps)
{
    ParameterValueObject::Ptr pvo (new ParameterValueObject());
    pvo->startRecordingPoints();
    std::thread ([&] { pvo->addRealTimePoint (0.8, 3.0); }).join();
    // One millisecond at 800 Hz is 0.8 samples, which is cut to a ramp length of 0. The value must
    // then jump in one sample, with no division by the ramp length.
    const double* curve = pvo->buildAutomationCurve (16, 800);
    EXPECT_EQ (curve[3], 0.0);
    EXPECT_EQ (curve[4], (double)0.8f);
}

TEST (ParameterValueObjectTest, BeatQuantisationTable)
{
    struct Case
    {
        int beat;
        float in, expected;
        const char* name;
    };
    // Halfway values are listed because the rounding direction is part of the rule: straight 0.75
    // lies midway between 0.5 and 1 and goes up, as does 3 between 2 and 4. Common does not simply
    // take the nearest step, since 0.7 is closer to 2/3 but becomes 0.75. Negative inputs mirror
    // the positive ones.
    const Case cases[] = {
        {3, 0.7f, 0.5f, "straight 0.7"},
        {3, 0.75f, 1.0f, "straight 0.75"},
        {3, 3.0f, 4.0f, "straight 3"},
        {3, -0.7f, -0.5f, "straight -0.7"},
        {3, 0.003f, 0.0f, "straight 0.003"},
        {2, 1.0f, 0.75f, "dotted 1"},
        {2, 1.2f, 1.5f, "dotted 1.2"},
        {4, 1.0f, 2.0f / 3.0f, "triplets 1"},
        {4, 0.4f, 1.0f / 3.0f, "triplets 0.4"},
        {5, 0.6f, 2.0f / 3.0f, "common 0.6"},
        {5, 0.7f, 0.75f, "common 0.7"},
        {5, 0.9f, 1.0f, "common 0.9"},
        {7, 0.5f, 2.0f, "7: 0.5"},
        {7, 2.0f, 4.0f, "7: 2"},
        {7, 3.9f, 4.0f, "7: 3.9"},
        {8, 2.5f, 2.0f, "8: 2.5"},
        {8, 3.2f, 4.0f, "8: 3.2"},
        {8, 0.5f, 1.0f, "8: 0.5"},
        {8, 0.0f, 2.0f, "8: 0"},
        {11, 7.9f, 6.0f, "11: 7.9"},
        {11, 12.0f, 11.0f, "11: 12"},
        {1, -2.5f, -2.5f, "1: the magnitude with its sign"},
        {10, 2.6f, 3.0f, "10: above 1 rounds"},
    };

    for (const auto& c : cases)
    {
        ParameterValueObject::Ptr pvo (new ParameterValueObject());
        pvo->beatIndex = c.beat;
        // Thirds have no exact float form, so the comparison allows a small error.
        EXPECT_NEAR (pvo->quantizeValue (c.in), c.expected, 1.0e-6f) << c.name;
    }
}

TEST (ParameterValueObjectTest, PitchQuantisationTable)
{
    struct Case
    {
        int scale, key;
        float in, expected;
        const char* name;
    };
    // The fraction is cut off toward zero first, and then a semitone outside the scale rises to
    // the next degree. Major 1.5 becomes 1 and rises to 2, while 11.5 becomes 11 and stays. A key
    // shifts the scale: with key 2, the value 3 is one semitone above the root, rises to two, and
    // gives 4.
    const Case cases[] = {
        {MusicalScales::major, 0, 1.5f, 2.0f, "major 1.5"},
        {MusicalScales::major, 0, 11.5f, 11.0f, "major 11.5"},
        {MusicalScales::major, 0, 12.2f, 12.0f, "major 12.2"},
        {MusicalScales::major, 0, -1.5f, -1.0f, "major -1.5"},
        {MusicalScales::major, 0, -0.5f, 0.0f, "major -0.5"},
        {MusicalScales::minPent, 0, 11.0f, 12.0f, "min pent 11 rises to the next root"},
        {MusicalScales::semis, 0, 3.7f, 3.0f, "semis truncates"},
        {MusicalScales::semis, 0, -3.7f, -3.0f, "semis truncates toward zero"},
        {MusicalScales::major, 2, 3.0f, 4.0f, "D major: 3 rises to E"},
        {MusicalScales::none, 0, 3.7f, 3.7f, "none leaves the value"},
        {0, 0, 3.7f, 3.7f, "0 leaves the value"},
    };
    for (const auto& c : cases)
    {
        ParameterValueObject::Ptr pvo (new ParameterValueObject());
        pvo->pitchIndex = c.scale;
        pvo->pitchSet.index = c.key;
        EXPECT_EQ (pvo->quantizeValue (c.in), c.expected) << c.name;
    }
}

TEST (ParameterValueObjectTest, NonFiniteInputsReturnAtOnceUnderEveryScale)
{
    struct Scale
    {
        int beat, pitch;
        const char* name;
    };
    const Scale scales[] = {
        {0, 1, "none"},
        {2, 1, "dotted"},
        {3, 1, "straight"},
        {4, 1, "triplets"},
        {5, 1, "common"},
        {6, 1, "all ints"},
        {7, 1, "7"},
        {8, 1, "8"},
        {10, 1, "10"},
        {11, 1, "11"},
        {12, 1, "12"},
        {0, MusicalScales::semis, "semis"},
        {0, MusicalScales::major, "major"},
        {0, MusicalScales::minPent, "min pent"},
    };
    struct Input
    {
        float in, expected;
        const char* name;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const Input inputs[] = {{nan, 3.5f, "NaN keeps the value"},
                            {inf, 10.0f, "+Inf gives the range end"},
                            {-inf, -10.0f, "-Inf gives the range start"}};

    // One object serves the whole table, so the NaN rows also show that quantizeValue leaves the
    // stored 3.5 alone. The infinite inputs must give the range ends whatever the scale, even
    // where the scale would not land on 10.
    ParameterValueObject::Ptr pvo (new ParameterValueObject());
    pvo->unqSet.fullRange = juce::NormalisableRange<float> (-10.0f, 10.0f);
    pvo->value = 3.5f;
    for (const auto& s : scales)
    {
        pvo->beatIndex = s.beat;
        pvo->pitchIndex = s.pitch;
        for (const auto& i : inputs)
            EXPECT_EQ (pvo->quantizeValue (i.in), i.expected) << s.name << ": " << i.name;
    }
}

TEST (ParameterValueObjectTest, EveryScaleMaskHasItsDegrees)
{
    struct Case
    {
        const char* label;
        std::vector<int> degrees;
    };
    const Case cases[] = {
        {"semis", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"major", {0, 2, 4, 5, 7, 9, 11}},
        {"minor", {0, 2, 3, 5, 7, 8, 10}},
        {"maj pent", {0, 2, 4, 7, 9}},
        {"min pent", {0, 3, 5, 7, 10}},
        {"maj blue", {0, 2, 3, 4, 7, 9}},
        {"min blue", {0, 3, 5, 6, 7, 10}},
        {"spanish", {0, 1, 4, 5, 7, 8, 10}},
        {"gypsy", {0, 1, 4, 5, 7, 8, 11}},
        {"mixolydian", {0, 2, 4, 5, 7, 9, 10}},
        {"dorian", {0, 2, 3, 5, 7, 9, 10}},
        {"phrygian", {0, 1, 3, 5, 7, 8, 10}},
        {"locrian", {0, 2, 4, 6, 7, 9, 11}},
        {"whole tone", {0, 2, 4, 6, 8, 10}},
        {"diminished", {0, 2, 3, 5, 6, 8, 9, 11}},
        {"half Dim", {0, 1, 3, 4, 6, 7, 9, 10}},
        {"Mel Minor Asc", {0, 2, 3, 5, 7, 9, 11}},
    };

    ASSERT_EQ (MusicalScales::menuEntries[0].value, 1);
    // A scale's value is a bit mask in which bit n stands for semitone n above the root. For this
    // entry, bits 0, 2, 4, 6, 7, 9 and 11 add up to 2773.
    EXPECT_EQ (MusicalScales::getLabel (2773), "locrian");
    for (const auto& c : cases)
    {
        // Zero can mean "not found" because the scales in the table contain the root, which sets
        // bit 0 and makes their masks nonzero.
        int value = 0;
        for (const auto& e : MusicalScales::menuEntries)
            if (juce::String (e.label) == c.label)
                value = e.value;
        ASSERT_NE (value, 0) << c.label << " is not in the menu";

        int mask = 0;
        for (int d : c.degrees)
            mask |= 1 << d;
        EXPECT_EQ (value, mask) << c.label;

        // Each degree quantises to itself, each other semitone up to the next degree.
        ParameterValueObject::Ptr pvo (new ParameterValueObject());
        pvo->pitchIndex = value;
        for (int s = 0; s < 12; ++s)
        {
            // When no degree lies at or above the semitone, the value goes to the root an octave
            // up. Min pent ends at 10, so semitone 11 gives 12.
            int expected = 12;
            for (int d : c.degrees)
                if (d >= s)
                {
                    expected = d;
                    break;
                }
            EXPECT_EQ (pvo->quantizeValue ((float)s), (float)expected) << c.label << ", semitone " << s;
        }
    }
}

TEST (ParameterValueObjectTest, ModeSwitchesSetLabelsAndLimitTheValue)
{
    ParameterValueObject::Ptr pvo (new ParameterValueObject());
    pvo->unqSet.units = "ms";
    pvo->label = "ms";
    // The two modes have different ranges, and 500 fits just the first one. Switching to beats
    // must therefore limit the value to 16, which is a store and costs the one listener call.
    pvo->unqSet.fullRange = pvo->unqSet.currentRange = {0.0f, 1000.0f};
    pvo->beatSet.fullRange = pvo->beatSet.currentRange = {0.0f, 16.0f};
    pvo->value = 500.0f;
    CountingListener l;
    pvo->add_PVO_Listener (&l);

    pvo->setBeatQuant (BeatQuantizations::common);
    EXPECT_EQ (pvo->label, "meas");
    EXPECT_EQ (pvo->quantizeType.load(), (int)Beat);
    EXPECT_EQ (pvo->value.load(), 16.0f);
    EXPECT_EQ (l.calls, 1);

    pvo->setBeatQuant (BeatQuantizations::none);
    EXPECT_EQ (pvo->label, "ms");
    EXPECT_EQ (l.calls, 1); // 16 lies inside the UnQ range: nothing stored

    // Whole numbers are not a beat grid: this choice sets the integer flag, leaves the beat index
    // at 0 and keeps the units of the plain range.
    pvo->setBeatQuant (BeatQuantizations::allInts);
    EXPECT_TRUE (pvo->integerValues.load());
    EXPECT_EQ (pvo->beatIndex.load(), 0);
    EXPECT_EQ (pvo->label, "ms");

    pvo->setBeatQuant (BeatQuantizations::straight);
    // Turning pitch off resets the mode and the label but must not clear the beat index. Choosing
    // a real scale further down does clear it, so the two grids are not in force together.
    pvo->setPitchQuant (MusicalScales::none);
    EXPECT_EQ (pvo->beatIndex.load(), 3); // the beat rule stays in force
    EXPECT_EQ (pvo->quantizeType.load(), (int)UnQ);
    EXPECT_EQ (pvo->label, "ms");

    pvo->setPitchQuant (MusicalScales::major);
    EXPECT_EQ (pvo->beatIndex.load(), 0);
    EXPECT_EQ (pvo->label, "semis");
    pvo->remove_PVO_Listener (&l);
}

TEST (ParameterValueObjectTest, ColourJobOfAReleasedObjectDoesNothing)
{
    CountingListener l;
    {
        // This object is released at the closing brace, while the job posted by setColor still
        // waits for the message loop. The colour itself changes at once; the icon and the
        // listeners follow later, so the job has to cope with its object being gone.
        ParameterValueObject::Ptr pvo (new ParameterValueObject());
        pvo->add_PVO_Listener (&l);
        pvo->setColor (juce::Colours::red);
        EXPECT_EQ (pvo->colour, juce::Colours::red);
        pvo->remove_PVO_Listener (&l);
    }
    gltest::runMessageLoop (50);
    EXPECT_EQ (l.calls, 0);

    ParameterValueObject::Ptr pvo (new ParameterValueObject());
    pvo->add_PVO_Listener (&l);
    pvo->setColor (juce::Colours::blue);
    EXPECT_TRUE (gltest::runMessageLoopUntil ([&] { return l.calls == 1; }, 2000));
    EXPECT_EQ (pvo->icon.getStrokeFill().colour, juce::Colours::blue);
    pvo->remove_PVO_Listener (&l);
}
