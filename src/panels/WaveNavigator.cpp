/*
 * Keeps a thumbnail of the player's clip and a window over it that the mouse moves. Messages from
 * the clip and from the thumbnail both arrive in changeListenerCallback(), which takes up the
 * clip's file once the clip is ready and repaints. A drag works from the anchors saved at mouse
 * down, then broadcasts, so that listeners can read the new viewStart and viewLength.
 */
#include "panels/WaveNavigator.h"

#include "globals/UserMessage.h"
#include "library_model/LibraryManager.h"
#include "sampler/SamplePlayer.h"
#include "style/Style.h"

namespace
{
// The thumbnail keeps a reference to this cache, so the cache must outlive it; the destructor
// therefore resets the thumbnail before the members go.
juce::AudioThumbnailCache& cacheFor (SamplePlayer* player, std::unique_ptr<juce::AudioThumbnailCache>& own)
{
    if (player != nullptr && player->library != nullptr)
        return player->library->thumbnailCache;
    if (own == nullptr)
        own = std::make_unique<juce::AudioThumbnailCache> (10);
    return *own;
}
} // namespace

WaveNavigator::WaveNavigator (SamplePlayer* p) : player (p)
{
    formats.registerBasicFormats();
    thumbnail = std::make_unique<juce::AudioThumbnail> (20, formats, cacheFor (p, ownCache));
    thumbnail->addChangeListener (this);
    if (auto* clip = getClip())
        clip->addChangeListener (this);
    startTimer (repaintMs);
    if (clipReady())
        setFile (getClip()->file);
}

WaveNavigator::~WaveNavigator()
{
    // getClip() gives null once the player is gone, so the clip is reached only through a living
    // player.
    if (auto* clip = getClip())
        clip->removeChangeListener (this);
    thumbnail->removeChangeListener (this);
    thumbnail.reset();
}

AudioClip* WaveNavigator::getClip() const
{
    auto* p = player.get();
    return p != nullptr ? p->clip.get() : nullptr;
}

bool WaveNavigator::clipReady() const
{
    auto* clip = getClip();
    return clip != nullptr && !clip->loading.load() && clip->buffer.getNumSamples() > 0;
}

void WaveNavigator::setFile (const juce::File& file)
{
    // The thumbnail's own messages lead back here while it reads, so without the path check every
    // one of them would restart the reading.
    if (!file.existsAsFile() || file.getFullPathName().equalsIgnoreCase (currentPath))
        return;
    currentPath = file.getFullPathName();
    // The thumbnail takes ownership of the source.
    thumbnail->setSource (new juce::FileInputSource (file));
    startTimer (newFileRepaintMs);
}

void WaveNavigator::mouseDown (const juce::MouseEvent&)
{
    anchorStart = viewStart;
    anchorLength = viewLength;
}

void WaveNavigator::mouseDrag (const juce::MouseEvent& e)
{
    const int dy = juce::roundToInt ((float)e.getDistanceFromDragStartY());
    // Upward movement is negative: 30 pixels up add 30 / 150 = 0.2, so a window of 0.3 grows to
    // 0.5.
    viewLength = juce::jlimit (minimumLength, 1.0, -dy / pixelsPerClip + anchorLength);
    const double centre = getWidth() > 0 ? (double)e.x / getWidth() : 0.0;
    // Needs the new length, since the window must end within the clip: with the mouse at 0.9 and a
    // length of 0.4, the start would be 0.7 and is held to 0.6.
    viewStart = juce::jmin (1.0 - viewLength, juce::jlimit (0.0, 1.0, centre - viewLength / 2.0));
    sendChangeMessage();
}

void WaveNavigator::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (clipReady())
        setFile (getClip()->file);
    repaint();
}

void WaveNavigator::filesDropped (const juce::StringArray& files, int, int)
{
    if (player == nullptr)
        return;
    if (files.isEmpty())
    {
        gl::showMessage ("Nothing to load");
        return;
    }
    player->loadCheckedAudio (juce::File (files[0]));
}

void WaveNavigator::paint (juce::Graphics& g)
{
    refreshColors();
    const int w = getWidth(), h = getHeight();
    g.fillAll (findColour (StyleSheet::baseColourId));
    if (clipReady() && thumbnail->getTotalLength() > 0.0)
    {
        const auto c0 = findColour (StyleSheet::lightColourId);
        juce::ColourGradient fill (c0.withSaturation (0.2f), 0.0f, (float)h / 4.0f,
                                   c0.withMultipliedBrightness (0.7f), 0.0f, (float)h, false);
        fill.addColour (0.5, c0.withSaturation (0.8f));
        g.setGradientFill (fill);
        thumbnail->drawChannel (g, {2, 2, w - 4, h - 4}, 0.0, thumbnail->getTotalLength(), 0, 0.96f);
    }
    const auto text = findColour (StyleSheet::textColourId);
    const juce::Rectangle<float> window ((float)((int)(viewStart * w) + 1), 3.0f,
                                         (float)((int)(w * viewLength) - 2), (float)h - 6.0f);
    g.setColour (text.withAlpha ((juce::uint8)0x40));
    g.fillRoundedRectangle (window, 4.0f);
    g.setColour (text);
    g.drawRoundedRectangle (window, 4.0f, 1.0f);
    g.setColour (findColour (StyleSheet::accentColourId));
    g.drawRect (getLocalBounds(), 1);
}
