/*
 * Checks XML input and turns it into a JUCE element tree with expat. Files, strings and state
 * blocks are first reduced to a run of UTF-8 bytes, and all of them end in the parse overload that
 * takes a pointer and a size. That function checks size and encoding, then lets expat call a
 * TreeBuilder, which keeps the open elements on a stack of its own and hands over the root when
 * its end tag arrives. A refusal at any stage comes back as a null element with a reason.
 */
#include "globals/XmlReader.h"

#include <expat.h>

#include <string>
#include <vector>

namespace gl
{
namespace
{
constexpr juce::uint32 stateBlockMagic = 0x21324356;

/** One open element and the children read so far (linked in at its end tag, in O(n)). */
struct OpenElement
{
    std::unique_ptr<juce::XmlElement> element;
    std::vector<std::unique_ptr<juce::XmlElement>> children;
};

/** Builds the element tree from expat's events. */
class TreeBuilder
{
public:
    TreeBuilder (XML_Parser p, const XmlReader::Limits& l) : parser (p), limits (l) {}

    static void XMLCALL onStart (void* self, const XML_Char* name, const XML_Char** attributes)
    {
        static_cast<TreeBuilder*> (self)->start (name, attributes);
    }
    static void XMLCALL onEnd (void* self, const XML_Char*) { static_cast<TreeBuilder*> (self)->end(); }
    static void XMLCALL onText (void* self, const XML_Char* s, int length)
    {
        auto& b = *static_cast<TreeBuilder*> (self);
        // Expat may deliver one run of text in several calls, so the pieces are gathered here
        // until a tag or a CDATA section ends the run.
        if (!b.stopped())
            (b.inCdata ? b.cdata : b.text).append (s, (size_t)length);
    }
    static void XMLCALL onCdataStart (void* self)
    {
        auto& b = *static_cast<TreeBuilder*> (self);
        // Text before the section becomes its own child first, which keeps the order: a, then
        // CDATA b, then c gives three text elements.
        b.flushText();
        b.inCdata = true;
        b.cdata.clear();
    }
    static void XMLCALL onCdataEnd (void* self)
    {
        auto& b = *static_cast<TreeBuilder*> (self);
        b.inCdata = false;
        // Passing true keeps a section that is empty or only white space, which ordinary text
        // would lose.
        b.addText (b.cdata, true);
    }
    static void XMLCALL onEntityDeclaration (void* self, const XML_Char*, int, const XML_Char*, int,
                                             const XML_Char*, const XML_Char*, const XML_Char*,
                                             const XML_Char*)
    {
        // Refusing the declaration itself means that no declared entity is expanded, so the text
        // cannot grow far past the size limit. Predefined entities such as amp need no declaration
        // and still work.
        static_cast<TreeBuilder*> (self)->fail ("entity declarations are not accepted");
    }

    std::unique_ptr<juce::XmlElement> root;
    juce::String error;

private:
    /** Expat may still deliver an event or two after being stopped; they are ignored. */
    bool stopped() const noexcept { return error.isNotEmpty() || root != nullptr; }

    void fail (const juce::String& why)
    {
        // The first reason is kept; a later failure does not replace it.
        if (error.isEmpty())
            error = why;
        XML_StopParser (parser, XML_FALSE);
    }

    void start (const XML_Char* name, const XML_Char** attributes)
    {
        if (stopped())
            return;
        // Text read so far belongs to the parent, so it must be added before the new element goes
        // on the stack.
        flushText();
        // The stack does not hold the new element yet: with maxDepth 256, the 257th nested element
        // is refused.
        if ((int)open.size() >= limits.maxDepth)
            return fail ("nested deeper than " + juce::String (limits.maxDepth) + " elements");

        OpenElement e;
        e.element = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (name));
        int count = 0;
        for (auto** a = attributes; a[0] != nullptr; a += 2)
        {
            if (++count > limits.maxAttributes)
                return fail ("more than " + juce::String (limits.maxAttributes) +
                             " attributes on one element");
            e.element->setAttribute (juce::Identifier (juce::String::fromUTF8 (a[0])),
                                     juce::String::fromUTF8 (a[1]));
        }
        open.push_back (std::move (e));
    }

