/*
 * Draws a parameter as a knob, bar or linear slider and turns mouse, menu and typed input into
 * changes to it. A press opens a gesture, drags send 0 to 1 positions through updateValue, and the
 * release closes the gesture; gestureParam remembers where it was opened. Changes come back
 * through a follower and change messages, which repaint the slider and make its label show the
 * value for a second before the name returns. Painting starts with paintKnobFamily, which mixes
 * three shared colours that paintBar and paintKnob then use. The mouse mapping, label layout and
 * painting must agree on when a slider counts as a bar.
 */
#include "ui/BW_Slider.h"

#include "ui/PanelPainting.h"
#include "style/Style.h"

#include <cmath>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float twoPi = juce::MathConstants<float>::twoPi;

/** The knob's sweep: 270 degrees clockwise from lower left. */
float angleOf (float x)
{
    // Angles run clockwise from twelve o'clock: x = 0 gives 225 degrees (lower left), x = 0.5
    // gives 360 (straight up) and x = 1 gives 495, which is 135 (lower right).
    return 5.0f * pi / 4.0f + x * 3.0f * pi / 2.0f;
}

/** Gradient end points must differ, or JUCE divides by zero. */
juce::Point<float> apart (juce::Point<float> from, juce::Point<float> to)
{
    if (from.getDistanceFrom (to) < 0.01f)
        return from.translated (0.01f, 0.01f);
    return to;
}

// Centre first, rim second: the distance between the two points is the gradient's radius, and the
// last colour continues beyond it.
juce::ColourGradient radial (juce::Colour c1, juce::Point<float> centre, juce::Colour c2,
                             juce::Point<float> rim)
{
    return juce::ColourGradient (c1, centre, c2, apart (centre, rim), true);
}

juce::ColourGradient linear (juce::Colour c1, juce::Point<float> from, juce::Colour c2, juce::Point<float> to)
{
    return juce::ColourGradient (c1, from, c2, apart (from, to), false);
}

// Fills a ring sector between two angles in radians; inner is the hole's share of the radius, so
// 0.8 leaves a thin outer band. An empty square draws nothing, which covers shapes that were
// shrunk or laid out to no size.
void fillPie (juce::Graphics& g, juce::Rectangle<float> square, float from, float to, float inner)
{
    if (square.isEmpty())
        return;
    juce::Path p;
    p.addPieSegment (square, from, to, inner);
    g.fillPath (p);
}

juce::Rectangle<float> shrunk (juce::Rectangle<float> r, float by)
{
    return r.reduced (by);
}

/** Rounded to the nearest integer, halves away from zero. */
double nearest (double y)
{
    return std::round (y);
}

bool isPowerOfTwo (double n)
{
    // The upper limit keeps the cast to an integer in range. 1 counts as a power of two, so whole
    // notes take part in the triplet and dotted tests.
    if (n < 1.0 || n > 1.0e9)
        return false;
    const auto i = (juce::int64)n;
    return (double)i == n && (i & (i - 1)) == 0;
}

/** x = 1.5 m for m a power of two: the triplet of the note value 1/m. */
bool isTriplet (double x)
{
    // x = 12 gives m = 8, so a twelfth is the triplet of an eighth. x = 4 gives 2.67, which rounds
    // to 3 and is no power of two. The 1 percent tolerance absorbs the rounding error of x = 1 /
    // v.
    const double m = 2.0 * x / 3.0;
    const double r = nearest (m);
    return isPowerOfTwo (r) && std::abs (m - r) < 0.01 * r;
}

const juce::String& infinitySign()
{
    static const juce::String s (juce::CharPointer_UTF8 ("\xe2\x88\x9e"));
    return s;
}
} // namespace

//==============================================================================
NameAndValueLabel::NameAndValueLabel (BW_Slider* s, juce::String nameOfComponent, juce::String text)
    : juce::Label (nameOfComponent, text), displayName (text)
{
    slider = s;
    setJustificationType (juce::Justification::centred);
    // Presses fall through to the slider behind, which decides between drag, menu and editor and
    // opens this label's editor itself.
    setInterceptsMouseClicks (false, false);
    setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    setFont (juce::Font (8.0f, juce::Font::plain));
    setWantsKeyboardFocus (false);
    // This replaces the displayName set from text, so the name the timer restores is the
    // component's name until showLabels renames the label after its slider.
    setName (nameOfComponent);
    setSize (50, 10);

    if (slider != nullptr && slider->param != nullptr)
    {
        // The callback captures this, so the label owns the follower and drops it in its
        // destructor.
        follower = std::make_unique<ParameterFollower> (*slider->param, [this] (float) { showValue(); });
        follower->sendInitialUpdate();
    }
}

NameAndValueLabel::~NameAndValueLabel()
{
    // The follower goes first because its callback runs showValue, which would start the timer
    // again after it was stopped.
    follower.reset();
    stopTimer();
}

// Keeps displayName in step with the component name, as it is the text timerCallback puts back
// once the value has been shown.
void NameAndValueLabel::setName (const juce::String& newName)
{
    displayName = newName;
    juce::Label::setName (newName);
}

void NameAndValueLabel::timerCallback()
{
    // Setting a label's text closes its open editor, so the name waits. The timer keeps running
    // and tries again each second until editing ends; after the text is restored it stops, making
    // it a one-shot.
    if (isBeingEdited())
        return;
    setText (displayName, juce::sendNotification);
    stopTimer();
}

void NameAndValueLabel::showValue()
{
    if (slider == nullptr || slider->param == nullptr)
        return;
    setText (formatValue (*slider->param), juce::dontSendNotification);
    // Each new value restarts the second, so during a drag the value stays up and the name returns
    // one second after the last change. showLabels checks this timer to avoid overwriting the
    // value early.
    startTimer (1000);
}

