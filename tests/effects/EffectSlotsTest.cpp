/*
 * Loads effects into the slots of a host and checks that each slot holds the expected processor.
 * The first test goes through a whole save and load: it sets one parameter per slot, writes the
 * chain to a tree, loads that into a second host and compares. The second test covers effects that
 * the catalogue does not list, building their descriptions from factory instances, and then
 * round-trips two processors with nested state. Both redirect the web service before creating a
 * processor, and both lend the environment's play head to the shared clock and take it back at the
 * end.
 */
#include <gtest/gtest.h>

#include "effects/AutoFilterProcessor.h"
#include "effects/BitCrusherProcessor.h"
#include "effects/CompressorProcessor.h"
#include "effects/DelayProcessor.h"
#include "effects/DynFilterProcessor.h"
#include "effects/GlitchProcessor.h"
#include "effects/GraphicEQProcessor.h"
#include "effects/LimiterProcessor.h"
#include "effects/MBandCompressorProcessor.h"
#include "effects/MultiBandEQProcessor.h"
#include "effects/OverdriveProcessor.h"
#include "effects/ParametricEQProcessor.h"
#include "effects/RadevivProcessor.h"
#include "effects/RodUdiProcessor.h"
#include "effects/StutterProcessor.h"
#include "effects/ChorusProcessor.h"
#include "effects/FlangerProcessor.h"
#include "effects/ReverbProcessor.h"
#include "effects/RingModProcessor.h"
#include "effects/TremoloProcessor.h"
#include "effects/VibratoProcessor.h"
#include "support/EffectSlotHarness.h"

using namespace gltest;

TEST (EffectSlots, EffectsLoadFromTheCatalogueAndSurviveAChainRoundTrip)
{
    redirectWebService();
    ProcessorEnvironment env;
    env.clock.shared->playHead = &env.playHead;

    struct Case
    {
        int type;
        int parameter;
        float value;
        const char* name;
    };
    // The row number is also the slot number: the types are passed to the host in this order, and
    // both loops below look up slot i for row i. A new effect can go anywhere in the table as long
    // as it has one row.
    const Case cases[] = {
        {multiBandEQType, MultiBandEQProcessor::lowIndex, 12.0f, "Multi Band EQ"},
        {graphicEQType, GraphicEQProcessor::bandIndex + 16, -30.0f, "Graphic Equalizer"},
        {gainType, 0, -9.0f, "Gain"},
        {autoFilterType, AutoFilterProcessor::freqIndex, 1500.0f, "AutoFilter"},
        {rodUdiType, RodUdiProcessor::thresholdIndex, -20.0f, "RodUdi"},
        {delayType, DelayProcessor::lineParameter (1, DelayProcessor::sweepParameter), 700.0f, "Delay"},
        {compressorType, CompressorProcessor::thresholdIndex, -33.0f, "Compressor"},
        {limiterType, LimiterProcessor::gateThresholdIndex, -44.0f, "Limiter"},
        {radevivType, RadevivProcessor::bandIndex + 7, -18.0f, "Radeviv"},
        {stutterType, StutterProcessor::fadeLengthIndex, 30.0f, "Stutter"},
        {glitchType, GlitchProcessor::repeatsIndex, 5.0f, "Glitch Machine"},
        {overdriveType, OverdriveProcessor::distDIndex, 35.0f, "Overdrive 5"},
        {bitCrusherType, BitCrusherProcessor::spreadIndex, 80.0f, "BitCrusher"},
        {flangerType, FlangerProcessor::feedbackIndex, 30.0f, "Flanger"},
        {vibratoType, VibratoProcessor::spreadIndex, 40.0f, "Vibrato"},
        {chorusType, ChorusProcessor::delayIndex, 33.0f, "Chorus"},
        {tremoloType, TremoloProcessor::depthIndex, 70.0f, "Tremolo"},
        {reverbType, ReverbProcessor::dampingIndex, 70.0f, "Reverb"},
        {ringModType, RingModProcessor::chorusDepthIndex, 80.0f, "RingMod"}};
    constexpr int numCases = (int)std::size (cases);

    std::vector<int> types;
    for (const auto& c : cases)
        types.push_back (c.type);
    auto host = hostWithEffects (types);
    // The host may have more slots than there are rows, but fewer would make the lookups below run
    // past the chain.
    ASSERT_GE (host->getNumSlots(), numCases);
    for (int i = 0; i < numCases; ++i)
    {
        auto* p = slotProcessor (*host, i);
        ASSERT_NE (p, nullptr) << cases[i].name;
        EXPECT_EQ (p->getName(), cases[i].name);
        // The value is set before the chain is saved, so it can reach the second host only through
        // the tree.
        p->getControlParameter (cases[i].parameter)->setPlainValue (cases[i].value);
    }

    juce::ValueTree node ("chain");
    host->saveEffectsChain (node);
    // The second host shares nothing with the first but the tree, and it is prepared before the
    // chain is loaded into it.
    EffectsHost fresh;
    fresh.prepareToPlay (rate, blockSize);
    fresh.loadEffectsChain (node);
    for (int i = 0; i < numCases; ++i)
    {
        auto* p = slotProcessor (fresh, i);
        ASSERT_NE (p, nullptr) << cases[i].name;
        // Loading may still be going on after loadEffectsChain returns, so the name and the value
        // are read only once the processor reports that it is done.
        ASSERT_TRUE (waitForLoad (*p)) << cases[i].name;
        EXPECT_EQ (p->getName(), cases[i].name);
        EXPECT_NEAR (p->getControlParameter (cases[i].parameter)->getPlainValue(), cases[i].value, 1e-3f)
            << cases[i].name;
    }
    // The play head belongs to env, which ends with this test; the shared clock must not keep a
    // pointer to it.
    env.clock.shared->playHead = nullptr;
}

