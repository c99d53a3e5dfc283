/*
 * Lays out an editor with the equaliser's own editor on the left and a narrow column of two
 * switches and two knobs on the right. The constructor creates all children and sets the size
 * last; resized then places the visible ones.
 */
#include "effects/RadevivProcessorUI.h"

namespace
{
using R = RadevivProcessor;
constexpr int editorWidth = 670, editorHeight = 280;
/** The right-hand column, its margins and the switches' height. */
constexpr int columnWidth = 50, margin = 4, buttonHeight = 22;
} // namespace

RadevivProcessorUI::RadevivProcessorUI (RadevivProcessor* p)
    : limiterButton (p->getControlParameter (R::useLimiterIndex)),
      filterButton (p->getControlParameter (R::filterMixIndex)), processor (p)
{
    // One slider per parameter, hidden ones included, so that a slider's index equals its
    // parameter's index; resized looks up Q and Mix that way.
    for (int i = 0; i < processor->getNumParams(); ++i)
        if (auto* param = processor->getControlParameter (i))
        {
            auto* slider = sliders.add (new BW_Slider (param));
            slider->style = 7;
            slider->forceKnob = true;
            // Only "Q" and Mix are knobs here (the bands are edited in the equaliser's editor):
            // the others stay hidden as well as unplaced, and so does the curve graph.
            if (i == R::qIndex || i == R::mixIndex)
                addAndMakeVisible (slider);
            else
                addChildComponent (slider);
        }
    curveGraph = std::make_unique<DynamicsCurveGraph> (&processor->compressor);
    addChildComponent (*curveGraph);
    equaliserEditor.reset (processor->equaliser.createNativeUI());
    if (equaliserEditor != nullptr)
        addAndMakeVisible (*equaliserEditor);
    addAndMakeVisible (limiterButton);
    addAndMakeVisible (filterButton);
    // Setting the size calls resized at once, so the children must exist by now.
    setSize (editorWidth, editorHeight);
}

RadevivProcessorUI::~RadevivProcessorUI()
{
    // Both go before the sliders and buttons, the equaliser's editor first, whatever the order of
    // the members.
    equaliserEditor.reset();
    curveGraph.reset();
}

void RadevivProcessorUI::resized()
{
    ColorShiftingComponent::resized();
    const int w = getWidth(), h = getHeight();
    int a = margin;
    if (equaliserEditor != nullptr)
    {
        // At 670 x 280 this is 612 wide and the column starts at x = 616. Without an equaliser
        // editor the column starts at the left margin.
        equaliserEditor->setBounds (0, margin, w - columnWidth - 2 * margin, h - margin);
        a = equaliserEditor->getRight() + margin;
    }
    limiterButton.setBounds (a, margin, columnWidth, buttonHeight);
    filterButton.setBounds (a, limiterButton.getBottom(), columnWidth, buttonHeight);
    const int top = filterButton.getBottom() + margin;
    // The two knobs share the height left: top is 52, so each gets (280 - 52 - 8) / 2 = 110, at y
    // = 52 and 166.
    const double l = (h - top - 2 * margin) * 0.5;
    if (sliders.size() < R::numParameters)
        return;
    sliders[R::qIndex]->setBounds (a, top, w - a - margin, (int)l);
    sliders[R::mixIndex]->setBounds (a, (int)(top + l + margin), w - a - margin, (int)l);
}
