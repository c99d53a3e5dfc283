#include "panels/PanelParameters.h"

MidiParam& PanelParameters::bind (int index)
{
    if (auto* p = find (index))
        return *p;
    return *placeholders.add (new MidiParam ("button", juce::NormalisableRange<float> (0.0f, 1.0f)));
}

void PanelParameters::setDefaultToValue (MidiParam& p, float plainValue)
{
    auto* vo = p.getParamObject();
    if (vo == nullptr)
        return;
    // The set is the value object's own; getDefaultSet only names which one it is.
    auto& set = const_cast<ParameterValueObject::QuantProperties&> (vo->getDefaultSet());
    const auto& range = set.currentRange;
    if (range.end > range.start)
        set.defaultValue = (plainValue - range.start) / (range.end - range.start);
}
