/*
 * Supplies the common frame around an effect's own processing. A block passes through input
 * metering, device MIDI and transport for the main processor, a silence check during loading or
 * saving, a dry copy and then the effect's hook, and ends in MIDI history, output metering and a
 * CPU figure. Outside the audio path, broadcasters and value trees drive loading, the live switch
 * and the lookup of the current program. The two sides meet in atomics such as the loading flag
 * and the default program request. prepareToPlay has to come before the first block, because it
 * sizes the dry buffer.
 */
#include "core/InternalPlugin.h"
#include "core/InternalPluginWorkers.h"

#include "globals/ColourIds.h"
#include "globals/LookAndFeelProvider.h"
#include "realtime/GainRamp.h"

#include <cmath>

// Process-wide latch: the exchange in initParams lets a single instance go on to request the
// user's profile.
std::atomic<bool> refreshingUserData{false};
juce::String lastDownloadAttempt;

namespace
{
/** Plug-in description of an internal effect. */
constexpr const char* internalFormatName = "custom";
constexpr const char* internalCategory = "Native";
constexpr const char* internalVersion = "7.2.8";

/** The play head's answer over the frame's defaults (120 BPM, 4/4, 23.976 fps, stopped). */
juce::AudioPlayHead::CurrentPositionInfo positionFrom (const juce::AudioPlayHead& head) noexcept
{
    juce::AudioPlayHead::CurrentPositionInfo info;
    const auto pos = head.getPosition();
    // Without an answer the defaults stand as a whole; with one, each field the head leaves out
    // keeps its own default, so a host that gives a tempo but no time signature still yields 4/4.
    if (!pos.hasValue())
        return info;

    if (const auto sig = pos->getTimeSignature())
    {
        info.timeSigNumerator = sig->numerator;
        info.timeSigDenominator = sig->denominator;
    }
    if (const auto loop = pos->getLoopPoints())
    {
        info.ppqLoopStart = loop->ppqStart;
        info.ppqLoopEnd = loop->ppqEnd;
    }
    if (const auto frame = pos->getFrameRate())
        info.frameRate = *frame;
    if (const auto seconds = pos->getTimeInSeconds())
        info.timeInSeconds = *seconds;
    if (const auto barStart = pos->getPpqPositionOfLastBarStart())
        info.ppqPositionOfLastBarStart = *barStart;
    if (const auto ppq = pos->getPpqPosition())
        info.ppqPosition = *ppq;
    if (const auto origin = pos->getEditOriginTime())
        info.editOriginTime = *origin;
    if (const auto bpm = pos->getBpm())
        info.bpm = *bpm;
    if (const auto samples = pos->getTimeInSamples())
        info.timeInSamples = *samples;
    // These three are plain flags in PositionInfo with no absent state, so an answering head
    // decides them in any case.
    info.isPlaying = pos->getIsPlaying();
    info.isRecording = pos->getIsRecording();
    info.isLooping = pos->getIsLooping();
    return info;
}

/** The plain editor around a processor's own component until the editor frame wraps it. */
class NativeUIEditor : public juce::AudioProcessorEditor
{
public:
    NativeUIEditor (juce::AudioProcessor& p, juce::Component* c) : juce::AudioProcessorEditor (p), content (c)
    {
        if (content != nullptr)
        {
            addAndMakeVisible (*content);
            // A component that has no size yet would give an empty editor, hence the minimum of 1.
            // setSize also triggers resized, which lays out the content.
            setSize (juce::jmax (1, content->getWidth()), juce::jmax (1, content->getHeight()));
        }
        else
        {
            setSize (400, 300);
        }
    }

    void resized() override
    {
        if (content != nullptr)
            content->setBounds (getLocalBounds());
    }

private:
    // Owned here: the component passed to the constructor is deleted with the editor.
    std::unique_ptr<juce::Component> content;
};
} // namespace

//==============================================================================
InternalPlugin::PlugLoadSave::PlugLoadSave (InternalPlugin& o)
    : juce::Thread ("Plug Load-Save Thread"), owner (o)
{
}

InternalPlugin::PlugLoadSave::~PlugLoadSave()
{
    // A juce::Thread must not be destroyed while it runs, so the thread is told to exit and waited
    // for, here up to 5 seconds.
    stopThread (5000);
}

InternalPlugin::PresetSearcher::PresetSearcher (InternalPlugin& p)
    : juce::Thread ("Preset Searching"), processor (&p)
{
}

InternalPlugin::PresetSearcher::~PresetSearcher()
{
    stopThread (2000);
}

