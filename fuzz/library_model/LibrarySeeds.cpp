// Writes the seed corpus of the library fuzzer into the folder given: library trees and
// settings as the library writes them, and an ID3v2 tag.
#include "library_model/LibraryFiles.h"

int main (int argc, char** argv)
{
    if (argc != 2)
        return 2;
    // A relative argument is resolved against the working directory; an absolute one is taken as
    // it is.
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();
    // Replaces a file of the same name, so a repeated run renews the seeds.
    const auto write = [&folder] (const char* name, const juce::MemoryBlock& bytes)
    { folder.getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize()); };

    juce::ValueTree samples ("Samples");
    // One above the highest item UID below: the three items take 10000 to 10002.
    samples.setProperty ("UID", 10003, nullptr);
    for (int i = 0; i < 3; ++i)
    {
        juce::ValueTree item ("Sample");
        item.setProperty ("path", "/music/Drums/kick" + juce::String (i) + ".wav", nullptr);
        item.setProperty ("title", "kick" + juce::String (i), nullptr);
        item.setProperty ("length", 1.5, nullptr);
        item.setProperty ("UID", 10000 + i, nullptr);
        samples.appendChild (item, nullptr);
    }
    write ("samples", gl::library::serialise (samples));

    // Nested one level deeper than the samples, and with an empty property value.
    juce::ValueTree presets ("Presets");
    juce::ValueTree delay ("Delay");
    juce::ValueTree preset ("Preset");
    preset.setProperty ("name", "Echo", nullptr);
    preset.setProperty ("pack", "", nullptr);
    delay.appendChild (preset, nullptr);
    presets.appendChild (delay, nullptr);
    write ("presets", gl::library::serialise (presets));

    juce::FileSearchPath paths;
    paths.add (juce::File ("/music"));
    write ("settings", gl::library::serialise (gl::library::makeSettingsTree (paths)));

    // The last header byte, 0x10, counts the 16 bytes that follow: a 10-byte frame header and 6
    // bytes of content, which are one zero byte and the five letters of the title.
    const char tag[] = "ID3\x03\x00\x00\x00\x00\x00\x10"
                       "TIT2\x00\x00\x00\x06\x00\x00\x00Title";
    // The tag holds zero bytes, so its length comes from sizeof, less the literal's closing zero:
    // 26 bytes.
    write ("id3", juce::MemoryBlock (tag, sizeof (tag) - 1));
    return 0;
}
