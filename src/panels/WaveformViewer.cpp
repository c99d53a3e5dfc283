/*
 * Draws a sample player's clip as a level shape with play head and edges, and turns mouse gestures
 * into scrubbing and drops into loads. The player and the navigator both report to refreshUI(),
 * which copies the navigator's window into viewStart and viewLength for a long clip; painting,
 * markers and the mouse-to-sample conversion read these two fields. A press, drag and release form
 * one gesture: the press holds the player, the drag sets a target that the timer steers towards,
 * and the release lets it run again.
 */
#include "panels/WaveformViewer.h"

#include "shared/SharedData.h"
#include "globals/UserMessage.h"
#include "sampler/SamplePlayer.h"
#include "turntable/Turntable.h"
#include "style/Style.h"

#include <cmath>

namespace
{
// One hook serves all viewers. As a function's static it is built at first use, so it can be set
// before a viewer exists.
WaveformViewer::ExternalDrag& externalDrag()
{
    static WaveformViewer::ExternalDrag hook;
    return hook;
}

constexpr const char* previewSuffix = "_p";

// Null when the default look and feel is of another class; setImages() then leaves the buttons as
// they are.
StyleSheet* styleSheet()
{
    return dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel());
}

std::unique_ptr<juce::Drawable> copyOf (const juce::DrawablePath* icon)
{
    return icon != nullptr ? icon->createCopy() : nullptr;
}

/** The deck's current speed ("FreqShift"), 0 for a deck without one. */
float deckSpeed (SamplePlayerDeck* deck)
{
    if (auto* turntable = dynamic_cast<Turntable*> (deck);
        turntable != nullptr && turntable->freqShift != nullptr)
        return turntable->freqShift->getPlainValue();
    return 0.0f;
}

// Silence gives -100 instead of minus infinity, so that the play head can average two channels.
float levelToDecibels (float level)
{
    return juce::Decibels::gainToDecibels (level, -100.0f);
}

// The items are disabled and have empty actions: they only display the tree's values.
void addPropertyItems (juce::PopupMenu& menu, const juce::ValueTree& tree)
{
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        menu.addItem (name.toString() + ": " + tree[name].toString(), false, false, [] {});
    }
}
} // namespace

//==============================================================================
WaveformViewer::WaveformViewer (SamplePlayer* p)
{
    purchaseButton.setVisible (false);
    purchaseButton.setColour (juce::DrawableButton::backgroundColourId,
                              findColour (StyleSheet::surfaceColourId));
    purchaseButton.setTooltip ("Purchase Audio");
    purchaseButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    addChildComponent (purchaseButton);
    purchaseButton.addListener (this);

    loadButton.setButtonText ("load");
    loadButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight |
                                  juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
    loadButton.setWantsKeyboardFocus (false);
    loadButton.setTooltip ("Load\nLoad a sample, or manage the library");
    loadButton.setColour (juce::DrawableButton::backgroundColourId, findColour (StyleSheet::baseColourId));
    loadButton.setColour (juce::DrawableButton::backgroundOnColourId, findColour (StyleSheet::baseColourId));
    loadButton.setColour (juce::DrawableButton::textColourId, juce::Colours::red);
    addAndMakeVisible (loadButton);
    loadButton.addListener (this);
    setImages();

    setName ("WaveformViewer");
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    // Builds the markers and the navigator and registers this viewer as a listener, so refreshUI()
    // below finds them in place.
    setSamplePlayer (p);
    viewStart = 0.0f;
    viewLength = 1.0f;
    startTimer (timerMs);
    setOpaque (true);
    refreshUI();
}

WaveformViewer::~WaveformViewer()
{
    // The timer stops first and the listeners are removed while the player and navigator can still
    // be reached; otherwise a later message would go to a deleted viewer.
    stopTimer();
    if (player != nullptr)
        player->removeChangeListener (this);
    if (navigator != nullptr)
        navigator->removeChangeListener (this);
    markers.clear();
    navigator.reset();
    masterReference.clear();
}

void WaveformViewer::setExternalDragHook (ExternalDrag hook)
{
    externalDrag() = std::move (hook);
}

void WaveformViewer::startExternalDrag (const juce::StringArray& files)
{
    // An installed hook replaces the system's drag entirely. Without one, the false argument means
    // that the receiver may copy the files but not move them.
    if (externalDrag())
        externalDrag() (files);
    else
        juce::DragAndDropContainer::performExternalDragDropOfFiles (files, false);
}

