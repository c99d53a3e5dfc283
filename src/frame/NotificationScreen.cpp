/*
 * Paints a busy box over its parent and animates it from a timer. While the processor loads or
 * downloads, timerCallback shows the overlay, advances step and asks for a repaint; paint then
 * reads the state again, picks the text and hides the overlay when it finds nothing under way. The
 * box is worked out in both paint and changingArea, so a change to its size, or to the place of
 * the text or bar, must be made in both.
 */
#include "frame/NotificationScreen.h"

#include "frame/FrameConstants.h"
#include "frame/FramePainting.h"
#include "globals/ColourIds.h"

using namespace gl::colourIds;

NotificationScreen::NotificationScreen (InternalPlugin* p) : processor (p)
{
    setAlwaysOnTop (true);
    setInterceptsMouseClicks (false, false);
    startTimer (gl::frame::overlayTimerMs);
}

NotificationScreen::~NotificationScreen()
{
    stopTimer();
}

bool NotificationScreen::isDownloading() const noexcept
{
    return processor != nullptr && processor->apiAdaptor.downloader.isTransferring.load();
}

bool NotificationScreen::isUploading() const noexcept
{
    return processor != nullptr && processor->apiAdaptor.isBusy.load();
}

float NotificationScreen::progressWidth (double progress) noexcept
{
    const double p = juce::jlimit (0.0, 1.0, progress);
    // The fill runs from 18 pixels at 0 to 116 at 1; halfway it is 116 - 49 = 67. It starts 2
    // pixels inside the 120 wide frame that paint draws, so a full bar leaves 2 on either side.
    return (float)(116.0 - juce::jmin (116.0, 98.0 * (1.0 - p)));
}

void NotificationScreen::timerCallback()
{
    if (processor == nullptr)
        return;
    if (processor->isLoading() || isDownloading())
    {
        // Has to be read before setVisible changes it.
        const bool alreadyShown = isVisible();
        setVisible (true); // a newly shown overlay is painted whole
        toFront (false);
        if (alreadyShown)
            repaint (changingArea());
        // Steps 0 to 3 are drawn as one to four dots.
        step = (step + 1) % 4;
    }
}

juce::Rectangle<int> NotificationScreen::changingArea() const noexcept
{
    const int w = getWidth();
    const int h = getHeight();
    const int bw = juce::jmin (200, w / 2);
    const int bh = juce::jmin (80, h / 2);
    const juce::Rectangle<int> box (w / 2 - bw / 2, h / 2 - bh / 2, bw, bh);
    // Tall enough for both text positions in paint: the download and upload line starts at h / 2 -
    // 15, the loading line ends near h / 2 + 8.
    const juce::Rectangle<int> text (box.getX(), h / 2 - 15, bw, 31);
    const juce::Rectangle<int> progressBar (w / 2 - 60, h / 2 + 4, 120, 12);
    // A margin for glyphs and antialiased edges beyond their rectangles.
    constexpr int margin = 4;
    // On a low toolbar the text and bar reach beyond the box. At 800 x 40 the box is (300, 10,
    // 200, 20) but the text runs from y 5 to 36, so the result is (296, 1, 208, 39).
    return box.getUnion (text).getUnion (progressBar).expanded (margin).getIntersection (getLocalBounds());
}

void NotificationScreen::resized()
{
    juce::Rectangle<int> area;
    if (auto* parent = getParentComponent())
        area = parent->getLocalBounds();
    else if (const auto* display =
                 juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()))
        area = display->totalArea;
    // A new size makes setSize call resized again; the test ends that recursion once the size
    // matches.
    if (area.getWidth() != getWidth() || area.getHeight() != getHeight())
        setSize (area.getWidth(), area.getHeight());
}

void NotificationScreen::paint (juce::Graphics& g)
{
    if (processor == nullptr)
        return;
    // A child does not follow its parent's size by itself, so it is brought up to date before
    // being used below. With an unchanged size setSize does nothing and asks for no repaint.
    if (auto* parent = getParentComponent())
        setSize (parent->getWidth(), parent->getHeight());

    const int w = getWidth();
    const int h = getHeight();
    g.fillAll (findColour (baseColourId).withAlpha ((juce::uint8)128));

    const int bw = juce::jmin (200, w / 2);
    const int bh = juce::jmin (80, h / 2);
    const int bx = w / 2 - bw / 2;
    const int by = h / 2 - bh / 2;
    const float h1 = (float)bx / 14000.0f;
    const float h2 = (float)(bx + bw) / 14000.0f;
    const auto surface = findColour (surfaceColourId);

    g.setColour (surface);
    g.fillRoundedRectangle ((float)bx + 1.0f, (float)by + 1.0f, juce::jmax (0.0f, (float)bw - 2.0f),
                            juce::jmax (0.0f, (float)bh - 2.0f), 4.0f);
    // drawDoubleOutline strokes with the current fill, so the gradient must be set before that
    // call. The hue turns come from the box's edges: x 300 and 500 give about 0.021 and 0.036.
    g.setGradientFill (juce::ColourGradient (surface.withMultipliedBrightness (1.35f).withRotatedHue (h1),
                                             0.2f * (float)bw, 0.2f * (float)bh,
                                             surface.withMultipliedBrightness (0.75f).withRotatedHue (h2),
                                             0.9f * (float)bw, 0.9f * (float)bh, true));
    gl::frame::drawDoubleOutline (g, juce::Rectangle<int> (bx, by, bw, bh).toFloat());

    const auto dots = juce::String::repeatedString (".", step + 1);
    const auto text = findColour (textColourId);
    g.setColour (text);
    if (isDownloading())
    {
        const double progress = processor->apiAdaptor.downloader.progress.load();
        g.drawText (dots + " Downloading " + dots, juce::Rectangle<int> (bx, h / 2 - 15, bw, 15),
                    juce::Justification::centred, true);
        const auto barColour =
            text.interpolatedWith (findColour (highlightColourId), (float)juce::jlimit (0.0, 1.0, progress));
        g.setColour (barColour);
        g.drawRect (juce::Rectangle<int> (w / 2 - 60, h / 2 + 4, 120, 12), 1);
        g.fillRect (
            juce::Rectangle<float> ((float)(w / 2 - 58), (float)(h / 2 + 6), progressWidth (progress), 8.0f));
    }
    else if (isUploading())
    {
        g.drawText (dots + " Uploading " + dots, juce::Rectangle<int> (bx, h / 2 - 15, bw, 15),
                    juce::Justification::centred, true);
    }
    else
    {
        g.drawText (dots + " Loading " + dots,
                    juce::Rectangle<float> ((float)bx, (float)h / 2.0f - 7.5f, (float)bw, 15.0f),
                    juce::Justification::centred, true);
        // Reached only when paint found neither a download nor an upload, so loading is the last
        // state to rule out before hiding.
        if (!processor->isLoading())
            setVisible (false);
    }
}
