#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "core/ParamLinkableComponent.h"
#include "ui/LearnGlow.h"
#include "ui/ParameterFollower.h"
#include "style/ColorShiftingComponent.h"

#include <memory>

class BW_Slider;

/** Item ids of the slider's right-click menu that the slider itself decodes; the link
    (40000 + i), scale (50000 + mask), beat (60000 + index) and learn (221, 222) ids are
    those of the parameter model. */
namespace SliderMenu
{
inline constexpr int invert = 11;
/** Every id range of the menu is this wide. */
inline constexpr int rangeWidth = 10000;
} // namespace SliderMenu

/** The caption of a BW_Slider: the control's name, or for one second after each change of
    the parameter its formatted value with units. On a tall, narrow slider it draws its text
    turned a quarter turn, reading upwards. Message thread. */
class NameAndValueLabel : public juce::Label, public juce::Timer
{
public:
    /** A label for slider's parameter; it shows the value at once for a second. */
    NameAndValueLabel (BW_Slider* slider, juce::String nameOfComponent, juce::String text);
    ~NameAndValueLabel() override;

    /** The name shown when no value is shown; also the component name. */
    void setName (const juce::String& newName) override;
    void paint (juce::Graphics& g) override;
    /** Goes back to the name, unless the text editor is open. */
    void timerCallback() override;

    /** The value text of p as the label shows it ("1/4 ", "1/8 trip", "1.5 kHz", "C4"). */
    static juce::String formatValue (const MidiParam& p);

    BW_Slider* slider = nullptr;
    juce::String displayName;

private:
    void showValue();

    std::unique_ptr<ParameterFollower> follower;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NameAndValueLabel)
};

/** The quantisation submenus of the slider menu. */
namespace Q_Functions
{
/** The scale menu (pitch true; current is the pitch mask) or the beat menu (current is the
    beat index); the item current selects is ticked. */
juce::PopupMenu getMenu (int current, bool pitch);
} // namespace Q_Functions

/** The continuous control bound to one MidiParam: a round knob, a horizontal or vertical
    bar (style 7, the knob family) or a fader (any other style; 1 is the vertical fader).

    Mouse gestures become normalised values for MidiParam::updateValue, bracketed by the
    value object's gesture flag and the host gesture; a command-click opens the value
    editor, a right-click the menu of linking, MIDI learn, quantisation, base key and
    inversion. Its look follows MIDI learn, LFO automation, modulation, a restricted range,
    the parameter colour, hover and the enabled state. Message thread only. */
class BW_Slider : public ColorShiftingComponent,
                  public juce::ChangeListener,
                  public ParamLinkableComponent,
                  public juce::SettableTooltipClient,
                  public juce::Timer,
                  public juce::Label::Listener
{
public:
    /** Binds the slider to p (not null, not owned). */
    explicit BW_Slider (MidiParam* p);
    ~BW_Slider() override;

    /** Moves the change subscription to p (not null); the attachments stay where they are. */
    void setMidiParam (MidiParam* p);
    /** Glow, name, enabled state and repaint from the parameter's state. */
    void refreshUI();
    /** Creates the caption when missing and brings it up to date. */
    void showLabels();
    /** Maps the mouse position to a value and applies it. */
    void updateValue (const juce::MouseEvent& e);
    /** The right-click menu as shown. */
    juce::PopupMenu getSliderMenu();

    void setVisible (bool shouldBeVisible) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void lookAndFeelChanged() override;
    void enablementChanged() override;
    void paint (juce::Graphics& g) override;
    void focusLost (FocusChangeType cause) override;
    void resized() override;

    void editorHidden (juce::Label* l, juce::TextEditor& editor) override;
    void labelTextChanged (juce::Label*) override;
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    /** The tooltip set, else the control's name: the caption shows the value for a while
        after each change, the name stays at hand. */
    juce::String getTooltip() override;

    LearnGlow glow;
    /** 7 the knob family, anything else the linear family; 1 maps the vertical position. */
    int style = 7;
    /** The knob family always draws the round knob and drags relatively. */
    bool forceKnob = false;
    MidiParam* param = nullptr;
    float dragStartValue = 0.0f;
    std::unique_ptr<NameAndValueLabel> label;
    juce::Colour shadowColour, bodyColour, valueColour;
    /** Mirrors the mouse value and turns the bars by half a turn. */
    bool upsideDown = false;

private:
    void beginGesture();
    void endGesture();
    void paintKnobFamily (juce::Graphics& g);
    void paintBar (juce::Graphics& g, bool horizontal, float v, float raw, float lum);
    void paintKnob (juce::Graphics& g, float v, float raw);
    void paintLinear (juce::Graphics& g, float raw);
    juce::Point<float> lightingOffset (float fx, float fy) const;

    std::unique_ptr<ParameterFollower> follower;
    /** The parameter whose gesture this slider began and has not ended yet. */
    MidiParam* gestureParam = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BW_Slider)
};

/** The slider menu's result: links, learns, quantises, sets the base key or inverts.
    slider is null when it was deleted while the menu was open. */
void myMenuCallback (int result, BW_Slider* slider);
