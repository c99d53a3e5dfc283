/*
 * Tests the vocoder from its parameter table down to single band filters. Most tests build a
 * processor with makeVocoder(), run blocks through it and then read the band layout, the band
 * levels or the carriers' own output buffers. Since the vocoded signal is added to the input,
 * several of them subtract the input from the output to see what was added. Timing matters
 * throughout: band settings take effect at a block start, carrier pitches at a preparation, and a
 * new analyser size after the message loop has run. The last test leaves the processor out and
 * compares grouped with single filtering.
 */
#include <gtest/gtest.h>

#include "effects/Vocoder.h"
#include "support/AllocationGuard.h"
#include "support/EffectSlotHarness.h"
#include "support/SignalTools.h"

#include <cmath>
#include <complex>
#include <limits>

using namespace gltest;
using V = Vocoder;

namespace
{
class VocoderTest : public ProcessorTest
{
protected:
    /** A vocoder with "Bands" and "Low Note" set before its preparation. */
    std::unique_ptr<Vocoder> makeVocoder (float bandCount = 80.0f, float lowNote = 40.0f)
    {
        auto v = std::make_unique<Vocoder>();
        // Both values go in ahead of prepare(), because the carriers take their pitch from "Low
        // Note" there and not while blocks run.
        setPlain (*v, V::bandsIndex, bandCount);
        setPlain (*v, V::lowNoteIndex, lowNote);
        prepare (*v);
        return v;
    }

    static void run (Vocoder& v, juce::AudioBuffer<float>& b)
    {
        // The block is processed in place, so callers that need the input again pass a copy.
        juce::MidiBuffer midi;
        v.processBlock (b, midi);
    }

    /** |H| of a band's filter at frequency. */
    static double magnitudeAt (const VocoderBand::Coefficients& k, double frequency)
    {
        // z stands for a delay of one sample at this frequency, a point on the unit circle. The
        // first three coefficients form the numerator and the last two the denominator, whose
        // leading 1 is not stored.
        const auto z = std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency / rate);
        return std::abs ((k[0] + k[1] * z + k[2] * z * z) / (1.0 + k[3] * z + k[4] * z * z));
    }

    // Equal temperament around note 69 at 440 Hz: note 57 is an octave lower and gives 440 *
    // 2^(-12/12) = 220 Hz.
    static double noteHz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }
};
} // namespace

TEST_F (VocoderTest, ParametersAndCarriers)
{
    auto v = makeVocoder();
    EXPECT_EQ (v->getName(), "Vocoder");
    EXPECT_EQ (v->pluginType, vocoderType);
    EXPECT_EQ (v->enabledParam.getPlainValue(), 0.0f);
    // Mix plus the six parameters in the table below. The count must hold before the table indexes
    // into them.
    ASSERT_EQ (v->getNumParams(), 7);
    EXPECT_EQ (v->getControlParameter (V::mixIndex)->getParamObject(), v->mixParam.getParamObject());
    struct Case
    {
        int index;
        const char* name;
        const char* units;
        float minimum, maximum, value;
    };
    const Case cases[] = {{V::bandsIndex, "Bands", "", 10.0f, 100.0f, 80.0f},
                          {V::qPrecisionIndex, "Q Precision", "", 0.0f, 100.0f, 50.0f},
                          {V::sibilanceIndex, "Sibilance", "dB", -120.0f, 0.0f, 0.0f},
                          {V::lowNoteIndex, "Low Note", "", 0.0f, 60.0f, 40.0f},
                          {V::slurIndex, "Slur", "%", 0.0f, 100.0f, 20.0f},
                          {V::fftResIndex, "FFT Res", "", 1000.0f, 12000.0f, 10000.0f}};
    for (const auto& c : cases)
    {
        auto* p = v->getControlParameter (c.index);
        EXPECT_EQ (p->getName (64), c.name);
        EXPECT_EQ (p->getUnits(), c.units) << c.name;
        EXPECT_FLOAT_EQ (p->getNormalisableRange().start, c.minimum) << c.name;
        EXPECT_FLOAT_EQ (p->getNormalisableRange().end, c.maximum) << c.name;
        EXPECT_FLOAT_EQ (p->getPlainValue(), c.value) << c.name;
    }
    // The fraction is cut off, not rounded: rounding would turn 33.7 into 34.
    setPlain (*v, V::bandsIndex, 33.7f);
    EXPECT_FLOAT_EQ (plain (*v, V::bandsIndex), 33.0f) << "whole numbers only";

    const int waves[] = {WaveGenerator::sine, WaveGenerator::sawDown, WaveGenerator::sawDown};
    ASSERT_EQ (v->carriers.size(), 3);
    for (int k = 0; k < 3; ++k)
    {
        const auto& wg = v->carriers[k]->waveGenerator;
        EXPECT_EQ (wg.waveType, waves[k]) << k;
        EXPECT_DOUBLE_EQ (wg.skew, 0.25) << k;
        EXPECT_TRUE (wg.stereo) << k;
        auto* freq = v->carriers[k]->getControlParameter (WaveGenProcessor::freqIndex);
        EXPECT_EQ (freq->getUnits(), "semis") << k;
        EXPECT_FLOAT_EQ (freq->getNormalisableRange().end, 127.0f) << k;
        // The lowest carrier sits twelve semitones above "Low Note" and the others an octave
        // apart: 40 + 12 = 52, then 64 and 76.
        EXPECT_FLOAT_EQ (freq->getPlainValue(), 52.0f + 12.0f * k) << k;
    }
}