void WaveformViewer::setImages()
{
    auto* style = styleSheet();
    if (style == nullptr)
        return;
    auto folder = copyOf (&style->folderIcon), cross = copyOf (&style->closeIcon);
    // The cross is the image for the toggled state, which follows isLoaded(): the folder offers a
    // load, the cross a clear.
    loadButton.setImages (folder.get(), nullptr, nullptr, nullptr, cross.get());
    auto lock = copyOf (&style->lockIcon), dollar = copyOf (&style->dollarIcon);
    purchaseButton.setImages (lock.get(), dollar.get());
}

//==============================================================================
void WaveformViewer::setSamplePlayer (SamplePlayer* newPlayer)
{
    // refreshUI() calls this on each change, so the same player must not rebuild the children. The
    // exception is a player whose navigator is missing, which is built below.
    if (newPlayer == player && (player == nullptr || navigator != nullptr))
        return;
    // The markers belong to the previous player's cue points, so they go before the player is
    // exchanged.
    markers.clear();
    if (navigator != nullptr)
    {
        navigator->removeChangeListener (this);
        removeChildComponent (navigator.get());
    }
    if (player != nullptr)
        player->removeChangeListener (this);
    player = newPlayer;
    if (player != nullptr)
    {
        player->addChangeListener (this);
        loadButton.setToggleState (player->isLoaded(), juce::dontSendNotification);
        for (int i = 0; i < (int)player->cuePoints.size(); ++i)
        {
            // The index ties each marker to one cue point of this player.
            auto* marker = markers.add (new PositionIndicator (player, i));
            addAndMakeVisible (marker);
            marker->checkLocation (viewStart, viewLength);
        }
        navigator = std::make_unique<WaveNavigator> (player);
        // Added hidden; refreshUI() shows it for long clips only.
        addChildComponent (*navigator);
        navigator->addChangeListener (this);
    }
    else
    {
        navigator.reset();
    }
    resized();
}

bool WaveformViewer::clipReady() const
{
    // The order matters: each test protects the next, and the buffer is not asked for its size
    // while the clip is loading. Painting and the mouse handlers rely on this check before they
    // use the clip.
    return player != nullptr && player->clip != nullptr && !player->clip->loading.load() &&
           player->clip->buffer.getNumSamples() > 0;
}

bool WaveformViewer::playerRecords() const
{
    // Stacking counts as recording only while the player also plays; the recording flag counts by
    // itself.
    return player != nullptr &&
           (player->recording.load() ||
            (player->launchState.load() == SamplePlayer::stackingState && player->isPlaying()));
}

bool WaveformViewer::clipIsLong() const
{
    // The limit is trackSeconds at the transport's sample rate. Beyond it the navigator appears,
    // its window applies and the bar grid is left out.
    return clipReady() && (double)player->clip->buffer.getNumSamples() >
                              player->transport->getSampleRate() * SamplePlayer::trackSeconds;
}

void WaveformViewer::placeMarkers()
{
    for (int i = markers.size(); --i >= 0;)
        markers[i]->checkLocation (viewStart, viewLength);
}

void WaveformViewer::refreshUI()
{
    if (player == nullptr)
        return;
    // Usually returns at once; it does work only when the navigator is still missing.
    setSamplePlayer (player);
    const bool longClip = clipIsLong();
    if (navigator != nullptr)
        navigator->setVisible (longClip);
    if (player->isLooping())
        for (auto* marker : markers)
            marker->setVisible (false);
    else
        placeMarkers();
    if (longClip && navigator != nullptr)
    {
        viewStart = (float)navigator->viewStart;
        viewLength = (float)navigator->viewLength;
    }
    else
    {
        // A short clip is shown whole, so a window left over from an earlier long clip does not
        // stay in force.
        viewStart = 0.0f;
        viewLength = 1.0f;
    }
    loadButton.setToggleState (player->isLoaded(), juce::dontSendNotification);
    // Places the markers once more, now with the window copied above.
    resized();
    repaint();
}

void WaveformViewer::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The sender does not matter, since refreshUI() reads the state of both the player and the
    // navigator afresh.
    refreshUI();
}

void WaveformViewer::timerCallback()
{
    if (player == nullptr)
        return;
    const auto& downloader = player->apiAdaptor.downloader;
    // Repaints on the timer only while playback, recording or a download moves something; other
    // changes arrive as messages.
    if (player->isPlaying() || playerRecords() || downloader.isThreadRunning() || downloader.isTimerRunning())
        repaint();
    // -1 means that no scrub is under way. While the button is held the timer keeps steering, so
    // the player also reaches the target when the mouse rests.
    if (scrubTarget != -1.0)
        player->adjustFreqToGetTo ((int)scrubTarget);
}

