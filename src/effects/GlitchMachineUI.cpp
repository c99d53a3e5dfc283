/*
 * Builds and lays out the glitch effect's editor. The constructor makes one slider per processor
 * parameter, so a slider is found by its parameter index, and ends by setting the size, which
 * triggers the first layout. resized() places views from the bounds of those placed earlier, and
 * paint() in turn takes the header positions from the laid-out knobs. Both stop early while
 * sliders are missing. The filter's sliders are reached through filterParameter(), which shifts a
 * filter index into the glitch processor's numbering.
 */
#include "effects/GlitchMachineUI.h"

#include "effects/AutoFilterUI.h"
#include "ui/PanelPainting.h"

namespace
{
using G = GlitchProcessor;
using F = AutoFilterProcessor;
constexpr int editorWidth = 700, editorHeight = 300;
constexpr int meterWidth = 30, gap = 4, strip = 12;
/** The space over each knob row and the header drawn at its foot. */
constexpr int headerSpace = 12, headerHeight = 10;

/** The sliders that show their name label, and the name they show. */
struct SliderLabel
{
    int index;
    const char* name;
};
constexpr SliderLabel sliderLabels[] = {
    {G::dryIndex, "Thru"},
    {G::wetIndex, "Wet"},
    {G::pitchChanceIndex, "Chance"},
    {G::pitchShiftIndex, "Amount"},
    {G::pitchRampIndex, "Ramp"},
    {G::reverseChanceIndex, "Reverse"},
    {G::filterParameter (F::lfoAmpIndex), "%"},
    {G::filterParameter (F::lfoFreqIndex), "Freq"},
    {G::filterParameter (F::lfoWarpIndex), "Skew"},
};
/** The knob rows, left to right. */
constexpr int grainRow[] = {G::lengthIndex, G::repeatsIndex, G::decayIndex, G::panIndex};
// Holds four entries like grainRow: resized() walks both rows with one index from 0 to 3, and
// paint() takes entries 0 and 3 as the ends of a header.
constexpr int pitchRow[] = {G::pitchChanceIndex, G::pitchShiftIndex, G::pitchRampIndex,
                            G::reverseChanceIndex};
} // namespace

// The members are built from p because processor is declared after them and has no value yet while
// they are constructed.
GlitchMachineUI::GlitchMachineUI (GlitchProcessor* p)
    : viewer (p), sequenceEditor (&p->sequencer), inputMeter (&p->inputLevelLeft, &p->inputLevelRight),
      outputMeter (&p->wetLevelLeft, &p->wetLevelRight), processor (p)
{
    setTooltip ("Glitch Machine\nA simple glitch effect, used to stutter short portions of the audio");
    addAndMakeVisible (viewer);
    addAndMakeVisible (sequenceEditor);
    sequenceEditor.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);

    struct Meter
    {
        // A reference, so that copying a Meter into the list below leaves the component itself
        // uncopied and still writable through the const loop variable.
        AudioLevelIndicator& meter;
        int index;
        const char* name;
    };
    for (const auto& m : {Meter{inputMeter, G::dryIndex, "Thru"}, Meter{outputMeter, G::wetIndex, "Wet"}})
        if (auto* param = processor->getControlParameter (m.index))
        {
            param->setName (m.name);
            m.meter.addSliderParam (param, true);
            addAndMakeVisible (m.meter);
        }

    filterChart = std::make_unique<BrickWallChart> (&processor->filter);
    addAndMakeVisible (*filterChart);
    filterChart->showIconsExceptWhileDragging();

    lfoView = AutoFilterUI::makeLfoView (processor->filter);
    addAndMakeVisible (*lfoView);

    for (int i = 0; i < processor->getNumParams(); ++i)
        if (auto* param = processor->getControlParameter (i))
            addAndMakeVisible (sliders.add (new BW_Slider (param)));
    // A null parameter adds no slider and would shift the later ones, so labels and knobs are set
    // by index only when the count is complete.
    if (sliders.size() == G::numParameters)
    {
        for (const auto& label : sliderLabels)
        {
            slider (label.index)->setName (label.name);
            slider (label.index)->showLabels();
        }
        for (int index : grainRow)
            slider (index)->forceKnob = true;
    }
    // Has to come last: setSize() calls resized() at once, which uses filterChart, lfoView and the
    // sliders.
    setSize (editorWidth, editorHeight);
}

