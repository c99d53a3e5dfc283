/*
 * Builds the limiter's editor, with the level graph at the back and a panel of stage knobs over
 * its right side. The panel makes one slider per MidiParam and works out each knob's colour,
 * column and row from its index alone, so it depends on the processor's registration order.
 */
#include "effects/LimiterUI.h"

#include "ui/PanelPainting.h"
#include "style/Style.h"

namespace
{
constexpr int editorWidth = 650, editorHeight = 350;
constexpr int sliderWidth = 40, sliderHeight = 50;
/** Sliders per stage row: threshold, ratio, attack, release. */
constexpr int slidersPerStage = 4;
constexpr int numStages = 3;
/** Alpha of a section's tint over its title. */
constexpr juce::uint8 sectionAlpha = 0x4C;
} // namespace

LimiterUI::LimiterControls::LimiterControls (LimiterProcessor* processor)
{
    for (auto* parameter : processor->getParameters())
        if (auto* midiParam = dynamic_cast<MidiParam*> (parameter))
        {
            auto* slider = sliders.add (new BW_Slider (midiParam));
            const int i = sliders.size() - 1;
            // Index 0 is the pregain, hence i - 1: sliders 1 to 4 get colour 0, 5 to 8 colour 1
            // and 9 to 12 colour 2.
            if (i >= LimiterProcessor::compThresholdIndex && i <= LimiterProcessor::gateReleaseIndex)
                slider->setColour (StyleSheet::lightColourId,
                                   LimiterGraph::CompColours[(size_t)((i - 1) / slidersPerStage)]);
            addAndMakeVisible (slider);
        }
}

LimiterUI::LimiterControls::~LimiterControls() = default;

void LimiterUI::LimiterControls::resized()
{
    const int w = getWidth(), h = getHeight();
    for (int i = LimiterProcessor::compThresholdIndex;
         i <= LimiterProcessor::gateReleaseIndex && i < sliders.size(); ++i)
    {
        auto* slider = sliders[i];
        slider->forceKnob = true;
        // Multiplying before dividing keeps the integer rounding small. In a 206 x 340 panel,
        // slider 6 has column 1 and row 1, giving x = 206 / 4 + 10 = 61 and y = 340 / 3 + 25 =
        // 138.
        slider->setBounds (((i - 1) % slidersPerStage) * w / slidersPerStage + 10,
                           ((i - 1) / slidersPerStage) * h / numStages + 25, sliderWidth, sliderHeight);
    }
}

void LimiterUI::LimiterControls::paint (juce::Graphics& g)
{
    const int w = getWidth(), s = getHeight() / numStages;
    const char* titles[] = {"Compress", "Expand", "Gate"};
    for (int k = 0; k < numStages; ++k)
    {
        g.setColour (juce::Colours::white);
        g.drawText (titles[k],
                    juce::Rectangle<int> (6, k * s + 6, juce::jmax (0, w - 12), juce::jmax (0, s - 12)),
                    juce::Justification::topLeft, true);
        paintAsPanel (g, juce::Rectangle<int> (0, k * s, w, s).toFloat(),
                      LimiterGraph::CompColours[(size_t)k].withAlpha (sectionAlpha));
    }
}

LimiterUI::LimiterUI (LimiterProcessor* p) : processor (p), graph (p), controls (p)
{
    addAndMakeVisible (graph);
    addAndMakeVisible (controls);
    // Comes last because setSize calls resized, which places both children.
    setSize (editorWidth, editorHeight);
}

LimiterUI::~LimiterUI() = default;

void LimiterUI::resized()
{
    const int w = getWidth(), h = getHeight();
    controls.setBounds (2 * w / 3, 10, w / 3 - 10, h - 10);
    graph.toBack();
    graph.setBounds (20, 10, w - 30, h - 20);
}