// Builds the display text in steps that depend on their order: note fractions and ratios first,
// then thousands, then note names, then the number of decimals. Without a parameter object the
// value is 0 with no prefix or units.
juce::String NameAndValueLabel::formatValue (const MidiParam& p)
{
    double v = 0.0;
    bool ratio = false;
    juce::String prefix, units;
    int beat = 0;
    float rangeStart = 0.0f, rangeEnd = 1.0f;

    if (auto* vo = p.getParamObject())
    {
        v = p.getPlainValue();
        prefix = p.valuePrefix;
        const auto& set = vo->getActiveSet();
        units = set.units;
        rangeStart = set.fullRange.start;
        rangeEnd = set.fullRange.end;
        beat = vo->beatIndex.load();
    }

    // With a beat quantization chosen, a length in measures reads as a note value, so it takes the
    // fraction path below.
    if (units == "meas" && beat != 0)
        prefix = "1/";

    if (prefix == "1/" || prefix == "1:")
    {
        // The sign moves into the prefix, because the fraction tests below work on a positive v:
        // -0.25 becomes "-1/" and 0.25.
        if (v < 0.0)
        {
            prefix = "-" + prefix;
            v = -v;
        }

        // Zero and values from one upward are not fractions, so the last two characters of the
        // prefix go and the units stay: 2 measures read "2 meas". A minus sign put in front
        // survives the cut.
        if (v < 0.0001 || v + 0.0001 > 1.0)
        {
            prefix = prefix.dropLastCharacters (2);
        }
        else
        {
            // The denominator decides the wording. v = 1/12 gives x = 12 and reads "1/8 trip"; v =
            // 0.375 gives x = 2.67, where 3x = 8 is a power of two and 1.5x = 4, so it reads "1/4
            // dot"; v = 0.25 stays a plain "1/4".
            double x = 1.0 / v;
            units = {};
            if (isTriplet (x))
            {
                units = "trip";
                x = nearest (2.0 * x / 3.0);
            }
            else if (isPowerOfTwo (nearest (3.0 * x)))
            {
                units = "dot";
                x = nearest (1.5 * x);
            }
            v = x;
        }
    }
    else if (prefix == ":1")
    {
        // The plain value is the part of the signal taken away: 0.75 gives 1 / 0.25 and reads
        // "4.0:1". At exactly 1 the division yields infinity, shown by its sign instead of a
        // number.
        const double r = 1.0 / (1.0 - v);
        v = 1.0;
        ratio = true;
        prefix = (std::isinf (r) && r > 0.0 ? infinitySign() : juce::String (r, 1)) + ":";
    }

    // 1500 "ms" becomes 1.5 "s", while other units gain a k, so 1500 "Hz" becomes 1.5 "kHz". The
    // unit must change together with the value.
    if (!ratio && v >= 1000.0)
    {
        v /= 1000.0;
        units = units == "ms" ? juce::String ("s") : "k" + units;
    }

    // A semitone range that starts at or above zero and reaches past 24 is read as absolute MIDI
    // notes, not as a transposition. The fraction is cut off, flats are used and middle C is
    // octave 4: 60 reads "C4", 61 "Db4". Numbers that are no MIDI note give empty text.
    if (units == "semis" && rangeStart >= 0.0f && rangeEnd > 24.0f)
    {
        const auto note = (int)v;
        if (note < 0 || note > 127)
            return {};
        return juce::MidiMessage::getMidiNoteName (note, false, true, 4);
    }

    // Precision shrinks as the value grows, and above 10 the fraction is cut, not rounded: 12.7
    // reads "12", 2.5 reads "2.5" and 0.333 reads "0.33".
    const double n = std::trunc (v);
    juce::String number;
    if (v == n || std::abs (v) > 10.0)
        number = juce::String ((juce::int64)n);
    else if (std::abs (v) > 1.0)
        number = juce::String (v, 1);
    else
        number = juce::String (v, 2);

    return prefix + number + " " + units;
}

void NameAndValueLabel::paint (juce::Graphics& g)
{
    // The label turns its text upright under the same 1.5 ratio that makes the slider a vertical
    // bar, since it then covers the whole bar. On knobs and horizontal bars the normal label
    // drawing is enough.
    const int w = getWidth(), h = getHeight();
    const bool knob = slider != nullptr && slider->forceKnob;
    if ((float)h < 1.5f * (float)w || knob)
    {
        juce::Label::paint (g);
        return;
    }

    const float f = juce::jmin (15.0f, (float)w);
    auto colour = findColour (juce::Label::textColourId);
    if (slider != nullptr && !slider->isEnabled())
        colour = colour.withMultipliedSaturation (0.5f).withAlpha ((juce::uint8)0x66);

    // The text is laid out along the bottom edge and turned a quarter anticlockwise about the
    // middle of its left end, so it reads upward. At 20 by 100, f is 15 and the pivot (10, 92.5);
    // the 97 pixel wide strip then runs from the bottom to about 3 pixels below the top.
    g.addTransform (juce::AffineTransform::rotation (-pi / 2.0f, (float)(w / 2), (float)h - f / 2.0f));
    g.setColour (colour);
    g.setFont (juce::Font (f, juce::Font::plain));
    g.drawText (getText(),
                juce::Rectangle<int> ((int)((float)(w / 2) - f / 2.0f), (int)((float)h - f), h - 3, (int)f),
                juce::Justification::centred, false);
}

//==============================================================================
juce::PopupMenu Q_Functions::getMenu (int current, bool pitch)
{
    juce::PopupMenu menu;
    if (pitch)
    {
        // Each item id is the base plus the scale's value, and myMenuCallback subtracts the same
        // base to get the value back.
        for (const auto& e : MusicalScales::menuEntries)
            menu.addItem (MusicalScales::menuIdBase + e.value, e.label, true, current == e.value);
        return menu;
    }

    // The entry for 0 is ticked for negative settings as well, so a menu without a chosen beat
    // still shows a tick.
    for (const int b : BeatQuantizations::menuValues)
        menu.addItem (BeatQuantizations::menuIdBase + b, BeatQuantizations::getLabel (b), true,
                      b == 0 ? current <= 0 : current == b);
    return menu;
}

