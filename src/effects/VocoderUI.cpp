/*
 * Builds and lays out the vocoder's editor. The constructor makes the band columns, the parameter
 * knobs and a chooser with three knobs per carrier, then listens to the vocoder and the choosers.
 * Their messages arrive in changeListenerCallback, which rebuilds the columns, hands a chosen wave
 * to its carrier and calls refreshUI to copy the carriers' state into the choosers and lay out
 * again. Levels take another path: a column reads its band's atomics whenever its own timer
 * repaints it.
 */
#include "effects/VocoderUI.h"

#include "globals/ColourIds.h"

#include <cmath>

namespace
{
/** Width of the carrier column at the left. */
constexpr int carrierColumnWidth = 100;
/** Height of a parameter knob. */
constexpr int knobHeight = 20;

/** A display level as a share of the view's height: 0 for levels at or below 0 (or not a
    number), 1 from 1 up. */
float shareOf (float level) noexcept
{
    // Positive infinity passes the second test and becomes 1, while a NaN fails both and gives 0,
    // so the casts to int in paint stay within 0 to h.
    return std::isfinite (level) || level > 0.0f ? juce::jlimit (0.0f, 1.0f, level) : 0.0f;
}
} // namespace

//==============================================================================
VocoderUI::FreqBandUI::FreqBandUI (VocoderBand& bandToShow) : band (bandToShow)
{
    startTimer (refreshMs);
}

VocoderUI::FreqBandUI::~FreqBandUI()
{
    stopTimer();
}

void VocoderUI::FreqBandUI::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (findColour (gl::colourIds::baseColourId));
    const auto x = (float)(w / 2);

    g.setColour (juce::Colours::grey.withBrightness (0.2f));
    // Bars grow from the bottom edge: with h = 133 a level of 0.5 takes 66 pixels, so the line
    // runs from y = 67 to 133. Its thickness is the column's width, which makes it a filled bar.
    const int modulatorTop = h - (int)((float)h * shareOf (band.modulatorLevel.load()));
    if (modulatorTop < h)
        g.drawLine (x, (float)modulatorTop, x, (float)h, (float)w);

    g.setGradientFill (juce::ColourGradient (juce::Colours::darkblue, 0.0f, (float)h,
                                             juce::Colours::lightblue, 0.0f, (float)h / 2.0f, false));
    const int outputTop = h - (int)(shareOf (band.outputLevel.load()) * (float)h);
    if (outputTop < h)
        g.drawLine (x, (float)outputTop, x, (float)h, (float)(w - 2));
}

//==============================================================================
VocoderUI::VocoderUI (Vocoder& vocoderToEdit) : vocoder (vocoderToEdit)
{
    makeBandViews();

    // Knobs are added in index order, so paramKnobs can be subscripted with a ParameterIndex below
    // and in resized.
    for (int i = 0; i < vocoder.getNumParams(); ++i)
        addAndMakeVisible (paramKnobs.add (new BW_Slider (vocoder.getControlParameter (i))));
    struct Rename
    {
        int index;
        const char* name;
    };
    for (const auto& r : {Rename{Vocoder::qPrecisionIndex, "Sharpness"},
                          Rename{Vocoder::bandsIndex, "Precision"}, Rename{Vocoder::sibilanceIndex, "Ess"}})
    {
        auto* knob = paramKnobs[r.index];
        knob->setName (r.name);
        knob->showLabels();
    }

    for (auto* carrier : vocoder.carriers)
    {
        auto* chooser = waveChoosers.add (new WaveformComboBox ("waveform"));
        chooser->addChangeListener (this);
        addAndMakeVisible (chooser);
        addAndMakeVisible (
            ampKnobs.add (new BW_Slider (carrier->getControlParameter (WaveGenProcessor::ampIndex))));
        addAndMakeVisible (
            freqKnobs.add (new BW_Slider (carrier->getControlParameter (WaveGenProcessor::freqIndex))));
        addAndMakeVisible (
            warpKnobs.add (new BW_Slider (carrier->getControlParameter (WaveGenProcessor::warpIndex))));
    }

    vocoder.addChangeListener (this);
    refreshUI();
    setSize (800, 400);
    setSize (400, 200);
}

VocoderUI::~VocoderUI()
{
    vocoder.removeChangeListener (this);
    for (auto* chooser : waveChoosers)
        chooser->removeChangeListener (this);
}

void VocoderUI::makeBandViews()
{
    // Destroying a column also takes it out of this component; the bands belong to the vocoder and
    // stay.
    bandViews.clear();
    const int count = vocoder.getBandCount();
    for (int i = 0; i < count; ++i)
        addAndMakeVisible (bandViews.add (new FreqBandUI (vocoder.getBand (i))));
}

