/*
 * Shows the equaliser's spectrum above a row of four gain sliders that are bound directly to the
 * processor's band parameters. The constructor creates the children and then sets the size, which
 * triggers the first layout.
 */
#include "effects/MultiBandEQ_UI.h"

#include "ui/PanelPainting.h"
#include "style/Style.h"

namespace
{
/** Share of the height the spectrum view takes; the sliders have the rest. */
constexpr float viewShare = 0.6f;
} // namespace

MultiBandEQ_UI::MultiBandEQ_UI (MultiBandEQProcessor* p)
    : highSlider (p->getControlParameter (MultiBandEQProcessor::highIndex)),
      midSlider (p->getControlParameter (MultiBandEQProcessor::midIndex)),
      midHighSlider (p->getControlParameter (MultiBandEQProcessor::midHighIndex)),
      lowSlider (p->getControlParameter (MultiBandEQProcessor::lowIndex)), processor (p)
{
    setName ("Three Band EQ");
    // With true, mouse events of the nested children reach this component too, not just its own.
    addMouseListener (this, true);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);

    spectrumView = std::make_unique<FFTGraphView> (&processor->fftProcessor);
    addAndMakeVisible (*spectrumView);
    for (auto* s : {&lowSlider, &midSlider, &midHighSlider, &highSlider})
        addAndMakeVisible (s);
    // Has to come after the view is created, because the size change calls resized(), which
    // dereferences spectrumView.
    setSize (350, 100);
}

MultiBandEQ_UI::~MultiBandEQ_UI()
{
    removeMouseListener (this);
}

void MultiBandEQ_UI::paint (juce::Graphics& g)
{
    auto* view = spectrumView.get();
    const auto area = view->getBounds().toFloat();
    g.setColour (findColour (StyleSheet::darkColourId));
    g.fillRect (area);
    paintShine (g, view);
    paintBevel (g, view, StyleSheet::lightColourId, area);
}

void MultiBandEQ_UI::resized()
{
    ColorShiftingComponent::resized();
    spectrumView->setBoundsRelative (0.0f, 0.0f, 1.0f, viewShare);
    // Each slider from its own edge to the next one's, so that neighbours never overlap.
    const int top = juce::roundToInt (viewShare * (float)getHeight());
    const int bottom = top + juce::roundToInt ((1.0f - viewShare) * (float)getHeight());
    int i = 0;
    for (auto* s : {&lowSlider, &midSlider, &midHighSlider, &highSlider})
    {
        // The right edge of one slider and the left edge of the next come from the same
        // expression. At width 350 the first inner edge, 87.5, therefore rounds to the same pixel
        // for both.
        const int left = juce::roundToInt (0.25f * (float)(i * getWidth()));
        const int right = juce::roundToInt (0.25f * (float)((i + 1) * getWidth()));
        s->setBounds (left, top, right - left, bottom - top);
        ++i;
    }
}
