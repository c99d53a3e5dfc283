/*
 * Hosts LV2 plug-ins through lilv, with the plug-in's background work done in the calling thread.
 * Construction looks the plug-in up by URI, gives each port its own storage, instantiates with a
 * fixed set of host features, connects the ports and activates. Each process call copies stereo
 * input into the port buffers, runs the plug-in, copies the result back and then carries out the
 * work scheduled during the run. Control values are read by the plug-in straight from the port
 * storage, while a path property is written as a message into the first atom input and delivered
 * by the next process call. All instances share one lilv world and one URID map.
 */
#include "Lv2Host.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace glbench
{
namespace
{
/** The one lilv world, every bundle loaded. */
LilvWorld* world()
{
    // Made on first use and kept until the process ends, so the plug-in descriptions that
    // instances point to stay valid.
    static LilvWorld* w = []
    {
        auto* made = lilv_world_new();
        lilv_world_load_all (made);
        return made;
    }();
    return w;
}

/** The URI map every instance shares (ids from 1). */
struct UridMap
{
    std::unordered_map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;

    // Returns the same id for the same URI every time. A new URI is appended first and its id is
    // the new length, so the first gets 1 and is stored at uris[0]; 0 is never given out.
    LV2_URID map (const char* uri)
    {
        const auto found = ids.find (uri);
        if (found != ids.end())
            return found->second;
        uris.emplace_back (uri);
        return ids[uri] = (LV2_URID)uris.size();
    }

    const char* unmap (LV2_URID id) const
    {
        // Undoes the offset of one; 0 and ids not yet given out yield nullptr.
        return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
    }

    static UridMap& get()
    {
        static UridMap m;
        return m;
    }
};

LV2_URID mapUri (LV2_URID_Map_Handle, const char* uri)
{
    return UridMap::get().map (uri);
}

const char* unmapUri (LV2_URID_Unmap_Handle, LV2_URID id)
{
    return UridMap::get().unmap (id);
}

/** A lilv URI node freed with its scope. */
struct Uri
{
    explicit Uri (const char* text) : node (lilv_new_uri (world(), text)) {}
    ~Uri() { lilv_node_free (node); }
    LilvNode* node;
};

// Bytes in each atom port's buffer: 131072, held as 16384 eight-byte words.
constexpr size_t atomCapacity = 1 << 17;
} // namespace

struct Lv2Plugin::Impl
{
    // Set once in the constructor; it decides which member of the port the plug-in is connected
    // to.
    enum class Kind
    {
        audioIn,
        audioOut,
        controlIn,
        controlOut,
        atomIn,
        atomOut,
        other
    };
    struct Port
    {
        Kind kind;
        std::string symbol;
        float value = 0.0f;
        std::vector<float> audio;
        std::vector<std::uint64_t> atom; // 8-byte aligned
    };

    const LilvPlugin* plugin = nullptr;
    // Sized once, before any address is taken. The plug-in and the two lists below hold pointers
    // into these elements, so the vector must not grow or be reordered afterwards.
    std::vector<Port> ports;
    std::vector<Port*> audioInputs, audioOutputs;
    int blockSize = 0;

    // The feature structs below point at these members, and schedule holds this, so an Impl must
    // stay at one address while its plug-in lives.
    LV2_URID_Map map{nullptr, mapUri};
    LV2_URID_Unmap unmap{nullptr, unmapUri};
    LV2_Worker_Schedule schedule{this, scheduleWork};
    // The option entries point at these values. Together they announce blocks of 1 to maxBlock
    // samples, which is the range process must keep to.
    std::int32_t minBlock = 1, maxBlock = 0, nominalBlock = 0;
    float sampleRate = 0.0f;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature{LV2_URID__map, &map}, unmapFeature{LV2_URID__unmap, &unmap},
        scheduleFeature{LV2_WORKER__schedule, &schedule},
        boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr},
        optionsFeature{LV2_OPTIONS__options, nullptr};
    std::vector<const LV2_Feature*> features;

    // Stays null for a plug-in without the worker extension, and serviceWorker then does nothing.
    const LV2_Worker_Interface* worker = nullptr;
    LV2_Handle handle = nullptr;
    std::vector<std::vector<char>> requests, responses;
    // True from setPathProperty until the next process call; it keeps resetAtoms from wiping the
    // waiting message.
    bool pendingMessage = false;

    static LV2_Worker_Status scheduleWork (LV2_Worker_Schedule_Handle h, uint32_t size, const void* data)
    {
        auto& self = *static_cast<Impl*> (h);
        const auto* bytes = static_cast<const char*> (data);
        // Only queues a copy, because the caller's data need not outlive this call. The work
        // itself waits for serviceWorker, after the run.
        self.requests.emplace_back (bytes, bytes + size);
        return LV2_WORKER_SUCCESS;
    }

    static LV2_Worker_Status respond (LV2_Worker_Respond_Handle h, uint32_t size, const void* data)
    {
        auto& self = *static_cast<Impl*> (h);
        const auto* bytes = static_cast<const char*> (data);
        // Replies are held back until all the work is done, then handed over by serviceWorker.
        self.responses.emplace_back (bytes, bytes + size);
        return LV2_WORKER_SUCCESS;
    }

    Port* atomInput()
    {
        for (auto& p : ports)
            if (p.kind == Kind::atomIn)
                return &p;
        return nullptr;
    }

    /** The atom buffers as an empty input sequence and an empty output chunk. */
    void resetAtoms()
    {
        for (auto& p : ports)
        {
            // Only dereferenced for the atom kinds below; the other ports have an empty atom
            // vector.
            auto* atom = reinterpret_cast<LV2_Atom*> (p.atom.data());
            if (p.kind == Kind::atomIn && !pendingMessage)
            {
                // A size that covers just the sequence body, with no events after it, is what
                // makes the sequence empty.
                atom->size = sizeof (LV2_Atom_Sequence_Body);
                atom->type = map.map (map.handle, LV2_ATOM__Sequence);
                auto* body = reinterpret_cast<LV2_Atom_Sequence_Body*> (atom + 1);
                body->unit = 0;
                body->pad = 0;
            }
            else if (p.kind == Kind::atomOut)
            {
                // Before a run, an output atom's size tells the plug-in how much room follows the
                // header: 131072 - 8 = 131064 bytes. The plug-in overwrites size and type with its
                // output, so both are set again before every run.
                atom->size = (uint32_t)(atomCapacity - sizeof (LV2_Atom));
                atom->type = map.map (map.handle, LV2_ATOM__Chunk);
            }
        }
    }

    /** The scheduled work done here, its replies delivered, the run ended. */
    void serviceWorker()
    {
        if (worker == nullptr)
            return;
        // Loops because a work call may itself schedule more. The queue is moved out first, so
        // that such additions do not disturb the iteration.
        while (!requests.empty())
        {
            auto pending = std::move (requests);
            requests.clear();
            for (auto& r : pending)
                worker->work (handle, respond, this, (uint32_t)r.size(), r.data());
        }
        auto replies = std::move (responses);
        responses.clear();
        // Work scheduled from within a reply stays in requests until the next process call.
        for (auto& r : replies)
            worker->work_response (handle, (uint32_t)r.size(), r.data());
        // Optional in the interface, and due after each run even when there were no replies.
        if (worker->end_run != nullptr)
            worker->end_run (handle);
    }
};

