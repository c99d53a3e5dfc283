#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/InternalPlugin.h"
#include "modulation_ui/AutomationList.h"
#include "modulation_ui/WaveGeneratorGraph.h"
#include "ui/BW_Slider.h"
#include "ui/CachedLayer.h"
#include "style/ColorShiftingComponent.h"

/** The automation panel "Automation": puts an LFO (the parameter's ParameterAutomator) on any
    parameter of one processor and edits the selected one. The list picks the automation; the
    wave view traces its generator and sets cycle length (x) and depth (y); five sliders edit
    the automated parameter's own value (the centre of the swing), depth, cycle, warp and phase.

    Bound, the four setting parameters share the automator's values and the value slider the
    automated parameter; when the automator or its processor goes away the panel unbinds.
    Owned by its holder, not deleted at shut-down. Message thread only (linkToAP may be called
    from any thread and waits for the message thread). */
class AutomationControl : public ColorShiftingComponent,
                          public juce::ChangeListener,
                          public juce::TooltipClient,
                          private ParameterAutomator::Listener
{
public:
    /** The panel's size as built. */
    static constexpr int defaultWidth = 420, defaultHeight = 220;

    /** An unlinked panel of the default size. */
    AutomationControl();
    ~AutomationControl() override;

    /** Links the panel and its list to processor (null unlinks) and shows its automations. */
    void linkToAP (InternalPlugin* processor);
    /** Binds the sliders and the wave view to the list's selected automation, or unbinds them. */
    void refreshUI();

    void paint (juce::Graphics& g) override;
    void resized() override;
    juce::String getTooltip() override;
    /** The chooser: the selected automator's wave shape. The list: refreshUI. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    WaveGeneratorGraph graph{nullptr};
    juce::WeakReference<InternalPlugin> linkedProcessor;
    /** The parameter the value slider shows: base, or the automated parameter. */
    MidiParam* valueParam = nullptr;
    /** Stands in for the automated parameter while none is selected. */
    MidiParam base{"Base", {0.0f, 1.0f}};
    MidiParam freq{"Freq", {0.0f, 1.0f}};
    MidiParam skew{"Skew", {0.0f, 1.0f}};
    MidiParam phase{"Phase", {0.0f, 1.0f}};
    MidiParam range{"Range", {0.0f, 1.0f}};
    BW_Slider valueSlider{&base};
    BW_Slider rangeSlider{&range};
    BW_Slider freqSlider{&freq};
    BW_Slider skewSlider{&skew};
    BW_Slider phaseSlider{&phase};
    AutomationList list;

private:
    /** Lets go of the automator the panel is bound to (none when it has gone). */
    void releaseBoundAutomator();
    void unbind();
    void automatorDeleted (ParameterAutomator& automator) override;

    /** The automator the panel is bound to, told of its deletion. */
    juce::WeakReference<ParameterAutomator> boundAutomator;
    /** The panel's background and header. */
    CachedLayer background;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutomationControl)
};
