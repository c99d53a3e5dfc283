#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "globals/SharedTransport.h"
#include "modulation/ProbabilitySequencer.h"
#include "style/ColorShiftingComponent.h"

/** The sixteen probability bars of a ProbabilitySequencer over the four quarters of a bar,
    with the step that last fired highlighted and the shared play position as a line.
    Pressing or dragging sets the step under the pointer to the height of the pointer.

    It writes the sequencer's entries and reads its current step, both atomics; the
    sequencer outlives the view. Message thread only. */
class ChanceSequenceUI : public ColorShiftingComponent, public juce::Timer
{
public:
    static constexpr int timerPeriodMs = 100;
    /** Below this width nothing is drawn. */
    static constexpr int minimumWidth = 80;

    explicit ChanceSequenceUI (ProbabilitySequencer* sequencer);
    ~ChanceSequenceUI() override;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void timerCallback() override { repaint(); }

private:
    void setFromPointer (const juce::MouseEvent& e);

    ProbabilitySequencer* sequencer;
    juce::SharedResourcePointer<gl::SharedTransport> transport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChanceSequenceUI)
};
