/*
 * Paints a play button and a block of three text rows, and assembles them with a disc, a speed
 * graph and the sync and slip buttons into a deck panel. The buttons bind to entries of
 * parameters, so that member has to be initialised before them. A change of the play parameter
 * reaches storeIcon() through a follower, which recolours the icon kept in the parameter's object
 * and repaints; paint() then derives the same colours afresh. The panel itself only wires, places
 * and listens to its children.
 */
#include "panels/DeckControl.h"

#include "shared/SharedData.h"
#include "turntable/Turntable.h"
#include "turntable/TurntableEffectsHost.h"
#include "style/Style.h"

#include <cmath>

namespace
{
/** Angle between two points of a rounded corner. */
constexpr float cornerStep = 0.05f;
constexpr int maximumIconSide = 30, minimumIconSide = 10;

// Null when the default look-and-feel is of another class, so callers have to check before they
// use an icon.
StyleSheet* styleSheet()
{
    return dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel());
}

/** Appends the quarter circle of radius r around centre from angle start, clockwise on the
    screen, as straight segments. */
void addCorner (juce::Path& path, juce::Point<float> centre, float r, float start)
{
    const float end = start + juce::MathConstants<float>::halfPi;
    for (float a = start; a < end; a += cornerStep)
        path.lineTo (centre.x + r * std::cos (a), centre.y + r * std::sin (a));
    // The steps do not divide a quarter turn evenly: from 0 the last one is 1.55 while the end is
    // about 1.571. Adding the exact end makes the corner meet the straight edge that follows.
    path.lineTo (centre.x + r * std::cos (end), centre.y + r * std::sin (end));
}
} // namespace

//==============================================================================
TT_PlayPauseButton::TT_PlayPauseButton (MidiParam* play) : BW_Button (play)
{
    setConnectedEdges (0);
    // The callback ignores the value it is handed; storeIcon() reads the parameter again through
    // isPlaying().
    playFollower = std::make_unique<ParameterFollower> (*play, [this] (float) { storeIcon(); });
    playFollower->sendInitialUpdate();
}

TT_PlayPauseButton::~TT_PlayPauseButton()
{
    // The callback captures this button, so the follower goes first, before anything the callback
    // uses is destroyed.
    playFollower.reset();
}

juce::Path TT_PlayPauseButton::outline (int w, int h, int edges)
{
    const float left = 1.0f, top = 1.0f, right = (float)(w - 1), bottom = (float)(h - 1);
    // Half the shorter side, less the pixel of inset: 40 by 30 gives 14, so the ends become half
    // circles. Sides under 4 pixels give 0 or less, and then all corners are drawn square.
    const float r = (float)(juce::jmin (w / 2, h / 2) - 1);
    // A corner is square as soon as either of the two edges that meet in it is connected;
    // ConnectedOnLeft alone squares both left corners.
    const auto joined = [edges] (int a, int b) { return (edges & (a | b)) != 0; };
    const bool squareTopLeft =
        r <= 0.0f || joined (juce::Button::ConnectedOnLeft, juce::Button::ConnectedOnTop);
    const bool squareTopRight =
        r <= 0.0f || joined (juce::Button::ConnectedOnRight, juce::Button::ConnectedOnTop);
    const bool squareBottomRight =
        r <= 0.0f || joined (juce::Button::ConnectedOnRight, juce::Button::ConnectedOnBottom);
    const bool squareBottomLeft =
        r <= 0.0f || joined (juce::Button::ConnectedOnLeft, juce::Button::ConnectedOnBottom);
    // Angles grow clockwise because y points down: pi is left, 1.5 pi top, 0 right and 0.5 pi
    // bottom. Each corner starts where the preceding edge ends, so the path runs once around
    // without crossing itself.
    const float pi = juce::MathConstants<float>::pi;

    juce::Path path;
    if (squareTopLeft)
        path.startNewSubPath (left, top);
    else
    {
        path.startNewSubPath (left, top + r);
        addCorner (path, {left + r, top + r}, r, pi);
    }
    if (squareTopRight)
        path.lineTo (right, top);
    else
        addCorner (path, {right - r, top + r}, r, 1.5f * pi);
    if (squareBottomRight)
        path.lineTo (right, bottom);
    else
        addCorner (path, {right - r, bottom - r}, r, 0.0f);
    if (squareBottomLeft)
        path.lineTo (left, bottom);
    else
        addCorner (path, {left + r, bottom - r}, r, 0.5f * pi);
    path.closeSubPath();
    return path;
}

juce::Rectangle<int> TT_PlayPauseButton::iconSquare (int w, int h)
{
    const int m = juce::jmax (w / 4, h / 4);
    int side = juce::jmin (juce::jmin (h, w - 2 * m) - 2 * m, maximumIconSide);
    if (side <= minimumIconSide)
        side = minimumIconSide;
    return {(w - side) / 2, (h - side) / 2, side, side};
}

