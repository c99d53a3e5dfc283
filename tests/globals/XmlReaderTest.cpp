/*
 * Checks a reader that turns bytes, files and plug-in state blocks into a juce::XmlElement, or
 * returns no element and an error text. Documents it accepts are compared with the result of
 * JUCE's own parser, and broken or oversized ones must be refused under the limits passed in.
 * Further tests cover the checks on files, the making of legal element names and the binary block
 * that juce::AudioProcessor writes. Most cases go through small tables, with helpers that build
 * deep nesting and pass bytes on with their length.
 */
#include "globals/XmlReader.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <string>

namespace
{
// n must not be negative, because the cast would turn it into an enormous reservation. Reserving
// first avoids repeated copying for the 100000 levels used below.
std::string repeat (const std::string& s, int n)
{
    std::string out;
    out.reserve (s.size() * (size_t)n);
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Gives depth opening tags followed by as many closing ones: 2 gives <a><a></a></a>.
std::string nested (int depth)
{
    return repeat ("<a>", depth) + repeat ("</a>", depth);
}

// Passes the length along with the pointer, so a zero byte inside the text reaches the parser
// instead of ending the input.
gl::XmlReader::Result parseBytes (const std::string& bytes,
                                  const gl::XmlLimits& limits = gl::XmlReader::listOrState)
{
    return gl::XmlReader::parse (bytes.data(), bytes.size(), limits);
}
} // namespace

TEST (XmlReaderTest, ValidDocumentsGiveWhatJuceGives)
{
    struct Case
    {
        const char* name;
        std::string text;
    };
    // The 256 levels are the deepest nesting accepted; the next test refuses 257 under the same
    // limits. In the ISO-8859-1 case the bytes c3 a4 must come out as one character, as UTF-8 has
    // it, and not as two.
    const Case cases[] = {
        {"header and attributes in order",
         R"(<?xml version="1.0" encoding="UTF-8"?><PROPERTIES><VALUE name="b" val="2"/><VALUE name="a" val="1"/></PROPERTIES>)"},
        {"entities and character references",
         R"(<r a="&lt;x&gt; &amp; &quot;q&quot; &#10;&#x41;">t &amp; u</r>)"},
        {"whitespace-only text is dropped", "<r>\n  <c/>\n  <d>  </d>\r\n</r>"},
        {"text with line ends and a comment", "<r>one\r\ntwo<!-- c --> three<c/>four</r>"},
        {"each CDATA section is a text element", "<r>a<![CDATA[<b>]]><![CDATA[]]>c</r>"},
        {"non-ASCII values", "<r n=\"\xe2\x82\xac\xf0\x9f\x8e\xb5\">\xc3\xb0</r>"},
        {"byte-order mark and trailing whitespace", "\xef\xbb\xbf<r x=\"1\"/>\n\n"},
        {"content after the root is ignored", "<r><c/></r><other/>garbage"},
        {"a declared encoding is read as UTF-8",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r v=\"\xc3\xa4\"/>"},
        {"a document type without entities", "<!DOCTYPE r><r/>"},
        {"256 levels", nested (256)},
    };
    for (const auto& c : cases)
    {
        const auto read = parseBytes (c.text);
        // JUCE drops a byte-order mark when it reads a file, not in a string.
        const auto reference = c.text.rfind ("\xef\xbb\xbf", 0) == 0 ? c.text.substr (3) : c.text;
        const auto juceText = juce::String::fromUTF8 (reference.data(), (int)reference.size());
        const auto expected = juce::parseXML (juceText);
        // Both results are dereferenced below, so a missing one has to end the test here.
        ASSERT_NE (expected, nullptr) << c.name;
        ASSERT_TRUE (read) << c.name << ": " << read.error;
        // Comparing the written text also catches attributes that change their order, as well as
        // text elements that are split or joined differently.
        EXPECT_EQ (read.element->toString(), expected->toString()) << c.name;
        EXPECT_TRUE (read.error.isEmpty()) << c.name;
    }
}

TEST (XmlReaderTest, HostileAndBrokenInputIsRefused)
{
    // Sets only the size limit. The text meant for it has 3 + 70 + 4 = 77 bytes and so exceeds 64.
    const gl::XmlLimits small{64};
    struct Case
    {
        const char* name;
        std::string text;
        gl::XmlLimits limits;
    };
    const Case cases[] = {
        {"the 12 bytes that never return", "<?\?><r><?\?>=", gl::XmlReader::settingsFile},
        {"the same as a settings file", "<?\?><PROPERTIES><?\?>=", gl::XmlReader::settingsFile},
        {"100000 nested elements", "<PROPERTIES>" + nested (100000) + "</PROPERTIES>",
         gl::XmlReader::settingsFile},
        {"257 levels", nested (257), gl::XmlReader::listOrState},
        {"a lone 0xff in an attribute", "<F t=\"\xff", gl::XmlReader::listOrState},
        {"a lone continuation byte", "<F t=\"\xb0\"/>", gl::XmlReader::listOrState},
        {"an overlong slash", "<F t=\"\xc0\xaf\"/>", gl::XmlReader::listOrState},
        {"a surrogate", "<F t=\"\xed\xa0\x80\"/>", gl::XmlReader::listOrState},
        {"past U+10FFFF", "<F t=\"\xf4\x90\x80\x80\"/>", gl::XmlReader::listOrState},
        {"a zero byte", std::string ("<F t=\"a\0b\"/>", 12), gl::XmlReader::listOrState},
        {"a sequence cut at the end", "<F/>\xe2\x82", gl::XmlReader::listOrState},
        {"entity declarations",
         "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]><r>&b;</r>",
         gl::XmlReader::listOrState},
        {"over the size limit", "<r>" + std::string (70, 'x') + "</r>", small},
        {"too many attributes", "<r a=\"\" b=\"\" c=\"\"/>", gl::XmlLimits{1024, 256, 2}},
        {"empty", "", gl::XmlReader::listOrState},
        {"whitespace only", "  \n", gl::XmlReader::listOrState},
        {"text only", "garbage", gl::XmlReader::listOrState},
        {"unclosed", "<KNOWNPLUGINS><PLUGIN", gl::XmlReader::listOrState},
        {"mismatched tags", "<a><b></a></b>", gl::XmlReader::listOrState},
        {"duplicate attribute", "<a x=\"1\" x=\"2\"/>", gl::XmlReader::listOrState},
    };
    for (const auto& c : cases)
    {
        const auto read = parseBytes (c.text, c.limits);
        EXPECT_FALSE (read) << c.name;
        // A refusal must not hand out a half-built tree, and it must give a reason.
        EXPECT_EQ (read.element, nullptr) << c.name;
        EXPECT_TRUE (read.error.isNotEmpty()) << c.name;
    }
}

TEST (XmlReaderTest, FilesAreCheckedBeforeTheyAreRead)
{
    // createTempFile only picks an unused name, so the folder still has to be created.
    const auto folder = juce::File::createTempFile ("xmlreader");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("f.xml");

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        size_t limit;
        bool accepted;
    };
    const auto utf16Text = juce::String::fromUTF8 ("<r v=\"\xc3\xa4\"/>");
    juce::MemoryOutputStream utf16;
    // writeShort puts the low byte first, so the mark becomes ff fe and announces little-endian
    // UTF-16. One short per character is enough here because the text has nothing above U+FFFF.
    utf16.writeShort ((short)0xfeff);
    for (auto c : utf16Text)
        utf16.writeShort ((short)c);

    // The limit itself is still allowed: 4 bytes pass with a limit of 4, and 5 do not.
    const Case cases[] = {
        {"accepted", juce::MemoryBlock ("<r/>", 4), 4, true},
        {"one byte over", juce::MemoryBlock ("<r />", 5), 4, false},
        {"UTF-16 with a byte-order mark", utf16.getMemoryBlock(), 1024, true},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        const auto read = gl::XmlReader::parseFile (file, gl::XmlLimits{c.limit});
        EXPECT_EQ ((bool)read, c.accepted) << c.name << ": " << read.error;
    }
    // The file still holds the last case of the table, so the UTF-16 entry has to stay last for
    // the check on "v".
    const auto read = gl::XmlReader::parseFile (file, gl::XmlReader::settingsFile);
    ASSERT_TRUE (read);
    EXPECT_EQ (read.element->getStringAttribute ("v"), juce::String::fromUTF8 ("\xc3\xa4"));

    EXPECT_FALSE (gl::XmlReader::parseFile (folder, gl::XmlReader::settingsFile)) << "a folder";
    EXPECT_FALSE (gl::XmlReader::parseFile (folder.getChildFile ("none"), gl::XmlReader::settingsFile));
    folder.deleteRecursively();
}

TEST (XmlReaderTest, LegalElementNamesReadBack)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };
    // A legal name comes back unchanged. Otherwise each illegal character becomes one underscore
    // and one more goes in front: "Pitch Offset" gives "_Pitch_Offset". The count goes by
    // characters and not bytes, so the two-byte \xc3\xa9 gives a single underscore. An empty name
    // becomes "_".
    const Case cases[] = {
        {"PitchOffset", "PitchOffset"},
        {"Gain2", "Gain2"},
        {"_x", "_x"},
        {"a:b.c-d", "a:b.c-d"},
        {"2ndGain", "_2ndGain"},
        {"Pitch Offset", "_Pitch_Offset"},
        {"3", "_3"},
        {"", "_"},
        {"-a", "_-a"},
        {"\xc3\xa9t\xc3\xa9", "__t_"},
        {"a<b>\"c", "_a_b__c"},
    };
    for (const auto& c : cases)
    {
        const auto name = gl::XmlReader::legalElementName (juce::CharPointer_UTF8 (c.text));
        EXPECT_EQ (name, juce::CharPointer_UTF8 (c.expected)) << c.text;
        // Parsing an element with the new name proves that the reader itself accepts it as a tag.
        const auto read = gl::XmlReader::parse ("<" + name + " v=\"1\"/>", gl::XmlReader::listOrState);
        ASSERT_TRUE (read) << c.text << ": " << read.error;
        EXPECT_EQ (read.element->getTagName(), name) << c.text;
    }
}