//==============================================================================
void InternalPlugin::Notices::handleCarriedWork (juce::uint32 bits)
{
    // Receiving end of requestDefaultProgram, which carries this bit. It is tested as a mask, so
    // other bits may arrive in the same word.
    if ((bits & loadDefaultProgram) != 0)
        owner.handleDefaultProgramRequest();
}

//==============================================================================
juce::AudioProcessor::BusesProperties InternalPlugin::stereoInOut()
{
    return BusesProperties()
        .withInput ("In", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Out", juce::AudioChannelSet::stereo(), true);
}

const ParameterSpec InternalPlugin::enabledSpec{"Enabled", "",   0.0f, 1.0f,  1.0f,
                                                {},        1.0f, 1.0f, false, MidiParam::toggleMode};
const ParameterSpec InternalPlugin::mixSpec{"Mix", "%", 0.0f, 100.0f, 1.0f, {}, 1.0f, 100.0f};
const ParameterSpec InternalPlugin::liveSpec{"Live", "", 0.0f, 1.0f,  1.0f,
                                             {},     {}, 0.0f, false, MidiParam::toggleMode};

InternalPlugin::InternalPlugin (const juce::AudioProcessor::BusesProperties& buses)
    : juce::AudioPluginInstance (buses),
      enabledParam ("intPlugEnabled", juce::NormalisableRange<float> (0.0f, 1.0f)),
      mixParam ("Mix", juce::NormalisableRange<float> (0.0f, 1.0f)),
      liveParam ("live", juce::NormalisableRange<float> (0.0f, 1.0f))
{
    for (auto& level : midiLevels)
        level.store (0.0f);

    enabledParam.setName ("Enabled");
    mixParam.setName ("Mix");
    liveParam.setName ("Live");

    gl::installLookAndFeel();
    // A provisional rate, so the collector can stamp events before prepareToPlay resets it with
    // the real one.
    midiCollector.reset (44100.0);

    mixParam.configure (mixSpec);

    // Live: listened to.
    liveParam.configure (liveSpec);
    if (auto* live = liveParam.getParamObject())
    {
        if (const auto* icon = gl::findIcon (gl::FrameworkIcon::live))
            live->setIcon (juce::DrawablePath (*icon));
        live->setColor (juce::Colours::lightblue);
    }
    liveParam.addChangeListener (this);

    // Enabled: its scene kept with its settings.
    enabledParam.configure (enabledSpec);
    if (auto* enabled = enabledParam.getParamObject())
    {
        if (const auto* icon = gl::findIcon (gl::FrameworkIcon::power))
            enabled->setIcon (icon->getPath());
        enabled->setColor (juce::Colours::gold);
    }
    enabledParam.settingsIncludeScene = true;

    loadSave = std::make_unique<PlugLoadSave> (*this);
    presetSearcher = std::make_unique<PresetSearcher> (*this);

    apiAdaptor.addChangeListener (this);
    apiAdaptor.downloader.addChangeListener (this);
    loadBroadcaster.addChangeListener (this);
    saveBroadcaster.addChangeListener (this);
    metaTree.addListener (this);
    stateTree.addListener (this);

    sharedData->getDeviceManager().addChangeListener (this);

    API_Adaptor::userData = sharedData->userData;
}

InternalPlugin::~InternalPlugin()
{
    // Both workers refer back to this object, so they are stopped before listeners and members are
    // taken apart.
    presetSearcher->stopThread (2000);

    if (loadSave->isThreadRunning())
    {
        loadSave->signalThreadShouldExit();
        loadSave->stopThread (5000);
        loading = false;
    }

    masterReference.clear();
    liveParam.removeChangeListener (this);

    // Derived parts are already destroyed at this point, so the call is qualified to this class's
    // own version.
    if (isMainProcessor.load())
        InternalPlugin::saveSettings();

    // Reads the pointer directly and tests it, so teardown also copes with there being no device
    // manager.
    if (auto* dm = sharedData->deviceManager.get())
    {
        dm->removeChangeListener (this);
        removeMidiCallbacks();
    }

    // Registered parameters are destroyed later, by the base class, and would otherwise keep a
    // pointer to a listener that is gone.
    for (auto* p : getParameters())
        p->removeListener (this);
    apiAdaptor.removeChangeListener (this);
    apiAdaptor.downloader.removeChangeListener (this);
    metaTree.removeListener (this);
    stateTree.removeListener (this);

    // JUCE's parameter tree owns (and deletes) the registered parameters; the array deletes
    // only those that never reached it.
    for (int i = params.size(); --i >= 0;)
        params.remove (i, params.getUnchecked (i)->getParameterIndex() < 0);
}

//==============================================================================
void InternalPlugin::initParams()
{
    // Starts after the parameters already registered, so a repeated call adds the new ones only:
    // with 3 registered and 5 in params, it adds entries 3 and 4. This relies on both lists having
    // the same order.
    for (int i = getParameters().size(); i < params.size(); ++i)
    {
        auto* p = params.getUnchecked (i);
        // Ownership passes to JUCE here while params keeps the plain pointer, which is why the
        // destructor must tell registered entries from the rest.
        addHostedParameter (std::unique_ptr<HostedParameter> (p));
        p->addListener (this);
    }

    // The user's profile, once per process.
    if (refreshingUserData.load())
        return;
    const auto placeholder = MySharedData::getPlaceholderEmail();
    // Tested before the latch is taken, so an instance that still has the placeholder address
    // leaves the request open to a later one.
    if (sharedData->getEmail() == placeholder)
        return;
    if (refreshingUserData.exchange (true))
        return;
    const auto email = sharedData->getEmail();
    if (email == placeholder || email.isEmpty())
        return;
    if (sharedData->userData.hasProperty ("userId"))
        return;
    apiAdaptor.get_BW_UserInfo (email, false);
}

void InternalPlugin::setDirty (bool dirty)
{
    if (metaTree.isValid())
        metaTree.setProperty ("dirty", dirty, nullptr);
}

void InternalPlugin::setMetaTree (juce::ValueTree tree)
{
    metaTree = tree; // the listener stays on the handle and hears valueTreeRedirected
    // Called for its side effect: it refreshes noCurrentProgram, which the audio thread reads.
    getCurrentProgram();
}

void InternalPlugin::setStateTree (juce::ValueTree tree)
{
    stateTree = tree;
}

void InternalPlugin::clearMetaAndState()
{
    // Fresh valid trees rather than invalid ones, so that setDirty still has something to write
    // to. The new meta tree has no name, so the lookup can report that no program is current and a
    // default may be requested.
    setMetaTree (juce::ValueTree ("meta"));
    setStateTree (juce::ValueTree ("state"));
}

//==============================================================================
void InternalPlugin::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    setRateAndBufferSizeDetails (sampleRate, maximumExpectedSamplesPerBlock);
    midiCollector.reset (sampleRate);

    if (isMainProcessor.load() && juce::PluginHostType().isBitwigStudio())
        DawSupportsSyncAutomation = true;

    // The frame's copy of the block is resized within this allocation.
    const int channels = juce::jmax (2, getTotalNumInputChannels(), getTotalNumOutputChannels());
    dryBuffer.setSize (channels, juce::jmax (1, maximumExpectedSamplesPerBlock), false, true, false);

    // The hook comes last, so the effect finds the rate, the MIDI collector and the dry buffer
    // already set up.
    prepareToPlay_internal (sampleRate, maximumExpectedSamplesPerBlock);
}