// On failure the constructor returns early with problem set and nothing activated.
Lv2Plugin::Lv2Plugin (const std::string& uri, double rate, int blockSize) : impl (std::make_unique<Impl>())
{
    auto& m = *impl;
    const Uri pluginUri (uri.c_str());
    m.plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world()), pluginUri.node);
    if (m.plugin == nullptr)
    {
        problem = "not installed";
        return;
    }
    // lilv hands over ownership of the name node, unlike the port symbols read further down, which
    // are not freed.
    if (auto* n = lilv_plugin_get_name (m.plugin))
    {
        pluginName = lilv_node_as_string (n);
        lilv_node_free (n);
    }

    m.blockSize = blockSize;
    m.maxBlock = m.nominalBlock = blockSize;
    m.sampleRate = (float)rate;
    const auto urid = [&] (const char* u) { return m.map.map (m.map.handle, u); };
    const LV2_URID intType = urid (LV2_ATOM__Int), floatType = urid (LV2_ATOM__Float);
    // The list ends with an all-zero entry. It must not be resized once its address has gone into
    // optionsFeature.
    m.options = {{LV2_OPTIONS_INSTANCE, 0, urid (LV2_BUF_SIZE__minBlockLength), sizeof (std::int32_t),
                  intType, &m.minBlock},
                 {LV2_OPTIONS_INSTANCE, 0, urid (LV2_BUF_SIZE__maxBlockLength), sizeof (std::int32_t),
                  intType, &m.maxBlock},
                 {LV2_OPTIONS_INSTANCE, 0, urid (LV2_BUF_SIZE__nominalBlockLength), sizeof (std::int32_t),
                  intType, &m.nominalBlock},
                 {LV2_OPTIONS_INSTANCE, 0, urid (LV2_PARAMETERS__sampleRate), sizeof (float), floatType,
                  &m.sampleRate},
                 {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    m.optionsFeature.data = m.options.data();
    m.features = {&m.mapFeature,     &m.unmapFeature,   &m.scheduleFeature,
                  &m.boundedFeature, &m.optionsFeature, nullptr};

    const Uri audioClass (LV2_CORE__AudioPort), controlClass (LV2_CORE__ControlPort),
        inputClass (LV2_CORE__InputPort), cvClass (LV2_CORE__CVPort), atomClass (LV2_ATOM__AtomPort);
    const auto count = lilv_plugin_get_num_ports (m.plugin);
    std::vector<float> defaults (count), minimums (count), maximums (count);
    // lilv reports NaN for each bound or default that the description leaves out.
    lilv_plugin_get_port_ranges_float (m.plugin, minimums.data(), maximums.data(), defaults.data());
    m.ports.resize (count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (m.plugin, i);
        auto& p = m.ports[i];
        p.symbol = lilv_node_as_string (lilv_port_get_symbol (m.plugin, port));
        const bool input = lilv_port_is_a (m.plugin, port, inputClass.node);
        if (lilv_port_is_a (m.plugin, port, audioClass.node))
        {
            p.kind = input ? Impl::Kind::audioIn : Impl::Kind::audioOut;
            p.audio.assign ((size_t)blockSize, 0.0f);
        }
        else if (lilv_port_is_a (m.plugin, port, controlClass.node))
        {
            p.kind = input ? Impl::Kind::controlIn : Impl::Kind::controlOut;
            // Takes the default, else the minimum, else 0: a port with minimum 20 and no default
            // starts at 20.
            p.value =
                std::isnan (defaults[i]) ? (std::isnan (minimums[i]) ? 0.0f : minimums[i]) : defaults[i];
        }
        else if (lilv_port_is_a (m.plugin, port, atomClass.node))
        {
            p.kind = input ? Impl::Kind::atomIn : Impl::Kind::atomOut;
            p.atom.assign (atomCapacity / sizeof (std::uint64_t), 0);
        }
        else
        {
            p.kind = Impl::Kind::other;
            p.audio.assign ((size_t)blockSize, 0.0f); // CV and unknown ports get a buffer
        }
    }

    instance = lilv_plugin_instantiate (m.plugin, rate, m.features.data());
    if (instance == nullptr)
    {
        problem = "would not instantiate";
        return;
    }
    m.handle = lilv_instance_get_handle (instance);
    m.worker = static_cast<const LV2_Worker_Interface*> (
        lilv_instance_get_extension_data (instance, LV2_WORKER__interface));
    // Every port is connected before activation, to storage that stays put, so later changes of
    // value or audio need no reconnecting.
    for (uint32_t i = 0; i < count; ++i)
    {
        auto& p = m.ports[i];
        void* location = nullptr;
        switch (p.kind)
        {
        case Impl::Kind::audioIn:
            m.audioInputs.push_back (&p);
            location = p.audio.data();
            break;
        case Impl::Kind::audioOut:
            m.audioOutputs.push_back (&p);
            location = p.audio.data();
            break;
        case Impl::Kind::controlIn:
        case Impl::Kind::controlOut:
            location = &p.value;
            break;
        case Impl::Kind::atomIn:
        case Impl::Kind::atomOut:
            location = p.atom.data();
            break;
        case Impl::Kind::other:
            location = p.audio.data();
            break;
        }
        lilv_instance_connect_port (instance, i, location);
    }
    // Gives the atom ports valid headers before the plug-in can look at them.
    m.resetAtoms();
    lilv_instance_activate (instance);
}

Lv2Plugin::~Lv2Plugin()
{
    // Null when construction stopped early. This body runs before impl is destroyed, so the
    // buffers and features are still there while the plug-in shuts down.
    if (instance != nullptr)
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }
}

