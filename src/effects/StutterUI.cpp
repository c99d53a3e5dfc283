/*
 * Draws the recorded bar with the grain marked on it and turns mouse presses into parameter
 * changes. Each timer tick compares the published write position with what is already drawn and
 * adds the new columns to an image, which paint() then shows twice, once mirrored, beneath the
 * markers. drawnPosition and lastPoint carry the outline from one tick to the next. Control flows
 * the other way through the parameters, where a press opens gestures and the release closes them,
 * and through the processor's two flag setters behind the switches.
 */
#include "effects/StutterUI.h"

#include "ui/PanelPainting.h"
#include "style/Style.h"

namespace
{
/** Knob side and the x of the first grain knob. */
constexpr int knobSide = 80, firstKnobX = 150;
constexpr int buttonWidth = 100, buttonHeight = 25;

/** Starts the gesture of p and applies the position 0 .. 1. */
void pressParam (MidiParam* p, float position)
{
    if (p == nullptr)
        return;
    // The gesture opens before the value changes, so that the first change already belongs to it;
    // releaseParam() closes it.
    p->beginGesture();
    p->updateValue (position, true, 0.0);
}

void releaseParam (MidiParam* p)
{
    if (p != nullptr && p->getParamObject() != nullptr)
        p->endGesture();
}
} // namespace

//==============================================================================
StutterUI::MeasureViewer::MeasureViewer (StutterProcessor* p)
    : processor (p), waveform (juce::Image::ARGB, 300, 50, true)
{
    // A processor with fewer parameters leaves these pointers null, so every use of them below
    // checks first.
    const int count = processor->getNumParams();
    enabledParam = processor->getControlParameter (StutterProcessor::enabledIndex);
    if (count > StutterProcessor::grainPositionIndex)
        grainPositionParam = processor->getControlParameter (StutterProcessor::grainPositionIndex);
    if (count > StutterProcessor::grainLengthIndex)
        grainLengthParam = processor->getControlParameter (StutterProcessor::grainLengthIndex);

    processor->addChangeListener (this);
    waveform.clear (waveform.getBounds(), findColour (StyleSheet::darkColourId));
    startTimer (timerPeriodMs);
}

StutterUI::MeasureViewer::~MeasureViewer()
{
    stopTimer();
    processor->removeChangeListener (this);
}

// Maps the column's sample range to overview cells, takes each channel's highest peak there and
// averages the channels. In a bar of 96000 samples with 320 per column, column 150 starts at
// sample 48000, the middle cell.
float StutterUI::MeasureViewer::columnLevel (int q, int samplesPerColumn, int barLength) const noexcept
{
    // The display copy holds the peaks of BarOverview::numCells equal cells of the bar.
    constexpr int cells = BarOverview::numCells;
    // The 64-bit product keeps sample * cells from overflowing on long bars.
    const auto cellOf = [barLength] (juce::int64 sample)
    { return (int)juce::jlimit ((juce::int64)0, (juce::int64)cells, sample * cells / barLength); };
    const int from = cellOf ((juce::int64)q * samplesPerColumn);
    // A column narrower than a cell still reads one cell. A column that starts at the bar's end
    // gets from == cells, so the loop below reads nothing and the level is 0.
    const int to = juce::jmax (from + 1, cellOf ((juce::int64) (q + 1) * samplesPerColumn));
    float sum = 0.0f;
    for (int c = 0; c < BarOverview::numChannels; ++c)
    {
        float peak = 0.0f;
        for (int cell = from; cell < juce::jmin (to, cells); ++cell)
            peak = juce::jmax (peak, processor->barOverview.getPeak (c, cell));
        sum += peak;
    }
    return juce::jlimit (0.0f, 1.0f, 0.5f * sum);
}

