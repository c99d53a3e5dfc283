/*
 * Draws and runs a grid of launch pads, one per sample player. Each pad polls its player: a timer
 * gathers everything the picture depends on into one array, and a repaint follows when that array
 * differs from the last one, while change messages and drags ask for a repaint directly. A press
 * travels the other way, through the launch parameter to the player, inside a gesture that
 * release, exit or destruction closes. The container owns its pads, but the players are plain
 * pointers and must outlive them. Anything new that the painting reads belongs in the polled array
 * too, or its changes show late.
 */
#include "panels/PadsContainer.h"

#include "shared/SharedData.h"
#include "globals/SharedTransport.h"
#include "panels/WaveformViewer.h"
#include "sampler/AudioClip.h"
#include "sampler/SamplePlayer.h"
#include "sampler/SamplePlayerEffectsHost.h"
#include "ui/PanelPainting.h"
#include "style/Style.h"

#include <cmath>
#include <cstdint>

namespace
{
constexpr int reservedPads = 32;
constexpr float silentDecibels = -100.0f;

// Null when the default look and feel is not a StyleSheet; currentIcon then returns null and paint
// leaves the icon out.
StyleSheet* styleSheet()
{
    return dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel());
}

/** The colour's brightness multiplied by factor (capped at 1). */
juce::Colour brighter (juce::Colour c, float factor)
{
    return c.withBrightness (juce::jmin (1.0f, c.getBrightness() * factor));
}

bool loopingOn (SamplePlayer& p)
{
    // A looping parameter without a parameter object counts as off.
    const auto* value = p.shifter.loopingParam.getParamObject();
    return value != nullptr && value->value.load() != 0.0f;
}

bool isFocusedItem (SamplePlayer& p)
{
    // The focused item can be something inside the player, so its effects host is compared with
    // the player's own instead of the item itself.
    return p.focusedItem != nullptr && p.focusedItem->getEffectsHost() == p.playerEffectsHost;
}

/** Whether c and every parent are visible up to a window on the desktop: isShowing without
    its question to the window system whether the window is minimised (a round trip to the X
    server, taken by sixteen pads at every look and paint). */
bool inVisibleWindow (const juce::Component& c)
{
    for (auto* p = &c; p != nullptr; p = p->getParentComponent())
        if (!p->isVisible())
            return false;
    // A chain of visible parents can still end in a component that was never put on the desktop,
    // so the top of the tree is tested as well.
    return c.getTopLevelComponent()->isOnDesktop();
}

bool downloading (SamplePlayer& p)
{
    // Either the thread or the timer running counts as a download, so the progress ring stays
    // until both have stopped.
    const auto& d = p.apiAdaptor.downloader;
    return d.isThreadRunning() || d.isTimerRunning();
}
} // namespace

//==============================================================================
/** Follows the desktop's mouse events, so that the pads' looks read the mouse's position
    without a query of the window system each (message thread). */
class SamplerPad::ReportedMouse : private juce::MouseListener
{
public:
    // Asks for the position once, as no event has been reported yet; from then on the events keep
    // it current.
    ReportedMouse() : position (juce::Desktop::getInstance().getMainMouseSource().getScreenPosition())
    {
        juce::Desktop::getInstance().addGlobalMouseListener (this);
    }
    // The desktop keeps a plain pointer to its listeners, so this must be taken back before the
    // object goes, which happens when the last pad sharing it is destroyed.
    ~ReportedMouse() override { juce::Desktop::getInstance().removeGlobalMouseListener (this); }

    juce::Point<float> position;

private:
    void follow (const juce::MouseEvent& e)
    {
        // The event's position is relative to the component it happened in, which can be any in
        // the application, so it is turned into screen coordinates before it is kept.
        if (e.eventComponent != nullptr)
            position = e.eventComponent->localPointToGlobal (e.position);
    }
    void mouseMove (const juce::MouseEvent& e) override { follow (e); }
    void mouseEnter (const juce::MouseEvent& e) override { follow (e); }
    void mouseExit (const juce::MouseEvent& e) override { follow (e); }
    void mouseDown (const juce::MouseEvent& e) override { follow (e); }
    void mouseDrag (const juce::MouseEvent& e) override { follow (e); }
    void mouseUp (const juce::MouseEvent& e) override { follow (e); }
};

