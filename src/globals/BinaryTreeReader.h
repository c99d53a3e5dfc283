#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace gl
{
/** What BinaryTreeReader accepts of one input. */
struct BinaryTreeLimits
{
    /** Largest input accepted, in bytes. */
    size_t maxBytes = 16u << 20;
    /** Deepest nesting of trees and of arrays inside properties (the root is depth 1). */
    int maxDepth = 256;
    /** Most properties one tree may carry. */
    int maxProperties = 4096;
};

/** A bounded reader of JUCE's binary ValueTree stream (juce::ValueTree::writeToStream), for
    files that come from disk: the user data, the processors' settings files and the library
    files.

    Every count and length is checked against the bytes left before anything is built, trees
    and nested arrays are limited in depth, names and strings must be valid UTF-8, and the
    stream must end exactly where the root tree ends. A valid stream gives the tree that
    juce::ValueTree::readFromStream gives. Any thread.
*/
class BinaryTreeReader
{
public:
    using Limits = BinaryTreeLimits;

    struct Result
    {
        /** The root tree; invalid when the input was refused. */
        juce::ValueTree tree;
        /** Why the input was refused; empty on success. */
        juce::String error;

        explicit operator bool() const noexcept { return tree.isValid(); }
    };

    /** Reads one tree from size bytes. An empty input, and the stream JUCE writes for an
        invalid tree, give an invalid tree with the error "empty". */
    static Result read (const void* data, size_t size, const Limits& limits = {});
    /** Reads file; a file over the limit is refused before it is read. */
    static Result readFile (const juce::File& file, const Limits& limits = {});
};
} // namespace gl
