/*
 * Checks a reverb processor by feeding it known blocks and reading samples, flags, parameters and
 * files back. The fixture supplies a server with canned replies and a temporary folder; writeIR
 * makes one-tap impulse responses whose sign shows in the output, and reverbWith turns one into a
 * prepared processor that is past its first block. The audio tests then push impulses, constants
 * or noise through processBlock, while the scene and state tests run the message loop until the
 * loader is idle before they read the final result. An IR and the warm-up block must both come
 * before a measured level means anything.
 */
#include <gtest/gtest.h>

#include "effects/VaultsongProcessor.h"
#include "globals/globals.h"
#include "support/AudioFiles.h"
#include "support/MessageRecorder.h"
#include "support/EffectSlotHarness.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

using namespace gltest;

namespace
{
class VaultsongTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes up first and, in TearDown, comes down last, so that what it
        // provides is there for the whole of this class's own work.
        ProcessorTest::SetUp();
        server.reply ("/presets/download_preset/", Reply (404, "")); // no "Quarry Tunnel" preset
        // The random suffix keeps two runs on one machine from writing into, and deleting, the
        // same folder.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("vaultsong-" + juce::String::toHexString (juce::Random().nextInt64()));
        folder.createDirectory();
        unitIR = writeIR ("unit.wav", 1.0f);
    }

    void TearDown() override
    {
        folder.deleteRecursively();
        // Preset IRs live in a folder of the processor's own, so deleting the test folder does not
        // reach them. A file left here would be found by a later scene load as its fall-back.
        VaultsongProcessor::irFolder().deleteRecursively();
        ProcessorTest::TearDown();
    }

    /** A one-tap IR of the given sign, 16 samples long. */
    juce::File writeIR (const juce::String& name, float tap, const juce::File& in = {})
    {
        // Convolving with a single tap at sample 0 copies the input scaled by that tap: 1.0 passes
        // it on, -1.0 inverts it. The sign of an output sample therefore tells which of two IRs is
        // sounding.
        juce::AudioBuffer<float> ir (1, 16);
        ir.clear();
        ir.setSample (0, 0, tap);
        // An empty in stands for the test folder. The check below is an EXPECT because a fatal
        // gtest assertion returns without a value, which does not compile in a function that
        // returns a File.
        const auto f = (in == juce::File() ? folder : in).getChildFile (name);
        EXPECT_TRUE (writeWav (f, ir, rate)) << name;
        return f;
    }

    /** A reverb with ir, prepared at 44100 / size, "Mix" at mixPercent. */
    std::unique_ptr<VaultsongProcessor> reverbWith (const juce::File& ir, float mixPercent,
                                                    int size = blockSize)
    {
        auto p = std::make_unique<VaultsongProcessor>();
        // Callers expect the IR to sound in the first block they send after this returns; the
        // pre-delay table, for one, looks for the wet impulse at sample 0.
        p->loadImpulseFromFile (ir);
        prepare (*p, rate, size);
        setPlain (*p, VaultsongProcessor::mixIndex, mixPercent);
        // One silent block: the compressor's gains ramp up from 0 in its first block.
        juce::AudioBuffer<float> silence (2, size);
        silence.clear();
        juce::MidiBuffer midi;
        p->processBlock (silence, midi);
        return p;
    }

    MessageRecorder messages;
    juce::File folder, unitIR;
};

/** One block of a constant level per channel through p; the output. */
juce::AudioBuffer<float> constantThrough (juce::AudioProcessor& p, float left, float right, int n = blockSize)
{
    // The RMS of a constant equals its absolute value, which lets the feedback test put a level of
    // exactly 1.0, or just above it, in front of the guard.
    juce::AudioBuffer<float> b (2, n);
    juce::FloatVectorOperations::fill (b.getWritePointer (0), left, n);
    juce::FloatVectorOperations::fill (b.getWritePointer (1), right, n);
    juce::MidiBuffer midi;
    p.processBlock (b, midi);
    return b;
}
} // namespace

