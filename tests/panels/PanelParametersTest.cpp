#include "panels/PanelParameters.h"

#include "ui/BW_buttons.h"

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

TEST (PanelParameters, AnIndexTheOwnerLacksBindsAPlaceholderThatActsOnNothing)
{
    TwoParameters owner;
    struct Case
    {
        ObjectWithParamArray* owner;
        int index;
        bool owners;
        const char* name;
    };
    const Case cases[] = {{&owner, 1, true, "the owner's second"},
                          {&owner, 2, false, "past the owner's count"},
                          {&owner, -1, false, "negative"},
                          {nullptr, 0, false, "no owner"}};
    for (const auto& c : cases)
    {
        PanelParameters parameters (c.owner);
        EXPECT_EQ (parameters.find (c.index) != nullptr, c.owners) << c.name;
        auto& bound = parameters.bind (c.index);
        if (c.owners)
        {
            EXPECT_EQ (&bound, owner.getControlParameter (c.index)) << c.name;
            continue;
        }
        EXPECT_EQ (bound.getName (20), "button") << c.name;
        BW_Button button (&bound);
        EXPECT_EQ (button.param, &bound) << c.name << ": the widget builds on it";
        for (int i = 0; i < owner.getNumParams(); ++i)
            EXPECT_NE (&bound, owner.getControlParameter (i)) << c.name;
    }
}

TEST (PanelParameters, TheDefaultBecomesThePositionOfTheNeutralValue)
{
    TwoParameters owner;
    struct Case
    {
        int index;
        float neutral, position;
        const char* name;
    };
    const Case cases[] = {{0, 0.0f, 0.5f, "pitch 0"}, {1, 1.0f, 0.875f / 7.875f, "tempo ratio 1"}};
    for (const auto& c : cases)
    {
        auto& p = *owner.getControlParameter (c.index);
        PanelParameters::setDefaultToValue (p, c.neutral);
        EXPECT_NEAR (p.getDefaultValue(), c.position, 1.0e-6f) << c.name;
    }
}
