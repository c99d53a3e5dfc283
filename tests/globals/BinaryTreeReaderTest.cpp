/*
 * Tests a reader for JUCE's binary ValueTree format that must accept what JUCE writes and refuse
 * damaged data with an error text. Valid input comes from JUCE's own writer, and the reader's
 * result is compared with the source tree and with JUCE's reader. Bad input is built byte by byte,
 * or by cutting a valid stream short. Limits on size, depth and number of properties are probed on
 * both sides or just past their edge.
 */
#include "globals/BinaryTreeReader.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
juce::MemoryBlock streamOf (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

/** A tree with every kind of value JUCE streams, two levels of children and a nested array. */
juce::ValueTree everyKind()
{
    juce::ValueTree root ("userData");
    root.setProperty ("int", -7, nullptr);
    // 2^40 does not fit into 32 bits, so it shows whether the wide integer type survives.
    root.setProperty ("int64", (juce::int64)1 << 40, nullptr);
    root.setProperty ("double", 7.28000020980835, nullptr);
    root.setProperty ("yes", true, nullptr);
    root.setProperty ("no", false, nullptr);
    root.setProperty ("text", juce::String::fromUTF8 ("caf\xc3\xa9"), nullptr);
    root.setProperty ("empty", "", nullptr);
    root.setProperty ("void", juce::var(), nullptr);
    root.setProperty ("binary", juce::MemoryBlock ("\x00\x01\x02", 3), nullptr);
    juce::Array<juce::var> inner{1, "two"};
    root.setProperty ("array", juce::Array<juce::var>{3.5, juce::var (inner), juce::Array<juce::var>()},
                      nullptr);
    juce::ValueTree store ("CrateMart");
    store.setProperty ("balance", 12, nullptr);
    store.appendChild (juce::ValueTree ("item"), nullptr);
    root.appendChild (store, nullptr);
    root.appendChild (juce::ValueTree ("GramoLux"), nullptr);
    return root;
}

// A std::string keeps zero bytes and makes it easy to append to a stream or cut it.
std::string bytesOf (const juce::MemoryBlock& m)
{
    return std::string (static_cast<const char*> (m.getData()), m.getSize());
}

gl::BinaryTreeReader::Result readBytes (const std::string& s, const gl::BinaryTreeLimits& limits = {})
{
    return gl::BinaryTreeReader::read (s.data(), s.size(), limits);
}

/** n levels of children "c" below a root "r". */
std::string nestedStream (int n)
{
    std::string s = "r";
    s += '\0';
    s += '\0'; // no properties
    // Each round adds one level: a child count of 1, the name "c" and a property count of 0. The
    // literal is split because "c" is a hex digit and would otherwise be read as part of the
    // escape before it.
    for (int i = 0; i < n; ++i)
        s += std::string ("\x01\x01"
                          "c\0\0",
                          5); // one child "c" without properties
    s += '\0';                // the innermost has no children
    return s;
}

/** A property holding n arrays, each the only element of the one around it. */
std::string nestedArrays (int n)
{
    // Writes a number as JUCE does: a byte giving the count of bytes, then those bytes with the
    // lowest first. 300 becomes 02 2c 01. Two bytes are enough for the sizes built here.
    const auto compressed = [] (size_t v)
    {
        std::string s (1, (char)(v < 256 ? 1 : 2));
        s += (char)(v & 0xff);
        if (v >= 256)
            s += (char)(v >> 8);
        return s;
    };
    std::string value ("\0", 1); // void
    for (int i = 0; i < n; ++i)
    {
        // Wraps the value from the inside out, because each size covers all that it encloses. The
        // first round turns 00 into 01 04 07 01 01 00: size 4, the array marker, a count of 1 and
        // the void value. The + 1 counts the marker.
        const auto payload = std::string ("\x01\x01", 2) + value;
        value = compressed (payload.size() + 1) + '\x07' + payload;
    }
    return std::string ("r\0\x01\x01p\0", 6) + value + '\0';
}
} // namespace

