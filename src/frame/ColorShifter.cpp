/*
 * A small panel of sliders that recolours the application while they move. The sliders start from
 * the default look-and-feel's colours; each move builds a seed colour, has the style sheet derive
 * its colours from it and tells the whole window to refresh. The panel owns itself: a timer
 * watches the keyboard focus and deletes the panel once the focus lies outside it, so opening has
 * to take the focus.
 */
#include "frame/ColorShifter.h"

#include "ui/PanelPainting.h"
#include "style/Style.h"

namespace
{
constexpr int panelSize = 150;
constexpr int focusPollMs = 100;
constexpr float labelFontHeight = 12.0f;

/** (largest - smallest of red, green, blue) / largest; 0 for black. */
float saturationOf (juce::Colour c)
{
    // For red 200, green 100 and blue 50 this gives 150 / 200 = 0.75. Black is handled apart
    // because it would divide by 0.
    const int hi = juce::jmax (c.getRed(), c.getGreen(), c.getBlue());
    const int lo = juce::jmin (c.getRed(), c.getGreen(), c.getBlue());
    return hi == 0 ? 0.0f : static_cast<float> (hi - lo) / static_cast<float> (hi);
}

float brightnessOf (juce::Colour c)
{
    return static_cast<float> (juce::jmax (c.getRed(), c.getGreen(), c.getBlue())) / 255.0f;
}
} // namespace

ColorShifter::ColorShifter()
{
    auto& laf = juce::LookAndFeel::getDefaultLookAndFeel();
    const auto seed = laf.findColour (StyleSheet::seedColourId);

    // With true the panel also hears the mouse events of its children, so a drag on a slider
    // reaches mouseDrag.
    addMouseListener (this, true);

    for (auto* s : {&hueSlider, &contrastSlider, &saturationSlider, &brightnessSlider})
    {
        s->setSliderStyle (juce::Slider::LinearHorizontal);
        s->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        s->addListener (this);
        addAndMakeVisible (s);
    }

    hueSlider.setRange (0.0, 1.0, 0.0);
    // The panel already listens to the sliders, so the starting values are set silently; otherwise
    // opening it would recolour the application.
    hueSlider.setValue (seed.getHue(), juce::dontSendNotification);

    contrastSlider.setRange (0.0, 0.25, 0.0);
    // Contrast is recovered as the gap between two saturations: 0.30 and 0.18 give 0.12. A
    // negative gap becomes 0 and a large one 0.25.
    const float contrast = saturationOf (laf.findColour (StyleSheet::surfaceColourId)) -
                           saturationOf (laf.findColour (StyleSheet::baseColourId));
    contrastSlider.setValue (juce::jlimit (0.0, 0.25, static_cast<double> (contrast)),
                             juce::dontSendNotification);

    // Value first, then the range, which clamps it.
    saturationSlider.setValue (saturationOf (seed), juce::dontSendNotification);
    // A seed saturation of 0.5 ends at 0.33 and a grey seed at 0.02, so the first move of any
    // slider applies the limited value and not the seed's own.
    saturationSlider.setRange (0.02, 0.33, 0.0);
    brightnessSlider.setValue (brightnessOf (seed), juce::dontSendNotification);
    brightnessSlider.setRange (0.1, 0.7, 0.0);

    setWantsKeyboardFocus (true);
    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
    startTimer (focusPollMs);
}

ColorShifter::~ColorShifter()
{
    removeMouseListener (this);
}

// The parent does not own the panel, which deletes itself in timerCallback; the returned pointer
// is good only until then.
ColorShifter* ColorShifter::open (juce::Component& parent)
{
    auto* panel = new ColorShifter();
    panel->setVisible (true);
    parent.addChildComponent (panel);
    panel->setBounds (parent.getWidth() / 2 - panelSize / 2, 0, panelSize, panelSize);
    // Comes last because a component can take the focus only while it is showing, and before the
    // first timer tick, which would close an unfocused panel.
    panel->grabKeyboardFocus();
    return panel;
}

void ColorShifter::applyColors()
{
    const auto seed = juce::Colour (
        static_cast<float> (hueSlider.getValue()), static_cast<float> (saturationSlider.getValue()),
        static_cast<float> (brightnessSlider.getValue()), static_cast<juce::uint8> (255));
    repaint();
    // The colours are rebuilt before the window is told, so that its components find the new ones.
    // Under another look-and-feel the rebuild is skipped and only the refresh goes out.
    if (auto* sheet = dynamic_cast<StyleSheet*> (&getLookAndFeel()))
        sheet->buildColors (seed, static_cast<float> (contrastSlider.getValue()));
    getTopLevelComponent()->sendLookAndFeelChange();
}

void ColorShifter::mouseDrag (const juce::MouseEvent&)
{
    applyColors();
}

void ColorShifter::buttonClicked (juce::Button*)
{
    applyColors();
}

void ColorShifter::sliderValueChanged (juce::Slider*)
{
    applyColors();
}

void ColorShifter::timerCallback()
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // No focused component at all also counts as outside, since isParentOf is false for null; the
    // panel then closes as well.
    if (focused == this || isParentOf (focused))
        return;
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
    // Nothing may follow this line, since the members are gone.
    delete this;
}

void ColorShifter::resized()
{
    // The row height stays a float so that rounding does not add up: at height 150 a row is 47.33,
    // each slider is 47 high and the tops are 4, 51 and 98.
    const float row = static_cast<float> (getHeight() - 8) / 3.0f;
    const int w = getWidth() - 8;
    const int h = static_cast<int> (row);
    hueSlider.setBounds (4, 4, w, h);
    saturationSlider.setBounds (4, static_cast<int> (row + 4.0f), w, h);
    brightnessSlider.setBounds (4, static_cast<int> (2.0f * row + 4.0f), w, h);
    // Hidden and without bounds, but its value still goes into the colours in applyColors.
    contrastSlider.setVisible (false);
    repaint();
}

void ColorShifter::paint (juce::Graphics& g)
{
    g.fillAll (findColour (StyleSheet::surfaceColourId));

    juce::ColourGradient rainbow (juce::Colours::red, 0.0f, 0.0f, juce::Colours::red,
                                  static_cast<float> (getWidth()), 0.0f, false);
    // Both ends are red, so without stops between them the strip would be plain red; each tenth of
    // the width turns the hue by a tenth of the circle.
    for (int i = 1; i <= 9; ++i)
    {
        const double p = i / 10.0;
        rainbow.addColour (p, juce::Colours::red.withRotatedHue (static_cast<float> (p)));
    }
    g.setGradientFill (rainbow);
    const auto hue = hueSlider.getBounds();
    // A strip 4 pixels high near the slider's lower edge: with top 4 and height 47 it starts at
    // 37, inset by 10 on each side.
    g.fillRect (hue.getX() + 10, hue.getY() + hue.getHeight() - 14, hue.getWidth() - 20, 4);

    g.setColour (findColour (StyleSheet::textColourId));
    g.setFont (juce::Font (labelFontHeight, juce::Font::italic));
    const std::pair<juce::Slider*, const char*> labels[] = {
        {&saturationSlider, "Saturation"}, {&brightnessSlider, "Brightness"}, {&hueSlider, "Color"}};
    for (const auto& [slider, text] : labels)
        g.drawText (text, slider->getX(), slider->getY() + 2, slider->getWidth(), 12,
                    juce::Justification::centred, true);

    paintBorder (g, this);
}