SamplerPad::SamplerPad (SamplePlayer* p)
    : player (p), launch (p != nullptr && p->getNumParams() > 0 ? &p->parameter (0) : nullptr)
{
    setWantsKeyboardFocus (true);
    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
    icon.setStrokeType (juce::PathStrokeType (4.0f));
    if (player != nullptr)
        player->addChangeListener (this);
    startTimer (repaintMs);
}

SamplerPad::~SamplerPad()
{
    stopTimer();
    // A pad destroyed while pressed still has its gesture open; closing it here keeps every begin
    // paired with an end.
    if (gestureOpen)
        endLaunchGesture();
    if (player != nullptr)
        player->removeChangeListener (this);
}

void SamplerPad::timerCallback()
{
    // The comparison is exact, so a player at rest costs no painting, while a moving view position
    // repaints on each tick. Without a player the array stays all zero and equals the initial
    // shownLook.
    const auto look = lookInputs();
    if (look == shownLook)
        return;
    shownLook = look;
    repaint();
}

std::array<double, 25> SamplerPad::lookInputs() const
{
    std::array<double, 25> look{};
    if (player == nullptr)
        return look;
    auto& p = *player;
    const auto info = p.transport->readPositionInfo();
    // A hidden pad reports 0, 0 in place of its screen position, which matters only for the light
    // that paint aims at the middle of the monitor.
    const auto screen = inVisibleWindow (*this) ? getScreenPosition() : juce::Point<int>();
    const auto mouse = lastMousePosition();
    const bool isDownloading = downloading (p);
    int k = 0;
    // The list holds exactly as many values as the array, and the loop writes without a bounds
    // check: adding a value means raising the size here, in the header's return type and in
    // shownLook. Download progress is read only during a download, so a leftover figure causes no
    // repaint. The icon takes part by its address, which stands for its shape.
    for (const double v : {(double)p.getStateColour().getARGB(),
                           (double)findColour (StyleSheet::seedColourId).getARGB(),
                           (double)isMouseOver (false),
                           (double)inTriggerArea (mouse, getWidth(), getHeight()),
                           (double)dragOver,
                           (double)isFocusedItem (p),
                           (double)isDownloading,
                           isDownloading ? p.apiAdaptor.downloader.progress.load() : 0.0,
                           (double)p.audioNode.outputRms[0],
                           (double)p.audioNode.outputRms[1],
                           (double)p.recording.load(),
                           (double)p.launchState.load(),
                           (double)p.isPlaying(),
                           (double)p.isLoaded(),
                           (double)p.armToRec,
                           (double)p.clip->loading.load(),
                           (double)p.clip->buffer.getNumSamples(),
                           (double)p.viewPosition.load(),
                           info.bpm,
                           (double)info.timeSigNumerator,
                           (double)loopingOn (p),
                           (double)reinterpret_cast<std::uintptr_t> (currentIcon()),
                           (double)(p.isLoaded() && sharedData->isUserAdmin() &&
                                    !p.metaTree.getChildWithName ("asset").hasProperty ("id")),
                           (double)screen.x,
                           (double)screen.y})
        look[(size_t)k++] = v;
    return look;
}

juce::Point<int> SamplerPad::lastMousePosition() const
{
    // A null source component makes getLocalPoint read the point as a screen position.
    return getLocalPoint (nullptr, reportedMouse->position.roundToInt());
}

bool SamplerPad::inTriggerArea (juce::Point<int> p, int w, int h) noexcept
{
    // Both edges are exclusive. On a 100 by 100 pad the area runs from 1 to 54 in each direction,
    // as 55 is not less than 0.55 * 100.
    return p.x > 0 && p.y > 0 && (float)p.x < triggerShare * (float)w && (float)p.y < triggerShare * (float)h;
}

void SamplerPad::endLaunchGesture()
{
    // Calling this again is harmless, because gestureOpen is cleared: release, exit and the
    // destructor may all reach it after a single press.
    if (launch != nullptr && gestureOpen)
        launch->endGesture();
    gestureOpen = false;
}

void SamplerPad::mouseExit (const juce::MouseEvent& e)
{
    ColorShiftingComponent::mouseExit (e);
    endLaunchGesture();
    setMouseCursor (juce::MouseCursor::NormalCursor);
    // No repaint is requested for this flag; it is one of the look inputs, so the next tick
    // notices the change.
    dragOver = false;
}

