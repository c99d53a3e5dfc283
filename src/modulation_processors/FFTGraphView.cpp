/*
 * Plots a spectrum as a curve over a trail of its earlier selves. Each timer tick, while the view
 * is showing, steps the opacity from the age of the last audio block, then runs the analysis,
 * rebuilds the curve and asks for a repaint. Painting changes state too: it fades the trail image,
 * draws the curve into it, greys it when no audio arrives and shifts it before scaling it to the
 * component, so each paint of a large enough view ages the trail by one step.
 */
#include "modulation_processors/FFTGraphView.h"

#include "style/Style.h"

#include <cmath>

namespace
{
/** Lowest and highest level of the curve, dB. */
constexpr float floorDb = -20.0f, ceilingDb = 120.0f;

juce::Colour curveBaseColour()
{
    return juce::Colours::purple.withSaturation (0.7f).withBrightness (0.4f);
}

/** Channel brightness as the largest of red, green and blue over 255. */
float channelBrightness (juce::Colour c)
{
    return (float)juce::jmax (c.getRed(), c.getGreen(), c.getBlue()) / 255.0f;
}
} // namespace

FFTGraphView::FFTGraphView (FFTProcessor* a)
    : trailImage (juce::Image::ARGB, imageWidth, imageHeight, true), analyser (a)
{
    if (analyser != nullptr)
        analyser->addViewer();
    const auto c = curveBaseColour();
    curveGradient = juce::ColourGradient (c.withAlpha (0.0f), 0.0f, 0.0f, c.withRotatedHue (0.95f),
                                          (float)imageWidth, 0.0f, false);
    for (int k = 1; k <= 4; ++k)
        curveGradient.addColour (0.2 * k, c.withRotatedHue (0.2f * (float)k));
    imageContext = std::make_unique<juce::Graphics> (trailImage);
    imageContext->setGradientFill (curveGradient);

    setSize (300, 300);
    setInterceptsMouseClicks (false, false);
    startTimer (timerPeriodMs);
}

FFTGraphView::~FFTGraphView()
{
    // The timer stops before the viewer count drops, so no tick can run an analysis for a view
    // that is no longer counted.
    stopTimer();
    if (analyser != nullptr)
        analyser->removeViewer();
    imageContext.reset();
}

void FFTGraphView::setGradientBrightness (float brightness)
{
    for (int i = 0; i < curveGradient.getNumColours(); ++i)
        curveGradient.setColour (i, curveGradient.getColour (i).withBrightness (brightness));
    imageContext->setGradientFill (curveGradient);
}

void FFTGraphView::lookAndFeelChanged()
{
    // Adding 0.6 and wrapping at 1 moves the curve's brightness away from the theme colour's: 0.2
    // gives 0.8 and then 0.84, while 0.6 wraps to 0.2 and gives 0.36. The result stays at 0.2 or
    // above.
    const auto x =
        std::fmod (channelBrightness (getLookAndFeel().findColour (StyleSheet::darkColourId)) + 0.6f, 1.0f);
    setGradientBrightness (0.8f * x + 0.2f);
}

void FFTGraphView::timerCallback()
{
    if (!isShowing())
        return;
    updateOpacity();
    update();
}

void FFTGraphView::updateOpacity()
{
    // Unsigned subtraction keeps the age right when the millisecond counter wraps. At one tick per
    // 100 ms, a full rise takes 10 ticks and a full fall 20.
    const auto age = juce::Time::getMillisecondCounter() - analyser->lastBlockTime.load();
    active = age <= freshnessMs;
    if (active && opacity < maximumOpacity)
        opacity = juce::jlimit (0.0f, maximumOpacity, opacity + 10.0f);
    else if (!active && opacity > 0.0f)
        opacity = juce::jlimit (0.0f, maximumOpacity, opacity - 5.0f);
}

