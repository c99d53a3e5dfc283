/*
 * Builds the compressor's editor around a processor that it does not own. Parameters are reached
 * by index, both through the processor and through the list of knobs, so parameter order ties the
 * two together. Change messages from the processor enable or disable the knobs that depend on a
 * switch. Levels take a separate path: a timer asks for repaints, and each paint empties the
 * processor's queues into circular histories and draws two of them as traces. The constructor
 * creates the child components before it sets the size, because setting the size runs the layout.
 */
#include "effects/CompressorUI.h"

#include "style/Style.h"

namespace
{
using C = CompressorProcessor;
constexpr int editorWidth = 600, editorHeight = 500;
/** Bottom of the history graph's dB range below the top: the curves' fixed sub-path. */
constexpr float historyFloorDb = 120.0f;
/** Total input channels with the sidechain bus active. */
constexpr int sidechainInputChannels = 4;
constexpr int joinedEdges = juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight;

/** Continues a copy of curve to the top corners and closes it: the area above the trace. */
juce::Path areaAbove (const juce::Path& curve, float w)
{
    // The trace runs from the newest value at the right to the oldest at the left, so its open end
    // is at the left. Going to the top left, then the top right, and closing to the start encloses
    // the region above it; a trace built from left to right would make this outline cross itself.
    auto area = curve;
    area.lineTo (0.0f, 0.0f);
    area.lineTo (w, 0.0f);
    area.closeSubPath();
    return area;
}
} // namespace

//==============================================================================
HistoryGraph::HistoryGraph (CompressorProcessor* p) : processor (p)
{
    // Filled to full length at once, so buildCurve can read every slot before any level has
    // arrived; until then the traces are flat lines at 0 dB.
    for (auto& history : histories)
        history.insertMultiple (0, 0.0f, historyLength);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    // Holds because paint starts by filling the whole component with a gradient.
    setOpaque (true);
    startTimer (timerPeriodMs);
}

HistoryGraph::~HistoryGraph()
{
    stopTimer();
}

void HistoryGraph::mouseDrag (const juce::MouseEvent& e)
{
    if (getHeight() <= 0)
        return;
    // The top edge stands for position 1 and the bottom edge for 0: in a graph 335 high, a drag at
    // y = 67 gives 1 - 0.2 = 0.8.
    processor->getControlParameter (C::thresholdIndex)
        ->updateValue (1.0f - (float)e.y / (float)getHeight(), true, 0.0);
}

void HistoryGraph::drainQueues()
{
    // The detector queue alone decides whether there is anything to take; the other two are not
    // asked.
    if (processor->detectorHistory.getNumReady() <= 0)
        return;
    // All three reads start at the same writeIndex, which moves only afterwards, so one slot holds
    // detector, gain and output level of the same entry. The gain history is drained too, although
    // paint does not draw it, to keep it in step.
    const int read = processor->detectorHistory.writeToArray (&histories[0], writeIndex);
    processor->gainHistory.writeToArray (&histories[1], writeIndex);
    processor->outputHistory.writeToArray (&histories[2], writeIndex);
    // Wraps around the ring: with writeIndex at 298, five new values leave it at 3.
    writeIndex = (writeIndex + read) % historyLength;
}

// writeIndex is also the oldest slot, so x = 0 reads it and x = 299 reads the slot just before it,
// the newest. The loop descends because areaAbove relies on the path ending at the left.
juce::Path HistoryGraph::buildCurve (const juce::Array<float>& history) const
{
    juce::Path curve;
    // These two single points draw nothing but stretch the path's bounds to at least 0 to 120 in
    // y. Without them the later fit would scale each trace to its own loudest and quietest values,
    // and the two could not be compared.
    curve.startNewSubPath (0.0f, 0.0f);
    curve.startNewSubPath (0.0f, historyFloorDb);
    for (int x = historyLength - 1; x >= 0; --x)
    {
        const juce::Point<float> point ((float)x, -history[(writeIndex + x) % historyLength]);
        if (x == historyLength - 1)
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);
    }
    return curve;
}

void HistoryGraph::paint (juce::Graphics& g)
{
    refreshColors();
    const auto w = (float)getWidth(), h = (float)getHeight();
    g.setGradientFill (juce::ColourGradient::vertical (findColour (StyleSheet::darkColourId), 0.0f,
                                                       findColour (StyleSheet::lightColourId), h));
    g.fillAll();

    drainQueues();
    auto detector = buildCurve (histories[0]);
    auto output = buildCurve (histories[2]);
    if (detector.getBounds().getWidth() >= 2.0f && output.getBounds().getWidth() >= 2.0f)
    {
        const juce::Rectangle<float> box (4.0f, 4.0f, w - 8.0f, h - 8.0f);
        // Stretches width and height independently. With levels between 0 and -120 dB and a graph
        // 335 high, the box is 327 high and -60 dB lands at 4 + 327 / 2 = 167.5.
        for (auto* curve : {&detector, &output})
            curve->applyTransform (curve->getTransformToScaleToFit (box, false));
    }
    const juce::PathStrokeType detectorStroke (0.7f, juce::PathStrokeType::curved,
                                               juce::PathStrokeType::butt);
    const juce::PathStrokeType outputStroke (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8)0x80));
    g.fillPath (areaAbove (detector, w));
    g.setColour (findColour (StyleSheet::textColourId).withBrightness (0.4f));
    g.strokePath (detector, detectorStroke);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8)0x33));
    g.fillPath (areaAbove (output, w));
    g.setColour (findColour (StyleSheet::highlightColourId));
    g.strokePath (output, outputStroke);
}

