/*
 * Checks a decoder that turns a readable audio file into a clip at a target rate. The input files
 * are built in memory by JUCE's writers, some get altered header fields, and decodeBytes then
 * reports whether a reader accepted the bytes and what the decoder made of them. convertWhole does
 * the same rate conversion on whole buffers and serves as the reference for a bit-for-bit
 * comparison. The last two tests check the length arithmetic by itself and hold JUCE-style MP3
 * reading to a stored frame count and digest.
 */
#include "sampler/AudioFileDecoder.h"
#include "support/AudioFiles.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace
{
constexpr double deviceRate = 44100.0;
// 158,760,000 frames. The 1 Hz case below would convert to 2,646,000,000 frames, far over this,
// while the 1000 Hz case gives 88,200.
constexpr juce::int64 oneHour = (juce::int64) (deviceRate * 3600.0);

/** An audio file in memory, written by one of JUCE's writers. */
juce::MemoryBlock encode (juce::AudioFormat& format, const juce::AudioBuffer<float>& audio, double rate,
                          int bits)
{
    auto data = gltest::encodeAudio (format, audio, rate, bits);
    // A non-fatal check, because googletest's ASSERT macros need a function that returns void.
    EXPECT_GT (data.getSize(), 0u) << "the format wrote nothing";
    return data;
}

juce::MemoryBlock wavFile (double rate, int frames, int channels = 1, int bits = 16)
{
    juce::WavAudioFormat wav;
    return encode (wav, gltest::makeSine (channels, frames, 440.0, rate, 0.5f), rate, bits);
}

/** Puts value into the little-endian 32-bit field at offset bytes into the "fmt " chunk. */
void pokeFormat32 (juce::MemoryBlock& data, size_t offset, juce::uint32 value)
{
    const auto* bytes = static_cast<const char*> (data.getData());
    // Starts after the 12 bytes of RIFF id, size and WAVE id, then moves byte by byte, so chunks
    // ahead of "fmt " do no harm. The offset counts from the chunk's id, not from its contents.
    size_t chunk = 12;
    while (chunk + 4 < data.getSize() && std::memcmp (bytes + chunk, "fmt ", 4) != 0)
        ++chunk;
    // Shifting gives the same bytes on any host: 768000 is 0x000bb800 and is stored as 00 b8 0b
    // 00.
    for (size_t i = 0; i < 4; ++i)
        data[chunk + offset + i] = (char)((value >> (8 * i)) & 0xff);
}

// A file without a reader and a file the decoder refuses both end as failed; readerMade tells the
// two apart.
struct Decoded
{
    bool readerMade = false;
    AudioFileDecoder::Result result = AudioFileDecoder::Result::failed;
    juce::AudioBuffer<float> clip;
};

Decoded decodeBytes (const juce::MemoryBlock& data, double targetRate = deviceRate,
                     juce::int64 longest = oneHour)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    Decoded d;
    // The stream refers to data without copying it, so the block has to outlive the reader.
    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (data, false)));
    d.readerMade = reader != nullptr;
    if (reader != nullptr)
        d.result =
            AudioFileDecoder (targetRate, longest).decode (*reader, (juce::int64)data.getSize(), d.clip);
    return d;
}

/** The rate conversion in its whole-buffer form: the file read whole, the low-pass over the
    whole source or result, then the interpolation in blocks of 4096.
*/
juce::AudioBuffer<float> convertWhole (const juce::MemoryBlock& data, double targetRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (data, false)));
    const int inLength = (int)reader->lengthInSamples;
    juce::AudioBuffer<float> source (2, inLength);
    reader->read (&source, 0, inLength, 0, true, true);

    // Rounds down: 50001 frames at 48 kHz become 45938.42 at 44.1 kHz, so 45938.
    const int outLength = (int)std::floor ((double)inLength / reader->sampleRate * targetRate);
    juce::AudioBuffer<float> out (2, outLength);
    out.clear();
    // Taken from the two lengths, not from the rates, so the rounding above shows in it: 45938 /
    // 50001 is 0.9187416, not 0.91875.
    const float ratio = (float)outLength / (float)inLength;
    const float v = juce::jmin (ratio, 1.0f / ratio);
    juce::IIRFilter filters[2];
    // The coefficients depend on cutoff over rate, which is v / 2. Run over a 48 kHz source going
    // down to 44.1 kHz, that puts the cutoff near 22050 Hz, half the target rate. Run over a 44.1
    // kHz result made from 22.05 kHz, it lies at 11025 Hz, half the source rate.
    for (auto& f : filters)
        f.setCoefficients (juce::IIRCoefficients::makeLowPass (targetRate, targetRate * v / 2.0));
    // Going down, the source is filtered before interpolation, since content above the new half
    // rate would fold back and could not be removed later. Within 0.0001 of a ratio of 1 neither
    // filter runs.
    if (ratio < 0.9999f)
        for (int c = 0; c < 2; ++c)
            filters[c].processSamples (source.getWritePointer (c), inLength);

    for (int c = 0; c < 2; ++c)
    {
        // The interpolator keeps its last inputs and its fraction between blocks, so one object
        // serves a whole channel and the next channel starts with a new one.
        juce::LagrangeInterpolator interpolator;
        int consumed = 0;
        for (int s = 0; s < outLength; s += 4096)
        {
            const int num = juce::jmin (4096, outLength - s);
            // The return value is the number of input samples used, which moves the read pointer
            // for the next block. With a wrap of 0, silence follows once the input runs out.
            consumed += interpolator.process (1.0 / ratio, source.getReadPointer (c) + consumed,
                                              out.getWritePointer (c) + s, num, inLength - consumed, 0);
            // Keeps the read pointer inside the source and the available count from going below
            // zero.
            consumed = juce::jmin (consumed, inLength);
        }
    }
    if (ratio > 1.0001f)
        for (int c = 0; c < 2; ++c)
            filters[c].processSamples (out.getWritePointer (c), outLength);
    // This is the decoder's own function, so the reference is independent for the conversion but
    // not for the normalising.
    AudioFileDecoder::normalise (out, targetRate);
    return out;
}
} // namespace

