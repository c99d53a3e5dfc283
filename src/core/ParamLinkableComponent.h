#pragma once

#include "core/ObjectWithParamArray.h"

/** Mix-in of the parameter widgets that builds the link menu: every parameter of
    paramArray, from which the user picks the one the widget's parameter should share its
    value with. Message thread. */
class ParamLinkableComponent
{
public:
    ParamLinkableComponent() = default;
    ~ParamLinkableComponent() = default;

    /** One item per parameter of paramArray (id ParamLinkMenu::firstItemId + index); the
        items of parameters that share param's value are ticked. Empty without an array. */
    juce::PopupMenu getParamMenu (MidiParam* param);

    /** Handles a result of the link menu: links param to parameter (result - firstItemId)
        of paramArray, taking over its name unless param's name begins with "Mod". Returns
        false for results that are not link items. */
    bool linkFromMenuResult (MidiParam* param, int result);

    /** The array whose parameters the link menu lists; set by the code placing the widget. */
    ObjectWithParamArray* paramArray = nullptr;
};
