/*
 * Provides two rows that follow a SamplePlayer: one draws the tempo and offers the scan and save
 * actions, the other lists metadata properties. Each registers as a change listener on the player
 * it is given and deregisters in its destructor, so the player must outlive both. A change reaches
 * changeListenerCallback(), which updates what the row holds and asks for a repaint; painting then
 * reads the current values.
 */
#include "panels/AnalysisControl.h"

#include "sampler/SamplePlayer.h"

namespace
{
constexpr int buttonLeft = 10, buttonWidth = 50, buttonHeight = 20;
constexpr int tempoGap = 4, tempoWidth = 100, tempoHeight = 17;
} // namespace

AnalysisControlRowUI::AnalysisControlRowUI (SamplePlayer& p) : player (p), analyser (*p.analyser)
{
    setName ("Analysis");
    spectrogram = std::make_unique<Spectrogram> (player);
    addAndMakeVisible (*spectrogram);
    scanButton = std::make_unique<juce::TextButton> ("scan");
    scanKeyButton = std::make_unique<juce::TextButton> ("scan key");
    saveButton = std::make_unique<juce::TextButton> ("save");
    for (auto* button : {scanButton.get(), scanKeyButton.get(), saveButton.get()})
    {
        addAndMakeVisible (button);
        button->addListener (this);
    }
    player.addChangeListener (this);
    // Comes last because setSize() leads to resized(), which uses the spectrogram and all three
    // buttons.
    setSize (initialWidth, initialHeight);
}

AnalysisControlRowUI::~AnalysisControlRowUI()
{
    // Deregistered first, so that no change is delivered to a row whose children are already gone.
    player.removeChangeListener (this);
    saveButton.reset();
    scanKeyButton.reset();
    scanButton.reset();
    spectrogram.reset();
}

juce::String AnalysisControlRowUI::getTooltip()
{
    return "Turntable \nAnalyze audio bpm and key";
}

void AnalysisControlRowUI::resized()
{
    const int w = getWidth(), h = getHeight();
    // The buttons stand in a column under the spectrogram's half when the column and the
    // tempo text fit below it, else side by side in one row, the spectrogram giving up height.
    const int below = tempoGap + tempoHeight;
    // The column needs h / 2 + 60 + 21 <= h, which holds from a height of 161. At the initial 100
    // the buttons form a row: 100 - 20 - 21 = 59 exceeds h / 2, so top is 50. At 70 the
    // spectrogram shrinks to 29.
    const bool column = h / 2 + 3 * buttonHeight + below <= h;
    const int top = column ? h / 2 : juce::jlimit (0, h / 2, h - buttonHeight - below);
    spectrogram->setBounds (0, 0, w, top);
    scanButton->setBounds (buttonLeft, top, buttonWidth, buttonHeight);
    if (column)
    {
        scanKeyButton->setBounds (buttonLeft, scanButton->getBottom(), buttonWidth, buttonHeight);
        saveButton->setBounds (buttonLeft, scanKeyButton->getBottom(), buttonWidth, buttonHeight);
    }
    else
    {
        scanKeyButton->setBounds (scanButton->getRight(), top, buttonWidth, buttonHeight);
        saveButton->setBounds (scanKeyButton->getRight(), top, buttonWidth, buttonHeight);
    }
}

void AnalysisControlRowUI::paint (juce::Graphics& g)
{
    refreshColors();
    g.setColour (juce::Colours::gold);
    // The save button is the lowest in the column and level with the others in the row, so its
    // bottom edge places the text in both layouts.
    g.drawText ("bpm : " + juce::String (analyser.data.tempo), buttonLeft, saveButton->getBottom() + tempoGap,
                tempoWidth, tempoHeight, juce::Justification::centred, true);
}

void AnalysisControlRowUI::buttonClicked (juce::Button* button)
{
    if (button == scanButton.get())
        analyser.analyse();
    else if (button == scanKeyButton.get())
        analyser.scanNotes();
    else if (button == saveButton.get())
        player.saveCurrentPreset();
}

void AnalysisControlRowUI::changeListenerCallback (juce::ChangeBroadcaster*)
{
    const auto* clip = player.clip.get();
    // The order matters: the null test guards the dereferences, and the buffer of a clip still
    // loading is not looked at.
    if (clip == nullptr || clip->loading.load() || clip->buffer.getNumSamples() == 0)
        analyser.clear();
    repaint();
}

//==============================================================================
juce::String MetaRowUI::metaViewer::listing (const juce::ValueTree& tree)
{
    juce::String text;
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        // Only the value is cut; the name is written whole. A tree without properties gives an
        // empty text.
        text << name.toString() << " : " << tree[name].toString().substring (0, maxValueLength) << "\n";
    }
    return text;
}

void MetaRowUI::metaViewer::paint (juce::Graphics& g)
{
    // MetaRowUI declares the viewer opaque, so each paint has to cover its whole area.
    g.fillAll (juce::Colours::lightgrey);
    g.setColour (juce::Colours::black);
    g.drawFittedText (listing (tree), 5, 0, getWidth() - 10, getHeight(), juce::Justification::centredLeft,
                      1);
}

MetaRowUI::MetaRowUI (SamplePlayer* p) : player (p)
{
    if (player != nullptr)
        player->addChangeListener (this);
    addAndMakeVisible (viewport);
    viewer.setSize (viewerSize, viewerSize);
    viewer.setOpaque (true);
    // The false leaves ownership here: viewer is a member, and the viewport must not delete it.
    viewport.setViewedComponent (&viewer, false);
    viewer.setVisible (true);
    // The assignment shares the tree's data instead of copying it. Without a player the viewer
    // keeps its default tree and lists nothing.
    if (player != nullptr)
        viewer.tree = player->metaTree;
    viewer.setRepaintsOnMouseActivity (true);
    viewer.repaint();
    setRepaintsOnMouseActivity (true);
    setSize (initialWidth, initialHeight);
}

MetaRowUI::~MetaRowUI()
{
    if (player != nullptr)
        player->removeChangeListener (this);
    // viewer is declared after viewport and so is destroyed before it; it is detached here while
    // both still exist.
    viewport.setViewedComponent (nullptr, false);
}

void MetaRowUI::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Assigned again on each change, so the viewer does not hold on to a tree the player has since
    // replaced.
    if (player != nullptr)
        viewer.tree = player->metaTree;
    viewer.repaint();
    repaint();
}