void StutterUI::MeasureViewer::timerCallback()
{
    int p = processor->shownWritePosition.load (std::memory_order_relaxed);
    if (p == drawnPosition)
        return;
    const int barLength = processor->shownBarLength.load (std::memory_order_relaxed);
    const int imageWidth = waveform.getWidth();
    // Whole samples per column: a bar of 96000 samples on an image 300 wide gives 320.
    const int samplesPerColumn = imageWidth > 0 ? barLength / imageWidth : 0;
    // A bar shorter than the image is wide has no column to draw.
    if (samplesPerColumn <= 0)
        return;

    // A write position behind the drawn one means that recording has wrapped. This tick only
    // finishes the old bar up to its end; the start of the new one is left to a later tick.
    if (drawnPosition > p)
        p = barLength;
    const int c0 = drawnPosition / samplesPerColumn, c1 = p / samplesPerColumn;
    if (c1 > c0)
    {
        const auto h = (float)waveform.getHeight();
        juce::Graphics g (waveform);
        // Wipes the previous bar's drawing from the columns about to be redrawn.
        g.setColour (juce::Colours::black);
        g.fillRect (c0, 0, c1 - c0, waveform.getHeight());

        juce::Path path;
        // Starting at the last point of the previous tick joins the two pieces of outline without
        // a gap.
        path.startNewSubPath (lastPoint);
        const auto base = findColour (StyleSheet::textColourId);
        // The two end colours are placeholders: the loop overwrites them at c0 and c1 and adds a
        // stop at each even column between. With c0 = 10 and c1 = 20, column 14 gets its stop at
        // 0.4.
        juce::ColourGradient gradient (base, (float)c0, 0.0f, base, (float)c1, 0.0f, false);
        for (int q = c0; q <= c1; ++q)
        {
            const float level = columnLevel (q, samplesPerColumn, barLength);
            // Silence lies at row 0 and louder levels reach further down the image; paint() turns
            // one copy over.
            lastPoint = {(float)q, level * h};
            path.lineTo (lastPoint);
            const auto shade = base.withMultipliedBrightness (level);
            if (q == c0)
                gradient.setColour (0, shade);
            else if (q == c1)
                gradient.setColour (gradient.getNumColours() - 1, shade);
            else if (q % 2 == 0)
                gradient.addColour ((double)(q - c0) / (double)(c1 - c0), shade);
        }
        drawnPosition = p;

        // The copy is taken before the path is closed along row 0, so the white stroke follows the
        // outline only and not the sides or the base of the filled shape.
        const juce::Path open (path);
        path.lineTo ((float)c1, 0.0f);
        path.lineTo ((float)c0, 0.0f);
        path.closeSubPath();
        g.setGradientFill (gradient);
        g.fillPath (path);
        g.setColour (juce::Colours::white);
        g.strokePath (
            open, juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    // After a bar has been drawn to its end, the next one begins at column 0. lastPoint keeps its
    // height, so the new outline starts at the level where the old one stopped.
    if (drawnPosition == barLength || c1 == c0)
    {
        drawnPosition = 0;
        lastPoint.x = 0.0f;
    }
    repaint();
}

void StutterUI::MeasureViewer::paint (juce::Graphics& g)
{
    const auto w = (float)getWidth(), h = (float)getHeight();
    const auto imageW = (float)waveform.getWidth(), imageH = (float)waveform.getHeight();
    if (imageW > 0.0f && imageH > 0.0f)
    {
        const float sx = w / imageW, sy = (h / 2.0f) / imageH;
        // The negative scale flips the image into the upper half: with h = 120 and an image 90
        // high, sy is 2/3, row 0 lands at y = 60 and row 90 at y = 0. The second copy runs from y
        // = 60 downwards, so silence meets in the middle.
        g.drawImageTransformed (waveform, juce::AffineTransform (sx, 0.0f, 0.0f, 0.0f, -sy, imageH * sy));
        g.drawImageTransformed (waveform, juce::AffineTransform::scale (sx, sy).translated (0.0f, h / 2.0f));
    }

    const int barLength = processor->shownBarLength.load (std::memory_order_relaxed);
    // Before a bar length is published there is nothing to scale by, and the division below would
    // be by zero.
    if (barLength > 0)
    {
        const float perSample = w / (float)barLength;
        g.setColour (juce::Colours::gold);
        g.fillRect ((float)(int)((float)drawnPosition * perSample), 0.0f, 1.0f, h);

        const bool enabled = enabledParam != nullptr && enabledParam->getValue() != 0.0f;
        g.setColour (juce::Colours::lightcyan.withAlpha (enabled ? 0.7f : 0.3f));
        const auto grainStart = (float)processor->shownGrainStart.load (std::memory_order_relaxed);
        const float grainLength = processor->shownRelGrainLength.load (std::memory_order_relaxed);
        const float rate = processor->shownRateTarget.load (std::memory_order_relaxed);
        // The width is the stretch of the bar the grain uses up, not its playing time: 1000
        // samples at rate 2 cover 2000 recorded samples.
        g.fillRect (grainStart * perSample, 0.0f, grainLength * rate * perSample, h);
        const float played = processor->shownGrainPosition.load (std::memory_order_relaxed);
        g.fillRect ((float)(int)(((float)(int)played + grainStart) * perSample), 0.0f, 1.0f, h);

        const auto paintGrid = [&] (float cell, float y, float height, juce::Colour colour)
        {
            // Written as a negation so that NaN is refused too. A cell of 0 must not get through,
            // because the loop below would never reach w.
            if (!(cell > smallestGridCell))
                return;
            g.setColour (colour);
            // Each cell leaves one pixel free on both sides: a cell of 20 is painted 18 wide,
            // starting at x + 1.
            for (float x = 0.0f; x < w; x += cell)
                g.fillRect (x + 1.0f, y, cell - 2.0f, height);
        };
        paintGrid (processor->shownWinLength.load (std::memory_order_relaxed) * perSample, 2.0f, 10.0f,
                   juce::Colours::grey);
        paintGrid (grainLength * perSample, 14.0f, 5.0f, juce::Colours::skyblue);
    }
    paintShine (g, this);
    paintLitEdges (g, this);
}

void StutterUI::MeasureViewer::resized()
{
    ColorShiftingComponent::resized();
    // The image has 1.5 times the view's resolution but covers only half its height, since paint()
    // shows it twice. At least one pixel each way keeps it valid for an empty view.
    const int w = juce::jmax (1, (int)(1.5 * getWidth())), h = juce::jmax (1, (int)(1.5 * getHeight() * 0.5));
    // Rescaling keeps the columns drawn so far. drawnPosition counts samples, not columns, so it
    // stays valid at the new width.
    waveform = waveform.rescaled (w, h, juce::Graphics::mediumResamplingQuality);
}

void StutterUI::MeasureViewer::setEnabled (bool on)
{
    const float value = on ? 1.0f : 0.0f;
    if (enabledParam != nullptr)
        enabledParam->setValue (value);
    // The processor's own Enabled is touched only while "Live" is on, and only when it differs,
    // which spares a redundant change.
    if (processor->liveParam.getValue() != 0.0f && processor->enabledParam.getValue() != value)
        processor->enabledParam.setValue (value);
}

void StutterUI::MeasureViewer::setGrainFromPointer (const juce::MouseEvent& e, bool clamp)
{
    const float w = (float)juce::jmax (1, getWidth()), h = (float)juce::jmax (1, getHeight());
    // Pixel rows grow downwards, so y is turned round: the top edge gives 1, the longest grain,
    // and the bottom edge 0.
    float x = (float)e.x / w, y = 1.0f - (float)e.y / h;
    // A drag can leave the component, which would give shares below 0 or above 1.
    if (clamp)
    {
        x = juce::jlimit (0.0f, 1.0f, x);
        y = juce::jlimit (0.0f, 1.0f, y);
    }
    if (grainPositionParam != nullptr)
        grainPositionParam->updateValue (x, true, 0.0);
    if (grainLengthParam != nullptr)
        grainLengthParam->updateValue (y, true, 0.0);
}

void StutterUI::MeasureViewer::mouseDown (const juce::MouseEvent& e)
{
    // Opens both gestures and holds the effect on until mouseUp(), which must undo all three.
    setEnabled (true);
    const float w = (float)juce::jmax (1, getWidth()), h = (float)juce::jmax (1, getHeight());
    pressParam (grainPositionParam, (float)e.x / w);
    pressParam (grainLengthParam, 1.0f - (float)e.y / h);
}

void StutterUI::MeasureViewer::mouseDrag (const juce::MouseEvent& e)
{
    setGrainFromPointer (e, true);
}

void StutterUI::MeasureViewer::mouseUp (const juce::MouseEvent&)
{
    setEnabled (false);
    releaseParam (grainPositionParam);
    releaseParam (grainLengthParam);
}

//==============================================================================
StutterUI::StutterUI (StutterProcessor* p) : measureViewer (p), processor (p)
{
    // Sliders are added in parameter order because resized() picks them by parameter index; this
    // holds as long as no parameter in the range is null.
    for (int i = 0; i < processor->getNumParams(); ++i)
        if (auto* param = processor->getControlParameter (i))
            addAndMakeVisible (sliders.add (new BW_Slider (param)));

    addAndMakeVisible (measureViewer);
    gateButton.setClickingTogglesState (true);
    // The button has already toggled when onClick runs, so the state read here is the new one.
    gateButton.onClick = [this] { processor->setGate (gateButton.getToggleState()); };
    addAndMakeVisible (gateButton);
    dynamicsButton.setClickingTogglesState (true);
    dynamicsButton.onClick = [this] { processor->setDynamics (dynamicsButton.getToggleState()); };
    addAndMakeVisible (dynamicsButton);
    // Comes last because setting the size calls resized(), which places the children added above.
    setSize (700, 250);
}

StutterUI::~StutterUI() = default;

void StutterUI::resized()
{
    ColorShiftingComponent::resized();
    const int w = getWidth(), h = getHeight();
    measureViewer.setBounds (4, 4, w - 8, h / 2 - 8);
    const int y = h / 2 + 4;
    gateButton.setBounds (4, y, buttonWidth, buttonHeight);
    dynamicsButton.setBounds (4, y + 30, buttonWidth, buttonHeight);
    // Only the six grain knobs are placed. Index 7 lands at x = 150 + 5 * 80 = 550 and ends at
    // 630, inside the width of 700.
    for (int i = StutterProcessor::grainLengthIndex;
         i <= StutterProcessor::fadeLengthIndex && i < sliders.size(); ++i)
        sliders[i]->setBounds (firstKnobX + (i - StutterProcessor::grainLengthIndex) * knobSide, y, knobSide,
                               knobSide);
}
