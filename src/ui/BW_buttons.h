#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "core/ParamLinkableComponent.h"
#include "ui/LearnGlow.h"
#include "ui/ParameterFollower.h"
#include "style/ColorShiftingComponent.h"

#include <memory>

/** The on/off control bound to one MidiParam: the program's button background with the
    parameter's icon (or its name), a press that sets the parameter to 1 or 0 inside a
    gesture, the MIDI-learn menu on a right-click, and a glow while the parameter waits
    for MIDI or runs its LFO. A momentary parameter is on while the button is held; any
    other is toggled by each press. The button keeps no state of its own: it reads the
    parameter at every paint. Message thread only. */
class BW_Button : public ColorShiftingComponent,
                  public juce::ChangeListener,
                  public juce::SettableTooltipClient,
                  public juce::KeyListener,
                  public ParamLinkableComponent
{
public:
    /** Binds the button to p (not null, with a value object; not owned). */
    explicit BW_Button (MidiParam* p);
    ~BW_Button() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    /** Keys never act on the button. */
    bool keyStateChanged (bool isKeyDown, juce::Component* originatingComponent) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    using juce::Component::keyPressed;
    using juce::Component::keyStateChanged;

    /** Glow, colours and name from the parameter's state. */
    void refreshUI();
    /** JUCE connected-edge flags; any edge makes the background square. */
    void setConnectedEdges (int edges);
    /** The bound parameter; a button without one gets its own parameter "button". */
    MidiParam* getMidiParam();

    /** Draws icon instead of the parameter's icon or name, for a button too small for the
        name; the name becomes the tooltip unless one is set. */
    void setIcon (const juce::DrawablePath& icon);
    /** Draws text instead of the parameter's name, for a button too small for the name; the
        name becomes the tooltip unless one is set. */
    void setShortText (const juce::String& text);
    const juce::String& getShortText() const noexcept { return shortText; }
    /** True when the button draws an icon (its own or its parameter's) rather than text. */
    bool drawsIcon() const;

    LearnGlow glow;
    int connectedEdges = 12;
    MidiParam* param = nullptr;

private:
    void beginGesture();
    void endGesture();
    void showLearnMenu();

    std::unique_ptr<ParameterFollower> follower;
    /** The parameter made by getMidiParam when none was bound. */
    std::unique_ptr<MidiParam> ownParam;
    std::unique_ptr<juce::DrawablePath> ownIcon;
    juce::String shortText;
    void nameAsTooltip();
    /** True from a press that began a gesture until the gesture is ended. */
    bool gestureBegun = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BW_Button)
};
