#pragma once

#include "effects/ModulatedDelayUI.h"
#include "effects/VibratoProcessor.h"

/** The vibrato's editor, 250 x 150: the wave view sets the LFO's own "Freq" (x, the value the
    vibrato's "Freq" shares) and "Amp" (y), the goniometer "Feedback" (x) and "Spread" (y).
    Message thread only. */
class VibratoUI : public ModulatedDelayUI
{
public:
    /** processor is not owned and must outlive the editor. */
    explicit VibratoUI (VibratoProcessor* processor);
    ~VibratoUI() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VibratoUI)
};