//==============================================================================
void WaveformViewer::resized()
{
    if (player == nullptr)
        return;
    const int w = getWidth(), h = getHeight();
    // A quarter of the height but at least 15: a height of 100 gives 25, while 40 would give 10
    // and so gets 15.
    const int s = h / 4 >= 16 ? h / 4 : 15;
    // With a clip the button sits small in the top right corner; without one it stands just above
    // the middle, clear of the hint that paint() writes in the lower half.
    if (player->isLoaded())
        loadButton.setBounds (w - 20, 2, 18, 18);
    else
        loadButton.setBounds (w / 2 - s / 2, h / 2 - s, s, s);
    // Set even while the navigator is hidden, so that it is in place when a long clip makes it
    // visible.
    if (navigator != nullptr)
        navigator->setBounds (1, 3 * h / 4, w - 2, h / 4);
    placeMarkers();
}

// Averages the cached cells under one pixel column and maps the result to a logarithmic height.
// levelShape() holds the clip's lock around the calls, since a call may rebuild the clip's cache.
float WaveformViewer::columnLevel (AudioClip& clip, int x, int width, float start, float length)
{
    const int numSamples = clip.buffer.getNumSamples();
    if (numSamples <= 0 || width <= 0 || !(length > 0.0f))
        return 0.0f;
    // Samples per column: 441000 samples shown whole in 500 columns give 882, and column 250
    // starts at sample 220500.
    const int d = juce::jmax (1, (int)((float)numSamples * length / (float)width));
    const int position = (int)((length * (float)x / (float)width + start) * (float)numSamples);
    // A cache finer than the column is kept and several of its cells are averaged. Only a missing
    // or coarser one is rebuilt, since it could not resolve the column.
    if (clip.cacheZoom <= 0.0f || clip.cacheZoom > (float)d)
        clip.buildCachedArray ((float)d);
    // Read after the possible rebuild, because that may change the cell size.
    const float r = clip.cacheZoom;
    if (position < 0 || position > numSamples || r <= 0.0f)
        return 0.0f;
    // With a finer cache the start is rounded down to a multiple of d, so a small shift of the
    // window keeps averaging the same groups of cells: with d = 400, position 1030 becomes 800.
    const int p = r != (float)d ? position - position % d : position;
    // The cells to average, three more than the column spans: d = 400 over cells of 100 samples
    // gives 7.
    const float n = (float)d / r + 3.0f;
    const int size = clip.cachedArray.size();
    const float* cells = clip.cachedArray.begin();
    float sum = 0.0f;
    for (int i = 1; (float)(i - 1) < n; ++i)
    {
        const float index = (float)p / r + (float)(i - 1);
        // Cells past the end add nothing, but the divisor stays n, so the level falls off in the
        // last columns of the clip.
        if (index >= (float)size)
            continue;
        sum += cells[(int)index] / n;
    }
    if (!std::isfinite (sum))
        return 0.0f;
    // A mean of 1/512 gives 0, 1 gives 0.6 and 64 gives 1; anything quieter than 1/512 comes out
    // negative and is raised to 0 below.
    const float level = sum != 0.0f ? (std::log2 (sum) + 9.0f) / 15.0f : 0.0f;
    return juce::jmax (0.0f, level);
}

juce::String WaveformViewer::displayTitle() const
{
    // The metadata title comes first, the player's name only without a valid tree, and the file
    // name when the chosen one is empty. Needs a player with a clip, which paintLoaded() has.
    auto title = player->metaTree.isValid() ? player->metaTree["title"].toString() : player->getName();
    if (title.isEmpty())
        title = player->clip->file.getFileNameWithoutExtension();
    if (title.endsWith (previewSuffix))
        title = title.dropLastCharacters (2);
    return title;
}

