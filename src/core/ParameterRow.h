#pragma once

#include "core/ParameterReferencer.h"

#include <optional>

/** One parameter declared as data: a processor keeps a table of these beside an enum of
    their indexes and applies each row with MidiParam::configure (or makes a parameter from
    it with MidiParam's ParameterSpec constructor). Message thread. */
struct ParameterSpec
{
    /** defaultPosition meaning "the position of initial under the configured range". */
    static constexpr float atInitialValue = -1.0f;

    /** Identifier and display name of a parameter made from the row. */
    const char* name = "";
    /** Units of the unquantised set, UTF-8 ("" for none). */
    const char* units = "";
    float minimum = 0.0f;
    float maximum = 1.0f;
    /** Skew of the full and current range; ignored when centre is given. */
    float skew = 1.0f;
    /** The plain value at mid travel; gives the skew. */
    std::optional<float> centre{};
    /** Normalised reset position (or atInitialValue); without one the set's default stays. */
    std::optional<float> defaultPosition{};
    /** Plain value after set-up; without one the value stays (limited to the range). */
    std::optional<float> initial{};
    bool wholeNumbers = false;
    MidiParam::MidiMode midiMode = MidiParam::normalMode;

    /** The skew that puts centre at mid travel of minimum .. maximum: the proportion in
        float, the logarithms in double. */
    static float skewForCentre (float minimum, float maximum, float centre) noexcept;
    /** skew, or the skew for centre when one is given. */
    float rangeSkew() const noexcept;
    /** minimum .. maximum with rangeSkew(), not symmetric. */
    juce::NormalisableRange<float> range() const noexcept;

    /** Writes the row into one quantisation set of a shared value that no parameter shows
        yet: full and current range, units and, when given, the default position. The value,
        the whole-number flag and the MIDI mode are the caller's. Message thread. */
    void applyTo (ParameterValueObject::QuantProperties& set) const;
};
