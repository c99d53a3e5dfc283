/*
 * Shows the levels around a deck's play position as a scrolling, mirrored wave, takes scratches by
 * mouse and accepts dropped audio. Every frame is drawn by paintPicture into one picture of fixed
 * size, which rescaledPicture fits to the view and paint places along the longer side. A timer
 * tied to the tempo drives the repaints. The MiniView code handles the strip of buttons that open
 * the deck's sampler, effects and cue panels. Drops end in loadOntoDeck or in the deck's library.
 */
#include "panels/TT_LinearWaveDisplay.h"

#include "library_model/LibraryManager.h"
#include "panels/PadsContainer.h"
#include "panels/tt_Cues.h"
#include "sampler/SamplePlayer.h"
#include "sampler/TrackAnalyzer.h"
#include "turntable/Turntable.h"
#include "turntable/TurntableEffectsHost.h"
#include "turntable/TurntableManager.h"
#include "style/Style.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr const char* noPlayHeadText = "Play-head not set by host. Please restart plugin";
constexpr double fallbackTempo = 120.0, fallbackBarSamples = 44100.0;
constexpr int fallbackBeatsPerBar = 4;
/** The bar loop reads the zoom as at most this many bars. */
constexpr double maximumZoomBars = 64.0;

// Null when the default look and feel is not a StyleSheet; callers then build their buttons
// without icons.
StyleSheet* styleSheet()
{
    return dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel());
}

/** An image-fitted button whose off image is icon filled dark grey with a grey outline and
    whose on image is icon as the style draws it. */
juce::DrawableButton* iconButton (const juce::String& name, const juce::DrawablePath* icon,
                                  const juce::String& tooltip)
{
    auto* button = new juce::DrawableButton (name, juce::DrawableButton::ImageFitted);
    if (icon != nullptr)
    {
        juce::DrawablePath off (*icon);
        off.setFill (juce::Colours::darkgrey);
        off.setStrokeFill (juce::Colours::grey);
        button->setImages (&off, nullptr, nullptr, nullptr, icon);
    }
    button->setTooltip (tooltip);
    return button;
}

/** A panel that stands in until the deck's own panel is built. */
juce::Component* plainPanel (const juce::String& name)
{
    return new juce::Component (name);
}

/** The pads of the players deck's manager lists, in one row (none without a manager). */
juce::Component* deckPads (Turntable* deck)
{
    juce::Array<SamplePlayer*> players;
    if (deck != nullptr && deck->manager != nullptr)
        players = deck->manager->players;
    return new PadsContainer (players, 1);
}

// The one builder shared by all displays, created on first use. A display calls it only while it
// is constructed, so a builder installed later does not change the views of existing displays.
TT_LinearWaveDisplay::EffectsViewBuilder& effectsViewBuilder()
{
    static TT_LinearWaveDisplay::EffectsViewBuilder installed;
    return installed;
}

/** The deck's "fx" view: the installed builder's, or a stand-in. */
juce::Component* effectsView (Turntable* deck)
{
    const auto& build = effectsViewBuilder();
    if (deck != nullptr && build)
        if (auto* view = build (deck->deckEffectsHost.get()))
            return view;
    return plainPanel ("Effects Rack");
}
} // namespace

void TT_LinearWaveDisplay::setEffectsViewBuilder (EffectsViewBuilder builder)
{
    effectsViewBuilder() = std::move (builder);
}

//==============================================================================
void MiniView::addView (juce::DrawableButton* button, juce::Component* panel)
{
    // Buttons and panels are appended together, so one index names a button and its panel in both
    // arrays. The click handler keeps this index by value, which means that entries must not be
    // reordered or removed afterwards.
    const int index = buttons.size();
    buttons.add (button);
    panels.add (panel);
    addAndMakeVisible (button);
    button->setColour (juce::TextButton::buttonColourId, juce::Colours::lightblue.withAlpha (0.0f));
    button->setColour (juce::TextButton::buttonOnColourId, juce::Colours::lightblue.withAlpha (0.0f));
    button->getProperties().set ("square", 1);
    button->onClick = [this, index] { showView (index); };
    addChildComponent (panel);
    resized();
}