//==============================================================================
BW_Slider::BW_Slider (MidiParam* p) : glow()
{
    // p must not be null; it is used at once. The slider keeps the pointer without owning it, and
    // the destructor still calls it, so the parameter has to outlive the slider.
    jassert (p != nullptr);
    glow.setGlowProperties (2.0f, juce::Colours::white);
    setName (p->getName (100));
    param = p;
    setRepaintsOnMouseActivity (true);
    glow.setGlowProperties (0.0f, juce::Colours::lightblue);
    setComponentEffect (&glow);
    setOpaque (false);
    setWantsKeyboardFocus (false);
    setFocusContainerType (FocusContainerType::none);
    // Set before showLabels, whose call to resized reads the style. 7 selects the knob and bar
    // family; other styles are painted by paintLinear.
    style = 7;

    // Also has to come before showLabels, which copies the slider's name into the label.
    if (p->getParamObject() == nullptr)
        setName ("BW Slider");
    showLabels();

    follower = std::make_unique<ParameterFollower> (*p, [this] (float) { repaint(); });
    follower->sendInitialUpdate();
    dragStartValue = 0.0f;
    param->addChangeListener (this);
    // About 30 ticks a second, used by timerCallback for automated parameters.
    startTimer (33);
    refreshUI();
}

BW_Slider::~BW_Slider()
{
    // A slider deleted in mid-drag closes its gesture while the parameter pointer is still at
    // hand, so the gesture is not left open.
    if (gestureParam != nullptr)
        endGesture();
    if (param != nullptr)
        param->removeChangeListener (this);
    label.reset();
    follower.reset();
    stopTimer();
}

// Moves the slider to another parameter; null and the current one are ignored. The order matters:
// the open gesture ends and the listener is removed while param still names the old parameter.
void BW_Slider::setMidiParam (MidiParam* p)
{
    jassert (p != nullptr);
    if (p == nullptr || p == param)
        return;

    if (gestureParam != nullptr)
        endGesture();
    param->removeChangeListener (this);
    param = p;
    param->addChangeListener (this);

    if (auto* vo = p->getParamObject())
    {
        p->setParam (vo);
        refreshUI();
        setEnabled (true);
    }
    else
    {
        // A parameter without an object has nothing to edit, so the slider shows "none"; the
        // refreshUI call below returns early for it.
        setName ("none");
        showLabels();
    }
    refreshUI();
}

// Brings glow, name and enabled state in line with the parameter. It runs after change messages
// and after menu choices that alter links or quantization, and can be repeated at will.
void BW_Slider::refreshUI()
{
    if (param == nullptr || param->getParamObject() == nullptr)
        return;

    // While learning, the glow is green until a message has been learnt and orange after that. A
    // radius of 0 switches it off.
    if (param->isLearning())
        glow.setGlowProperties (3.0f, param->getNumLearntMessages() > 0 ? juce::Colours::orange
                                                                        : juce::Colours::green);
    else
        glow.setGlowProperties (0.0f, juce::Colours::blue);
    if (getComponentEffect() != &glow)
        setComponentEffect (&glow);

    // With a parameter array the slider can be linked to another parameter from its menu, so the
    // name is read again each time.
    if (paramArray != nullptr)
    {
        setName (param->getName (100));
        showLabels();
    }

    // mouseDown enables the slider for the length of a press. Taking the parameter's state over
    // now could disable it, and mouseDrag would then ignore the rest of the drag.
    if (!isMouseButtonDown())
        setEnabled (param->isEnabled());
    repaint();
}

juce::String BW_Slider::getTooltip()
{
    const auto set = juce::SettableTooltipClient::getTooltip();
    return set.isNotEmpty() ? set : getName();
}

// Creates the label on first use and otherwise only brings it up to date, so it may be called
// repeatedly. The closing call to resized places the label for the current shape.
void BW_Slider::showLabels()
{
    if (label == nullptr)
    {
        label = std::make_unique<NameAndValueLabel> (this, "SliderName-nameLabel", getName());
        label->addListener (this);
        label->setVisible (true);
        addAndMakeVisible (*label);
    }

    label->setJustificationType (juce::Justification::centred);
    label->setFont (juce::Font (12.0f, juce::Font::plain));
    label->setVisible (true);
    label->setWantsKeyboardFocus (false);
    // Renaming also sets the text the label returns to when its timer fires; the visible text is
    // left alone while that timer is still showing a value.
    label->setName (getName());
    if (!label->isTimerRunning())
        label->setText (getName(), juce::dontSendNotification);
    copyAllExplicitColoursTo (*label);
    label->setVisible (true);
    resized();
}

void BW_Slider::setVisible (bool shouldBeVisible)
{
    juce::Component::setVisible (shouldBeVisible);
    if (shouldBeVisible)
        showLabels();
    else if (label != nullptr)
        label->setVisible (false);
}

//==============================================================================
void BW_Slider::beginGesture()
{
    if (param->getParamObject() == nullptr)
        return;
    param->beginGesture();
    // Remembered so that the gesture can be ended on this same parameter even if param changes
    // first, and so that mouseDrag can tell an edit from other clicks.
    gestureParam = param;
}

void BW_Slider::endGesture()
{
    // A gesture begun on a parameter the slider has since left is ended there too.
    if (gestureParam != nullptr && gestureParam != param)
        gestureParam->endGesture();
    if (param != nullptr)
        param->endGesture();
    gestureParam = nullptr;
}

void BW_Slider::mouseDown (const juce::MouseEvent& e)
{
    // A press makes the slider usable even if its parameter is disabled; mouseUp takes that back.
    // The parent's own state is still respected below.
    setEnabled (true);

    auto* parent = getParentComponent();
    if (param == nullptr || param->getParamObject() == nullptr || (parent != nullptr && !parent->isEnabled()))
        return;

    if (e.mods.isCommandDown())
    {
        if (label != nullptr)
        {
            // The editor starts from the bare number, because the formatted text, such as "1.5
            // kHz", contains characters that editorHidden refuses.
            label->setText (juce::String (param->getPlainValue()), juce::dontSendNotification);
            label->showEditor();
        }
        return;
    }

    if (e.mods.isPopupMenu())
    {
        // The menu runs asynchronously, so the slider may be gone when a choice arrives;
        // forComponent then passes null, which myMenuCallback checks.
        getSliderMenu().showMenuAsync (juce::PopupMenu::Options(),
                                       juce::ModalCallbackFunction::forComponent (myMenuCallback, this));
        return;
    }

    // In learn mode a press only asks for the next MIDI message to be mapped. No gesture starts,
    // so the value stays put.
    if (param->isLearning())
    {
        param->mapNextMidi();
        return;
    }

    beginGesture();
    // The shown position, so that a press without movement leaves a relative drag where it is.
    dragStartValue = param->getValue();
    updateValue (e);
}

