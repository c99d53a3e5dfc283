/*
 * Draws a filter's magnitude curve over a live spectrum and lets menus, sliders and a draggable
 * handle change that filter. A menu choice reaches comboBoxChanged, which settles the type and has
 * createFilter install the pair in the processor; refreshUI then renames the sliders and rebinds
 * the handle's axes. The display works apart from that: its timer calls update, which samples the
 * response under designLock into responsePath, and paintOverChildren scales that path to the
 * component.
 */
#include "effects/DynAutoFilterUI.h"

#include "effects/FilterDesignTable.h"
#include "style/Style.h"

#include <cmath>

namespace
{
// Diameter in pixels. paintOverChildren centres the ellipse by subtracting 5, half of this, so the
// two must change together.
constexpr float handleSize = 10.0f;
} // namespace

DynFilterDisplay::DynFilterDisplay (DynFilterProcessor* p) : processor (p)
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    spectrumView = std::make_unique<FFTGraphView> (&processor->fftProcessor);
    addAndMakeVisible (*spectrumView);
    frequencyParam = processor->getControlParameter (0);
    levelParam = processor->getControlParameter (1);
    startTimer (timerPeriodMs);
}

DynFilterDisplay::~DynFilterDisplay()
{
    stopTimer();
    endGestures();
}

void DynFilterDisplay::update()
{
    responsePath.clear();
    // Held for the whole sampling loop, because the design may be replaced once it is released.
    // getDesign takes the same lock again, which works because juce::CriticalSection is
    // re-entrant.
    const juce::ScopedLock sl (processor->designLock);
    const auto* design = processor->getDesign();
    if (design == nullptr)
        return;

    const int rateIndex = design->findParamIndex (Dsp::ParamIdent::SampleRate);
    const double rate = rateIndex >= 0 ? design->getParams()[rateIndex] : 0.0;
    const int n = getWidth() < 9 ? 0 : getWidth() - 8;
    bool complete = true;
    for (int i = 0; i < n; ++i)
    {
        const double x = (double)i / (double)n;
        // Equal steps in x are equal ratios in frequency: x = 0.5 gives 10^2.5, about 316 Hz.
        const double f = std::pow (10.0, 1.0 + 3.0 * x);
        const float m = rate > 0.0 ? (float)std::abs (design->response (f / rate)) : std::nanf ("");
        if (!std::isfinite (m)) // a NaN (or an overflow) leaves no curve
        {
            responsePath.clear();
            complete = false;
            break;
        }
        if (i == 0)
            responsePath.startNewSubPath ((float)x, m);
        else
            responsePath.lineTo ((float)x, m);
    }
    float range = 0.0f;
    if (complete)
    {
        // A lone point at zero stretches the bounds down to magnitude 0, so their height is the
        // curve's peak and not its span: a flat response of 1 gives 1 instead of 0.
        responsePath.startNewSubPath (0.0f, 0.0f);
        range = responsePath.getBounds().getHeight();
    }
    // The peak fills the height: a peak of 2 gives a scale of 0.5. As 1 / 0.02 is 50, the scale
    // meets maximumScale without a jump, and an empty curve cannot divide by zero.
    verticalScale = range > smallestRange ? 1.0f / range : maximumScale;
}

void DynFilterDisplay::paintOverChildren (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const float xs = w < 9 ? 0.0f : (float)(w - 8), hs = h < 9 ? 0.0f : (float)(h - 8);
    const float base = (float)juce::jmax (h, 8) - 4.0f;
    // Magnitude grows upward from base, 4 pixels above the bottom. At height 200 and scale 0.5,
    // magnitude 2 lands at 196 - 96 * 2 = 4 and magnitude 1, the green line, at 100.
    const auto transform = juce::AffineTransform (xs, 0.0f, 4.0f, 0.0f, -verticalScale * hs, base);

    float ux = 0.0f, uy = 1.0f;
    transform.transformPoint (ux, uy);
    g.setColour (juce::Colours::darkgreen);
    g.fillRect (1, (int)uy, w - 2, 1);

    g.setColour (juce::Colours::goldenrod);
    g.strokePath (responsePath,
                  juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt),
                  transform);

    g.setColour (findColour (StyleSheet::textColourId));
    g.drawRect (getLocalBounds(), 1);

    const auto position = [] (const MidiParam* p)
    { return p != nullptr ? p->convertTo0to1 (p->getPlainValue()) : 0.0f; };
    const float u = position (frequencyParam), v = position (levelParam);
    g.setColour (juce::Colours::orangered);
    g.drawEllipse (u * (float)w - 5.0f, (float)h * (1.0f - v) - 5.0f, handleSize, handleSize, 1.0f);
}

void DynFilterDisplay::resized()
{
    spectrumView->setBounds (getLocalBounds());
}

void DynFilterDisplay::timerCallback()
{
    update();
    repaint();
}

// Turns pixels into 0 .. 1 positions with y flipped; paintOverChildren does the inverse, so at
// height 200 a press at y = 50 sets 0.75 and is drawn back at 50. The limits matter for drags that
// leave the component.
void DynFilterDisplay::setHandle (const juce::MouseEvent& e)
{
    const float w = (float)juce::jmax (1, getWidth()), h = (float)juce::jmax (1, getHeight());
    if (frequencyParam != nullptr)
        frequencyParam->updateValue (juce::jlimit (0.0f, 1.0f, (float)e.x / w), true, 0.0);
    if (levelParam != nullptr)
        levelParam->updateValue (juce::jlimit (0.0f, 1.0f, (h - (float)e.y) / h), true, 0.0);
}