TEST (BinaryTreeReaderTest, ValidStreamsGiveWhatJuceGives)
{
    const auto written = streamOf (everyKind());
    const auto read = gl::BinaryTreeReader::read (written.getData(), written.getSize());
    ASSERT_TRUE (read) << read.error;
    EXPECT_TRUE (read.tree.isEquivalentTo (everyKind()));
    // Comparing bytes also pins the stored type of each value and the order of the properties.
    EXPECT_EQ (bytesOf (streamOf (read.tree)), bytesOf (written)) << "written back byte for byte";

    juce::MemoryInputStream in (written, false);
    EXPECT_TRUE (juce::ValueTree::readFromStream (in).isEquivalentTo (read.tree));

    // With the root, 255 nested children make 256 levels, the most that are accepted; the refused
    // case below has one more.
    for (const auto& deep : {readBytes (nestedStream (255)), readBytes (nestedArrays (200))})
        EXPECT_TRUE (deep) << "deep but within the limit: " << deep.error;
}

TEST (BinaryTreeReaderTest, CorruptStreamsAreRefused)
{
    const auto valid = bytesOf (streamOf (everyKind()));
    struct Case
    {
        const char* name;
        std::string bytes;
        gl::BinaryTreeLimits limits;
    };
    // The explicit lengths matter: without them a string would end at its first zero byte. Most
    // cases break one rule in a tiny stream, such as a count of 5 with no data after it. The two
    // cases with their own limits use acceptable data and lower a limit to one property, or to one
    // byte less than the stream.
    const Case cases[] = {
        {"an array of 2^31 elements",
         std::string ("userData\0\x01\x01p\0\x01\x02\x07\x04\xff\xff\xff\x7f", 21),
         {}},
        {"100000 nested children", nestedStream (100000), {}},
        {"257 levels", nestedStream (256), {}},
        {"one byte after the tree", valid + '\0', {}},
        {"a count past the data", std::string ("r\0\x01\x05", 4), {}},
        {"a negative count", std::string ("r\0\x81\x01", 4), {}},
        {"a five-byte number", std::string ("r\0\x05\x01\x00\x00\x00\x00\x00", 9), {}},
        {"a property without a name", std::string ("r\0\x01\x01\0\x01\x02\0", 8), {}},
        {"a name that is not UTF-8", std::string ("r\xff\0\0\0", 5), {}},
        {"a string that is not UTF-8", std::string ("r\0\x01\x01p\0\x01\x03\x05\xc3\0\0", 12), {}},
        {"an int of the wrong length", std::string ("r\0\x01\x01p\0\x01\x03\x01\x01\x02\0", 12), {}},
        {"an array of the wrong length",
         std::string ("r\0\x01\x01p\0\x01\x05\x07\x01\x01\x00\x00\0", 14),
         {}},
        {"a child without a type", std::string ("r\0\0\x01\x01\0\0\0", 8), {}},
        {"arrays nested too deeply", nestedArrays (300), {}},
        {"too many properties",
         std::string ("r\0\x01\x02"
                      "a\0\0"
                      "b\0\0"
                      "\0",
                      11),
         gl::BinaryTreeLimits{1024, 256, 1}},
        {"over the size limit", valid, gl::BinaryTreeLimits{valid.size() - 1}},
        {"JUCE's form of an invalid tree", std::string ("\0\0\0", 3), {}},
        {"empty", "", {}},
        {"a property named twice (two empty binary values)",
         std::string ("r\0\x01\x02p\0\x01\x01\x08p\0\x01\x01\x08\0", 15),
         {}},
    };
    for (const auto& c : cases)
    {
        const auto read = readBytes (c.bytes, c.limits);
        EXPECT_FALSE (read) << c.name;
        // A refusal without a reason would fail here too, since callers need a text to show.
        EXPECT_TRUE (read.error.isNotEmpty()) << c.name;
    }

    // Cuts the valid stream at each length from 0 to one byte short. No beginning of a stream may
    // pass for a complete tree.
    for (size_t n = 0; n < valid.size(); ++n)
        EXPECT_FALSE (readBytes (valid.substr (0, n)))
            << "cut after " << n << " of " << valid.size() << " bytes";
}
