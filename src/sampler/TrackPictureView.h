#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SamplePlayer;

/** The analysis picture of one player's clip: the spectrogram, the play position while the
    player plays, the onsets as dots along the top and the beat grid below them. Repaints every
    100 ms and takes a fresh picture whenever its analyser reports. Message thread. */
class Spectrogram : public juce::Component, public juce::Timer, public juce::ChangeListener
{
public:
    /** 130 x 100 pixels, listening to the player's analyser. */
    explicit Spectrogram (SamplePlayer& player);
    ~Spectrogram() override;

    void paint (juce::Graphics& g) override;
    void resized() override {}
    void timerCallback() override { repaint(); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** The analyser's picture as last taken. */
    juce::Image image;

private:
    /** x of a clip position in a component w pixels wide showing numFrames frames. */
    static int xOf (int position, int w, int numFrames) noexcept;

    SamplePlayer& owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Spectrogram)
};
