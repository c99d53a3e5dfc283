/*
 * Draws the response curve of the processor's current filter with a dot that the mouse drags,
 * frequency across and resonance up. A timer repaints the chart, and paint reads the design and
 * both parameters afresh, so changes made elsewhere show up without a message. The filter shape
 * does travel by messages: choosing an icon creates a filter, and a change of the processor
 * selects the matching icon. Drags are enclosed in parameter gestures, which several paths may
 * end.
 */
#include "effects/BrickWallChart.h"

#include "ui/PanelPainting.h"
#include "style/Style.h"

#include <cmath>

namespace
{
constexpr int iconFadeInMs = 250, iconFadeOutMs = 1000, iconDragFadeMs = 500;
constexpr float dotSize = 10.0f, strokeThickness = 1.3f;

float normalisedValue (const MidiParam* p)
{
    return p != nullptr && p->getParamObject() != nullptr ? p->getValue() : 0.0f;
}
} // namespace

int BrickWallChart::typeOfIcon (int index) noexcept
{
    if (!juce::isPositiveAndBelow (index, numIcons))
        return 0;
    // Type 3 has no icon, so the indexes from 2 on skip it: icon 1 is type 2, icon 2 is type 4 and
    // icon 6 is type 8. iconOfType is the inverse, and both depend on the order in which
    // addFilterShapeIcons adds the icons.
    return index < 2 ? index + 1 : index + 2;
}

int BrickWallChart::iconOfType (int type) noexcept
{
    if (type == 1 || type == 2)
        return type - 1;
    if (type >= 4 && type <= 8)
        return type - 2;
    // -1 makes showType leave the box as it is.
    return -1;
}

void BrickWallChart::addFilterShapeIcons (BW_IconComboBox& box)
{
    auto* sheet = dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel());
    if (sheet == nullptr)
        return;
    for (auto* icon : {&sheet->lowPassIcon, &sheet->highPassIcon, &sheet->bandPassIcon, &sheet->notchIcon,
                       &sheet->stepDownIcon, &sheet->stepUpIcon, &sheet->pulseIcon})
        box.addIconItem (*icon);
}

void BrickWallChart::showType (BW_IconComboBox& box, int type)
{
    const int icon = iconOfType (type);
    // The equality test also ends the circle of messages: a new icon leads to createFilter, and a
    // change message from the processor leads back here, where the icon then already matches.
    if (icon < 0 || box.selectedIndex == icon)
        return;
    box.selectedIndex = icon;
    box.repaint();
    box.sendChangeMessage();
}

//==============================================================================
BrickWallChart::BrickWallChart (AutoFilterProcessor* p) : processor (p)
{
    spectrumView = std::make_unique<FFTGraphView> (&processor->fftProcessor);
    addAndMakeVisible (*spectrumView);
    startTimer (timerPeriodMs);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);

    // The box is added hidden; it appears when the mouse enters or through
    // showIconsExceptWhileDragging.
    addChildComponent (iconBox);
    addFilterShapeIcons (iconBox);
    iconBox.addChangeListener (this);

    frequencyParam = processor->getControlParameter (AutoFilterProcessor::freqIndex);
    resonanceParam = processor->getControlParameter (AutoFilterProcessor::resIndex);
    setOpaque (true);
    setWantsKeyboardFocus (false);
    processor->addChangeListener (this);
}

BrickWallChart::~BrickWallChart()
{
    // A chart deleted in the middle of a drag would otherwise leave both gestures open.
    endGestures();
    processor->removeChangeListener (this);
    iconBox.removeChangeListener (this);
    stopTimer();
}

void BrickWallChart::refreshUI()
{
    showType (iconBox, processor->filterType.load());
}

void BrickWallChart::showIconsExceptWhileDragging()
{
    iconBox.setVisible (true);
    iconBox.toFront (false);
    keepIconsShown = true;
    refreshUI();
}

juce::AffineTransform BrickWallChart::calcTransform()
{
    const auto w = (float)getWidth(), h = (float)getHeight();
    const auto b = responsePath.getBounds();
    // The floor of 0.001 avoids a division by zero for an empty or flat path. With h = 100, ky is
    // 0.92, so the lowest magnitude lands at 0.92 * 100 + 4 = 96 and the highest at 4, which
    // leaves a margin of 4 pixels.
    const float sx = w / juce::jmax (0.001f, b.getWidth()), sy = h / juce::jmax (0.001f, b.getHeight());
    const float kx = (w - 8.0f) / w, ky = (h - 8.0f) / h;
    // x -> kx sx (x - x0) + 4, y -> ky (h - sy (y - y0)) + 4
    chartTransform = juce::AffineTransform (kx * sx, 0.0f, 4.0f - kx * sx * b.getX(), 0.0f, -ky * sy,
                                            ky * (h + sy * b.getY()) + 4.0f);
    return chartTransform;
}