TEST_F (VocoderTest, BandLayout)
{
    struct Case
    {
        float bands, lowNote;
        int spacing;
        int lastNote;
        const char* name;
    };
    // The last note is the low note plus (bands - 1) * spacing: 40 + 79 * 1 = 119, 40 + 9 * 3 =
    // 67, 0 + 9 * 7 = 63 and 60 + 99 * 1 = 159.
    const Case cases[] = {{80.0f, 40.0f, 1, 119, "defaults"},
                          {10.0f, 40.0f, 3, 67, "10 bands from note 40"},
                          {10.0f, 0.0f, 7, 63, "10 bands from note 0"},
                          {100.0f, 60.0f, 1, 159, "100 bands from note 60"}};
    for (const auto& c : cases)
    {
        auto v = makeVocoder (c.bands, c.lowNote);
        ASSERT_EQ (v->getLaidOutBandCount(), (int)c.bands) << c.name;
        EXPECT_EQ (v->getBandSpacing(), c.spacing) << c.name;
        EXPECT_EQ (v->getBand (0).note, (int)c.lowNote) << c.name;
        EXPECT_EQ (v->getBand ((int)c.bands - 1).note, c.lastNote) << c.name;
        for (int i = 0; i < (int)c.bands; ++i)
        {
            const auto& band = v->getBand (i);
            // Frequencies are capped at 19 kHz, while the note keeps counting up, so in the
            // highest layout several bands share one frequency.
            const double expected = juce::jmin (noteHz (band.note), 19000.0);
            ASSERT_NEAR (band.frequency, expected, expected * 1e-6) << c.name << ", band " << i;
            // The filter peaks at +60 dB at its frequency, within 1 % (below 60 Hz the
            // single-precision coefficients blur the narrow peak).
            if (band.frequency > 60.0f)
            {
                // A gain of +60 dB is a factor of 10^(60/20) = 1000, and 1 % of that is the
                // tolerance of 10.
                ASSERT_NEAR (magnitudeAt (band.coefficients, band.frequency), 1000.0, 10.0)
                    << c.name << ", band " << i;
            }
        }
    }

    // 100 bands from note 60: notes 135 and 136 are held at 19 kHz, notes from 137 up lie
    // above half the rate and get no response.
    auto v = makeVocoder (100.0f, 60.0f);
    EXPECT_FLOAT_EQ (v->getBand (75).frequency, 19000.0f);
    EXPECT_FLOAT_EQ (v->getBand (76).frequency, 19000.0f);
    EXPECT_LT (v->getBand (74).frequency, 19000.0f);
    auto noise = makeNoise (2, blockSize, 4, 0.5f);
    run (*v, noise);
    for (int i = 0; i < 100; ++i)
    {
        // Note 137 would be about 22350 Hz, above 22050, while note 136 would be about 21096 Hz.
        // The stored frequency cannot tell them apart, as both read 19000, so the note decides. A
        // level below -1e6 marks a band without a response; the noise gives the other bands an
        // ordinary level.
        const bool aboveNyquist = v->getBand (i).note >= 137;
        EXPECT_EQ (v->getBand (i).modulatorLevel.load() < -1e6f, aboveNyquist)
            << "note " << v->getBand (i).note;
    }
}

