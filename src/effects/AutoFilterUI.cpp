/*
 * Builds the filter's editor, arranges it in one of two layouts and keeps it in step with the
 * processor in both directions. Change messages from the processor lead to refreshUI, which copies
 * names, wave type and filter type into the controls. A choice among the type icons goes the other
 * way through createFilter, whose own change message then comes back here. The layouts find
 * sliders by parameter index, and embeddedLayout takes effect at the next resize.
 */
#include "effects/AutoFilterUI.h"

namespace
{
constexpr int strip = 15, embeddedStrip = 13;
/** The height a bar slider keeps at least (it grows a thinner strip to this). */
constexpr int smallestBar = 14;
} // namespace

std::unique_ptr<WaveGeneratorGraph> AutoFilterUI::makeLfoView (AutoFilterProcessor& filter)
{
    auto& lfo = filter.lfo;
    auto view = std::make_unique<WaveGeneratorGraph> (&lfo.waveGenerator);
    view->horizontalParam = lfo.getControlParameter (WaveGenProcessor::freqIndex);
    view->verticalParam = lfo.getControlParameter (WaveGenProcessor::ampIndex);
    view->refreshUI();
    view->waveChooser.setVisible (true);
    view->fadeChooser = true;
    return view;
}

AutoFilterUI::AutoFilterUI (AutoFilterProcessor* p) : processor (p)
{
    setName ("tt filter control");
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::focusContainer);
    setRepaintsOnMouseActivity (true);

    // Slider i has to land at array index i, because refreshUI and the layouts look it up by
    // parameter index; a gap in the parameters would shift all later ones.
    for (int i = 0; i < processor->getNumParams(); ++i)
        if (auto* param = processor->getControlParameter (i))
            addAndMakeVisible (sliders.add (new BW_Slider (param)));

    chart = std::make_unique<BrickWallChart> (processor);
    addAndMakeVisible (*chart);
    chart->showIconsExceptWhileDragging();
    chart->frequencyParam = processor->getControlParameter (AutoFilterProcessor::freqIndex);
    chart->resonanceParam = processor->getControlParameter (AutoFilterProcessor::resIndex);

    BrickWallChart::addFilterShapeIcons (typeIcons);
    typeIcons.addChangeListener (this);
    addChildComponent (typeIcons);

    waveGraph = makeLfoView (*processor);
    addAndMakeVisible (*waveGraph);

    processor->addChangeListener (this);
    // Setting a size runs resized at once, which uses the sliders, chart, icons and wave view, so
    // they are all made before this. The second call differs in height and therefore lays out
    // again after the refresh.
    setSize (500, 250);
    refreshUI();
    setSize (500, 312);
}

AutoFilterUI::~AutoFilterUI()
{
    // The processor outlives the editor and would otherwise go on calling a deleted listener.
    typeIcons.removeChangeListener (this);
    processor->removeChangeListener (this);
}

void AutoFilterUI::refreshUI()
{
    for (int i = 0; i < sliders.size(); ++i)
    {
        if (auto* param = processor->getControlParameter (i))
            sliders[i]->setName (param->getName (100));
        sliders[i]->showLabels();
    }

    auto& chooser = waveGraph->waveChooser;
    const int waveType = processor->lfo.waveGenerator.waveType;
    // Only a real difference is passed on, so repeated refreshes send no further messages; a
    // negative wave type leaves the chooser as it is.
    if (waveType >= 0 && waveType != chooser.selectedIndex)
    {
        chooser.selectedIndex = waveType;
        chooser.repaint();
        chooser.sendChangeMessage();
    }

    BrickWallChart::showType (typeIcons, processor->filterType.load());
}

void AutoFilterUI::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &typeIcons)
    {
        // Type 0 means the icon names no filter, and the design stays. createFilter stores the
        // type at once, so the refresh below already shows it.
        if (const int type = BrickWallChart::typeOfIcon (typeIcons.selectedIndex); type != 0)
            processor->createFilter (1, type);
        refreshUI();
        refreshUI();
        chart->repaint();
    }
    else if (source == processor)
    {
        refreshUI();
    }
}

void AutoFilterUI::resized()
{
    ColorShiftingComponent::resized();
    // The layouts index sliders up to lfoPhaseIndex, which is 7, so at least eight must exist.
    if (sliders.size() <= AutoFilterProcessor::lfoPhaseIndex)
        return;
    if (embeddedLayout)
        layOutEmbedded();
    else
        layOutStandard();
}

