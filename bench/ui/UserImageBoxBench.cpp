// Choosing a 4000 x 3000 JPEG as the profile picture on the message thread: read and decode,
// crop to the centred square, scale to 80 x 80, encode and write (aim <= 200 ms). The upload
// that follows goes to a closed local port and fails at once.
#include <benchmark/benchmark.h>

#include "BenchSetUp.h"
#include "globals/UserMessage.h"
#include "ui/UserImageBox.h"

namespace
{
/** A 4000 x 3000 JPEG with detail in it (a flat picture compresses and decodes unrealistically
    fast), written once per run. */
juce::File largeJpeg (const juce::File& folder)
{
    juce::Image image (juce::Image::RGB, 4000, 3000, false);
    juce::Random random (7);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            image.setPixelAt (x, y,
                              juce::Colour ((juce::uint8) (x * 255 / 4000), (juce::uint8) (y * 255 / 3000),
                                            (juce::uint8)random.nextInt (256)));
    const auto file = folder.getChildFile ("large.jpg");
    juce::FileOutputStream out (file);
    juce::JPEGImageFormat().writeImageToStream (image, out);
    return file;
}
} // namespace

static void BM_ChooseA4000By3000Jpeg (benchmark::State& state)
{
    glbench::redirectWebService();
    gl::setMessageHook ([] (const juce::String&) {});
    const juce::TemporaryFile folder;
    folder.getFile().createDirectory();
    const auto chosen = largeJpeg (folder.getFile());
    {
        UserImageBox box;
        box.pictureFile = folder.getFile().getChildFile ("Profile Image.jpeg");
        for (auto _ : state)
        {
            box.takeChosenPicture (chosen);
            benchmark::DoNotOptimize (box.picture.getPixelAt (40, 40));
        }
    }
    folder.getFile().deleteRecursively();
    gl::setMessageHook ({});
}
BENCHMARK (BM_ChooseA4000By3000Jpeg)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (10);
