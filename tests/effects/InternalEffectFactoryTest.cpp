/*
 * Checks that the factory builds the listed effect types and returns null for other numbers, then
 * runs the listed effects through a long stress test. The builtTypes table drives both the
 * identity check and the stress test. In the latter, Setting selects which parameters go to an end
 * of their range, and Ringing lists the combinations allowed to keep sounding. Each run feeds
 * noise and then silence to a new instance and judges whether the samples are finite and how loud
 * the output is.
 */
#include <gtest/gtest.h>

#include "support/ProcessorHarness.h"
#include "support/SignalTools.h"

#include <cmath>
#include <string>
#include <vector>

using namespace gltest;

namespace
{
/** The type numbers whose processors exist, with the name each reports. */
struct Built
{
    INTERNAL_PLUGIN_TYPE type;
    const char* name;
};
// A row added here also enters the type into the noise and silence test, with two more runs for
// each of its parameters.
const Built builtTypes[] = {{envelopeFollowerType, "Envelope Follower"},
                            {fftType, "FFT Processor"},
                            {gainType, "Gain"},
                            {multiBandEQType, "Multi Band EQ"},
                            {graphicEQType, "Graphic Equalizer"},
                            {autoFilterType, "AutoFilter"},
                            {delayType, "Delay"},
                            {parametricEQType, "Parametric EQ"},
                            {dynamicFilterType, "Dynamic Filter"},
                            {rodUdiType, "RodUdi"},
                            {flangerType, "Flanger"},
                            {vibratoType, "Vibrato"},
                            {chorusType, "Chorus"},
                            {tremoloType, "Tremolo"},
                            {reverbType, "Reverb"},
                            {ringModType, "RingMod"},
                            {vocoderType, "Vocoder"},
                            {compressorType, "Compressor"},
                            {limiterType, "Limiter"},
                            {radevivType, "Radeviv"},
                            {stutterType, "Stutter"},
                            {glitchType, "Glitch Machine"},
                            {chanceGateType, "Chance Gate"},
                            {multibandCompressorType, "Multiband Compressor"},
                            {overdriveType, "Overdrive 5"},
                            {bitCrusherType, "BitCrusher"},
                            {vaultsongType, "Vaultsong"}};
} // namespace

TEST (InternalEffectFactory, BuiltTypesReportTheirNumberAndName)
{
    // The plain tests have no fixture, so they call this themselves before creating a processor.
    redirectWebService();
    for (const auto& b : builtTypes)
    {
        std::unique_ptr<InternalPlugin> p (InternalPlugin::CreatePluginInstance (b.type));
        ASSERT_NE (p, nullptr) << b.name;
        juce::PluginDescription d;
        p->fillInPluginDescription (d);
        EXPECT_EQ (d.uniqueId, (int)b.type) << b.name;
        EXPECT_EQ (d.name, b.name) << b.name;
        EXPECT_EQ (p->getName(), b.name) << b.name;
        EXPECT_EQ (d.pluginFormatName, "custom") << b.name;
        EXPECT_EQ (d.category, "Native") << b.name;
        EXPECT_EQ (p->getPlayHead(), nullptr) << b.name << ": returned unprepared";
    }
}

TEST (InternalEffectFactory, NumbersWithoutAProcessorGiveNull)
{
    redirectWebService();
    // Includes zero, a negative and a very large number, so the factory has to reject values
    // outside its range as well as gaps between types.
    const int numbers[] = {7, 0, 48, -1, 9, 23, 27, 1000000000};
    for (int n : numbers)
        EXPECT_EQ (InternalPlugin::CreatePluginInstance ((INTERNAL_PLUGIN_TYPE)n), nullptr) << n;
}

TEST (InternalEffectFactory, GainHasOneRegisteredParameter)
{
    redirectWebService();
    std::unique_ptr<InternalPlugin> p (InternalPlugin::CreatePluginInstance (gainType));
    ASSERT_NE (p, nullptr);
    ASSERT_EQ (p->getNumParams(), 1);
    auto* gain = p->getControlParameter (0);
    EXPECT_EQ (gain->getName (100), "Gain");
    EXPECT_EQ (gain->getParameterIndex(), 0);
    // The parameter has to be known to JUCE's own list too, not only to getControlParameter.
    EXPECT_EQ (p->getParameters().size(), 1);
    EXPECT_FLOAT_EQ (gain->getNormalisableRange().start, -100.0f);
    EXPECT_FLOAT_EQ (gain->getNormalisableRange().end, 24.0f);
    EXPECT_FLOAT_EQ (gain->getPlainValue(), 0.0f);
    EXPECT_EQ (p->getTotalNumInputChannels(), 2);
    EXPECT_EQ (p->getTotalNumOutputChannels(), 2);
}

namespace
{
/** A setting of an effect's parameters: the defaults, one parameter (or every one, index
    allParameters) at the top or the bottom of its range. */
struct Setting
{
    // Negative, so neither can be mistaken for a real parameter index, which starts at 0.
    static constexpr int defaults = -2, allParameters = -1;
    int index;
    bool top;

    std::string describe (InternalPlugin& p) const
    {
        // Comes first because top has no meaning for the defaults.
        if (index == defaults)
            return "defaults";
        const auto end = top ? std::string (" at its top") : std::string (" at its bottom");
        if (index == allParameters)
            return "every parameter" + end;
        return "\"" + p.getControlParameter (index)->getName (64).toStdString() + "\"" + end;
    }
};

/** Settings that keep sounding in silence: one parameter (or every one, null) at its top or
    bottom. There the output is only checked to stay finite and below +24 dBFS. */
struct Ringing
{
    INTERNAL_PLUGIN_TYPE type;
    const char* parameter;
    bool top;
    const char* reason;

