/*
 * Paints one player's analysis picture with the play position, onsets and beat grid on top. The
 * analyser's change message fetches a new picture, and a timer repaints in between so that the
 * play position moves. paint copies the beats and the grid under their own locks and draws from
 * the copies, so the analysis thread is not held up by drawing.
 */
#include "sampler/TrackPictureView.h"

#include "globals/ColourIds.h"
#include "sampler/SamplePlayer.h"
#include "ui/PanelPainting.h"

namespace
{
constexpr int refreshMs = 100;
constexpr int dotSize = 3;
constexpr float beatRow = 10.0f, gridRow = 30.0f;
} // namespace

Spectrogram::Spectrogram (SamplePlayer& player) : owner (player)
{
    image = owner.analyser->getSpectrogram();
    startTimer (refreshMs);
    setSize (130, 100);
    owner.analyser->addChangeListener (this);
    repaint();
}

Spectrogram::~Spectrogram()
{
    owner.analyser->removeChangeListener (this);
}

void Spectrogram::changeListenerCallback (juce::ChangeBroadcaster*)
{
    image = owner.analyser->getSpectrogram();
    repaint();
}

int Spectrogram::xOf (int position, int w, int numFrames) noexcept
{
    // The picture starts at x = 2 and is w - 4 wide; the final 1 centres the 3-pixel dot. With w =
    // 130 and 100 frames, position 25000 gives 63 + 2 - 1 = 64. numFrames must not be 0, which
    // paint checks first.
    return (int)std::floor ((double)position * (w - 4) / ((double)TrackAnalyzer::frameSize * numFrames) +
                            2.0) -
           1;
}

void Spectrogram::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (findColour (gl::colourIds::baseColourId));
    image = owner.analyser->getSpectrogram();
    g.drawImage (image, 2, 2, w - 4, h - 4, 0, 0, image.getWidth(), image.getHeight());

    if (owner.isPlaying() && h >= 5)
    {
        const int length = owner.getClipLength();
        // A clip without length puts the line at the right edge instead of dividing by zero.
        const double q =
            length <= 0 ? 1.0 : juce::jmin (1.0, (double)(int)owner.shifter.readPosition / (double)length);
        g.setColour (juce::Colours::goldenrod);
        g.fillRect ((int)std::floor (q * w), 2, 1, h - 4);
    }

    const auto& data = owner.analyser->data;
    const int numFrames = data.frames.size();
    if (numFrames > 0)
    {
        juce::Array<SpectralData::Beat> beats;
        {
            const juce::ScopedLock sl (data.beats.getLock());
            beats.addArray (data.beats);
        }
        for (const auto& beat : beats)
        {
            g.setColour (juce::Colours::lightblue.withBrightness (0.5f * 0.5f * beat.strength + 0.5f)
                             .withRotatedHue (0.1f * 0.5f * beat.strength));
            g.fillEllipse ((float)xOf (beat.position, w, numFrames), beatRow, (float)dotSize, (float)dotSize);
        }

        juce::Array<int> grid;
        {
            const juce::ScopedLock sl (data.beatGrid.getLock());
            for (int p : data.beatGrid)
                grid.add (p);
        }
        g.setColour (juce::Colours::greenyellow);
        for (int p : grid)
            g.fillEllipse ((float)xOf (p, w, numFrames), gridRow, (float)dotSize, (float)dotSize);
    }
    paintBorder (g, this);
}