// Turns a mouse position into a value from 0 to 1. Style 1 and bars jump to the pointer: x = 50 on
// a bar 200 wide gives 0.25, and vertical ones count from the bottom. The shape tests match those
// in paintKnobFamily, so the fill ends under the pointer.
void BW_Slider::updateValue (const juce::MouseEvent& e)
{
    if (param == nullptr || param->getParamObject() == nullptr)
        return;

    const auto pos = e.getPosition();
    const float x = (float)pos.x, y = (float)pos.y;
    const float w = (float)getWidth(), h = (float)getHeight();

    float v;
    bool absolute = true;
    if (style == 1)
        v = (h - y) / h;
    else if (w >= 1.5f * h && !forceKnob)
        v = x / w;
    else if (h >= 1.5f * w && !forceKnob)
        v = (h - y) / h;
    else
    {
        absolute = false;
        // Right and up both increase the value, and 300 pixels cover the full range. From 0.5,
        // moving 60 right and 30 up gives 0.5 + 90 / 300 = 0.8. The distance counts from the
        // press, so rounding does not build up over a drag.
        v = dragStartValue + (float)(e.getDistanceFromDragStartX() - e.getDistanceFromDragStartY()) / 300.0f;
    }

    // A slider without size divides by zero above; the result is replaced before the limit, which
    // cannot repair a NaN.
    if (!std::isfinite (v))
        v = 0.0f;
    v = juce::jlimit (0.0f, 1.0f, v);
    // The round knob is drawn upright, so it drags the same way either way up.
    if (upsideDown && absolute)
        v = 1.0f - v;

    param->updateValue (v, true, 0.0);
    repaint();
}

void BW_Slider::mouseDrag (const juce::MouseEvent& e)
{
    // Only a drag inside the gesture its press began edits the value (not one after a menu,
    // editor or learn click).
    if (param == nullptr || param->getParamObject() == nullptr || !isEnabled() || gestureParam != param)
        return;
    updateValue (e);
}

void BW_Slider::mouseUp (const juce::MouseEvent&)
{
    if (param == nullptr || param->getParamObject() == nullptr)
        return;
    // The gesture flag counts as enabled, so it is cleared before the check.
    endGesture();
    if (!param->isEnabled())
        setEnabled (false);
}

void BW_Slider::mouseDoubleClick (const juce::MouseEvent&)
{
    if (param == nullptr || param->getParamObject() == nullptr || !isEnabled())
        return;
    auto* vo = param->getParamObject();

    // The default is treated as a linear share of the range, while positions follow the range's
    // skew, so it is raised to that power: 0.25 with a skew of 0.5 becomes 0.5. Zero is left out,
    // since it must stay at the start.
    float d = juce::jlimit (0.0f, 1.0f, param->getDefaultValue());
    const float skew = vo->getActiveSet().fullRange.skew;
    if (skew != 1.0f && d != 0.0f)
    {
        d = std::pow (d, skew);
        d = std::isnan (d) ? 0.0f : juce::jlimit (0.0f, 1.0f, d);
    }

    // The reset gets a gesture of its own, so it counts as one complete edit.
    beginGesture();
    param->updateValue (d, true, 0.0);
    if (param->getParamObject() != nullptr)
        endGesture();
    repaint();
}

// Takes the typed text as a plain value in the parameter's own units, not as a 0 to 1 position.
// Text with any character other than digits and points leaves the value unchanged.
void BW_Slider::editorHidden (juce::Label*, juce::TextEditor& editor)
{
    if (param == nullptr || param->getParamObject() == nullptr)
        return;

    const auto text = editor.getText();
    if (text.containsOnly ("0123456789."))
        param->setPlainValue (text.getFloatValue());
}

void BW_Slider::labelTextChanged (juce::Label*) {}

void BW_Slider::focusLost (FocusChangeType)
{
    if (param != nullptr && param->getParamObject() != nullptr)
        endGesture();
}

// Redraws steadily only while the parameter is automated, so the moving value is seen; other
// changes repaint through the follower or refreshUI.
void BW_Slider::timerCallback()
{
    if (param != nullptr && param->getParamObject() != nullptr && param->isAutomating())
        repaint();
}

void BW_Slider::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refreshUI();
}

void BW_Slider::lookAndFeelChanged()
{
    repaint();
}

void BW_Slider::enablementChanged()
{
    repaint();
}

//==============================================================================
juce::PopupMenu BW_Slider::getSliderMenu()
{
    juce::PopupMenu menu;
    if (param == nullptr)
        return menu;
    auto* vo = param->getParamObject();

    menu.addSubMenu ("Parameter", getParamMenu (param));
    menu.addSubMenu ("Midi Learn", param->getMidiLearnMenu());

    if (vo != nullptr)
    {
        // If both kinds are available, each submenu names its kind; if there is only one, the
        // plain title is enough.
        const bool beat = vo->beatSet.available, pitch = vo->pitchSet.available;
        if (beat)
            menu.addSubMenu (pitch ? "Beat Quantization" : "Quantization",
                             Q_Functions::getMenu (vo->beatIndex, false));
        if (pitch)
        {
            menu.addSubMenu (beat ? "Pitch Quantization" : "Quantization",
                             Q_Functions::getMenu (vo->pitchIndex, true));
            // The twelve keys are offered only when the pitch set asks for a base key. Each key's
            // hue is turned a little further, by 0.02 a step, to tell neighbours apart.
            if (vo->pitchSet.flag)
            {
                juce::PopupMenu keys;
                for (int k = 0; k < 12; ++k)
                    keys.addColouredItem (baseKeyMenuIdBase + k, keyNames[(size_t)k],
                                          juce::Colours::lightblue.withRotatedHue (0.02f * (float)k), true,
                                          vo->pitchSet.index == k);
                menu.addSubMenu ("Base Key", keys);
            }
        }
    }

    menu.addItem (SliderMenu::invert,
                  getName().equalsIgnoreCase ("Crossfade") ? "Hamster Style (inverted)" : "invert", true,
                  param->isOrientationInverted());
    return menu;
}

