/*
 * Turns mouse clicks into on/off changes of one bound parameter and draws its state as an icon or
 * text. A press first yields to MIDI learn and the menus; otherwise it begins a gesture and writes
 * 1 or 0, and the release ends the gesture. Changes come back by two routes: the follower's
 * callback repaints, while the parameter's change messages run refreshUI for the glow and colours.
 * gestureBegun links press, release and destructor, so that a gesture cut short by learning or by
 * deletion is still ended.
 */
#include "ui/BW_buttons.h"

#include "style/Style.h"

#include <cmath>

namespace
{
/** The alpha of c times factor, halves rounded to even, at most 255. */
juce::Colour withScaledAlpha (juce::Colour c, float factor)
{
    // An opaque colour gives 255 * 0.75 = 191.25, so 191, and 255 * 0.25 = 63.75, so 64. The cast
    // to uint8 below selects the 0 to 255 overload of withAlpha; a float would be taken as 0 to 1.
    const auto a = std::nearbyint ((float)c.getAlpha() * factor);
    return c.withAlpha ((juce::uint8)juce::jlimit (0.0f, 255.0f, a));
}

/** True when the path draws something: at least one line or curve segment. */
bool hasSegments (const juce::Path& path)
{
    // A path holding only start or close markers counts as empty, so paint falls back to the
    // normal icon.
    juce::Path::Iterator it (path);
    while (it.next())
        if (it.elementType == juce::Path::Iterator::lineTo ||
            it.elementType == juce::Path::Iterator::quadraticTo ||
            it.elementType == juce::Path::Iterator::cubicTo)
            return true;
    return false;
}
} // namespace

BW_Button::BW_Button (MidiParam* p)
{
    jassert (p != nullptr && p->getParamObject() != nullptr);
    glow.setGlowProperties (2.0f, juce::Colours::white);
    connectedEdges = 12;
    param = p;
    setName (p->getName (10));
    setRepaintsOnMouseActivity (true);

    if (auto* vo = p->getParamObject())
    {
        setColour (juce::TextButton::buttonOnColourId, withScaledAlpha (vo->colour, 0.75f));
        setColour (juce::TextButton::buttonColourId, withScaledAlpha (vo->colour, 0.25f));
    }

    follower = std::make_unique<ParameterFollower> (*p, [this] (float) { repaint(); });
    follower->sendInitialUpdate();
    p->addChangeListener (this);
}

BW_Button::~BW_Button()
{
    // A button deleted while held down must close its gesture here, while param can still be
    // reached.
    if (gestureBegun)
        endGesture();
    if (param != nullptr)
        param->removeChangeListener (this);
    // The follower's callback captures this, so it goes while the button's other members still
    // exist.
    follower.reset();
}

//==============================================================================
void BW_Button::beginGesture()
{
    param->beginGesture();
    gestureBegun = true;
}

void BW_Button::endGesture()
{
    param->endGesture();
    gestureBegun = false;
}

void BW_Button::showLearnMenu()
{
    // The menu returns at once and its result arrives later. The callback holds only a weak
    // reference to the parameter and not the button, so either may be deleted while the menu is
    // open.
    param->getMidiLearnMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                                             [weak = juce::WeakReference<MidiParam> (param)] (int result)
                                             {
                                                 if (auto* p = weak.get())
                                                     myMenuCallback (result, static_cast<MidiLearner*> (p));
                                             });
}

void BW_Button::mouseDown (const juce::MouseEvent& e)
{
    if (param == nullptr || !isEnabled())
        return;

    // The click's own modifiers decide, as the live state may already have moved on.
    if (param->isLearning())
    {
        param->displayMenuIfAppropriate (this);
        return;
    }
    if (e.mods.isPopupMenu())
    {
        showLearnMenu();
        return;
    }
    if (param->displayMenuIfAppropriate (this))
        return;

    auto* vo = param->getParamObject();
    if (vo == nullptr)
        return;

    // A momentary parameter at 0 goes to 1 here and back to 0 in mouseUp. One that is already on
    // falls through to the toggle below, which turns it off.
    if (param->midiMode == MidiParam::momentaryMode && param->getPlainValue() == 0.0f)
    {
        beginGesture();
        param->updateValue (1.0f, true, 0.0);
        return;
    }

    // Only an exact normalised 0 switches on; a parameter at 0.3 of its range goes to 0 first and
    // to 1 on the next press.
    const float v = param->convertTo0to1 (param->getPlainValue());
    beginGesture();
    param->updateValue (v == 0.0f ? 1.0f : 0.0f, true, 0.0);
    repaint();
}

