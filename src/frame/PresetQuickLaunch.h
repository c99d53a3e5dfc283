#pragma once

#include "core/InternalPlugin.h"
#include "style/ColorShiftingComponent.h"

#include <array>
#include <atomic>
#include <memory>

/** The quick-launch row of ten favourite-preset slots under the toolbar; as many slots as fit
    (4 to 10) are shown. Message thread. */
class PresetQuickLaunch : public ColorShiftingComponent
{
public:
    /** One favourite slot: a click on an unset slot stores the current preset, a click on the
        "x" clears the slot, any other click selects its preset. As a listener of the processor
        (called on whichever thread changed it) it only raises a flag that its timer reads on
        the message thread; the slot repaints only when the change turned its highlight (its
        preset is the current one) on or off. */
    class PresetButton : public ColorShiftingComponent,
                         public juce::AudioProcessorListener,
                         public juce::Timer
    {
    public:
        PresetButton (InternalPlugin* processor, int index);
        ~PresetButton() override;

        void mouseDown (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;
        /** Any thread: flags the change for the timer on the message thread. */
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        /** After a flagged processor change, repaints when the highlight differs from the
            one last painted. */
        void timerCallback() override;

        /** The slot's preset name; empty while unset. */
        juce::String presetName;
        const int index;

    private:
        /** True when the processor's current program is the slot's preset. */
        bool holdsCurrentPreset();

        juce::WeakReference<InternalPlugin> processor;
        std::atomic<bool> repaintWanted{false};
        bool paintedAsCurrent = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetButton)
    };

    explicit PresetQuickLaunch (InternalPlugin* processor);
    ~PresetQuickLaunch() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The number of slots shown in a row width pixels wide. */
    static int visibleSlots (int width) noexcept;
    /** Slot index of a row width by height: b = (width - 8) / visible slots, kept real; the
        slot's edges 4 + index x b and 4 + (index + 1) x b are truncated to pixels. */
    static juce::Rectangle<int> slotBounds (int width, int height, int index);

    PresetButton& getSlot (int index) { return *slots[(size_t)index]; }

private:
    InternalPlugin* processor;
    std::array<std::unique_ptr<PresetButton>, 10> slots;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetQuickLaunch)
};