// Applies a choice from getSliderMenu. A result of 0 means the menu was dismissed, and slider is
// null if it was deleted meanwhile.
void myMenuCallback (int result, BW_Slider* slider)
{
    if (result < 1 || slider == nullptr || slider->param == nullptr)
        return;
    auto* p = slider->param;
    auto* vo = p->getParamObject();
    // Each submenu owns the ids from its base up to base + rangeWidth. The ranges must not
    // overlap, because the first matching branch takes the result.
    const auto inRange = [result] (int base)
    { return result >= base && result < base + SliderMenu::rangeWidth; };

    if (result == MidiLearnMenu::clearShortcuts)
        p->clearMap();
    else if (result == MidiLearnMenu::addTrigger)
        p->mapNextMidi();
    else if (inRange (ParamLinkMenu::firstItemId))
    {
        if (slider->paramArray == nullptr)
            return;
        const int i = result - ParamLinkMenu::firstItemId;
        // The second argument is false only for parameters whose name starts with "Mod". The
        // refresh afterwards picks up the linked parameter's name and state.
        p->linkToParam (slider->paramArray->getMidiParam (i), !p->getName (100).startsWith ("Mod"));
        slider->refreshUI();
    }
    else if (inRange (BeatQuantizations::menuIdBase))
    {
        if (vo != nullptr)
            vo->setBeatQuant ((BeatQuantizations::Beat) (result - BeatQuantizations::menuIdBase));
        slider->refreshUI();
    }
    else if (inRange (MusicalScales::menuIdBase))
    {
        if (vo != nullptr)
            vo->setPitchQuant ((MusicalScales::Scale) (result - MusicalScales::menuIdBase));
        slider->refreshUI();
    }
    else if (inRange (baseKeyMenuIdBase))
    {
        if (vo != nullptr)
            vo->pitchSet.index = (result - baseKeyMenuIdBase) % 12;
    }
    else if (result == SliderMenu::invert)
    {
        p->MidiLearner::inverted.store (!p->MidiLearner::inverted.load());
        slider->repaint();
    }
}

//==============================================================================
void BW_Slider::resized()
{
    const int w = getWidth(), h = getHeight();
    if (style == 7)
    {
        // Anything lower than 14 pixels is raised to 14. setBounds calls resized again with the
        // new height, which passes this test, so the call nests once and the outer one has nothing
        // left to do.
        if (h <= 13)
        {
            setBounds (getX(), getY(), w, 14);
            return;
        }
        if (label != nullptr)
        {
            // Has to match the shape tests in updateValue and paintKnobFamily. On a bar the label
            // covers everything; on a knob it sits just above the circle.
            const bool bar = !forceKnob && ((float)w >= 1.5f * (float)h || (float)h >= 1.5f * (float)w);
            if (bar)
                label->setBounds (0, 0, w, h);
            else
            {
                // m estimates the knob's radius. At 60 by 80 it is 30, the label's top is 40 - 30
                // - 2.5, cut to 7, and its bottom is 19, exactly where paintKnob's circle begins.
                // Changing one formula means changing the other.
                const int m = juce::jmin ((h - 15) / 2, w / 2);
                label->setBounds (0, (int)(0.5 * h - m - 2.5), w, 12);
            }
        }
    }
    else if (label != nullptr)
    {
        label->setBounds (0, 0, w, 12);
    }
    colourChanged();
}

void BW_Slider::paint (juce::Graphics& g)
{
    if (param == nullptr)
        return;
    auto* vo = param->getParamObject();
    if (style != 7)
    {
        paintLinear (g, vo != nullptr ? param->convertTo0to1 (param->getPlainValue()) : 0.0f);
        return;
    }
    paintKnobFamily (g);
}

// Shifts the knob's cap according to where the slider lies on its monitor, as if lit from the
// middle of the screen. The shift is zero at the centre and reaches fx and fy at the edges: on a
// monitor 1920 wide, a slider centred at 480 with fx = -3 moves by -1.5. The halves are at least
// 1, so the division is defined.
juce::Point<float> BW_Slider::lightingOffset (float fx, float fy) const
{
    // Without a display (a headless run) there is no monitor to light from: no offset.
    const auto bounds = getScreenBounds();
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (bounds);
    if (display == nullptr)
        return {};
    const auto monitor = display->userArea;
    const int halfW = juce::jmax (1, monitor.getWidth() / 2), halfH = juce::jmax (1, monitor.getHeight() / 2);
    const int dx = monitor.getCentreX() - bounds.getCentreX();
    const int dy = monitor.getCentreY() - bounds.getCentreY();
    return {fx * (float)dx / (float)halfW, fy * (float)dy / (float)halfH};
}