void SamplerPad::mouseDown (const juce::MouseEvent& e)
{
    externalDragStarted = false;
    if (player == nullptr)
        return;
    // The menu branch returns before the trigger test, so a right-click neither launches nor
    // focuses the player.
    if (e.mods.isPopupMenu())
    {
        if (launch != nullptr)
        {
            juce::PopupMenu menu;
            menu.addSubMenu ("Load", player->getLoadMenu());
            menu.addSubMenu ("Midi Learn", launch->getMidiLearnMenu());
            menu.showMenuAsync (juce::PopupMenu::Options().withMousePosition(),
                                juce::ModalCallbackFunction::forComponent (myMenuCallback, this));
        }
        return;
    }
    if (launch != nullptr && inTriggerArea (e.getPosition(), getWidth(), getHeight()))
    {
        // A second press that arrives before the release must not begin another gesture, since
        // only one end will follow.
        if (!gestureOpen)
            launch->beginGesture();
        gestureOpen = true;
        // An armed player is launched even when empty, so that it can record. Otherwise the load
        // menu opens at the pointer, and the gesture already begun is closed by the release or
        // exit.
        if (player->isLoaded() || player->armToRec)
            launch->updateValue (1.0f, true, 1.0);
        else
            player->getLoadMenu().showMenuAsync (
                juce::PopupMenu::Options().withTargetScreenArea ({e.getScreenX(), e.getScreenY(), 0, 0}),
                juce::ModalCallbackFunction::forComponent (myMenuCallback, this));
    }
    player->focus();
}

void SamplerPad::mouseUp (const juce::MouseEvent&)
{
    if (launch == nullptr)
        return;
    // Only a raised launch is put back, so releasing after a press that merely opened the load
    // menu sends no value while the parameter rests at 0. The value is written before the gesture
    // ends, so it belongs to it.
    if (launch->getPlainValue() > 0.0f)
        launch->updateValue (0.0f, true, 0.0);
    endLaunchGesture();
}

void SamplerPad::mouseDrag (const juce::MouseEvent& e)
{
    // All conditions must hold at once: the pointer has left the pad, the clip is owned and the
    // distance is reached, so 100 pixels start nothing and 101 do. The flag allows one external
    // drag per press and is reset by the next mouseDown.
    if (player == nullptr || externalDragStarted || !player->isPresetOwned() ||
        getLocalBounds().contains (e.getPosition()) ||
        juce::roundToInt (e.getDistanceFromDragStart()) < externalDragDistance)
        return;
    externalDragStarted = true;
    const auto file = player->clip->file;
    WaveformViewer::startExternalDrag (
        juce::StringArray (file.existsAsFile() ? file.getFullPathName() : juce::String()));
}

void SamplerPad::myMenuCallback (int result, SamplerPad* pad)
{
    if (pad == nullptr || pad->player == nullptr)
        return;
    // Both submenus belong to one menu and yield one result number, which is offered to each
    // handler in turn. Their item numbers must therefore stay apart, or one choice would act
    // twice. A dismissed menu arrives here as 0.
    pad->player->loadMenuCallback (result);
    if (pad->launch != nullptr)
        pad->launch->midiMenuCallback (result);
}

//==============================================================================
void SamplerPad::itemDragEnter (const SourceDetails&)
{
    dragOver = true;
    repaint();
}

void SamplerPad::itemDragExit (const SourceDetails&)
{
    dragOver = false;
    repaint();
}

void SamplerPad::itemDropped (const SourceDetails& details)
{
    const auto text = details.description.toString();
    if (player != nullptr)
    {
        // The address test comes first because an address does not begin with "~" or "/" either
        // and would otherwise be looked up as a plug-in. Text such as "/loops/kick.wav" falls
        // through to the last branch as a path, and an identifier missing from the known plug-ins
        // does nothing.
        if (juce::URL::isProbablyAWebsiteURL (text))
            player->downloadFile (juce::URL (text), false, {});
        else if (!text.startsWith ("~") && !text.startsWith ("/"))
        {
            if (auto type = sharedData->knownPluginList.getTypeForIdentifierString (text))
                player->loadEffect (std::make_unique<juce::PluginDescription> (*type));
        }
        else
            player->loadCheckedAudio (juce::File (text));
    }
    setMouseCursor (juce::MouseCursor::NormalCursor);
    dragOver = false;
    repaint();
}

void SamplerPad::fileDragEnter (const juce::StringArray&, int, int)
{
    dragOver = true;
    setMouseCursor (juce::MouseCursor::CopyingCursor);
    repaint();
}