TEST_F (VocoderTest, ALowNoteChangeMovesTheBandsAtOnceAndTheCarriersAtTheNextPreparation)
{
    auto v = makeVocoder();
    setPlain (*v, V::lowNoteIndex, 50.0f);
    auto b = makeNoise (2, blockSize, 6, 0.2f);
    run (*v, b);
    EXPECT_EQ (v->getBand (0).note, 50);
    // The block has moved the bands to note 50, yet the carrier still plays 40 + 12 until
    // prepare() runs again.
    EXPECT_FLOAT_EQ (plain (*v->carriers[0], WaveGenProcessor::freqIndex), 52.0f);
    prepare (*v);
    EXPECT_FLOAT_EQ (plain (*v->carriers[0], WaveGenProcessor::freqIndex), 62.0f);
    // The third carrier is 12 + 24 semitones above "Low Note": 50 + 36 = 86.
    EXPECT_FLOAT_EQ (plain (*v->carriers[2], WaveGenProcessor::freqIndex), 86.0f);

    setPlain (*v, V::lowNoteIndex, 60.0f);
    prepare (*v);
    EXPECT_FLOAT_EQ (plain (*v->carriers[1], WaveGenProcessor::freqIndex), 84.0f);
    EXPECT_FLOAT_EQ (plain (*v->carriers[2], WaveGenProcessor::freqIndex), 96.0f) << "two octaves up";

    // Only a carrier that would reach Nyquist is lowered: 2093 Hz is above half of 4000 Hz.
    v->prepareToPlay (4000.0, blockSize);
    // Note 84 is about 1047 Hz and fits under 2000 Hz, so it stays. Note 96 goes down by a single
    // semitone to 95, about 1976 Hz, and not by a whole octave.
    EXPECT_FLOAT_EQ (plain (*v->carriers[1], WaveGenProcessor::freqIndex), 84.0f);
    EXPECT_FLOAT_EQ (plain (*v->carriers[2], WaveGenProcessor::freqIndex), 95.0f) << "below 2000 Hz";
}

TEST_F (VocoderTest, SibilanceAddsTheHighPassedInputMatchedToTheInputLevel)
{
    struct Case
    {
        float sibilanceDb;
        double addedShare; // RMS of output minus input, over the input's RMS
        const char* name;
    };
    const Case cases[] = {{-120.0f, 0.0, "-120 dB: nothing"},
                          {-100.0f, 0.0, "-100 dB: nothing"},
                          {0.0f, 1.0, "0 dB: as loud as the input"}};
    // At 20 kHz the tone lies far up in the range that a high-pass lets through, so the added part
    // can reach the full input level.
    const auto tone = makeSine (2, 24 * blockSize, 20000.0, rate, 0.3f);
    for (const auto& c : cases)
    {
        auto v = makeVocoder();
        for (auto* carrier : v->carriers) // the bands then add nothing
            setPlain (*carrier, WaveGenProcessor::ampIndex, 0.0f);
        setPlain (*v, V::sibilanceIndex, c.sibilanceDb);
        auto out = processInBlocks (*v, tone);
        // Adding the tone with a gain of -1 leaves just what the vocoder put on top of its input.
        // The left channel is enough for the comparison.
        out.addFrom (0, 0, tone, 0, 0, tone.getNumSamples(), -1.0f);
        // Measuring the last 4 of 24 blocks gives the level matching 20 blocks to settle; the
        // start would blur the ratio.
        const int last = tone.getNumSamples() - 4 * blockSize;
        const double added = rms (out.getReadPointer (0, last), 4 * blockSize);
        EXPECT_NEAR (added / rms (tone.getReadPointer (0, last), 4 * blockSize), c.addedShare, 0.05)
            << c.name;
    }
}

