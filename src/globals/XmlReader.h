#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace gl
{
/** What XmlReader accepts of one input. */
struct XmlLimits
{
    /** Largest input accepted, in bytes. */
    size_t maxBytes;
    /** Deepest element nesting accepted (the root is depth 1). */
    int maxDepth = 256;
    /** Most attributes one element may carry. */
    int maxAttributes = 4096;
};

/** The one reader of XML that comes from outside the program: settings files, the plug-in
    list, the deployment settings, preset files, processor and host state.

    The input is checked against a size limit for its kind and for valid UTF-8 before expat
    parses it; the element tree is built without recursion, with limits on its depth and on
    the attributes of one element. Documents that declare entities are refused. The result
    is what JUCE's own parser gives for the same valid document: whitespace-only text between
    elements is dropped, every CDATA section becomes a text element, and what follows the
    root element is ignored. Any thread.
*/
class XmlReader
{
public:
    using Limits = XmlLimits;

    /** Settings files ("*.settings", "deployment.settings"). */
    static constexpr Limits settingsFile{1u << 20};
    /** Plug-in lists, preset files and processor or host state. */
    static constexpr Limits listOrState{16u << 20};

    struct Result
    {
        /** The root element; null when the input was refused. */
        std::unique_ptr<juce::XmlElement> element;
        /** Why the input was refused; empty on success. */
        juce::String error;

        explicit operator bool() const noexcept { return element != nullptr; }
    };

    /** Parses size bytes of UTF-8 text (a leading byte-order mark is allowed). */
    static Result parse (const void* data, size_t size, const Limits& limits);
    static Result parse (const juce::String& text, const Limits& limits);
    /** Reads and parses file; a file over the limit is refused before it is read. UTF-16
        files with a byte-order mark are converted first. */
    static Result parseFile (const juce::File& file, const Limits& limits);

    /** The state block written by juce::AudioProcessor::copyXmlToBinary (a magic number, the
        text length, then the text), read with listOrState's limits. */
    static Result parseStateBlock (const void* data, size_t size);

    /** The element name text is written under so that it reads back: text itself when it is
        a legal (ASCII) XML name, otherwise "_" followed by text with every character that a
        name may not hold replaced by "_". Any thread. */
    static juce::String legalElementName (const juce::String& text);

    /** True when size bytes are well-formed UTF-8 (no overlong forms, surrogates or code
        points past U+10FFFF) without a zero byte. */
    static bool isValidUtf8 (const void* data, size_t size) noexcept;
};
} // namespace gl