void BW_Button::mouseUp (const juce::MouseEvent& e)
{
    if (param == nullptr)
        return;

    if (param->isLearning() || e.mods.isPopupMenu() || param->displayMenuIfAppropriate (this))
    {
        if (param->isLearning())
            param->displayMenuIfAppropriate (this);
        // A gesture begun before learning started is still closed.
        if (gestureBegun)
            endGesture();
        return;
    }

    auto* vo = param->getParamObject();
    if (param->midiMode == MidiParam::momentaryMode)
    {
        // The return to 0 is written before the gesture ends, so press and release form one
        // gesture. If the press itself turned the parameter off, the value is already 0 and just
        // the gesture is closed.
        if (vo != nullptr && param->getPlainValue() != 0.0f)
        {
            param->updateValue (0.0f, true, 0.0);
            endGesture();
        }
        else if (gestureBegun)
        {
            endGesture();
        }
        repaint();
        return;
    }

    if (vo != nullptr)
        endGesture();
    repaint();
}

//==============================================================================
void BW_Button::paint (juce::Graphics& g)
{
    if (param == nullptr || param->getParamObject() == nullptr)
        return;
    auto* vo = param->getParamObject();
    const int w = getWidth(), h = getHeight();

    const bool on = param->getPlainValue() > 0.0f;
    // The button's own icon wins, then the on icon if the parameter is on and that icon draws
    // something, then the normal icon. This is a reference, so the fill and stroke set below
    // change the icon itself.
    auto& icon = ownIcon != nullptr                         ? *ownIcon
                 : on && hasSegments (vo->onIcon.getPath()) ? vo->onIcon
                                                            : vo->icon;
    const bool hasIcon = icon.getPath().getLength() > 0.0f;

    if (w > 9 && h > 9)
        paintAsButton (g, *this, isMouseOverOrDragging (true), on);

    auto c = hasIcon ? icon.getFill().colour : findColour (StyleSheet::textColourId);
    if (vo->colour.getAlpha() != 0)
        c = vo->colour;

    const auto seed = juce::LookAndFeel::getDefaultLookAndFeel().findColour (StyleSheet::seedColourId);
    const float b = c.getBrightness();
    // Keeps the foreground readable against the theme: a brightness of 0.6 becomes 0.25 with a
    // light seed colour and 0.75 with a dark one, where 0.9 would stay.
    if (seed.getBrightness() >= 0.5f)
        c = c.withBrightness (b < 0.0f ? 0.0f : juce::jmin (b, 0.25f));
    else
        c = c.withBrightness (b < 0.75f ? 0.75f : juce::jmin (b, 1.0f));

    // Text is capped before the on/off scaling, so its saturation ends at about 0.5 at most when
    // on and 0.125 when off.
    if (!hasIcon && c.getSaturation() > 0.25f)
        c = c.withSaturation (0.25f);

    if (on)
        c = c.withMultipliedSaturation (2.0f);
    else
    {
        c = c.withMultipliedSaturation (0.5f);
        // Turns the hue by a tenth of the circle, 36 degrees, and replaces the brightness chosen
        // above with 0.8.
        if (param->tintWhenOff)
            c = c.withRotatedHue (0.1f).withBrightness (0.8f);
    }

    // A fifth of the shorter side: a 40 by 20 button has m = 4, which leaves 32 by 12 for an icon.
    // Text uses half that margin and gets 36 by 16.
    const int m = juce::jmin (h / 5, w / 5);
    if (hasIcon)
    {
        const auto fill = c.interpolatedWith (icon.getFill().colour, 0.5f);
        if (!icon.getFill().isColour() || icon.getFill().colour != fill)
            icon.setFill (fill);
        const auto stroke =
            c.interpolatedWith (icon.getStrokeFill().colour, 0.5f).withAlpha ((juce::uint8)0x4c);
        if (!icon.getStrokeFill().isColour() || icon.getStrokeFill().colour != stroke)
            icon.setStrokeFill (stroke);
        const juce::PathStrokeType strokeType (1.0f, juce::PathStrokeType::curved,
                                               juce::PathStrokeType::butt);
        if (icon.getStrokeType() != strokeType)
            icon.setStrokeType (strokeType);

        icon.drawWithin (g, juce::Rectangle<int> (m, m, w - 2 * m, h - 2 * m).toFloat(),
                         juce::RectanglePlacement::centred, 1.0f);
        return;
    }

    if (w > 9 && h > 9)
    {
        g.setColour (c);
        g.drawFittedText (shortText.isNotEmpty() ? shortText : param->getName (10), m / 2, m / 2, w - m,
                          h - m, juce::Justification::centred, 1);
    }
}