void MiniView::showView (int k)
{
    for (int i = 0; i < buttons.size(); ++i)
    {
        auto* button = buttons.getUnchecked (i);
        // The chosen button flips and the others go off, so at most one panel is open and a second
        // click on its button closes it. No notification is sent, because that would run onClick
        // and come back here.
        button->setToggleState (i == k ? !button->getToggleState() : false, juce::dontSendNotification);
        panels.getUnchecked (i)->setVisible (button->getToggleState());
    }
}

void MiniView::resized()
{
    const int n = buttons.size();
    if (n == 0)
        return;
    // A view too short for a column of buttons a finger can find puts them in a row.
    const bool column = getHeight() / n >= minimumButtonSide;
    // In a column the buttons share the height: three of them in 150 pixels are 50 pixels square
    // and the panels start at x = 54. In a row they share the width, but are never taller than the
    // view.
    const int side = column ? getHeight() / n : juce::jmin (getHeight(), getWidth() / n);
    for (int i = 0; i < n; ++i)
        buttons.getUnchecked (i)->setBounds (column ? 0 : i * side, column ? i * side : 0, side, side);
    const int panelX = (column ? side : n * side) + 4;
    for (auto* panel : panels)
        panel->setBounds (panelX, 4, getWidth() - panelX - 4, getHeight() - 8);
}

//==============================================================================
TT_LinearWaveDisplay::TT_LinearWaveDisplay (Turntable* d) : deck (d), scratcher (d), zoom (6.0)
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    setOpaque (true);
    setWantsKeyboardFocus (true);
    // This context stays open on picture for the life of the display, so colours, fills and clip
    // regions set in one frame carry over to the next unless they are saved and restored.
    pictureGraphics = std::make_unique<juce::Graphics> (picture);
    addAndMakeVisible (panelView);
    addAndMakeVisible (spareView);

    auto* style = styleSheet();
    panelView.addView (iconButton ("play", style != nullptr ? &style->playIcon : nullptr,
                                   "Samplers\nView the samplers on this turntable"),
                       deckPads (deck));
    panelView.addView (iconButton ("fx", style != nullptr ? &style->starIcon : nullptr,
                                   "FX Rack\nLaunch the effects rack for this turntable"),
                       effectsView (deck));
    juce::Component* cues =
        deck != nullptr ? static_cast<juce::Component*> (new tt_Cues (deck)) : plainPanel ("Cues");
    panelView.addView (iconButton ("cues", style != nullptr ? &style->downloadIcon : nullptr,
                                   "Cues\nSet cue points for samplers and live thruput"),
                       cues);

    zoom = 6.0;
    zoom.addListener (this);
    setSize (100, 100);
    startTimer (initialTimerMs);
}

TT_LinearWaveDisplay::~TT_LinearWaveDisplay()
{
    // Callbacks are cut off before anything is taken down. The drawing context is then released
    // while the picture it draws on still exists.
    stopTimer();
    zoom.removeListener (this);
    zoom.referTo (juce::Value());
    pictureGraphics.reset();
}

// Rightwards and upwards count as forwards, one unit a pixel: an offset of (10, -5) gives 15. At
// the press itself the offset is zero, so a scratch starts from 0.
double TT_LinearWaveDisplay::dragPosition (const juce::MouseEvent& e)
{
    const auto offset = e.getOffsetFromDragStart();
    return (double)offset.x - (double)offset.y;
}

int TT_LinearWaveDisplay::timerPeriodFor (double tempo, int currentPeriod)
{
    // A sixteenth of a beat in milliseconds; the timer runs at twice that. At 120 bpm this is 3750
    // / 120 = 31.25, giving a period of 62 ms, and an unknown tempo of 0 is treated the same.
    // Tempos of 3.75 bpm or less, or of 375 or more, keep the current period.
    const double sixteenth = tempo != 0.0 ? 3750.0 / tempo : 31.25;
    if (sixteenth < 1000.0 && sixteenth > 10.0 && sixteenth != (double)currentPeriod)
        return (int)(2.0 * sixteenth);
    return currentPeriod;
}