void WaveformViewer::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    // Besides skipping a useless picture, this keeps the width and height above the 8 pixels that
    // levelShape() subtracts for its border.
    if (w <= 69 || h <= 9)
        return;
    refreshColors();
    g.fillAll (findColour (StyleSheet::darkColourId));

    const auto text = findColour (StyleSheet::textColourId);
    // paintLoaded() uses the player and its clip without further checks, so it may run only behind
    // this one.
    if (clipReady())
    {
        paintLoaded (g);
        return;
    }
    for (auto* marker : markers)
        marker->setVisible (false);
    const auto& downloader = player != nullptr ? &player->apiAdaptor.downloader : nullptr;
    if (downloader != nullptr && (downloader->isThreadRunning() || downloader->isTimerRunning()))
    {
        // Progress as an angle: 0.25 gives a quarter turn, about 1.571.
        const float sweep = (float)downloader->progress.load() * juce::MathConstants<float>::twoPi;
        const float cx = (float)w / 2.0f, cy = (float)h / 2.0f;
        juce::Path pie;
        // From about 99.95 percent on, a plain circle replaces the slice.
        if (sweep > 6.2800436f)
            pie.addEllipse (cx - 20.0f, cy - 20.0f, 40.0f, 40.0f);
        else
        {
            pie.addCentredArc (cx, cy, 20.0f, 20.0f, 0.0f, 0.0f, sweep, true);
            // The arc alone is only a rim; the line to the centre and the closing line make it a
            // slice.
            pie.lineTo (cx, cy);
            pie.closeSubPath();
        }
        g.setColour (text);
        g.fillPath (pie);
    }
    else
    {
        const bool busy =
            player != nullptr && (player->isLoading() || player->isSaving() || player->clip->loading.load());
        g.setColour (text.withAlpha ((juce::uint8)0x80));
        g.setFont (juce::Font (11.0f, juce::Font::italic));
        g.drawText (busy ? "... loading ..." : "drop audio here", 0, h / 2, w, h / 2,
                    juce::Justification::centred, true);
    }
    paintEdges (g);
}

void WaveformViewer::paintLoaded (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const float fw = (float)w, fh = (float)h, mid = fh / 2.0f;
    const bool records = playerRecords();
    for (auto* marker : markers)
        marker->setVisible (false);

    if (player->isLoaded() && !clipIsLong())
    {
        const auto c = records ? juce::Colours::darkred : juce::Colours::white.withAlpha ((juce::uint8)0x0D);
        juce::ColourGradient grid (c, 0.0f, 0.0f, juce::Colours::transparentBlack, fw, 0.0f, false);
        const float bars = player->shifter.syncedLengthParam.getPlainValue();
        // Each bar sets two stops, so the tint fades out and jumps back at the bar's start: with 4
        // bars, the first is clear at 0.24 and full at 0.25. A length of one bar or less adds no
        // stop and leaves a single fade.
        for (int bar = 1; (float)bar < bars; ++bar)
        {
            grid.addColour (juce::jlimit (0.0, 1.0, bar / (double)bars - 0.01),
                            juce::Colours::transparentBlack);
            grid.addColour (juce::jlimit (0.0, 1.0, bar / (double)bars), c);
        }
        g.setGradientFill (grid);
        g.fillAll();
    }

    const auto base =
        findColour (StyleSheet::surfaceColourId).withRotatedHue (0.1f).withMultipliedSaturation (0.33f);
    juce::ColourGradient columns (base, fw, mid, base, 0.0f, mid, false);
    // The callback gathers a colour for each column during the pass that builds the outline, so
    // the levels are calculated only once.
    const auto shape = levelShape (
        [&] (int x, float v)
        {
            // Loud columns are brighter and more saturated: level 1 gives a brightness of 0.55,
            // level 0 gives 0.05. The last factor darkens towards the sides: at a width of 400,
            // column 100 keeps half its brightness.
            auto colour = base.withSaturation (v * 0.2f + 0.3f)
                              .withBrightness (v * 0.5f + 0.05f)
                              .withRotatedHue ((1.0f - v) * 0.1f)
                              .withMultipliedBrightness (
                                  1.0f - 2.0f * std::floor (std::abs ((float)x - fw / 2.0f)) / fw);
            if (records)
                colour = colour.interpolatedWith (juce::Colours::red, 0.5f);
            // The gradient starts at the right edge, hence the reversed position: column 300 of
            // 400 lies at 0.25. levelShape() also walks from right to left, so the stops arrive in
            // rising order.
            columns.addColour (1.0 - x / (double)w, colour);
        });

    g.setGradientFill (columns);
    g.fillPath (shape);
    // Keeps a line visible where the clip is silent and the shape has no height.
    if (w > 12)
        g.fillRect (4.0f, mid, fw - 12.0f, 1.0f);
    const auto edge = base.withBrightness (0.7f).withSaturation (0.4f);
    g.setGradientFill (juce::ColourGradient (edge, fw / 2.0f, mid,
                                             edge.withRotatedHue (0.1f).withMultipliedBrightness (0.4f),
                                             fw / 4.0f, fh, true));
    g.strokePath (shape, juce::PathStrokeType (1.5f));

    if (player->isLoaded())
    {
        g.setColour (findColour (StyleSheet::textColourId).withAlpha ((juce::uint8)0x80));
        g.setFont (juce::Font (12.0f, juce::Font::italic));
        g.drawText (displayTitle(), 5, h - 20, w - 10, 20, juce::Justification::centredLeft, true);
    }
    // The finished shape is handed on, so that the glow can fill it without a second calculation.
    if (player->isPlaying() || player->recording.load())
        paintPlayHead (g, shape);

    if (player->isPresetOwned())
        purchaseButton.setVisible (false);
    else
    {
        // Tints all that has been drawn so far; the edges follow later and keep their own colour.
        g.fillAll (juce::Colours::goldenrod.withAlpha ((juce::uint8)0x33));
        // Half the height, but at least 16: a height of 100 gives 50, a height of 30 gives 16.
        const int n = h / 2 >= 17 ? h / 2 : 16;
        purchaseButton.setBounds (w - n - 5, h - n - 5, n, n);
        purchaseButton.setVisible (true);
        purchaseButton.toFront (false);
    }
    paintEdges (g);
}

