#pragma once

#include "panels/DynamicControl.h"
#include "ui/BW_Slider.h"
#include "ui/BW_buttons.h"
#include "ui/CachedLayer.h"
#include "ui/LevelMeters.h"

#include <memory>

class TurntableManager;

/** An editable picture of the crossfade curves of a turntable manager: across the
    crossfader's travel, how far deck I (left curve) and deck II (right curve) are attenuated
    (top 0 dB, bottom silence), with a light band over the crossfader's position. A drag sets
    "CrossfadeCurve" from its vertical distance and "CrossfadeOffset" from its horizontal one.

    Message thread only; the parameters' values are read as their atomics. */
class CrossfaderCurveGraph : public ColorShiftingComponent, public juce::ChangeListener
{
public:
    /** Shows manager's crossfader (not null, not owned); listens to its three parameters. */
    explicit CrossfaderCurveGraph (TurntableManager* manager);
    ~CrossfaderCurveGraph() override;

    /** A press alone changes nothing. */
    void mouseDown (const juce::MouseEvent&) override {}
    /** Sets the curve (from 20 pixels down: distance / 50, 0 .. 6) and the offset
        (distance across / 500, 0 .. 1) from the distance moved since the press. */
    void mouseDrag (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    /** A parameter changed (on the message thread): repaints. */
    void changeListenerCallback (juce::ChangeBroadcaster*) override { repaint(); }

    /** The attenuation fraction (0 top .. 1 bottom, before the curve power) of deck 0 or 1
        at x across a graph w wide, offset the pixels either end stays unattenuated. */
    static float fadeBase (int deckIndex, float x, float w, float offset) noexcept;

    TurntableManager* const manager;
    MidiParam& crossfade;
    MidiParam& curve;
    MidiParam& offset;

    /** Vertical drag distance from which the curve changes, pixels. */
    static constexpr int curveDeadZone = 20;
    static constexpr float pixelsPerCurveUnit = 50.0f, maximumCurve = 6.0f;
    static constexpr float pixelsPerOffsetUnit = 500.0f, maximumOffset = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CrossfaderCurveGraph)
};

/** The "Turntable Mixer" cell of the main window: the crossfader over its curve picture, for
    each deck a level meter with its volume fader, a pan knob and a momentary mute button, and
    the three crossfader cue-point buttons. Every control is bound to a parameter of the
    manager or of a deck's channel strip; the cell holds no audio state and saves nothing.
    Delete or Backspace on the cell or any of its children is consumed as the removal request,
    which the main window, owning the cell, does not act on.

    Message thread only. */
class TTMixer : public DynamicControl, public juce::Button::Listener
{
public:
    /** The mixer of manager (not null, not owned); widgets of a missing deck are not built. */
    explicit TTMixer (TurntableManager* manager);
    ~TTMixer() override;

    void paint (juce::Graphics& g) override;
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }
    void resized() override;
    juce::String getTooltip() override;
    /** Consumes Delete or Backspace without modifiers from any component of the cell. */
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    using juce::Component::keyPressed;
    DynamicControl* clone() override;
    void buttonClicked (juce::Button*) override {}

    TurntableManager* const manager;
    std::unique_ptr<BW_Slider> crossfader;
    /** Deck I's and deck II's strip levels and "Volume"; null without the deck. */
    std::unique_ptr<AudioLevelIndicator> leftMeter, rightMeter;
    std::unique_ptr<BW_Slider> leftPan, rightPan;
    std::unique_ptr<CrossfaderCurveGraph> curveGraph;
    std::unique_ptr<BW_Button> leftMute, rightMute;
    juce::OwnedArray<BW_Button> crossPointButtons;

    static constexpr int initialWidth = 220, initialHeight = 150;
    static constexpr int crossPointSize = 20;

private:
    /** The cell's shaded background. */
    CachedLayer panelLayer;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TTMixer)
};
