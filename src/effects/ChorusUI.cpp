/*
 * Lays out the chorus's knobs and wave view and draws moving markers over them. The audio thread
 * publishes its state in atomics; a timer invalidates the top strip, and the paint that follows
 * turns those values into pixel positions.
 */
#include "effects/ChorusUI.h"

#include <cmath>

namespace
{
/** Pixels of marker travel per ring length, per pixel of width. */
constexpr double markerScale = 20.0;
/** The knobs that get bounds, left to right. */
constexpr ChorusProcessor::ParameterIndex knobOrder[] = {
    ChorusProcessor::mixIndex, ChorusProcessor::freqIndex, ChorusProcessor::delayIndex,
    ChorusProcessor::depthIndex};
} // namespace

ChorusUI::ChorusUI (ChorusProcessor* p) : waveGraph (&p->lfo.waveGenerator), processor (p)
{
    for (int i = 0; i < processor->getNumParams(); ++i)
        if (auto* param = processor->getControlParameter (i))
            addAndMakeVisible (sliders.add (new BW_Slider (param)));
    processor->blepsOn = true;

    waveGraph.horizontalParam = processor->lfo.getControlParameter (WaveGenProcessor::freqIndex);
    waveGraph.verticalParam = processor->lfo.getControlParameter (WaveGenProcessor::ampIndex);
    waveGraph.refreshUI();
    addAndMakeVisible (waveGraph);

    // Comes after the children are added, because setSize calls resized, which places them.
    setSize (250, 150);
    startTimer (timerPeriodMs);
}

ChorusUI::~ChorusUI()
{
    stopTimer();
}

std::array<int, 3> ChorusUI::markerPositions() const noexcept
{
    const int w = getWidth();
    const int middle = w / 2;
    const double ring = (double)juce::jmax (1, processor->ringLength.load());
    // Values that are not finite sit at the middle; the rest are kept just outside the panel at
    // most, so that the conversion to pixels stays defined.
    const auto at = [&] (double samples)
    {
        if (!std::isfinite (samples))
            return middle;
        // At width 250 and a ring of 44100, a delay of 1102 samples lands at 125 + 20 x 250 x 1102
        // / 44100, pixel 249. A delay of 1323 would give 275 and is held at 250, just out of
        // sight.
        const double x = middle + markerScale * w * samples / ring;
        return (int)juce::jlimit (-1.0, (double)w, x);
    };
    return {middle, at (processor->lastLfoLeft.load()), at (processor->previousDelay.load())};
}

void ChorusUI::paintOverChildren (juce::Graphics& g)
{
    const auto x = markerPositions();
    const juce::Colour colours[] = {juce::Colours::white, juce::Colours::yellowgreen, juce::Colours::red};
    // Drawn in this order, red covers the others where markers coincide, as they do at the middle
    // before audio has run.
    for (size_t i = 0; i < x.size(); ++i)
    {
        g.setColour (colours[i]);
        g.fillRect (x[i], 0, 1, markerHeight);
    }
}

void ChorusUI::resized()
{
    ColorShiftingComponent::resized();
    // The layout indexes sliders by parameter, so it needs the full set up to "Stereo".
    if (sliders.size() <= ChorusProcessor::stereoIndex)
        return;

    const int w = getWidth(), h = getHeight();
    waveGraph.setBounds (0, 0, w, h / 2);
    const int knobWidth = w / 4;
    // At height 150 the row starts at 71 and is 71 tall, overlapping the wave view's last 4 pixels
    // and leaving 8 free below.
    const int row = h / 2 - 4;
    int x = 0;
    for (const auto index : knobOrder)
    {
        sliders[index]->setBounds (x, row, knobWidth, row);
        x += knobWidth;
    }
    for (auto* slider : sliders)
        slider->showLabels();
}

void ChorusUI::timerCallback()
{
    repaint (0, 0, getWidth(), markerHeight);
}