// Mixes the value, body and shadow colours for the current state, then picks the bar or knob
// drawing. The adjustments build on one another, from hover through disabled and learning to
// automation or modulation, so their order affects the result.
void BW_Slider::paintKnobFamily (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    auto* vo = param->getParamObject();
    if (w < 5 || h < 5 || vo == nullptr)
        return;

    const bool chainEnabled = isEnabled();
    const bool hover = isMouseOverOrDragging (true) && chainEnabled;

    const auto light = findColour (StyleSheet::lightColourId);
    const float maxComponent = (float)juce::jmax (light.getRed(), light.getGreen(), light.getBlue());
    // Follows the theme's brightest component: 0 gives 0.65, 128 about 0.75 and 255 gives 0.85, so
    // values stay readable on dark and bright themes.
    const float lum = juce::jlimit (0.65f, 0.85f, maxComponent / 255.0f * 0.2f + 0.65f);
    const auto base = light.withMultipliedSaturation (1.22f);

    juce::Colour mix;
    const auto own = vo->colour;
    // White stands for no colour of its own, so the theme's colour is used alone. Any other colour
    // makes up three quarters of the value colour but only a quarter of the body.
    if (own.getARGB() == juce::Colours::white.getARGB())
    {
        valueColour = base.withBrightness (lum);
        mix = base;
    }
    else
    {
        valueColour = base.interpolatedWith (own, 0.75f).withBrightness (lum).withSaturation (0.75f);
        mix = base.interpolatedWith (own, 0.25f);
    }
    bodyColour = mix.withBrightness (0.5f * lum);
    shadowColour = base.withBrightness (0.15f * lum);

    if (hover)
    {
        valueColour = valueColour.withMultipliedBrightness (1.3f);
        bodyColour = bodyColour.withMultipliedBrightness (1.3f);
        shadowColour = shadowColour.withMultipliedBrightness (1.3f);
    }
    if (!chainEnabled)
    {
        const auto baseId = findColour (StyleSheet::baseColourId);
        bodyColour = bodyColour.interpolatedWith (baseId, 0.6f);
        shadowColour = shadowColour.interpolatedWith (baseId, 0.6f);
        valueColour = valueColour.withMultipliedBrightness (0.33f);
    }
    if (param->isLearning())
    {
        const auto tint = param->getNumLearntMessages() > 0 ? juce::Colours::orange : juce::Colours::green;
        valueColour = valueColour.interpolatedWith (tint, 0.3f);
        bodyColour = bodyColour.interpolatedWith (tint, 0.3f);
        shadowColour = shadowColour.interpolatedWith (tint, 0.3f);
    }
    if (param->isAutomating())
    {
        bodyColour = bodyColour.interpolatedWith (juce::Colours::blue, 0.4f);
        valueColour = valueColour.interpolatedWith (juce::Colours::skyblue, 0.4f);
    }
    else if (param->modBase.load() != -1.0f)
    {
        bodyColour = bodyColour.interpolatedWith (juce::Colours::green, 0.4f);
        valueColour = valueColour.interpolatedWith (juce::Colours::limegreen, 0.4f);
    }

    // v is the parameter's set position and raw the position of its current plain value. Where
    // they differ under automation, the drawings mark the gap between them.
    const float v = param->getValue();
    const float raw = param->convertTo0to1 (param->getPlainValue());

    // Drawn the way the mouse maps and the label lies, also at exactly 1.5 times as high as wide.
    if (!forceKnob && (float)w >= 1.5f * (float)h)
        paintBar (g, true, v, raw, lum);
    else if (!forceKnob && (float)h >= 1.5f * (float)w)
        paintBar (g, false, v, raw, lum);
    else
        paintKnob (g, v, raw);
}

void BW_Slider::paintBar (juce::Graphics& g, bool horizontal, float v, float raw, float lum)
{
    const int w = getWidth(), h = getHeight();
    const float fw = (float)w, fh = (float)h;

    if (label != nullptr)
    {
        const auto text = findColour (StyleSheet::textColourId).withBrightness (lum);
        label->setColour (juce::TextEditor::textColourId, text);
        label->setColour (juce::Label::textColourId, text);
    }

    juce::Graphics::ScopedSaveState saved (g);
    // Half a turn about the centre makes the fill grow from the other end, matching the 1 - v in
    // updateValue. The saved state undoes it when the function returns.
    if (upsideDown)
        g.addTransform (juce::AffineTransform::rotation (pi, (float)(w / 2), (float)(h / 2)));

    g.fillAll (findColour (StyleSheet::darkColourId));
    if (std::isnan (v))
        return;
    // At least one percent is filled, so a sliver stays visible at zero.
    const float vc = juce::jlimit (0.01f, 1.0f, v);
    const float m = param->modBase.load();
    const bool automated = param->isAutomating();

    juce::Rectangle<float> fill;
    juce::Point<float> centre, rim;
    if (horizontal)
    {
        fill = {3.0f, 3.0f, (fw - 6.0f) * vc, fh - 6.0f};
        centre = {(float)(int)juce::jmin (2.0f * fw / 3.0f, (fw - 4.0f) * v), fh / 2.0f};
        rim = {0.0f, 0.0f};
    }
    else
    {
        // y grows downward, so the fill hangs from its top edge: at a height of 106 and vc = 0.25
        // it starts at 78 and is 25 high, ending 3 pixels above the bottom.
        fill = {3.0f, 3.0f + (fh - 6.0f) * (1.0f - vc), fw - 6.0f, (fh - 6.0f) * vc};
        centre = {fw / 2.0f, (float)(int)((fh - 4.0f) * (1.0f - vc))};
        rim = {fw / 2.0f, fh};
    }

    auto gradient = radial (bodyColour.withMultipliedBrightness (0.9f), centre, bodyColour, rim);
    g.setGradientFill (gradient);
    g.fillRect (fill);

    // Marks the span between the modulation base and the value, whichever is larger. With vc =
    // 0.75 and m = 0.5 on a vertical bar 106 high, the band starts at 28 and is 25 high.
    if (m != -1.0f)
    {
        if (horizontal)
        {
            g.setColour (valueColour.withAlpha ((juce::uint8)0x80));
            g.fillRect (juce::Rectangle<float> (3.0f + (fw - 6.0f) * juce::jmin (vc, m), 3.0f,
                                                (fw - 6.0f) * std::abs (vc - m), fh - 6.0f));
        }
        else
        {
            g.setColour (
                juce::Colours::green.withAlpha ((juce::uint8)0x33).withBrightness ((1.0f - m) * 0.8f + 0.2f));
            g.fillRect (juce::Rectangle<float> (3.0f, 3.0f + (fh - 6.0f) * juce::jmin (1.0f - vc, 1.0f - m),
                                                fw - 6.0f, (fh - 6.0f) * std::abs (vc - m)));
        }
    }

    if (automated)
    {
        if (horizontal)
        {
            g.setColour (valueColour.withAlpha ((juce::uint8)0x4c));
            g.fillRect (juce::Rectangle<float> (3.0f + (fw - 6.0f) * juce::jmin (raw, vc), 4.0f,
                                                (fw - 6.0f) * std::abs (raw - vc), fh - 8.0f));
        }
        else
        {
            g.setColour (valueColour.withAlpha ((juce::uint8)0x33));
            g.fillRect (juce::Rectangle<float> (4.0f, 3.0f + (fh - 6.0f) * (1.0f - juce::jmax (raw, vc)),
                                                fw - 8.0f, (fh - 6.0f) * std::abs (raw - vc)));
        }
    }

    // The fill's gradient is used again for its outline with both ends brighter, so the edge
    // stands out along the whole bar.
    gradient.setColour (0, bodyColour.withMultipliedBrightness (1.1f));
    gradient.setColour (gradient.getNumColours() - 1, bodyColour.withMultipliedBrightness (1.3f));
    g.setGradientFill (gradient);
    g.drawRect (fill, horizontal ? 1.0f : 1.2f);

    paintBorder (g, this);
}