// The samples are compared as bits, so a float operation done in another order can fail this test
// even if the difference is inaudible.
TEST (AudioFileDecoderTest, ConversionReadingAsItGoesEqualsTheWholeBufferForm)
{
    struct Case
    {
        const char* name;
        double fileRate, targetRate;
        int frames;
    };
    const Case cases[] = {
        {"48 kHz down to 44.1 kHz", 48000.0, 44100.0, 50001},
        {"22.05 kHz up to 44.1 kHz", 22050.0, 44100.0, 30011},
        {"96 kHz down to 44.1 kHz", 96000.0, 44100.0, 70000},
        {"8 kHz up to 48 kHz", 8000.0, 48000.0, 9001},
        {"768 kHz down to 8 kHz", 768000.0, 8000.0, 200003},
        {"1 kHz up to 96 kHz", 1000.0, 96000.0, 1500},
        {"shorter than one read", 48000.0, 44100.0, 777},
    };
    for (const auto& c : cases)
    {
        // A tone with silent stretches, so the filter state falls to the smallest values
        // at chunk boundaries too.
        auto audio = gltest::makeSine (2, c.frames, 997.0, c.fileRate, 0.5f);
        // Frames 6000 to 11999, 18000 to 23999 and so on are silenced. Cases shorter than 6001
        // frames stay a plain tone.
        for (int i = 0; i < c.frames; ++i)
            if ((i / 6000) % 2 == 1)
                for (int ch = 0; ch < 2; ++ch)
                    audio.setSample (ch, i, 0.0f);
        juce::WavAudioFormat wav;
        const auto file = encode (wav, audio, c.fileRate, 32);

        const auto expected = convertWhole (file, c.targetRate);
        const auto d = decodeBytes (file, c.targetRate);
        ASSERT_EQ (d.result, AudioFileDecoder::Result::loaded) << c.name;
        // Must be fatal: memcmp below reads this many samples from both clips.
        ASSERT_EQ (d.clip.getNumSamples(), expected.getNumSamples()) << c.name;
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (std::memcmp (d.clip.getReadPointer (ch), expected.getReadPointer (ch),
                                    sizeof (float) * (size_t)expected.getNumSamples()),
                       0)
                << c.name << ", channel " << ch;
    }
}

