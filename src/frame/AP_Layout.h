#pragma once

#include "frame/CPU_Monitor.h"
#include "frame/MetronomeWidget.h"
#include "frame/NotificationScreen.h"
#include "frame/PresetQuickLaunch.h"
#include "modulation_ui/AutomationControl.h"
#include "presets/PresetsComboBox.h"
#include "ui/BW_buttons.h"
#include "ui/CachedLayer.h"

#include <memory>
#include <optional>

/** The toolbar that heads every internal processor's editor: power and live switches, the
    preset controls, added components, the debug tag, the metronome, the CPU meter and the
    menu button in one row, an optional quick-launch row under it, the processor's own
    component below, and a busy overlay over all of it. It owns the processor's component
    and sizes itself around it. Message thread. */
class AP_Layout : public juce::Component,
                  public juce::Button::Listener,
                  public juce::ComboBox::Listener,
                  public juce::AudioProcessorListener
{
public:
    /** Takes ownership of processorUI; processor is the processor whose editor this heads. */
    AP_Layout (juce::Component* processorUI, juce::AudioPluginInstance* processor);
    ~AP_Layout() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    /** Follows every size change of the processor's component. */
    void childBoundsChanged (juce::Component*) override;
    void buttonClicked (juce::Button* button) override;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void comboBoxChanged (juce::ComboBox*) override {}

    /** Shows the metronome in the row and lays the row out again (the main window's editor). */
    void showMetronome();
    /** Shows automationPanel in a new "Automation" window (closing the one opened before);
        the toolbar deletes that window when it is destroyed. */
    void openAutomationWindow();
    /** The automation window open now, or null. */
    juce::Component* getAutomationWindow() const noexcept { return automationWindow.getComponent(); }

    /** Appends a component (not owned) to the row after the preset controls. */
    void addComponentToToolbar (juce::Component* component);

    /** The preset selector's width in the row: its full width, less when room is short,
        never under its minimum. */
    static int presetSelectorWidth (int room) noexcept;
    static constexpr int fullSelectorWidth = 100;
    static constexpr int minimumSelectorWidth = 40;

    /** The program the previous button selects from current of count programs. */
    static int previousProgram (int current, int count) noexcept;
    /** The index the next button hands over: current + 1 (wrapped), one further when that
        program's name equals the current one's ignoring case (not wrapped again). */
    static int nextProgram (int current, int count, const std::function<juce::String (int)>& nameOf);

    /** What the browse button opens for the frame's processor; the store pages install it.
        While it is empty the button says the browser is not available yet. Message thread. */
    static std::function<void (InternalPlugin&)>& browseOpener();

    //==============================================================================
    std::unique_ptr<juce::Component> processorUI;
    std::unique_ptr<NotificationScreen> busyOverlay;
    MetronomeWidget metronome;
    std::unique_ptr<CPU_Monitor> cpuMeter;
    std::unique_ptr<BW_Button> powerSwitch;
    std::unique_ptr<BW_Button> liveSwitch;
    PresetQuickLaunch quickLaunch;
    juce::DrawableButton favoritesButton{"favorites", juce::DrawableButton::ImageFitted};
    AutomationControl automationPanel;
    juce::Array<juce::Component::SafePointer<juce::Component>> toolbarComponents;
    juce::AudioPluginInstance* processor;
    juce::SharedResourcePointer<MySharedData> sharedData;
    std::unique_ptr<PresetsComboBox> presetSelector;
    juce::TextButton nextButton{">"};
    juce::TextButton previousButton{"<"};
    juce::DrawableButton menuButton{"menu", juce::DrawableButton::ImageFitted};
    juce::DrawableButton saveButton{"save program", juce::DrawableButton::ImageFitted};
    juce::DrawableButton browseButton{"browse presets", juce::DrawableButton::ImageFitted};
    juce::TextButton debugTag{"DEBUG"};
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;

private:
    juce::Component::SafePointer<juce::Component> automationWindow;

    InternalPlugin* internalProcessor() const noexcept;
    /** Places the row, the quick-launch row and the processor UI for the current width and
        returns the size the bar wants (none without a processor UI). */
    std::optional<juce::Point<int>> layOut();
    bool layingOut = false;
    /** A toolbar component's placed width (its own, capped at 80; 5 when under 6) and the
        step to the next one (10 when placed under 11). */
    static int placedToolbarWidth (int width) noexcept;
    static int toolbarAdvance (int placed) noexcept;
    /** The main processor and those built while it is constructed carry the standalone
        wrapper type and show no switches. */
    bool showsSwitches() const;
    /** Paints the background: the base colour, the surface gradient and the accent frame. */
    void paintBackground (juce::Graphics& g) const;

    /** The background, painted anew when the size or a colour changes. */
    CachedLayer background;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AP_Layout)
};