TEST (EffectSlots, FactoryOnlyEffectsLoadFromTheirNumbers)
{
    redirectWebService();
    ProcessorEnvironment env;
    env.clock.shared->playHead = &env.playHead;
    struct Case
    {
        int type;
        const char* name;
    };
    const Case cases[] = {{parametricEQType, "Parametric EQ"},
                          {dynamicFilterType, "Dynamic Filter"},
                          {chanceGateType, "Chance Gate"},
                          {multibandCompressorType, "Multiband Compressor"}};
    EffectsHost host;
    host.prepareToPlay (rate, blockSize);
    for (const auto& c : cases)
    {
        // With no catalogue entry there is no ready description to load from, so one is taken from
        // an instance below.
        EXPECT_EQ (catalogueDescription (c.type), nullptr) << c.name << " is not offered";
        // This instance lives for one round of the loop and only fills in the description. The
        // description is then moved into the host, which builds its own processor from it.
        std::unique_ptr<InternalPlugin> made (
            InternalPlugin::CreatePluginInstance ((INTERNAL_PLUGIN_TYPE)c.type));
        auto d = std::make_unique<juce::PluginDescription>();
        made->fillInPluginDescription (*d);
        EXPECT_TRUE (host.loadEffect (std::move (d))) << c.name;
    }
    // Effects take the slots in the order in which they were loaded, starting at slot 0, so the
    // row number finds the processor again.
    for (int i = 0; i < (int)std::size (cases); ++i)
    {
        auto* p = slotProcessor (host, i);
        ASSERT_NE (p, nullptr) << cases[i].name;
        EXPECT_EQ (p->getName(), cases[i].name);
    }

    DynFilterProcessor dyn;
    // Installing a design is separate from setting a parameter, so this checks that the choice of
    // family is part of the saved state.
    ASSERT_TRUE (dyn.installDesign (3, 2));
    auto dynBack = roundTrip (dyn);
    ASSERT_NE (dynBack, nullptr);
    EXPECT_EQ (dynBack->getDesignFamily(), 3);
    ParametricEQProcessor eq;
    // The gain belongs to a band processor inside the equalizer, not to the equalizer's own
    // parameters; it comes back only if the bands' states are saved with their parent.
    eq.bands[3].getControlParameter (DynFilterProcessor::gainIndex)->setPlainValue (-4.0f);
    auto eqBack = roundTrip (eq);
    ASSERT_NE (eqBack, nullptr);
    EXPECT_NEAR (eqBack->bands[3].getControlParameter (DynFilterProcessor::gainIndex)->getPlainValue(), -4.0f,
                 1e-4f);
    // Cleared for the same reason as in the test above: env is about to be destroyed.
    env.clock.shared->playHead = nullptr;
}
