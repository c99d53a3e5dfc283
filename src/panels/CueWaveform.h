#pragma once

#include "panels/WaveformViewer.h"

#include <array>
#include <optional>

/** The waveform view on which the user places, moves and removes a player's eight cue
    points: a press on the waveform marks a pending position that "+" stores in the lowest
    free cue; a press on a marker selects it and "-" clears it. Both buttons make the player
    send a change message, so every view of it follows. Under 30 pixels high it draws only a
    compact play line.

    Message thread only. */
class CueWaveform : public WaveformViewer
{
public:
    explicit CueWaveform (SamplePlayer* player);
    ~CueWaveform() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    /** Repaints when the picture may have changed (the view does not steer the player). */
    void timerCallback() override;
    /** False only when the last paint drew no play head, none would be drawn now and nothing
        else the picture shows has changed since; true before the first paint, while
        recording and in the compact form. */
    bool pictureMayHaveChanged() const;
    /** The columns the play head covers now, full height and two pixels wider each side;
        empty while none is drawn or in the compact form. */
    juce::Rectangle<int> playHeadArea() const;
    void buttonClicked (juce::Button* button) override;

    /** Sample position last pressed on the waveform; -1 for none. */
    float pendingCue = -1.0f;
    /** Index of the cue marker last pressed; -1 for none. */
    int selectedCue = -1;
    juce::TextButton addButton{"+"}, removeButton{"-"};

    /** Heights up to this draw the compact form. */
    static constexpr int compactHeight = 29;

private:
    void paintView (juce::Graphics& g);
    void paintCompact (juce::Graphics& g);
    /** The compact play line's proportion of the width. */
    float compactPosition() const;
    /** What the picture shows besides the play head. */
    std::array<double, 20> lookBesidesPlayHead() const;

    /** The look and the play head's area at the last paint; none before the first. */
    std::optional<std::array<double, 20>> paintedLook;
    juce::Rectangle<int> paintedHead;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CueWaveform)
};
