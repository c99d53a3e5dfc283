/*
 * Chains three compressor stages into a limiter and exposes their main controls as one list of
 * proxy parameters. The constructor registers the proxies in the order that the parameter indexes
 * and the editor rely on, then writes the compressor preset through the stage's own controls,
 * whose values the proxies share. The play head and the preparation call are passed on to each
 * stage. For a block, each stage takes its MIDI and automation first and then works in place on
 * what the stage before it left.
 */
#include "effects/LimiterProcessor.h"

#include "effects/LimiterUI.h"

const std::array<LimiterProcessor::PresetValue, 9> LimiterProcessor::compressorPreset{{
    {CompressorProcessor::attackIndex, 1.0f},
    {CompressorProcessor::thresholdIndex, -15.0f},
    {CompressorProcessor::ratioIndex, 0.6f},
    {CompressorProcessor::releaseIndex, 70.0f},
    {CompressorProcessor::lookaheadIndex, 0.0f},
    {CompressorProcessor::windowIndex, 256.0f},
    {CompressorProcessor::kneeIndex, 0.7f},
    {CompressorProcessor::softClipIndex, 1.0f},
    {CompressorProcessor::autoReleaseIndex, 1.0f},
}};

LimiterProcessor::LimiterProcessor() : InternalPlugin (stereoInOut())
{
    pluginType = limiterType;
    if (enabledParam.getPlainValue() != 1.0f)
        enabledParam.setPlainValue (1.0f);

    // The two proxies keep the stage's ids ("PreGain", "PostGain") as their keys; a proxy
    // alone would take the stage's shown names ("Pre", "Post").
    const auto proxyOf = [this] (int stageIndex)
    {
        auto* source = compressorStage.getControlParameter (stageIndex);
        auto* proxy = addParam (new MidiParam (*source));
        proxy->setId (source->id);
        return proxy;
    };
    auto* pregain = proxyOf (CompressorProcessor::preGainIndex);
    // updateValue takes a position on the control's 0 to 1 scale, as the preset loop's
    // convertTo0to1 shows, so this puts the shared pre-gain at the low end of its range rather
    // than at a plain value of 0.
    pregain->updateValue (0.0f, true, 0.0);
    pregain->setName ("Pregain");

    struct Link
    {
        const char* name;
        CompressorProcessor& stage;
        int stageIndex;
    };
    // Registration order must match ParameterIndex: pregain comes before these twelve links, which
    // take 1 to 12, and Post Gain follows as 13. LimiterUI derives rows and colours from those
    // numbers, so moving or adding an entry means changing the enum and the editor too.
    const Link links[] = {{"Comp Threshold", compressorStage, CompressorProcessor::thresholdIndex},
                          {"Comp Ratio", compressorStage, CompressorProcessor::ratioIndex},
                          {"Comp Attack", compressorStage, CompressorProcessor::attackIndex},
                          {"Comp Release", compressorStage, CompressorProcessor::releaseIndex},
                          {"Exp Threshold", expanderStage, CompressorProcessor::thresholdIndex},
                          {"Exp Ratio", expanderStage, CompressorProcessor::ratioIndex},
                          {"Exp Attack", expanderStage, CompressorProcessor::attackIndex},
                          {"Exp Release", expanderStage, CompressorProcessor::releaseIndex},
                          {"Gate Threshold", gateStage, CompressorProcessor::thresholdIndex},
                          {"Gate Ratio", gateStage, CompressorProcessor::ratioIndex},
                          {"Gate Attack", gateStage, CompressorProcessor::attackIndex},
                          {"Gate Release", gateStage, CompressorProcessor::releaseIndex}};
    for (const auto& l : links)
        addParam (new MidiParam (l.name, *l.stage.getControlParameter (l.stageIndex)));

    proxyOf (CompressorProcessor::postGainIndex)->setName ("Post Gain");

    // Ratio 0.6 and knee 0.7 reach updateValue unconverted, so they act as positions from 0 to 1.
    // The other entries are plain values: a threshold already at -15 is left alone, otherwise
    // convertTo0to1 maps -15 to its position first.
    for (const auto& v : compressorPreset)
    {
        auto* p = compressorStage.getControlParameter (v.stageIndex);
        const bool alwaysWritten =
            v.stageIndex == CompressorProcessor::ratioIndex || v.stageIndex == CompressorProcessor::kneeIndex;
        if (alwaysWritten)
            p->updateValue (v.value, true, 0.0);
        else if (p->getPlainValue() != v.value)
            p->updateValue (p->convertTo0to1 (v.value), true, 0.0);
    }
    expanderStage.dynamicsMode = CompressorProcessor::expanderMode;
    gateStage.dynamicsMode = CompressorProcessor::gateMode;
    // No view shows the stages' detector spectra or level meters.
    for (auto* stage : {&compressorStage, &expanderStage, &gateStage})
    {
        stage->detector.fftProcessor.enabledParam.setPlainValue (0.0f);
        stage->metersShown = false;
    }
    initParams();
}

LimiterProcessor::~LimiterProcessor() = default;

void LimiterProcessor::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead (newPlayHead);
    for (auto* stage : {&compressorStage, &expanderStage, &gateStage})
        stage->setPlayHead (newPlayHead);
}

void LimiterProcessor::prepareToPlay_internal (double rate, int maximumBlockSize)
{
    setPlayConfigDetails (2, 2, rate, maximumBlockSize);
    for (auto* stage : {&compressorStage, &expanderStage, &gateStage})
        stage->prepareToPlay (rate, maximumBlockSize);
}

juce::Component* LimiterProcessor::createNativeUI()
{
    return new LimiterUI (this);
}

void LimiterProcessor::processBlock_internal (juce::AudioBuffer<float>& block,
                                              juce::MidiBuffer& midi) noexcept
{
    // A disabled limiter returns before the loop, so the stages' MIDI and automation are skipped
    // along with the audio.
    const auto* enabled = enabledParam.getParamObject();
    if (enabled == nullptr || enabledParam.getPlainValue() == 0.0f)
        return;
    // The stages' frames would only meter and copy the block; their controls' MIDI and
    // automation still run.
    for (auto* stage : {&compressorStage, &gateStage, &expanderStage})
    {
        // Controls are updated before the audio call, so that this block already runs with the new
        // values.
        stage->processMidiAndAutomation (block.getNumSamples(), midi);
        stage->processBlock_internal (block, midi);
    }
}
