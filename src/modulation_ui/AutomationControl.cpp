/*
 * Shows and edits the automator currently selected in a list, with a wave graph and sliders around
 * it. The control keeps its own range, freq, skew and phase parameters, which refreshUI points at
 * the selected automator's values and unbind detaches again, while the value slider switches
 * between the automated parameter and a local base. Changes in the list lead to refreshUI, and the
 * wave chooser writes to the selected automator. The control listens to the automator it is bound
 * to, so that it can let go when that automator is deleted.
 */
#include "modulation_ui/AutomationControl.h"

#include "ui/PanelPainting.h"
#include "style/Style.h"

namespace
{
/** Shows slider as a child named name, with its captions. */
void showSlider (juce::Component& parent, BW_Slider& slider, const juce::String& name)
{
    parent.addAndMakeVisible (slider);
    slider.setName (name);
    slider.showLabels();
}
} // namespace

AutomationControl::AutomationControl()
{
    valueParam = &base;
    setName ("Automation");

    copyAllExplicitColoursTo (graph);
    graph.refreshUI();
    graph.waveChooser.setVisible (true);
    graph.fadeChooser = true;

    range.setName ("Range");
    // The control's own parameters are configured before an automator is selected; refreshUI later
    // attaches them to real values.
    ParameterAutomator::configureSetting (*range.getParamObject(), ParameterAutomator::depthSetting);
    showSlider (*this, rangeSlider, "%");

    freq.setName ("Freq");
    ParameterAutomator::configureSetting (*freq.getParamObject(), ParameterAutomator::cycleSetting);
    showSlider (*this, freqSlider, "Freq");

    base.setName ("Base");
    showSlider (*this, valueSlider, "Value");

    skew.setName ("Warp");
    ParameterAutomator::configureSetting (*skew.getParamObject(), ParameterAutomator::warpSetting);
    showSlider (*this, skewSlider, skew.getName (100));

    phase.setName ("Phase");
    ParameterAutomator::configureSetting (*phase.getParamObject(), ParameterAutomator::phaseSetting);
    showSlider (*this, phaseSlider, "Phase");

    addAndMakeVisible (list);
    addAndMakeVisible (graph);
    graph.horizontalParam = &freq;
    graph.verticalParam = &range;

    list.addChangeListener (this);
    graph.waveChooser.addChangeListener (this);

    baseHueShift = -0.4f;
    saturationFactor = 1.2f;
    setSize (defaultWidth, defaultHeight);
}

AutomationControl::~AutomationControl()
{
    graph.waveChooser.removeChangeListener (this);
    list.removeChangeListener (this);
    // An automator that outlives this control must not keep it as a listener.
    releaseBoundAutomator();
}

//==============================================================================
void AutomationControl::linkToAP (InternalPlugin* processor)
{
    // Lets other threads call this by waiting for the message thread, so a caller must not hold a
    // lock that the message thread may be waiting for.
    const juce::MessageManagerLock lock;

    // The list leaves the old processor before the pointer is replaced; linking the same processor
    // again therefore does not register it twice.
    if (auto* old = list.processor.get())
        old->removeChangeListener (&list);
    list.processor = processor;
    if (processor != nullptr)
    {
        processor->addChangeListener (&list);
        list.followProcessor();
    }

    linkedProcessor = processor;
    // Comes last because it reads the list's automator, and runs for a null processor too, which
    // then may clear the controls.
    refreshUI();
}

void AutomationControl::releaseBoundAutomator()
{
    if (auto* a = boundAutomator.get())
        a->removeListener (this);
    boundAutomator = nullptr;
}

void AutomationControl::unbind()
{
    releaseBoundAutomator();
    valueParam = &base;
    // The slider and the four settings are taken off the automator's parameters, so none of them
    // points at values that may be about to go.
    valueSlider.setMidiParam (&base);
    for (auto* p : {&range, &freq, &skew, &phase})
        p->setParam (nullptr);
    graph.generator = nullptr;
    graph.horizontalParam = nullptr;
    graph.verticalParam = nullptr;
}

