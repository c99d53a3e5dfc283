/*
 * Connects the vibrato to the shared modulated delay editor: padsOf picks the four parameters the
 * two pads drive, and the constructor hands them over with the scope queues.
 */
#include "effects/VibratoUI.h"

namespace
{
using P = VibratoProcessor;
static_assert (ModulatedDelayUI::sharesIndexes<P>());

ModulatedDelayUI::Pads padsOf (P& p)
{
    return {p.lfo.getControlParameter (WaveGenProcessor::freqIndex),
            p.lfo.getControlParameter (WaveGenProcessor::ampIndex), p.getControlParameter (P::feedbackIndex),
            p.getControlParameter (P::spreadIndex)};
}
} // namespace

VibratoUI::VibratoUI (VibratoProcessor* p) : ModulatedDelayUI (*p, p->scopeLeft, p->scopeRight, padsOf (*p))
{
    setSize (250, 150);
}

VibratoUI::~VibratoUI() = default;