TEST (AudioFileDecoderTest, FilesThatClaimMoreThanTheyHoldAreRefused)
{
    using R = AudioFileDecoder::Result;
    struct Case
    {
        const char* name;
        std::function<juce::MemoryBlock()> make;
        juce::int64 longest;
        R expected;
        bool readable = true; // false: no reader accepts the bytes
    };

    const auto wavAtRate = [] (juce::uint32 rate, int frames)
    {
        return [rate, frames]
        {
            auto data = wavFile (44100.0, frames);
            pokeFormat32 (data, 12, rate);     // sample rate
            // A mono 16-bit frame takes 2 bytes. For 0xfffffff0 the product wraps round in 32
            // bits.
            pokeFormat32 (data, 16, rate * 2); // bytes per second
            return data;
        };
    };
    const auto flacClaiming = [] (juce::uint64 frames)
    {
        return [frames]
        {
            juce::FlacAudioFormat flac;
            juce::AudioBuffer<float> silence (1, 4410);
            silence.clear();
            auto data = encode (flac, silence, 44100.0, 16);
            // STREAMINFO: the 36-bit total sample count ends at byte 25.
            auto* b = static_cast<juce::uint8*> (data.getData());
            // Byte 21 shares its upper half with another field, which is kept; its lower half
            // takes bits 32 to 35 of the count. 300000000 is 0x11e1a300, so bytes 22 to 25 become
            // 11 e1 a3 00.
            b[21] = (juce::uint8) ((b[21] & 0xf0) | ((frames >> 32) & 0x0f));
            for (int i = 0; i < 4; ++i)
                b[22 + i] = (juce::uint8) ((frames >> (8 * (3 - i))) & 0xff);
            return data;
        };
    };

    // Limits are tested on both sides: 999 and 1000 Hz, 768000 and 768001 Hz, and 48000 frames at
    // 48 kHz, which convert to 44100, against longest clips of 44099 and 44100. The FLAC claiming
    // 3e8 frames gets a limit of 2^40, so the clip length cannot be what refuses it.
    const Case cases[] = {
        {"1 Hz, 60000 frames", wavAtRate (1, 60000), oneHour, R::failed},
        {"999 Hz", wavAtRate (999, 2000), oneHour, R::failed},
        {"1000 Hz", wavAtRate (1000, 2000), oneHour, R::loaded},
        {"768000 Hz", wavAtRate (768000, 20000), oneHour, R::loaded},
        {"768001 Hz", wavAtRate (768001, 20000), oneHour, R::failed},
        {"4 GHz", wavAtRate (0xfffffff0u, 2000), oneHour, R::failed},
        {"a FLAC of 0.1 s as it is", flacClaiming (4410), oneHour, R::loaded},
        {"a FLAC claiming 3e8 frames", flacClaiming (300000000), (juce::int64)1 << 40, R::failed},
        {"one second at the longest clip", [] { return wavFile (44100.0, 44100); }, 44100, R::loaded},
        {"one frame over the longest clip", [] { return wavFile (44100.0, 44101); }, 44100, R::failed},
        {"converted length over the longest clip", [] { return wavFile (48000.0, 48000); }, 44099, R::failed},
        {"converted length at the longest clip", [] { return wavFile (48000.0, 48000); }, 44100, R::loaded},
        {"MP3 whose intensity stereo runs past its granule",
         []
         {
             const unsigned char frame[] = {0xff, 0xfb, 0xc4, 0x54, 0, 0, 0, 0, 0, 0, 0, 0x0b, 0, 0x0b};
             return juce::MemoryBlock (frame, sizeof (frame));
         },
         oneHour, R::failed, false},
    };
    for (const auto& c : cases)
    {
        const auto d = decodeBytes (c.make(), deviceRate, c.longest);
        ASSERT_EQ (d.readerMade, c.readable) << c.name;
        EXPECT_EQ (d.result, c.expected) << c.name;
        if (c.expected == R::loaded)
        {
            // The WAV and FLAC sources here are mono, yet a loaded clip has two channels.
            EXPECT_EQ (d.clip.getNumChannels(), 2) << c.name;
        }
    }
}

TEST (AudioFileDecoderTest, ConvertedLengthsNeverOverflow)
{
    struct Case
    {
        const char* name;
        juce::int64 frames;
        double fileRate, targetRate;
        juce::int64 expected;
    };
    // Three frames give 2.75625, so 2. The 1 Hz result does not fit in 32 bits, and -1 stands for
    // a length that cannot be given.
    const Case cases[] = {
        {"48 kHz second", 48000, 48000.0, 44100.0, 44100},
        {"1 Hz, 60000 frames", 60000, 1.0, 44100.0, 2646000000},
        {"rounds down", 3, 48000.0, 44100.0, 2},
        {"zero rate", 100, 0.0, 44100.0, -1},
        {"not a number", 100, std::nan (""), 44100.0, -1},
        {"beyond 64 bits", (juce::int64)1 << 62, 1.0, 768000.0, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ (AudioFileDecoder::convertedLength (c.frames, c.fileRate, c.targetRate), c.expected)
            << c.name;
}

TEST (AudioFileDecoderTest, TheMp3FixtureDecodesToTheSameFrames)
{
    // The frames JUCE's own MP3 reader gives for the fixture: their count and a digest of
    // their bits. The bound-checked copy of the reader must give exactly these, so stored
    // cue points keep their places.
    constexpr juce::int64 expectedFrames = 49536;
    constexpr juce::uint64 expectedDigest = 4056355050084924307ull;

    juce::MemoryBlock data;
    ASSERT_TRUE (juce::File (GL_SAMPLER_FIXTURES).getChildFile ("tone440_48k.mp3").loadFileAsData (data));
    juce::MP3AudioFormat mp3;
    // The reader takes over the stream, and the true argument deletes the stream if no reader can
    // be made.
    std::unique_ptr<juce::AudioFormatReader> reader (
        mp3.createReaderFor (new juce::MemoryInputStream (data, false), true));
    ASSERT_NE (reader, nullptr);

    const auto frames = reader->lengthInSamples;
    juce::AudioBuffer<float> decoded ((int)reader->numChannels, (int)frames);
    ASSERT_TRUE (reader->read (&decoded, 0, (int)frames, 0, true, true));
    juce::uint64 digest = 1469598103934665603ull; // FNV-1a over the samples' bits
    // The stored digest depends on this order, channel after channel, and on folding in 32 bits
    // per step. Changing either needs a new expected value.
    for (int c = 0; c < decoded.getNumChannels(); ++c)
        for (int i = 0; i < decoded.getNumSamples(); ++i)
        {
            juce::uint32 bits;
            const float sample = decoded.getSample (c, i);
            std::memcpy (&bits, &sample, sizeof (bits));
            digest = (digest ^ bits) * 1099511628211ull;
        }
    EXPECT_EQ (frames, expectedFrames);
    EXPECT_EQ (digest, expectedDigest);
}
