/*
 * Opens the chance gate's editor and checks its start size, then the bounds of the sequence and
 * the two envelope knobs at two sizes, and finally that it paints something.
 */
#include "effects/GaterMachineUI.h"

#include "support/EditorHarness.h"

#include <memory>

using namespace gltest;

namespace
{
using GaterMachineUITest = EditorTest;
using R = juce::Rectangle<int>;
using P = GaterProcessor;
} // namespace

TEST_F (GaterMachineUITest, KnobsSitSquareUnderTheSequence)
{
    auto p = prepared (chanceGateType);
    std::unique_ptr<GaterMachineUI> ui (dynamic_cast<GaterMachineUI*> (p->createNativeUI()));
    ASSERT_NE (ui, nullptr) << "the chance gate builds its own editor";
    // A fatal check, because the loop below indexes the sliders by parameter.
    ASSERT_EQ (ui->sliders.size(), 2);
    EXPECT_EQ (ui->getTooltip(),
               "Gater Machine\nA simple Gater effect, used to stutter short portions of the audio");

    struct Case
    {
        int w, h;
        R sequence, attack, release;
    };
    // The sequence takes the upper half, rounded down: 151 / 2 = 75. After a gap of 5 pixels the
    // knobs are as wide as the height left over, 151 - 80 = 71, and Release starts where Attack
    // ends.
    const Case cases[] = {
        // The knobs end at the editor's foot.
        {250, 200, R (0, 0, 250, 100), R (0, 105, 95, 95), R (95, 105, 95, 95)},
        {301, 151, R (0, 0, 301, 75), R (0, 80, 71, 71), R (71, 80, 71, 71)},
    };
    // The start size has to be read before the loop resizes the editor.
    EXPECT_EQ (ui->getWidth(), 250);
    EXPECT_EQ (ui->getHeight(), 200);
    for (const auto& c : cases)
    {
        ui->setSize (c.w, c.h);
        const auto name = juce::String (c.w) + " x " + juce::String (c.h);
        EXPECT_EQ (ui->sequenceEditor.getBounds(), c.sequence) << name << ": sequence";
        EXPECT_EQ (ui->sliders[P::attackIndex]->getBounds(), c.attack) << name << ": Attack";
        EXPECT_EQ (ui->sliders[P::releaseIndex]->getBounds(), c.release) << name << ": Release";
    }
    EXPECT_TRUE (hasContent (saveSnapshot (*ui, "chance_gate_editor")));
}