bool Lv2Plugin::setControl (const std::string& symbol, float value)
{
    // The plug-in reads the new value at its next run. It is not clamped to the port's range; an
    // unknown symbol or an output port gives false.
    for (auto& p : impl->ports)
        if (p.kind == Impl::Kind::controlIn && p.symbol == symbol)
        {
            p.value = value;
            return true;
        }
    return false;
}

float Lv2Plugin::control (const std::string& symbol) const
{
    for (const auto& p : impl->ports)
        if ((p.kind == Impl::Kind::controlIn || p.kind == Impl::Kind::controlOut) && p.symbol == symbol)
            return p.value;
    // NaN marks an unknown symbol; test for it with std::isnan, as it compares unequal even to
    // itself.
    return std::nanf ("");
}

bool Lv2Plugin::setPathProperty (const std::string& propertySuffix, const std::string& path)
{
    auto& m = *impl;
    auto* input = m.atomInput();
    if (!isValid() || input == nullptr)
        return false;
    const auto endsWithSuffix = [&] (const std::string& u)
    {
        return u.size() >= propertySuffix.size() &&
               u.compare (u.size() - propertySuffix.size(), propertySuffix.size(), propertySuffix) == 0;
    };
    // The URI the plug-in mapped for itself under its own URI wins over its description's
    // (a packaged description may spell the prefix differently from the binary).
    std::string property;
    const std::string own = lilv_node_as_uri (lilv_plugin_get_uri (m.plugin));
    // rfind from position 0 tests for a prefix. Only URIs mapped so far are seen, and the first
    // match in mapping order wins.
    for (const auto& u : UridMap::get().uris)
        if (property.empty() && u.rfind (own, 0) == 0 && endsWithSuffix (u))
            property = u;
    const Uri writable (LV2_PATCH__writable);
    auto* nodes = lilv_world_find_nodes (world(), lilv_plugin_get_uri (m.plugin), writable.node, nullptr);
    LILV_FOREACH (nodes, i, nodes)
    {
        const std::string u = lilv_node_as_uri (lilv_nodes_get (nodes, i));
        // A fallback only: a property found above, or an earlier match here, is kept.
        if (property.empty() && endsWithSuffix (u))
            property = u;
    }
    lilv_nodes_free (nodes);
    if (property.empty())
        return false;

    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &m.map);
    // Writes straight into the port's buffer, so a second call before the next process replaces
    // the first message.
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (input->atom.data()), atomCapacity);
    LV2_Atom_Forge_Frame sequence, object;
    // Builds a sequence with one event at frame 0: a patch:Set object whose patch:property is the
    // URID found and whose patch:value is the path. The frames are closed innermost first.
    lv2_atom_forge_sequence_head (&forge, &sequence, 0);
    lv2_atom_forge_frame_time (&forge, 0);
    lv2_atom_forge_object (&forge, &object, 0, m.map.map (m.map.handle, LV2_PATCH__Set));
    lv2_atom_forge_key (&forge, m.map.map (m.map.handle, LV2_PATCH__property));
    lv2_atom_forge_urid (&forge, m.map.map (m.map.handle, property.c_str()));
    lv2_atom_forge_key (&forge, m.map.map (m.map.handle, LV2_PATCH__value));
    lv2_atom_forge_path (&forge, path.c_str(), (uint32_t)path.size());
    lv2_atom_forge_pop (&forge, &object);
    lv2_atom_forge_pop (&forge, &sequence);
    m.pendingMessage = true;
    return true;
}

void Lv2Plugin::process (float* left, float* right, int n) noexcept
{
    auto& m = *impl;
    // Must come before the flag is cleared, or a waiting message would be emptied unseen. The
    // following call then finds the flag down and empties the sequence, so each message is
    // delivered once.
    m.resetAtoms();
    m.pendingMessage = false;
    // Even inputs take left and odd ones right: a mono plug-in hears only left, and four inputs
    // get left, right, left, right. n must not exceed the block size given to the constructor.
    for (size_t k = 0; k < m.audioInputs.size(); ++k)
        std::memcpy (m.audioInputs[k]->audio.data(), k % 2 == 0 ? left : right, sizeof (float) * (size_t)n);
    lilv_instance_run (instance, (uint32_t)n);
    // With a single output only left is replaced and right keeps its input; outputs beyond the
    // second are dropped.
    if (!m.audioOutputs.empty())
        std::memcpy (left, m.audioOutputs[0]->audio.data(), sizeof (float) * (size_t)n);
    if (m.audioOutputs.size() > 1)
        std::memcpy (right, m.audioOutputs[1]->audio.data(), sizeof (float) * (size_t)n);
    // Done inside the call, so the cost of scheduled work counts towards the time process takes.
    m.serviceWorker();
}
} // namespace glbench
