#pragma once

// What the effect benchmarks share beyond the common set-up: a prepared effect and the
// block timing.
#include "BenchSetUp.h"
#include "BlockTiming.h"
#include "core/CustomPlayHead.h"
#include "core/InternalPlugin.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace glbench
{
/** A Processor with head, prepared at the benchmark's format, the web service unreachable. */
template <typename Processor> std::unique_ptr<Processor> preparedEffect (CustomPlayHead& head)
{
    redirectWebService();
    const auto shared = publishDeviceRate();
    auto p = std::make_unique<Processor>();
    p->setPlayHead (&head);
    p->prepareToPlay (rate, blockSize);
    return p;
}
} // namespace glbench