TEST_F (VocoderTest, CarriersRunOctavesAboveTheNoteTwelveAboveLowNote)
{
    struct Case
    {
        float lowNote;
        int notes[3];
    };
    const Case cases[] = {{40.0f, {52, 64, 76}}, {53.0f, {65, 77, 89}}, {60.0f, {72, 84, 96}}};
    for (const auto& c : cases)
    {
        auto v = makeVocoder (10.0f, c.lowNote);
        constexpr int blocks = 32;
        // One channel per carrier. The blocks are joined into one run of 32, because a single
        // block is too short to tell pitches apart to 1 % at the low notes.
        juce::AudioBuffer<float> carriers (3, blocks * blockSize);
        auto b = makeNoise (2, blockSize, 1, 0.1f);
        for (int i = 0; i < blocks; ++i)
        {
            // A fresh copy goes in each time, since run() overwrites its buffer and the next round
            // needs the same noise again.
            auto block = b;
            run (*v, block);
            for (int k = 0; k < 3; ++k)
                carriers.copyFrom (k, i * blockSize, v->carriers[k]->outputBuffer, 0, 0, blockSize);
        }
        // Neighbouring semitones are about 6 % apart, so a tolerance of 1 % catches a carrier that
        // is off by even one note.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR (peakFrequency (carriers.getReadPointer (k), carriers.getNumSamples(), rate),
                         noteHz (c.notes[k]), noteHz (c.notes[k]) * 0.01)
                << "Low Note " << c.lowNote << ", carrier " << k;
    }
}

TEST_F (VocoderTest, QPrecisionSetsTheBandQuality)
{
    struct Case
    {
        float qPrecision, quality;
    };
    // Quality rises linearly from 0.1 to 11 over the parameter's range: at 50 it is 0.1 + 0.5 *
    // 10.9 = 5.55.
    const Case cases[] = {{0.0f, 0.1f}, {50.0f, 5.55f}, {100.0f, 11.0f}};
    for (const auto& c : cases)
    {
        auto v = makeVocoder();
        setPlain (*v, V::qPrecisionIndex, c.qPrecision);
        auto silence = constantBuffer (2, blockSize, 0.0f);
        run (*v, silence); // the new layout is taken at the block start
        EXPECT_NEAR (V::qualityFor (c.qPrecision / 100.0f), c.quality, 1e-5f);
        const auto& band = v->getBand (20);
        // The expected filter is worked out from the band's own frequency and the table's quality,
        // with the peak gain of 1000. A layout that kept the old quality would show up in the
        // coefficients for 0 and 100, as 50 is the default.
        const auto expected = VocoderBand::peakCoefficients (band.frequency, c.quality, 1000.0, (float)rate);
        for (size_t k = 0; k < 5; ++k)
            EXPECT_NEAR (band.coefficients[k], expected[k], 1e-7)
                << "Q Precision " << c.qPrecision << ", " << k;
    }
}

TEST_F (VocoderTest, SilenceAddsNothingAndTheBandsFadeOut)
{
    auto v = makeVocoder();
    // Slur lengthens the release, from 100 ms at 0 % to 1000 ms at 100 %. The shortest one lets
    // the bands close within the silent blocks below.
    setPlain (*v, V::slurIndex, 0.0f);
    processInBlocks (*v, makeSine (2, 40 * blockSize, 220.0, rate, 0.5f));
    // Band 17 is note 40 + 17 = 57, which is 220 Hz. Without this check the test would also pass
    // if no band had ever opened.
    EXPECT_GT (v->getBand (17).gain, 0.0f) << "the tone opened its band";
    for (int i = 0; i < 40; ++i)
    {
        auto b = constantBuffer (2, blockSize, 0.0f);
        run (*v, b);
        // The first 36 silent blocks may still carry the fading tail. From then on the output has
        // to be exactly zero, not merely small.
        if (i >= 36)
        {
            EXPECT_EQ (maxAbs (b), 0.0f) << "block " << i;
        }
    }
    for (int i = 0; i < 80; ++i)
        EXPECT_LT (v->getBand (i).gain, 1e-6f) << "band " << i;
}

