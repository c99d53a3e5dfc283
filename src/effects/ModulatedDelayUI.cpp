/*
 * Fills an array with one labelled slider per processor parameter, binds the wave view and the
 * goniometer to the parameters handed in, and places everything by arithmetic on the component's
 * size. The constructor adds the sliders in parameter order and resized() picks them by index, so
 * that order ties the two together.
 */
#include "effects/ModulatedDelayUI.h"

namespace
{
/** Width of the slider columns and height of the slider rows. */
constexpr int strip = 20;
/** Height of the top row with the gap below it. */
constexpr int topRow = 25;
} // namespace

ModulatedDelayUI::ModulatedDelayUI (EffectWithLFO& processor, LockFreeQueue& scopeLeft,
                                    LockFreeQueue& scopeRight, const Pads& pads)
    : waveGraph (&processor.lfo.waveGenerator), goniometer (&scopeLeft, &scopeRight)
{
    // A null parameter is skipped without leaving a gap, which would shift later sliders down by
    // one; slider i matches parameter i only while none is null.
    for (int i = 0; i < processor.getNumParams(); ++i)
        if (auto* param = processor.getControlParameter (i))
        {
            auto* slider = sliders.add (new BW_Slider (param));
            addAndMakeVisible (slider);
            slider->showLabels();
        }

    waveGraph.horizontalParam = pads.waveX;
    waveGraph.verticalParam = pads.waveY;
    waveGraph.refreshUI();
    addAndMakeVisible (waveGraph);

    goniometer.xParam = pads.scopeX;
    goniometer.yParam = pads.scopeY;
    addAndMakeVisible (goniometer);

    setWantsKeyboardFocus (false);
}

ModulatedDelayUI::~ModulatedDelayUI() = default;

void ModulatedDelayUI::resized()
{
    ColorShiftingComponent::resized();
    // The indexed accesses below need a slider for each of the six parameters, since an OwnedArray
    // gives null past its end.
    if (sliders.size() < numParameters)
        return;

    // At 400 x 200, half is 200 and tall is 155. Warp spans x 20 to 195 with the wave view under
    // it, Spread 205 to 225, and Mix and the goniometer 225 to 400.
    const int w = getWidth(), h = getHeight();
    const int half = w / 2;
    const int tall = h - topRow - strip;
    sliders[warpIndex]->setBounds (strip, 0, half - 25, strip);
    sliders[mixIndex]->setBounds (half + 25, 0, half - 25, strip);
    sliders[depthIndex]->setBounds (0, topRow, strip, tall);

    waveGraph.setBounds (sliders[depthIndex]->getRight(), topRow, half - 25, tall);
    const auto wave = waveGraph.getBounds();
    sliders[freqIndex]->setBounds (wave.getX(), wave.getBottom(), wave.getWidth(), strip);

    auto* spread = sliders[spreadIndex];
    spread->setBounds (wave.getRight() + 10, topRow, strip, tall);
    goniometer.setBounds (spread->getRight(), topRow, w - spread->getRight(), tall);
    const auto scope = goniometer.getBounds();
    sliders[feedbackIndex]->setBounds (scope.getX(), scope.getBottom(), scope.getWidth(), strip);
}
