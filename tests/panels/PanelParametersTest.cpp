#include "panels/PanelParameters.h"

#include "support/ProcessorHarness.h"
#include "turntable/Turntable.h"

#include <gtest/gtest.h>

TEST (PanelParametersTest, GivesTheOwnersParametersAndOnePlaceholderPerMissingIndex)
{
    Turntable deck;
    deck.autoLoadDefaultProgram = false;
    PanelParameters ofDeck (&deck), ofNothing (nullptr);
    struct Case
    {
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
        auto& p = c.parameters[c.index];
        if (c.expected != nullptr)
        {
            EXPECT_EQ (&p, c.expected) << c.name;
            continue;
        }
        EXPECT_EQ (p.getName (10), "button") << c.name;
        EXPECT_NE (p.getParamObject(), nullptr) << c.name;
        EXPECT_EQ (&c.parameters[c.index], &p) << c.name << ": the same placeholder again";
        EXPECT_NE (&c.parameters[c.index + 1000], &p) << c.name << ": another index, another placeholder";
    }
}