// Builds the upper outline from right to left, then adds its mirror image as the lower half. The
// callback may be empty; otherwise it receives each column's level in that same order.
juce::Path WaveformViewer::levelShape (const std::function<void (int x, float level)>& column)
{
    const int w = getWidth(), h = getHeight();
    const float fw = (float)w, fh = (float)h, mid = fh / 2.0f;
    auto& clip = *player->clip;
    juce::Path shape;
    shape.startNewSubPath (fw, mid);
    {
        // Held for the whole pass, so that code taking the same lock cannot change the buffer or
        // the cache between two columns.
        const juce::ScopedLock sl (clip.lock);
        for (int x = w - 2; x >= 1; --x)
        {
            // Nothing to measure: the outline stays a flat line along the middle.
            if (clip.buffer.getNumSamples() <= 0 || viewLength == 0.0f)
                break;
            float v = columnLevel (clip, x, w, viewStart, viewLength);
            if (!std::isfinite (v))
                v = 0.0f;
            if (column)
                column (x, v);
            if (v <= 100000.0f)
                shape.lineTo ((float)x, mid - v * mid);
        }
    }
    shape.lineTo (0.0f, mid);
    auto mirrored = shape;
    // Maps y to height - y, which turns the upper half into the lower one.
    mirrored.applyTransform (juce::AffineTransform::verticalFlip (fh));
    shape.addPath (mirrored);
    // Leaves a border of 4 pixels: at a width of 408, x = 0 moves to 4 and x = 408 to 404.
    shape.applyTransform (
        juce::AffineTransform::scale ((fw - 8.0f) / fw, (fh - 8.0f) / fh).translated (4.0f, 4.0f));
    return shape;
}

// Converts the player's position into a pixel within the visible window and gives nothing when it
// lies outside or is not finite. Needs a player with a clip.
std::optional<WaveformViewer::PlayHead> WaveformViewer::playHead (bool plain) const
{
    const int numSamples = player->clip->buffer.getNumSamples();
    const float pos = player->viewPosition.load (std::memory_order_relaxed);
    // With 100000 samples, a start of 0.25 and a length of 0.5, the window runs from 25000 to
    // 75000; position 50000 then lies at x = 200 of 400.
    const int windowStart = (int)(viewStart * (float)numSamples);
    const int windowEnd = (int)((float)windowStart + viewLength * (float)numSamples);
    if (!std::isfinite (pos) || pos < (float)windowStart || pos > (float)windowEnd ||
        windowEnd <= windowStart)
        return std::nullopt;
    // The sign gives the direction and the size sets the length of the tail. Unless plain is set,
    // a linked deck scales it, and a deck without a speed makes it 0.
    float speed = player->viewSpeed.load (std::memory_order_relaxed) * 10.0f;
    if (auto* deck = player->linkedDeck.load(); deck != nullptr && !plain)
        speed *= deckSpeed (deck);
    if (!std::isfinite (speed))
        speed = 0.0f;
    return PlayHead{(pos - (float)windowStart) / (float)(windowEnd - windowStart) * (float)getWidth(), speed};
}