TEST_F (VaultsongTest, ParametersAndFixedSettingsOfANewReverb)
{
    VaultsongProcessor p;
    EXPECT_EQ (p.getName(), "Vaultsong");
    juce::PluginDescription d;
    p.fillInPluginDescription (d);
    EXPECT_EQ (d.uniqueId, (int)vaultsongType);
    EXPECT_EQ (p.convolutionStage.pluginType, ConvolutionProcessor::uniqueId);
    EXPECT_TRUE (p.usesPresetPacks);
    EXPECT_FALSE (p.autoLoadDefaultProgram);
    EXPECT_FALSE (p.feedbackDetected.load());

    struct Case
    {
        int index;
        const char* name;
        // The position is normalised, 0 to 1. A negative one means that the start value is not
        // checked, as for Hi, Mid Hi and Mid.
        float minimum, maximum, position;
    };
    // Push, Lo and Master have no fixed start value in the table: it takes the position of the
    // inner parameter each is tied to. The writes further down confirm the tie by setting the
    // outer parameter and reading the inner one.
    auto* eqLow = p.eq.getControlParameter (MultiBandEQProcessor::lowIndex);
    auto* preGain = p.compressor.getControlParameter (CompressorProcessor::preGainIndex);
    const Case cases[] = {
        {VaultsongProcessor::mixIndex, "Mix", 0.0f, 100.0f, 0.85f},
        {VaultsongProcessor::pushIndex, "Push", 0.0f, 20.0f, preGain->getValue()},
        {VaultsongProcessor::preDelayIndex, "PreDelay", 0.0f, 200.0f, 0.0f},
        {VaultsongProcessor::hiIndex, "Hi", -80.0f, 20.0f, -1.0f},
        {VaultsongProcessor::midHiIndex, "Mid Hi", -80.0f, 20.0f, -1.0f},
        {VaultsongProcessor::midIndex, "Mid", -80.0f, 20.0f, -1.0f},
        {VaultsongProcessor::loIndex, "Lo", -80.0f, 20.0f, eqLow->getValue()},
        {VaultsongProcessor::masterIndex, "Master", -80.0f, 6.0f, p.audioNode.volume->getValue()}};
    ASSERT_EQ (p.getNumParams(), 8);
    for (const auto& c : cases)
    {
        auto* param = p.getControlParameter (c.index);
        EXPECT_EQ (param->getName (64), c.name);
        EXPECT_FLOAT_EQ (param->getNormalisableRange().start, c.minimum) << c.name;
        EXPECT_FLOAT_EQ (param->getNormalisableRange().end, c.maximum) << c.name;
        if (c.position >= 0.0f)
        {
            EXPECT_NEAR (param->getValue(), c.position, 1e-3f) << c.name;
        }
    }
    EXPECT_NEAR (p.getControlParameter (VaultsongProcessor::mixIndex)->getDefaultValue(), 0.85f, 1e-6f);
    // Halfway along the control gives 15 ms, not the 100 ms of a linear range from 0 to 200, so
    // the range is skewed towards short delays.
    EXPECT_NEAR (p.getControlParameter (VaultsongProcessor::preDelayIndex)->convertFrom0to1 (0.5f), 15.0f,
                 0.01f);
    EXPECT_EQ (p.getControlParameter (VaultsongProcessor::preDelayIndex)->getUnits(), "ms");

    setPlain (p, VaultsongProcessor::loIndex, -12.0f);
    EXPECT_FLOAT_EQ (eqLow->getPlainValue(), -12.0f) << "Lo is the equaliser's Low";
    setPlain (p, VaultsongProcessor::pushIndex, 6.0f);
    EXPECT_FLOAT_EQ (preGain->getPlainValue(), 6.0f) << "Push is the compressor's PreGain";
    setPlain (p, VaultsongProcessor::masterIndex, -6.0f);
    EXPECT_FLOAT_EQ (p.audioNode.volume->getPlainValue(), -6.0f) << "Master is the channel strip's Volume";

    struct Fixed
    {
        int index;
        float value;
        const char* name;
    };
    // Compressor settings for which the reverb has no parameter among its eight. They are compared
    // as plain values, the ratio below by its normalised position.
    const Fixed fixed[] = {{CompressorProcessor::thresholdIndex, -16.0f, "Threshold"},
                           {CompressorProcessor::postGainIndex, 0.0f, "PostGain"},
                           {CompressorProcessor::autoReleaseIndex, 1.0f, "AutoRelease"},
                           {CompressorProcessor::feedbackModeIndex, 1.0f, "Feedback Mode"},
                           {CompressorProcessor::softClipIndex, 1.0f, "Soft Clip"}};
    for (const auto& f : fixed)
        EXPECT_FLOAT_EQ (plain (p.compressor, f.index), f.value) << f.name;
    EXPECT_NEAR (p.compressor.getControlParameter (CompressorProcessor::ratioIndex)->getValue(), 0.75f,
                 1e-6f);
}

