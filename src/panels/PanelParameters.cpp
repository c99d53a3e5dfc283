#include "panels/PanelParameters.h"

PanelParameters::PanelParameters (ObjectWithParamArray* o) : owner (o) {}

PanelParameters::~PanelParameters() = default;

MidiParam& PanelParameters::operator[] (int index)
{
    if (owner != nullptr)
        if (auto* p = owner->getControlParameter (index))
            return *p;
    auto& placeholder = placeholders[index];
    if (placeholder == nullptr)
        placeholder = std::make_unique<MidiParam> ("button", juce::NormalisableRange<float> (0.0f, 1.0f));
    return *placeholder;
}
