#include <gtest/gtest.h>

#include "support/ProcessorHarness.h"

using namespace gltest;

namespace
{
/** The type numbers whose processors exist, with the name each reports. */
struct Built
{
    INTERNAL_PLUGIN_TYPE type;
    const char* name;
};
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
    EXPECT_EQ (p->getParameters().size(), 1);
    EXPECT_FLOAT_EQ (gain->getNormalisableRange().start, -100.0f);
    EXPECT_FLOAT_EQ (gain->getNormalisableRange().end, 24.0f);
    EXPECT_FLOAT_EQ (gain->getPlainValue(), 0.0f);
    EXPECT_EQ (p->getTotalNumInputChannels(), 2);
    EXPECT_EQ (p->getTotalNumOutputChannels(), 2);
}