bool BrickWallChart::buildResponse (int w)
{
    responsePath.clear();
    const auto* design = processor->getDesign();
    // Without a design the path stays empty and chartTransform is not renewed; false tells paint
    // to leave out the unity line, which needs it.
    if (design == nullptr)
        return false;

    const double rate = processor->getSampleRate();
    const int n = w - 6;
    for (int i = 0; i < n; ++i)
    {
        const float x = (float)i / (float)n;
        // x is a position on the frequency parameter's own 0 .. 1 scale, the one that also places
        // the dot, so the curve follows that parameter's skew.
        const double f = frequencyParam != nullptr ? frequencyParam->convertFrom0to1 (x) : 0.0;
        // An unknown rate yields a NaN on purpose, so that it takes the same way out as an
        // unusable response. The function still returns true then, and the unity line is drawn
        // without a curve.
        const float m = rate > 0.0 ? (float)std::abs (design->response (f / rate)) : std::nanf ("");
        if (!std::isfinite (m)) // a NaN (or an overflow) leaves no curve
        {
            responsePath.clear();
            break;
        }
        if (i == 0)
            responsePath.startNewSubPath (x, m);
        else
            responsePath.lineTo (x, m);
    }
    // The magnitudes 0.5 .. 1.5 always lie inside the fitted range.
    responsePath.startNewSubPath (1.0f, 0.5f);
    // These points also carry x = 1, because the loop ends at (n - 1) / n and the fit would
    // otherwise stretch the curve. A subpath of a single point draws no line.
    responsePath.startNewSubPath (1.0f, 1.5f);
    responsePath.applyTransform (calcTransform());
    return true;
}

void BrickWallChart::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (w < 20 || h < 20)
        return;
    const bool hasDesign = buildResponse (w);

    const auto dark = findColour (StyleSheet::darkColourId);
    g.fillAll (dark);

    // Moves the brightness half way round its range to contrast with the background: 0.2 becomes
    // 0.7 and 0.8 becomes 0.3.
    const auto c1 = dark.withBrightness (std::fmod (dark.getBrightness() + 0.5f, 1.0f));
    const auto c2 = c1.withRotatedHue (0.2f);
    juce::ColourGradient glow (c1, (float)w / 2.0f, (float)h / 2.0f, c2.withAlpha ((juce::uint8)0x33), 0.0f,
                               0.0f, true);
    glow.addColour (0.7, c1.withAlpha ((juce::uint8)0xcc));
    g.setGradientFill (glow);
    auto stroked = responsePath;
    // Applied to the copy only, on top of the fit: with h = 100, heights 4 to 96 become about 7.4
    // to 84.6.
    stroked.applyTransform (
        juce::AffineTransform::scale ((float)(w - 8) / (float)w, (float)(h - 16) / (float)h)
            .translated (4.0f, 4.0f));
    g.strokePath (stroked, juce::PathStrokeType (strokeThickness, juce::PathStrokeType::mitered,
                                                 juce::PathStrokeType::butt));

    paintShine (g, this);

    if (hasDesign)
    {
        // The point (0, 1) is magnitude 1, where the filter neither boosts nor cuts.
        // chartTransform turns it into a pixel row, so buildResponse must have run first.
        float unityX = 0.0f, unityY = 1.0f;
        chartTransform.transformPoint (unityX, unityY);
        const int y = (int)unityY;
        if (y >= 3 && w >= 13)
        {
            g.setColour (findColour (StyleSheet::surfaceColourId).withAlpha ((juce::uint8)0xb2));
            g.fillRect (4, y, w - 12, 1);
        }
    }

    if (w >= 10 && h >= 10)
    {
        // Clips a dot near the border; the saved state returns at the end of this block, before
        // the bevel is painted.
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (1, 1, w - 2, h - 2);
        const float cx = normalisedValue (frequencyParam) * (float)w;
        const float cy = (float)h - normalisedValue (resonanceParam) * (float)h;
        const auto dot = juce::Rectangle<float> (dotSize, dotSize).withCentre ({cx, cy});
        const auto highlight = findColour (StyleSheet::highlightColourId);
        g.setColour (highlight.withAlpha ((juce::uint8)0x99));
        g.fillEllipse (dot);
        g.setColour (highlight);
        g.drawEllipse (dot, strokeThickness);
    }

    paintBevel (g, this, StyleSheet::lightColourId);
}