void AutoFilterUI::layOutStandard()
{
    const int W = getWidth(), H = getHeight();
    const int a = 2 * W / 3;
    chart->setBounds (strip, 0, a - 20, H - strip);
    const auto c = chart->getBounds();
    typeIcons.setBounds (c.getX() + c.getWidth() / 2 - 50, c.getY() - strip, 100, strip);
    typeIcons.toFront (false);
    slider (AutoFilterProcessor::resIndex)->setBounds (c.getX() - strip, c.getY(), strip, c.getHeight());
    slider (AutoFilterProcessor::freqIndex)->setBounds (c.getX(), c.getBottom(), c.getWidth(), strip);

    // The gap of 19 holds the amplitude strip of 15 and 4 pixels of space. At 500 x 312 the chart
    // ends at 328, the strip runs from 332 to 347 and the wave view takes the remaining 153.
    const int b = c.getRight() + 19;
    waveGraph->setBounds (b, 0, W - b, H / 3);
    const auto wave = waveGraph->getBounds();
    slider (AutoFilterProcessor::lfoAmpIndex)->setBounds (b - strip, wave.getY(), strip, wave.getHeight());
    slider (AutoFilterProcessor::lfoFreqIndex)
        ->setBounds (wave.getX(), wave.getBottom(), wave.getWidth(), strip);
    const int half = wave.getWidth() / 2;
    slider (AutoFilterProcessor::lfoWarpIndex)
        ->setBounds (wave.getX(), wave.getBottom() + strip, half, strip);
    slider (AutoFilterProcessor::lfoPhaseIndex)
        ->setBounds (wave.getX() + half, wave.getBottom() + strip, half, strip);
    slider (AutoFilterProcessor::mixIndex)
        ->setBounds (wave.getX() - strip, c.getBottom(), wave.getWidth() + strip, strip);
}

void AutoFilterUI::layOutEmbedded()
{
    const int W = getWidth(), H = getHeight();
    chart->setBounds (embeddedStrip, 0, W - embeddedStrip, (int)(H * 0.75 - embeddedStrip - 1));
    const auto c = chart->getBounds();
    typeIcons.setBounds (c.getRight(), 0, (int)(W * 0.25), 25);
    auto* freq = slider (AutoFilterProcessor::freqIndex);
    freq->setBounds (c.getX(), c.getBottom(), c.getWidth(), embeddedStrip);
    slider (AutoFilterProcessor::resIndex)
        ->setBounds (c.getX() - embeddedStrip, c.getY(), embeddedStrip, c.getHeight());

    // Starts from the slider's actual bottom, since it may have grown beyond the strip height. At
    // height 200 the chart is 136 high; a cutoff bar grown to 14 ends at 150, the wave view runs
    // from 151 to 186 and its bars end at 200.
    const int d = freq->getBottom() + 1;
    // The bars under the wave view take the height they keep, so that they end at the foot.
    waveGraph->setBounds (embeddedStrip, d, W - embeddedStrip, H - d - smallestBar);
    const auto wave = waveGraph->getBounds();
    auto* lfoAmp = slider (AutoFilterProcessor::lfoAmpIndex);
    auto* lfoFreq = slider (AutoFilterProcessor::lfoFreqIndex);
    lfoAmp->setBounds (wave.getX() - embeddedStrip, wave.getY(), embeddedStrip, wave.getHeight());
    const int half = wave.getWidth() / 2;
    lfoFreq->setBounds (wave.getX(), wave.getBottom(), half, embeddedStrip);
    slider (AutoFilterProcessor::lfoWarpIndex)
        ->setBounds (wave.getX() + half, wave.getBottom(), half, embeddedStrip);

    // Not part of the compact form: kept out of sight whatever the last layout gave them.
    for (int hidden : {AutoFilterProcessor::mixIndex, AutoFilterProcessor::lfoPhaseIndex})
        slider (hidden)->setBounds ({});

    // refreshUI writes the parameters' names again, so the short ones are set at each layout.
    lfoFreq->setName ("Freq");
    lfoFreq->showLabels();
    lfoAmp->setName ("%");
    lfoAmp->showLabels();
}
