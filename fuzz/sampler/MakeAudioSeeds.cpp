// Writes the seed corpus of the audio-file fuzzer into the folder given as its argument:
// short files of every basic format, the MP3 fixture's first frames as they are and turned
// into joint stereo with intensity stereo, and files whose headers claim more than they hold.
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
juce::AudioBuffer<float> tone (int channels, int frames, double rate)
{
    juce::AudioBuffer<float> b (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample (c, i,
                         0.5f * (float)std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / rate));
    return b;
}

juce::MemoryBlock encode (juce::AudioFormat& format, int channels, int frames, double rate, int bits)
{
    juce::MemoryBlock data;
    auto stream = std::make_unique<juce::MemoryOutputStream> (data, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), rate, (unsigned)channels, bits, {}, 0));
    if (writer != nullptr)
    {
        stream.release();
        writer->writeFromAudioSampleBuffer (tone (channels, frames, rate), 0, frames);
    }
    writer.reset();
    return data;
}

void save (const juce::File& folder, const char* name, const juce::MemoryBlock& data)
{
    folder.getChildFile (name).replaceWithData (data.getData(), data.getSize());
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s MP3_FIXTURE OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const juce::File fixture (juce::String::fromUTF8 (argv[1]));
    const juce::File folder (juce::String::fromUTF8 (argv[2]));
    folder.createDirectory();

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    save (folder, "mono16_48k.wav", encode (wav, 1, 300, 48000.0, 16));
    save (folder, "stereo32_44k.wav", encode (wav, 2, 200, 44100.0, 32));
    save (folder, "stereo24_22k.aiff", encode (aiff, 2, 200, 22050.0, 24));
    save (folder, "stereo16_48k.flac", encode (flac, 2, 2000, 48000.0, 16));

    auto slow = encode (wav, 1, 200, 44100.0, 16);
    const auto* bytes = static_cast<const char*> (slow.getData());
    const auto format = (size_t)(std::search (bytes, bytes + slow.getSize(), "fmt ", "fmt " + 4) - bytes);
    for (size_t i = 0; i < 4; ++i) // 1 Hz in the "fmt " chunk
        slow[format + 12 + i] = (char)(i == 0 ? 1 : 0);
    save (folder, "rate1hz.wav", slow);

    auto claiming = encode (flac, 1, 4410, 44100.0, 16);
    const juce::uint64 frames = 300000000;
    claiming[21] = (char)((claiming[21] & 0xf0) | (int)((frames >> 32) & 0x0f));
    for (int i = 0; i < 4; ++i)
        claiming[(size_t)(22 + i)] = (char)((frames >> (8 * (3 - i))) & 0xff);
    save (folder, "claims3e8.flac", claiming);

    juce::MemoryBlock mp3;
    if (!fixture.loadFileAsData (mp3) || mp3.getSize() < 1536)
        return 1;
    mp3.setSize (1536); // eight 192-byte frames
    save (folder, "mono_48k.mp3", mp3);
    for (auto [name, mode] : {std::pair ("intensity.mp3", 0x54), std::pair ("ms_intensity.mp3", 0x74)})
    {
        auto stereo = mp3;
        for (size_t f = 0; f + 4 <= stereo.getSize(); f += 192)
            stereo[f + 3] = (char)(mode | (stereo[f + 3] & 0x0f));
        save (folder, name, stereo);
    }

    // One frame header (joint stereo, intensity stereo) whose side information sends the
    // intensity-stereo step past the end of its 576-value granule.
    const unsigned char overrun[] = {0xff, 0xfb, 0xc4, 0x54, 0, 0, 0, 0, 0, 0, 0, 0x0b, 0, 0x0b};
    save (folder, "intensity_overrun.mp3", juce::MemoryBlock (overrun, sizeof (overrun)));
    return 0;
}