//==============================================================================
void TT_LinearWaveDisplay::mouseDown (const juce::MouseEvent& e)
{
    scratching = e.eventComponent == this;
    if (!scratching)
        return;
    scratcher.press (dragPosition (e));
    if (deck != nullptr && deck->manager != nullptr)
    {
        auto* host = deck->deckEffectsHost.get();
        if (deck->manager->focusedTurntable != nullptr)
            deck->manager->focusedTurntable->setEffectsHost (host);
        if (deck->manager->focusedItem != nullptr)
            deck->manager->focusedItem->setEffectsHost (host);
    }
}

void TT_LinearWaveDisplay::mouseDrag (const juce::MouseEvent& e)
{
    if (scratching)
        scratcher.drag (dragPosition (e));
}

void TT_LinearWaveDisplay::mouseUp (const juce::MouseEvent&)
{
    if (scratching)
        scratcher.release();
    scratching = false;
}

void TT_LinearWaveDisplay::resized()
{
    const int half = getHeight() / 2;
    panelView.setBounds (4, 4, miniViewWidth, half - 8);
    spareView.setBounds (4, half + 4, miniViewWidth, half - 8);
}

void TT_LinearWaveDisplay::timerCallback()
{
    const double tempo = deck != nullptr ? deck->transport->readPositionInfo().bpm : 0.0;
    const int period = timerPeriodFor (tempo, getTimerInterval());
    // Starting a timer again restarts its countdown, so this is done only when the period really
    // changes.
    if (period != getTimerInterval())
        startTimer (period);
    repaint();
}

juce::String TT_LinearWaveDisplay::getTooltip()
{
    return "Turntables \nControllable with vinyl, midi, or mouse";
}

//==============================================================================
void TT_LinearWaveDisplay::paint (juce::Graphics& g)
{
    refreshColors();
    // The component is declared opaque, so each paint has to cover all of its area, including on
    // the early returns below.
    g.fillAll (findColour (StyleSheet::darkColourId));
    if (deck == nullptr)
        return;
    const int w = getWidth(), h = getHeight();
    if (deck->getPlayHead() == nullptr)
    {
        g.setColour (juce::Colours::orangered);
        g.drawFittedText (noPlayHeadText, getLocalBounds(), juce::Justification::centred, 2);
        return;
    }
    const double zoomBars = (double)zoom.getValue();
    // Written as a negated comparison so that a zoom that is not a number is refused along with
    // zero and negative ones. paintPicture divides by the zoom.
    if (w == 0 || !(zoomBars > 0.0) || !picture.isValid())
        return;

    paintPicture ((float)juce::jmin (zoomBars, maximumZoomBars));

    // The picture is rescaled once; its copies then map pixel to pixel.
    if (w > h)
    {
        // The rescaled image holds the wave and its mirror below it, so the levels grow outwards
        // from the view's middle. With an odd height the last row keeps the background: 101 rows
        // give two halves of 50.
        const int half = h / 2;
        g.drawImageAt (rescaledPicture (w, half, true), 0, 0);
    }
    else
    {
        // Time runs downwards; one copy right of the centre, its mirror left of it.
        const auto& copy = rescaledPicture (h, w / 2, false);
        const juce::Graphics::ScopedSaveState saved (g);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        // Both matrices turn picture column x into view row x. This one sends picture row y to
        // view column w - 1 - y, the next sends it to column y, so the picture's bottom row, where
        // the levels start, lands beside the centre in both halves.
        g.drawImageTransformed (copy, juce::AffineTransform (0.0f, -1.0f, (float)(w - 1), 1.0f, 0.0f, 0.0f));
        g.drawImageTransformed (copy, juce::AffineTransform (0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f));
    }

    if (dragOver)
    {
        g.setColour (juce::Colours::goldenrod);
        g.drawRect (getLocalBounds(), 2);
    }

    if (w >= 8 && h >= 8)
    {
        auto light = findColour (StyleSheet::lightColourId);
        auto c1 = light.withMultipliedBrightness (0.5f);
        auto c2 = light.withRotatedHue ((float)w / 14000.0f);
        // Hover and focus brighten independently and add up: with both, c1 has 0.5 * 1.2 * 1.2 =
        // 0.72 of the light colour's brightness.
        if (isMouseOverOrDragging())
        {
            c1 = c1.withMultipliedBrightness (1.2f);
            c2 = c2.withMultipliedBrightness (1.25f);
        }
        if (hasKeyboardFocus (true))
        {
            c2 = c2.withMultipliedBrightness (1.25f);
            c1 = c1.withMultipliedBrightness (1.2f);
        }
        g.setColour (findColour (StyleSheet::baseColourId));
        g.drawRect (getLocalBounds(), 2);
        g.setGradientFill (juce::ColourGradient (c1, 0.0f, 0.0f, c2, (float)w, (float)h * 2.0f / 3.0f, true));
        g.drawRect (juce::Rectangle<float> (1.0f, 1.0f, (float)w - 2.0f, (float)h - 2.0f), 1.5f);
    }
}

