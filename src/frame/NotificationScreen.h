#pragma once

#include "core/InternalPlugin.h"
#include "style/ColorShiftingComponent.h"

/** The busy overlay of the toolbar: shown by its 100 ms timer while the processor loads,
    downloads or uploads, with animated dots and a download progress bar; it hides itself once
    all is done and draws nothing after the processor is deleted. It intercepts no clicks.
    Once shown, each step repaints only the changing area, not the half-transparent fill over
    the whole toolbar. The busy state is read without a lock. Message thread. */
class NotificationScreen : public ColorShiftingComponent, public juce::Timer
{
public:
    explicit NotificationScreen (InternalPlugin* processor);
    ~NotificationScreen() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    /** Width of the progress bar's filled part at progress (a length of -1 draws as 0). */
    static float progressWidth (double progress) noexcept;

    int getStep() const noexcept { return step; }

    /** The part of the overlay that changes from one animation step to the next: the box with
        its text and the progress bar. The rest of the overlay stays the same while it shows. */
    juce::Rectangle<int> changingArea() const noexcept;

private:
    bool isDownloading() const noexcept;
    bool isUploading() const noexcept;

    juce::WeakReference<InternalPlugin> processor;
    int step = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NotificationScreen)
};