void InternalPlugin::processBlock (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept
{
    const juce::ScopedNoDenormals noDenormals;
    const AudioBlockScope blockScope;
    const auto t0 = juce::Time::getHighResolutionTicks();

    const int n = block.getNumSamples();
    if (n == 0)
        return;

    audioNode.calculateInputLevelsFrom (&block);

    auto* head = getPlayHead();
    // A play head is a precondition for sound: without one the block is silenced and the effect is
    // not run.
    if (head == nullptr)
    {
        block.clear();
        return;
    }

    const bool main = isMainProcessor.load();
    if (main)
    {
        // Device events join the buffer before the play head gets it, so the tempo's MIDI learn in
        // CustomPlayHead::processBlock sees them too.
        takeDeviceMidiAndRequestDefault (midi, n);
        advanceAndCopyPosition (*head, block, midi);
    }

    // Placed after the transport step, so the clock keeps running while a program loads, and
    // before the hook, so a block that finds loading or saving under way skips the effect.
    if (silenceWhileLoading (block))
        return;

    // The hook changes the block in place, so the unprocessed signal has to be saved first for
    // mixDryWet.
    copyDry (block);
    runHooks (block, midi, main);
    recordMidiHistory (midi, main);
    audioNode.calculateOutputLevelsFrom (&block);
    // Blocks that returned early do not get here and leave cpuLoad at its last figure.
    measureCpu (t0, n);
}

// Reduced path: it keeps the play head and loading checks, MIDI learn, automation and the hook,
// but leaves out audio metering, transport, MIDI history and the CPU figure. The dry buffer is not
// refreshed here.
void InternalPlugin::processEmbeddedBlock (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept
{
    const int n = block.getNumSamples();
    if (n == 0)
        return;
    if (getPlayHead() == nullptr)
    {
        block.clear();
        return;
    }
    if (silenceWhileLoading (block))
        return;
    processMidiAndAutomation (n, midi);
    processBlock_internal (block, midi);
}

void InternalPlugin::takeDeviceMidiAndRequestDefault (juce::MidiBuffer& midi, int numSamples) noexcept
{
    midiCollector.removeNextBlockOfMessages (midi, numSamples);

    // defaultProgramRequested stays set while a request is under way, so the following blocks do
    // not post it again; handleDefaultProgramRequest clears it when the time was not right.
    if (autoLoadDefaultProgram && noCurrentProgram.load() && !defaultProgramRequested.load() &&
        !isLoading() && !isSaving())
        requestDefaultProgram();
}

void InternalPlugin::advanceAndCopyPosition (juce::AudioPlayHead& head, juce::AudioBuffer<float>& block,
                                             juce::MidiBuffer& midi) noexcept
{
    // The master play head's record is the shared record itself: it alone writes it.
    if (auto* master = dynamic_cast<CustomPlayHead*> (&head))
    {
        // Inside a host the master clock is not advanced from here, and the return below keeps the
        // record from being copied onto itself.
        if (isStandaloneApplication())
            master->processBlock (block, midi);
        return;
    }

    // While a tempo request holds the record, the next block copies the position instead.
    if (sharedData->transport->tryClaimWriter())
    {
        sharedData->writePositionInfo (positionFrom (head));
        sharedData->transport->releaseWriter();
    }
}

bool InternalPlugin::silenceWhileLoading (juce::AudioBuffer<float>& block) noexcept
{
    if (!isLoading() && !isSaving())
        return false;

    block.clear();
    // Counts one per silenced block, which lets another thread see that the audio thread has
    // passed this check.
    loadSave->silentBlocks.fetch_add (1, std::memory_order_acq_rel);
    return true;
}

void InternalPlugin::copyDry (const juce::AudioBuffer<float>& block) noexcept
{
    const int n = block.getNumSamples();
    // The last argument avoids reallocation: a block of 256 samples after a prepare for 512 reuses
    // the same memory, while one larger than announced would have to allocate.
    dryBuffer.setSize (block.getNumChannels(), n, false, false, true);
    if (block.hasBeenCleared())
        dryBuffer.clear();
    else
        for (int c = 0; c < block.getNumChannels(); ++c)
            dryBuffer.copyFrom (c, 0, block, c, 0, n);
}

void InternalPlugin::runHooks (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi, bool main) noexcept
{
    // Learned MIDI values and automation are applied first, so the effect works with this block's
    // parameter values.
    processMidiAndAutomation (block.getNumSamples(), midi);
    processBlock_internal (block, midi);

    if (main)
        finishMainBlock (block);
}

void InternalPlugin::recordMidiHistory (const juce::MidiBuffer& midi, bool main) noexcept
{
    // getMidiEventValue refuses anything under three bytes, so the two tests together pass
    // three-byte messages only. Sysex, note-offs and program changes stay out of the history.
    if (main)
        for (const auto meta : midi)
            if (meta.numBytes <= 3 && getMidiEventValue (meta.data, meta.numBytes) >= 0.0f)
                sharedData->addToMidiHistory (meta.getMessage());
    // Slot 1 follows the buffer as the hook left it, whereas slot 0 was updated before the hook
    // ran.
    midiLevels[1].store (updateMidiActivity (midiLevels[1].load(), midi));
}

void InternalPlugin::measureCpu (juce::int64 startTicks, int numSamples) noexcept
{
    const auto t1 = juce::Time::getHighResolutionTicks();
    const double rate = getSampleRate();
    if (numSamples > 64 && rate > 0.0)
    {
        const double seconds = juce::Time::highResolutionTicksToSeconds (t1 - startTicks);
        // The share of the block's own duration spent on it: 480 samples at 48000 Hz last 10 ms,
        // so 2 ms of work gives 0.2.
        cpuLoad.store ((float)(seconds / (numSamples / rate)));
    }
}

void InternalPlugin::processMidiAndAutomation (int numSamples, const juce::MidiBuffer& midi) noexcept
{
    midiLevels[0].store (updateMidiActivity (midiLevels[0].load(), midi));

    if (!midi.isEmpty())
    {
        static const juce::String anyDevice;
        for (auto it = midi.cbegin(); it != midi.cend();)
        {
            // The loop has no step of its own: fill returns the first event it did not take, and a
            // long buffer is worked through in batches.
            it = learnBlock.fill (it, midi.cend());
            learnIndex.processMidi (learnBlock, anyDevice, [this] (auto&& fn) { forEachMidiLearner (fn); });
        }
    }

    if (!ParameterAutomator::anyExists())
        return;
    // params may hold entries that initParams has not registered yet, so the shorter list sets the
    // limit.
    const int count = juce::jmin (getParameters().size(), params.size());
    auto* head = getPlayHead();
    for (int i = 0; i < count; ++i)
        if (auto* a = params.getUnchecked (i)->getAutomator(); a != nullptr && a->isAutomating())
            a->moveForwardBy (numSamples, head);
}

void InternalPlugin::mixToBuffer (juce::AudioBuffer<float>& block) noexcept
{
    if (isLoading() || isSaving() || dryBuffer.getNumChannels() == 0)
        return;

    // The volume is applied after the mix, so it scales the dry signal too, even when the effect
    // is disabled.
    mixDryWet (block);
    audioNode.calculateCurrentVolume();
    audioNode.applyCurrentVolumeTo (block);
}

void InternalPlugin::mixDryWet (juce::AudioBuffer<float>& block) noexcept
{
    if (isLoading() || isSaving() || dryBuffer.getNumChannels() == 0)
        return;

    // Full wet when there is no value object. Otherwise the plain value is normalised, so a Mix of
    // 50 on its 0 to 100 scale becomes 0.5.
    float mix = 1.0f;
    if (auto* m = mixParam.getParamObject())
        mix = juce::jlimit (0.0f, 1.0f, mixParam.convertTo0to1 (m->value.load()));

    auto* e = enabledParam.getParamObject();
    const bool on = e != nullptr && e->value.load() != 0.0f;
    // Disabled means a target of 0, which is dry signal only, so bypassing is a fade across one
    // block rather than a hard switch.
    const float target = on && !isLoading() && !isSaving() ? mix : 0.0f;

    // Each ramp starts where the previous one ended, which keeps the gain continuous from block to
    // block.
    const float start = mixCurrent;
    const float end = target;
    mixTarget = target;
    mixCurrent = end;

    // The two gains add up to 1 at both ends. When the mix goes from 1 to 0.25, wet falls from 1
    // to 0.25 while dry rises from 0 to 0.75. The dry buffer must hold this same block, as copyDry
    // left it.
    gl::applyGainRamp (block, start, end);
    gl::addGainRamp (block, dryBuffer, 1.0f - start, 1.0f - end);
}

//==============================================================================
float InternalPlugin::getMidiEventValue (const juce::uint8* data, int size) noexcept
{
    // -1 stands for an event without a value. Two-byte messages such as program changes leave here
    // as well.
    if (data == nullptr || size < 3)
        return -1.0f;

    // The mask strips the channel, so 0x93, a note-on on channel 4, is handled as 0x90.
    switch (data[0] & 0xf0)
    {
    case 0x90:
        // By MIDI convention a note-on with velocity 0 is a note-off, so it carries no value.
        return data[2] > 0 ? (float)data[2] / 127.0f : -1.0f;
    case 0xa0:
    case 0xb0:
        return (float)data[2] / 127.0f;
    case 0xe0:
        // Pitch bend is sent as two 7-bit halves, low half first: the centre, bytes 0 and 64,
        // gives 8192 and a result of about 0.508.
        return (float)(data[2] * 128 + data[1]) / 16129.0f;
    default:
        return -1.0f;
    }
}

float InternalPlugin::updateMidiActivity (float level, const juce::MidiBuffer& midi) noexcept
{
    if (midi.isEmpty())
    {
        if (level > 0.0f)
        {
            // Without events the level fades by a tenth per block and snaps to 0 below 0.1, so
            // from 1 it takes 22 empty blocks to reach 0.
            level *= 0.9f;
            if (level < 0.1f)
                level = 0.0f;
        }
        return level;
    }

    // The last event that has a value wins. If none has one, v stays 0 and the level simply
    // decays.
    float v = 0.0f;
    for (const auto meta : midi)
        if (const float x = getMidiEventValue (meta.data, meta.numBytes); x >= 0.0f)
            v = x;

    // Rises at once but falls slowly: from level 1, a value of 0.5 gives 0.95, not 0.5.
    level = level < v ? v : 0.9f * level + 0.1f * v;
    return level < 0.05f ? 0.0f : level;
}

bool InternalPlugin::isStandaloneApplication() noexcept
{
    // Decided by whether a JUCE application object exists, which a plug-in loaded into a host
    // normally lacks.
    return juce::JUCEApplicationBase::getInstance() != nullptr;
}

//==============================================================================
void InternalPlugin::requestDefaultProgram() noexcept
{
    // Stored before the request is carried: the handler may run right away and clear the flag, and
    // a later store here would set it again and block further requests.
    defaultProgramRequested.store (true);
    notices.carry (Notices::loadDefaultProgram);
}

void InternalPlugin::handleDefaultProgramRequest()
{
    // Checked again because a program may have been chosen, or a load begun, since the audio
    // thread asked.
    if (getCurrentProgram() == -1 && !isLoading() && !isSaving())
        setCurrentProgramByName (defaultProgramName, false);
    else
        defaultProgramRequested = false; // not due yet: the frame asks again when it is
}

bool InternalPlugin::isLoading()
{
    if (loading.load())
        return true;
    const int mode = loadSave->mode.load();
    // Besides the flag, a running worker counts when it is in one of the two load modes.
    return loadSave->isThreadRunning() &&
           (mode == PlugLoadSave::loadSettingsMode || mode == PlugLoadSave::loadStateMode);
}

bool InternalPlugin::isSaving()
{
    if (saving.load())
        return true;
    const int mode = loadSave->mode.load();
    // A running worker still in idleMode counts as saving, so blocks are silenced until it has
    // switched to another mode.
    return loadSave->isThreadRunning() && (mode == PlugLoadSave::idleMode || mode == PlugLoadSave::saveMode);
}

void InternalPlugin::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    juce::AudioPluginInstance::setPlayHead (newPlayHead);
}

//==============================================================================
void InternalPlugin::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    // The set is kept up to date before the live test, so it is already right if live is switched
    // on while a control is held.
    if (gestureIsStarting)
        openGestures.add (parameterIndex);
    else
        openGestures.remove (parameterIndex);

    if (liveParam.getParamObject() == nullptr || liveParam.getPlainValue() == 0.0f ||
        enabledParam.getParamObject() == nullptr)
        return;

    // In live mode the effect is on while at least one gesture is open. Touching a second control
    // while the first is held changes nothing, as the state already matches.
    const bool open = !openGestures.isEmpty();
    const bool on = enabledParam.getPlainValue() != 0.0f;
    if (on == open)
        return;

    enabledParam.beginGesture();
    enabledParam.setPlainValue (open ? 1.0f : 0.0f);
    enabledParam.endGesture();
}