// Returns a reference to a member image that the next call overwrites, so a caller must finish
// drawing with it first. The image is allocated again only when its size changes, and it is kept
// at least 1 by 1 because an image cannot be empty.
const juce::Image& TT_LinearWaveDisplay::rescaledPicture (int width, int height, bool mirrored)
{
    const int rows = mirrored ? 2 * height : height;
    if (rescaled.getWidth() != juce::jmax (1, width) || rescaled.getHeight() != juce::jmax (1, rows))
        rescaled = juce::Image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, rows), false);
    // The image is reused and the picture can be translucent, so without this the previous frame
    // would show through.
    rescaled.clear (rescaled.getBounds());
    {
        // The block ends this context before the pixels are read and written directly below.
        juce::Graphics rg (rescaled);
        rg.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
        rg.drawImage (picture, 0, 0, width, height, 0, 0, pictureWidth, pictureHeight);
    }
    if (mirrored && height > 0)
    {
        const juce::Image::BitmapData pixels (rescaled, juce::Image::BitmapData::readWrite);
        const auto rowBytes = (size_t)(width * pixels.pixelStride);
        // Row y is copied to row rows - 1 - y: with height 50, row 0 goes to row 99 and row 49 to
        // row 50, so the two halves meet at the middle.
        for (int y = 0; y < height; ++y)
            std::memcpy (pixels.getLinePointer (rows - 1 - y), pixels.getLinePointer (y), rowBytes);
    }
    return rescaled;
}