TEST_F (VaultsongTest, SoftClipShapesAndLimits)
{
    struct Case
    {
        float in, expected;
        const char* name;
    };
    // Inside full scale the values fit 1.5x minus half of x cubed: 0.1 gives 0.15 - 0.0005 =
    // 0.1495, and -0.3 gives -0.45 + 0.0135 = -0.4365. That curve reaches 1 exactly at x = 1, so
    // holding larger inputs at 1 leaves no step. NaN must become 0, since arithmetic would
    // otherwise carry it on into later samples.
    const Case cases[] = {{0.0f, 0.0f, "zero"},
                          {0.1f, 0.1495f, "quiet input rises"},
                          {-0.3f, -0.4365f, "negative"},
                          {1.0f, 1.0f, "full scale"},
                          {1.5f, 1.0f, "above"},
                          {-7.0f, -1.0f, "below"},
                          {std::numeric_limits<float>::quiet_NaN(), 0.0f, "not a number"},
                          {std::numeric_limits<float>::infinity(), 1.0f, "infinity"}};
    for (const auto& c : cases)
        EXPECT_NEAR (VaultsongProcessor::softClip (c.in), c.expected, 1e-6f) << c.name;

    // With Mix at 0 the wet path adds nothing, so a whole block must show the same two values as
    // the table. The channels get different levels so that a swap or a sum would be noticed.
    auto p = reverbWith (unitIR, 0.0f);
    const auto out = constantThrough (*p, 0.1f, -0.3f);
    EXPECT_NEAR (out.getSample (0, 100), 0.1495f, 1e-5f) << "Mix 0: the soft-clipped input";
    EXPECT_NEAR (out.getSample (1, 100), -0.4365f, 1e-5f);
}

TEST_F (VaultsongTest, PreDelayDelaysOnlyTheReverb)
{
    struct Case
    {
        float preDelayMs;
        int size;
        int firstNonZero;
        const char* name;
    };
    // The expected position is the delay in ms times 44.1: 100 gives 4410 and 200 gives 8820. In
    // blocks of 7 the longest delay spans 1260 blocks, so the delay line has to keep its place
    // over many calls.
    const Case cases[] = {{0.0f, blockSize, 0, "no pre-delay"},
                          {100.0f, blockSize, 4410, "100 ms"},
                          {200.0f, blockSize, 8820, "200 ms"},
                          {200.0f, 7, 8820, "200 ms in blocks of 7"},
                          {500.0f, blockSize, 8820, "beyond the range: 200 ms"}};
    for (const auto& c : cases)
    {
        auto p = reverbWith (unitIR, 100.0f, c.size);
        // Written straight into the parameter object instead of through setPlain, so that 500 is
        // what gets stored. The impulse at 8820 then shows that the delay is still held to 200 ms.
        // The 16384 samples of input leave room for the longest delay.
        p->getControlParameter (VaultsongProcessor::preDelayIndex)->getParamObject()->value = c.preDelayMs;
        const auto out = processInBlocks (*p, makeImpulse (2, 16384), c.size);
        EXPECT_EQ (firstNonZero (out.getReadPointer (0), out.getNumSamples(), 1e-6f), c.firstNonZero)
            << c.name;
        EXPECT_EQ (firstNonZero (out.getReadPointer (1), out.getNumSamples(), 1e-6f), c.firstNonZero)
            << c.name;
    }
    EXPECT_GE (VaultsongProcessor().getRingLength(), 0);

    auto dry = reverbWith (unitIR, 0.0f);
    // The longest delay with no wet signal: the impulse stays at sample 0, so the delay line can
    // only sit in the wet path.
    setPlain (*dry, VaultsongProcessor::preDelayIndex, 200.0f);
    const auto out = processInBlocks (*dry, makeImpulse (2, 4096, 0, 0.5f));
    EXPECT_NEAR (out.getSample (0, 0), VaultsongProcessor::softClip (0.5f), 1e-6f)
        << "the dry signal is never delayed";
}