void InternalPlugin::applyLiveCoupling()
{
    auto* live = liveParam.getParamObject();
    float v = liveParam.getPlainValue();
    // Live is a switch, so a value in between, say 0.3, is snapped to 1.
    if (live != nullptr && v != 0.0f && v != 1.0f)
    {
        v = 1.0f;
        liveParam.setPlainValue (v);
    }

    const bool liveOn = v != 0.0f;
    // With live on, the effect rests at off and a learned MIDI control works it while held; with
    // live off, it goes back to a toggle and is switched on.
    enabledParam.midiMode = liveOn ? MidiParam::momentaryMode : MidiParam::toggleMode;
    enabledParam.setPlainValue (liveOn ? 0.0f : 1.0f);

    if (auto* enabled = enabledParam.getParamObject())
    {
        const auto colour = liveOn ? juce::Colours::lightblue : juce::Colours::gold;
        if (enabled->colour != colour)
            enabled->setColor (colour);
    }
}

//==============================================================================
void InternalPlugin::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto& dm = sharedData->getDeviceManager();
    if (source == &dm)
        addMidiCallbacks();

    if (source == &saveBroadcaster)
        loadSave->savePending = true; // kept until the worker is free; never displaced
    if (source == &loadBroadcaster || source == &saveBroadcaster)
        startNextLoadSave();

    if (source == &apiAdaptor)
        APIAdaptorFinished();

    if (source == static_cast<juce::ChangeBroadcaster*> (&liveParam))
        applyLiveCoupling();

    // After a change in the effects host, its slots are given the current play head again; a
    // processor of this class would stay silent without one.
    if (effectsHost != nullptr && source == &effectsHost->getChangeBroadcaster())
        if (auto* head = getPlayHead())
            effectsHost->setSlotsPlayHead (head);
}