void BrickWallChart::resized()
{
    ColorShiftingComponent::resized();
    const int w = getWidth(), h = getHeight();
    spectrumView->setBounds (3, 3, w - 6, h - 6);
    iconBox.setBounds (w - 42, 2, 40, 20);
}

//==============================================================================
void BrickWallChart::fadeIconsIn (int ms)
{
    // A box already shown in full is left alone, so entering again does not make it flicker. In
    // other cases the fade starts from alpha 0.
    if (iconBox.isVisible() && iconBox.getAlpha() >= 1.0f)
        return;
    iconBox.setAlpha (0.0f);
    iconBox.setVisible (true);
    animator.animateComponent (&iconBox, iconBox.getBounds(), 1.0f, ms, false, 1.0, 1.0);
}

void BrickWallChart::fadeIconsOut (int ms)
{
    animator.fadeOut (&iconBox, ms);
    // fadeOut animates a snapshot of the box, so the box itself can be hidden at once and takes no
    // clicks while its image fades.
    iconBox.setVisible (false);
}

void BrickWallChart::mouseEnter (const juce::MouseEvent& e)
{
    ColorShiftingComponent::mouseEnter (e);
    iconBox.toFront (false);
    fadeIconsIn (iconFadeInMs);
}

void BrickWallChart::mouseExit (const juce::MouseEvent& e)
{
    ColorShiftingComponent::mouseExit (e);
    // Moving onto the icon box also counts as leaving the chart. Without this test the icons would
    // vanish under the pointer.
    if (isMouseOver (true))
        return;
    if (iconBox.isVisible())
        fadeIconsOut (iconFadeOutMs);
}

void BrickWallChart::setDot (const juce::MouseEvent& e)
{
    // A size of at least 1 avoids a division by zero. A drag may leave the chart, so positions are
    // limited: at a width of 200, x = 250 gives 1.25 and is set as 1.
    const auto w = (float)juce::jmax (1, getWidth()), h = (float)juce::jmax (1, getHeight());
    if (frequencyParam != nullptr)
        frequencyParam->updateValue (juce::jlimit (0.0f, 1.0f, (float)e.x / w), true, 0.0);
    if (resonanceParam != nullptr)
        resonanceParam->updateValue (1.0f - juce::jlimit (0.0f, 1.0f, (float)e.y / h), true, 0.0);
}

void BrickWallChart::beginGestures()
{
    // The flag pairs each begin with one end. mouseUp, focusLost and the destructor may all call
    // endGestures, and the later calls do nothing.
    if (gesturesOpen)
        return;
    gesturesOpen = true;
    for (auto* p : {frequencyParam, resonanceParam})
        if (p != nullptr)
            p->beginGesture();
}

void BrickWallChart::endGestures()
{
    if (!gesturesOpen)
        return;
    gesturesOpen = false;
    for (auto* p : {frequencyParam, resonanceParam})
        if (p != nullptr && p->getParamObject() != nullptr)
            p->endGesture();
}

void BrickWallChart::mouseDown (const juce::MouseEvent& e)
{
    // The gestures open before the first value is set, so that the jump to the click belongs to
    // the same edit as the drag.
    beginGestures();
    setDot (e);
    if (keepIconsShown && iconBox.isVisible())
        fadeIconsOut (iconDragFadeMs);
}

void BrickWallChart::mouseDrag (const juce::MouseEvent& e)
{
    setDot (e);
}

void BrickWallChart::mouseUp (const juce::MouseEvent&)
{
    if (keepIconsShown)
        fadeIconsIn (iconDragFadeMs);
    endGestures();
}

void BrickWallChart::focusLost (FocusChangeType)
{
    endGestures();
}

void BrickWallChart::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &iconBox)
    {
        // Type 0 means that no valid icon is selected, and the current filter stays.
        if (const int type = typeOfIcon (iconBox.selectedIndex); type != 0)
            processor->createFilter (1, type);
    }
    else if (source == processor)
    {
        refreshUI();
    }
}

void BrickWallChart::timerCallback()
{
    if (auto* enabled = processor->getControlParameter (AutoFilterProcessor::enabledIndex);
        enabled != nullptr && enabled->getParamObject() != nullptr)
        repaint();
}