TEST_F (VaultsongTest, TheFeedbackGuardTripsAboveFullScaleRMS)
{
    struct Case
    {
        float level;
        bool trips;
        const char* name;
    };
    // The right channel is silent, so an RMS averaged over both channels would be about 0.708 for
    // 1.001 and would not trip; the guard cannot average them. Nor can it measure the soft-clipped
    // output, which stops at 1.0.
    const Case cases[] = {{1.0f, false, "exactly 1.0 passes"}, {1.001f, true, "above 1.0 trips"}};
    for (const auto& c : cases)
    {
        auto p = reverbWith (unitIR, 0.0f);
        const auto out = constantThrough (*p, c.level, 0.0f);
        EXPECT_EQ (p->feedbackDetected.load(), c.trips) << c.name;
        auto* master = p->getControlParameter (VaultsongProcessor::masterIndex);
        if (!c.trips)
        {
            EXPECT_FLOAT_EQ (out.getSample (0, 10), 1.0f) << c.name;
            continue;
        }
        // A trip latches. It silences the very block that caused it, drops Master to its minimum
        // and keeps a later, quiet block silent as long as the flag is set.
        EXPECT_EQ (maxAbs (out), 0.0f) << c.name;
        EXPECT_FLOAT_EQ (master->getPlainValue(), -80.0f) << c.name;
        EXPECT_EQ (maxAbs (constantThrough (*p, 0.1f, 0.1f)), 0.0f) << c.name << ": later blocks stay silent";

        // Clearing the flag brings back the processor's output, 0.1 shaped to about 0.1495, though
        // Master still reads -80. Master is the channel strip's volume and does not act inside
        // processBlock, so the strip stays down until someone raises it.
        p->feedbackDetected = false;
        EXPECT_GT (maxAbs (constantThrough (*p, 0.1f, 0.1f)), 0.1f) << c.name << ": cleared by the editor";
        EXPECT_FLOAT_EQ (master->getPlainValue(), -80.0f) << c.name << ": Master stays down";
    }
}

TEST_F (VaultsongTest, AValueThatIsNotANumberDropsTheBlockWithoutTripping)
{
    for (int channel : {0, 1})
    {
        auto p = reverbWith (unitIR, 50.0f);
        juce::AudioBuffer<float> b = makeNoise (2, blockSize, 4, 0.2f);
        // NaN > 1.0 is false, so the trip condition alone would let this block through. The soft
        // clip would zero just the one bad dry sample, yet both channels must be silent from end
        // to end, whichever of them holds the NaN.
        b.setSample (channel, 17, std::numeric_limits<float>::quiet_NaN());
        juce::MidiBuffer midi;
        p->processBlock (b, midi);
        EXPECT_EQ (maxAbs (b), 0.0f) << "channel " << channel;
        EXPECT_FALSE (p->feedbackDetected.load()) << "channel " << channel;
    }
}