void InternalPlugin::addMidiCallbacks()
{
    if (isStandaloneApplication())
        return;

    auto& dm = sharedData->getDeviceManager();
    for (int i = 0; i < juce::MidiInput::getAvailableDevices().size(); ++i)
    {
        const auto devices = juce::MidiInput::getAvailableDevices();
        // The list is fetched anew on each pass and can shrink when a device is unplugged, so the
        // index is checked against the fresh copy.
        if (i >= devices.size())
            break;

        const auto id = devices.getReference (i).identifier;
        // Removed first, so that repeated calls never attach the processor twice.
        dm.removeMidiInputDeviceCallback (id, this);
        if (dm.isMidiInputDeviceEnabled (id))
        {
            dm.addMidiInputDeviceCallback (id, this);
            midiCallbackDevices.addIfNotAlreadyThere (id);
        }
        else
        {
            // midiCallbackDevices mirrors what is attached, so that removeMidiCallbacks knows what
            // to detach.
            midiCallbackDevices.removeString (id);
        }
    }
}

void InternalPlugin::removeMidiCallbacks()
{
    if (auto* dm = sharedData->deviceManager.get())
        for (const auto& id : midiCallbackDevices)
            dm->removeMidiInputDeviceCallback (id, this);
    midiCallbackDevices.clear();
}

