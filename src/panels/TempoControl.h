#pragma once

#include "panels/PanelParameters.h"
#include "ui/BW_Combobox.h"
#include "ui/BW_Slider.h"
#include "ui/BW_buttons.h"

#include <memory>

class SamplePlayer;
class ShiftRenderer;

/** The "Tempo & Key" control of a sample player: its tempo ratio, pitch and speed as three
    sliders, the synced loop length in measures and the key offset as two choosers, "Resync"
    and "Sync Lock", and "Apply", which renders the clip offline at the current tempo and
    pitch; an overlay with the render's progress covers the row while the player's renderer
    runs. Every setting is a parameter of the player.

    Message thread only. */
class SyncControl : public ColorShiftingComponent,
                    public juce::Button::Listener,
                    public juce::ComboBox::Listener,
                    public juce::Value::Listener,
                    public juce::TooltipClient,
                    public juce::Timer
{
public:
    /** Builds the row over player (not owned), "Tempo & Key", 180 by 150. */
    explicit SyncControl (SamplePlayer* player);
    ~SyncControl() override;

    /** The captions above the two choosers. */
    void paint (juce::Graphics& g) override;
    /** The render overlay while the renderer runs. */
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    /** "Apply" starts the render and the 100 ms watch of it; the other buttons act through
        their parameters. */
    void buttonClicked (juce::Button* button) override;
    /** A length ("Sync Lock" on: with a resync at the player's next block) or a key offset. */
    void comboBoxChanged (juce::ComboBox* box) override;
    /** Enables the tempo slider exactly while "Sync Lock" is 0. */
    void valueChanged (juce::Value&) override;
    juce::String getTooltip() override;
    /** While the render runs "Apply" stays disabled; after it, "Apply" returns and the
        timer stops. Repaints either way. */
    void timerCallback() override;

    /** Draws the render overlay over the row for a progress of 0 to 1 (clamped; not a
        number draws an empty bar). */
    void paintRenderOverlay (juce::Graphics& g, float progress);

    /** The item id of a key offset in semitones (-12 to +12). */
    static constexpr int keyItemId (int semitones) noexcept { return semitones + keyIdOffset; }
    static constexpr int keyIdOffset = 13;
    static constexpr int initialWidth = 180, initialHeight = 150;
    static constexpr int renderWatchMs = 100;

    SamplePlayer* const player;
    /** The player's offline renderer; null without a player. */
    ShiftRenderer* const renderJob;
    std::unique_ptr<BW_Slider> tempoSlider, pitchSlider, speedSlider;
    juce::TextButton applyButton{"Apply"};
    BW_ComboBox lengthBox{"length"}, keyBox{"key"};
    std::unique_ptr<BW_Button> resyncButton, syncPositionButton, syncLockButton;

private:
    void chooseLength();
    void chooseKey();
    void refreshTempoEnablement();

    /** Outlives the widgets, which the destructor deletes first. */
    PanelParameters parameters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SyncControl)
};
