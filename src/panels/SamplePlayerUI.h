#pragma once

#include "panels/LaunchButton.h"
#include "panels/WaveformViewer.h"

#include <memory>

class SamplePlayer;

/** The play-mode glyph of the transport panel: a press cycles the player's play mode
    (Loop, Sample, Drum; a track stays a track). Message thread. */
class PlayModeToggle : public juce::Component, public juce::SettableTooltipClient, public juce::ChangeListener
{
public:
    explicit PlayModeToggle (SamplePlayer* player);
    ~PlayModeToggle() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { repaint(); }

private:
    juce::WeakReference<SamplePlayer> player;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlayModeToggle)
};

/** A small transport button of the panel, bound to one of the player's parameters: the
    program's button background, lit and showing the parameter's "on" icon as the player's
    state asks. Message thread. */
class TransportStateButton : public BW_Button
{
public:
    /** What the button shows for the player's state. */
    struct Look
    {
        bool lit, onIcon;
    };

    TransportStateButton (SamplePlayer& player, int parameterIndex);
    ~TransportStateButton() override;

    void paint (juce::Graphics& g) override;
    /** The look for the player's state now. */
    virtual Look look (SamplePlayer& p) const = 0;

protected:
    juce::WeakReference<SamplePlayer> player;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransportStateButton)
};

/** "Play": lit and "on" while the player plays. */
class PlayButton : public TransportStateButton
{
public:
    explicit PlayButton (SamplePlayer& p);
    Look look (SamplePlayer& p) const override;
};

/** "Stop": lit and "on" while the player is stopped. */
class StopButton : public TransportStateButton
{
public:
    explicit StopButton (SamplePlayer& p);
    Look look (SamplePlayer& p) const override;
};

/** "Record": lit while not recording, "on" while recording. */
class RecButton : public TransportStateButton
{
public:
    explicit RecButton (SamplePlayer& p);
    Look look (SamplePlayer& p) const override;
};

/** "Stack": "on" and unlit while a layer is stacked over the playing clip. */
class StackButton : public TransportStateButton
{
public:
    explicit StackButton (SamplePlayer& p);
    Look look (SamplePlayer& p) const override;
};

/** The "Transport" control of one sample player: its waveform, the play-mode toggle, the
    launch button and the record, stack, play and stop buttons. Every press is a change of
    one of the player's parameters; the panel owns nothing of the player.

    Message thread only; the player's state is read from its atomics. */
class SamplePlayerUI : public juce::Button::Listener,
                       public ColorShiftingComponent,
                       public juce::TooltipClient,
                       public juce::ChangeListener
{
public:
    /** Builds the panel over player (not null, not owned), 300 by 180. */
    explicit SamplePlayerUI (SamplePlayer* player);
    ~SamplePlayerUI() override;

    void buttonClicked (juce::Button*) override {}
    void paint (juce::Graphics& g) override;
    void resized() override;
    juce::String getTooltip() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { resized(); }

    static constexpr int initialWidth = 300, initialHeight = 180;

    SamplePlayer* const player;
    WaveformViewer viewer;
    PlayModeToggle modeToggle;
    LaunchButton launchButton;
    std::unique_ptr<StopButton> stopButton;
    std::unique_ptr<PlayButton> playButton;
    std::unique_ptr<RecButton> recButton;
    std::unique_ptr<StackButton> stackButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplePlayerUI)
};
