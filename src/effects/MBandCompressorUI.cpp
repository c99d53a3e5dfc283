/*
 * Draws the compressor's editor and turns drags in its meter panel into threshold changes. A timer
 * repaints the panel, and paint reads the parameters and stage levels afresh each time, so a drag
 * only sets the parameter and the next tick shows it. The editor creates and places the panel and
 * the knobs; both classes keep a plain pointer to the processor, which must outlive them.
 */
#include "effects/MBandCompressorUI.h"

#include "effects/MBandCompressorProcessor.h"
#include "globals/ColourIds.h"

#include <cmath>

namespace
{
using P = MBandCompressorProcessor;

/** Per band (low, mid, high): the top of its shaded region and the line of its level bar. */
struct RowPlace
{
    int band;
    float regionTop;
    float barLine;
};
// Pixels within the panel: a bar line is its region's top plus half of regionHeight (85 + 15 =
// 100). mouseDrag uses thirds of the real height instead, so the two agree while resized keeps the
// panel 120 high.
constexpr RowPlace rowPlaces[] = {
    {P::lowBand, 85.0f, 100.0f}, {P::midBand, 45.0f, 60.0f}, {P::highBand, 5.0f, 20.0f}};
constexpr float regionHeight = 30.0f;
constexpr float barThickness = 15.0f;
/** Editor size when created. */
constexpr int editorWidth = 400, editorHeight = 200;
} // namespace

//==============================================================================
BandedAudioLevelIndicators::BandedAudioLevelIndicators (MBandCompressorProcessor* p) : processor (p)
{
    startTimer (refreshMs);
}

BandedAudioLevelIndicators::~BandedAudioLevelIndicators()
{
    stopTimer();
}

int BandedAudioLevelIndicators::bandOfRow (int row) noexcept
{
    switch (row)
    {
    case 0:
        return P::highBand;
    case 1:
        return P::midBand;
    case 2:
        return P::lowBand;
    default:
        return -1;
    }
}

float BandedAudioLevelIndicators::barEnd (float level, float width) noexcept
{
    const double db = std::isfinite (level) && level > 0.0f
                          ? juce::jmax (20.0 * std::log10 ((double)level), -100.0)
                          : -100.0;
    // On a 260 wide panel a level of 0.5 (-6.02 dB) ends at about 214. The -100 dB floor gives
    // -350, left of the panel, so silence shows no bar.
    return 10.0f + (width - 20.0f) * (float)(db + 40.0) / 40.0f;
}

void BandedAudioLevelIndicators::mouseDrag (const juce::MouseEvent& e)
{
    const int third = getHeight() / 3;
    if (third <= 0 || getWidth() <= 0)
        return;
    // The division truncates towards zero: y = -5 still counts as row 0, while y = 120 gives row 3
    // and is ignored. The row follows the current position, so one drag can pass from band to
    // band.
    const int band = bandOfRow (e.getPosition().y / third);
    if (band < 0)
        return;
    auto* threshold = processor->getStage (band).getControlParameter (CompressorProcessor::thresholdIndex);
    threshold->updateValue (juce::jlimit (0.0f, 1.0f, (float)e.getPosition().x / (float)getWidth()), true,
                            0.0);
}

void BandedAudioLevelIndicators::paint (juce::Graphics& g)
{
    refreshColors();
    const auto w = (float)getWidth(), h = (float)getHeight();
    const auto light = findColour (gl::colourIds::lightColourId);
    g.setGradientFill (
        juce::ColourGradient (light, 0.0f, 0.0f, findColour (gl::colourIds::baseColourId), w, 0.0f, false));
    g.fillAll();

    const int q = (processor->getParameters().size() - P::firstBandIndex) / P::numBands;
    for (const auto& row : rowPlaces)
    {
        auto* threshold =
            processor->getControlParameter (P::firstBandIndex + q * row.band + P::thresholdOffset);
        auto* ratio = processor->getControlParameter (P::firstBandIndex + q * row.band + P::ratioOffset);
        const float t = threshold->convertTo0to1 (threshold->getPlainValue());
        const float r = juce::jlimit (0.0f, 1.0f, ratio->getPlainValue());
        // The region's width: t = 0.25 on 260 pixels gives a = 195, so the left edge lies at 65.
        const float a = (1.0f - t) * w;
        // A larger r pulls the black end leftwards, from w + 1 at r = 0 to one pixel past the
        // region's left edge at r = 1. The extra pixel keeps the two gradient points apart.
        g.setGradientFill (
            juce::ColourGradient (light, w - a, 0.0f, juce::Colours::black, w + 1.0f - r * a, 0.0f, false));
        g.fillRect (w - a, row.regionTop, a, regionHeight);
        g.setColour (light);
        g.drawRect (w - a, row.regionTop, a + 1.0f, regionHeight, 1.0f);
    }

    for (const auto& row : rowPlaces)
    {
        const float level = processor->getStage (row.band).outputRms[0].load();
        auto colour = juce::Colours::green;
        // Linear level, not dB: 0.75 is halfway to red, 1.0 and above fully red.
        if (level > 0.5f)
            colour = colour.interpolatedWith (juce::Colours::red, juce::jmin (1.0f, (level - 0.5f) * 2.0f));
        g.setColour (colour);
        g.drawLine (0.0f, row.barLine, barEnd (level, w), row.barLine, barThickness);
    }

    g.setColour (findColour (gl::colourIds::textColourId));
    g.drawRect (0.0f, 0.0f, w, h - 1.0f, 1.0f);
}

//==============================================================================
MBandCompressorUI::MBandCompressorUI (MBandCompressorProcessor* p) : processor (p)
{
    meters = std::make_unique<BandedAudioLevelIndicators> (processor);
    addAndMakeVisible (*meters);
    for (const int index : knobParameters)
        addAndMakeVisible (knobs.add (new BW_Slider (processor->getControlParameter (index))));
    // Comes last because setSize calls resized, which uses meters without a null check and places
    // the knobs created so far.
    setSize (editorWidth, editorHeight);
}

MBandCompressorUI::~MBandCompressorUI() = default;

void MBandCompressorUI::resized()
{
    for (int i = 0; i < knobs.size(); ++i)
        knobs[i]->setBounds (10, 20 + 40 * i, 35, 35);
    meters->setBounds (50, 20, getWidth() - 140, 120);
}

void MBandCompressorUI::paint (juce::Graphics& g)
{
    refreshColors();
    g.fillAll (findColour (gl::colourIds::baseColourId));
    g.setColour (findColour (gl::colourIds::textColourId));
    g.setFont (juce::Font (12.0f, juce::Font::italic));
    const int w = getWidth();
    g.drawText ("slope", w - 100, 10, 70, 17, juce::Justification::centred, false);
    g.drawText ("thres", w - 70, 10, 70, 17, juce::Justification::centred, false);
}
