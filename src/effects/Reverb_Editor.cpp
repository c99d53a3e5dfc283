/*
 * Builds one slider for each parameter before "Freeze" and embeds the filter's compact editor,
 * then places them from the current size.
 */
#include "effects/Reverb_Editor.h"

namespace
{
/** Gap between the knob grid, the filter editor and the "Mix" strip. */
constexpr int gap = 4;
constexpr int mixWidth = 20;
} // namespace

Reverb_Editor::Reverb_Editor (ReverbProcessor* p) : processor (p)
{
    // freezeIndex is the last index, so using it as the bound leaves out just that parameter.
    for (int i = 0; i < ReverbProcessor::freezeIndex && i < processor->getNumParams(); ++i)
        if (auto* param = processor->getControlParameter (i))
        {
            auto* slider = sliders.add (new BW_Slider (param));
            addAndMakeVisible (slider);
            if (const auto name = param->getName (10); name.isNotEmpty())
            {
                slider->setName (name);
                slider->showLabels();
            }
        }

    filterEditor = std::make_unique<AutoFilterUI> (&processor->filter);
    filterEditor->embeddedLayout = true;
    addAndMakeVisible (*filterEditor);

    // Comes last because setSize calls resized, which uses the sliders and filterEditor.
    setSize (400, 200);
}

Reverb_Editor::~Reverb_Editor() = default;

void Reverb_Editor::resized()
{
    ColorShiftingComponent::resized();
    using P = ReverbProcessor;
    // The layout below indexes sliders by parameter and needs all five.
    if (sliders.size() < P::freezeIndex)
        return;

    const int w = getWidth(), h = getHeight();
    const int s = h / 2;
    sliders[P::sizeIndex]->setBounds (0, 0, s, s);
    sliders[P::dampingIndex]->setBounds (s, 0, s, s);
    sliders[P::widthIndex]->setBounds (0, s, s, s);
    sliders[P::preDelayIndex]->setBounds (s, s, s, s);

    const int x = sliders[P::dampingIndex]->getRight() + gap;
    // The 28 is gap + mixWidth + gap. At 400 x 200 the filter spans 204 to 372 and "Mix" 376 to
    // 396.
    filterEditor->setBounds (x, 0, w - x - 28, h);
    sliders[P::mixIndex]->setBounds (filterEditor->getRight() + gap, 0, mixWidth, h);
}
