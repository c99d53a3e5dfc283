#pragma once

#include "effect_views/EffectPanel.h"

/** The quick-control rack of an effects chain: four effect panels in a 2 × 2 grid, panel k
    for slot k. Showing it leaves the chain as it is; choosing an effect in a panel beyond the
    chain grows it. It refers weakly to the host. Message thread only. */
class EffectsRack : public ColorShiftingComponent, public juce::TooltipClient
{
public:
    static constexpr int numPanels = 4;
    static constexpr int defaultWidth = 210, defaultHeight = 190;

    /** The rack of host (may be null), 210 × 190. */
    explicit EffectsRack (EffectsHost* host);
    ~EffectsRack() override;

    /** The host, or null once it is deleted. */
    EffectsHost* getHost() const noexcept { return host.get(); }

    void paint (juce::Graphics&) override {}
    void resized() override;
    juce::String getTooltip() override;

    juce::OwnedArray<EffectPanel> panels;

private:
    juce::WeakReference<EffectsHost> host;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectsRack)
};