void SamplerPad::fileDragExit (const juce::StringArray&)
{
    dragOver = false;
    repaint();
}

void SamplerPad::filesDropped (const juce::StringArray& files, int, int)
{
    // The count is checked again here, so a drop of several files loads none of them but still
    // clears the highlight and cursor.
    if (player != nullptr && files.size() == 1)
        player->loadCheckedAudio (juce::File (files[0]));
    dragOver = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}

//==============================================================================
const juce::DrawablePath* SamplerPad::currentIcon() const
{
    auto* style = styleSheet();
    if (style == nullptr || player == nullptr)
        return nullptr;
    auto& p = *player;
    // The order of the tests decides. An unloaded player shows only record or folder; looping is
    // asked next, because the same state maps to other shapes there: stacking while playing gives
    // recordOnIcon when looping and syncOnIcon when not. Stacking without playing falls through to
    // the idle icons.
    const bool playing = p.isPlaying(), recording = p.recording.load();
    const bool stackingWhilePlaying = p.launchState.load() == SamplePlayer::stackingState && playing;
    if (!p.isLoaded())
        return p.armToRec ? &style->recordIcon : &style->folderIcon;
    if (loopingOn (p))
    {
        if (recording || stackingWhilePlaying)
            return &style->recordOnIcon;
        return playing ? &style->syncOnIcon : &style->syncIcon;
    }
    if (recording)
        return &style->recordOnIcon;
    if (stackingWhilePlaying)
        return &style->syncOnIcon;
    if (!playing)
        return &style->playIcon;
    return p.isTrack() ? &style->stopIcon : &style->playOnIcon;
}

float SamplerPad::columnDecibels (AudioClip& clip, int x, int w, double barSamples, float position,
                                  bool looping)
{
    const int n = clip.buffer.getNumSamples();
    // Loading is tested here as well as in paint, since it may begin between paint's test and this
    // call.
    if (w <= 0 || n <= 0 || clip.loading.load())
        return silentDecibels;
    // The window is a quarter bar centred on the position. At 120 bpm in 4/4 and 44100 Hz a bar is
    // 88200 samples and the window 22050, so column 0 reads 11025 samples before the position and
    // the middle column reads the position itself.
    const double window = barSamples / 4.0;
    auto s = (juce::int64)std::floor ((double)x / (double)w * window - window / 2.0 +
                                      std::floor ((double)position));
    // The remainder of a negative number is negative in C++, hence the second step: with n = 1000,
    // s = -30 gives -30, then 970.
    if (looping && (s < 0 || s >= n))
        s = ((s % n) + n) % n;
    // The samples one column covers, at least 1: a 22050 sample window over 100 columns gives 220.
    // A cache finer than this is kept and several of its entries are averaged; a coarser or absent
    // one is rebuilt.
    const int cell = juce::jmax (1, (int)(window / (double)w));
    if (clip.cacheZoom <= 0.0f || clip.cacheZoom > (float)cell)
        clip.buildCachedArray ((float)cell);
    // Read after the possible rebuild, because the index arithmetic below must use the zoom the
    // cache has now.
    const float res = clip.cacheZoom;
    if (s < 0 || s > n || res <= 0.0f)
        return silentDecibels;
    // With a finer cache the start is snapped to a multiple of the column's span, so a column
    // keeps reading the same group of entries until the view has moved a whole cell, which stops
    // the outline from shimmering.
    if (res != (float)cell)
        s -= s % cell;
    // Three entries more than the column spans, which smooths neighbouring columns: a cell of 220
    // over a zoom of 55 averages 7. The sum is divided by the full count even where the cache ends
    // early, so the level tapers off at the clip's end.
    const int k = (int)((float)cell / res) + 3;
    const int first = (int)((float)s / res), size = clip.cachedArray.size();
    float level = 0.0f;
    for (int j = 0; j < k && first + j < size; ++j)
        level += clip.cachedArray.getUnchecked (first + j) / (float)k;
    // Written as a negation so that NaN is caught along with zero; neither may reach the
    // logarithm.
    if (!(level > 0.0f) || !std::isfinite (level))
        return silentDecibels;
    return juce::jmax (silentDecibels, 20.0f * std::log10 (level));
}

