/*
 * Obtains a picture from a file or the web and paints it with the chosen fill. setImageURL() loads
 * local files at once; for other web addresses it starts the client's thread, whose change message
 * leads to changeListenerCallback(). Both paths set the full-size picture first and then call
 * resized(), which derives the scaled copy that paint() needs. The timer's repaints keep the
 * loading dots moving.
 */
#include "ui/ImageBox.h"

#include "online/PictureBounds.h"
#include "online/StoreAssetPaths.h"
#include "online/WebRequest.h"
#include "ui/PanelPainting.h"
#include "style/Style.h"

namespace
{
/** A regular file with data in it. */
bool holdsData (const juce::File& f)
{
    // An empty file does not count, so a web address with nothing but an empty cache entry is
    // fetched again.
    return f != juce::File() && f.existsAsFile() && f.getSize() > 0;
}
} // namespace

ImageBox::ImageBox() : picture (juce::Image::ARGB, 400, 80, true)
{
    setInterceptsMouseClicks (false, false);
    webClient.addChangeListener (this);
    startTimer (timerPeriodMs);
}

ImageBox::~ImageBox()
{
    stopTimer();
    // False leaves the component where it is instead of jumping to the animation's end.
    animator.cancelAllAnimations (false);
    webClient.removeChangeListener (this);
}

juce::File ImageBox::findLocalCopy (const juce::URL& address)
{
    // The order is the priority: the asset path is used only when the cache file holds no data.
    for (const auto& candidate : {API_Adaptor::getImageCacheFile (address), get_CM_Path_From_URL (address)})
        if (holdsData (candidate))
            return candidate;
    return {};
}

void ImageBox::animateOut()
{
    // A 200 x 100 box grows to 240 x 120, as the margin is added on both sides. The animation
    // moves and fades a snapshot in place of the box.
    const auto grown = getBounds().expanded (getWidth() / 10, getHeight() / 10);
    setVisible (false);
    animator.animateComponent (this, grown, 0.0f, animationMs, true, 0.0, 1.0);
}

void ImageBox::animateIn()
{
    // The scaled copy must be current before the animator takes its snapshot.
    resized();
    animator.cancelAllAnimations (false);
    // A finished fade-out leaves the alpha at 0, so it is restored here.
    setAlpha (1.0f);
    animator.animateComponent (this, getBounds(), 1.0f, animationMs, true, 1.0, 0.0);
}

void ImageBox::setImageURL (juce::String newUrl)
{
    // Refusing changes during a request keeps url matched to the answer under way. The same
    // address is not loaded again, even if it gave no picture before.
    if (isLoading() || newUrl == url)
        return;
    url = newUrl;

    const bool isWeb = juce::URL::isProbablyAWebsiteURL (url);
    const bool isLocalPath = url.startsWith ("/") || url.startsWith ("~");
    // A text of no known kind, such as "cover", is stored in url but neither fades the box nor
    // replaces its picture.
    if (animate && (url.isEmpty() || isWeb || isLocalPath))
        animateOut();

    if (url.isEmpty())
    {
        picture = {};
    }
    else if (isWeb)
    {
        const juce::URL address (url);
        if (const auto local = findLocalCopy (address); local != juce::File())
        {
            picture = gl::online::loadBoundedPicture (local, gl::online::maxImageAnswerBytes);
        }
        else
        {
            // Without a picture, paint() shows the loading dots while the thread runs.
            picture = {};
            webClient.addRequest (address, API_Adaptor::imageRequest);
            webClient.startThread();
        }
    }
    else if (isLocalPath)
    {
        picture = gl::online::loadBoundedPicture (juce::File (url), gl::online::maxImageAnswerBytes);
    }

    resized();
    repaint();
}

void ImageBox::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &webClient)
    {
        if (webClient.responses.size() >= 10)
            webClient.removeOldResponses();

        API_Adaptor::Response answer;
        {
            // The worker may add responses meanwhile, so the emptiness check and the copy share
            // one lock; the rest works on the copy without holding it.
            const juce::ScopedLock lock (webClient.responses.getLock());
            if (!webClient.responses.isEmpty())
                answer = webClient.responses.getLast();
        }
        picture = answer.responseImage;

        if (animate)
        {
            animateIn();
        }
        else
        {
            setVisible (false);
            setVisible (true);
        }
        if (cacheFolder != juce::File())
            saveToCacheFolder (answer);
    }
    resized();
    repaint();
}