void InternalPlugin::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    // Only queued here; the main processor's next blocks pick the events up in
    // takeDeviceMidiAndRequestDefault.
    midiCollector.addMessageToQueue (message);
}

//==============================================================================
namespace
{
InternalPlugin::EditorFactory& editorFactory()
{
    // A local static is built on first use, so setEditorFactory also works during static
    // initialisation. All instances share this one factory.
    static InternalPlugin::EditorFactory factory;
    return factory;
}
} // namespace

void InternalPlugin::setEditorFactory (EditorFactory factory)
{
    editorFactory() = std::move (factory);
}

juce::AudioProcessorEditor* InternalPlugin::createEditor()
{
    // With no factory set, the plain editor takes over the component and also copes with a null
    // one.
    if (const auto& factory = editorFactory())
        return factory (createNativeUI(), *this);
    return new NativeUIEditor (*this, createNativeUI());
}

juce::Component* InternalPlugin::getDebugView()
{
    sharedData->debugFlag = true;
    return nullptr;
}

bool InternalPlugin::loadEffect (std::unique_ptr<juce::PluginDescription> description)
{
    if (effectsHost == nullptr)
        return false;
    // The result says that the description was handed on, not that the effect has loaded.
    effectsHost->loadEffect (std::move (description));
    return true;
}