// Draws one frame into picture from back to front: bar shading, beat marks, levels, speed trail,
// play-head glow and slicer band. The play position is at the middle, and the full width stands
// for Z bars, or V samples. The caller guarantees a deck and a Z above zero. The deck's level
// array is refilled partway through, and everything drawn after that uses the same values.
void TT_LinearWaveDisplay::paintPicture (float Z)
{
    auto& pg = *pictureGraphics;
    const float W = (float)pictureWidth, H = (float)pictureHeight;
    // Tempo and bar fall-backs are read only: the record has one writer, the audio thread.
    const auto info = deck->transport->readPositionInfo();
    const double tempo = info.bpm == 0.0 ? fallbackTempo : info.bpm;
    const int beatsPerBar = info.timeSigNumerator == 0 ? fallbackBeatsPerBar : info.timeSigNumerator;
    const double sampleRate = deck->transport->getSampleRate();
    // The share of the current bar already played: position 6 in a bar of 4 gives 0.5. Negative
    // positions, as in a pre-roll, are clamped to 0.
    const float M =
        juce::jlimit (0.0f, 1.0f, (float)(std::fmod (info.ppqPosition, beatsPerBar) / beatsPerBar));
    // Whole samples in a bar: 44100 * 4 * 60 / 120 = 88200, so a zoom of 2 makes V 176400. The
    // fall-back keeps V above zero when there is no sample rate, since the marks divide by it.
    const double S =
        sampleRate != 0.0 ? (double)(int)(sampleRate * beatsPerBar * 60.0 / tempo) : fallbackBarSamples;
    const double V = S * Z;

    if (sampleRate == 0.0)
        picture.clear (picture.getBounds());
    else
    {
        const auto bright = juce::Colours::white.withAlpha ((juce::uint8)0x0D);
        // The shade at both ends of the picture, which normally lie inside a bar. With Z = 6 and M
        // = 0.25 the strength is 0 - 0.25 + 1 = 0.75: the bar at the left edge is a quarter gone
        // and has faded by that much.
        const auto c0 = juce::Colours::transparentBlack.interpolatedWith (
            bright, juce::jlimit (0.0f, 1.0f, Z / 2.0f - std::floor (Z / 2.0f) - M + 1.0f));
        juce::ColourGradient shade (c0, 0.0f, 0.0f, c0, W, 0.0f, false);
        for (int k = -1; k <= (int)(Z + 1.0f); ++k)
        {
            const float u = ((float)k - M) / Z;
            if (u > 0.0f && u < 1.0f)
            {
                // A clear stop just ahead of the bright one makes a hard edge at the bar line,
                // from which the shade fades until the next. A stop at or below 0 would replace
                // the gradient's first colour, hence the test.
                if (u - 0.001f > 0.0f)
                    shade.addColour (u - 0.001f, juce::Colours::transparentBlack);
                shade.addColour (u, bright);
            }
        }
        // The shade runs across only: one row is filled and copied to the others.
        picture.clear ({0, 0, pictureWidth, 1});
        pg.setGradientFill (shade);
        pg.fillRect (0, 0, pictureWidth, 1);
        const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readWrite);
        const auto rowBytes = (size_t)(pictureWidth * pixels.pixelStride);
        for (int y = 1; y < pictureHeight; ++y)
            std::memcpy (pixels.getLinePointer (y), pixels.getLinePointer (0), rowBytes);
    }

    // Beat marks of the linked, playing players.
    pg.setColour (
        findColour (StyleSheet::textColourId).withMultipliedBrightness (0.7f).withAlpha ((juce::uint8)0x54));
    auto mark = [&] (double proportion)
    {
        if (H >= 5.0f)
            pg.fillRect ((float)(int)(proportion * W), 2.0f, 1.0f, H - 4.0f);
    };
    std::vector<int> beats;
    for (auto* player : deck->players)
    {
        if (player == nullptr || player->linkedDeck.load() != deck || !player->isPlaying() ||
            player->analyser == nullptr)
            continue;
        const double c = (double)(int)player->viewPosition.load();
        // The samples visible around this player's position. With c = 100000 and V = 176400 the
        // view starts at 11800, and a beat at 100000 is marked at 0.5, the middle.
        const double start = c - V / 2.0, end = c + V / 2.0;
        {
            auto& grid = player->analyser->data.beatGrid;
            // The grid is copied under its lock and drawn from the copy, so that whoever else
            // needs the lock does not wait for the drawing.
            const juce::ScopedLock lock (grid.getLock());
            beats.assign (grid.begin(), grid.end());
        }
        for (int b : beats)
        {
            if (b <= start)
                continue;
            // Relies on the grid being in ascending order: no later beat can be visible.
            if (b > end)
                break;
            mark ((b - start) / V);
        }
        if (player->isLooping() && !beats.empty())
        {
            // A looping clip repeats every L samples, so beats of the neighbouring passes show
            // where the view runs past either end. With L = 200000, V = 176400 and the view
            // starting at 61800, a beat at 10000 comes round at 210000 and is marked at 148200 /
            // 176400 = 0.84.
            const double L = (double)juce::jmax (0, player->getClipLength());
            if (start < 0.0)
                for (auto it = beats.rbegin(); it != beats.rend(); ++it)
                {
                    const double u = (*it - L - start) / V;
                    if (u > 1.0)
                        break;
                    mark (u);
                }
            if (end > L)
                for (int b : beats)
                {
                    const double u = (L + b - start) / V;
                    if (u > 1.0)
                        break;
                    mark (u);
                }
        }
    }

    // Levels.
    deck->updateArray (pictureWidth, Z);
    const auto& levels = deck->levelArray;
    const int N = levels.size();
    juce::Path path;
    path.startNewSubPath (0.0f, H);
    for (int i = 0; i < N; ++i)
        path.lineTo ((float)i, H - levels.getUnchecked (i) * H);
    path.lineTo (W, H);
    if (N > 0)
        path.applyTransform (juce::AffineTransform::scale (W / (float)N, 1.0f));
    // The negated test also stops on a length that is not a number.
    if (!(path.getLength() > 0.0f))
        return;

    const auto q = findColour (StyleSheet::highlightColourId).withRotatedHue (0.3f);
    // A stop at each column i / N and q at the end; adding them one by one costs time quadratic in N
    // (each insertion searches from the start), so the stops are placed once and recoloured.
    if (levelFill.getNumColours() != N + 1 || N == 0)
    {
        levelFill = juce::ColourGradient (q, 0.0f, H / 2.0f, q, W, H / 2.0f, false);
        for (int i = 0; i < N; ++i)
            levelFill.addColour ((double)i / N, q);
    }
    for (int i = 0; i < N; ++i)
    {
        // Louder columns are brighter and more saturated: a level of 1 gives brightness 0.55 and
        // no hue shift, silence gives 0.05 and a shift of 0.1. The last factor darkens towards the
        // sides; with N equal to W it is 1 at the middle and 0 at the left edge.
        const float v = i > 0 ? levels.getUnchecked (i - 1) : 0.0f;
        levelFill.setColour (
            i, q.withSaturation (0.2f * v + 0.3f)
                   .withBrightness (0.5f * v + 0.05f)
                   .withRotatedHue ((1.0f - v) * 0.1f)
                   .withMultipliedBrightness (1.0f - 2.0f * std::abs ((float)i - N / 2.0f) / W));
    }
    levelFill.setColour (N, q);
    pg.setGradientFill (levelFill);
    pg.fillPath (path);
    const auto rim = q.withBrightness (1.0f).withSaturation (0.6f).withAlpha ((juce::uint8)0xCC);
    pg.setGradientFill (juce::ColourGradient (rim, W / 2.0f, H / 2.0f,
                                              rim.withRotatedHue (0.15f).withMultipliedBrightness (0.2f),
                                              W / 4.0f, H, true));
    pg.strokePath (path,
                   juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

    // Speed trail behind the play position.
    const float g = 25.0f * (deck->freqShift != nullptr ? deck->freqShift->getPlainValue() : 0.0f);
    const auto trail = juce::Colours::yellowgreen.withRotatedHue (g / 200.0f)
                           .withAlpha ((juce::uint8)0x66)
                           .withRotatedHue (0.1f * M);
    juce::ColourGradient motion (juce::Colours::transparentBlack, W / 2.0f - g, 0.0f, trail, W / 2.0f, 0.0f,
                                 false);
    pg.setGradientFill (motion);
    if (g > 0.0f)
        pg.fillRect (W / 2.0f - g, 0.0f, g, H);
    else
        pg.fillRect (W / 2.0f, 0.0f, -g, H);

    // Play-head glow.
    const float last = N > 0 ? levels.getUnchecked (N - 1) : 0.0f;
    // Reuses the trail's gradient, whose second point remains at the play position, but starts
    // three times as far away. The colour peaks at 0.99 and is clear again at 1, which leaves a
    // bright edge right beside the play position.
    motion.point1 = {W / 2.0f - 3.0f * g, 0.0f};
    motion.clearColours();
    motion.addColour (0.0, juce::Colours::transparentBlack);
    motion.addColour (0.99, juce::Colours::blanchedalmond.withAlpha ((juce::uint8)0xCC)
                                .withRotatedHue (0.5f * last)
                                .withMultipliedBrightness (0.5f * last + 0.5f));
    motion.addColour (1.0, juce::Colours::transparentBlack);
    pg.setGradientFill (motion);
    {
        // The glow is clear outside its two ends, where a fill leaves the picture as it was.
        const juce::Graphics::ScopedSaveState saved (pg);
        // The two ends swap sides with the sign of g, so they are sorted first. The clip is a
        // little wider than the glow to cover partly touched pixels: from 100.4 to 400 it starts
        // at 99 and is 303 wide. The saved state is needed because the context outlives the frame
        // and would keep the clip.
        const float from = juce::jmin (motion.point1.x, motion.point2.x),
                    to = juce::jmax (motion.point1.x, motion.point2.x);
        if (to - from >= 1.0f)
            pg.reduceClipRegion ((int)std::floor (from) - 1, 0, (int)std::ceil (to - from) + 3,
                                 pictureHeight);
        pg.fillPath (path);
    }

    // Slicer band.
    const float sliceSamples = deck->sliceLength.load();
    if (sampleRate != 0.0 && sliceSamples > 0.0f)
    {
        pg.setColour (findColour (StyleSheet::highlightColourId).withAlpha ((juce::uint8)0x59));
        const float bars = deck->parameter (Turntable::sliceLengthIndex).getPlainValue();
        // The offset is in samples and the length in bars, so each is scaled by its own measure of
        // the view. With V = 176400 an offset of 44100 starts the band a quarter of the width left
        // of the middle, and 1 bar at a zoom of 4 is a quarter wide.
        pg.fillRect (W / 2.0f - (float)(deck->sliceOffset.load() / V) * W, 2.0f, bars * W / Z, H);
    }
}