void WaveformViewer::paintPlayHead (juce::Graphics& g, const juce::Path& shape, bool plain)
{
    const auto head = playHead (plain);
    if (!head)
        return;
    const bool records = playerRecords();
    const float speed = head->speed;

    const auto& rms = player->audioNode.outputRms;
    // The channels are averaged in decibels, not as levels: 1.0 and 0.01 are 0 and -40 dB, so the
    // mean is -20 dB and the gain 0.1.
    const float db = levelToDecibels (rms[0]) * 0.5f + levelToDecibels (rms[1]) * 0.5f;
    const float gain = db > -100.0f ? std::pow (10.0f, db * 0.05f) : 0.0f;
    // Silence still leaves 0.4, so the head stays visible; a gain of 0.1 gives 0.46.
    const float brightness = plain ? 1.0f : juce::jlimit (0.0f, 1.0f, gain) * 0.6f + 0.4f;
    auto colour = records ? juce::Colours::red
                          : juce::Colours::yellowgreen.withRotatedHue (speed / 200.0f)
                                .withMultipliedBrightness (brightness);
    colour = colour.withAlpha ((juce::uint8)0x66);
    const float x = head->x;
    // A loop shows the head at full strength, other playback lets it fade with the envelope.
    // Recording overrides both.
    float fade = player->isLooping() ? 1.0f : (float)player->envelope.currentValue.load();
    if (player->recording.load() || !std::isfinite (fade))
        fade = 1.0f;
    // Must lie within 0 to 1 before it scales the alpha values, which are converted to bytes.
    fade = juce::jlimit (0.0f, 1.0f, fade);
    // As it fades, the head also shifts its hue: at 0.5 the hue turns by 0.15 and the alpha falls
    // from 102 to 51.
    colour = colour.withRotatedHue ((1.0f - fade) * 0.3f)
                 .withAlpha ((juce::uint8)juce::jmin (255, (int)((float)colour.getAlpha() * fade)));

    const float h = (float)getHeight();
    // The tail trails behind the movement: a speed of 10 gives 20 pixels to the left of x, and a
    // negative speed puts it on the right.
    juce::ColourGradient tail (juce::Colours::transparentBlack, x - 2.0f * speed, 0.0f, colour, x, 0.0f,
                               false);
    // A gradient continues its last colour beyond its end, so this second stop at 1.0 makes
    // everything ahead of the head clear.
    tail.addColour (1.0, juce::Colours::transparentBlack);
    g.setGradientFill (tail);
    // The two cases keep the rectangle's width from being negative.
    if (speed > 0.0f)
        g.fillRect (x - 2.0f * speed, 0.0f, 2.0f * speed, h);
    else
        g.fillRect (x, 0.0f, -2.0f * speed, h);

    const auto lit = (records ? juce::Colours::orangered : juce::Colours::blanchedalmond)
                         .withAlpha ((juce::uint8)juce::jlimit (0, 255, (int)(255.0f * fade)));
    // The same gradient at 2.5 times the length, but filled into the level shape, so the waveform
    // itself lights up behind the head. The clear stop matters more here, because the shape spans
    // the whole width.
    juce::ColourGradient glow (juce::Colours::transparentBlack, x - 5.0f * speed, 0.0f, lit, x, 0.0f, false);
    glow.addColour (1.0, juce::Colours::transparentBlack);
    g.setGradientFill (glow);
    g.fillPath (shape);
}

