/*
 * Turns a parameter array into menu items and a chosen id back into a link. Both directions count
 * from the same first id, so the array's order must hold while the menu is open.
 */
#include "core/ParamLinkableComponent.h"

juce::PopupMenu ParamLinkableComponent::getParamMenu (MidiParam* param)
{
    juce::PopupMenu menu;
    if (paramArray == nullptr)
        return menu;

    ObjectWithParamArray::LinkMenuSection section;
    for (int i = 0; i < paramArray->getNumParams() && i < ParamLinkMenu::maxItems; ++i)
    {
        auto* candidate = paramArray->getMidiParam (i);
        const bool ticked = param != nullptr && candidate != nullptr &&
                            candidate->getParamObject() == param->getParamObject();
        paramArray->addLinkMenuItem (menu, i, ticked, section);
    }
    return menu;
}

bool ParamLinkableComponent::linkFromMenuResult (MidiParam* param, int result)
{
    const int i = result - ParamLinkMenu::firstItemId;
    // Id 40007 means index 7 and needs at least eight parameters. Without the count test,
    // getMidiParam would append placeholders for an index past the end.
    if (param == nullptr || paramArray == nullptr || !juce::isPositiveAndBelow (i, ParamLinkMenu::maxItems) ||
        i >= paramArray->getNumParams())
        return false;

    param->linkToParam (paramArray->getMidiParam (i), !param->getName (100).startsWith ("Mod"));
    return true;
}
