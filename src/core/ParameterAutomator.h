#pragma once

/** Drives one parameter from an LFO. A MidiParam owns at most one, created on first
    need and deleted with the parameter. */
class ParameterAutomator
{
public:
    virtual ~ParameterAutomator() = default;
};