TEST_F (VaultsongTest, AMonoBlockGetsTheReverbOfItsChannel)
{
    // Two processors, because convolution tails and compressor gains carry over between blocks: a
    // second run through the same one would start from a different state and could not be compared
    // sample by sample.
    auto stereo = reverbWith (unitIR, 100.0f);
    auto mono = reverbWith (unitIR, 100.0f);
    const auto input = makeNoise (2, 4096, 11, 0.3f);
    const auto stereoOut = processInBlocks (*stereo, input);
    juce::AudioBuffer<float> monoInput (1, input.getNumSamples());
    monoInput.copyFrom (0, 0, input, 0, 0, input.getNumSamples());
    const auto monoOut = processInBlocks (*mono, monoInput);
    // Rules out a match between two silent outputs, which the loop below would accept.
    ASSERT_GT (rms (monoOut.getReadPointer (0), 4096), 0.01);
    for (int i = 0; i < 4096; i += 97)
        EXPECT_NEAR (monoOut.getSample (0, i), stereoOut.getSample (0, i), 1e-5f) << "sample " << i;
}

TEST_F (VaultsongTest, PresetFilesFollowThePresetName)
{
    struct Case
    {
        const char* presetName;
        const char* fileName;
    };
    // Spaces are dropped and what follows the dot is replaced, so "Hall.old" and "Hall" would
    // share one file.
    const Case cases[] = {
        {"Quarry Tunnel", "QuarryTunnel.wav"}, {"Hall.old", "Hall.wav"}, {"Room", "Room.wav"}};
    for (const auto& c : cases)
        EXPECT_EQ (VaultsongProcessor::presetIRFile (c.presetName),
                   VaultsongProcessor::irFolder().getChildFile (c.fileName))
            << c.presetName;
    // When no usable name is left the answer is an empty File, not irFolder itself or a path
    // outside it.
    EXPECT_EQ (VaultsongProcessor::presetIRFile (""), juce::File());
    EXPECT_EQ (VaultsongProcessor::presetIRFile ("../.."), juce::File()) << "nothing legal left";
}

TEST_F (VaultsongTest, ScenesResolveTheirIRAndReportAFailedDownload)
{
    const auto convFile = writeIR ("conv.wav", -1.0f);
    // The local copy of a download has the last part of its link as its name, so a file of this
    // name in downloadDirectory counts as the asset already fetched.
    const auto asset = downloadDirectory.getChildFile ("asset_ir.wav");
    const auto presetFile = VaultsongProcessor::presetIRFile ("Quarry Tunnel");
    struct Case
    {
        juce::String convPath;
        bool assetExists, presetFileExists, cratemart;
        juce::File expected;
        const char* message; // the failure message, or none
        const char* name;
    };
    // The rows fix the order of choice: the asset's local file, then an absolute convFile, then
    // the preset's own file. Failure is reported only in the row with an asset id that cannot be
    // resolved; without id and file the load ends quietly with no IR.
    const Case cases[] = {
        {convFile.getFullPathName(), false, true, false, convFile, nullptr, "an absolute convFile"},
        {"conv.wav", false, true, false, presetFile, nullptr, "a relative convFile is ignored"},
        {convFile.getFullPathName(), true, true, false, asset, nullptr, "the asset wins over convFile"},
        {"", false, true, false, presetFile, nullptr, "the preset's fall-back file"},
        {"", false, false, true, {}, "Unable To Download Content", "a failed asset download"},
        {"", false, false, false, {}, nullptr, "nothing to load"},
    };
    server.reply ("/audioclip/get_audio_info/", Reply (200, "{}"));
    const auto oldIR = writeIR ("old.wav", 1.0f);
    for (const auto& c : cases)
    {
        // Both places are wiped for each row, otherwise a file made for one row would be found in
        // the next and change its choice.
        asset.deleteFile();
        VaultsongProcessor::irFolder().deleteRecursively();
        if (c.assetExists)
            writeIR (asset.getFileName(), 1.0f, downloadDirectory);
        if (c.presetFileExists)
            writeIR (presetFile.getFileName(), 1.0f, presetFile.getParentDirectory());

        VaultsongProcessor p;
        // An IR is loaded beforehand, so the last two rows show that it is removed, not kept, when
        // the scene leads to no file.
        ASSERT_TRUE (p.convolutionStage.loadImpulseResponseFile (oldIR));
        prepare (p);
        // Starts without an asset child, so the later check proves that loading creates one in the
        // rows that did not add it here.
        p.metaTree.removeAllChildren (nullptr);
        if (c.assetExists)
            p.metaTree.getOrCreateChildWithName ("asset", nullptr)
                .setProperty ("download_link", server.baseUrl() + asset.getFileName(), nullptr);
        if (c.cratemart)
            p.metaTree.setProperty ("cratemart_asset_id", 5, nullptr);
        messages.clear();
        server.clearRequests();

        juce::ValueTree scene ("scene");
        scene.setProperty ("preset_name", "Quarry Tunnel", nullptr);
        scene.setProperty ("convFile", c.convPath, nullptr);
        p.loadScene (scene);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return !p.convolutionStage.loader.isBusy(); }, 20000))
            << c.name;

        EXPECT_EQ (p.convolutionStage.getFile(),
                   c.expected == juce::File() ? juce::String() : c.expected.getFullPathName())
            << c.name;
        const auto shown = messages.get();
        EXPECT_EQ (shown.contains ("Unable To Download Content"), c.message != nullptr) << c.name;
        EXPECT_TRUE (p.metaTree.getChildWithName ("asset").isValid()) << c.name << ": an asset child is left";
        if (!c.assetExists)
        {
            bool askedForClipZero = false;
            for (const auto& r : server.requests())
                askedForClipZero =
                    askedForClipZero || (r.path == "/audioclip/get_audio_info/" && r.field ("id") == "0");
            EXPECT_TRUE (askedForClipZero) << c.name;
        }
        EXPECT_TRUE (
            p.getControlParameter (VaultsongProcessor::mixIndex)->getParamObject()->integerValues.load())
            << c.name;

        // Without an IR the saved scene must leave convFile out altogether, not store an empty
        // path.
        juce::ValueTree saved ("scene");
        p.saveScene (saved);
        EXPECT_EQ (saved.hasProperty ("convFile"), c.expected != juce::File()) << c.name;
        EXPECT_TRUE (saved.getChildWithName (p.eq.getPlugID()).isValid())
            << c.name << ": the equaliser's state";
    }
}