TEST (XmlReaderTest, StateBlocksAsJuceWritesThem)
{
    juce::XmlElement state ("Gain");
    state.setAttribute ("v", "\xc3\xa4");
    juce::MemoryBlock written;
    juce::AudioProcessor::copyXmlToBinary (state, written);

    const auto read = gl::XmlReader::parseStateBlock (written.getData(), written.getSize());
    ASSERT_TRUE (read) << read.error;
    // The argument false makes the order of attributes count in the comparison.
    EXPECT_TRUE (read.element->isEquivalentTo (&state, false));

    // Builds a block by hand as two little-endian 32-bit numbers, magic and length, followed by
    // the text. The length is not derived from the text, so cases can state a wrong one.
    const auto block = [] (juce::uint32 magic, juce::uint32 length, const std::string& text)
    {
        juce::MemoryOutputStream out;
        out.writeInt ((int)magic);
        out.writeInt ((int)length);
        out.write (text.data(), text.size());
        return out.getMemoryBlock();
    };
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool accepted;
    };
    // A length of 1000 with 4 bytes present reads just those 4, while a length of 3 leaves "<a/",
    // which does not parse. In the nine-byte case the text ends at the zero after "<a/>", so
    // "junk" is not read.
    const Case cases[] = {
        {"a length past the end reads what is there", block (0x21324356, 1000, "<a/>"), true},
        {"a length shorter than the text cuts it", block (0x21324356, 3, "<a/>"), false},
        {"text up to the first zero", block (0x21324356, 9, std::string ("<a/>\0junk", 9)), true},
        {"wrong magic number", block (0x12345678, 4, "<a/>"), false},
        {"zero length", block (0x21324356, 0, "<a/>"), false},
        {"header only", block (0x21324356, 4, ""), false},
        {"a hostile text inside", block (0x21324356, 12, "<?\?><r><?\?>="), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ ((bool)gl::XmlReader::parseStateBlock (c.bytes.getData(), c.bytes.getSize()), c.accepted)
            << c.name;
    EXPECT_FALSE (gl::XmlReader::parseStateBlock (nullptr, 0));
}
