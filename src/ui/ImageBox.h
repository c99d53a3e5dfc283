#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "online/API_Adaptor.h"
#include "style/ColorShiftingComponent.h"

/** A picture given by a web address or a local path, scaled to the box: tiled, cropped to
    cover, or stretched, with an optional border and vignette. A web picture is taken from
    the local copy the program keeps for its address when there is one; otherwise the box's
    own web client fetches it while three animated dots show that it is loading.

    The client's worker fetches; its change message arrives on the message thread, where
    everything else of the box runs. */
class ImageBox : public ColorShiftingComponent, public juce::ChangeListener, public juce::Timer
{
public:
    static constexpr int timerPeriodMs = 200;
    /** Duration of the in and out animations, milliseconds. */
    static constexpr int animationMs = 2000;

    /** Values of fillMode; any other value draws no picture. */
    enum FillMode
    {
        coverFill = 0,
        tiledFill = 1,
        stretchedFill = 3
    };

    ImageBox();
    ~ImageBox() override;

    /** Shows the picture of url: a web address, an absolute local path ("/" or "~"), or
        nothing for an empty text. Ignored while the box's own request is in progress and for
        the address shown already. */
    void setImageURL (juce::String url);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override { repaint(); }
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** True while the box's request is in progress. */
    bool isLoading() const { return webClient.isThreadRunning(); }

    /** The local file that holds the picture of a web address: the client's cache file for
        the whole address, else the asset copy; an empty juce::File when neither holds data. */
    static juce::File findLocalCopy (const juce::URL& url);

    API_Adaptor webClient;
    /** The picture at full size; null while there is none. */
    juce::Image picture;
    /** The picture rescaled for the current size. */
    juce::Image displayCopy;
    /** The last address or path accepted. */
    juce::String url;
    /** The horizontal anchor of the tiled fill. */
    float tileOffset = 0.0f;
    bool animate = false;
    /** When set, received pictures are also saved below it at their address's path. */
    juce::File cacheFolder;
    bool border = false;
    bool vignette = false;
    int fillMode = tiledFill;

private:
    /** Writes a valid picture into cacheFolder at the answer's path, through a temporary file;
        nothing for a path that leaves the folder or a name without a known picture format. */
    void saveToCacheFolder (const API_Adaptor::Response& answer);
    void animateOut();
    void animateIn();

    juce::ComponentAnimator animator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageBox)
};
