#pragma once

#include "dsp_filters/Biquad.h"
#include "dsp_filters/Cascade.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include "dsp_filters/Filter.h"

namespace Dsp
{
/** Implements the design-level operations of Filter for a design class.

    A design class supplies (resolved at compile time):
    - static constexpr DesignKind kind, const char* name and int numParams;
    - static ParamInfo getParamInfo (int index) for 0 <= index < numParams;
    - void setup (const Params&): recomputes every coefficient from values 0 to numParams - 1;
    - getPoleZeros() and response (double f);
    - template <class StateType> State: the per-channel state over a state form, with reset();
    - process (int numSamples, Sample* samples, State<StateType>& state) for float and double. */
template <class DesignClass> class FilterDesignBase : public Filter
{
public:
    using Design = DesignClass;

    DesignKind getKind() const override { return DesignClass::kind; }
    std::string getName() const override { return DesignClass::name; }
    int getNumParams() const override { return DesignClass::numParams; }

    ParamInfo getParamInfo (int index) const override
    {
        if (index < 0 || index >= DesignClass::numParams)
            return ParamInfo();
        return DesignClass::getParamInfo (index);
    }

    std::vector<PoleZeroPair> getPoleZeros() const override { return design.getPoleZeros(); }
    complex_t response (double f) const override { return design.response (f); }
    void doSetParams (const Params& newParams) override { design.setup (newParams); }

    /** The design in use after any transition. */
    const DesignClass& getDesign() const noexcept { return design; }

protected:
    DesignClass design;
};

/** A design with one filter history per channel; parameter changes take effect at the next
    sample. Processing runs on the audio thread and allocates nothing. */
template <class DesignClass, int Channels, class StateType>
class FilterDesign : public FilterDesignBase<DesignClass>
{
public:
    static_assert (Channels >= 1, "a filter has at least one channel");

    using ChannelState = typename DesignClass::template State<StateType>;

    int getNumChannels() override { return Channels; }

    void reset() override
    {
        for (auto& s : state)
            s.reset();
    }

    void process (int numSamples, float* const* channels) override { processChannels (numSamples, channels); }
    void process (int numSamples, double* const* channels) override
    {
        processChannels (numSamples, channels);
    }

    bool getStereoCascadeRun (StereoCascadeRun& run) noexcept override
    {
        if constexpr (Channels == 2 && std::is_same_v<StateType, DirectFormI> &&
                      std::is_base_of_v<Cascade, DesignClass>)
        {
            run.cascade = &this->design;
            for (int c = 0; c < 2; ++c)
            {
                run.guards[c] = &state[c].guard;
                run.records[c] = state[c].getRecords();
            }
            return true;
        }
        else
        {
            (void)run;
            return false;
        }
    }

    bool getStereoBiquadRun (StereoBiquadRun& run) noexcept override
    {
        if constexpr (Channels == 2 && std::is_same_v<StateType, DirectFormI> &&
                      std::is_base_of_v<BiquadBase, DesignClass>)
        {
            run.section = &this->design;
            for (int c = 0; c < 2; ++c)
                run.states[c] = &state[c];
            return true;
        }
        else
        {
            (void)run;
            return false;
        }
    }

protected:
    template <typename Sample> void processChannels (int numSamples, Sample* const* channels) noexcept
    {
        processWith (this->design, 0, numSamples, channels);
    }

    /** Samples start to start + count - 1 of every channel through d with the channel states;
        two channels run in one loop. */
    template <typename Sample>
    void processWith (const DesignClass& d, int start, int count, Sample* const* channels) noexcept
    {
        if constexpr (Channels == 2)
        {
            d.processStereo (count, channels[0] + start, channels[1] + start, state[0], state[1]);
        }
        else
        {
            for (int i = 0; i < Channels; ++i)
                d.process (count, channels[i] + start, state[i]);
        }
    }

    ChannelState state[static_cast<std::size_t> (Channels)]{};
};

/** Samples for which a glide holds the parameters a design names in steppedGlideParams. */
inline constexpr int glideStepSamples = 32;

/** Bit k set: parameter k of the design class moves in steps of glideStepSamples samples
    during a glide (declared by designs whose prototype is too costly to redesign at every
    sample); 0 when the class declares nothing. */
template <class DesignClass> constexpr unsigned steppedGlideParamsOf() noexcept
{
    if constexpr (requires { DesignClass::steppedGlideParams; })
        return DesignClass::steppedGlideParams;
    else
        return 0u;
}

/** A design whose parameter changes glide: for transitionLength samples after a change, a
    second copy of the design, redesigned at every sample from values moving in a straight line
    from the old to the new ones, filters every channel. Parameters the design names in
    steppedGlideParams take the reached value only every glideStepSamples samples. Parameter
    changes and processing run on the audio thread; nothing allocates. */
template <class DesignClass, int Channels, class StateType>
class SmoothedFilterDesign : public FilterDesign<DesignClass, Channels, StateType>
{
public:
    /** transitionSamples is the length of every transition; 0 turns smoothing off. */
    explicit SmoothedFilterDesign (int transitionSamples) : transitionLength (transitionSamples) {}

    /** Starts a transition (none for the first parameter set), then designs the target. */
    void doSetParams (const Params& newParams) override
    {
        if (samplesLeft < 0)
        {
            samplesLeft = 0;
            transitionValues = newParams;
            transitionDesign.setup (newParams); // a start for transitions from values it refuses
        }
        else
        {
            samplesLeft = transitionLength;
            stepPhase = 0;
            designPhase = 0;
        }
        this->design.setup (newParams);
    }

