/*
 * Builds the editor from one slider per parameter and arranges the sliders around the goniometer,
 * the noise filter's chart and its LFO view. Sliders are made in index order, so a parameter's
 * index also finds its slider. Edits by the button go straight to the parameter, while a loaded
 * scene comes back as a change message that updates the button and the wave view. The layout is a
 * chain: each placed component supplies the coordinates for the next, so the order of the calls in
 * resized matters.
 */
#include "effects/BitCrusherUI.h"

#include "effects/AutoFilterUI.h"
#include "style/Style.h"

namespace
{
using B = BitCrusherProcessor;
constexpr int editorWidth = 450, editorHeight = 250;
constexpr int strip = 15, mixWidth = 20;
constexpr int buttonWidth = 40, buttonHeight = 25, buttonRightGap = 70;
/** Gap between the goniometer and the column on the right. */
constexpr int columnGap = 25;

struct SliderLabel
{
    int index;
    const char* name;
};
constexpr SliderLabel sliderLabels[] = {
    {B::rateReductionIndex, "Rate Redux"}, {B::filterResIndex, "Res"},      {B::filterFreqIndex, "Freq"},
    {B::filterLfoAmpIndex, "%"},           {B::filterLfoFreqIndex, "Freq"}, {B::filterWarpIndex, "Warp"},
    {B::filterPhaseIndex, "Phase"},
};

/** A copy of the look-and-feel's icon, filled and stroked 2 pixels wide in colour; null
    without a StyleSheet. */
std::unique_ptr<juce::Drawable> buttonImage (juce::DrawablePath StyleSheet::*icon, juce::Colour colour)
{
    auto* sheet = dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel());
    if (sheet == nullptr)
        return {};
    // The icon is copied because the colours set below would otherwise change the one shared
    // through the look-and-feel.
    auto image = std::make_unique<juce::DrawablePath> (sheet->*icon);
    image->setFill (colour);
    image->setStrokeFill (colour);
    image->setStrokeThickness (2.0f);
    return image;
}
} // namespace

BitCrusherUI::BitCrusherUI (BitCrusherProcessor* p)
    : goniometer (&p->goniometerLeft, &p->goniometerRight), processor (p)
{
    // A missing parameter is skipped, which shortens the list and shifts the later sliders. That
    // is why the labels and the layout test the number of sliders before they use fixed indexes.
    for (int i = 0; i < processor->getNumParams(); ++i)
        if (auto* param = parameter (i))
            addAndMakeVisible (sliders.add (new BW_Slider (param)));

    filterChart = std::make_unique<BrickWallChart> (&processor->filter);
    addAndMakeVisible (*filterChart);
    filterChart->showIconsExceptWhileDragging();

    waveView = AutoFilterUI::makeLfoView (processor->filter);
    addAndMakeVisible (*waveView);

    goniometer.xParam = parameter (B::noiseIndex);
    goniometer.yParam = parameter (B::spreadIndex);
    addAndMakeVisible (goniometer);

    const auto plus = buttonImage (&StyleSheet::plusIcon, juce::Colours::orange.withSaturation (0.4f));
    const auto cross = buttonImage (&StyleSheet::crossIcon, juce::Colours::lightgreen);
    // setImages takes copies, so plus and cross may end with the constructor. The fifth image is
    // the normal one for the toggled-on state.
    noiseButton.setImages (plus.get(), nullptr, nullptr, nullptr, cross.get());
    addAndMakeVisible (noiseButton);
    noiseButton.addListener (this);
    noiseButton.setColour (juce::TextButton::buttonColourId, juce::Colours::black);
    noiseButton.setWantsKeyboardFocus (false);
    noiseButton.setEdgeIndent (3);
    // The button flips its own state on a click, so buttonClicked already reads the new one.
    noiseButton.setClickingTogglesState (true);

    if (sliders.size() == B::numParameters)
        for (const auto& label : sliderLabels)
        {
            slider (label.index)->setName (label.name);
            slider (label.index)->showLabels();
        }

    processor->addChangeListener (this);
    showNoiseMode();
    // setSize calls resized, which places the chart and the wave view, so both must exist by now.
    setSize (editorWidth, editorHeight);
}

BitCrusherUI::~BitCrusherUI()
{
    // The processor outlives the editor and would otherwise keep a pointer to a destroyed
    // listener.
    processor->removeChangeListener (this);
    noiseButton.removeListener (this);
}

void BitCrusherUI::showNoiseMode()
{
    if (auto* mode = parameter (B::noiseModeIndex))
        noiseButton.setToggleState (mode->getPlainValue() != 0.0f, juce::dontSendNotification);
}