//==============================================================================
CompressorUI::CompressorUI (CompressorProcessor* p)
    : processor (p), historyGraph (p), inputMeter (&p->audioNode, "In", false),
      outputMeter (&p->audioNode, "Out", true), autoReleaseButton (parameter (C::autoReleaseIndex)),
      feedbackButton (parameter (C::feedbackModeIndex)), peakButton (parameter (C::usePeakIndex)),
      softClipButton (parameter (C::softClipIndex)), equaliserButton (parameter (C::detectorEnabledIndex)),
      sidechainButton (parameter (C::sidechainIndex)), makeupButton (parameter (C::autoMakeupIndex)),
      ratioStrip (parameter (C::ratioIndex)), thresholdStrip (parameter (C::thresholdIndex)),
      equaliserChart (std::make_unique<BrickWallChart> (&p->detector))
{
    // knob() uses a parameter's index as a position in this list, so a host parameter that failed
    // the cast would shift all knobs after it. Knobs whose parameters are served by a button or a
    // meter get no bounds in resized.
    for (auto* hostParameter : processor->getParameters())
        if (auto* midiParam = dynamic_cast<MidiParam*> (hostParameter))
        {
            auto* slider = knobs.add (new BW_Slider (midiParam));
            slider->style = 7;
            addAndMakeVisible (slider);
        }

    addAndMakeVisible (thresholdStrip);
    addAndMakeVisible (ratioStrip);
    addAndMakeVisible (inputMeter);
    inputMeter.addSliderParam (parameter (C::preGainIndex), false);
    if (inputMeter.slider != nullptr)
        inputMeter.slider->showLabels();
    inputMeter.addSliderParam (parameter (C::preGainIndex), false);
    addAndMakeVisible (outputMeter);
    outputMeter.addSliderParam (parameter (C::postGainIndex), false);

    addAndMakeVisible (*equaliserChart);
    for (int index : {(int)C::attackIndex, (int)C::releaseIndex, (int)C::mixIndex})
        if (auto* k = knob (index))
            k->forceKnob = true;

    struct ButtonLook
    {
        BW_Button& button;
        const char* tooltip;
        juce::Colour buttonColour, lightColour;
        bool joined;
    };
    // The entries refer to the member buttons, and the table is needed only during construction.
    // Its order is also the order in which the buttons become children.
    const ButtonLook looks[] = {
        {sidechainButton, "Use Sidechain Input", juce::Colours::transparentBlack, juce::Colours::purple,
         false},
        {equaliserButton, "Enable EQ in the detector", juce::Colours::transparentBlack,
         juce::Colours::yellowgreen, false},
        {autoReleaseButton, "Auto Release Mode\nAutomatically scale release time (avoids pumping)",
         juce::Colours::blue, juce::Colours::blue, true},
        {makeupButton, "Auto Makeup \nAutomatically adjust output gain", juce::Colours::purple,
         juce::Colours::purple, true},
        {feedbackButton, "Enable Feedback Mode\nUse detection feedback", juce::Colours::green,
         juce::Colours::green, true},
        {softClipButton, "Soft Clip\nClip the output to avoid distortion", juce::Colours::gold,
         juce::Colours::gold, true},
        {peakButton, "Peak Mode\nChoose to use Peak or RMS as the trigger",
         juce::Colours::darkred.withSaturation (0.1f), juce::Colours::grey, true},
    };
    for (const auto& look : looks)
    {
        addAndMakeVisible (look.button);
        look.button.setTooltip (look.tooltip);
        look.button.setColour (juce::TextButton::buttonColourId, look.buttonColour);
        look.button.setColour (StyleSheet::lightColourId, look.lightColour);
        if (look.joined)
            look.button.setConnectedEdges (joinedEdges);
    }

    curveGraph = std::make_unique<DynamicsCurveGraph> (processor);
    addAndMakeVisible (*curveGraph);
    // Set on the parameter, which belongs to the processor, so it stays after this editor is gone.
    parameter (C::ratioIndex)->valuePrefix = ":1";

    processor->addChangeListener (this);
    addAndMakeVisible (historyGraph);
    // Change messages report later changes only, so the initial enablement has to be set here.
    refreshUI();
    // Comes last because it calls resized, which uses equaliserChart and curveGraph without a null
    // check.
    setSize (editorWidth, editorHeight);
}

CompressorUI::~CompressorUI()
{
    // The processor outlives the editor and would otherwise keep calling a deleted listener.
    processor->removeChangeListener (this);
}