void DynFilterDisplay::mouseDown (const juce::MouseEvent& e)
{
    endGestures();
    // Remembered because refreshUI may rebind the axes during a drag, and the release must end the
    // gestures that were begun. A parameter on both axes is entered once, so its gesture is not
    // opened twice.
    gestureParams[0] = frequencyParam;
    gestureParams[1] = levelParam != frequencyParam ? levelParam : nullptr;
    for (auto* p : gestureParams)
        if (p != nullptr)
            p->beginGesture();
    setHandle (e);
}

void DynFilterDisplay::mouseDrag (const juce::MouseEvent& e)
{
    setHandle (e);
    repaint();
}

void DynFilterDisplay::mouseUp (const juce::MouseEvent&)
{
    endGestures();
}

void DynFilterDisplay::endGestures()
{
    // Taking the pointers by reference lets the loop clear them, so a second call, as from the
    // destructor after a release, does nothing.
    for (auto*& p : gestureParams)
    {
        if (p != nullptr)
            p->endGesture();
        p = nullptr;
    }
}

//==============================================================================
DynAutoFilterUI::DynAutoFilterUI (DynFilterProcessor* p) : display (p), processor (p)
{
    setName ("tt filter control");
    processor->addChangeListener (this);
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::focusContainer);
    setRepaintsOnMouseActivity (true);

    familyBox.clear (juce::dontSendNotification);
    for (int family = 1; family <= FilterDesignTable::numFamilies; ++family)
        familyBox.addItem (FilterDesignTable::familyName (family), family);
    familyBox.addListener (this);
    buildTypeMenu (&typeBox);
    typeBox.addListener (this);
    addAndMakeVisible (familyBox);
    addAndMakeVisible (typeBox);

    // The menus show the installed design; opening the editor installs nothing.
    const int family = processor->getDesignFamily(), type = processor->getDesignType();
    if (FilterDesignTable::hasDesign (family, type))
    {
        // The family comes first: buildTypeMenu reads its selected id, and the type can be
        // selected once its item exists.
        familyBox.setSelectedId (family, juce::dontSendNotification);
        buildTypeMenu (&typeBox);
        typeBox.setSelectedId (type, juce::dontSendNotification);
    }

    for (int i = 0; i < processor->getNumParams(); ++i)
        if (auto* param = processor->getControlParameter (i))
            addAndMakeVisible (sliders.add (new BW_Slider (param)));

    addAndMakeVisible (display);
    setSize (400, 200);
    refreshUI();
}

DynAutoFilterUI::~DynAutoFilterUI()
{
    processor->removeChangeListener (this);
    familyBox.removeListener (this);
    typeBox.removeListener (this);
}

void DynAutoFilterUI::buildTypeMenu (juce::ComboBox* box)
{
    box->clear (juce::sendNotificationAsync);
    for (const auto& item : FilterDesignTable::typeMenu (familyBox.getSelectedId()))
        box->addItem (item.text, item.type);
}

void DynAutoFilterUI::createFilter()
{
    const int family = familyBox.getSelectedId(), type = typeBox.getSelectedId();
    // A menu's late notice of the pair already installed must not rebuild the design.
    if (family != processor->getDesignFamily() || type != processor->getDesignType())
        processor->installDesign (family, type);
    refreshUI();
}

void DynAutoFilterUI::refreshUI()
{
    MidiParam *frequency = nullptr, *level = nullptr;
    const int count = processor->getNumParams();
    for (int i = 0; i < count; ++i)
    {
        auto* param = processor->getControlParameter (i);
        if (param == nullptr)
            continue;
        if (i >= sliders.size())
            addAndMakeVisible (sliders.add (new BW_Slider (param)));
        const auto name = param->getName (100);
        sliders[i]->setName (name);
        sliders[i]->showLabels();
        if (name == "Fc")
            frequency = param;
        else if (name == "BW" || name == "Gain" || name == "Q")
            level = param;
    }
    for (int i = count; i < sliders.size(); ++i)
        sliders[i]->setVisible (false);
    // With one of them missing, as for a design that shows "Ripple" and "none", the handle keeps
    // its earlier axes.
    if (frequency != nullptr && level != nullptr)
    {
        display.frequencyParam = frequency;
        display.levelParam = level;
    }
    lastTypeId = typeBox.getSelectedId();
    // Sliders added above have no bounds until this call.
    resized();
}

void DynAutoFilterUI::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &familyBox)
    {
        buildTypeMenu (&typeBox);
        // Refilling the menu dropped its selection, so the earlier choice comes from lastTypeId.
        // With 4 chosen before and a family that has no type 4, the menu falls back to 1.
        const bool keepType = lastTypeId != 0 && typeBox.indexOfItemId (lastTypeId) >= 0;
        typeBox.setSelectedId (keepType ? lastTypeId : 1, juce::dontSendNotification);
    }
    else if (box != &typeBox)
    {
        return;
    }
    lastTypeId = typeBox.getSelectedId();
    createFilter();
}

void DynAutoFilterUI::paint (juce::Graphics& g)
{
    g.fillAll (findColour (StyleSheet::baseColourId));
}

void DynAutoFilterUI::resized()
{
    const int w = getWidth(), h = getHeight();
    familyBox.setBounds (5, 0, 100, 20);
    typeBox.setBounds (5, 35, 100, 20);
    // Columns of 25 pixels from x = 5: sliders 0 to 3 end at 105, where the display begins.
    for (int i = 0; i < sliders.size(); ++i)
        sliders[i]->setBounds (5 + 25 * i, 60, 25, h - 60);
    display.setBounds (105, 0, w - 110, h);
}
