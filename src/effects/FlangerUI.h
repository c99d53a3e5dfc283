#pragma once

#include "effects/FlangerProcessor.h"
#include "effects/ModulatedDelayUI.h"

/** The flanger's editor, 400 x 250: the wave view sets "Freq" (x) and "Depth" (y), the
    goniometer "Feedback" (x) and "Spread" (y). Message thread only. */
class FlangerUI : public ModulatedDelayUI
{
public:
    static constexpr const char* tooltip =
        "Flanger\nA flanger creates a subtle audio doubling effect.  We use "
        "stereo spreading and feedback to heighten the effect.";

    /** processor is not owned and must outlive the editor. */
    explicit FlangerUI (FlangerProcessor* processor);
    ~FlangerUI() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlangerUI)
};
