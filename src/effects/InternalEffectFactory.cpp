// The internal effect factory: the one place where a type number becomes a processor.
#include "effects/AutoFilterProcessor.h"
#include "effects/BitCrusherProcessor.h"
#include "effects/DelayProcessor.h"
#include "effects/CompressorProcessor.h"
#include "effects/DynFilterProcessor.h"
#include "effects/GainProcessor.h"
#include "effects/GaterProcessor.h"
#include "effects/GlitchProcessor.h"
#include "effects/GraphicEQProcessor.h"
#include "effects/LimiterProcessor.h"
#include "effects/MBandCompressorProcessor.h"
#include "effects/MultiBandEQProcessor.h"
#include "effects/OverdriveProcessor.h"
#include "effects/ParametricEQProcessor.h"
#include "effects/RadevivProcessor.h"
#include "effects/ReverbProcessor.h"
#include "effects/RingModProcessor.h"
#include "effects/RodUdiProcessor.h"
#include "effects/StutterProcessor.h"
#include "effects/ChorusProcessor.h"
#include "effects/FlangerProcessor.h"
#include "effects/TremoloProcessor.h"
#include "effects/VaultsongProcessor.h"
#include "effects/VibratoProcessor.h"
#include "effects/Vocoder.h"
#include "modulation_processors/Envelope_Follower.h"
#include "modulation_processors/FFTProcessor.h"

namespace
{
/** The gain effect as the factory builds it: type 40 and its one parameter. */
InternalPlugin* createGain()
{
    // Type and parameters are set here from outside the class, and CreatePluginInstance calls
    // initParams once this has returned.
    auto* gain = new GainProcessor();
    gain->previousGain = 0.0;
    gain->pluginType = gainType;
    // One new MidiParam per table row, in table order; a row added to the table needs no change
    // here.
    for (const auto& s : GainProcessor::parameterTable)
        gain->addParam (new MidiParam (s));
    return gain;
}
} // namespace

// Builds the processor for type and initialises its parameters. The object comes from a plain new
// and no pointer to it is kept here, so the caller takes it over. A number without a case gives
// nullptr, which the caller has to expect.
InternalPlugin* InternalPlugin::CreatePluginInstance (INTERNAL_PLUGIN_TYPE type)
{
    InternalPlugin* effect = nullptr;
    // As the switch is over an int, compilers do not warn about an enumerator without a case: a
    // new type that is forgotten here simply yields nullptr.
    switch ((int)type) // numbers without a processor fall to the default
    {
    case envelopeFollowerType:
        // The envelope follower and, further down, the FFT analyser are modulation processors, yet
        // they are built through the same switch as the audio effects.
        effect = new EnvFollowerProcessor();
        break;
    case delayType:
        effect = new DelayProcessor();
        break;
    case autoFilterType:
        effect = new AutoFilterProcessor();
        break;
    case parametricEQType:
        effect = new ParametricEQProcessor();
        break;
    case dynamicFilterType:
        effect = new DynFilterProcessor();
        break;
    case rodUdiType:
        effect = new RodUdiProcessor();
        break;
    case fftType:
        effect = new FFTProcessor();
        break;
    case multiBandEQType:
        effect = new MultiBandEQProcessor();
        break;
    case graphicEQType:
        // The band count is fixed for the life of the object; with 31 bands the gains take the
        // parameter indexes 2 to 32.
        effect = new GraphicEQProcessor (31);
        break;
    case gainType:
        // The one case that goes through a helper, because a bare GainProcessor still needs its
        // type and parameters.
        effect = createGain();
        break;
    case flangerType:
        effect = new FlangerProcessor();
        break;
    case vibratoType:
        effect = new VibratoProcessor();
        break;
    case chorusType:
        effect = new ChorusProcessor();
        break;
    case compressorType:
        effect = new CompressorProcessor();
        break;
    case vaultsongType:
        effect = new VaultsongProcessor();
        break;
    case limiterType:
        effect = new LimiterProcessor();
        break;
    case tremoloType:
        effect = new TremoloProcessor();
        break;
    case radevivType:
        effect = new RadevivProcessor();
        break;
    case reverbType:
        effect = new ReverbProcessor();
        break;
    case ringModType:
        effect = new RingModProcessor();
        break;
    case vocoderType:
        effect = new Vocoder();
        break;
    case stutterType:
        effect = new StutterProcessor();
        break;
    case glitchType:
        effect = new GlitchProcessor();
        break;
    case chanceGateType:
        // The type and the class go by different names here: chanceGateType is served by
        // GaterProcessor.
        effect = new GaterProcessor();
        break;
    case multibandCompressorType:
        effect = new MBandCompressorProcessor();
        break;
    case overdriveType:
        effect = new OverdriveProcessor();
        break;
    case bitCrusherType:
        effect = new BitCrusherProcessor();
        break;
    default:
        // Leaves before the shared step below, which would otherwise be called through a null
        // pointer.
        return nullptr;
    }

    // Done once for every type, after the constructor of the concrete class has finished, so a new
    // case only has to assign effect.
    effect->initParams();
    return effect;
}
