/*
 * Draws recent envelope values as bars that move left, above a row of knobs. The timer only asks
 * for a repaint; paint itself samples the processor's two channel envelopes, shifts an off-screen
 * image by one column, adds one bar and scales the image into the component. The history therefore
 * advances with each paint, whatever caused it.
 */
#include "modulation_processors/EnvFollower_UI.h"

#include "ui/PanelPainting.h"
#include "style/Style.h"

#include <cmath>

EnvHistoryGraph::EnvHistoryGraph (EnvFollowerProcessor* p)
    : historyImage (juce::Image::ARGB, imageWidth, imageHeight, true), processor (p)
{
    startTimer (timerPeriodMs);
    imageGraphics = std::make_unique<juce::Graphics> (historyImage);
    const auto& lf = juce::LookAndFeel::getDefaultLookAndFeel();
    imageGraphics->setGradientFill (juce::ColourGradient (
        lf.findColour (StyleSheet::textColourId), (float)(imageWidth / 3), (float)(imageHeight / 3),
        lf.findColour (StyleSheet::surfaceColourId), (float)imageWidth, (float)imageHeight, true));
    imageGraphics->fillAll();
}

EnvHistoryGraph::~EnvHistoryGraph()
{
    stopTimer();
    imageGraphics.reset();
}

float EnvHistoryGraph::barFraction (double envelope) noexcept
{
    // Zero, negative and non-finite values give an empty bar, so log10 only sees a positive
    // number. An envelope of 0.1 is -20 dB: adding 40 gives 20, and 20 / 40 fills half the column.
    if (!std::isfinite (envelope) || envelope <= 0.0)
        return 0.0f;
    const auto db = juce::jmax (20.0 * std::log10 (envelope), -100.0) + 40.0;
    return juce::jlimit (0.0f, 1.0f, (float)(db / 40.0));
}

void EnvHistoryGraph::paint (juce::Graphics& g)
{
    refreshColors();
    g.fillAll (findColour (StyleSheet::baseColourId));

    double v = 0.0;
    if (processor != nullptr)
        v = (std::abs (processor->channelEnvelope[0].load()) +
             std::abs (processor->channelEnvelope[1].load())) *
            0.5;
    const auto f = barFraction (v);

    historyImage.moveImageSection (0, 0, 1, 0, imageWidth - 1, imageHeight);
    const auto column = imageWidth - 2;
    // Column 49 still holds the constructor's fill and the move above copies it into column 48, so
    // without this clear each new bar would sit on a full-height fill.
    historyImage.clear ({column, 0, 1, imageHeight});
    const auto top = (1.0f - f) * (float)imageHeight;
    if (top < (float)imageHeight)
        imageGraphics->fillRect (juce::Rectangle<float> ((float)column, top, 1.0f, (float)imageHeight - top));

    if (!g.getClipBounds().isEmpty())
    {
        const auto transform = juce::AffineTransform::scale ((float)(getWidth() - 2) / (float)imageWidth,
                                                             (float)(getHeight() - 2) / (float)imageHeight)
                                   .translated (1.0f, 1.0f);
        g.drawImageTransformed (historyImage, transform);
    }
    paintBorder (g, this);
}

//==============================================================================
EnvFollowerUI::EnvFollowerUI (EnvFollowerProcessor* p) : historyGraph (p), processor (p)
{
    for (auto* parameter : processor->getParameters())
        if (auto* midiParam = dynamic_cast<MidiParam*> (parameter))
        {
            auto* slider = sliders.add (new BW_Slider (midiParam));
            slider->forceKnob = true;
            addAndMakeVisible (slider);
        }
    addAndMakeVisible (historyGraph);
}

EnvFollowerUI::~EnvFollowerUI() = default;

void EnvFollowerUI::resized()
{
    const auto w = getWidth(), half = getHeight() / 2;
    historyGraph.setBounds (0, 0, w, half);
    if (sliders.isEmpty())
        return;
    // Whole pixels only: a width of 300 with 8 knobs gives 37 each and leaves 4 at the right. The
    // empty check above prevents a division by zero.
    const auto sw = w / sliders.size();
    for (int i = 0; i < sliders.size(); ++i)
    {
        sliders[i]->setBounds (i * sw, half, sw, half);
        sliders[i]->setVisible (true);
    }
}
