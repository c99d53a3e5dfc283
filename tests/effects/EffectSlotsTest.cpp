#include <gtest/gtest.h>

#include "effects/GraphicEQProcessor.h"
#include "effects/MultiBandEQProcessor.h"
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
    const Case cases[] = {{multiBandEQType, MultiBandEQProcessor::lowIndex, 12.0f, "Multi Band EQ"},
                          {graphicEQType, GraphicEQProcessor::bandIndex + 16, -30.0f, "Graphic Equalizer"},
                          {gainType, 0, -9.0f, "Gain"}};

    auto host = hostWithEffects ({multiBandEQType, graphicEQType, gainType});
    ASSERT_GE (host->getNumSlots(), 3);
    for (int i = 0; i < 3; ++i)
    {
        auto* p = slotProcessor (*host, i);
        ASSERT_NE (p, nullptr) << cases[i].name;
        EXPECT_EQ (p->getName(), cases[i].name);
        p->getControlParameter (cases[i].parameter)->setPlainValue (cases[i].value);
    }

    juce::ValueTree node ("chain");
    host->saveEffectsChain (node);
    EffectsHost fresh;
    fresh.prepareToPlay (rate, blockSize);
    fresh.loadEffectsChain (node);
    for (int i = 0; i < 3; ++i)
    {
        auto* p = slotProcessor (fresh, i);
        ASSERT_NE (p, nullptr) << cases[i].name;
        ASSERT_TRUE (waitForLoad (*p)) << cases[i].name;
        EXPECT_EQ (p->getName(), cases[i].name);
        EXPECT_NEAR (p->getControlParameter (cases[i].parameter)->getPlainValue(), cases[i].value, 1e-3f)
            << cases[i].name;
    }
    env.clock.shared->playHead = nullptr;
}