    void process (int numSamples, float* const* channels) override { processBlock (numSamples, channels); }
    void process (int numSamples, double* const* channels) override { processBlock (numSamples, channels); }
    void setGlideDesignPeriod (int samples) noexcept override { designPeriod = samples > 1 ? samples : 1; }
    /** As the plain design's, but false while a transition is under way. */
    bool getStereoCascadeRun (StereoCascadeRun& run) noexcept override
    {
        return samplesLeft <= 0 && FilterDesign<DesignClass, Channels, StateType>::getStereoCascadeRun (run);
    }

    /** As the plain design's, but false while a transition is under way. */
    bool getStereoBiquadRun (StereoBiquadRun& run) noexcept override
    {
        return samplesLeft <= 0 && FilterDesign<DesignClass, Channels, StateType>::getStereoBiquadRun (run);
    }

    /** The parameter values the transition has reached. */
    const Params& getTransitionValues() const noexcept { return transitionValues; }
    /** Samples left in the current transition; -1 before the first parameter set. */
    int getSamplesLeft() const noexcept { return samplesLeft; }
    int getTransitionLength() const noexcept { return transitionLength; }

private:
    template <typename Sample> void processBlock (int numSamples, Sample* const* channels) noexcept
    {
        const int remaining = samplesLeft > 0 ? samplesLeft : 0;
        const int n = numSamples < remaining ? numSamples : remaining;

        if (n > 0)
        {
            const double r = 1.0 / remaining;
            double step[Params::maxParams]{};
            for (int k = 0; k < DesignClass::numParams; ++k)
                step[k] = (this->params[k] - transitionValues[k]) * r;

            const auto advance = [&]
            {
                for (int k = 0; k < DesignClass::numParams; ++k)
                    transitionValues[k] += step[k];
            };
            for (int j = 0; j < n;)
            {
                advance();
                const int structure = structureOf (transitionDesign);
                if constexpr (stepped != 0u)
                    setupStepped();
                else if (designPhase == 0)
                    transitionDesign.setup (transitionValues);
                designPhase = designPhase + 1 == designPeriod ? 0 : designPhase + 1;
                if (structure != structureOf (transitionDesign))
                    for (int c = 0; c < Channels; ++c)
                        this->state[c].reset();
                // The samples up to the next design go through this one together; the values
                // move on sample by sample as before, held in registers meanwhile.
                int run = 1;
                if constexpr (stepped == 0u)
                    if (designPhase != 0)
                    {
                        const int held = std::min (n - j, designPeriod - designPhase + 1);
                        double values[Params::maxParams];
                        for (int k = 0; k < DesignClass::numParams; ++k)
                            values[k] = transitionValues[k];
                        for (; run < held; ++run)
                            for (int k = 0; k < DesignClass::numParams; ++k)
                                values[k] += step[k];
                        for (int k = 0; k < DesignClass::numParams; ++k)
                            transitionValues[k] = values[k];
                        designPhase = (designPhase + held - 1) % designPeriod;
                    }
                this->processWith (transitionDesign, j, run, channels);
                j += run;
            }

            samplesLeft = remaining - n;
            if (n == remaining)
                transitionValues = this->params;
        }

        if (remaining < numSamples)
            this->processWith (this->design, n, numSamples - n, channels);
    }

    static constexpr unsigned stepped = steppedGlideParamsOf<DesignClass>();

    // The digital pole count of a pole-family design, which changes with its order; 0 for
    // other designs. A glide that changes it clears the histories: the old ones belong to other
    // poles, and re-read by the new stages they can grow without bound.
    static int structureOf (const DesignClass& d) noexcept
    {
        if constexpr (requires { d.getDigitalLayout(); })
            return d.getDigitalLayout().getPoleCount();
        else
            return 0;
    }

    // Designs the transition copy from the reached values, the stepped ones as last taken.
    void setupStepped() noexcept
    {
        Params values = transitionValues;
        for (int k = 0; k < DesignClass::numParams; ++k)
            if ((stepped >> k) & 1u)
            {
                if (stepPhase == 0)
                    heldValues[k] = transitionValues[k];
                values[k] = heldValues[k];
            }
        stepPhase = stepPhase + 1 == glideStepSamples ? 0 : stepPhase + 1;
        transitionDesign.setup (values);
    }

    Params transitionValues;
    Params heldValues;
    DesignClass transitionDesign;
    int transitionLength;
    int samplesLeft = -1;
    int stepPhase = 0;
    /** Samples a glide holds each design for, and the place in that period. */
    int designPeriod = 1;
    int designPhase = 0;
};
} // namespace Dsp

/** Declares (prefix extern) or instantiates (empty prefix) the wrapper forms the system uses
    for one design class, with their bases. */
#define DSP_FILTER_WRAPPER_FORMS(prefix, D)                                                                  \
    prefix template class Dsp::FilterDesignBase<D>;                                                          \
    prefix template class Dsp::FilterDesign<D, 1, Dsp::DirectFormII>;                                        \
    prefix template class Dsp::FilterDesign<D, 1, Dsp::DirectFormI>;                                         \
    prefix template class Dsp::FilterDesign<D, 2, Dsp::DirectFormI>;                                         \
    prefix template class Dsp::SmoothedFilterDesign<D, 1, Dsp::DirectFormI>;                                 \
    prefix template class Dsp::SmoothedFilterDesign<D, 2, Dsp::DirectFormI>;
