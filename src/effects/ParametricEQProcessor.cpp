/*
 * Runs a stereo signal through four shelf filters in series and hands the result to a spectrum
 * analyser. The constructor gives each band its filter design and starting values, and preparation
 * sizes the buffer that limits how long a block the fast route accepts. For each block the bands'
 * controls run first, then processBandsInOnePass tries to do all the filtering in one go; if it
 * declines, each band filters the block itself. The fast route works on the bands' own filter
 * histories, so it holds a copy and puts it back when the output cannot be used.
 */
#include "effects/ParametricEQProcessor.h"

#include "effects/ParaEQControls.h"

#include "realtime/BlockLevels.h"

ParametricEQProcessor::ParametricEQProcessor() : InternalPlugin (stereoInOut())
{
    pluginType = parametricEQType;
    enabledParam.setPlainValue (1.0f);
    // Only the editor's spectrum view reads the analyser.
    fftProcessor.setFedOnlyWhileViewed (true);

    constexpr Dsp::DesignKind kinds[numBands] = {Dsp::DesignKind::LowShelf, Dsp::DesignKind::BandShelf,
                                                 Dsp::DesignKind::BandShelf, Dsp::DesignKind::HighShelf};
    for (int k = 0; k < numBands; ++k)
    {
        auto& band = bands[(size_t)k];
        band.analyseSpectrum = false;
        auto pair = FilterDesignTable::createOrderTwoShelf (kinds[k], bandTransitionSamples);
        // The settings go in while the pair is still held here: installDesign takes it by move, so
        // pair must not be used after that call.
        pair.shadow->setParamByIdent (Dsp::ParamIdent::SampleRate, initialRate);
        pair.shadow->setParamByIdent (Dsp::ParamIdent::Gain, restingGainDb);
        pair.shadow->setParamByIdent (Dsp::ParamIdent::Order, 2.0);
        band.installDesign (std::move (pair));
        band.refreshParameters();
    }

    for (int i = 0; i < numParameters; ++i)
        addParam (new MidiParam ("p" + juce::String (i), juce::NormalisableRange<float> (0.0f, 1.0f)));

    for (int k = 0; k < numBands; ++k)
    {
        auto& band = bands[(size_t)k];
        // Three parameters belong to each band, so band 2 starts at p6. The names come from the
        // band's own controls, which is why the designs are installed before this loop.
        const int i = 3 * k;
        params[i]->setName (band.getControlParameter (0)->getName (64));
        params[i + 1]->setName (band.getControlParameter (1)->getName (64));
        params[i + 1]->setPlainValue (0.0f);
        if (i < band.getNumParams())
        {
            params[i + 2]->setName (band.getControlParameter (2)->getName (64));
            params[i + 2]->setPlainValue (1.0f); // the position of 500 in 0 .. 1
        }
    }

    for (auto& band : bands)
    {
        band.refreshParameters();
        auto* gain = band.getControlParameter (DynFilterProcessor::gainIndex);
        if (gain->getPlainValue() != restingGainDb)
            gain->setPlainValue (restingGainDb);
        band.reset();
    }

    // These positions are only what the host sees; the loop after this one sets the bands' own
    // "Freq". The two differ for the upper bands: p6 reads 0.6 while band 2 starts at 0.5.
    const float mixPositions[numBands] = {0.1f, 0.3f, 0.6f, 0.9f};
    for (int k = 0; k < numBands; ++k)
        params[3 * k]->setPlainValue (mixPositions[k]);
    for (int k = 0; k < numBands; ++k)
        bands[(size_t)k]
            .getControlParameter (DynFilterProcessor::freqIndex)
            ->updateValue (initialFreqPositions[k], true, 0.0);

    initParams();
}

ParametricEQProcessor::~ParametricEQProcessor() = default;

void ParametricEQProcessor::processBlock_internal (juce::AudioBuffer<float>& block,
                                                   juce::MidiBuffer& midi) noexcept
{
    // The bands' frames would only meter and copy the block: their controls' MIDI and
    // automation run here, their filters in one pass where they can.
    for (auto& band : bands)
        band.processMidiAndAutomation (block.getNumSamples(), midi);
    // On false the block is still the unfiltered input, so the bands can start over on it without
    // filtering anything twice.
    if (!processBandsInOnePass (block))
        for (auto& band : bands)
            band.processBlock_internal (block, midi);
    // Comes last so that the analyser gets the output of the bands, whichever route produced it.
    fftProcessor.processBlock_internal (block, midi);
}

