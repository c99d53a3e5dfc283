#pragma once

#include "panels/DynamicControl.h"

#include <array>

class AudioClip;
class MidiParam;
class MySharedData;
class SamplePlayer;

/** The performance pad of one sample player: its state colour, a moving waveform of the audio
    around the play position with a reflection, a state icon, a pending download's progress
    ring and a sheen. A press in the top-left trigger area launches the player (or offers its
    load menu when it is empty and unarmed); the right-click menu loads audio and MIDI-learns
    the launch; audio files, web addresses and plug-in identifiers can be dropped on it and an
    owned clip dragged out as a file.

    Message thread only. The player's position, levels and states are its atomics. */
class SamplerPad : public ColorShiftingComponent,
                   public juce::Timer,
                   public juce::ChangeListener,
                   public juce::DragAndDropTarget,
                   public juce::FileDragAndDropTarget
{
public:
    /** Shows player (not owned; listened to). */
    explicit SamplerPad (SamplePlayer* player);
    ~SamplerPad() override;

    /** Whether p (pad coordinates) lies in the open trigger area of a w by h pad. */
    static bool inTriggerArea (juce::Point<int> p, int w, int h) noexcept;
    /** The waveform's level in decibels (-100 .. 0) at column x of width w: the clip's cached
        levels over a quarter bar of barSamples centred on position, wrapped when looping.
        Rebuilds the cache when it is coarser than one column; the caller holds the clip's lock. */
    static float columnDecibels (AudioClip& clip, int x, int w, double barSamples, float position,
                                 bool looping);
    /** The shape of the player's state (the first match of the state table). */
    const juce::DrawablePath* currentIcon() const;

    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override {}
    /** Repaints when an input of the picture has changed since the last tick. */
    void timerCallback() override;
    /** What the picture is drawn from (state, levels, position, tempo, mouse, focus, download,
        colours, place on the screen), read from the player's atomics. */
    std::array<double, 25> lookInputs() const;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { repaint(); }

    bool isInterestedInDragSource (const SourceDetails&) override { return true; }
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    bool shouldDrawDragImageWhenOver() override { return true; }
    void itemDropped (const SourceDetails& details) override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override { return files.size() == 1; }
    void fileDragEnter (const juce::StringArray&, int, int) override;
    void fileDragExit (const juce::StringArray&) override;
    void filesDropped (const juce::StringArray& files, int, int) override;

    /** A menu result for pad's player: its load menu, then its launch's MIDI-learn menu;
        ignored once the pad is gone. */
    static void myMenuCallback (int result, SamplerPad* pad);

    /** Play-head information, the known plug-ins and the staff test. */
    juce::SharedResourcePointer<MySharedData> sharedData;
    /** True while an accepted drag is over the pad. */
    bool dragOver = false;
    SamplePlayer* const player;
    /** The player's "Launch"; null when it has no parameters. */
    MidiParam* const launch;

    static constexpr int repaintMs = 50;
    /** Pixels (rounded) from the press beyond which a drag outside starts an external drag. */
    static constexpr int externalDragDistance = 101;
    /** The trigger area's share of the pad's width and height. */
    static constexpr float triggerShare = 0.55f;

private:
    void endLaunchGesture();
    juce::Path waveformPath (int w, int h);
    /** The mouse's last reported position, in pad coordinates. */
    juce::Point<int> lastMousePosition() const;

    /** The mouse's last reported screen position, shared by the pads. */
    class ReportedMouse;
    juce::SharedResourcePointer<ReportedMouse> reportedMouse;

    bool gestureOpen = false;
    bool externalDragStarted = false;
    std::array<double, 25> shownLook{};
    /** The state icon, kept so that its stroke is made again only for a new shape. */
    juce::DrawablePath icon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplerPad)
};

/** The "Samplers" layout cell: a grid of pads, one per player, in rows. Message thread only. */
class PadsContainer : public DynamicControl
{
public:
    /** Pads for players (not owned), in order, in rows (clamped to 1 .. number of players). */
    PadsContainer (juce::Array<SamplePlayer*> players, int rows);
    ~PadsContainer() override;

    /** The bounds of pad index of count in rows rows inside a w by h container. */
    static juce::Rectangle<int> padBounds (int index, int count, int rows, int w, int h) noexcept;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    DynamicControl* clone() override;

    const juce::Array<SamplePlayer*> players;
    const int rows;
    juce::OwnedArray<SamplerPad> pads;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PadsContainer)
};