    void end()
    {
        if (stopped() || open.empty())
            return;
        flushText();
        auto closed = std::move (open.back());
        open.pop_back();
        // Prepending does not walk the child list as appending would. Going from last to first
        // restores document order: a, b, c are put in as c, b, a. release passes ownership to the
        // element.
        for (auto it = closed.children.rbegin(); it != closed.children.rend(); ++it)
            closed.element->prependChildElement (it->release());

        if (!open.empty())
        {
            open.back().children.push_back (std::move (closed.element));
            return;
        }
        // What follows the root element is ignored.
        root = std::move (closed.element);
        // This stop makes XML_Parse report an error even for a good document, so parse judges the
        // outcome by root and error, not by the status.
        XML_StopParser (parser, XML_FALSE);
    }

    void addText (const std::string& utf8, bool always)
    {
        // Without an open element there is no parent to hold the text.
        if (open.empty())
            return;
        const auto s = juce::String::fromUTF8 (utf8.data(), (int)utf8.size());
        if (always || s.containsNonWhitespaceChars())
            open.back().children.push_back (
                std::unique_ptr<juce::XmlElement> (juce::XmlElement::createTextElement (s)));
    }

    void flushText()
    {
        addText (text, false);
        text.clear();
    }

    XML_Parser parser;
    // Only a reference, so the caller's limits must outlive the builder; parse keeps both for the
    // length of one call.
    const XmlReader::Limits& limits;
    std::vector<OpenElement> open;
    std::string text, cdata;
    bool inCdata = false;
};

XmlReader::Result refused (const juce::String& why)
{
    return {nullptr, why};
}
} // namespace