TEST_F (VaultsongTest, AChainRoundTripKeepsTheEffectItsValuesAndItsIR)
{
    // The shared clock borrows playHead for this test and gives it up on the last line, so that it
    // is not left pointing at it.
    clock.shared->playHead = &playHead;
    auto host = hostWithEffects ({vaultsongType});
    auto* p = dynamic_cast<VaultsongProcessor*> (slotProcessor (*host, 0));
    ASSERT_NE (p, nullptr);
    p->getControlParameter (VaultsongProcessor::preDelayIndex)->setPlainValue (40.0f);
    p->getControlParameter (VaultsongProcessor::hiIndex)->setPlainValue (-6.0f);
    p->loadImpulseFromFile (unitIR);

    juce::ValueTree node ("chain");
    host->saveEffectsChain (node);
    EffectsHost fresh;
    fresh.prepareToPlay (rate, blockSize);
    fresh.loadEffectsChain (node);
    auto* loaded = dynamic_cast<VaultsongProcessor*> (slotProcessor (fresh, 0));
    ASSERT_NE (loaded, nullptr);
    // Two waits: the first is for the restored parameters, the second for the IR, which the loader
    // brings in separately and possibly later.
    ASSERT_TRUE (waitForLoad (*loaded));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return !loaded->convolutionStage.loader.isBusy(); }, 20000));
    EXPECT_NEAR (loaded->getControlParameter (VaultsongProcessor::preDelayIndex)->getPlainValue(), 40.0f,
                 1e-3f);
    // Hi was set on the outer processor and is read from the inner equaliser, so both the value
    // and the tie between them survive the round trip.
    EXPECT_NEAR (plain (loaded->eq, MultiBandEQProcessor::highIndex), -6.0f, 1e-3f);
    EXPECT_EQ (loaded->convolutionStage.getFile(), unitIR.getFullPathName());
    clock.shared->playHead = nullptr;
}