void BW_Slider::paintKnob (juce::Graphics& g, float v, float raw)
{
    const int w = getWidth(), h = getHeight();
    if (h < 20 || w < 12 || std::isnan (v))
        return;
    const float fw = (float)w, fh = (float)h;
    auto* vo = param->getParamObject();

    const int labelHeight = label != nullptr ? label->getHeight() : 0;
    // The label's height is taken off before halving, and the centre moves down by half of it, so
    // the knob stays clear of the label. At 60 by 80 with a 12 pixel label the radius is 28 and
    // the centre is at y = 47.
    const float radius = juce::jmin ((fh - (float)labelHeight) / 2.0f, fw / 2.0f) - 2.0f;
    if (radius <= 0.0f)
        return;
    const float cx = fw / 2.0f, cy = (float)(labelHeight / 2) + fh / 2.0f + 1.0f;
    const juce::Rectangle<float> q (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
    const float d = 2.0f * radius;
    const float theta = angleOf (v);
    const float start = angleOf (0.0f);

    // Large knobs are built from back to front: track, value arc, range, automation and modulation
    // bands, shadow, cap, rim and pointer. Smaller ones have no room for the arcs and get the
    // simpler drawing at the end.
    if (radius >= 12.0f)
    {
        const auto dark = findColour (StyleSheet::darkColourId).withAlpha ((juce::uint8)0xb2);
        auto track = radial (dark.interpolatedWith (valueColour, 0.6f * raw + 0.1f), {cx, cy}, dark,
                             {cx + 0.75f * radius, cy + 0.75f * radius});
        // The same colour at the middle stop keeps the inner half even, so the fade to dark
        // happens only in the outer half.
        track.addColour (0.5, dark.interpolatedWith (valueColour, 0.6f * raw + 0.1f));
        g.setGradientFill (track);
        fillPie (g, q, start, 11.0f * pi / 4.0f, 0.6f);

        const auto arcSquare = shrunk (q, d / 20.0f);
        g.setColour (valueColour.withBrightness (0.5f + 0.5f * raw));
        fillPie (g, arcSquare, start, theta, 0.8f);

        const auto& full = param->getNormalisableRange();
        const auto& current = vo->getActiveSet().currentRange;
        // A yellow arc appears only if the active range differs from the full one. A range
        // covering 0.25 to 0.75 of the sweep runs from 292.5 to 427.5 degrees.
        if (current.start != full.start || current.end != full.end)
        {
            g.setColour (juce::Colours::yellow.withAlpha ((juce::uint8)0x80));
            fillPie (g, arcSquare, angleOf (param->convertTo0to1 (current.start)),
                     angleOf (param->convertTo0to1 (current.end)), 0.8f);
        }

        if (param->isAutomating())
        {
            const float a = angleOf (raw);
            g.setColour (valueColour.withAlpha ((juce::uint8)0xbf));
            // The two angles are sorted, since the current value may lie on either side of the set
            // position.
            fillPie (g, q, juce::jmin (theta, a), juce::jmax (theta, a), 0.6f);
        }
        const float m = param->modBase.load();
        if (m != -1.0f)
        {
            const float a = angleOf (m);
            g.setColour (valueColour.withAlpha ((juce::uint8)0x80));
            fillPie (g, q, juce::jmin (theta, a), juce::jmax (theta, a), 0.6f);
        }

        const float r5 = radius / 5.0f;
        // The shadow's centre lies a fifth of the radius right and down from the knob's. s is
        // where it fades out, held inside the nearer of the bottom and right edges.
        const float s = juce::jmin (fh - 7.5f - cy - r5, fw / 2.0f - r5);
        const auto shade = shadowColour.withAlpha (1.0f)
                               .withRotatedHue (0.1f)
                               .withSaturation (1.0f)
                               .withMultipliedBrightness (0.5f);
        g.setGradientFill (radial (shade.withBrightness (0.0f), {cx + r5, cy + r5},
                                   shade.withAlpha ((juce::uint8)0), {cx + s, cy + s}));
        // The gradient is fully transparent beyond its rim, so filling the whole component darkens
        // only the shadow's disc.
        g.fillAll();

        const auto cap = shrunk (q, d / 6.0f);
        // At raw = 0 both end points coincide, which linear resolves by moving one slightly. The
        // shadow colour's stop travels from 0.2 to 0.99 as the value rises.
        auto capFill = linear (bodyColour, {0.0f, 0.0f}, shadowColour, {raw * fw, 0.0f});
        capFill.addColour (juce::jlimit (0.0, 1.0, 0.79 * raw + 0.2), shadowColour);
        g.setGradientFill (capFill);
        g.fillEllipse (cap);

        g.setGradientFill (linear (bodyColour.withMultipliedBrightness (0.4f * raw + 0.7f), {0.0f, 0.0f},
                                   bodyColour.withMultipliedBrightness (0.7f * raw + 0.7f), {fw, 0.0f}));
        fillPie (g, cap, start, theta, 0.1f);

        // The top face is a copy of the cap moved by up to 3 pixels sideways and 2 vertically; the
        // unmoved cap beneath shows as its side.
        const auto offset = lightingOffset (-3.0f, -2.0f);
        const auto lit = cap.translated (offset.x, offset.y);
        g.setColour (bodyColour);
        g.fillEllipse (lit);

        g.setGradientFill (radial (valueColour, lit.getTopLeft(), shadowColour.withAlpha ((juce::uint8)0x80),
                                   {offset.x + 0.6f * fw, offset.y + 0.6f * fh}));
        fillPie (g, lit, 0.0f, twoPi, 0.85f);

        g.setColour (valueColour);
        // The pointer is a wedge about 5 degrees to either side of the value's angle, from half
        // the radius to the rim. It is drawn last so that nothing covers it.
        fillPie (g, lit, theta - 0.09f, theta + 0.09f, 0.5f);
        return;
    }

    auto ring = radial (bodyColour.withAlpha ((juce::uint8)0x80), {fw / 2.0f, fh / 2.0f},
                        shadowColour.withAlpha ((juce::uint8)0xcc), {0.85f * fw, 0.85f * fh});
    ring.addColour (0.5, shadowColour.withAlpha ((juce::uint8)0x80));
    g.setGradientFill (ring);
    fillPie (g, q, 0.0f, twoPi, 0.7f);

    const auto deep = shadowColour.withBrightness (0.05f);
    g.setGradientFill (
        radial (deep.withAlpha (1.0f), {0.7f * fw, 0.7f * fh}, deep.withAlpha ((juce::uint8)0), {fw, fh}));
    fillPie (g, q, 0.0f, twoPi, 0.7f);

    // The cap is half the knob's radius here, against two thirds on large knobs. It moves further,
    // by up to 4 and 3 pixels, so that depth still shows at this size.
    const auto cap = shrunk (q, d / 4.0f);
    g.setGradientFill (radial (shadowColour.withBrightness (0.35f), {0.0f, 0.0f},
                               shadowColour.withBrightness (0.01f), {fw, fh}));
    g.fillEllipse (cap);

    const auto offset = lightingOffset (-4.0f, -3.0f);
    const auto lit = cap.translated (offset.x, offset.y);
    g.setColour (shadowColour);
    g.fillEllipse (lit);

    g.setGradientFill (radial (bodyColour.withMultipliedBrightness (1.33f), lit.getTopLeft(),
                               bodyColour.withAlpha ((juce::uint8)0),
                               {offset.x + 0.6f * fw, offset.y + 0.6f * fh}));
    fillPie (g, lit, 0.0f, twoPi, 0.85f);

    g.setColour (valueColour);
    // With no value arc on small knobs, this narrower pointer is what shows the position.
    fillPie (g, lit, theta - 0.05f, theta + 0.05f, 0.5f);
}

// Draws a track with a thumb for the styles outside the knob family. raw is the plain value's
// position from 0 to 1; a square component counts as vertical.
void BW_Slider::paintLinear (juce::Graphics& g, float raw)
{
    const int w = getWidth(), h = getHeight();
    const float fw = (float)w, fh = (float)h;
    const bool inverted = param->isOrientationInverted();
    const auto dark = findColour (StyleSheet::darkColourId);
    const auto baseCol = findColour (StyleSheet::baseColourId);
    const auto lightCol = findColour (StyleSheet::lightColourId);

    if (h < w)
    {
        const float p = inverted ? 1.0f - raw : raw;
        const float top = (float)(h / 2 - 5);
        const juce::Rectangle<float> track (2.0f, top, fw - 4.0f, 10.0f);
        g.setColour (dark.withAlpha ((juce::uint8)0xbf));
        g.fillRoundedRectangle (track, 5.0f);
        auto line =
            linear (baseCol, {2.0f, top}, findColour (StyleSheet::surfaceColourId), {2.0f, top + 10.0f});
        g.setGradientFill (line);
        g.drawRoundedRectangle (track, 5.0f, 1.0f);

        const float px = p * fw;
        // The 12 pixel thumb is centred on the value but kept inside: at a width of 100, p = 0.5
        // gives left = 44 and p = 1 gives 88. The inner jmax keeps the limits in order when the
        // slider is narrower than the thumb.
        const float left = px < 6.0f ? 0.0f : juce::jlimit (6.0f, juce::jmax (6.0f, fw - 6.0f), px) - 6.0f;
        const juce::Rectangle<float> thumb (left, 1.0f, 12.0f, fh - 2.0f);
        g.setColour (baseCol);
        g.fillRoundedRectangle (thumb, 5.0f);

        // The two outlines form a bevel: light to dark on the outside, then dark to light one
        // pixel further in. Only the stops change, so both share the track's gradient line.
        line.setColour (0, lightCol);
        line.setColour (1, dark);
        g.setGradientFill (line);
        g.drawRoundedRectangle (thumb, 5.0f, 1.0f);
        line.setColour (0, dark);
        line.setColour (1, lightCol);
        g.setGradientFill (line);
        g.drawRoundedRectangle (juce::Rectangle<float> (left + 1.0f, 2.0f, 10.0f, fh - 4.0f), 4.0f, 1.0f);
        return;
    }

    // y grows downward, so the normal direction uses 1 - raw to put the highest value at the top,
    // the reverse of the horizontal case.
    const float p = inverted ? raw : 1.0f - raw;
    const float trackX = (float)(w / 2 - 3);
    const juce::Rectangle<float> track (trackX, 2.0f, 6.0f, fh - 4.0f);
    g.setColour (dark.withAlpha ((juce::uint8)0xbf));
    g.fillRoundedRectangle (track, 5.0f);
    g.setGradientFill (linear (dark, {trackX, 2.0f}, shadowColour, {(float)(w / 2 + 3), fh - 2.0f}));
    g.drawRoundedRectangle (track, 3.0f, 1.3f);

    // The thumb is a twentieth of the height but at least 10 pixels. At a height of 400 it is 20,
    // and raw = 0 puts its centre at 389 instead of 400, leaving one pixel below it. hi is never
    // below lo, so very short sliders still get valid limits.
    const float t = (float)juce::jmax (10, h / 20);
    const float lo = 1.0f + t / 2.0f, hi = juce::jmax (lo, fh - t / 2.0f - 1.0f);
    const float centre = juce::jlimit (lo, hi, p * fh);
    const float top = centre - t / 2.0f;
    const juce::Rectangle<float> thumb (1.0f, top, fw - 2.0f, t);
    auto line = linear (shadowColour.withAlpha ((juce::uint8)0xb2), {1.0f, centre},
                        baseCol.withAlpha ((juce::uint8)0xb2), {1.0f, centre + t});
    g.setGradientFill (line);
    g.fillRoundedRectangle (thumb, t / 3.0f);

    line.setColour (0, lightCol);
    line.setColour (1, dark);
    g.setGradientFill (line);
    g.drawRoundedRectangle (thumb, t / 3.0f, 1.0f);
    line.setColour (0, dark);
    line.setColour (1, lightCol);
    g.setGradientFill (line);
    g.drawRoundedRectangle (juce::Rectangle<float> (2.0f, top + 1.0f, fw - 4.0f, t - 2.0f), t / 3.0f, 1.0f);
}