void WaveformViewer::paintEdges (juce::Graphics& g)
{
    const float w = (float)getWidth(), h = (float)getHeight();
    // A 22nd of the shorter side within 3 to 6 pixels: 220 by 88 gives 4.
    const float e = juce::jlimit (3.0f, 6.0f, juce::jmin (w / 22.0f, h / 22.0f));
    const auto screen = getScreenBounds();
    float monitorCentre = (float)screen.getCentreX();
    // Without a display the component's own centre stands in, so the horizontal offset is 0.
    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (screen))
        monitorCentre = (float)display->userArea.getCentreX();
    // The shading depends on where the component lies on the monitor. Centred across and below the
    // screen's top, theta is a full turn: the top edge gets 0.2, the bottom edge 1.0 and both
    // sides 0.6.
    const float theta = std::atan2 ((float)screen.getCentreX() - monitorCentre, -(float)screen.getCentreY()) +
                        juce::MathConstants<float>::pi;
    const auto light = findColour (StyleSheet::lightColourId);

    // Each edge is a strip with slanted ends, so that neighbours meet along the corner's diagonal.
    // The colour holds over 60 percent of the depth and then fades to nothing inwards.
    const auto edge = [&] (std::initializer_list<juce::Point<float>> corners, float k,
                           juce::Point<float> outer, juce::Point<float> inner)
    {
        juce::Path p;
        auto it = corners.begin();
        p.startNewSubPath (*it);
        for (++it; it != corners.end(); ++it)
            p.lineTo (*it);
        p.closeSubPath();
        const auto lit = light.withMultipliedBrightness (k);
        juce::ColourGradient fill (lit, outer, light.withAlpha (0.0f), inner, false);
        fill.addColour (0.6, lit);
        g.setGradientFill (fill);
        g.fillPath (p);
    };
    const float c = std::cos (theta), s = std::sin (theta);
    edge ({{0, 0}, {e, e}, {w - e, e}, {w, 0}}, 0.6f - 0.4f * c, {0, 0}, {0, e});
    edge ({{0, h}, {e, h - e}, {w - e, h - e}, {w, h}}, 0.6f + 0.4f * c, {0, h}, {0, h - e});
    edge ({{w, 0}, {w - e, e}, {w - e, h - e}, {w, h}}, 0.6f - 0.4f * s, {w, 0}, {w - e, 0});
    edge ({{0, 0}, {e, e}, {e, h - e}, {0, h}}, 0.6f + 0.4f * s, {0, 0}, {e, 0});

    // The drag callbacks only set the flag and repaint; frame and cursor follow here, at the end
    // of either paint path.
    if (dragHover)
    {
        g.setColour (juce::Colours::greenyellow);
        g.drawRect (getLocalBounds(), 2);
        setMouseCursor (juce::MouseCursor::CopyingCursor);
    }
}

//==============================================================================
float WaveformViewer::samplePositionAt (int x) const
{
    const float width = (float)juce::jmax (1, getWidth());
    // The reverse of the mapping in playHead(): at a width of 400, x = 100 with a start of 0.5 and
    // a length of 0.2 gives 0.55 of the clip. It is not clamped, so an x outside the component
    // gives a position outside the window.
    return ((float)x / width * viewLength + viewStart) * (float)player->clip->buffer.getNumSamples();
}

void WaveformViewer::mouseExit (const juce::MouseEvent& e)
{
    ColorShiftingComponent::mouseExit (e);
    dragHover = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void WaveformViewer::mouseDown (const juce::MouseEvent& e)
{
    // Each press allows one new drag of the file out of the window.
    externalDragStarted = false;
    if (player == nullptr)
        return;
    if (e.mods.isPopupMenu() && sharedData->isUserAdmin())
    {
        juce::PopupMenu inspection;
        const auto meta = player->metaTree;
        for (int i = 0; i < meta.getNumChildren(); ++i)
        {
            juce::PopupMenu child;
            addPropertyItems (child, meta.getChild (i));
            inspection.addSubMenu (meta.getChild (i).getType().toString(), child);
        }
        inspection.addSeparator();
        addPropertyItems (inspection, meta);
        inspection.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this));
    }
    if (!clipReady())
        return;
    // Moves the player to the pressed spot first; the parameter is then set to 0 and stays there
    // until mouseUp() sets it to 1. The comparison avoids a needless parameter change.
    player->shifter.resetToPosition (samplePositionAt (e.x), 0.0, 1.0f);
    auto& freq = player->parameter (SamplePlayer::freqIndex);
    if (freq.getPlainValue() != 0.0f)
        freq.setPlainValue (0.0f);
    player->waveformHeld = true;
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    player->focus();
}

void WaveformViewer::mouseDrag (const juce::MouseEvent& e)
{
    if (!clipReady())
        return;
    const bool outside = !getLocalBounds().contains (e.getPosition());
    const auto file = player->clip->file;
    // The file leaves only after the mouse is outside the component and beyond the minimum
    // distance, so ordinary scrubbing does not start a drag. The clip must also be owned and its
    // file exist.
    if (!externalDragStarted && player->isPresetOwned() && outside &&
        juce::roundToInt (e.getDistanceFromDragStart()) > externalDragDistance && file.existsAsFile())
    {
        // Set before the drag starts, so that further mouse events during it do not begin another.
        externalDragStarted = true;
        startExternalDrag (juce::StringArray (file.getFullPathName()));
    }
    // Only stores the target; timerCallback() does the steering.
    scrubTarget = samplePositionAt (e.x);
    if (!player->isPlaying())
        player->play ((int)scrubTarget);
}

