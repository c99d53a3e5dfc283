#pragma once

#include "sampler/TrackPictureView.h"
#include "style/ColorShiftingComponent.h"

#include <memory>

class SamplePlayer;
class TrackAnalyzer;

/** The "Analysis" control of a sample player: the spectrogram of its clip with the detected
    tempo, "scan" (the tempo analysis on the analyser's thread), "scan key" (the note scan, on
    this thread) and "save" (the player's preset). A player that loses its clip loses its
    analysis. Message thread only. */
class AnalysisControlRowUI : public juce::Button::Listener,
                             public ColorShiftingComponent,
                             public juce::TooltipClient,
                             public juce::ChangeListener
{
public:
    /** Builds the row over player (not owned), "Analysis", 320 by 100. */
    explicit AnalysisControlRowUI (SamplePlayer& player);
    ~AnalysisControlRowUI() override;

    void buttonClicked (juce::Button* button) override;
    /** The detected tempo below the buttons. */
    void paint (juce::Graphics& g) override;
    void resized() override;
    juce::String getTooltip() override;
    /** The player changed: without a clip, or with one loading or empty, the analysis is
        cleared; the row repaints. */
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    static constexpr int initialWidth = 320, initialHeight = 100;

    SamplePlayer& player;
    TrackAnalyzer& analyser;
    std::unique_ptr<Spectrogram> spectrogram;
    std::unique_ptr<juce::TextButton> scanButton, scanKeyButton, saveButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalysisControlRowUI)
};

/** The metadata row of a sample player: a scrolled view listing every property of the
    player's "meta" tree, following the player's changes. Message thread only. */
class MetaRowUI : public ColorShiftingComponent, public juce::ChangeListener
{
public:
    /** The listing: one "name : value" line per property (values cut to maxValueLength
        characters) on light grey. */
    class metaViewer : public juce::Component
    {
    public:
        void paint (juce::Graphics& g) override;

        /** The lines the viewer draws for tree. */
        static juce::String listing (const juce::ValueTree& tree);

        static constexpr int maxValueLength = 100;
        juce::ValueTree tree;
    };

    /** Builds the row over player (not owned), 420 by 100, with a 400 by 400 viewer. */
    explicit MetaRowUI (SamplePlayer* player);
    ~MetaRowUI() override;

    void resized() override { viewport.setBounds (getLocalBounds()); }
    /** Points the viewer at the player's current "meta" tree and repaints. */
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    static constexpr int initialWidth = 420, initialHeight = 100, viewerSize = 400;

    SamplePlayer* const player;
    juce::Viewport viewport;
    metaViewer viewer;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetaRowUI)
};
