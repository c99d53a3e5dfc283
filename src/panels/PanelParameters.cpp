/*
 * Resolves an index to the owner's parameter first and only otherwise to a placeholder, which is
 * built on first use and then kept in the map, so a reference handed to a widget stays valid as
 * long as this object.
 */
#include "panels/PanelParameters.h"

PanelParameters::PanelParameters (ObjectWithParamArray* o) : owner (o) {}

PanelParameters::~PanelParameters() = default;

MidiParam* PanelParameters::find (int index) const
{
    return owner != nullptr ? owner->getControlParameter (index) : nullptr;
}

MidiParam& PanelParameters::operator[] (int index)
{
    if (auto* p = find (index))
        return *p;
    auto& placeholder = placeholders[index];
    if (placeholder == nullptr)
        placeholder = std::make_unique<MidiParam> ("button", juce::NormalisableRange<float> (0.0f, 1.0f));
    return *placeholder;
}

void PanelParameters::setDefaultToValue (MidiParam& p, float plainValue)
{
    auto* vo = p.getParamObject();
    if (vo == nullptr)
        return;
    // The set is the value object's own; getDefaultSet only names which one it is.
    auto& set = const_cast<ParameterValueObject::QuantProperties&> (vo->getDefaultSet());
    const auto& range = set.currentRange;
    // An empty range would divide by zero, so the default then stays as it was. A range of -12 to
    // 12 turns a plainValue of 0 into 12 / 24 = 0.5.
    if (range.end > range.start)
        set.defaultValue = (plainValue - range.start) / (range.end - range.start);
}