juce::Path SamplerPad::waveformPath (int w, int h)
{
    const float fw = (float)w, fh = (float)h;
    juce::Path path;
    path.startNewSubPath (0.0f, 0.0f);
    path.startNewSubPath (fw, fh);
    auto& clip = *player->clip;
    const auto info = player->transport->readPositionInfo();
    const double bar =
        gl::samplesPerBar (info.bpm, info.timeSigNumerator, player->transport->getSampleRate());
    const bool looping = loopingOn (*player);
    const float position = player->viewPosition.load();
    {
        // Held across all columns, because columnDecibels may rebuild the cache and reads it entry
        // by entry.
        const juce::ScopedLock sl (clip.lock);
        for (int x = w - 1; x >= 0; --x)
        {
            const float db = columnDecibels (clip, x, w, bar, position, looping);
            // Maps -60 .. 0 dB to 0 .. 1, so -30 dB reaches half the height and anything at or
            // below -60 dB lies on the baseline.
            const float t = juce::jlimit (0.0f, 1.0f, (db + 60.0f) / 60.0f);
            path.lineTo ((float)x, fh * (1.0f - t));
        }
    }
    path.lineTo (0.0f, fh);

    // Squeezes the wave into a quarter of the height. On a pad 100 high it ends up between 50 and
    // 75, with its baseline at 75.
    const auto toBand = juce::AffineTransform::scale (1.0f, 0.25f);
    auto reflection = path;
    // Mirrors the squeezed wave at its baseline and halves it. On a pad 100 high, a full-scale
    // peak lands at 50 in the wave and at 87.5 in the reflection. This copy must be taken before
    // path itself is transformed.
    reflection.applyTransform (toBand.followedBy (juce::AffineTransform::verticalFlip (fh / 4.0f))
                                   .scaled (1.0f, 0.5f)
                                   .translated (0.0f, fh / 4.0f));
    path.applyTransform (toBand);
    path.addPath (reflection);
    path.applyTransform (juce::AffineTransform::translation (0.0f, fh / 2.0f));
    return path;
}

