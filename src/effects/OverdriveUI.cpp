/*
 * Builds and lays out the child components that edit one overdrive processor. The constructor
 * creates a slider for each parameter index, then the compressor graph and, if the equaliser
 * supplies one, its editor, and sets the size last because that runs the layout. The layout works
 * from left to right, placing later children from the bounds of earlier ones. Painting then reads
 * those same bounds to put the section headers above the children.
 */
#include "effects/OverdriveUI.h"

#include "ui/PanelPainting.h"

namespace
{
using O = OverdriveProcessor;
constexpr int editorWidth = 700, editorHeight = 220;
constexpr int headerHeight = 10;

// The strip sits directly above the child: a child at y 12 gets a header from y 2 to y 12. A child
// moved higher than headerHeight would push its header off the top.
juce::Rectangle<float> headerOver (const juce::Component& child)
{
    return juce::Rectangle<int> (child.getX(), child.getY() - headerHeight, child.getWidth(), headerHeight)
        .toFloat();
}
} // namespace

OverdriveUI::OverdriveUI (OverdriveProcessor* p) : processor (p), scope (p)
{
    for (int index = 0; index < O::numParameters; ++index)
    {
        auto* slider = sliders.add (new BW_Slider (processor->getControlParameter (index)));
        // A range test, so it depends on the knob parameters staying contiguous in the index
        // order.
        slider->forceKnob = index >= O::fattenIndex && index <= O::distEIndex;
        addAndMakeVisible (slider);
    }
    addAndMakeVisible (scope);
    curveGraph = std::make_unique<DynamicsCurveGraph> (&processor->compressor);
    addAndMakeVisible (*curveGraph);
    equaliserEditor.reset (processor->equaliser.createNativeUI());
    // The equaliser may supply no editor, so paint and resized make the same check.
    if (equaliserEditor != nullptr)
        addAndMakeVisible (*equaliserEditor);
    // Must stay after the children are made: setSize calls resized at once, which dereferences
    // curveGraph and indexes sliders.
    setSize (editorWidth, editorHeight);
}

OverdriveUI::~OverdriveUI()
{
    equaliserEditor.reset();
    curveGraph.reset();
}

void OverdriveUI::paint (juce::Graphics& g)
{
    paintHeader (g, this, "Distortion", headerOver (scope));
    if (equaliserEditor != nullptr)
        paintHeader (g, this, "Equalizer", headerOver (*equaliserEditor));
    paintHeader (g, this, "Compressor", headerOver (*curveGraph));
}

void OverdriveUI::resized()
{
    const float w = (float)getWidth(), h = (float)getHeight();
    sliders[O::preGainIndex]->setBounds (0, 0, 20, (int)h);
    const int x0 = sliders[O::preGainIndex]->getRight() + 4;
    scope.setBounds (x0, 12, (int)(0.4f * w), (int)(0.6f * h - 12.0f));

    // The knob row is 5.2 slots wide and spans the scope: at width 700, k is 280 / 5.2, about
    // 53.8. Fatten takes slot 0 and the shapers start at 1.2, 2.2 and so on.
    const float y1 = 0.6f * h + 4.0f, k = 0.4f * w / 5.2f;
    sliders[O::fattenIndex]->setBounds (x0, (int)y1, (int)k, (int)(h - y1));
    for (int i = 0; i < O::numShapers; ++i)
        sliders[O::distBIndex + i]->setBounds ((int)((float)x0 + (1.2f + (float)i) * k), (int)y1, (int)k,
                                               (int)(h - y1));

    // Gives the graph the same place whether or not there is an equaliser editor: at width 700,
    // 304 + 4 + 140 + 24 = 472.
    int xg = scope.getRight() + 4 + (int)(0.2f * w) + 24;
    if (equaliserEditor != nullptr)
    {
        equaliserEditor->setBounds (scope.getRight() + 4, 12, (int)(0.2f * w), (int)(h - 17.0f));
        xg = equaliserEditor->getRight() + 24;
    }
    // The 40 pixels kept free on the right hold the gain and mix bars, which end 37 pixels past
    // the graph.
    curveGraph->setBounds (xg, 12, (int)(w - (float)xg - 40.0f), (int)(h - 32.0f));
    const auto graph = curveGraph->getBounds();
    sliders[O::thresholdIndex]->setBounds (graph.getX() - 17, graph.getY(), 15, graph.getHeight());
    sliders[O::ratioIndex]->setBounds (graph.getX(), graph.getBottom(), graph.getWidth(), 15);
    const int ratioRight = sliders[O::ratioIndex]->getRight();
    sliders[O::gainIndex]->setBounds (ratioRight + 5, graph.getY(), 15, graph.getHeight());
    sliders[O::mixIndex]->setBounds (ratioRight + 22, graph.getY(), 15, graph.getHeight());
}
