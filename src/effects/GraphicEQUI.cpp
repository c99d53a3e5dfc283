/*
 * Draws one bar per EQ parameter and turns mouse strokes into band gains. The constructor adds the
 * sliders in parameter order, so a band's bar and its parameter share the index bandIndex + band,
 * which handleMouse and resized count on. The bars ignore the mouse themselves; the editor listens
 * to its children, and presses and drags both go through handleMouse, which opens a gesture on
 * each band it first touches. Releasing the mouse, or destroying the editor, closes them.
 */
#include "effects/GraphicEQUI.h"

#include "ui/PanelPainting.h"
#include "style/Style.h"

#include <algorithm>

namespace
{
constexpr int margin = 4;
} // namespace

void GraphicEQUI::EQSlider::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (w < 10 || h < 10 || param == nullptr)
        return;
    if (label != nullptr)
        label->setVisible (false);

    const float p = juce::jlimit (0.0f, 1.0f, param->convertTo0to1 (param->getPlainValue()));
    // With h = 100, a level of 0.75 puts the top edge at 25. The limit of h - 2 leaves a bar one
    // pixel high at level 0.
    const float top = juce::jlimit (0.0f, (float)(h - 2), (float)h * (1.0f - p));
    const float parentWidth =
        getParentComponent() != nullptr
            ? (float)getParentWidth()
            : (float)juce::Desktop::getInstance().getDisplays().getTotalBounds (true).getWidth();
    // The hue turns by up to 0.15 with the bar's place across its parent and by up to 0.1 with its
    // level; jmax keeps a parent of zero width from dividing by zero.
    const float shift = (float)getX() * 0.15f / juce::jmax (1.0f, parentWidth);
    const auto c = findColour (StyleSheet::accentColourId)
                       .withBrightness (0.5f * p + 0.5f)
                       .withRotatedHue (0.1f * p + shift);

    const juce::Rectangle<float> bar (1.0f, top, (float)w - 2.0f, (float)h - top - 1.0f);
    g.setColour (c.withAlpha ((juce::uint8)0x26));
    g.fillRect (bar);
    g.setColour (c.withSaturation (0.5f).withAlpha ((juce::uint8)0xb2));
    g.drawRect (bar, 1.0f);
}

//==============================================================================
GraphicEQUI::GraphicEQUI (GraphicEQProcessor* p) : processor (p)
{
    for (int i = 0; i < processor->getNumParams(); ++i)
    {
        auto* param = processor->getControlParameter (i);
        if (param == nullptr)
            continue;
        auto* s = sliders.add (new EQSlider (param));
        if (s->label != nullptr)
            s->label->setVisible (false);
        s->style = 7;
        // Mix and "Q" are not edited here: their bars stay hidden as well as unplaced.
        if (i >= GraphicEQProcessor::bandIndex)
            addAndMakeVisible (s);
        else
            addChildComponent (s);
    }
    spectrumView = std::make_unique<FFTGraphView> (&processor->fftProcessor);
    spectrumView->trailFade = 0.0f;
    addAndMakeVisible (*spectrumView);
    // Nested children are included, since the bars and the spectrum view cover most of the editor
    // and would otherwise keep the presses to themselves.
    addMouseListener (this, true);
    // Comes last because it triggers resized, which uses spectrumView and the sliders.
    setSize (450, 150);
}

GraphicEQUI::~GraphicEQUI()
{
    // Closing the editor in mid-stroke must not leave the host with an open gesture.
    endGestures();
    removeMouseListener (this);
}

void GraphicEQUI::mouseDown (const juce::MouseEvent& e)
{
    handleMouse (e);
}

void GraphicEQUI::mouseDrag (const juce::MouseEvent& e)
{
    handleMouse (e);
}

void GraphicEQUI::mouseUp (const juce::MouseEvent&)
{
    endGestures();
}

void GraphicEQUI::handleMouse (const juce::MouseEvent& e)
{
    const int bands = sliders.size() - GraphicEQProcessor::bandIndex;
    const int W = getWidth(), H = getHeight();
    if (bands <= 0 || W <= 2 * margin || H <= 0)
        return;
    // The event may come from a bar, so x is converted to the editor. With W = 318 and 31 bands, x
    // = 107 gives 103 / 310 x 31 = 10.3, band 10; a drag past either side stays on the outermost
    // band.
    const float x = e.getEventRelativeTo (this).position.x;
    const int band =
        juce::jlimit (0, bands - 1, (int)((x - margin) / (float)(W - 2 * margin) * (float)bands));
    auto* param = processor->getControlParameter (GraphicEQProcessor::bandIndex + band);
    if (param == nullptr)
        return;
    // A band crossed twice in one stroke keeps its single gesture, so begin and end stay paired.
    if (std::find (strokeParams.begin(), strokeParams.end(), param) == strokeParams.end())
    {
        strokeParams.push_back (param);
        param->beginGesture();
    }
    param->updateValue (juce::jlimit (0.0f, 1.0f, 1.0f - e.position.y / (float)H), true, 0.0);
}

void GraphicEQUI::endGestures()
{
    for (auto* param : strokeParams)
        param->endGesture();
    strokeParams.clear();
}

void GraphicEQUI::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    paintAsPanel (g, getLocalBounds().toFloat(), findColour (StyleSheet::darkColourId));
    if (W >= 13)
    {
        g.setColour (findColour (StyleSheet::lightColourId).withAlpha ((juce::uint8)0x99));
        g.fillRect (margin, H / 2, W - 12, 1);
    }
}

void GraphicEQUI::resized()
{
    ColorShiftingComponent::resized();
    const float W = (float)getWidth(), H = (float)getHeight();
    spectrumView->setBounds (margin, margin, (int)(W - 2 * margin), (int)(H - 2 * margin));
    const int bands = sliders.size() - GraphicEQProcessor::bandIndex;
    if (bands <= 0)
        return;
    // The step stays fractional so that rounding does not add up: at W = 450 it is 442 / 31 =
    // 14.26, which puts band 30 at 431, where whole steps of 14 would put it at 424.
    const float step = (W - 2 * margin) / (float)bands;
    for (int d = 0; d < bands; ++d)
        sliders[d + GraphicEQProcessor::bandIndex]->setBounds ((int)(step * (float)d + margin), margin,
                                                               (int)step, (int)(H - 2 * margin));
}