juce::Rectangle<int> BitCrusherUI::labelBox() const
{
    // Chart and button both end 30 pixels from the right edge, so a box of this width beside the
    // goniometer's column ends exactly where the button begins. At 450 x 250 the chart is 67 wide
    // and the box would be 27, which is too small to paint; at the same height it appears from a
    // width of 473.
    const int boxWidth = filterChart->getWidth() - noiseButton.getWidth();
    if (getWidth() <= smallestPainted || getHeight() <= smallestPainted || boxWidth <= smallestPainted)
        return {};
    return {goniometer.getRight() + columnGap, noiseButton.getY(), boxWidth, noiseButton.getHeight()};
}

void BitCrusherUI::paint (juce::Graphics& g)
{
    const auto box = labelBox();
    if (box.isEmpty())
        return;
    g.setColour (findColour (StyleSheet::surfaceColourId));
    g.fillRect (box);
    g.setColour (findColour (StyleSheet::textColourId));
    g.drawText ("Noise Mode", box, juce::Justification::centred, false);
}

void BitCrusherUI::resized()
{
    ColorShiftingComponent::resized();
    if (sliders.size() < B::numParameters)
        return;
    const int w = getWidth(), h = getHeight();

    // The knobs end where the spread bar beside the goniometer begins.
    const int scopeX = h / 3 + 10, knob = scopeX - strip;
    // At a height of 250 scopeX is 93 and knob 78, which leaves pixels 78 to 92 for the 15 wide
    // spread strip.
    slider (B::bitsIndex)->setBounds (0, h / 12, knob, knob);
    slider (B::rateReductionIndex)->setBounds (0, h / 12 + h / 2, knob, knob);

    goniometer.setBounds (scopeX, 0, h - strip, h - strip);
    const auto scope = goniometer.getBounds();
    slider (B::spreadIndex)->setBounds (scope.getX() - strip, scope.getY(), strip, scope.getHeight());
    slider (B::noiseIndex)->setBounds (scope.getX(), scope.getBottom(), scope.getWidth(), strip);

    noiseButton.setBounds (w - buttonRightGap, 0, buttonWidth, buttonHeight);
    // The 25 pixel gap before d also has to hold the 15 wide strips to the left of the chart and
    // the wave view.
    const int d = scope.getRight() + columnGap;
    filterChart->setBounds (d, noiseButton.getBottom() + 2, w - d - 30, h / 2 + 10);
    const auto chart = filterChart->getBounds();
    slider (B::filterResIndex)->setBounds (chart.getX() - strip, chart.getY(), strip, chart.getHeight());
    slider (B::filterFreqIndex)->setBounds (chart.getX(), chart.getBottom(), chart.getWidth(), strip);

    // At a height of 250 the chart ends at 162 and its frequency strip at 177, so e is 181. The
    // wave view then gets 39 pixels and ends at 220, with the two rows filling 220 to 250.
    const int e = slider (B::filterFreqIndex)->getBottom() + 4;
    // The LFO's bars in two rows under its wave view: frequency across, warp and phase halves.
    waveView->setBounds (d, e, w - d - 30, h - e - 2 * strip);
    const auto wave = waveView->getBounds();
    const int half = wave.getWidth() / 2;
    slider (B::filterLfoAmpIndex)->setBounds (wave.getX() - strip, wave.getY(), strip, wave.getHeight());
    slider (B::filterLfoFreqIndex)->setBounds (wave.getX(), wave.getBottom(), wave.getWidth(), strip);
    slider (B::filterWarpIndex)->setBounds (wave.getX(), wave.getBottom() + strip, half, strip);
    slider (B::filterPhaseIndex)->setBounds (wave.getX() + half, wave.getBottom() + strip, half, strip);

    slider (B::mixIndex)->setBounds (w - mixWidth, 0, mixWidth, h - strip);
}

void BitCrusherUI::buttonClicked (juce::Button* button)
{
    if (button != &noiseButton)
        return;
    auto* mode = parameter (B::noiseModeIndex);
    const float v = noiseButton.getToggleState() ? 1.0f : 0.0f;
    // An unchanged value is not written, so a click that agrees with the parameter causes no edit.
    if (mode != nullptr && v != mode->getPlainValue())
        mode->setPlainValue (v);
}

void BitCrusherUI::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // A negative waveType leaves the wave view as it is; the button is updated in either case.
    if (processor->filter.lfo.waveGenerator.waveType >= 0)
        waveView->refreshUI();
    showNoiseMode();
}
