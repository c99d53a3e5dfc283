#pragma once

// A minimal LV2 host for the peer benchmark: one plug-in instance at a fixed rate and block
// length, stereo in and out, its controls at their defaults unless set by symbol.
#include <lilv/lilv.h>

#include <memory>
#include <string>
#include <vector>

namespace glbench
{
/** One LV2 plug-in instance. Made, run and destroyed on one thread; run allocates nothing. */
class Lv2Plugin
{
public:
    /** Instantiates uri at rate for blocks of up to blockSize samples; isValid() tells. */
    Lv2Plugin (const std::string& uri, double rate, int blockSize);
    ~Lv2Plugin();

    /** False when the plug-in is not installed or would not instantiate; why() says why. */
    bool isValid() const noexcept { return instance != nullptr; }
    const std::string& why() const noexcept { return problem; }
    const std::string& name() const noexcept { return pluginName; }

    /** Sets the input control with this symbol (false when there is none). */
    bool setControl (const std::string& symbol, float value);
    /** The value of the control port with this symbol (input or output; NaN when there is none). */
    float control (const std::string& symbol) const;
    /** Sends a patch:Set of the first writable parameter whose URI ends with propertySuffix to
        the path, on the control atom input at the next run (false when there is no such one). */
    bool setPathProperty (const std::string& propertySuffix, const std::string& path);

    /** Runs n samples: every audio input k takes left (k even) or right (k odd), outputs 0 and
        1 go to left and right in place. Worker replies are delivered after the run. */
    void process (float* left, float* right, int n) noexcept;

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
    LilvInstance* instance = nullptr;
    std::string problem, pluginName;
};
} // namespace glbench
