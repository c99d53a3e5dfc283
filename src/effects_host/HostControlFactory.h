#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The replaceable builder of the panels an effects host of type Host offers by index. The
    hosts sit below the panels, so the panels' library installs the builder at start-up; until
    then every index builds none. Message thread only. */
template <typename Host> class HostControlFactory
{
public:
    /** Builds panel index for host, owned by the caller, or returns null. */
    using Builder = std::function<juce::Component*(Host& host, int index)>;

    /** Builds the whole set of rows for host, owned by the caller. */
    using ArrayBuilder = std::function<juce::Array<juce::Component*> (Host& host)>;

    /** Replaces the builder; an empty one builds none. */
    static void install (Builder newBuilder) { builder() = std::move (newBuilder); }
    /** The builder installed now, for a library above to wrap. */
    static Builder installed() { return builder(); }
    /** Replaces the rows' builder; an empty one builds none. */
    static void installArray (ArrayBuilder newBuilder) { arrayBuilder() = std::move (newBuilder); }

    /** The installed builder's panel for index, or null without a builder. */
    static juce::Component* create (Host& host, int index)
    {
        const auto& b = builder();
        return b ? b (host, index) : nullptr;
    }

    /** The installed rows' builder's rows, or none without one. */
    static juce::Array<juce::Component*> createArray (Host& host)
    {
        const auto& b = arrayBuilder();
        return b ? b (host) : juce::Array<juce::Component*>();
    }

private:
    static ArrayBuilder& arrayBuilder()
    {
        static ArrayBuilder installed;
        return installed;
    }
    static Builder& builder()
    {
        static Builder installed;
        return installed;
    }
};