void CompressorUI::refreshUI()
{
    const auto* autoRelease = parameter (C::autoReleaseIndex)->getParamObject();
    // Without a parameter object "Release" stays enabled; otherwise any value of "AutoRelease"
    // other than 0 disables it.
    if (auto* k = knob (C::releaseIndex))
        k->setEnabled (autoRelease == nullptr || autoRelease->value.load() == 0.0f);
    const bool equaliserOn = parameter (C::detectorEnabledIndex)->getPlainValue() != 0.0f;
    for (int index : {(int)C::detectorFreqIndex, (int)C::detectorResIndex})
        if (auto* k = knob (index))
            k->setEnabled (equaliserOn);
}

void CompressorUI::resized()
{
    const int w = getWidth(), h = getHeight();
    if (w < minimumWidth || h < minimumHeight)
        return;

    const int t = (int)(0.67 * h);
    int b = h / 2 - 8;
    // Read only during layout, so a changed channel count shows at the next resize. With the
    // button visible, the input meter grows from 242 to 458 at a height of 500, ending 4 pixels
    // above it.
    const bool sidechain = processor->getTotalNumInputChannels() == sidechainInputChannels;
    sidechainButton.setVisible (sidechain);
    if (sidechain)
    {
        sidechainButton.setBounds (9, h - 34, 30, 30);
        b = h - 42;
    }
    inputMeter.setBounds (4, 4, 40, b);

    const int d = 2 * h / 3;
    peakButton.setBounds (4, d, 52, 30);
    feedbackButton.setBounds (4, d + 30, 52, 30);

    outputMeter.setBounds (w - 50, 4, 40, h / 2 - 8);
    makeupButton.setBounds (w - 56, outputMeter.getBottom() + 4, 52, 20);
    softClipButton.setBounds (makeupButton.getBounds().translated (0, 24));
    // The 60 pixel knob is wider than the buttons above, so it starts further left to end at the
    // editor's right edge: x = 540 at a width of 600.
    if (auto* k = knob (C::mixIndex))
        k->setBounds (juce::jmin (softClipButton.getX(), w - 60), softClipButton.getBottom() + 8, 60, 60);

    historyGraph.setBounds (60, 0, w - 120, t);
    // The graph was added last and would otherwise cover the knob row and take its mouse drags.
    historyGraph.toBack();
    historyGraph.setAlpha (0.5f);

    const auto graph = historyGraph.getBounds();
    const int rowY = graph.getBottom() - 110;
    // The two knob pairs, each 2 x 85 = 170 wide, sit 8.5 either side of the graph's centre. At
    // 600 x 500 the centre is 300, so left is 121 and right is 308 after truncation.
    const int left = (int)(graph.getWidth() / 2 + graph.getX() - 178.5);
    const int right = (int)(graph.getWidth() / 2 + graph.getX() + 8.5);
    struct Place
    {
        int index, x, y, width, height;
    };
    // Each large knob has a 15 pixel strip below it, inset by 4. The row is 105 high and starts
    // 110 above the graph's bottom, which leaves 5 pixels free.
    const Place places[] = {
        {C::thresholdIndex, left, rowY, 85, 90},     {C::kneeIndex, left + 4, rowY + 90, 77, 15},
        {C::ratioIndex, left + 85, rowY, 85, 90},    {C::windowIndex, left + 89, rowY + 90, 77, 15},
        {C::attackIndex, right, rowY, 85, 90},       {C::lookaheadIndex, right + 4, rowY + 90, 77, 15},
        {C::releaseIndex, right + 85, rowY, 85, 90},
    };
    for (const auto& place : places)
        if (auto* k = knob (place.index))
            k->setBounds (place.x, place.y, place.width, place.height);
    // Fills the strip position under "Release", inset by 8 on both sides: 85 - 16 = 69.
    autoReleaseButton.setBounds (right + 93, rowY + 90, 69, 17);

    equaliserButton.setBounds (79, t + 4, 20, 20);
    // The button lies inside the chart's top left corner and must stay above it; false avoids
    // taking the keyboard focus.
    equaliserButton.toFront (false);

    // The 15 pixels kept below the chart hold a gap of 1 and a strip of 14. At 600 x 500 the chart
    // is 225 x 150, and the "Freq" strip ends exactly at the bottom edge.
    const int chartWidth = (w - 150) / 2, chartHeight = h - t - 15;
    equaliserChart->setBounds (75, t, chartWidth, chartHeight);
    const auto chart = equaliserChart->getBounds();
    if (auto* k = knob (C::detectorResIndex))
        k->setBounds (chart.getX() - 15, chart.getY(), 14, chart.getHeight());
    if (auto* k = knob (C::detectorFreqIndex))
        k->setBounds (chart.getX(), chart.getBottom() + 1, chart.getWidth(), 14);

    // The 19 pixels between the graphs make room for the "Threshold" strip, which takes 14 of them
    // and ends 1 short of the curve.
    curveGraph->setBounds (chart.getRight() + 19, t, chartWidth, chartHeight);
    const auto curve = curveGraph->getBounds();
    thresholdStrip.setBounds (curve.getX() - 15, curve.getY(), 14, curve.getHeight());
    ratioStrip.setBounds (curve.getX(), curve.getBottom() + 1, curve.getWidth(), 14);
}