TEST_F (VocoderTest, ASineRaisesItsBandAboveItsNeighbours)
{
    struct Case
    {
        int note;
    };
    for (const auto& c : {Case{57}, Case{69}, Case{81}})
    {
        auto v = makeVocoder();
        // With the defaults the bands start at note 40 and are one semitone apart, so notes 57, 69
        // and 81 fall on bands 17, 29 and 41.
        const int band = c.note - 40;
        constexpr int blocks = 40;
        const auto tone = makeSine (2, blocks * blockSize, noteHz (c.note), rate, 0.5f);
        auto out = processInBlocks (*v, tone);
        const float level = v->getBand (band).modulatorLevel;
        EXPECT_GT (level, v->getBand (band - 1).modulatorLevel.load() + 0.1f) << "note " << c.note;
        EXPECT_GT (level, v->getBand (band + 1).modulatorLevel.load() + 0.1f) << "note " << c.note;
        // The input itself would pass any loudness check, so it is taken out first. The last block
        // is measured, when the followers have had 39 blocks to open.
        out.addFrom (0, 0, tone, 0, 0, out.getNumSamples(), -1.0f);
        const double added = rms (out.getReadPointer (0, (blocks - 1) * blockSize), blockSize);
        EXPECT_TRUE (std::isfinite (added)) << "note " << c.note;
        EXPECT_GT (added, 0.01) << "note " << c.note << ": the vocoded signal is added to the input";
    }
}

TEST_F (VocoderTest, ScenesReimposeTheFixedRangesAndCarryTheCarriers)
{
    auto v = makeVocoder();
    // The ranges and the skew are altered on purpose, so that loading has something to undo.
    v->getControlParameter (V::bandsIndex)->setRange (20.0f, 50.0f);
    v->getControlParameter (V::fftResIndex)->setRange (2000.0f, 3000.0f);
    v->getControlParameter (V::sibilanceIndex)->getParamObject()->getActiveSet().currentRange.skew = 1.0f;
    // An empty scene stores no ranges at all, so the values checked below must come from the
    // vocoder itself.
    v->loadScene (juce::ValueTree ("scene"));
    struct Case
    {
        int index;
        float minimum, maximum;
    };
    for (const auto& c : {Case{V::bandsIndex, 10.0f, 100.0f}, Case{V::sibilanceIndex, -120.0f, 0.0f},
                          Case{V::fftResIndex, 1000.0f, 12000.0f}})
    {
        const auto& range = v->getControlParameter (c.index)->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, c.minimum) << c.index;
        EXPECT_FLOAT_EQ (range.end, c.maximum) << c.index;
    }
    // Start and end alone would miss a lost skew: it was set to 1 above and has to be 3 again.
    EXPECT_FLOAT_EQ (v->getControlParameter (V::sibilanceIndex)->getNormalisableRange().skew, 3.0f);

    v->carriers[1]->waveGenerator.setWaveType (WaveGenerator::triangle);
    setPlain (*v->carriers[2], WaveGenProcessor::ampIndex, 40.0f);
    setPlain (*v, V::qPrecisionIndex, 70.0f);
    juce::ValueTree scene ("scene");
    v->saveScene (scene);
    // Each carrier is saved in a child of its own, numbered from 0, which keeps the three apart on
    // loading.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (scene.getChildWithName ("wave" + juce::String (i)).isValid()) << i;

    // A new processor starts with a sawtooth on carrier 1, so finding a triangle there proves that
    // the value came through the scene. Carrier 0 was left alone and must still be a sine.
    auto fresh = roundTrip (*v);
    ASSERT_NE (fresh, nullptr);
    EXPECT_EQ (fresh->carriers[1]->waveGenerator.waveType, (int)WaveGenerator::triangle);
    EXPECT_EQ (fresh->carriers[0]->waveGenerator.waveType, (int)WaveGenerator::sine);
    EXPECT_NEAR (plain (*fresh->carriers[2], WaveGenProcessor::ampIndex), 40.0f, 1e-3f);
    EXPECT_NEAR (plain (*fresh, V::qPrecisionIndex), 70.0f, 1e-3f);
}