bool TT_PlayPauseButton::isPlaying() const
{
    // Any value other than the bottom of the parameter's range counts as playing.
    return param->convertTo0to1 (param->getPlainValue()) != 0.0f;
}

float TT_PlayPauseButton::placeShift() const
{
    // A small turn of hue that grows with the button's x within its parent: 700 gives 0.065, of
    // which stateColour() uses half. DeckControl puts the button at x = 0, where there is no
    // shift.
    return (float)getX() * 1.3f / 14000.0f;
}

juce::Colour TT_PlayPauseButton::stateColour() const
{
    const auto base = isPlaying() ? findColour (StyleSheet::greenColourId) : juce::Colours::olive;
    return base.withRotatedHue (0.5f * placeShift());
}

const juce::DrawablePath* TT_PlayPauseButton::currentIcon() const
{
    auto* style = styleSheet();
    if (style == nullptr)
        return nullptr;
    // The pointer refers to an icon owned by the style sheet, so it is for immediate use and not
    // for keeping.
    return isPlaying() ? &style->playIcon : &style->pauseIcon;
}

void TT_PlayPauseButton::storeIcon()
{
    auto* vo = param->getParamObject();
    const auto* icon = currentIcon();
    if (vo == nullptr || icon == nullptr)
        return;
    const auto s = stateColour();
    auto& stored = vo->icon;
    // Path and stroke are replaced only when they differ. The fills are set each time, because
    // their colour follows the play state and the button's place.
    if (stored.getPath() != icon->getPath())
        stored.setPath (icon->getPath());
    if (stored.getStrokeType() != icon->getStrokeType())
        stored.setStrokeType (icon->getStrokeType());
    stored.setFill (s.withMultipliedBrightness (1.4f));
    stored.setStrokeFill (s.withMultipliedBrightness (0.7f));
    repaint();
}

void TT_PlayPauseButton::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    // At 2 pixels or less the outline encloses no area, and the scale used for the rim would be
    // zero or negative.
    if (w <= 2 || h <= 2)
        return;
    const float l = placeShift();
    const auto s = stateColour();
    const auto path = outline (w, h, connectedEdges);

    const auto base = findColour (StyleSheet::baseColourId);
    const auto body =
        juce::Colour::fromFloatRGBA (base.getFloatRed() * 5.0f / 7.0f, base.getFloatGreen() * 5.0f / 7.0f,
                                     base.getFloatBlue() * 5.0f / 7.0f, base.getFloatAlpha())
            .withRotatedHue (l);
    g.setColour (body);
    g.fillPath (path);
    g.strokePath (path, juce::PathStrokeType (0.7f));

    // Both ends of the rim's gradient lie halfway to the state colour, so the rim shows whether
    // the deck plays even where the icon is missing.
    auto rimTop = findColour (StyleSheet::accentColourId).withRotatedHue (l).interpolatedWith (s, 0.5f);
    auto rimBottom = body.interpolatedWith (s, 0.5f);
    if (isMouseOver (true))
    {
        rimTop = rimTop.withMultipliedBrightness (1.5f);
        rimBottom = rimBottom.withMultipliedBrightness (1.5f);
    }
    g.setGradientFill (juce::ColourGradient (rimTop, 0.0f, 0.0f, rimBottom, 0.0f, (float)h, false));
    // Draws the rim about a pixel further in. For a width of 40 the left edge moves from 1 to 1.95
    // and the right from 39 to 38.05, so a stroke of 1.7 stays within the component.
    g.strokePath (path, juce::PathStrokeType (1.7f),
                  juce::AffineTransform::scale (1.0f - 2.0f / (float)w, 1.0f - 2.0f / (float)h)
                      .translated (1.0f, 1.0f));

    const auto* icon = currentIcon();
    // An empty path has no extent to scale. Written as a negation, the test also turns away a
    // length that is not a number.
    if (icon == nullptr || !(icon->getPath().getLength() > 0.0f))
        return;
    const auto& shape = icon->getPath();
    // The false lets width and height scale separately, so the icon fills the square whatever its
    // own proportions.
    const auto fit = shape.getTransformToScaleToFit (iconSquare (w, h).toFloat(), false);
    g.setColour (s.withMultipliedBrightness (1.4f));
    g.fillPath (shape, fit);
    g.setColour (s.withMultipliedBrightness (0.7f));
    g.strokePath (shape, icon->getStrokeType(), fit);
}

//==============================================================================
TT_Info::TT_Info (Turntable* d)
    : deck (d), shared (std::make_unique<juce::SharedResourcePointer<MySharedData>>())
{
    startTimer (repaintMs);
}

TT_Info::~TT_Info()
{
    stopTimer();
}