void FFTGraphView::update()
{
    const auto iw = (float)trailImage.getWidth(), ih = (float)trailImage.getHeight();
    const auto rate = analyser->getSampleRate();
    if (iw < 20.0f || ih < 20.0f || !(rate > 0.0))
        return;

    curve.clear();
    // The lowest level, -20 dB, is plotted at 20 image heights below zero, so both ends of the
    // curve rest on that floor.
    curve.startNewSubPath (0.0f, 20.0f * ih);

    if (analyser->hasSignal.load())
    {
        analyser->calculateFFT();
        const auto n = analyser->getFftSize();
        auto* magnitudes = analyser->fft.getMagnitudeScratch();
        if (magnitudes == nullptr || n < 2)
            return;

        for (int i = 0; i < n; ++i)
        {
            // Equal steps of i are equal ratios of frequency: i = 0 is 20 Hz and i = n / 2 about
            // 632 Hz. The matching bin is fractional, so two neighbours are blended.
            const auto f = juce::jlimit (20.0, 20000.0, 20.0 * std::pow (10.0, 3.0 * i / n));
            const auto position = n * f / rate;
            const auto b = (int)position;
            if (b + 1 >= n)
                continue;
            const auto t = (float)(position - b);
            const auto low = analyser->fft.getBinMagnitude (b), high = analyser->fft.getBinMagnitude (b + 1);
            magnitudes[i] = low + t * (high - low);
        }

        int previous = 0;
        for (int x = 0; x < (int)iw; ++x)
        {
            const auto j = (int)((float)x / iw * (float)n);
            if (j == previous)
                continue;
            auto v = magnitudes[j];
            if (j - previous != 1)
            {
                // When a column spans several entries it takes their peak, so narrow peaks
                // survive. With n = 16384, x = 1 gives j = 32 and covers entries 0 to 31.
                v = magnitudes[previous];
                for (int k = previous + 1; k < j; ++k)
                    v = juce::jmax (v, magnitudes[k]);
            }
            previous = j;
            if (std::isnan (v))
                return;
            const auto level = v > 0.0f ? juce::jmax (20.0f * std::log10 (v), -100.0f) : -100.0f;
            curve.lineTo ((float)x, -juce::jlimit (floorDb, ceilingDb, level) * ih);
        }
    }
    curve.lineTo (iw, 20.0f * ih);

    // The curve is stretched to its own height, so the picture shows shape and not absolute level:
    // in a 300 high image it spans y = 148 to 298. A flat curve has no height to scale by and
    // stays far below the image, unseen.
    if (curve.getBounds().getHeight() > 1e-5f)
    {
        curve.applyTransform (curve.getTransformToScaleToFit ({0.0f, 0.0f, iw, ih / 2.0f}, false)
                                  .translated (0.0f, ih / 2.0f - 2.0f));
    }
    repaint();
}

void FFTGraphView::turnTrailGrey()
{
    const juce::Image::BitmapData pixels (trailImage, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
        {
            auto* p = reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y));
            const auto alpha = p->getAlpha();
            if (alpha == 0)
                continue;
            if (alpha == 255)
            {
                const auto mean = (juce::uint8) ((p->getRed() + p->getGreen() + p->getBlue()) / 3);
                p->setARGB (alpha, mean, mean, mean);
                continue;
            }
            // Translucent pixels are stored premultiplied, so the mean is taken on the straight
            // colour and converted back; 200, 50, 20 becomes 90. Opaque pixels need no conversion.
            p->unpremultiply();
            const auto mean = (juce::uint8) ((p->getRed() + p->getGreen() + p->getBlue()) / 3);
            p->setARGB (alpha, mean, mean, mean);
            p->premultiply();
        }
}

void FFTGraphView::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    if (w < 50 || h < 50)
        return;

    trailImage.multiplyAllAlphas (trailFade);
    const auto a = opacity / maximumOpacity;
    if (a > 0.0f && !curve.isEmpty())
    {
        // Setting the gradient replaces the fill together with its opacity, so it has to come
        // before setOpacity.
        imageContext->setGradientFill (curveGradient);
        imageContext->setOpacity (0.125f * a);
        imageContext->fillPath (curve);
        imageContext->setOpacity (a);
        imageContext->strokePath (curve, juce::PathStrokeType (1.2f, juce::PathStrokeType::curved));
    }
    if (!active)
        turnTrailGrey();

    // The picture drifts right by dx and up by dy. A 300 by 300 view gives dx = 2, as 1 is raised
    // to the minimum, and dy = 3 + 1 = 4.
    const auto dxRaw = w / 200, dyRaw = h / 100;
    const auto dx = dxRaw < 3 ? 2 : dxRaw;
    const auto dy = (dyRaw < 3 ? 2 : dyRaw) + 1;
    const auto iw = trailImage.getWidth(), ih = trailImage.getHeight();
    trailImage.moveImageSection (dx, 0, 0, dy, iw - dx, ih - dy);

    g.drawImage (trailImage, 2, 2, w - 4, h - 4, 0, 0, iw, ih);
}
