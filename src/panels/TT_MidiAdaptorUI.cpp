/*
 * Builds and runs the panel that ties a MIDI platter to one deck. Clicks reach buttonClicked,
 * which writes the mode into the deck or arms a learn, then calls showMode and resized in that
 * order, because resized picks the visible rows from the toggle that showMode has set. Presses on
 * the scratch slider reach mouseDown and mouseUp through a listener on the whole child tree and
 * become writes to the deck's touch parameter. A timer repaints the panel, and paint draws the
 * group brackets from the bounds that resized gave the children.
 */
#include "panels/TT_MidiAdaptorUI.h"

#include "globals/ColourIds.h"
#include "globals/UserMessage.h"
#include "turntable/Turntable.h"
#include "turntable/TurntableMidiAdaptor.h"

void paintGroup (juce::Graphics& g, juce::String title, juce::Component* first, juce::Component* last)
{
    // Without both ends there is nothing to measure, so no bracket is drawn.
    if (first == nullptr || last == nullptr)
        return;
    const auto from = first->getBoundsInParent();
    const auto to = last->getBoundsInParent();
    const int left = from.getX() - 4, top = from.getY() - 4;
    const int bottom = to.getBottom() + 4, right = to.getRight() + 4;
    // 0xB2 is 178 of 255, about 70 percent. The end colour has alpha 0, so both lines fade out
    // instead of stopping hard.
    const auto start = first->findColour (gl::colourIds::textColourId).withAlpha ((juce::uint8)0xB2);
    const auto end = last->findColour (gl::colourIds::textColourId).withAlpha ((juce::uint8)0);

    if (bottom > top)
    {
        g.setGradientFill (
            juce::ColourGradient (start, (float)left, (float)top, end, (float)left, (float)bottom, false));
        g.fillRect (left, top, 1, bottom - top);
    }
    // Built outside the width check because the title below is painted with it too.
    const juce::ColourGradient across (start, (float)left, (float)top, end, (float)right, (float)top, false);
    if (right > left)
    {
        g.setGradientFill (across);
        g.fillRect (left, top, right - left, 1);
    }
    g.setGradientFill (across);
    g.setFont (juce::Font (15.0f, juce::Font::italic));
    // The title box is 15 high and starts 17 above the line, so it ends 2 pixels clear of it.
    g.drawText (title, juce::Rectangle<int> (left, top - 17, right - left, 15),
                juce::Justification::centredLeft, true);
}

//==============================================================================
TT_MidiAdaptorUI::TT_MidiAdaptorUI (Turntable* d)
    : deck (d), adaptor (d->midiAdaptor.get()), scratchSlider (&d->parameter (Turntable::freqTargetIndex)),
      frictionSlider (&d->parameter (Turntable::frictionIndex)),
      sensitivitySlider (&d->parameter (Turntable::sensitivityIndex)), speedGraph (d),
      tickForwardButton (&d->parameter (Turntable::tickForwardIndex)),
      tickBackButton (&d->parameter (Turntable::tickBackIndex)),
      filterFrequencyKnob (&d->midiAdaptor->parameter (TurntableMidiAdaptor::freqIndex)),
      filterWidthKnob (&d->midiAdaptor->parameter (TurntableMidiAdaptor::bandwidthIndex)),
      touchButton (&d->parameter (Turntable::touchIndex))
{
    addAndMakeVisible (positionButton);
    positionButton.setColour (gl::colourIds::lightColourId, juce::Colours::blue);
    positionButton.addListener (this);
    positionButton.setToggleState (true, juce::dontSendNotification);
    addAndMakeVisible (velocityButton);
    velocityButton.setColour (gl::colourIds::lightColourId, juce::Colours::blue);
    velocityButton.addListener (this);
    for (auto* learn : {&touchLearn, &scratchLearn, &forwardLearn, &backLearn})
    {
        addAndMakeVisible (*learn);
        learn->addListener (this);
    }
    addAndMakeVisible (speedGraph);

    setName ("Scratch");
    setComponentID ("Scratch" + juce::String (deck->getDeckIndex()));
    setWantsKeyboardFocus (true);
    setRepaintsOnMouseActivity (true);
    // Also hears the children's mouse events; without this a press on the scratch slider would not
    // reach mouseDown here.
    addMouseListener (this, true);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);

    for (auto* knob : {&filterFrequencyKnob, &filterWidthKnob})
    {
        addAndMakeVisible (*knob);
        knob->forceKnob = true;
    }
    addAndMakeVisible (scratchSlider);
    scratchSlider.setName ("Scratch");
    scratchSlider.showLabels();
    addAndMakeVisible (touchButton);
    addAndMakeVisible (tickForwardButton);
    addAndMakeVisible (tickBackButton);
    for (auto* side : {&frictionSlider, &sensitivitySlider})
    {
        addAndMakeVisible (*side);
        side->forceKnob = true;
    }
    startTimer (repaintMs);

    // The disc must exist before the resized call below, which dereferences it without a check.
    disc = std::make_unique<TT_DiscUI> (deck);
    addAndMakeVisible (*disc);

    addAndMakeVisible (filterSwitch);
    filterSwitch.setToggleState (adaptor->useControl.load(), juce::dontSendNotification);
    filterSwitch.setClickingTogglesState (true);
    filterSwitch.setColour (gl::colourIds::lightColourId, juce::Colours::lightblue);
    // The click has already flipped the toggle when this runs, so the state read here is the new
    // one.
    filterSwitch.onClick = [this] { adaptor->useControl = filterSwitch.getToggleState(); };

    // The deck may already be in either mode, so its value replaces the toggle set above before
    // the rows are laid out.
    showMode();
    resized();
}