void BW_Button::setIcon (const juce::DrawablePath& icon)
{
    // A copy, so the caller's drawable need not outlive the call and paint recolours only this
    // button's icon.
    ownIcon = std::make_unique<juce::DrawablePath> (icon);
    nameAsTooltip();
    repaint();
}

void BW_Button::setShortText (const juce::String& text)
{
    shortText = text;
    nameAsTooltip();
    repaint();
}

bool BW_Button::drawsIcon() const
{
    if (ownIcon != nullptr)
        return true;
    const auto* vo = param != nullptr ? param->getParamObject() : nullptr;
    return vo != nullptr && vo->icon.getPath().getLength() > 0.0f;
}

void BW_Button::nameAsTooltip()
{
    // A tooltip already present is kept, including one set by an earlier call of this method.
    if (getTooltip().isEmpty() && param != nullptr)
        setTooltip (param->getName (100));
}

void BW_Button::resized() {}

void BW_Button::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refreshUI();
}

bool BW_Button::keyStateChanged (bool, juce::Component*)
{
    return false;
}

bool BW_Button::keyPressed (const juce::KeyPress&, juce::Component*)
{
    return false;
}

void BW_Button::refreshUI()
{
    if (param == nullptr || param->getParamObject() == nullptr)
        return;
    auto* vo = param->getParamObject();

    // Learning takes precedence over automation. The glow is green until the first message has
    // been learnt, then orange.
    if (param->isLearning())
        glow.setGlowProperties (3.0f, param->getNumLearntMessages() > 0 ? juce::Colours::orange
                                                                        : juce::Colours::green);
    else if (param->isAutomating())
        glow.setGlowProperties (
            3.0f, findColour (StyleSheet::accentColourId).interpolatedWith (juce::Colours::blue, 0.5f));
    else
        glow.setGlowProperties (0.0f, juce::Colours::blue);
    if (getComponentEffect() != &glow)
        setComponentEffect (&glow);

    setColour (juce::TextButton::buttonColourId, vo->colour);
    setColour (StyleSheet::lightColourId, vo->colour);

    if (paramArray != nullptr)
        setName (param->getName (10));
    repaint();
}

void BW_Button::setConnectedEdges (int edges)
{
    if (edges != connectedEdges)
    {
        connectedEdges = edges;
        repaint();
    }
    // Written on every call, not just on a change: connectedEdges starts at 12, so a first call
    // with 12 skips the branch above but must still record the property.
    getProperties().set ("square", edges != 0);
}

MidiParam* BW_Button::getMidiParam()
{
    if (param == nullptr)
    {
        // The button owns this fallback, and param points to it, so later calls return the same
        // object as long as param is left alone.
        ownParam =
            std::make_unique<MidiParam> ("button", juce::NormalisableRange<float> (0.0f, 1.0f, 0.0f, 1.0f));
        param = ownParam.get();
    }
    return param;
}
