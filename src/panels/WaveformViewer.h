#pragma once

#include "panels/PositionIndicator.h"
#include "panels/WaveNavigator.h"
#include "style/ColorShiftingComponent.h"

#include <functional>
#include <memory>
#include <optional>

class AudioClip;
class MySharedData;

/** The waveform view of one sample player: the clip as a mirrored level shape, the bar grid
    of short clips, the play head with its speed tail, the title, the tint and purchase
    button of store previews and a bevelled frame; one marker per cue point, and for clips
    over a minute an overview strip that picks the visible window. The mouse scrubs the
    player and drags an owned clip out as a file; files, file-tree rows, paths and web
    addresses dropped on it load into the player.

    Message thread only. Positions, speed, levels, fade and flags are read from the player's
    atomics; the clip's level cache is read and rebuilt under the clip's lock. */
class WaveformViewer : public ColorShiftingComponent,
                       public juce::Timer,
                       public juce::DragAndDropTarget,
                       public juce::FileDragAndDropTarget,
                       public juce::ChangeListener,
                       public juce::Button::Listener
{
public:
    explicit WaveformViewer (SamplePlayer* player);
    ~WaveformViewer() override;

    /** Points the view at player (may be null), rebuilding markers and navigator. */
    void setSamplePlayer (SamplePlayer* player);
    SamplePlayer* getSamplePlayer() const noexcept { return player.get(); }
    /** Takes the player's state: navigator, markers, window and load button. */
    void refreshUI();
    /** The bevelled frame lit from the monitor's centre; green-yellow while a drag hovers. */
    void paintEdges (juce::Graphics& g);

    /** The title drawn over a loaded clip: the meta tree's "title", else the file name
        without extension, without a trailing "_p". */
    juce::String displayTitle() const;

    /** The level 0 .. 1 of column x of width columns showing viewStart .. + viewLength of
        clip; rebuilds the clip's cache when a finer one is needed. Call under clip.lock. */
    static float columnLevel (AudioClip& clip, int x, int width, float viewStart, float viewLength);

    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    bool shouldDrawDragImageWhenOver() override { return true; }
    void itemDropped (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void fileDragEnter (const juce::StringArray&, int, int) override;
    void fileDragExit (const juce::StringArray&) override;
    bool isInterestedInFileDrag (const juce::StringArray&) override { return true; }
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** Starts an external drag of files; JUCE's by default. Tests install recorders. */
    using ExternalDrag = std::function<void (const juce::StringArray& files)>;
    static void setExternalDragHook (ExternalDrag hook);
    /** Starts an external drag of files through the hook (JUCE's without one). */
    static void startExternalDrag (const juce::StringArray& files);

    /** The load menu's result for viewer's player; dropped when the viewer has gone. */
    static void myMenuCallback (int result, WaveformViewer* viewer);

    /** For the staff check of the inspection menu. */
    juce::SharedResourcePointer<MySharedData> sharedData;
    /** Opens the load menu, or unloads a loaded player. */
    juce::DrawableButton loadButton{"load", juce::DrawableButton::ImageFitted};
    /** Asks to buy a store preview; shown only over one. */
    juce::DrawableButton purchaseButton{"unlock", juce::DrawableButton::ImageFitted};
    /** The overview strip, shown for clips over a minute; replaced with the player. */
    std::unique_ptr<WaveNavigator> navigator;
    /** One marker per cue point, in cue order. */
    juce::OwnedArray<PositionIndicator> markers;
    /** The visible window, as fractions of the clip. */
    float viewStart = 0.0f, viewLength = 1.0f;
    /** Sample the scrubbing steers to; -1 while none. */
    double scrubTarget = -1.0;
    bool dragHover = false;

    /** Distance in pixels beyond which a drag outside the view becomes an external drag. */
    static constexpr int externalDragDistance = 200;
    static constexpr int timerMs = 50;

protected:
    /** The clip has samples and does not load. */
    bool clipReady() const;
    /** Whether the player records (its flag, or stacking while playing). */
    bool playerRecords() const;
    void placeMarkers();
    /** The clip's mirrored level shape over the window, in a 4-pixel margin; column (x, level)
        hears each column's level from right to left. Needs a ready clip. */
    juce::Path levelShape (const std::function<void (int x, float level)>& column = {});
    /** The play head's column and speed: its tail reaches 2 speed and its glow 5 speed to the
        left of x (right when speed is negative). */
    struct PlayHead
    {
        float x, speed;
    };
    /** Where paintPlayHead draws now; none while the position is outside the window. Needs a
        ready clip. */
    std::optional<PlayHead> playHead (bool plain) const;
    /** The play head and its speed tail over shape; plain leaves out the deck's speed and the
        output level's brightness. */
    void paintPlayHead (juce::Graphics& g, const juce::Path& shape, bool plain = false);

    /** The viewed player; reads null once it is deleted. */
    juce::WeakReference<SamplePlayer> player;

private:
    /** The clip is over a minute at the device rate. */
    bool clipIsLong() const;
    float samplePositionAt (int x) const;
    void paintLoaded (juce::Graphics& g);
    void setImages();
    /** Loads a dropped or chosen path through the player's checked load. */
    void loadPath (const juce::String& path);
    void endHover();

    bool externalDragStarted = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (WaveformViewer)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformViewer)
};
