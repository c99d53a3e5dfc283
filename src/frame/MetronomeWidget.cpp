/*
 * Shows the beat and tempo of the shared position record and turns typed text or pairs of taps
 * into tempo requests. Both components poll that record on 50 ms timers. Control runs in a loop:
 * requestTempo asks the transport, and timerCallback rewrites the tempo label only when it reads a
 * different tempo back. A pending tap lives in firstTapMs, where 0 means none.
 */
#include "frame/MetronomeWidget.h"

#include "frame/FrameConstants.h"
#include "globals/ColourIds.h"

using namespace gl::colourIds;

MetronomeDisplay::MetronomeDisplay()
{
    startTimer (gl::frame::metronomeTimerMs);
}

MetronomeDisplay::~MetronomeDisplay()
{
    stopTimer();
}

int MetronomeDisplay::filledCells (const juce::AudioPlayHead::CurrentPositionInfo& info) noexcept
{
    // A numerator of 0 must not reach the remainder below, nor the division in paint, which relies
    // on the 0 returned here.
    if (info.bpm == 0.0 || info.timeSigNumerator <= 0)
        return 0;
    // Position 5.5 in a bar of 4 gives 5 % 4 = 1, so two cells are filled. The remainder keeps the
    // position's sign: -1.5 gives -1 and no cell.
    const int beat = (int)(float)info.ppqPosition % info.timeSigNumerator;
    return beat < 0 ? 0 : beat + 1;
}

void MetronomeDisplay::paint (juce::Graphics& g)
{
    const auto info = sharedData->readPositionInfo();
    const int cells = filledCells (info);
    if (cells == 0)
        return;

    const float cellWidth = (float)getWidth() / (float)info.timeSigNumerator;
    const auto seed = juce::LookAndFeel::getDefaultLookAndFeel().findColour (seedColourId);
    const bool lightScheme = seed.getBrightness() >= 0.5f;
    auto colour = findColour (highlightColourId);
    for (int i = 0; i < cells; ++i)
    {
        // The change builds up from cell to cell: the third is turned by about 0.06 and has 0.95
        // cubed, about 0.86, of the highlight's brightness.
        colour = colour.withRotatedHue (0.02f).withMultipliedBrightness (0.95f);
        const juce::Rectangle<float> cell (cellWidth * (float)i, 0.0f, cellWidth - 1.0f, (float)getHeight());
        g.setColour (colour);
        g.fillRect (cell);
        if (lightScheme)
        {
            g.setColour (seed.withMultipliedBrightness (0.5f));
            g.drawRect (cell, 1.0f);
        }
    }
}

void MetronomeDisplay::timerCallback()
{
    repaint();
}

//==============================================================================
MetronomeWidget::MetronomeWidget()
{
    // Matches the starting value of lastShownTempo, so the timer leaves the text alone until the
    // master tempo differs from 120.
    tempoLabel.setText ("120", juce::dontSendNotification);
    tempoLabel.setEditable (true, false, false);
    tempoLabel.addListener (this);
    addAndMakeVisible (tempoLabel);

    tapButton.setButtonText ("Tap");
    tapButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    tapButton.setColour (juce::TextButton::buttonColourId, findColour (baseColourId));
    tapButton.setColour (juce::TextButton::textColourOffId, findColour (textColourId));
    tapButton.addListener (this);
    addAndMakeVisible (tapButton);

    addAndMakeVisible (display);
    startTimer (gl::frame::metronomeTimerMs);
}

MetronomeWidget::~MetronomeWidget()
{
    stopTimer();
}

void MetronomeWidget::paint (juce::Graphics& g)
{
    g.fillAll (findColour (baseColourId));
    g.setColour (findColour (surfaceColourId));
    g.drawRect (getLocalBounds(), 1);
    g.setColour (findColour (textColourId));
    g.setFont (juce::Font (11.0f, juce::Font::italic));
    g.drawText ("BPM", juce::Rectangle<int> (3, 0, 25, getHeight()), juce::Justification::centredLeft, false);
}

void MetronomeWidget::resized()
{
    const int h = getHeight();
    tapButton.setBounds (25, 2, 30, h - 4);
    tempoLabel.setBounds (tapButton.getRight(), 3, 40, h - 6);
    // The tempo's digits keep to the label's height.
    tempoLabel.setFont (juce::Font (juce::jlimit (1.0f, 15.0f, (float)tempoLabel.getHeight())));
    display.setBounds (tempoLabel.getRight(), 4, getWidth() - tempoLabel.getRight() - 3, h - 8);
}

double MetronomeWidget::tempoFromText (const juce::String& text)
{
    return juce::jlimit (gl::frame::minTempo, gl::frame::maxTempo, text.getDoubleValue());
}

double MetronomeWidget::tempoFromInterval (double intervalMs)
{
    // 500 ms gives 120; 100 ms gives 600, cut to 300. An interval of 0 or less, as from two taps
    // on one clock reading, counts as the fastest tempo.
    const double tempo = intervalMs > 0.0 ? 60000.0 / intervalMs : gl::frame::maxTempo;
    return juce::jlimit (gl::frame::minTempo, gl::frame::maxTempo, tempo);
}

void MetronomeWidget::requestTempo (double bpm)
{
    sharedData->transport->requestTempo ((double)(float)bpm);
}

void MetronomeWidget::clearPendingTap()
{
    firstTapMs = 0.0;
    tapButton.setColour (juce::TextButton::buttonColourId, findColour (surfaceColourId));
    tapButton.setColour (juce::TextButton::textColourOffId, findColour (textColourId));
}

void MetronomeWidget::buttonClicked (juce::Button* button)
{
    if (button != &tapButton)
        return;
    const double now = milliseconds();
    // Taps work in pairs: the second uses up the first, and a third starts a new pair. Since 0
    // marks no pending tap, a clock put into milliseconds must not read 0 at a first tap.
    if (firstTapMs == 0.0)
    {
        firstTapMs = now;
        tapButton.setColour (juce::TextButton::buttonColourId, juce::Colours::gold);
        tapButton.setColour (juce::TextButton::textColourOffId, juce::Colours::black);
        return;
    }
    requestTempo (tempoFromInterval (now - firstTapMs));
    clearPendingTap();
}

void MetronomeWidget::labelTextChanged (juce::Label* label)
{
    if (label == &tempoLabel)
        requestTempo (tempoFromText (tempoLabel.getText()));
}

void MetronomeWidget::timerCallback()
{
    const double tempo = sharedData->readPositionInfo().bpm;
    // Label::setText closes an open editor, so writing the text at every tick would cut typing
    // short. Fractions are dropped: 128.9 shows as 128.
    if (tempo != lastShownTempo)
    {
        lastShownTempo = tempo;
        tempoLabel.setText (juce::String ((int)tempo), juce::dontSendNotification);
    }
    if (firstTapMs != 0.0 && milliseconds() - firstTapMs > gl::frame::tapTimeoutMs)
        clearPendingTap();
}