void AutomationControl::refreshUI()
{
    auto* a = list.automator.get();
    // An automator without a target parameter is treated like no selection.
    if (a == nullptr || a->param == nullptr)
    {
        unbind();
        return;
    }

    // The listener moves just when the automator changes, so repeated refreshes do not register
    // again.
    if (a != boundAutomator.get())
    {
        releaseBoundAutomator();
        a->addListener (this);
        boundAutomator = a;
    }

    valueParam = a->param;
    valueSlider.setMidiParam (valueParam);
    range.setParam (a->rangeValue.get());
    freq.setParam (a->freqValue.get());
    skew.setParam (a->skewValue.get());
    phase.setParam (a->phaseValue.get());

    graph.generator = &a->wave;
    graph.refreshUI();
    // Set again here because unbind clears both.
    graph.horizontalParam = &freq;
    graph.verticalParam = &range;
    resized();
}

void AutomationControl::automatorDeleted (ParameterAutomator& a)
{
    if (&a == boundAutomator.get())
    {
        // Cleared before unbind, which would otherwise call removeListener on the automator while
        // it is being deleted.
        boundAutomator = nullptr;
        unbind();
    }
}

void AutomationControl::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &graph.waveChooser)
    {
        // With no automator selected, the choice of a wave has no effect here.
        if (auto* a = list.automator.get())
            a->wave.setWaveType (graph.waveChooser.selectedIndex);
    }
    else if (source == &list)
    {
        refreshUI();
    }
}

//==============================================================================
juce::String AutomationControl::getTooltip()
{
    return "Automation Control\nAutomate this parameter";
}

void AutomationControl::paint (juce::Graphics& g)
{
    copyAllExplicitColoursTo (list);
    const auto surface = findColour (StyleSheet::surfaceColourId);
    auto& lf = juce::LookAndFeel::getDefaultLookAndFeel();
    background.draw (g, getWidth(), getHeight(),
                     {surface.getARGB(), lf.findColour (StyleSheet::highlightDarkColourId).getARGB(),
                      lf.findColour (StyleSheet::highlightLightColourId).getARGB()},
                     [this, surface] (juce::Graphics& layer)
                     {
                         paintAsPanel (layer, getLocalBounds().toFloat(), surface);
                         paintHeader (layer, this, "Automation",
                                      {2.0f, 0.0f, (float)juce::jmax (getWidth() - 4, 0), 10.0f});
                     });
}

void AutomationControl::resized()
{
    ColorShiftingComponent::resized();
    const int W = getWidth(), H = getHeight();
    if ((float)H > (float)W * 0.66f)
    {
        // Height is limited to 0.66 of the width. setSize calls resized again, and that inner call
        // does the layout; the truncated height no longer exceeds the limit, so it goes no deeper.
        setSize (W, (int)((float)W * 0.66f));
        return;
    }

    const int m = juce::jmin (W - 8, H - 8);
    const int half = W / 2 - 4;
    // Too small for a useful layout: the children keep their former bounds.
    if (m < 30 || half < 30)
        return;

    // For 300 x 198, m is 190 and half is 146. The graph is 128 x 101 and ends at y = 115, the
    // value slider starts at 132, and the bottom pair runs from 163 to 194, leaving a 4 pixel
    // margin.
    graph.setBounds (17, 14, half - 18, 2 * H / 3 - 31);
    freqSlider.setBounds (graph.getX(), graph.getBottom(), graph.getWidth(), 13);
    rangeSlider.setBounds (graph.getX() - 13, graph.getY(), 13, graph.getHeight());
    valueSlider.setBounds (4, freqSlider.getBottom() + 4, half - 4, m / 6);
    skewSlider.setBounds (4, valueSlider.getBottom(), (int)((float)(half - 4) * 0.5f), m / 6);
    phaseSlider.setBounds (skewSlider.getRight(), skewSlider.getY(), skewSlider.getWidth(), m / 6);

    // The list takes the width left of the graph's right edge, so it follows changes to the
    // graph's bounds.
    const int listX = graph.getRight() + 2;
    list.setBounds (listX, 14, W - listX - 4, H - 18);
}
