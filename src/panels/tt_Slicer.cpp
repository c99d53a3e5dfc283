/*
 * Draws a deck's level waveform with a moving position line, and sets it between a row of slice
 * buttons and two knobs. A timer repaints LoopWaveform, and paint itself calls updateSnapshot, so
 * new levels are fetched as part of drawing. The shape comes from the stored snapshot, while the
 * position line is read live from the deck on each paint. tt_Slicer builds and lays out the
 * children, whose buttons and visible knobs are bound to the deck's parameters.
 */
#include "panels/tt_Slicer.h"

#include "turntable/Turntable.h"
#include "ui/PanelPainting.h"
#include "style/Style.h"

#include <cmath>
#include <limits>

namespace
{
/** Bars the snapshot spans; its second half, from the play position on, is drawn. */
constexpr float snapshotBars = 2.0f;
/** Pixels the shape keeps free above and below. */
constexpr float shapeMargin = 10.0f;
/** A shape flatter than this is centred instead of stretched. */
constexpr float flatShape = 0.01f;
} // namespace

//==============================================================================
LoopWaveform::LoopWaveform (Turntable* d) : deck (d)
{
    jassert (deck != nullptr);
    // An opaque component must cover its whole area, so the fillAll in paint has to stay.
    setOpaque (true);
    startTimer (repaintMs);
}

LoopWaveform::~LoopWaveform()
{
    stopTimer();
}

void LoopWaveform::updateSnapshot()
{
    const auto info = sharedData->readPositionInfo();
    const int beatsPerBar = info.timeSigNumerator > 0 ? info.timeSigNumerator : fallbackBeatsPerBar;
    const double bars = info.ppqPosition / beatsPerBar;
    // Converting a non-finite or out-of-range double to int is undefined, so such positions leave
    // the old snapshot in place. In four beats per bar, position 9.5 gives 2.375, hence bar 2.
    if (!std::isfinite (bars) || std::abs (bars) >= (double)std::numeric_limits<int>::max())
        return;
    const int bar = (int)bars;
    // lastBar moves only with a snapshot, so a bar change that passes while the trigger is on is
    // caught up at the first paint after it goes off.
    if (bar == lastBar || deck->parameter (Turntable::sliceTriggerIndex).getPlainValue() != 0.0f)
        return;
    lastBar = bar;
    deck->updateArray (2 * getWidth(), snapshotBars);
    snapshot.clearQuick();
    snapshot.addArray (deck->levelArray);
}

void LoopWaveform::paint (juce::Graphics& g)
{
    refreshColors();
    const int w = getWidth(), h = getHeight();
    const float wf = (float)w, hf = (float)h;
    g.fillAll (findColour (StyleSheet::baseColourId));
    updateSnapshot();

    g.setColour (findColour (StyleSheet::surfaceColourId));
    if (h > 10)
        for (int k = 1; k < 8; ++k)
            g.fillRect ((int)(wf * (float)k / 8.0f), 5, 1, h - 10);

    if (w > 0 && snapshot.size() >= w)
    {
        juce::Path shape;
        shape.startNewSubPath (0.0f, 0.0f);
        // Array's operator[] yields 0 past the end, so a snapshot shorter than 2 * w draws flat
        // there.
        for (int i = 0; i < w; ++i)
            shape.lineTo ((float)i, hf * 0.5f * snapshot[w + i]);
        shape.lineTo (wf, 0.0f);
        // addPath would otherwise read from the very path it is extending. The flipped copy
        // mirrors the outline about y = 0.
        const auto outline = shape;
        shape.addPath (outline, juce::AffineTransform::verticalFlip (0.0f));

        const auto bounds = shape.getBounds();
        // The shape is moved to the origin, stretched, then pushed down by the margin. At height
        // 55 a peak level of 0.5 gives a mirrored height of 27.5, stretched to 35. The flat case
        // avoids dividing by a height near zero.
        if (bounds.getHeight() > flatShape)
            shape.applyTransform (
                juce::AffineTransform::translation (-bounds.getX(), -bounds.getY())
                    .scaled (wf / bounds.getWidth(), (hf - 2.0f * shapeMargin) / bounds.getHeight())
                    .translated (0.0f, shapeMargin));
        else
            shape.applyTransform (juce::AffineTransform::translation (0.0f, hf / 2.0f));
        g.fillPath (shape);
        g.setColour (findColour (StyleSheet::lightColourId));
        g.strokePath (shape, juce::PathStrokeType (1.0f));
    }

    if (h > 8)
    {
        // A non-finite phase counts as 0 before the cast to int. Phase 0.25 at width 350 puts the
        // line at x = 87.
        const float phase = deck->barPhase.load();
        g.setColour (findColour (StyleSheet::highlightColourId));
        g.fillRect ((int)(wf * (std::isfinite (phase) ? juce::jlimit (0.0f, 1.0f, phase) : 0.0f)), 4, 1,
                    h - 8);
    }
    paintBorder (g, this);
}