bool ParametricEQProcessor::processBandsInOnePass (juce::AudioBuffer<float>& block) noexcept
{
    const int n = block.getNumSamples();
    // A block longer than heldInput could not be put back after a failed run. Before the first
    // preparation heldInput is empty, so every block goes to the bands one by one.
    if (n <= 0 || block.getNumChannels() < 2 || n > heldInput.getNumSamples())
        return false;
    std::array<Dsp::StereoCascadeRun, numBands> runs;
    int count = 0, stages = 0;
    for (auto& band : bands)
        if (auto* design = band.designForBlock())
        {
            // A band with no design for this block takes no slot, so count can be lower than
            // numBands.
            auto& run = runs[(size_t)count++];
            if (!design->getStereoCascadeRun (run))
                return false;
            stages += run.cascade->getNumStages();
        }
    // heldRecords has one entry per stage and channel, 2 * 32 = 64; more stages would be written
    // past its end. This is the last refusal before the block is changed.
    if (stages > maxHeldStages)
        return false;

    float* channels[2] = {block.getWritePointer (0), block.getWritePointer (1)};
    for (int c = 0; c < 2; ++c)
        heldInput.copyFrom (c, 0, channels[c], n);
    // Copies the guards and histories into the held ones, or back.
    const auto holdHistories = [&] (bool restore)
    {
        // Saving and restoring walk runs, channels and stages in the same order from 0, so each
        // value returns to where it came from. With two runs of 1 and 2 stages, the records take
        // slots 0 to 1 and 2 to 5, the guards 0 to 3.
        size_t r = 0, g = 0;
        const auto move = [restore] (auto& live, auto& held)
        {
            if (restore)
                live = held;
            else
                held = live;
        };
        for (int k = 0; k < count; ++k)
            for (int c = 0; c < 2; ++c)
            {
                const auto& run = runs[(size_t)k];
                move (*run.guards[c], heldGuards[g++]);
                for (int i = 0; i < run.cascade->getNumStages(); ++i)
                    move (run.records[c][i], heldRecords[r++]);
            }
    };
    holdHistories (false);

    Dsp::Cascade::processSeriesStereo (runs.data(), count, n, channels[0], channels[1]);

    if (gl::allFinite (channels[0], n) && gl::allFinite (channels[1], n))
        return true;
    // Samples and histories go back together: the bands are about to filter the same input again
    // and must start from the state they had before it.
    holdHistories (true);
    for (int c = 0; c < 2; ++c)
        block.copyFrom (c, 0, heldInput, c, 0, n);
    return false;
}

void ParametricEQProcessor::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead (newPlayHead);
    for (auto& band : bands)
        band.setPlayHead (newPlayHead);
    fftProcessor.setPlayHead (newPlayHead);
}

void ParametricEQProcessor::prepareToPlay_internal (double rate, int maximumBlockSize)
{
    fftProcessor.prepareToPlay (rate, maximumBlockSize);
    heldInput.setSize (2, juce::jmax (1, maximumBlockSize));
    for (auto& band : bands)
        band.prepareToPlay (rate, maximumBlockSize);
    setPlayConfigDetails (2, 2, rate, maximumBlockSize);
}

juce::Component* ParametricEQProcessor::createNativeUI()
{
    return new ParaEQControls (this);
}

juce::Identifier ParametricEQProcessor::bandKey (int band)
{
    return juce::Identifier ("band" + juce::String (band));
}

void ParametricEQProcessor::loadScene (juce::ValueTree tree)
{
    // A band whose child is missing from the scene keeps its present settings.
    for (int k = 0; k < numBands; ++k)
        if (const auto child = tree.getChildWithName (bandKey (k)); child.isValid())
            bands[(size_t)k].restoreFromTree (child);
}

void ParametricEQProcessor::saveScene (juce::ValueTree tree)
{
    for (int k = 0; k < numBands; ++k)
    {
        auto child = tree.getOrCreateChildWithName (bandKey (k), nullptr);
        // The child may be left from an earlier save, so its old sub-trees go first; otherwise
        // they would pile up beside the new ones.
        child.removeAllChildren (nullptr);
        bands[(size_t)k].saveToTree (child);
    }
}