void ImageBox::saveToCacheFolder (const API_Adaptor::Response& answer)
{
    const auto subPath = answer.requestUrl.getSubPath();
    if (subPath.isEmpty() || !answer.responseImage.isValid())
        return;
    const auto file = gl::online::safeChildFile (cacheFolder, subPath);
    // A refused path and an unknown picture format both end as null here, before any folder is
    // created.
    auto* format = file != juce::File() ? gl::online::pictureFormatFor (file) : nullptr;
    if (format == nullptr || !file.getParentDirectory().createDirectory())
        return;

    // The target is replaced only after a complete write; an early return leaves an existing file
    // as it was.
    juce::TemporaryFile temporary (file);
    {
        // The inner block closes the stream before the temporary file is moved over the target.
        juce::FileOutputStream out (temporary.getFile(), 16384);
        if (!out.openedOk() || !format->writeImageToStream (answer.responseImage, out))
            return;
    }
    temporary.overwriteTargetFileWithTemporary();
}

void ImageBox::resized()
{
    const auto w = getWidth(), h = getHeight();
    if (picture.isValid() && w > 0 && h > 0)
    {
        // Matches the shorter sides: a 400 x 200 picture in a 300 x 100 box gets s = 0.5 and
        // becomes a 200 x 100 tile.
        const auto s = (float)juce::jmin (w, h) / (float)juce::jmin (picture.getWidth(), picture.getHeight());
        const auto dw = (int)((float)picture.getWidth() * s), dh = (int)((float)picture.getHeight() * s);
        displayCopy = dw > 0 && dh > 0 ? picture.rescaled (dw, dh) : juce::Image();
    }
    else
    {
        displayCopy = {};
    }
}

void ImageBox::paint (juce::Graphics& g)
{
    refreshColors();
    const auto w = getWidth(), h = getHeight();
    const auto fw = (float)w, fh = (float)h;
    g.fillAll (findColour (StyleSheet::surfaceColourId));

    if (displayCopy.isValid() && picture.isValid())
    {
        const auto pw = (float)picture.getWidth(), ph = (float)picture.getHeight();
        if (fillMode == coverFill)
        {
            // The larger ratio leaves no gap: a 100 x 100 picture in a 200 x 100 box is doubled
            // and shifted up by 50, losing 50 pixels at top and bottom.
            const auto s = juce::jmax (fw / pw, fh / ph);
            g.drawImageTransformed (picture, juce::AffineTransform::scale (s).translated (
                                                 (fw - pw * s) / 2.0f, (fh - ph * s) / 2.0f));
        }
        else if (fillMode == tiledFill)
        {
            g.setTiledImageFill (displayCopy, (int)tileOffset, 0, 1.0f);
            g.fillAll();
        }
        else if (fillMode == stretchedFill)
        {
            g.drawImageTransformed (picture, juce::AffineTransform::scale (fw / pw, fh / ph));
        }
    }
    else if (isLoading())
    {
        const auto t = juce::Time::currentTimeMillis() % 1000;
        // Each phase lasts about a third of a second, longer than the timer's period, and shows
        // two, three or four dots.
        const int k = t < 334 ? 0 : (t < 668 ? 1 : 2);
        g.setColour (
            findColour (StyleSheet::textColourId).withMultipliedBrightness (0.7f + 0.2f * (float)k / 3.0f));
        g.setFont (juce::Font (20.0f));
        g.drawText (".." + juce::String::repeatedString (".", k), juce::Rectangle<int> (0, 0, w, 2 * h / 3),
                    juce::Justification::centred, true);
    }

    if (border)
        paintBorder (g, this);
    if (vignette)
    {
        const auto v = findColour (StyleSheet::textColourId).withRotatedHue (0.5f).withBrightness (0.1f);
        // The tint grows from a quarter of full alpha at the centre to the colour's own alpha;
        // beyond the gradient's radius the end colour continues into the corners.
        g.setGradientFill (juce::ColourGradient (v.withAlpha ((juce::uint8)0x40), (float)(w / 2),
                                                 (float)(h / 2), v, (float)(7 * w / 8), (float)(7 * h / 8),
                                                 true));
        g.fillAll();
    }
    paintShine (g, this);
}
