/*
 * Carries settings over between filter designs by matching parameter identifiers, not positions,
 * so the two may list different parameters in a different order.
 */
#include "dsp_filters/Filter.h"

namespace Dsp
{
void Filter::copyParamsFrom (const Filter* other)
{
    params = defaultParams();

    if (other != nullptr)
    {
        const int count = getNumParams();
        const int otherCount = other->getNumParams();
        for (int i = 0; i < count; ++i)
        {
            const ParamInfo info = getParamInfo (i);
            for (int j = 0; j < otherCount; ++j)
            {
                if (other->getParamInfo (j).getId() != info.getId())
                    continue;

                double value = other->getParams()[j];
                // The ends of this design's own range: with 0 to 10, a value of 12 becomes 10.
                const double low = info.toNativeValue (0.0);
                const double high = info.toNativeValue (1.0);
                if (low > value)
                    value = low;
                else if (value > high)
                    value = high;
                params[i] = value;
                // The first match in other's list wins.
                break;
            }
        }
    }

    doSetParams (params);
}
} // namespace Dsp
