#pragma once

#include "dsp_filters/Biquad.h"

#include <cstddef>
#include <limits>

namespace Dsp
{
class Cascade;

/** A two-channel cascade in direct form I with both channels' guards and histories, as
    Cascade::processSeriesStereo takes it. */
struct StereoCascadeRun
{
    const Cascade* cascade = nullptr;
    double* guards[2]{};
    DirectFormI* records[2]{};
};

/** A chain of second-order sections built from a digital layout. The stage storage belongs to
    the enclosing design object. Used by one thread at a time. */
class Cascade
{
public:
    /** A cascade of 0 stages over storage for capacity stages. */
    Cascade (BiquadBase* stageStorage, int capacity) noexcept
        : stageCapacity (capacity), stages (stageStorage)
    {
    }

    Cascade (const Cascade&) = delete;
    Cascade& operator= (const Cascade&) = delete;

    int getNumStages() const noexcept { return stageCount; }
    int getStageCapacity() const noexcept { return stageCapacity; }
    const BiquadBase& operator[] (int index) const noexcept { return stages[index]; }

    /** Rebuilds the stages from a digital layout and scales stage 0 so that the magnitude at the
        layout's normal frequency equals its normal gain. A layout beyond the capacity is cut
        to it. */
    void setLayout (const LayoutBase& layout) noexcept;

    /** Rebuilds the stages from a digital layout with every stage scaled to unit magnitude at the
        layout's normal frequency and stage 0 then to the normal gain; the response equals that of
        setLayout. High orders keep their intermediate signals near the output's level, so
        coefficient changes stay bounded. A stage with no finite, non-zero magnitude there is left
        unscaled. */
    void setLayoutBalanced (const LayoutBase& layout) noexcept;

    /** Frequency response at f, a frequency divided by the sample rate. */
    complex_t response (double f) const noexcept;

    /** Filters numSamples samples of one channel in place with its state (a
        CascadeStages<N>::State). Audio thread; no allocation. */
    template <class CascadeState, typename Sample>
    void process (int numSamples, Sample* samples, CascadeState& state) const noexcept
    {
        processStages (numSamples, samples, state.guard, state.getRecords());
    }

    /** Filters two channels of numSamples samples in place, each with its own state, in one loop
        that runs every stage on both channels before the next, so that the two recursions
        overlap; each channel's output is that of process. Audio thread; no allocation. */
    template <class CascadeState, typename Sample>
    void processStereo (int numSamples, Sample* left, Sample* right, CascadeState& leftState,
                        CascadeState& rightState) const noexcept
    {
        processStagesStereo (numSamples, left, right, leftState.guard, rightState.guard,
                             leftState.getRecords(), rightState.getRecords());
    }

    /** Runs count cascades in series over two channels in one pass: each sample goes through
        every cascade in turn, rounded to Sample between them, so that the output and the
        histories are those of processStereo of each cascade over the whole block in turn, while
        the cascades' recursions overlap. Audio thread; no allocation. */
    template <typename Sample>
    static void processSeriesStereo (const StereoCascadeRun* runs, int count, int numSamples, Sample* left,
                                     Sample* right) noexcept;

private:
    // The stages a layout gives: one per entry, at most the capacity.
    int stagesFor (const LayoutBase& layout) const noexcept;
    static void buildStage (const PoleZeroPair& entry, BiquadBase& stage) noexcept;
    void buildStages (const LayoutBase& layout) noexcept;

    // |n / d| of count complex values (real and imaginary parts apart), into magnitudes.
    static void quotientModuli (const double* nr, const double* ni, const double* dr, const double* di,
                                int count, double* magnitudes) noexcept;

    template <class StateType, typename Sample>
    void processStages (int numSamples, Sample* samples, double& guard, StateType* records) const noexcept;

    template <class StateType, typename Sample>
    void processStagesStereo (int numSamples, Sample* left, Sample* right, double& leftGuard,
                              double& rightGuard, StateType* leftRecords,
                              StateType* rightRecords) const noexcept;

    int stageCount = 0;
    int stageCapacity;
    BiquadBase* stages;
    // The unit delays of the normal frequency setLayoutBalanced used last (none while NaN).
    double delaysFrequency = std::numeric_limits<double>::quiet_NaN();
    complex_t normalZ1, normalZ2;
};

/** Storage of MaxStages sections inside a design object, and the per-channel state type of a
    cascade of that capacity. */
template <int MaxStages> class CascadeStages
{
public:
    static constexpr int maxStages = MaxStages;

    /** One channel's history: the guard and one record of the state form per stage. */
    template <class StateType> struct State
    {
        using Form = StateType;

        /** Clears every record, also those beyond the stages in use; the guard is kept. */
        void reset() noexcept
        {
            for (auto& r : records)
                r.reset();
        }

        StateType* getRecords() noexcept { return records; }

        double guard = denormalGuard;
        StateType records[static_cast<std::size_t> (MaxStages)]{};
    };

    BiquadBase* getStages() noexcept { return stages; }

private:
    BiquadBase stages[static_cast<std::size_t> (MaxStages)]{};
};

extern template void Cascade::processStages<DirectFormI, float> (int, float*, double&,
                                                                 DirectFormI*) const noexcept;
extern template void Cascade::processStages<DirectFormI, double> (int, double*, double&,
                                                                  DirectFormI*) const noexcept;
extern template void Cascade::processStages<DirectFormII, float> (int, float*, double&,
                                                                  DirectFormII*) const noexcept;
extern template void Cascade::processStages<DirectFormII, double> (int, double*, double&,
                                                                   DirectFormII*) const noexcept;
extern template void Cascade::processSeriesStereo<float> (const StereoCascadeRun*, int, int, float*,
                                                          float*) noexcept;
extern template void Cascade::processSeriesStereo<double> (const StereoCascadeRun*, int, int, double*,
                                                           double*) noexcept;
extern template void Cascade::processStagesStereo<DirectFormI, float> (int, float*, float*, double&, double&,
                                                                       DirectFormI*,
                                                                       DirectFormI*) const noexcept;
extern template void Cascade::processStagesStereo<DirectFormI, double> (int, double*, double*, double&,
                                                                        double&, DirectFormI*,
                                                                        DirectFormI*) const noexcept;
extern template void Cascade::processStagesStereo<DirectFormII, float> (int, float*, float*, double&, double&,
                                                                        DirectFormII*,
                                                                        DirectFormII*) const noexcept;
extern template void Cascade::processStagesStereo<DirectFormII, double> (int, double*, double*, double&,
                                                                         double&, DirectFormII*,
                                                                         DirectFormII*) const noexcept;
} // namespace Dsp