void WaveformViewer::mouseUp (const juce::MouseEvent& e)
{
    // A release that began on another component does not end this viewer's gesture.
    if (!clipReady() || e.originalComponent != this)
        return;
    auto& freq = player->parameter (SamplePlayer::freqIndex);
    if (freq.getPlainValue() != 1.0f)
        freq.setPlainValue (1.0f);
    // Ends the steering in timerCallback(), which would otherwise pull the player back to the last
    // target.
    scrubTarget = -1.0;
    player->waveformHeld = false;
    // A plain click on a stopped player thus starts it at the clicked spot.
    if (!player->isPlaying())
        player->play ((int)samplePositionAt (e.x));
}

//==============================================================================
void WaveformViewer::myMenuCallback (int result, WaveformViewer* viewer)
{
    // The viewer is null when it was deleted while the menu was open.
    if (viewer != nullptr && viewer->player != nullptr)
        viewer->player->loadMenuCallback (result);
}

void WaveformViewer::buttonClicked (juce::Button* button)
{
    if (player == nullptr)
        return;
    if (button == &purchaseButton)
    {
        player->purchaseRequest.sendChangeMessage();
        return;
    }
    if (button != &loadButton)
        return;
    // One button serves both ways: with a clip it clears the player, without one it opens the load
    // menu.
    if (player->isLoaded())
    {
        player->clear();
        loadButton.setToggleState (false, juce::dontSendNotification);
        return;
    }
    // Returns at once; the choice arrives later in myMenuCallback().
    player->getLoadMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&loadButton),
                                         juce::ModalCallbackFunction::forComponent (myMenuCallback, this));
    // The click may have flipped the toggle although nothing is loaded yet, so it is set back to
    // the player's state.
    loadButton.setToggleState (player->isLoaded(), juce::dontSendNotification);
}

//==============================================================================
bool WaveformViewer::isInterestedInDragSource (const SourceDetails& details)
{
    // Decides from the description's text alone, the same text by which itemDropped() tells a tree
    // selection, a path and a web address apart.
    const auto text = details.description.toString();
    return text == "File Tree" || text.startsWith ("/") || text.startsWith ("~") ||
           juce::URL::isProbablyAWebsiteURL (text) || text == "Sample" || text == "drum";
}

// Both kinds of drop end here, whether or not something was loaded, so the frame and the copying
// cursor do not remain.
void WaveformViewer::endHover()
{
    dragHover = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}

void WaveformViewer::loadPath (const juce::String& path)
{
    if (player == nullptr)
        return;
    // The path is tested before a File is made from it, since juce::File expects an absolute path.
    if (path.isEmpty())
        gl::showMessage ("Nothing to load");
    else if (!juce::File::isAbsolutePath (path))
        gl::showMessage ("No audio file at " + path);
    else
        player->loadCheckedAudio (juce::File (path));
}

void WaveformViewer::itemDropped (const SourceDetails& details)
{
    const auto text = details.description.toString();
    if (player != nullptr)
    {
        // The tree sends only its fixed name, so the path must be asked from the component itself.
        // With nothing selected the path is empty and loadPath() reports it.
        if (text == "File Tree")
        {
            if (auto* tree = dynamic_cast<juce::FileTreeComponent*> (details.sourceComponent.get()))
                loadPath (tree->getSelectedFile (0).getFullPathName());
        }
        else if (text.startsWith ("~") || text.startsWith ("/"))
            loadPath (text);
        else if (juce::URL::isProbablyAWebsiteURL (text))
            player->downloadFile (juce::URL (text), false, {});
    }
    endHover();
}

void WaveformViewer::itemDragEnter (const SourceDetails&)
{
    dragHover = true;
    repaint();
}

void WaveformViewer::itemDragExit (const SourceDetails&)
{
    dragHover = false;
    repaint();
}

void WaveformViewer::fileDragEnter (const juce::StringArray&, int, int)
{
    dragHover = true;
    repaint();
}

void WaveformViewer::fileDragExit (const juce::StringArray&)
{
    dragHover = false;
    repaint();
}

void WaveformViewer::filesDropped (const juce::StringArray& files, int, int)
{
    // Takes the first file only; an empty list becomes an empty path, for which loadPath() shows
    // its message.
    loadPath (files.isEmpty() ? juce::String() : files[0]);
    endHover();
}
