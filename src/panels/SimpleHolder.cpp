/*
 * Takes its size from the child once; afterwards each resize of the frame sets the child's bounds.
 */
#include "panels/SimpleHolder.h"

SimpleHolder::SimpleHolder (juce::Component* c) : child (c)
{
    addAndMakeVisible (*child);
    // Triggers resized, so a child of 100 by 50 shrinks to 92 by 42.
    setSize (child->getWidth(), child->getHeight());
}

SimpleHolder::~SimpleHolder() = default;

void SimpleHolder::resized()
{
    child->setBounds (border, border, getWidth() - 2 * border, getHeight() - 2 * border);
}
