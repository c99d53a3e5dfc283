// Debian's mda delay (mda-lv2) at its default settings on stereo 512-sample blocks at 44.1 kHz:
// in an effect slot of a chain beside the same plug-in run by a bare lilv host on the same
// blocks (goal 1.1 x: the slot adds only its frame). Each reports its cost as a fraction of the
// block's real-time duration.
#include "BlockTiming.h"
#include "core/CustomPlayHead.h"
#include "effects_host/EffectHost.h"

#include <lilv/lilv.h>

#include <vector>

namespace
{
using namespace glbench;

// One delay plug-in is timed by two routes that share this URI and the same timing helper, so the
// difference between the two results is what the effect slot costs. The first route finds the
// plug-in through the program's format manager and runs it in a host's chain. The second talks to
// lilv directly, with ports wired by hand. Either one is skipped with an error when the plug-in
// can't be had.
constexpr const char* delayUri = "http://drobilla.net/plugins/mda/Delay";

void lv2DelayInASlot (benchmark::State& state)
{
    redirectWebService();
    const auto shared = publishDeviceRate();
    CustomPlayHead head;
    shared->playHead = &head;
    juce::OwnedArray<juce::PluginDescription> found;
    // Only the LV2 format is asked, and it takes the plug-in's URI where other formats take a file
    // path.
    for (auto* format : shared->formatManager.getFormats())
        if (format->getName() == "LV2")
            format->findAllTypesForFile (found, delayUri);
    if (found.isEmpty())
        return state.SkipWithError ("needs Debian's mda-lv2");

    EffectsHost host;
    host.prepareToPlay (rate, blockSize);
    if (!host.addSlot()->loadPlugin (*found[0], false))
        return state.SkipWithError ("the delay did not load");
    juce::MidiBuffer midi;
    timeBlocks (state, [&] (juce::AudioBuffer<float>& b) { host.applyEffects (b, midi); });
    shared->playHead = nullptr;
}

/** The plug-in instantiated by lilv, its controls at their defaults, run in place. */
struct BareLilvHost
{
    BareLilvHost()
    {
        lilv_world_load_all (world);
        auto* uri = lilv_new_uri (world, delayUri);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);
        // Both early returns leave instance null, which the destructor and the benchmark test
        // before they use it.
        if (plugin == nullptr)
            return;
        instance = lilv_plugin_instantiate (plugin, rate, nullptr);
        if (instance == nullptr)
            return;

        const auto ports = lilv_plugin_get_num_ports (plugin);
        // Sized once, before any address is handed out: the plug-in keeps pointers into this
        // vector, so resizing it later would leave the control ports dangling.
        defaults.resize (ports);
        lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());
        auto* audioClass = lilv_new_uri (world, LILV_URI_AUDIO_PORT);
        auto* inputClass = lilv_new_uri (world, LILV_URI_INPUT_PORT);
        for (uint32_t i = 0; i < ports; ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, i);
            // Audio ports are only sorted here and get their buffers in process(). Every other
            // port, control outputs included, is tied to its own element of defaults, so the
            // plug-in has somewhere to read or write.
            if (lilv_port_is_a (plugin, port, audioClass))
                (lilv_port_is_a (plugin, port, inputClass) ? inputs : outputs).push_back (i);
            else
                lilv_instance_connect_port (instance, i, &defaults[i]);
        }
        lilv_node_free (audioClass);
        lilv_node_free (inputClass);
        lilv_instance_activate (instance);
    }

    // The instance goes before the world, since the plug-in description it came from belongs to
    // the world. Deactivating comes before freeing, as LV2 requires after an activate.
    ~BareLilvHost()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
        lilv_world_free (world);
    }

    void process (juce::AudioBuffer<float>& block)
    {
        // Connected again on every call because the block's channel pointers may differ. Port c
        // uses channel c % 2, so ports 0 and 1 take left and right and a third would take left
        // again. The outputs get the same pointers, so the result replaces the input.
        for (size_t c = 0; c < inputs.size(); ++c)
            lilv_instance_connect_port (instance, inputs[c], block.getWritePointer ((int)c % 2));
        for (size_t c = 0; c < outputs.size(); ++c)
            lilv_instance_connect_port (instance, outputs[c], block.getWritePointer ((int)c % 2));
        lilv_instance_run (instance, (uint32_t)block.getNumSamples());
    }

    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    std::vector<float> defaults;
    std::vector<uint32_t> inputs, outputs;
};

void lv2DelayInABareLilvHost (benchmark::State& state)
{
    BareLilvHost peer;
    if (peer.instance == nullptr)
        return state.SkipWithError ("needs Debian's mda-lv2");
    timeBlocks (state, [&] (juce::AudioBuffer<float>& b) { peer.process (b); });
}
} // namespace

BENCHMARK (lv2DelayInASlot)->Unit (benchmark::kMicrosecond);
BENCHMARK (lv2DelayInABareLilvHost)->Unit (benchmark::kMicrosecond);
