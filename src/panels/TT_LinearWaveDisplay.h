#pragma once

#include "panels/MouseScratcher.h"
#include "style/ColorShiftingComponent.h"

#include <functional>
#include <memory>

class EffectsHost;
class Turntable;

/** A column of icon buttons, each opening its own panel beside them; the lit button can be
    switched off again, so at most one panel shows. Message thread only. */
class MiniView : public ColorShiftingComponent
{
public:
    /** Takes both; button i opens panel i. The panel stays hidden until chosen. */
    void addView (juce::DrawableButton* button, juce::Component* panel);
    /** Lights button k (or puts it out when lit), puts out the others and shows the panel of
        the lit button only. */
    void showView (int k);

    void paint (juce::Graphics&) override {}
    /** The buttons as squares in a column, or in a row when the column would make them
        smaller than minimumButtonSide; the panels right of them. */
    void resized() override;

    static constexpr int minimumButtonSide = 12;

    juce::OwnedArray<juce::DrawableButton> buttons;
    juce::OwnedArray<juce::Component> panels;
};

/** The scrolling waveform of one deck: a few bars of what its linked players play around
    their positions, with bar shading, beat marks, the speed trail and the slicer band, drawn
    into a fixed 800 by 100 picture and mirrored (turned a quarter when taller than wide).
    Dragging scratches the deck; a dropped file, file-tree row or path loads onto the deck, a
    folder is scanned and a web address downloaded into the library. Its mini view opens the
    deck's samplers, effects rack and cues over the waveform.

    Message thread only. The play-head record, speeds, bar phase and slicer values are read
    through atomics; beat lists are copied under the analyser's lock. */
class TT_LinearWaveDisplay : public ColorShiftingComponent,
                             public juce::DragAndDropTarget,
                             public juce::FileDragAndDropTarget,
                             public juce::Timer,
                             public juce::ChangeListener,
                             public juce::TooltipClient,
                             public juce::Button::Listener,
                             private juce::Value::Listener
{
public:
    static constexpr int pictureWidth = 800, pictureHeight = 100;
    static constexpr int initialTimerMs = 40;
    /** The mini views' width. */
    static constexpr int miniViewWidth = 220;

    /** The display of deck (not owned; null draws the background only). */
    explicit TT_LinearWaveDisplay (Turntable* deck);
    ~TT_LinearWaveDisplay() override;

    /** Builds the "fx" view over a deck's effects host, owned by the caller. */
    using EffectsViewBuilder = std::function<juce::Component*(EffectsHost* host)>;
    /** Installs the "fx" view's builder for displays built afterwards; without one (or
        without a deck) the view is an empty "Effects Rack" component. */
    static void setEffectsViewBuilder (EffectsViewBuilder builder);

    /** The drag position of e: rightwards and upwards from the press point, in pixels. */
    static double dragPosition (const juce::MouseEvent& e);
    /** The repaint period for tempo: twice a sixteenth of a beat, within the bounds. */
    static int timerPeriodFor (double tempo, int currentPeriod);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails&) override {}
    void itemDragExit (const SourceDetails& details) override;
    bool shouldDrawDragImageWhenOver() override { return true; }
    void itemDropped (const SourceDetails& details) override;
    bool isInterestedInFileDrag (const juce::StringArray&) override { return true; }
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void buttonClicked (juce::Button*) override {}
    void timerCallback() override;
    juce::String getTooltip() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

    Turntable* const deck;
    MouseScratcher scratcher;
    /** Bars across the width; the two-deck cell points it at its shared value. */
    juce::Value zoom;
    MiniView panelView, spareView;
    bool dragOver = false;

private:
    /** The zoom changed: repaints. */
    void valueChanged (juce::Value&) override { repaint(); }
    void paintPicture (float zoomBars);
    /** The picture rescaled to width by height, in an image kept between paints; mirrored
        adds its mirror image below it. */
    const juce::Image& rescaledPicture (int width, int height, bool mirrored);
    void loadOntoDeck (juce::File file);

    juce::Image picture{juce::Image::ARGB, pictureWidth, pictureHeight, true};
    std::unique_ptr<juce::Graphics> pictureGraphics;
    juce::Image rescaled;
    /** The levels' fill, its stops kept between paints. */
    juce::ColourGradient levelFill;
    bool scratching = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TT_LinearWaveDisplay)
};
