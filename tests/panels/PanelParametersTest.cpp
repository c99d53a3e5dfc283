/*
 * Checks how panels reach the parameters of an owner that may be null or may lack the index they
 * ask for. find answers null in those cases, while the index operator gives a placeholder, so a
 * panel can bind a control without testing first. A second test covers turning a neutral value
 * into a normalised default.
 */
#include "panels/PanelParameters.h"

#include "support/ProcessorHarness.h"
#include "turntable/Turntable.h"

#include <gtest/gtest.h>

namespace
{
/** An owner of two parameters, "first" (-12 to 12) and "second" (0.125 to 8). */
struct TwoParameters : ObjectWithParamArray
{
    TwoParameters()
    {
        addParam (new MidiParam ("first", juce::NormalisableRange<float> (-12.0f, 12.0f)));
        addParam (new MidiParam ("second", juce::NormalisableRange<float> (0.125f, 8.0f)));
    }
};
} // namespace

TEST (PanelParametersTest, GivesTheOwnersParametersAndOnePlaceholderPerMissingIndex)
{
    Turntable deck;
    deck.autoLoadDefaultProgram = false;
    PanelParameters ofDeck (&deck), ofNothing (nullptr);
    struct Case
    {
        // A reference, so the cases share two objects and the placeholders these have already
        // made.
        PanelParameters& parameters;
        int index;
        MidiParam* expected;
        const char* name;
    };
    const Case cases[] = {
        {ofDeck, Turntable::playIndex, &deck.parameter (Turntable::playIndex), "the first"},
        {ofDeck, Turntable::frictionIndex, &deck.parameter (Turntable::frictionIndex), "the last"},
        {ofDeck, Turntable::numParameters, nullptr, "past the list"},
        {ofDeck, -1, nullptr, "negative"},
        {ofNothing, Turntable::playIndex, nullptr, "no owner"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.parameters.find (c.index), c.expected) << c.name;
        auto& p = c.parameters[c.index];
        if (c.expected != nullptr)
        {
            EXPECT_EQ (&p, c.expected) << c.name;
            continue;
        }
        EXPECT_EQ (p.getName (10), "button") << c.name;
        EXPECT_NE (p.getParamObject(), nullptr) << c.name;
        // Asking again must not make a new placeholder, since a control may hold a reference to
        // the first.
        EXPECT_EQ (&c.parameters[c.index], &p) << c.name << ": the same placeholder again";
        EXPECT_NE (&c.parameters[c.index + 1000], &p) << c.name << ": another index, another placeholder";
    }
}

TEST (PanelParametersTest, TheDefaultBecomesThePositionOfTheNeutralValue)
{
    TwoParameters owner;
    struct Case
    {
        int index;
        float neutral, position;
        const char* name;
    };
    // The position is (value - start) / (end - start): (0 + 12) / 24 = 0.5 for the first, (1 -
    // 0.125) / (8 - 0.125), about 0.111, for the second.
    const Case cases[] = {{0, 0.0f, 0.5f, "pitch 0"}, {1, 1.0f, 0.875f / 7.875f, "tempo ratio 1"}};
    for (const auto& c : cases)
    {
        auto& p = *owner.getControlParameter (c.index);
        PanelParameters::setDefaultToValue (p, c.neutral);
        EXPECT_NEAR (p.getDefaultValue(), c.position, 1.0e-6f) << c.name;
    }
}