TT_Info::Rows TT_Info::rowsFor (int h)
{
    // At a height of 75 the pitch is 19, the rows are 17 high with 2 between them, the font is 15
    // and the top is 37 - 25.5, cut to 11. The rows then start at 11, 30 and 49, about centred.
    // The lower limit keeps the font height positive in tiny components.
    const int pitch = juce::jmin (h / 3, 19);
    const int rowHeight = pitch - 2;
    return {pitch, rowHeight, juce::jlimit (0.1f, 10000.0f, (float)(pitch - 4)),
            (int)((float)(h / 2) - 1.5f * (float)rowHeight)};
}

void TT_Info::paint (juce::Graphics& g)
{
    refreshColors();
    const int w = getWidth();
    const auto rows = rowsFor (getHeight());
    // Below a height of 9 the pitch is at most 2, which leaves no row to draw.
    if (rows.rowHeight <= 0 || w <= 0)
        return;
    g.setFont (juce::Font (rows.fontHeight, juce::Font::plain));
    const juce::String texts[] = {"-", "-", "- 0:0:0"};
    for (int i = 0; i < 3; ++i)
    {
        const int y = rows.top + i * rows.pitch;
        g.setColour (findColour (StyleSheet::baseColourId));
        g.fillRect (0, y, w, rows.rowHeight);
        g.setColour (findColour (StyleSheet::textColourId));
        g.drawText (texts[i], i < 2 ? 2 : 0, y + 1, w / 2, rows.rowHeight, juce::Justification::centred,
                    true);
    }
}

//==============================================================================
DeckControl::DeckControl (Turntable* d)
    : deck (d), parameters (d), playButton (&parameters[Turntable::playIndex]),
      syncButton (&parameters[Turntable::syncTriggerIndex]),
      slipButton (&parameters[Turntable::slipModeIndex]), disc (d), info (d), speedGraph (d)
{
    setName ("Deck Control");
    // The identifier carries the deck's index, "DeckControl0" for index 0, and ends in -1 without
    // a deck.
    setComponentID ("DeckControl" + juce::String (deck != nullptr ? deck->getDeckIndex() : -1));
    setFocusContainerType (FocusContainerType::focusContainer);
    setWantsKeyboardFocus (true);
    setRepaintsOnMouseActivity (true);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    // Makes presses and hovering on the children arrive here as well, so a press on the disc or a
    // button also gives the deck's effects host the focus in mouseDown().
    addMouseListener (this, true);

    // The order of adding is the stacking order: info lies at the back, because its bounds overlap
    // those of the disc and the graph.
    for (juce::Component* child :
         {(juce::Component*)&info, (juce::Component*)&disc, (juce::Component*)&speedGraph,
          (juce::Component*)&playButton, (juce::Component*)&syncButton, (juce::Component*)&slipButton})
        addAndMakeVisible (child);

    playButton.getMidiParam()->midiMode = MidiParam::toggleMode;

    syncButton.setName ("sync");
    syncButton.setTooltip ("Sync\nResync this turntables pitch, tempo and position");
    syncButton.setColour (juce::TextButton::textColourOnId, juce::Colours::goldenrod);
    syncButton.setConnectedEdges (juce::Button::ConnectedOnRight);
    slipButton.setTooltip (
        "Slip Mode\nAutomatically resync this turntable whenever not scratching or looping");
    slipButton.setConnectedEdges (juce::Button::ConnectedOnLeft);
    if (auto* style = dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel()))
        slipButton.setIcon (style->lockIcon);

    setSize (initialWidth, initialHeight);
}

DeckControl::~DeckControl()
{
    removeMouseListener (this);
}

void DeckControl::mouseEnter (const juce::MouseEvent& e)
{
    ColorShiftingComponent::mouseEnter (e);
    repaint();
}

void DeckControl::mouseExit (const juce::MouseEvent& e)
{
    ColorShiftingComponent::mouseExit (e);
    repaint();
}

void DeckControl::mouseDown (const juce::MouseEvent&)
{
    if (deck != nullptr && deck->deckEffectsHost != nullptr)
        deck->deckEffectsHost->focus();
}

void DeckControl::resized()
{
    const int w = getWidth(), h = getHeight();
    info.setBounds (0, 0, w, h * 3 / 4);
    speedGraph.setBounds (0, 0, w, 27);
    disc.setBounds (w / 2, 0, w / 2, w / 2);
    // The speed graph was added after the disc and spans the full width, so it would cover the top
    // of the disc. The false raises the disc without giving it keyboard focus.
    disc.toFront (false);
    const int b = info.getBottom();
    playButton.setBounds (0, b, 30, 30);
    // Sync ends at x = 80, where slip begins, so their connected edges meet and the two look like
    // one strip. The offset of 5 centres their height of 20 on the 30 of the play button.
    syncButton.setBounds (40, b + 5, 40, 20);
    slipButton.setBounds (80, b + 5, 20, 20);
}

juce::String DeckControl::getTooltip()
{
    return "Deck Control \nControl some aspects of turntable play";
}
