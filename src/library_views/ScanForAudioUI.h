#pragma once

#include "library_model/LibraryManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The panel of the folder-scan window: the editable list of folders to scan and "Scan",
    which stores the list as the library's scan folders, empties its samples and tracks and
    scans each listed folder. Message thread. */
class ScanForAudioUI : public juce::Component, public juce::Button::Listener
{
public:
    explicit ScanForAudioUI (LibraryManager* libraryToFill);

    void paint (juce::Graphics& g) override;
    void resized() override;
    /** "Scan". */
    void buttonClicked (juce::Button* button) override;

    LibraryManager* library;
    juce::FileSearchPathListComponent pathList;
    juce::TextButton scanButton{"Scan"};

    /** The panel's size. */
    static constexpr int defaultWidth = 350, defaultHeight = 420;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScanForAudioUI)
};

/** The window "Scan for Audio" around a ScanForAudioUI: always on top, centred, its close
    button (on the left of a 20-pixel title bar) deletes it and its panel. Made on the heap by
    the load menu, which keeps no pointer. Message thread. */
class ScanForAudioWindow : public juce::DocumentWindow
{
public:
    /** Builds the window with a new panel for library and shows it. */
    explicit ScanForAudioWindow (LibraryManager* library);
    /** Deletes the panel. */
    ~ScanForAudioWindow() override;

    void closeButtonPressed() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScanForAudioWindow)
};
