/*
 * Builds the overdrive's editor through createNativeUI and pins where its parts sit at 700 by 220.
 * The sliders are indexed by parameter number, so the processor's enum ties each check to its
 * control. After the bounds come the controls left unplaced, the sliders forced to knobs, and a
 * snapshot taken once the scope's queue holds samples.
 */
#include "effects/OverdriveUI.h"

#include "support/EditorHarness.h"
#include "support/Snapshot.h"

#include <cmath>
#include <memory>

using namespace gltest;

namespace
{
using O = OverdriveProcessor;
using R = juce::Rectangle<int>;
using OverdriveUITest = EditorTest;
} // namespace

TEST_F (OverdriveUITest, LayoutAt700By220)
{
    auto p = std::make_unique<O>();
    std::unique_ptr<juce::Component> editor (p->createNativeUI());
    auto* ui = dynamic_cast<OverdriveUI*> (editor.get());
    ASSERT_NE (ui, nullptr) << "the overdrive builds its own editor";
    ASSERT_EQ (ui->getBounds(), R (0, 0, 700, 220));
    ASSERT_EQ (ui->sliders.size(), (int)O::numParameters);
    ASSERT_NE (ui->equaliserEditor, nullptr);

    struct Case
    {
        juce::Component* component;
        // Bounds are whole pixels with the fraction cut: Dist B starts 1.2 k right of 24, at 88.6,
        // so 88; Dist E starts 4.2 k right, at 250.2, so 250.
        R expected;
        const char* name;
    };
    // k = 280 / 5.2 = 53.85; the equaliser ends at 308 + 140, the graph starts 24 further.
    const Case cases[] = {
        {ui->sliders[O::preGainIndex], R (0, 0, 20, 220), "Pre Gain"},
        {&ui->scope, R (24, 12, 280, 120), "scope"},
        {ui->sliders[O::fattenIndex], R (24, 136, 53, 84), "Fatten"},
        {ui->sliders[O::distBIndex], R (88, 136, 53, 84), "Dist B"},
        {ui->sliders[O::distEIndex], R (250, 136, 53, 84), "Dist E"},
        {ui->equaliserEditor.get(), R (308, 12, 140, 203), "equaliser"},
        {ui->curveGraph.get(), R (472, 12, 188, 188), "curve graph"},
        {ui->sliders[O::thresholdIndex], R (455, 12, 15, 188), "Threshold"},
        {ui->sliders[O::ratioIndex], R (472, 200, 188, 15), "Ratio"},
        {ui->sliders[O::gainIndex], R (665, 12, 15, 188), "Gain"},
        {ui->sliders[O::mixIndex], R (682, 12, 15, 188), "Mix"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.component->getBounds(), c.expected) << c.name;
    // Pre Gain also starts at the origin, so an empty size has to be tested along with the
    // position.
    for (int i :
         {(int)O::enabledIndex, (int)O::loIndex, (int)O::midIndex, (int)O::midHiIndex, (int)O::hiIndex})
        EXPECT_TRUE (ui->sliders[i]->getBounds().isEmpty() && ui->sliders[i]->getPosition().isOrigin())
            << "slider " << i << " is never placed";
    for (int i = 0; i < O::numParameters; ++i)
        EXPECT_EQ (ui->sliders[i]->forceKnob, i >= O::fattenIndex && i <= O::distEIndex) << "slider " << i;

    // 300 steps of 0.05 radians make 15 radians, about 2.4 cycles peaking at 0.7.
    for (int i = 0; i < 300; ++i)
        p->scopeQueue.push (0.7f * std::sin (0.05f * (float)i));
    EXPECT_TRUE (hasContent (saveSnapshot (*ui, "overdrive_editor")));
}