void SamplerPad::paint (juce::Graphics& g)
{
    if (player == nullptr)
        return;
    refreshColors();
    const int w = getWidth(), h = getHeight();
    const float fw = (float)w, fh = (float)h;
    auto& p = *player;
    const auto state = p.getStateColour();
    auto k = isMouseOver (false) ? brighter (state, 1.3f) : state;

    // The light moves from the centre towards the middle of the monitor.
    juce::Point<float> light (fw / 2.0f, fh / 2.0f);
    if (inVisibleWindow (*this))
    {
        const auto screen = getScreenBounds();
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (screen))
        {
            const auto centre = screen.getCentre().toFloat(),
                       middle = display->totalArea.getCentre().toFloat();
            // Moves the light by the pad's width times the share of the monitor's width that
            // separates the two centres: a pad 100 wide, 480 pixels left of the middle of a 1920
            // wide monitor, shifts it 25 pixels right. A distance of 0 is skipped, as it is also
            // the divisor.
            const int d = (int)centre.getDistanceFrom (middle);
            if (d > 0 && display->totalArea.getWidth() > 0)
                light +=
                    (middle - centre) / (float)d * (fw * (float)d / (float)display->totalArea.getWidth());
        }
    }
    g.setGradientFill (juce::ColourGradient (k.withMultipliedBrightness (0.8f), light,
                                             k.withMultipliedBrightness (0.4f).withRotatedHue (0.1f),
                                             light + juce::Point<float> (fw / 2.0f, fh / 2.0f), true));
    g.fillRoundedRectangle (0.0f, 0.0f, fw, fh, 4.0f);

    auto outline = k;
    if (dragOver)
        outline = outline.interpolatedWith (juce::Colours::gold, 0.6f);
    const bool focused = isFocusedItem (p);
    // The two tints add up: a focused pad under a drag is blended twice and ends at 84 percent
    // gold.
    if (focused)
        outline = outline.interpolatedWith (juce::Colours::gold, 0.6f);
    g.setGradientFill (juce::ColourGradient (outline, fw / 2.0f, fh / 2.0f,
                                             brighter (outline, 1.5f).withRotatedHue (0.1f), fw, fh, true));
    g.drawRoundedRectangle (1.0f, 1.0f, fw - 2.0f, fh - 2.0f, 4.0f, 1.5f);

    if (downloading (p))
    {
        // The ring takes the place of the waveform and icon during a download. Progress is clamped
        // first, so a quarter fills the arc from twelve to three o'clock and values out of range
        // give an empty or full ring.
        const float progress = (float)juce::jlimit (0.0, 1.0, p.apiAdaptor.downloader.progress.load());
        const int q = w / 6, qy = w / 6;
        juce::Path ring;
        ring.addPieSegment ((float)q, (float)qy, fw - 2.0f * (float)q, fh - 2.0f * (float)qy, 0.0f,
                            juce::MathConstants<float>::twoPi * progress, 0.75f);
        g.setColour (outline.withRotatedHue (0.2f * progress + 0.1f));
        g.fillPath (ring);
    }
    else
    {
        // The mean of both channels drives the colours, with a non-finite level counted as
        // silence. Levels of 0.4 and 0.2 give 0.3, which mixes in 10 percent green and sets the
        // brightness to 0.86.
        const float level = 0.5f * p.audioNode.outputRms[0] + 0.5f * p.audioNode.outputRms[1];
        const float l = juce::jlimit (0.0f, 1.0f, std::isfinite (level) ? level : 0.0f);
        auto f = state.interpolatedWith (state.withBrightness (1.0f), 0.5f);
        f = f.interpolatedWith (juce::Colours::green, l / 3.0f).withBrightness (0.2f * l + 0.8f);
        const auto seed = findColour (StyleSheet::seedColourId);
        // The scheme counts as light when the seed colour's strongest channel is at least 128; the
        // wave is then brightened, and otherwise darkened, less so for the focused pad.
        const bool lightScheme = juce::jmax (seed.getRed(), seed.getGreen(), seed.getBlue()) >= 128;
        auto d = lightScheme ? brighter (f, 1.3f) : f.withMultipliedBrightness (focused ? 0.6f : 0.4f);
        if (p.recording.load() || (p.launchState.load() == SamplePlayer::stackingState && p.isPlaying()))
            d = d.interpolatedWith (juce::Colours::red, 0.9f);

        juce::Path wave;
        if (p.clip->loading.load() || p.clip->buffer.getNumSamples() <= 0)
        {
            // An empty or loading clip gets a flat line at the height where waveformPath puts its
            // baseline.
            wave.startNewSubPath (0.0f, 0.75f * fh);
            wave.lineTo (fw, 0.75f * fh);
        }
        else
            wave = waveformPath (w, h);
        const auto centre = juce::Point<float> (fw / 2.0f, fh / 2.0f),
                   edge = juce::Point<float> (fw, fh / 2.0f);
        g.setGradientFill (juce::ColourGradient (d.withBrightness (juce::jmax (0.0f, 0.5f - l)), centre,
                                                 d.withAlpha ((juce::uint8)0x0d), edge, true));
        g.fillPath (wave);
        const auto stroke = brighter (d, 1.3f).withRotatedHue (0.1f).withSaturation (
            juce::jmin (1.0f, d.getSaturation() * 1.3f));
        g.setGradientFill (
            juce::ColourGradient (stroke, centre, stroke.withAlpha ((juce::uint8)0x0d), edge, true));
        g.strokePath (wave,
                      juce::PathStrokeType (1.7f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

        const auto mouse = lastMousePosition();
        // The outline has been drawn by now, so this highlight affects only the icon's stroke and
        // fill.
        if (inTriggerArea (mouse, w, h))
            outline = brighter (outline, 1.6f)
                          .withSaturation (juce::jmin (1.0f, outline.getSaturation() * 1.6f))
                          .withRotatedHue (0.05f);
        if (const auto* shape = currentIcon())
        {
            // Setting a path strokes it again: only a new shape is set, under the opaque stroke
            // fill a new icon starts with (its bounds then take in the stroke).
            if (icon.getPath() != shape->getPath())
            {
                icon.setStrokeFill (juce::Colours::black);
                icon.setPath (shape->getPath());
            }
            icon.setStrokeFill (brighter (outline, 1.5f));
            icon.setFill (outline.withMultipliedBrightness (0.6f));
            icon.drawWithin (g, juce::Rectangle<int> (4, 4, 4 * w / 10, 4 * h / 10).toFloat(),
                             juce::RectanglePlacement::stretchToFit, 1.0f);
        }
    }

    // A missing "asset" child yields an invalid tree without properties, so the mark also appears
    // then. lookInputs repeats this condition, and the two must change together.
    if (p.isLoaded() && sharedData->isUserAdmin() &&
        !p.metaTree.getChildWithName ("asset").hasProperty ("id"))
    {
        g.setColour (juce::Colours::red);
        g.setFont (juce::Font (15.0f));
        g.drawText ("!", w - 20, 5, 15, 15, juce::Justification::centred);
    }

    // Drawn last so that the sheen lies over the whole picture.
    paintShine (g, this);
}

//==============================================================================
PadsContainer::PadsContainer (juce::Array<SamplePlayer*> list, int rowCount)
    : DynamicControl (juce::String ("Samplers")), players (list), rows (rowCount)
{
    setComponentID ("Samplers");
    // Only a capacity: more players than this make the array grow.
    pads.ensureStorageAllocated (reservedPads);
    for (auto* p : players)
        addAndMakeVisible (pads.add (new SamplerPad (p)));
    setWantsKeyboardFocus (false);
    setRepaintsOnMouseActivity (true);
    sizeLimits.setSizeLimits (200, 50, 1000, 800);
    // Comes after the pads are added, because it triggers resized, which lays them out and may
    // enlarge the container.
    setSize (200, 50);
}

PadsContainer::~PadsContainer()
{
    for (int i = pads.size(); --i >= 0;)
        pads.remove (i);
}

juce::Rectangle<int> PadsContainer::padBounds (int index, int count, int rowCount, int w, int h) noexcept
{
    if (count <= 0)
        return {};
    // The upper limit is valid only because count is at least 1 here. Eight pads in 2 rows at 200
    // by 50 give 4 columns of 47.5 by 15, and pad 7 lands at x 147, y 30, sized 47 by 15.
    const int r = juce::jlimit (1, count, rowCount);
    const int columns = count / r;
    const float pw = juce::jmax ((float)(w - 10) / (float)columns, 25.0f);
    const float ph = juce::jmax ((float)(h - 20) / (float)r, 15.0f);
    return {(int)std::floor ((float)(index % columns) * pw + 5.0f),
            (int)std::floor ((float)(index / columns) * ph + 15.0f), (int)std::floor (pw),
            (int)std::floor (ph)};
}

void PadsContainer::resized()
{
    DynamicControl::resized();
    const int n = pads.size();
    if (n == 0)
        return;
    for (int i = 0; i < n; ++i)
        pads.getUnchecked (i)->setBounds (padBounds (i, n, rows, getWidth(), getHeight()));
    // The minimum pad size can push the last pad past the edge. Sixteen pads in 2 rows at width
    // 200 need 25 each, so the last ends at 205 and the width becomes 210; setSize then runs this
    // method again.
    const auto last = pads.getLast()->getBounds();
    const int right = last.getRight() + 5, bottom = last.getBottom() + 5;
    if (getWidth() < right || getHeight() < bottom)
        setSize (juce::jmax (getWidth(), right), juce::jmax (getHeight(), bottom));
}

void PadsContainer::mouseDown (const juce::MouseEvent&)
{
    repaint();
}

void PadsContainer::paint (juce::Graphics& g)
{
    const float w = (float)getWidth(), h = (float)getHeight();
    // A container 100 high or less shows just its pads, without background, frame or title.
    if (h <= 100.0f)
        return;
    const float shift = w / 14000.0f;
    const auto surface = findColour (StyleSheet::surfaceColourId);
    const auto accent = findColour (StyleSheet::accentColourId);
    g.setGradientFill (juce::ColourGradient (surface, 0.0f, 0.0f,
                                             surface.withMultipliedBrightness (0.75f).withRotatedHue (shift),
                                             w, 0.0f, false));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);
    g.setGradientFill (
        juce::ColourGradient (accent, 0.0f, 0.0f, accent.withRotatedHue (shift), w, 0.0f, false));
    g.drawRoundedRectangle (0.0f, 0.0f, w, h, 4.0f, 1.0f);

    const auto text = findColour (StyleSheet::textColourId);
    // Passing true counts focus held by a child, so the title is at full strength while one of the
    // pads has the keyboard.
    g.setColour (hasKeyboardFocus (true) ? text : text.withAlpha ((juce::uint8)0x80));
    g.setFont (juce::Font (12.0f, juce::Font::italic));
    g.drawText (getName(), 5, 2, 100, 12, juce::Justification::centredLeft);
}

DynamicControl* PadsContainer::clone()
{
    // The copy shows the same players through pads of its own, which register as further
    // listeners. It starts at the constructor's size, not at this one's, and nothing here keeps
    // hold of it.
    return new PadsContainer (players, rows);
}
