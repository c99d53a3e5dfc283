/*
 * Connects the flanger's parameters and scope queues to the shared modulated delay editor.
 */
#include "effects/FlangerUI.h"

namespace
{
using P = FlangerProcessor;
static_assert (ModulatedDelayUI::sharesIndexes<P>());

ModulatedDelayUI::Pads padsOf (P& p)
{
    return {p.getControlParameter (P::freqIndex), p.getControlParameter (P::depthIndex),
            p.getControlParameter (P::feedbackIndex), p.getControlParameter (P::spreadIndex)};
}
} // namespace

// The base initialiser already dereferences p, so null is not allowed.
FlangerUI::FlangerUI (FlangerProcessor* p) : ModulatedDelayUI (*p, p->scopeLeft, p->scopeRight, padsOf (*p))
{
    setTooltip (tooltip);
    setSize (400, 250);
}

FlangerUI::~FlangerUI() = default;
