/*
 * Decodes a ValueTree stream by recursive descent, treating each length and count as a claim to be
 * checked. readFile() loads a bounded number of bytes and hands them to read(), which runs a
 * StreamParser over them. The parser's methods share one cursor, so they must be called in stream
 * order: type, properties, then children. A failed check throws a Refusal, which read() turns into
 * the error text of its result.
 */
#include "globals/BinaryTreeReader.h"

#include "globals/XmlReader.h"

#include <cstring>

namespace gl
{
namespace
{
// The type markers of juce::var's stream form.
enum VarMarker
{
    intMarker = 1,
    trueMarker = 2,
    falseMarker = 3,
    doubleMarker = 4,
    stringMarker = 5,
    int64Marker = 6,
    arrayMarker = 7,
    binaryMarker = 8
};

// Unwinds the whole recursion at once, dropping the partly built tree. It holds a bare pointer, so
// give it string literals.
struct Refusal
{
    const char* why;
};

/** Reads the stream front to back; every read is checked against the bytes left and throws
    a Refusal when the stream is corrupt. Recursion is bounded by the depth limit. */
class StreamParser
{
public:
    StreamParser (const void* data, size_t size, const BinaryTreeReader::Limits& l)
        : bytes (static_cast<const juce::uint8*> (data)), left (size), limits (l)
    {
    }

    juce::ValueTree readTree (int depth)
    {
        // The test comes before any reading, so a deeply nested stream is stopped before it can
        // exhaust the call stack.
        if (depth > limits.maxDepth)
            throw Refusal{"nested too deeply"};

        const auto type = readString();
        if (type.isEmpty())
            throw Refusal{"a tree without a type"};
        juce::ValueTree tree (type);

        const int numProperties = readCount();
        if (numProperties > limits.maxProperties)
            throw Refusal{"too many properties on one tree"};
        for (int i = 0; i < numProperties; ++i)
        {
            const auto name = readString();
            if (name.isEmpty())
                throw Refusal{"a property without a name"};
            // A tree never holds a name twice, so no stream JUCE writes repeats one (and
            // replacing an empty binary value makes JUCE compare two null blocks).
            if (tree.hasProperty (name))
                throw Refusal{"a property named twice"};
            tree.setProperty (name, readVar (depth), nullptr);
        }

        const int numChildren = readCount();
        for (int i = 0; i < numChildren; ++i)
            tree.appendChild (readTree (depth + 1), nullptr);
        return tree;
    }

    /** The type of the root: an empty one is JUCE's form of an invalid tree. */
    bool rootIsInvalidTree()
    {
        // An empty type name, then zero properties and zero children.
        return left == 3 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0;
    }

    size_t remaining() const noexcept { return left; }

private:
    // The only place that moves the cursor: bytes and left change together, after the check, so
    // the cursor can't pass the end.
    const juce::uint8* take (size_t n)
    {
        if (n > left)
            throw Refusal{"ends early"};
        const auto* p = bytes;
        bytes += n;
        left -= n;
        return p;
    }

    juce::uint8 readByte() { return *take (1); }

    /** A compressed int as OutputStream::writeCompressedInt writes it. */
    int readCompressedInt()
    {
        const auto sizeByte = readByte();
        const int numBytes = sizeByte & 0x7f;
        // The low seven bits of the first byte give the number of value bytes, and its top bit the
        // sign. The value is little-endian: 02 2C 01 reads as 300 and 82 2C 01 as -300. A lone 00
        // is zero.
        if (numBytes > 4)
            throw Refusal{"a malformed number"};
        juce::uint32 value = 0;
        const auto* p = take ((size_t)numBytes);
        for (int i = numBytes; --i >= 0;)
            value = (value << 8) | p[i];
        // Keeps the casts and the negation below within the range of int.
        if (value > 0x7fffffffu)
            throw Refusal{"a malformed number"};
        return (sizeByte & 0x80) != 0 ? -(int)value : (int)value;
    }

    /** A count of items that each take at least one byte. */
    int readCount()
    {
        const int n = readCompressedInt();
        // With 10 bytes left, a count of 11 is refused before the caller starts its loop.
        if (n < 0 || (size_t)n > left)
            throw Refusal{"a count larger than the data left"};
        return n;
    }

    static juce::String utf8 (const juce::uint8* p, size_t n)
    {
        if (!XmlReader::isValidUtf8 (p, n))
            throw Refusal{"text that is not valid UTF-8"};
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (p), (int)n);
    }

