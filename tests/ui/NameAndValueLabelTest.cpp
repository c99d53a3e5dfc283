/*
 * Checks the text that a parameter's label shows. One test calls the static formatter directly
 * over a table of values, ranges, units and prefixes, with no widget involved. The other builds a
 * slider and follows its own label through the message loop, because the change from value to name
 * happens only as time passes there.
 */
#include "WidgetTestSupport.h"

#include "support/MessageLoop.h"
#include "ui/BW_Slider.h"

using namespace widgettest;

namespace
{
using NameAndValueLabelTest = SchemeFixture;
}

TEST_F (NameAndValueLabelTest, FormatsValuesWithPrefixAndUnits)
{
    struct Case
    {
        float value;
        const char* units;
        const char* prefix;
        // The range takes part in the result: 60 "semis" over 0 to 127 reads "C4", while 12
        // "semis" over -24 to 24 stays "12 semis".
        float lo, hi;
        int beat;
        const char* expected;
    };
    const juce::String inf (juce::CharPointer_UTF8 ("\xe2\x88\x9e"));
    // With a prefix, triplets and dotted notes are named after their plain note: 1/12 is 1/8 *
    // 2/3, so "1/8 trip", and 0.375 is 1/4 * 1.5, so "1/4 dot". The ":1" rows fit 1 / (1 - value):
    // 0.5 gives 2.0, and 1 has no finite result. Empty units still leave the space after the
    // number.
    const Case cases[] = {
        {0.25f, "", "1/", 0, 1, 0, "1/4 "},
        {0.5f, "", "1/", 0, 1, 0, "1/2 "},
        {0.125f, "", "1/", 0, 1, 0, "1/8 "},
        {1.0f / 12.0f, "", "1/", 0, 1, 0, "1/8 trip"},
        {1.0f / 3.0f, "", "1/", 0, 1, 0, "1/2 trip"},
        {1.0f / 6.0f, "", "1/", 0, 1, 0, "1/4 trip"},
        {0.375f, "", "1/", 0, 1, 0, "1/4 dot"},
        {0.1875f, "", "1/", 0, 1, 0, "1/8 dot"},
        {1.0f, "meas", "1/", 0, 4, 0, "1 meas"},
        {0.0f, "meas", "1/", 0, 4, 0, "0 meas"},
        {-0.25f, "", "1/", -1, 1, 0, "-1/4 "},
        {-2.0f, "", "1/", -4, 4, 0, "-2 "},
        {0.25f, "", "1:", 0, 1, 0, "1:4 "},
        {0.125f, "meas", "", 0, 4, 3, "1/8 "},
        {2.0f, "meas", "", 0, 4, 0, "2 meas"},
        {1.0f, "", ":1", 0, 1, 0, nullptr},
        {0.5f, "", ":1", 0, 1, 0, "2.0:1 "},
        {1500.0f, "ms", "", 0, 5000, 0, "1.5 s"},
        {1000.0f, "ms", "", 0, 5000, 0, "1 s"},
        {999.0f, "ms", "", 0, 5000, 0, "999 ms"},
        {12500.0f, "Hz", "", 20, 20000, 0, "12 kHz"},
        {1500.0f, "Hz", "", 20, 20000, 0, "1.5 kHz"},
        {2000.0f, "", "", 0, 5000, 0, "2 k"},
        {-2000.0f, "dB", "", -5000, 0, 0, "-2000 dB"},
        {10.7f, "%", "", 0, 100, 0, "10 %"},
        {2.5f, "%", "", 0, 100, 0, "2.5 %"},
        {0.05f, "", "", 0, 1, 0, "0.05 "},
        {-0.25f, "", "", -1, 1, 0, "-0.25 "},
        {3.0f, "%", "", 0, 100, 0, "3 %"},
        {12.0f, "semis", "", -24, 24, 0, "12 semis"},
        {60.0f, "semis", "", 0, 127, 0, "C4"},
        {61.0f, "semis", "", 0, 127, 0, "Db4"},
        {0.0f, "semis", "", 0, 127, 0, "C-1"},
        {150.0f, "semis", "", 0, 200, 0, ""},
    };

    for (const auto& c : cases)
    {
        // A fresh parameter for each row keeps units, beat index and prefix from carrying over.
        MidiParam p ("Fmt", {c.lo, c.hi});
        auto* vo = p.getParamObject();
        vo->unqSet.units = c.units;
        vo->beatIndex = c.beat;
        p.valuePrefix = c.prefix;
        vo->storeValue (c.value);

        // A null expectation stands for the infinite ratio, whose sign is kept apart in inf.
        const auto expected = c.expected != nullptr ? juce::String (c.expected) : inf + ":1 ";
        EXPECT_EQ (NameAndValueLabel::formatValue (p), expected)
            << c.value << " " << c.units << " prefix \"" << c.prefix << "\"";
    }
}

TEST_F (NameAndValueLabelTest, ShowsTheValueForOneSecondThenTheName)
{
    MidiParam p ("Drive", {0.0f, 10.0f});
    p.setUnits ("dB");
    BW_Slider s (&p);
    auto& label = *s.label;
    EXPECT_EQ (label.getText(), "0 dB") << "a new label shows the value";
    EXPECT_TRUE (gltest::runMessageLoopUntil ([&] { return label.getText() == "Drive"; }, 2000));

    // updateValue takes the position within the range, so 0.25 of 0 to 10 reads 2.5.
    p.updateValue (0.25f, true, 0.0);
    EXPECT_EQ (label.getText(), "2.5 dB");
    gltest::runMessageLoop (600);
    p.updateValue (0.5f, true, 0.0);
    // 1200 ms have now passed since the first change but only 600 ms since the second, so the
    // value can still be showing only if the second change restarted the time.
    gltest::runMessageLoop (600);
    EXPECT_EQ (label.getText(), "5 dB") << "a further change restarts the second";
    EXPECT_TRUE (gltest::runMessageLoopUntil ([&] { return label.getText() == "Drive"; }, 2000));

    s.setSize (200, 40);
    s.mouseDown (mouseAt (s, {5, 5}, {5, 5}, commandClick()));
    s.mouseUp (mouseAt (s, {5, 5}, {5, 5}, commandClick()));
    p.getParamObject()->storeValue (7.0f);
    // Calling the timer directly stands in for the elapsed second while the editor is open.
    label.timerCallback();
    EXPECT_TRUE (label.isBeingEdited()) << "the open editor keeps its text";
    EXPECT_NE (label.getText(), "Drive");
    label.hideEditor (true);
}
