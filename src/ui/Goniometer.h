#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/ParameterReferencer.h"
#include "globals/SharedTransport.h"
#include "realtime/LockFreeQueue.h"
#include "style/ColorShiftingComponent.h"

/** The stereo scope: each left sample against its right one, drawn into a trail image that
    fades, turns and zooms a little on every frame. Given two parameters it is also an XY
    pad: pressing or dragging sets xParam from the horizontal and yParam from the vertical
    position, and a ring marks their values.

    The processor feeds the two queues on the audio thread and outlives the scope; the scope
    drains them while painting. Everything else belongs to the message thread. */
class Goniometer : public ColorShiftingComponent, public juce::Timer
{
public:
    static constexpr int timerPeriodMs = 50;
    /** A paint with fewer samples waiting draws nothing. */
    static constexpr int minimumSamples = 50;

    Goniometer (LockFreeQueue* left, LockFreeQueue* right);
    ~Goniometer() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    /** Both sides 100 pixels or more: the trail image is rescaled to the new size. */
    void resized() override;
    void timerCallback() override { repaint(); }

    /** The pad's parameters (not owned); the pad reacts only while xParam is set. The owner
        sets both or neither. */
    MidiParam* xParam = nullptr;
    MidiParam* yParam = nullptr;

    juce::Image trailImage;
    float zoom = 1.05f, rotation = 0.0f, fade = 0.75f;
    /** Slow running mean of the normalised sample level. */
    float averageLevel = 0.0f;

private:
    void setFromPointer (const juce::MouseEvent& e);
    void drift();

    LockFreeQueue* leftQueue;
    LockFreeQueue* rightQueue;
    juce::Array<float> leftPoints, rightPoints;
    juce::SharedResourcePointer<gl::SharedTransport> transport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Goniometer)
};