    /** A zero-terminated string. */
    juce::String readString()
    {
        size_t n = 0;
        while (n < left && bytes[n] != 0)
            ++n;
        if (n == left)
            throw Refusal{"ends inside a name"};
        // Takes the terminator as well, so an empty string still uses one byte.
        const auto* p = take (n + 1);
        return utf8 (p, n);
    }

    juce::var readVar (int depth)
    {
        if (depth > limits.maxDepth)
            throw Refusal{"nested too deeply"};
        // The length covers the marker and the payload: an int has length 5, a bare true has
        // length 1. A length of zero or less stands for a void value, with no marker after it.
        const int numBytes = readCompressedInt();
        if (numBytes <= 0)
            return {};
        if ((size_t)numBytes > left)
            throw Refusal{"a value larger than the data left"};

        const auto marker = readByte();
        const auto payload = (size_t)numBytes - 1;
        // Fixed-size kinds must match their length exactly; otherwise the cursor would be out of
        // step with the next value.
        const auto fixed = [&] (size_t expected)
        {
            if (payload != expected)
                throw Refusal{"a value of the wrong length"};
            return take (expected);
        };

        switch (marker)
        {
        case intMarker:
            return (int)juce::ByteOrder::littleEndianInt (fixed (4));
        case int64Marker:
            return (juce::int64)juce::ByteOrder::littleEndianInt64 (fixed (8));
        case doubleMarker:
        {
            const auto bits = juce::ByteOrder::littleEndianInt64 (fixed (8));
            double d;
            std::memcpy (&d, &bits, sizeof (d));
            return d;
        }
        case trueMarker:
            fixed (0);
            return true;
        case falseMarker:
            fixed (0);
            return false;
        case stringMarker:
        {
            // The text up to its terminating zero; JUCE stops at the first zero too.
            const auto* p = take (payload);
            // The whole payload is already consumed, so bytes after the first zero are skipped and
            // the next value still starts in the right place.
            size_t n = 0;
            while (n < payload && p[n] != 0)
                ++n;
            return utf8 (p, n);
        }
        case binaryMarker:
            return juce::MemoryBlock (take (payload), payload);
        case arrayMarker:
        {
            // The value that left must have once the array is read. With 20 bytes left and a
            // payload of 5, end is 15, and the count and items must use exactly those 5.
            const auto end = left - payload;
            const int count = readCompressedInt();
            if (left < end || count < 0 || (size_t)count > left - end)
                throw Refusal{"a count larger than the data left"};
            juce::Array<juce::var> items;
            // Items are checked against the whole stream, not the array's own payload; one that
            // runs over is caught by the comparison with end below.
            for (int i = 0; i < count; ++i)
                items.add (readVar (depth + 1));
            if (left != end)
                throw Refusal{"an array of the wrong length"};
            return juce::var (std::move (items));
        }
        default:
            take (payload); // an unknown kind reads as void, as in JUCE
            return {};
        }
    }

    const juce::uint8* bytes;
    size_t left;
    // Held by reference, so the limits must outlive the parser; in read() they do.
    const BinaryTreeReader::Limits& limits;
};
} // namespace

BinaryTreeReader::Result BinaryTreeReader::read (const void* data, size_t size, const Limits& limits)
{
    if (size > limits.maxBytes)
        return {{}, "larger than " + juce::String ((juce::int64)limits.maxBytes) + " bytes"};

    StreamParser parser (data, size, limits);
    // Tested before readTree(), which would refuse the empty type name with a different reason.
    if (size == 0 || parser.rootIsInvalidTree())
        return {{}, "empty"};
    try
    {
        auto tree = parser.readTree (1);
        if (parser.remaining() != 0)
            return {{}, "data after the end of the tree"};
        return {tree, {}};
    }
    catch (const Refusal& r)
    {
        return {{}, r.why};
    }
}

BinaryTreeReader::Result BinaryTreeReader::readFile (const juce::File& file, const Limits& limits)
{
    if (file.isDirectory())
        return {{}, "a folder, not a file"};
    if (!file.existsAsFile())
        return {{}, "missing"};
    const auto size = file.getSize();
    if (size < 0 || (juce::uint64)size > limits.maxBytes)
        return {{}, "larger than " + juce::String ((juce::int64)limits.maxBytes) + " bytes"};

    juce::MemoryBlock bytes;
    {
        juce::FileInputStream in (file);
        if (!in.openedOk())
            return {{}, "cannot be opened"};
        // Asking for one byte over the limit bounds the read even if the file grew after its size
        // was taken; read() then refuses the surplus byte as too large.
        in.readIntoMemoryBlock (bytes, (ssize_t)limits.maxBytes + 1);
    }
    return read (bytes.getData(), bytes.getSize(), limits);
}
} // namespace gl