TEST_F (VocoderTest, LoadsIntoASlotFromADescriptionMadeFromItsNumber)
{
    clock.shared->playHead = &playHead;
    EXPECT_EQ (catalogueDescription (vocoderType), nullptr) << "built by the factory only";
    std::unique_ptr<InternalPlugin> made (InternalPlugin::CreatePluginInstance (vocoderType));
    ASSERT_NE (made, nullptr);
    auto d = std::make_unique<juce::PluginDescription>();
    // The catalogue has no entry to copy, so an instance describes itself. Its uniqueId equals the
    // type number, and that is what the description brings to the slot.
    made->fillInPluginDescription (*d);
    EXPECT_EQ (d->uniqueId, (int)vocoderType);
    EffectsHost host;
    host.prepareToPlay (rate, blockSize);
    // The description is moved into the host, so d is empty from here on and must not be read
    // again.
    ASSERT_TRUE (host.loadEffect (std::move (d)));
    auto* p = slotProcessor (host, 0);
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getName(), "Vocoder");
    clock.shared->playHead = nullptr;
}

TEST_F (VocoderTest, BlocksAllocateNothingWhileControllersChangeBandsResolutionAndSlur)
{
    auto v = makeVocoder();
    auto* bands = v->getControlParameter (V::bandsIndex);
    auto* resolution = v->getControlParameter (V::fftResIndex);
    auto* slur = v->getControlParameter (V::slurIndex);
    learnController (*v, *bands, 41);
    learnController (*v, *resolution, 42);
    learnController (*v, *slur, 43);
    juce::MidiBuffer midi;
    // The MIDI buffer gets its room here, before the guard exists. Otherwise adding events inside
    // the loop could allocate and be counted against the vocoder.
    midi.ensureSize (1024);
    auto b = makeNoise (2, blockSize, 9, 0.5f);
    onAudioThread (
        [&]
        {
            AllocationGuard guard;
            for (int i = 0; i < 8; ++i)
            {
                midi.clear();
                // Controller value 0 sends "Bands" and "FFT Res" to their minimum, 10 and 1000,
                // and 127 sends "Slur" to its maximum. The new band count therefore has to be laid
                // out while the guard is active.
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 41, 0), 10);
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 42, 0), 20);
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 43, 127), 30);
                v->processBlock (b, midi);
            }
        });
    EXPECT_EQ (v->getLaidOutBandCount(), 10) << "the layout followed the controller";
    EXPECT_FLOAT_EQ (plain (v->envFollower, EnvFollowerProcessor::releaseIndex), 1000.0f)
        << "full Slur: release 100 + 900 ms";
    EXPECT_TRUE (std::isfinite (maxAbs (b)));

    // The analyser's size is not changed inside the guarded blocks. First the parameter has to
    // arrive near 1000, then the message loop gets a little more time, and after one further block
    // the size is checked.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return resolution->getPlainValue() < 1001.0f; }));
    runMessageLoop (50);
    auto next = makeNoise (2, blockSize, 10, 0.5f);
    run (*v, next);
    EXPECT_EQ (v->analyser.getFftSize(), 1000) << "the message thread gave the analyser the new size";
}

TEST_F (VocoderTest, StoredValuesOutsideTheRangesAreLimitedAndNotNumbersCountAsDefaults)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        int index;
        float stored;
        int bands, lowNote;
        const char* name;
    };
    // Infinite-looking values end at the limit they passed: 1e30 bands become 100 and a low note
    // of -1e30 becomes 0. NaN has no nearest limit and falls back to the default, 80 or 40. The
    // remaining rows check that a bad value elsewhere leaves the layout alone.
    const Case cases[] = {{V::bandsIndex, nan, 80, 40, "Bands NaN"},
                          {V::bandsIndex, 1e30f, 100, 40, "Bands 1e30"},
                          {V::qPrecisionIndex, nan, 80, 40, "Q Precision NaN"},
                          {V::sibilanceIndex, nan, 80, 40, "Sibilance NaN"},
                          {V::lowNoteIndex, nan, 80, 40, "Low Note NaN"},
                          {V::lowNoteIndex, -1e30f, 80, 0, "Low Note -1e30"},
                          {V::slurIndex, nan, 80, 40, "Slur NaN"},
                          {V::fftResIndex, 1e30f, 80, 40, "FFT Res 1e30"}};
    const auto tone = makeSine (2, 8 * blockSize, 330.0, rate, 0.5f);
    for (const auto& c : cases)
    {
        auto v = makeVocoder();
        // storeValue() puts the raw number into the parameter object, so the vocoder itself has to
        // cope with it when it reads the value.
        v->getControlParameter (c.index)->getParamObject()->storeValue (c.stored);
        v->parameterValueChanged (c.index, 0.0f); // as the host notification would
        prepare (*v);                             // lays the bands out from the stored values
        const auto out = processInBlocks (*v, tone);
        EXPECT_TRUE (std::isfinite (maxAbs (out))) << c.name;
        EXPECT_GT (maxAbs (out), 0.1f) << c.name;
        EXPECT_EQ (v->getLaidOutBandCount(), c.bands) << c.name;
        EXPECT_EQ (v->getBand (0).note, c.lowNote) << c.name;
        // A size taken straight from 1e30 could not be allocated, so this bound matters most for
        // the last row.
        EXPECT_LE (v->analyser.getFftSize(), 16000) << c.name;
    }
}