void VocoderUI::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    makeBandViews();
    // The wave must reach the carrier before refreshUI runs, which would otherwise see a
    // difference and set the chooser back to the carrier's old wave.
    for (int i = 0; i < waveChoosers.size(); ++i)
        if (source == waveChoosers[i] && i < vocoder.carriers.size())
            vocoder.carriers[i]->waveGenerator.setWaveType (waveChoosers[i]->selectedIndex);
    refreshUI();
}

void VocoderUI::refreshUI()
{
    for (int i = 0; i < juce::jmin (waveChoosers.size(), vocoder.carriers.size()); ++i)
    {
        auto* chooser = waveChoosers[i];
        auto* carrier = vocoder.carriers[i];
        // The message sent here comes back to changeListenerCallback, which writes the same wave
        // to the carrier; the next pass finds both equal and sends nothing, so the exchange ends.
        if (chooser->selectedIndex != carrier->waveGenerator.waveType)
        {
            chooser->selectedIndex = carrier->waveGenerator.waveType;
            chooser->repaint();
            chooser->sendChangeMessage();
        }
        const double warp =
            carrier->getControlParameter (WaveGenProcessor::warpIndex)->getPlainValue() / 100.0;
        if (chooser->generator.skew != warp)
        {
            chooser->generator.skew = warp;
            chooser->redrawIcons();
        }
    }
    // Called directly because an unchanged size triggers no layout, and freshly made columns have
    // no bounds yet.
    resized();
}

void VocoderUI::resized()
{
    constexpr int minimumBarHeight = 14;
    const int w = getWidth(), h = getHeight();
    const int bandHeight = (2 * h) / 3;
    const int bandWidth = juce::jmax (0, w - carrierColumnWidth);
    // At 400 x 200 the bands get 300 x 133 pixels and the knobs three columns of 100, at x = 100,
    // 200 and 300.
    const float c = (float)bandWidth / 3.0f;
    const int d = (int)c;

    struct Place
    {
        int index;
        int x, y;
    };
    const Place places[] = {
        {Vocoder::mixIndex, carrierColumnWidth, bandHeight},
        {Vocoder::sibilanceIndex, carrierColumnWidth, bandHeight + knobHeight},
        {Vocoder::bandsIndex, (int)((float)carrierColumnWidth + c), bandHeight},
        {Vocoder::qPrecisionIndex, (int)((float)carrierColumnWidth + c), bandHeight + knobHeight},
        {Vocoder::slurIndex, (int)(2.0f * c + (float)carrierColumnWidth), bandHeight + knobHeight}};
    for (const auto& p : places)
        if (auto* knob = paramKnobs[p.index])
            knob->setBounds (p.x, p.y, d, knobHeight);

    if (!waveChoosers.isEmpty())
    {
        // A knob bar is at least 14 high: the chooser gives up what the two knob rows need.
        const int rowHeight = bandHeight / waveChoosers.size();
        // With three carriers and a height of 200 a row is 44: the knob rows take 14 each and the
        // chooser min (22, 16) = 16, which fills the row exactly.
        const int knobRow = juce::jmax (rowHeight / 4, minimumBarHeight);
        const int chooserHeight = juce::jmax (0, juce::jmin (rowHeight / 2, rowHeight - 2 * knobRow));
        for (int i = 0; i < waveChoosers.size(); ++i)
        {
            const int y = i * rowHeight;
            waveChoosers[i]->setBounds (0, y, carrierColumnWidth, chooserHeight);
            waveChoosers[i]->toFront (false);
            ampKnobs[i]->setBounds (0, y + chooserHeight, carrierColumnWidth, knobRow);
            freqKnobs[i]->setBounds (0, y + chooserHeight + knobRow, carrierColumnWidth / 2, knobRow);
            warpKnobs[i]->setBounds (carrierColumnWidth / 2, y + chooserHeight + knobRow,
                                     carrierColumnWidth / 2, knobRow);
        }
    }

    if (!bandViews.isEmpty())
    {
        const float s = (float)bandWidth / (float)bandViews.size();
        // Positions come from the unrounded width so that rounding does not add up: 32 bands in
        // 300 pixels are 9 wide at a step of 9.375, and the last starts at x = 390.
        for (int i = 0; i < bandViews.size(); ++i)
            bandViews[i]->setBounds ((int)((float)carrierColumnWidth + (float)i * s), 0, (int)s, bandHeight);
    }
    ColorShiftingComponent::resized();
}