TEST_F (VaultsongTest, BlocksAllocateNothingWhileANewIRIsHandedOver)
{
    auto p = reverbWith (unitIR, 60.0f);
    // The new IR is requested just before the blocks start. With at least 300 microseconds for
    // each, 400 blocks last 120 ms or more, which gives the hand-over time to fall among them.
    p->loadImpulseFromFile (writeIR ("other.wav", -1.0f));
    auto b = makeNoise (2, blockSize, 5, 0.2f);
    runGuardedBlocks (*p, b, 400,
                      [] (juce::AudioBuffer<float>& block, int i)
                      {
                          std::this_thread::sleep_for (std::chrono::microseconds (300));
                          // 0.5 and 2.0 cancel over two blocks, so the level keeps changing
                          // without the gains adding a drift.
                          block.applyGain (i % 2 == 0 ? 0.5f : 2.0f);
                      });
    EXPECT_TRUE (std::isfinite (b.getSample (0, blockSize - 1)));
    EXPECT_FALSE (p->feedbackDetected.load());
}

TEST_F (VaultsongTest, AStateLoadKeepsThePreviousIRWhileTheNewOneDownloads)
{
    // A copy left by an earlier run would be used in place of the download, and there would be
    // nothing to wait for.
    downloadDirectory.getChildFile ("irs").deleteRecursively();
    juce::MemoryBlock served;
    writeIR ("served.wav", -1.0f).loadFileAsData (served);
    server.reply (
        "/irs/slow_ir.wav",
        Reply (200, std::string ((const char*)served.getData(), served.getSize()), "audio/wav", 2000));
    const std::string link = (server.baseUrl() + "irs/slow_ir.wav").toStdString();
    // Asset 7 alone gets a link; any other id gets an empty object.
    server.handle (
        "/audioclip/get_audio_info/", [link] (const RecordedRequest& r)
        { return Reply (200, r.field ("id") == "7" ? "{\"download_link\":\"" + link + "\"}" : "{}"); });

    // The source is destroyed before p is made, so the asset id can reach p only through the XML.
    std::unique_ptr<juce::XmlElement> state;
    {
        VaultsongProcessor source;
        setPlain (source, VaultsongProcessor::mixIndex, 100.0f);
        source.metaTree.setProperty ("cratemart_asset_id", 7, nullptr);
        state = source.SaveXml();
    }
    ASSERT_NE (state, nullptr);

    auto p = std::make_unique<VaultsongProcessor>();
    ASSERT_TRUE (p->convolutionStage.loadImpulseResponseFile (unitIR));
    prepare (*p);
    setPlain (*p, VaultsongProcessor::mixIndex, 100.0f);
    const auto firstOfImpulse = [&]
    {
        // With Mix at 100 the first output sample takes the sign of the tap: above 0.02 the unit
        // IR sounds, below -0.02 the served one.
        auto b = makeImpulse (2, blockSize, 0, 0.5f);
        juce::MidiBuffer midi;
        p->processBlock (b, midi);
        return b.getSample (0, 0);
    };
    firstOfImpulse(); // the compressor's first block
    ASSERT_GT (firstOfImpulse(), 0.02f);

    // The server holds the IR back for 2000 ms, so a state load that is done within 1500 ms cannot
    // have waited for it.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    p->LoadXml (state.get());
    ASSERT_TRUE (waitForLoad (*p));
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1500.0)
        << "the frame is silent only for the parameters";
    EXPECT_TRUE (p->convolutionStage.loader.isBusy()) << "the download is still under way";
    EXPECT_GT (firstOfImpulse(), 0.02f) << "the previous IR sounds meanwhile";

    ASSERT_TRUE (runMessageLoopUntil ([&] { return !p->convolutionStage.loader.isBusy(); }, 20000));
    EXPECT_TRUE (p->convolutionStage.getFile().endsWith ("slow_ir.wav")) << p->convolutionStage.getFile();
    bool switched = false;
    // An idle loader does not yet mean that the new IR sounds, as processing blocks has to bring
    // it in. Impulses are therefore sent until the sign flips, at most 2000 times.
    for (int i = 0; i < 2000 && !switched; ++i)
    {
        switched = firstOfImpulse() < -0.02f;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    EXPECT_TRUE (switched) << "then the downloaded one";
    EXPECT_FALSE (messages.get().contains ("Unable To Download Content"));
}
