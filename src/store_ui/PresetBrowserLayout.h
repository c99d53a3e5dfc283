#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/InternalPlugin.h"
#include "online/Downloader.h"
#include "store_ui/PropertiesBox.h"
#include "store_ui/SearchLayout.h"
#include "style/ColorShiftingComponent.h"
#include "ui/ProgramFetchOverlay.h"

/** The preset browser of one processor: its search page, the properties of the item chosen
    last and a Load button that selects the chosen preset in the processor or hands it the
    chosen clip, fetching a missing clip in the background first. It hides itself after loading
    a preset, which closes the settings window that owns it. Message thread only. */
class PresetBrowserLayout : public ColorShiftingComponent,
                            public juce::Button::Listener,
                            public juce::DeletedAtShutdown,
                            public juce::Timer,
                            private juce::ChangeListener
{
public:
    /** The window for processor (kept weakly), centred on the desktop at 700 x 450 until a
        settings window takes it in. */
    explicit PresetBrowserLayout (InternalPlugin* processor);
    /** Stops a clip transfer still running; its partial file is removed. */
    ~PresetBrowserLayout() override;

    void resized() override;
    /** A press outside the children brings the window to the front with keyboard focus. */
    void mouseDown (const juce::MouseEvent&) override;
    /** Every 100 ms: hands a newly chosen item to the properties box and enables Load; shows
        the progress of a clip transfer on the Load button. */
    void timerCallback() override;
    /** The Load button loads the focused item as the current search mode says. */
    void buttonClicked (juce::Button* button) override;

    /** The row chosen last in the search page: the "focusedItem" tree's first child, or the
        tree itself while it has none. */
    juce::ValueTree focusedItem() const;
    /** Where a clip link is kept locally: below the downloads folder at the URL's path (no
        preview substitution); a file with no path for a refused path or a link that is not a
        web address. */
    static juce::File clipTargetFor (const juce::String& link);
    /** The name the preset rule asks for: "preset_name", else "presetName", else "name". */
    static juce::String presetNameOf (const juce::ValueTree& item);
    /** True while a clip transfer runs; Load ignores clicks meanwhile. */
    bool isFetching() const noexcept { return fetch != nullptr; }
    /** The preset being fetched for Load, empty when none. */
    const juce::String& fetchingPreset() const noexcept { return presetWaitedFor; }

    juce::TextButton loadButton{"Load"};
    SearchLayout searchPage;
    PropertiesBox propertiesBox;
    /** Covers the window while a preset is fetched: "Loading <name>..." and Cancel. */
    ProgramFetchOverlay busyOverlay;
    /** The item last handed to the properties box. */
    juce::ValueTree shownItem{"preset"};

private:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void loadPreset (const juce::ValueTree& item);
    void loadClip (const juce::ValueTree& item);
    /** Ends the running transfer and hands its target to the processor. */
    void finishFetch();
    /** After a preset fetch has ended: closes the window when it was selected, else tells. */
    void finishPresetWait();
    /** Cancel on the overlay: the fetch stops and the current program stays. */
    void cancelPresetWait();

    juce::String presetWaitedFor;

    juce::WeakReference<InternalPlugin> processor;
    juce::ReferenceCountedObjectPtr<Downloader> fetch;
    /** A finished downloader, released at the next tick (it may still be sending). */
    juce::ReferenceCountedObjectPtr<Downloader> retired;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowserLayout)
};
