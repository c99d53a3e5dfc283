/*
 * Builds and arranges the delay's controls. The constructor makes a slider for each processor
 * parameter and a chart for each line's filter, then sets the size, which runs resized. That
 * derives column and row sizes from the window and has layOutLine place one panel after the other,
 * each starting at the right edge of the one before, with the faders last.
 */
#include "effects/DelayUI.h"

namespace
{
/** Width left to the "Dry" and "Wet" faders beside the two panels. */
constexpr int faderStrip = 50;
/** Height of a slider row while the editor is tall enough. */
constexpr int fullRow = 20;
constexpr int faderWidth = 20;
} // namespace

DelayUI::DelayUI (DelayProcessor* p) : processor (p)
{
    // Sliders are added in parameter order because resized and lineSlider find them by parameter
    // index.
    for (int i = 0; i < processor->getNumParams(); ++i)
        if (auto* param = processor->getControlParameter (i))
            addAndMakeVisible (sliders.add (new BW_Slider (param)));

    for (int line = 0; line < processor->delayLines.size(); ++line)
    {
        auto* chart = charts.add (new BrickWallChart (&processor->delayLines[line]->filter));
        addAndMakeVisible (chart);
        chart->showIconsExceptWhileDragging();
        // The line's own parameters, which share the filter's values, so that host gestures
        // name the delay's parameters.
        using P = DelayProcessor;
        chart->frequencyParam = processor->getControlParameter (P::lineParameter (line, P::sweepParameter));
        chart->resonanceParam = processor->getControlParameter (P::lineParameter (line, P::resParameter));
    }

    // Comes last, since it calls resized at once and the layout needs the sliders and charts.
    setSize (550, 250);
}

DelayUI::~DelayUI() = default;

int DelayUI::layOutLine (int line, int x, int column, int row)
{
    using P = DelayProcessor;
    lineSlider (line, P::gainParameter)->setBounds (x, 0, column, row);
    lineSlider (line, P::panParameter)->setBounds (x, row, column, row);
    lineSlider (line, P::feedbackParameter)->setBounds (x + column, 0, column, row);
    auto* time = lineSlider (line, P::timeParameter);
    time->setBounds (x + column, row, column, row);

    auto* chart = charts[line];
    // Two rows lie above the chart and two below, hence 4 * row. At the initial height of 250 with
    // rows of 20, it spans 40 to 210.
    chart->setBounds (x, time->getBottom(), 2 * column, getHeight() - 4 * row);
    auto* sweep = lineSlider (line, P::sweepParameter);
    sweep->setBounds (x, chart->getBottom(), column, row);
    lineSlider (line, P::resParameter)->setBounds (x + column, chart->getBottom(), column, row);
    lineSlider (line, P::lfoFreqParameter)->setBounds (x, sweep->getBottom(), column, row);
    auto* lfoAmount = lineSlider (line, P::lfoAmpParameter);
    lfoAmount->setBounds (x + column, sweep->getBottom(), column, row);
    return lfoAmount->getRight();
}

void DelayUI::resized()
{
    ColorShiftingComponent::resized();
    // lineParameter (2, 0) is 3 + 9 * 2 = 21, one past the last index used below.
    if (sliders.size() < DelayProcessor::lineParameter (DelayProcessor::numLines, 0) ||
        charts.size() < DelayProcessor::numLines)
        return;

    const int w = getWidth(), h = getHeight();
    // At 550 by 250 a column is 125 wide, so the panels end at 250 and 500 and the faders start at
    // 505. Rows shrink below 20 once the height drops under 160.
    const int column = (w - faderStrip) / 4;
    const int row = juce::jmin (h / 8, fullRow);

    layOutLine (0, 0, column, row);
    const int right = layOutLine (1, charts[0]->getRight(), column, row);

    sliders[DelayProcessor::dryIndex]->setBounds (right + 5, h / 8, faderWidth, 3 * h / 4);
    sliders[DelayProcessor::wetIndex]->setBounds (right + 5 + faderWidth, h / 8, faderWidth, 3 * h / 4);
}