GlitchMachineUI::~GlitchMachineUI() = default;

void GlitchMachineUI::paint (juce::Graphics& g)
{
    if (sliders.size() < G::numParameters)
        return;
    const auto headerOver = [this] (int first, int last)
    {
        const auto from = slider (first)->getBounds(), to = slider (last)->getBounds();
        return juce::Rectangle<int> (from.getX(), from.getY() - headerHeight, to.getRight() - from.getX(),
                                     headerHeight)
            .toFloat();
    };
    paintHeader (g, this, "Grain", headerOver (grainRow[0], grainRow[3]));
    paintHeader (g, this, "Pitch Shift", headerOver (pitchRow[0], pitchRow[3]));
}

void GlitchMachineUI::resized()
{
    ColorShiftingComponent::resized();
    const int w = getWidth(), h = getHeight();
    if (w < minimumSize || h < minimumSize || sliders.size() < G::numParameters)
        return;

    inputMeter.setBounds (0, 0, meterWidth, h);
    const int x0 = inputMeter.getWidth() + gap;
    viewer.setBounds (x0, 0, 2 * w / 3, (int)(h / 6.0 - gap));
    sequenceEditor.setBounds (x0, viewer.getBottom(), 2 * w / 3, (int)(3 * h / 6.0));

    const auto sequence = sequenceEditor.getBounds();
    // An eighth of the sequence's width less one gap: (466 - 4) / 8 = 57.75 at 700 wide. It stays
    // a double so that rounding down happens per knob and does not add up along the row.
    const double v = (2 * w / 3 - gap) * 0.125;
    const int y = sequence.getBottom() + gap + headerSpace;
    const int knobHeight = h / 3 - gap - headerSpace;
    const double pitchLeft = x0 + 4 * v + gap;
    for (int k = 0; k < 4; ++k)
    {
        slider (grainRow[k])->setBounds ((int)(x0 + k * v), y, (int)v, knobHeight);
        slider (pitchRow[k])->setBounds ((int)(pitchLeft + k * v), y, (int)v, knobHeight);
    }

    const int chartLeft = sequence.getRight() + gap;
    // The width leaves room for the output meter: 700 - 504 - 30 - 4 - 12 = 150, so the chart ends
    // at 666 and the meter fills 670 to 700. The strip kept free on the left takes the resonance
    // slider.
    filterChart->setBounds (chartLeft + strip, 0, w - chartLeft - meterWidth - gap - strip,
                            (int)(2 * h / 3.0 - strip));
    filterChart->showIconsExceptWhileDragging();
    const auto chart = filterChart->getBounds();
    slider (G::filterParameter (F::freqIndex))
        ->setBounds (chart.getX(), chart.getBottom(), chart.getWidth(), strip);
    slider (G::filterParameter (F::resIndex))
        ->setBounds (chart.getX() - strip, chart.getY(), strip, chart.getHeight());

    lfoView->setBounds (chart.getX(), 2 * h / 3 + gap, chart.getWidth(), h / 3 - 24 - gap);
    const auto lfo = lfoView->getBounds();
    const int half = lfo.getWidth() / 2;
    slider (G::filterParameter (F::lfoFreqIndex))->setBounds (lfo.getX(), lfo.getBottom(), half, strip);
    // Takes the remainder rather than half, so an odd width leaves no empty pixel column.
    slider (G::filterParameter (F::lfoWarpIndex))
        ->setBounds (lfo.getX() + half, lfo.getBottom(), lfo.getWidth() - half, strip);
    slider (G::filterParameter (F::lfoAmpIndex))
        ->setBounds (lfo.getX() - strip, lfo.getY(), strip, lfo.getHeight());

    outputMeter.setBounds (chart.getRight() + gap, 0, meterWidth, h);
}