// Eight bands side by side give each band's own samples, power sums and end state, bit for
// bit, at lengths that leave no, some and only single samples after the groups of four.
TEST (VocoderBandTest, BandsSideBySideGiveEachBandsOwnFilter)
{
    constexpr int together = VocoderBand::bandsAtOnce;
    for (const int n : {1, 3, 4, 7, 512})
    {
        // Two equal sets of bands are needed because filtering changes a band's state; one set
        // could not be run twice from the same start.
        VocoderBand alone[together], grouped[together];
        VocoderBand* group[together];
        for (int b = 0; b < together; ++b)
        {
            // Every band gets its own frequency and quality, from 80 Hz and 0.5 up to about 2150
            // Hz and 7.5, so results that land in the wrong band cannot match.
            const auto c =
                VocoderBand::peakCoefficients (80.0 * std::pow (1.6, b), 0.5 + b, 1000.0, 44100.0f);
            for (auto* band : {&alone[b], &grouped[b]})
            {
                band->setCoefficients (c);
                // Start states differ by band and by channel. A grouped run that began from zero,
                // or mixed up two bands' states, would differ from the first samples on.
                band->state[0][0] = 0.01 * b;
                band->state[1][1] = -0.02 * b;
            }
            group[b] = &grouped[b];
        }
        const auto carrier = makeNoise (2, n, n, 0.7f);
        const float* const input[2] = {carrier.getReadPointer (0), carrier.getReadPointer (1)};
        // The grouped output holds two channels per band, left then right: band 3 writes to
        // channels 6 and 7, which is the 2 * b + c used below.
        juce::AudioBuffer<float> expected (2, n), got (2 * together, n);
        VocoderBand::PowerSums groupedSums[together][2];
        VocoderBand::filterBands (group, input, got.getArrayOfWritePointers(), n, groupedSums);
        for (int b = 0; b < together; ++b)
        {
            VocoderBand::PowerSums sums[2];
            float* const output[2] = {expected.getWritePointer (0), expected.getWritePointer (1)};
            alone[b].filter (input, output, n, sums);
            for (int c = 0; c < 2; ++c)
            {
                // Exact equality is intended here: the grouped path has to round as the single one
                // does, and a tolerance would hide a change in the order of operations.
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (got.getSample (2 * b + c, i), expected.getSample (c, i))
                        << n << " samples, band " << b << ", channel " << c << ", sample " << i;
                EXPECT_EQ (groupedSums[b][c].plain, sums[c].plain) << n << " samples, band " << b;
                EXPECT_EQ (groupedSums[b][c].linear, sums[c].linear) << n << " samples, band " << b;
                EXPECT_EQ (groupedSums[b][c].square, sums[c].square) << n << " samples, band " << b;
                // The end state is compared as well, because the next block starts from it; an
                // error there would be heard one block later.
                EXPECT_EQ (grouped[b].state[c][0], alone[b].state[c][0]) << n << " samples, band " << b;
                EXPECT_EQ (grouped[b].state[c][1], alone[b].state[c][1]) << n << " samples, band " << b;
            }
        }
    }
}