void InternalPlugin::setEffectsHost (std::unique_ptr<ProcessorEffectsHost> host)
{
    // The old host is destroyed by the assignment below, so this listener leaves its broadcaster
    // first.
    if (effectsHost != nullptr)
        effectsHost->getChangeBroadcaster().removeChangeListener (this);
    effectsHost = std::move (host);
    if (effectsHost != nullptr)
        effectsHost->getChangeBroadcaster().addChangeListener (this);
}

bool InternalPlugin::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    // Mono to mono and stereo to stereo pass. A layout with an output but no input fails the
    // equality test, and one with neither is refused below.
    if (in.size() > 2 || out.size() > 2 || in != out)
        return false;
    return !in.isDisabled();
}

const juce::String InternalPlugin::getParameterName (int index)
{
    if (auto* p = getControlParameter (index))
        return p->getName (100);
    return "none";
}

const juce::String InternalPlugin::getInputChannelName (int channelIndex) const
{
    return juce::String (channelIndex + 1);
}

const juce::String InternalPlugin::getOutputChannelName (int channelIndex) const
{
    return juce::String (channelIndex + 1);
}

void InternalPlugin::fillInPluginDescription (juce::PluginDescription& d) const
{
    d.name = getName();
    d.descriptiveName = d.name;
    d.fileOrIdentifier = d.name;
    d.pluginFormatName = internalFormatName;
    d.category = internalCategory;
    d.manufacturerName = gl::makerName;
    d.version = internalVersion;
    d.uniqueId = pluginType;
    d.lastFileModTime = juce::Time (0);
    d.numInputChannels = getTotalNumInputChannels();
    d.numOutputChannels = getTotalNumOutputChannels();
    // Without input channels the effect is listed as an instrument, and in the standalone wrapper
    // it is listed so regardless of its inputs.
    d.isInstrument = d.numInputChannels == 0 || wrapperType == juce::AudioProcessor::wrapperType_Standalone;
}

