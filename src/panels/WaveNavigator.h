#pragma once

#include "sampler/SamplePlayer.h"
#include "style/ColorShiftingComponent.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

/** The overview strip of a long clip under its waveform view: the whole clip's thumbnail
    with the visible window drawn over it. Dragging sets the window (up widens it, 150
    pixels per whole clip, down narrows it to no less than 0.05; it centres on the mouse)
    and sends a change message; dropped files load into the player. Message thread only. */
class WaveNavigator : public ColorShiftingComponent,
                      public juce::ChangeListener,
                      public juce::ChangeBroadcaster,
                      public juce::Timer,
                      public juce::FileDragAndDropTarget
{
public:
    explicit WaveNavigator (SamplePlayer* player);
    ~WaveNavigator() override;

    /** Shows file's thumbnail; nothing for a missing file, a folder or the current path. */
    void setFile (const juce::File& file);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent&) override {}
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    void paint (juce::Graphics& g) override;
    void resized() override {}
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    bool isInterestedInFileDrag (const juce::StringArray&) override { return true; }
    /** Loads the first file through the player's checked load. */
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    void timerCallback() override { repaint(); }

    /** The visible window, as fractions of the clip. */
    double viewStart = 0.0, viewLength = 1.0;
    /** Pixels of vertical drag per whole clip of window. */
    static constexpr double pixelsPerClip = 150.0;
    static constexpr double minimumLength = 0.05;
    /** Repaint periods: always, and while a new file's thumbnail is read. */
    static constexpr int repaintMs = 33, newFileRepaintMs = 25;

private:
    /** The clip has content a thumbnail can show. */
    bool clipReady() const;
    /** The player's clip; null once the player is deleted. */
    AudioClip* getClip() const;

    const juce::WeakReference<SamplePlayer> player;
    juce::AudioFormatManager formats;
    /** The player's own thumbnail cache, used when it has no library. */
    std::unique_ptr<juce::AudioThumbnailCache> ownCache;
    std::unique_ptr<juce::AudioThumbnail> thumbnail;
    juce::String currentPath;
    double anchorStart = 0.0, anchorLength = 0.1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveNavigator)
};
