/*
 * Shows levels written elsewhere by polling them from timers. For the bar meter, each paint takes
 * a level through readLevel() and positionOf() to a scale position, updates the held peak and
 * passes both to paintChannel(). The peaks fall inside paint(), so their speed follows the repaint
 * rate. The dot column instead compares the activity with what it last painted and skips repaints
 * that would change nothing at low levels.
 */
#include "ui/LevelMeters.h"

#include "ui/PanelPainting.h"
#include "style/Style.h"

#include <cmath>
#include <utility>

namespace
{
/** The look-and-feel's seed colour has a channel of half or more: a light scheme. */
bool isLightScheme (const juce::Component& c)
{
    const auto seed = c.getLookAndFeel().findColour (StyleSheet::seedColourId);
    // One strong channel is enough: a seed of (20, 30, 200) counts as light.
    return juce::jmax (seed.getRed(), seed.getGreen(), seed.getBlue()) >= 128;
}
} // namespace

AudioLevelIndicator::AudioLevelIndicator (AudioNode* n, juce::String name, bool post, juce::String shortName)
    : node (n), postLevels (post), caption (std::move (shortName))
{
    // The name must be set before addSliderParam(), which uses it for the tooltip and, without a
    // caption, for the label.
    setName (name);
    if (node != nullptr)
        addSliderParam (node->volume.get(), true);
    setWantsKeyboardFocus (false);
    heldLeft = heldRight = 0.0;
    startTimer (timerPeriodMs);
}

AudioLevelIndicator::AudioLevelIndicator (const std::atomic<float>* left, const std::atomic<float>* right)
    : leftLevel (left), rightLevel (right)
{
    setName ("none");
    startTimer (timerPeriodMs);
}

AudioLevelIndicator::~AudioLevelIndicator()
{
    stopTimer();
    // The label was given a pointer to the slider, so it goes first; addSliderParam() keeps the
    // same order when replacing them.
    label.reset();
    slider.reset();
}

void AudioLevelIndicator::addSliderParam (MidiParam* param, bool followRange)
{
    if (param == nullptr)
        return;
    label.reset();
    slider = std::make_unique<BW_Slider> (param);
    addAndMakeVisible (*slider);
    slider->style = 1;

    const auto& range = param->getNormalisableRange();
    // For a range of -60 .. 12 the zero position is 60 / 72, about 0.83. An empty range is
    // skipped, as it would divide by zero.
    if (auto* value = param->getParamObject(); value != nullptr && range.end > range.start)
        value->getActiveSet().zeroPosition = (0.0f - range.start) / (range.end - range.start);

    const auto text = caption.isNotEmpty() ? caption : getName();
    label = std::make_unique<NameAndValueLabel> (slider.get(), text, text);
    addAndMakeVisible (*label);
    label->setFont (juce::Font (12.0f));
    slider->setWantsKeyboardFocus (false);
    // The caption is cut on a narrow meter: the slider carries the meter's name as its tooltip.
    slider->setTooltip (getName());

    if (followRange)
    {
        // An inverted range, say 10 to 5, ends with both limits at 5; positionOf() then returns 0
        // for the empty span.
        scaleBottom = range.start;
        scaleTop = juce::jmax (scaleTop, scaleBottom);
        scaleTop = range.end;
        scaleBottom = juce::jmin (scaleBottom, scaleTop);
        slider->setVisible (true);
    }
    // Adding children does not resize the meter, so they are laid out explicitly.
    resized();
    if (slider->label != nullptr)
        slider->label->setVisible (false);
}

void AudioLevelIndicator::resized()
{
    const auto top = label != nullptr && label->isVisible() ? labelHeight : 0;
    if (label != nullptr && label->isVisible())
        label->setBounds (0, 0, getWidth(), labelHeight);
    if (slider != nullptr)
        slider->setBounds (0, top, getWidth(), getHeight() - top);
}

float AudioLevelIndicator::readLevel (int channel) const noexcept
{
    // A node takes precedence over the two level pointers. Without one, channel 0 is left and any
    // other value right.
    if (node != nullptr)
        return postLevels ? node->outputRms[channel] : node->inputRms[channel];
    const auto* level = channel == 0 ? leftLevel : rightLevel;
    return level != nullptr ? level->load (std::memory_order_relaxed) : 0.0f;
}

float AudioLevelIndicator::positionOf (float level) const noexcept
{
    // On the default scale of -80 .. 6, a level of 0.5 is about -6 dB and lands at 74 / 86 = 0.86;
    // a level of 1 lands at 0.93.
    const auto db =
        std::isfinite (level) && level > 0.0f ? juce::jmax (20.0f * std::log10 (level), -100.0f) : -100.0f;
    const auto span = scaleTop - scaleBottom;
    // Written as a negation so that a NaN span is caught too.
    if (!(span > 0.0f))
        return 0.0f;
    return juce::jlimit (0.0f, 1.0f, (db - scaleBottom) / span);
}