//==============================================================================
tt_Slicer::tt_Slicer (Turntable* d) : deck (d)
{
    jassert (deck != nullptr);
    setName ("Slicer");
    setComponentID ("Slicer" + juce::String (deck->getDeckIndex()));
    setFocusContainerType (FocusContainerType::focusContainer);
    setWantsKeyboardFocus (true);
    setRepaintsOnMouseActivity (true);
    addMouseListener (this, true);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);

    // Declared before its slider in the class, so the slider is destroyed first.
    overlap = std::make_unique<MidiParam> ("overlap", juce::NormalisableRange<float> (0.0f, 1.0f));
    overlapSlider = std::make_unique<BW_Slider> (overlap.get());
    addAndMakeVisible (*overlapSlider);
    const auto makeKnob = [this] (int index, const char* name)
    {
        auto knob = std::make_unique<BW_Slider> (&deck->parameter (index));
        addAndMakeVisible (*knob);
        knob->setName (name);
        knob->showLabels();
        return knob;
    };
    stutterKnob = makeKnob (Turntable::sliceLengthIndex, "Stutter");
    pitchKnob = makeKnob (Turntable::playSpeedIndex, "Pitch");
    waveform = std::make_unique<LoopWaveform> (deck);
    addAndMakeVisible (*waveform);
    for (int i = 0; i < numSlices; ++i)
    {
        // Relies on the eight slice parameters having consecutive indices.
        auto* button = sliceButtons.add (new BW_Button (&deck->parameter (Turntable::firstSliceIndex + i)));
        button->setConnectedEdges (3);
        addAndMakeVisible (*button);
    }
    // Must come last: setSize calls resized, which dereferences the waveform and both knobs.
    setSize (initialWidth, initialHeight);
}

tt_Slicer::~tt_Slicer()
{
    removeMouseListener (this);
}

juce::String tt_Slicer::getTooltip()
{
    return "Slicer \nJump between points in the last measure";
}

void tt_Slicer::resized()
{
    const int w = getWidth(), h = getHeight();
    // Integer division: width 350 gives 43 per button, leaving 6 pixels free at the right.
    const int buttonWidth = w / numSlices;
    for (int i = 0; i < sliceButtons.size(); ++i)
        sliceButtons[i]->setBounds (i * buttonWidth, 0, buttonWidth, buttonHeight);
    waveform->setBounds (0, buttonHeight, w, waveformHeight);
    // The two knobs side by side stay inside the panel's width.
    const int s = juce::jmax (0, juce::jmin (h - waveform->getBottom(), w / 2));
    // At 350 by 200 the waveform ends at 77, so s is min (123, 175) = 123.
    stutterKnob->setBounds (0, waveform->getBottom(), s, s);
    pitchKnob->setBounds (s, waveform->getBottom(), s, s);
}