    // A row applies only to the same end of the range. A null parameter matches only the setting
    // that moves every parameter, and a named one only the setting that moves it alone. The
    // reverb's "Size" row therefore does not excuse the reverb with everything at its top, which
    // still has to die away.
    bool matches (InternalPlugin& p, const Setting& s) const
    {
        if (s.index == Setting::defaults || s.top != top)
            return false;
        if (s.index == Setting::allParameters)
            return parameter == nullptr;
        return parameter != nullptr && p.getControlParameter (s.index)->getName (64) == parameter;
    }
};
// The delay needs three rows, because rows for a single feedback do not cover the run with all
// parameters at their top.
const Ringing ringingByDesign[] = {
    {delayType, "Feedback 1", true, "full feedback repeats the echoes without end"},
    {delayType, "Feedback 2", true, "full feedback repeats the echoes without end"},
    {delayType, nullptr, true, "full feedback repeats the echoes without end"},
    {reverbType, "Size", true, "the largest room's tail outlasts ten seconds"},
    {bitCrusherType, "Noise Mode", false, "its noise generator sounds whatever the input"},
};

// Adds nothing to ProcessorTest; it only gives the test a suite name of its own.
class EffectRobustnessTest : public ProcessorTest
{
};
} // namespace

TEST_F (EffectRobustnessTest, NoiseThenSilenceStaysFiniteAndDiesAway)
{
    // Durations are truncated to whole blocks. At 44100 Hz with blocks of 512, for example, that
    // is 172 blocks of noise, 861 of silence and 86 for the last second.
    const int noiseBlocks = (int)(2.0 * rate) / blockSize;
    const int silentBlocks = (int)(10.0 * rate) / blockSize;
    const int lastSecond = (int)rate / blockSize;
    for (const auto& b : builtTypes)
    {
        std::vector<Setting> settings{
            {Setting::defaults, false}, {Setting::allParameters, true}, {Setting::allParameters, false}};
        {
            // This instance only supplies the parameter count, and the scope destroys it before
            // the runs begin. An effect with one parameter ends up with 3 + 2 = 5 settings.
            std::unique_ptr<InternalPlugin> counted (InternalPlugin::CreatePluginInstance (b.type));
            for (int i = 0; i < counted->getNumParams(); ++i)
                for (bool top : {true, false})
                    settings.push_back ({i, top});
        }
        for (const auto& setting : settings)
        {
            // A new instance for each setting, so no tail or parameter value leaks from one run
            // into the next.
            auto p = prepared (b.type);
            ASSERT_NE (p, nullptr) << b.name;
            // The defaults index, -2, equals no i, so that setting leaves the parameters
            // untouched.
            for (int i = 0; i < p->getNumParams(); ++i)
                if (auto* param = p->getControlParameter (i);
                    param != nullptr && (setting.index == i || setting.index == Setting::allParameters))
                {
                    const auto range = param->getNormalisableRange();
                    param->setPlainValue (setting.top ? range.end : range.start);
                }
            const Ringing* ringing = nullptr;
            for (const auto& r : ringingByDesign)
                if (r.type == b.type && r.matches (*p, setting))
                    ringing = &r;

            clock.setTransport (120.0, 4, 0.0, true);
            // 120 beats per minute are 2 quarter notes per second, hence the factor 2. A block of
            // 512 at 44100 Hz advances the position by about 0.023 quarters.
            const double quartersPerBlock = blockSize * 2.0 / rate;
            juce::MidiBuffer midi;
            bool finite = true;
            float peak = 0.0f, tail = 0.0f;
            for (int k = 0; k < noiseBlocks + silentBlocks; ++k)
            {
                juce::AudioBuffer<float> block (2, blockSize);
                if (k < noiseBlocks)
                    block = makeNoise (2, blockSize, 1000 + k);
                else
                    block.clear();
                p->processBlock (block, midi);
                // Moves the transport on for the next block: block k is processed at k *
                // quartersPerBlock, so tempo-based effects see a steadily running song.
                clock.setTransport (120.0, 4, (k + 1) * quartersPerBlock, true);
                // Tested sample by sample because the peak can hide a NaN: std::max (peak, m)
                // keeps peak when m is NaN, as the comparison is false.
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        finite = finite && std::isfinite (block.getSample (c, i));
                const float m = block.getMagnitude (0, blockSize);
                peak = std::max (peak, m);
                // Only the closing blocks count towards the tail, so an effect has about nine
                // seconds of silence to fade out. With the numbers above, that is from block 1033
                // - 86 = 947 on.
                if (k >= noiseBlocks + silentBlocks - lastSecond)
                    tail = std::max (tail, m);
            }
            const auto what = std::string (b.name) + ", " + setting.describe (*p);
            EXPECT_TRUE (finite) << what;
            // The floor of -400 matters: with JUCE's default of -100 dB, complete silence would
            // give exactly -100 and fail the strict comparison below.
            const float tailDb = juce::Decibels::gainToDecibels (tail, -400.0f);
            // The exempted settings are judged by the peak of the whole run, noise included, since
            // their tail need not fade.
            if (ringing != nullptr)
                EXPECT_LT (juce::Decibels::gainToDecibels (peak, -400.0f), 24.0f)
                    << what << " (rings by design: " << ringing->reason << ")";
            else
                EXPECT_LT (tailDb, -100.0f) << what << ": the last second of silence";
        }
    }
}