void AudioLevelIndicator::paintChannel (juce::Graphics& g, float x, float n, double held, bool lightScheme)
{
    const auto w = (float)getWidth(), h = (float)getHeight();
    // Louder bars are brighter and more saturated; a light scheme starts brighter and keeps a
    // third of the saturation.
    const auto brightness = lightScheme ? 0.3f * n + 0.7f : 0.6f * n + 0.4f;
    const auto saturation = lightScheme ? (0.5f * n + 0.5f) * 0.33f : 0.5f * n + 0.5f;
    const auto tint = [&] (juce::Colour c)
    { return c.withBrightness (brightness).withSaturation (saturation); };

    // The gradient spans the full height, so a colour belongs to a scale position and a rising bar
    // uncovers more of it.
    juce::ColourGradient gradient (tint (juce::Colours::darkgreen).withAlpha (0.0f), 0.0f, h,
                                   tint (juce::Colours::red), 0.0f, 0.0f, false);
    gradient.addColour (0.45, tint (juce::Colours::green));
    gradient.addColour (0.6, tint (juce::Colours::yellow));
    gradient.addColour (0.8, tint (juce::Colours::orange));

    g.setGradientFill (gradient);
    g.drawLine (x, h, x, (1.0f - n) * h, w / 2.0f - 1.0f);

    // A peak of 0.75 in a height of 200 is marked at y = 50. Its brightness is full from two
    // thirds upwards and fades to black at 0.
    const auto markerY = (float)(1.0 - held) * h;
    g.setColour (gradient.getColourAtPosition (held > 0.0 ? held : 0.0)
                     .withBrightness (juce::jlimit (0.0f, 1.0f, 1.5f * (float)held)));
    g.drawLine (x, markerY, x, markerY + 2.0f, w / 2.0f);
}

void AudioLevelIndicator::paint (juce::Graphics& g)
{
    refreshColors();
    float n[2] = {0.0f, 0.0f};
    double* held[2] = {&heldLeft, &heldRight};
    // While disabled, the bars are empty and the held peaks stay frozen.
    if (isEnabled())
        for (int c = 0; c < 2; ++c)
        {
            // A higher level lifts the peak at once; otherwise it closes a tenth of the gap per
            // paint, so in silence 1 falls to 0.9, then 0.81.
            n[c] = positionOf (readLevel (c));
            *held[c] = n[c] > *held[c] ? (double)n[c] : 0.9 * *held[c] + 0.1 * n[c];
        }

    const auto light = isLightScheme (*this);
    const auto w = (float)getWidth();
    paintChannel (g, w / 4.0f, n[0], heldLeft, light);
    paintChannel (g, 3.0f * w / 4.0f, n[1], heldRight, light);
}

//==============================================================================
MidiLevelIndicator::MidiLevelIndicator (InternalPlugin& s) : source (s)
{
    startTimer (timerPeriodMs);
}

MidiLevelIndicator::~MidiLevelIndicator()
{
    stopTimer();
}

float MidiLevelIndicator::activity() const noexcept
{
    const auto level = source.midiLevels[channel < 2 ? channel : 0].load (std::memory_order_relaxed);
    // A NaN would differ from paintedLevel on each tick and keep the timer repainting.
    return std::isfinite (level) ? level : 0.0f;
}

int MidiLevelIndicator::dotCount (int width, int height) noexcept
{
    // Integer division: 20 x 150 gives 7 dots. A width of 0 gives 12.
    return juce::jlimit (4, 12, width > 0 ? height / width : 12);
}

void MidiLevelIndicator::timerCallback()
{
    const auto level = activity();
    // Low activity repaints as long as it changes; once paint() has stored the same value, the
    // ticks cause no more work.
    if (level >= repaintThreshold || level != paintedLevel)
        repaint();
}

void MidiLevelIndicator::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto k = dotCount (w, h);
    const auto d = (float)h / (float)k;
    const auto level = activity();
    // Stored from the same read that is drawn, so the timer compares with what is on screen.
    paintedLevel = level;
    const auto left = (float)(w / 2) - d / 2.0f + 0.5f;
    for (int j = 1; j <= k; ++j)
    {
        // Each dot covers 1 / k of the range. With 4 dots and a level of 0.6, two are full, the
        // third gets (0.6 - 0.5) * 4 = 0.4 and the fourth stays black.
        const auto lit = juce::jlimit (0.0f, 1.0f, (level - (float)(j - 1) / (float)k) * (float)k);
        g.setColour (juce::Colours::yellow.withMultipliedBrightness (lit));
        // Dots count from the bottom; one pixel less than the pitch leaves a gap between them.
        g.fillEllipse (left, (float)h - (float)j * d + 0.5f, d - 1.0f, d - 1.0f);
    }
}