TT_MidiAdaptorUI::~TT_MidiAdaptorUI()
{
    stopTimer();
    removeMouseListener (this);
    for (auto* b : {&positionButton, &velocityButton, &touchLearn, &scratchLearn, &forwardLearn, &backLearn})
        b->removeListener (this);
}

void TT_MidiAdaptorUI::showMode()
{
    // A mode value other than 1 shows as Velocity. The toggles change without notification, since
    // a notified change would call buttonClicked, which calls this method again.
    const bool position = deck->midiTouchMode.load() == 1;
    positionButton.setToggleState (position, juce::dontSendNotification);
    velocityButton.setToggleState (!position, juce::dontSendNotification);
}

void TT_MidiAdaptorUI::buttonClicked (juce::Button* button)
{
    // The old mapping is cleared before the parameter is told to take the next MIDI message.
    const auto learnNext = [] (MidiParam& p)
    {
        p.clearMap();
        p.mapNextMidi();
    };
    // The mode buttons do not toggle themselves on a click: the branch writes the deck, and
    // showMode below then moves the light.
    if (button == &positionButton)
        deck->midiTouchMode = 1;
    else if (button == &velocityButton)
        deck->midiTouchMode = 0;
    else if (button == &touchLearn)
        learnNext (deck->parameter (Turntable::touchIndex));
    else if (button == &scratchLearn)
        learnNext (deck->parameter (Turntable::freqTargetIndex));
    else if (button == &forwardLearn || button == &backLearn)
    {
        // Tick learning goes through the adaptor, with true for forward and false for back, not
        // through a parameter's own mapping as above.
        adaptor->startTickLearn (button == &forwardLearn);
        gl::showMessage (waitingText);
    }
    showMode();
    resized();
}

void TT_MidiAdaptorUI::writeTouch (float value)
{
    // The value comes in plain units and is converted to the parameter's 0 to 1 form for the
    // update.
    auto& touch = deck->parameter (Turntable::touchIndex);
    touch.updateValue (touch.convertTo0to1 (value), true, 0.0);
}

void TT_MidiAdaptorUI::mouseDown (const juce::MouseEvent& e)
{
    // originalComponent is where the press landed, so presses on the panel or its other children
    // write nothing.
    touchHeld = e.originalComponent == &scratchSlider;
    if (touchHeld)
        writeTouch (1.0f);
}

void TT_MidiAdaptorUI::mouseUp (const juce::MouseEvent&)
{
    // Releases from the other children arrive here too; only the one that ends a slider press may
    // write the 0.
    if (!touchHeld)
        return;
    touchHeld = false;
    writeTouch (0.0f);
}