void InternalPlugin::addLinkMenuItem (juce::PopupMenu& menu, int index, bool ticked, LinkMenuSection& section)
{
    const auto& hostParams = getParameters();
    juce::String text;
    if (juce::isPositiveAndBelow (index, hostParams.size()))
        text = hostParams.getUnchecked (index)->getName (10);
    else if (auto* p = getMidiParam (index))
        text = p->getName (10);

    const auto group = getParameterGroup (index);
    if (group.isEmpty())
    {
        menu.addItem (ParamLinkMenu::firstItemId + index, text, true, ticked);
        return;
    }

    // The caller keeps section between calls, so a header appears when the group changes.
    // Parameters of one group must come in a row, or their header is repeated.
    if (group != section.lastGroup)
    {
        menu.addSectionHeader (group);
        ++section.counter;
    }
    section.lastGroup = group;

    // Each new section turns the hue by a tenth of the circle, so the colours start over after ten
    // sections.
    const auto colour = juce::LookAndFeel::getDefaultLookAndFeel()
                            .findColour (gl::colourIds::textColourId)
                            .withSaturation (0.5f)
                            .withRotatedHue ((float)section.counter / 10.0f);
    menu.addColouredItem (ParamLinkMenu::firstItemId + index, text, colour, true, ticked);
}

//==============================================================================
//==============================================================================
int InternalPlugin::getNumPrograms()
{
    if (!presetListBuilt)
    {
        // Set before the refresh, so that a call coming back here while the list is built does not
        // start it again.
        presetListBuilt = true;
        refreshPresetsTree();
    }
    // Hosts expect at least one program, so an empty list is still reported as 1.
    return juce::jmax (1, programNames.size());
}

int InternalPlugin::getCurrentProgram()
{
    // The name may be stored under any of three properties; the first that is not empty is used.
    auto current = metaTree.getProperty ("name").toString();
    if (current.isEmpty())
        current = metaTree.getProperty ("preset_name").toString();
    if (current.isEmpty())
        current = metaTree.getProperty ("presetName").toString();

    int index = -1;
    for (int i = 0; i < programNames.size(); ++i)
        if (programNames[i].equalsIgnoreCase (current))
        {
            index = i;
            break;
        }

    // Published for the audio thread, which asks for the default program when nothing matched.
    // Every call refreshes it, even one whose result is ignored.
    noCurrentProgram.store (index == -1);
    return index;
}

const juce::String InternalPlugin::getProgramName (int index)
{
    if (!presetListBuilt)
    {
        presetListBuilt = true;
        refreshPresetsTree();
    }
    if (index == -1)
        return {};

    if (index == getCurrentProgram() && (bool)metaTree.getProperty ("dirty", false))
    {
        const auto metaName = metaTree.getProperty ("name").toString();
        const auto& entry = programNames[index];
        // Unsaved changes show as stars around the name. The meta tree's spelling wins where it
        // differs, so entry Warm with meta name warm reads *warm*.
        return "*" + (metaName.isNotEmpty() && metaName != entry ? metaName : entry) + "*";
    }

    // StringArray gives an empty string for an index out of range, which covers program 0 of an
    // empty list.
    return programNames[index];
}

bool InternalPlugin::isPresetOwned()
{
    // A missing price counts as 1, so a preset is free only when its price is stated as 0.
    if ((int)metaTree.getProperty ("price", 1) == 0)
        return true;
    return (bool)metaTree.getProperty ("owned", false);
}

void InternalPlugin::setPresetOwned (bool owned)
{
    if ((bool)metaTree.getProperty ("owned", false) != owned)
        metaTree.setProperty ("owned", owned, nullptr);
    // The library is told even if the flag did not change, but it is not created just for that.
    if (auto* library = sharedData->getLibraryIfCreated())
        library->sendChangeMessage();
}

//==============================================================================
void InternalPlugin::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&)
{
    for (auto* p : params)
    {
        // ValueTree equality means the same underlying node, so this finds the parameter whose own
        // scene state changed, not one with equal contents.
        if (p->sceneState != tree)
            continue;
        if (p->isMetaParameter())
            break;
        // Writes to metaTree and so re-enters this callback once; setting an equal value again
        // sends no notification, which ends the chain.
        setDirty (true);
    }

    if (tree == metaTree)
        getCurrentProgram();
}

void InternalPlugin::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&)
{
    sendChangeMessage();
}

void InternalPlugin::valueTreeParentChanged (juce::ValueTree&)
{
    sendChangeMessage();
}

void InternalPlugin::valueTreeRedirected (juce::ValueTree&)
{
    // Reached when setMetaTree or setStateTree points its handle at another tree, so listeners
    // hear of a full replacement as well.
    sendChangeMessage();
}