//==============================================================================
bool TT_LinearWaveDisplay::isInterestedInDragSource (const SourceDetails& details)
{
    // The description is either a fixed word, a path or a web address; itemDropped sorts them by
    // the same tests.
    const auto text = details.description.toString();
    return text == "File Tree" || text.startsWith ("/") || text.startsWith ("~") || text == "track" ||
           juce::URL::isProbablyAWebsiteURL (text);
}

void TT_LinearWaveDisplay::itemDragEnter (const SourceDetails& details)
{
    dragOver = isInterestedInDragSource (details);
    repaint();
}

void TT_LinearWaveDisplay::itemDragExit (const SourceDetails&)
{
    dragOver = false;
    repaint();
}

void TT_LinearWaveDisplay::itemDropped (const SourceDetails& details)
{
    const auto text = details.description.toString();
    if (text == "File Tree")
    {
        // This description only says where the drag began, so the file comes from the tree's
        // selection. The source component may be gone by now, in which case the cast gives null
        // and nothing is loaded.
        if (auto* tree = dynamic_cast<juce::FileTreeComponent*> (details.sourceComponent.get()))
            if (tree->getNumSelectedFiles() > 0)
                loadOntoDeck (tree->getSelectedFile());
    }
    else if (text != "track" && (text.startsWith ("/") || text.startsWith ("~")))
    {
        loadOntoDeck (juce::File (text));
    }
    else if (juce::URL::isProbablyAWebsiteURL (text) && deck != nullptr && deck->library != nullptr)
    {
        deck->library->downloadFile (juce::URL (text), "");
    }
    // A drop is not followed by itemDragExit, so the highlight has to be cleared here.
    dragOver = false;
    repaint();
}

void TT_LinearWaveDisplay::filesDropped (const juce::StringArray& files, int, int)
{
    // Only a single item is taken: a folder is handed to the library to scan, a file goes onto the
    // deck. Several at once are ignored.
    if (files.size() != 1 || deck == nullptr)
        return;
    juce::File file (files[0]);
    if (file.isDirectory())
    {
        if (deck->library != nullptr)
            deck->library->scanDirectory (file);
    }
    else
    {
        loadOntoDeck (file);
    }
}

// The shared last step of the file drops; without a deck it does nothing, so callers need not test
// for one.
void TT_LinearWaveDisplay::loadOntoDeck (juce::File file)
{
    if (deck != nullptr)
        deck->addAudio (file, true);
}