// "my file" becomes "_my_file". Different texts can share a result ("a b" and "a+b" both give
// "_a_b"), so the original cannot be recovered from the name.
juce::String XmlReader::legalElementName (const juce::String& text)
{
    const auto isStart = [] (juce::juce_wchar c)
    { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'; };
    const auto isInner = [&isStart] (juce::juce_wchar c)
    { return isStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; };

    bool legal = text.isNotEmpty() && isStart (text[0]);
    for (auto c : text)
        legal = legal && isInner (c);
    if (legal)
        return text;

    juce::String result ("_");
    // A colon is kept in a name that is legal as a whole but replaced in one that is rewritten:
    // "2nd:part" gives "_2nd_part". Empty text gives "_".
    for (auto c : text)
        result << (isInner (c) && c != ':' ? juce::String::charToString (c) : juce::String ("_"));
    return result;
}

bool XmlReader::isValidUtf8 (const void* data, size_t size) noexcept
{
    const auto* s = static_cast<const juce::uint8*> (data);
    size_t i = 0;
    while (i < size)
    {
        const juce::uint8 c = s[i];
        if (c == 0)
            return false;
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        int extra;
        juce::uint32 cp;
        // Lead bytes 0xc0 and 0xc1 could only start overlong two-byte forms, so the range begins
        // at 0xc2 and the later overlong test needs no two-byte case.
        if (c >= 0xc2 && c <= 0xdf)
            extra = 1, cp = c & 0x1fu;
        else if (c >= 0xe0 && c <= 0xef)
            extra = 2, cp = c & 0x0fu;
        else if (c >= 0xf0 && c <= 0xf4)
            extra = 3, cp = c & 0x07u;
        else
            return false;
        // size - i includes the lead byte, so a sequence cut off by the end of the data is refused
        // before its missing bytes are read.
        if (size - i <= (size_t)extra)
            return false;
        for (int k = 1; k <= extra; ++k)
        {
            const juce::uint8 d = s[i + (size_t)k];
            if ((d & 0xc0) != 0x80)
                return false;
            // Each following byte adds six bits: e2 82 ac goes from 0x2 to 0x82 to 0x20ac.
            cp = (cp << 6) | (d & 0x3fu);
        }
        // The lead byte alone does not rule these out: e0 80 80 decodes to 0, an overlong form,
        // and f4 90 80 80 to 0x110000, past the last code point.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10ffff ||
            (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += (size_t)extra + 1;
    }
    return true;
}

XmlReader::Result XmlReader::parse (const void* data, size_t size, const Limits& limits)
{
    // The size comes first because it bounds the UTF-8 scan below. Expat takes the length as an
    // int, so maxBytes must not exceed 2^31 - 1.
    if (size > limits.maxBytes)
        return refused ("larger than " + juce::String ((juce::int64)limits.maxBytes) + " bytes");
    if (size == 0)
        return refused ("empty");
    if (!isValidUtf8 (data, size))
        return refused ("not valid UTF-8 text");

    // The document's own encoding declaration is overridden: the text is UTF-8.
    const auto parser = XML_ParserCreate ("UTF-8");
    if (parser == nullptr)
        return refused ("out of memory");

    TreeBuilder builder (parser, limits);
    XML_SetUserData (parser, &builder);
    XML_SetElementHandler (parser, TreeBuilder::onStart, TreeBuilder::onEnd);
    XML_SetCharacterDataHandler (parser, TreeBuilder::onText);
    XML_SetCdataSectionHandler (parser, TreeBuilder::onCdataStart, TreeBuilder::onCdataEnd);
    XML_SetEntityDeclHandler (parser, TreeBuilder::onEntityDeclaration);
    XML_SetParamEntityParsing (parser, XML_PARAM_ENTITY_PARSING_NEVER);

    const auto status = XML_Parse (parser, static_cast<const char*> (data), (int)size, XML_TRUE);
    juce::String error = builder.error;
    if (error.isEmpty() && builder.root == nullptr)
    {
        // The error code and the line number live in the parser, so the message is built before
        // XML_ParserFree.
        error = status == XML_STATUS_OK
                    ? juce::String ("no root element")
                    : juce::String (XML_ErrorString (XML_GetErrorCode (parser))) + " at line " +
                          juce::String ((juce::int64)XML_GetCurrentLineNumber (parser));
    }
    XML_ParserFree (parser);

    if (error.isNotEmpty())
        return refused (error);
    return {std::move (builder.root), {}};
}

XmlReader::Result XmlReader::parse (const juce::String& text, const Limits& limits)
{
    const auto* utf8 = text.toRawUTF8();
    return parse (utf8, text.getNumBytesAsUTF8(), limits);
}

XmlReader::Result XmlReader::parseFile (const juce::File& file, const Limits& limits)
{
    if (file.isDirectory())
        return refused ("a folder, not a file");
    if (!file.existsAsFile())
        return refused ("missing");
    // This early test spares reading a large file; parse checks the bytes actually read again.
    const auto size = file.getSize();
    if (size < 0 || (juce::uint64)size > limits.maxBytes)
        return refused ("larger than " + juce::String ((juce::int64)limits.maxBytes) + " bytes");

    juce::MemoryBlock bytes;
    {
        juce::FileInputStream in (file);
        if (!in.openedOk())
            return refused ("cannot be opened");
        // Read at most one byte past the limit, whatever the file grew to meanwhile.
        in.readIntoMemoryBlock (bytes, (ssize_t)limits.maxBytes + 1);
    }

    const auto* b = static_cast<const juce::uint8*> (bytes.getData());
    // The size test must come first, as an empty file has no bytes to look at.
    const bool utf16 =
        bytes.getSize() >= 2 && ((b[0] == 0xff && b[1] == 0xfe) || (b[0] == 0xfe && b[1] == 0xff));
    // The limit is applied again to the converted UTF-8 text. An XML declaration that still names
    // UTF-16 does no harm, since parse overrides it.
    if (utf16)
        return parse (juce::String::createStringFromData (bytes.getData(), (int)bytes.getSize()), limits);
    return parse (bytes.getData(), bytes.getSize(), limits);
}

XmlReader::Result XmlReader::parseStateBlock (const void* data, size_t size)
{
    // The size is tested before the first four bytes are read, and at least one byte must follow
    // the 8-byte header.
    if (data == nullptr || size <= 8 || juce::ByteOrder::littleEndianInt (data) != stateBlockMagic)
        return refused ("not a state block");
    const auto declared = (size_t)juce::ByteOrder::littleEndianInt (static_cast<const char*> (data) + 4);
    if (declared == 0 || declared > 0x7fffffffu)
        return refused ("not a state block");

    const auto* text = static_cast<const char*> (data) + 8;
    // The declared length may be wrong in either direction, so the smaller count is used. In a
    // block of 109 bytes that declares 100, 101 bytes follow the header and the last one is left
    // out.
    auto length = juce::jmin (size - 8, declared);
    // parse refuses zero bytes, so the text is cut at the first one.
    for (size_t i = 0; i < length; ++i)
        if (text[i] == 0)
        {
            length = i;
            break;
        }
    return parse (text, length, listOrState);
}
} // namespace gl