void TT_MidiAdaptorUI::resized()
{
    const int w = getWidth(), h = getHeight();
    // With w = 240, half is 114: the buttons span 12 to 126 and 126 to 240, so they touch.
    const int half = w / 2 - 6;
    positionButton.setBounds (12, 20, half, 20);
    velocityButton.setBounds (half + 12, 20, half, 20);

    // With w = 240, third is 76: the wide column spans 12 to 160 and the learn column 164 to 240.
    const int third = w / 3 - 4;
    const int wide = 2 * third - 4, x2 = 2 * third + 12, narrow = third;
    touchButton.setBounds (12, 48, wide, 20);
    touchLearn.setBounds (x2, 48, narrow, 20);

    // The scratch row and the first tick row share y = 72, so only one set may be visible at a
    // time.
    const bool position = positionButton.getToggleState();
    scratchSlider.setVisible (!position);
    scratchLearn.setVisible (!position);
    for (juce::Component* tickRow : {(juce::Component*)&tickForwardButton, (juce::Component*)&forwardLearn,
                                     (juce::Component*)&tickBackButton, (juce::Component*)&backLearn})
        tickRow->setVisible (position);
    if (position)
    {
        // The label is hidden separately from its slider and may be null; showLabels brings it
        // back in velocity mode.
        if (scratchSlider.label != nullptr)
            scratchSlider.label->setVisible (false);
    }
    else
        scratchSlider.showLabels();

    // Hidden rows get bounds as well: the bottom of backLearn places the disc and closes a bracket
    // in paint, so the panel keeps its shape in both modes.
    scratchSlider.setBounds (12, 72, wide, 20);
    scratchLearn.setBounds (x2, 72, narrow, 20);
    tickForwardButton.setBounds (12, 72, wide, 20);
    forwardLearn.setBounds (x2, 72, narrow, 20);
    tickBackButton.setBounds (12, 92, wide, 20);
    backLearn.setBounds (x2, 92, narrow, 20);

    // The side sliders end at the panel's right edge.
    const int t = backLearn.getBottom() + 25;
    // t is 112 + 25 = 137, which leaves room for the group title at y 116 to 131. With w = 240 the
    // disc is 164 wide and ends at 176, and the side sliders run from 180 to 240.
    disc->setBounds (12, t, juce::jmax (0, w - 16 - sideSliderWidth), h / 2 - 4);
    // Overlaps the disc's last 10 pixels and reaches the side sliders' right edge: 12 + 164 + 64 =
    // 240.
    speedGraph.setBounds (disc->getX(), disc->getBottom() - 10, disc->getWidth() + 4 + sideSliderWidth, 40);
    const int sideHeight = disc->getHeight() / 2;
    frictionSlider.setBounds (disc->getRight() + 4, t, sideSliderWidth, sideHeight);
    sensitivitySlider.setBounds (disc->getRight() + 4, t + sideHeight, sideSliderWidth, sideHeight);

    const int graphX = speedGraph.getX();
    // The filter controls hang from the panel's bottom edge, while the rows above are placed from
    // the top.
    filterSwitch.setBounds (graphX, h - 30, 70, 20);
    filterFrequencyKnob.setBounds (graphX + 70, h - 50, 35, 50);
    filterWidthKnob.setBounds (graphX + 105, h - 50, 35, 50);
    repaint();
}

void TT_MidiAdaptorUI::showFilterControls (bool shown)
{
    // Only visibility changes here. resized sets the bounds of these controls but not their
    // visibility, so a hide lasts through a new layout.
    for (juce::Component* c : {(juce::Component*)&filterSwitch, (juce::Component*)&filterFrequencyKnob,
                               (juce::Component*)&filterWidthKnob})
        c->setVisible (shown);
}

void TT_MidiAdaptorUI::paint (juce::Graphics& g)
{
    refreshColors();
    // The sensitivity slider is the lower of the two side sliders, so ending there takes in both
    // of them and the disc.
    paintGroup (g, "Turntable", disc.get(), &sensitivitySlider);
    paintGroup (g, "Midi Tracking Mode", &positionButton, &backLearn);
}
