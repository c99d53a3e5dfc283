/*
 * Lays out a fixed set of effect panels for the first slots of a host's chain and leaves all slot
 * handling to the panels.
 */
#include "effect_views/EffectsRack.h"

EffectsRack::EffectsRack (EffectsHost* h) : host (h)
{
    setName ("Effects Rack");
    for (int k = 0; k < numPanels; ++k)
        addAndMakeVisible (panels.add (new EffectPanel (h, k)));
    setSize (defaultWidth, defaultHeight);
}

EffectsRack::~EffectsRack()
{
    panels.clear();
}

void EffectsRack::resized()
{
    ColorShiftingComponent::resized();
    const int w = getWidth() / 2, h = getHeight() / 2;
    // The remainder gives the column and the quotient the row: at 210 × 190, panel 3 sits at (105,
    // 95).
    for (int k = 0; k < panels.size(); ++k)
        panels.getUnchecked (k)->setBounds ((k % 2) * w, (k / 2) * h, w, h);
}

juce::String EffectsRack::getTooltip()
{
    return "Effects Rack\nFour effect slots of this chain: choose, enable, mix and view each effect";
}
