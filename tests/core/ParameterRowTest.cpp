/*
 * Checks that a ParameterSpec row gives the right range skew and that a MidiParam takes over the
 * fields of its row. One test compares skews bit for bit with logarithms worked out here. The
 * other builds a parameter from a full row, then configures the same object from a short one to
 * see what is replaced and what stays.
 */
#include <gtest/gtest.h>

#include "core/ParameterRow.h"

#include <cmath>

TEST (ParameterSpecTest, SkewForCentreMatchesTheDoubleLogarithms)
{
    struct Case
    {
        float minimum, maximum, centre;
        float expected;
        const char* name;
    };
    constexpr float thresholdProportion = (-40.0f + 100.0f) / (-6.0f + 100.0f);
    // The skew s solves proportion^s = 0.5, which puts the centre value in the middle of the
    // control's travel. For the gain row the proportion is 100 / 124 = 0.806, so s is about 3.22.
    const Case cases[] = {
        {-100.0f, -6.0f, -40.0f, (float)(std::log (0.5) / std::log (thresholdProportion)),
         "follower threshold"},
        {-100.0f, 24.0f, 0.0f, (float)(std::log (0.5) / std::log (100.0 / 124.0)), "gain"},
        {-80.0f, 0.0f, -36.0f, (float)(std::log (0.5) / std::log ((-36.0 + 80.0) / 80.0)),
         "envelope sustain"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (ParameterSpec::skewForCentre (c.minimum, c.maximum, c.centre), c.expected) << c.name;
}

TEST (ParameterSpecTest, ConfigureAppliesEveryField)
{
    const ParameterSpec spec{"Level",
                             "dB",
                             -60.0f,
                             12.0f,
                             3.0f,
                             {},
                             ParameterSpec::atInitialValue,
                             0.0f,
                             true,
                             MidiParam::momentaryMode};
    MidiParam p (spec);
    const auto& set = p.getParamObject()->unqSet;
    EXPECT_EQ (p.id, "Level");
    EXPECT_EQ (p.getLabel(), "dB");
    for (const auto* r : {&set.fullRange, &set.currentRange})
    {
        EXPECT_EQ (r->start, -60.0f);
        EXPECT_EQ (r->end, 12.0f);
        EXPECT_EQ (r->skew, 3.0f);
        EXPECT_FALSE (r->symmetricSkew);
    }
    EXPECT_EQ (p.getDefaultValue(), p.convertTo0to1 (0.0f)) << "the default sits at the initial value";
    EXPECT_NEAR (p.getPlainValue(), 0.0f, 1.0e-5f);
    EXPECT_TRUE (p.getParamObject()->integerValues.load());
    EXPECT_EQ (p.midiMode, MidiParam::momentaryMode);

    // Configuring again keeps the value and default the row leaves out.
    p.setPlainValue (6.0f);
    const float defaultBefore = p.getDefaultValue();
    // This row names neither a skew nor a MIDI mode, so both fall back to 1 and normalMode. The
    // value 6 lies inside the new range and needs no limiting.
    p.configure ({"Level", "%", 0.0f, 100.0f});
    EXPECT_EQ (p.getLabel(), "%");
    EXPECT_EQ (p.getPlainValue(), 6.0f);
    EXPECT_EQ (p.getDefaultValue(), defaultBefore);
    EXPECT_EQ (set.fullRange.skew, 1.0f);
    EXPECT_EQ (p.midiMode, MidiParam::normalMode);
}
