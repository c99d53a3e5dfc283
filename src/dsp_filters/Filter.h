#pragma once

#include "dsp_filters/Layout.h"
#include "dsp_filters/ParamInfo.h"
#include "dsp_filters/Params.h"

#include <string>
#include <vector>

namespace Dsp
{
struct StereoCascadeRun;
struct StereoBiquadRun;

/** The interface of every filter design: what it is, its parameters, its response, and the
    processing of one or two channels in place. Implemented by the wrapper templates of
    FilterDesign.h. A design object is used by one thread at a time; changing parameters and
    processing happen on the audio thread, queries for drawing may run elsewhere under the
    owner's lock. */
class Filter
{
public:
    virtual ~Filter() = default;

    virtual DesignKind getKind() const = 0;
    virtual std::string getName() const = 0;
    virtual int getNumParams() const = 0;
    /** Entry of parameter index; any index outside 0 to getNumParams() - 1 throws
        std::logic_error "invalid usage of ParamInfo". */
    virtual ParamInfo getParamInfo (int index) const = 0;
    /** The design's poles and zeros; allocates (for display). */
    virtual std::vector<PoleZeroPair> getPoleZeros() const = 0;
    /** Complex response at f, a frequency divided by the sample rate (0.5 is Nyquist). */
    virtual complex_t response (double f) const = 0;
    virtual int getNumChannels() = 0;
    /** Clears the filter history of every channel. */
    virtual void reset() = 0;
    /** Filters numSamples samples of each of the getNumChannels() buffers in place. */
    virtual void process (int numSamples, float* const* channels) = 0;
    virtual void process (int numSamples, double* const* channels) = 0;
    /** When the design's next samples on two channels go through a plain cascade in direct form
        I (no glide under way), fills run with it and its histories for
        Cascade::processSeriesStereo and returns true; false, leaving run alone, otherwise. */
    virtual bool getStereoCascadeRun (StereoCascadeRun& run) noexcept
    {
        (void)run;
        return false;
    }
    /** When the design's next samples on two channels go through a single section in direct
        form I (no glide under way), fills run with it and its states for
        BiquadBase::processStereoInto and returns true; false, leaving run alone, otherwise. */
    virtual bool getStereoBiquadRun (StereoBiquadRun& run) noexcept
    {
        (void)run;
        return false;
    }
    /** During a parameter glide, the design is redone only every samples samples, at the values
        the glide has reached (1, the default: at every sample); a design without glides ignores
        it. The thread that processes. */
    virtual void setGlideDesignPeriod (int samples) noexcept { (void)samples; }
    /** Designs the filter from params without storing them; use setParams to do both. */
    virtual void doSetParams (const Params& params) = 0;

    /** The current parameter values. */
    const Params& getParams() const noexcept { return params; }

    /** Every parameter at its default, the unused values 0. */
    Params defaultParams() const
    {
        Params result;
        for (int i = 0; i < getNumParams(); ++i)
            result[i] = getParamInfo (i).getDefault();
        return result;
    }

    /** Stores all values and designs from them. */
    void setParams (const Params& newParams)
    {
        params = newParams;
        doSetParams (params);
    }

    /** Stores one value and designs from the whole set; an index outside 0 to 7 is ignored. */
    void setParam (int index, double value)
    {
        if (index < 0 || index >= Params::maxParams)
            return;
        params[index] = value;
        doSetParams (params);
    }

    /** Index of the last parameter with this identifier, or -1. */
    int findParamIndex (ParamIdent id) const
    {
        for (int i = getNumParams() - 1; i >= 0; --i)
            if (getParamInfo (i).getId() == id)
                return i;
        return -1;
    }

    /** setParam on the last parameter with this identifier; nothing when there is none. */
    void setParamByIdent (ParamIdent id, double value)
    {
        const int index = findParamIndex (id);
        if (index >= 0)
            setParam (index, value);
    }

    /** Every parameter to its default, then every parameter other also has (by identifier) to
        other's value limited to this design's native range; designs once. other may be null. */
    void copyParamsFrom (const Filter* other);

protected:
    Filter() = default;

    Params params;
};
} // namespace Dsp
