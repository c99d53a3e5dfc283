/*
 * Lets the user edit a list of folders and runs the library's scan over them, in a window that
 * deletes itself when closed. The panel copies the library's folders into its list when built and
 * writes the edited list back when the button is pressed, so edits are dropped if the window
 * closes first. The window owns the panel; the library is used through a plain pointer and must
 * outlive both.
 */
#include "library_views/ScanForAudioUI.h"

#include "globals/ColourIds.h"

namespace
{
constexpr int titleBarPixels = 20;
constexpr int windowMargin = 20;
} // namespace

ScanForAudioUI::ScanForAudioUI (LibraryManager* libraryToFill) : library (libraryToFill)
{
    addAndMakeVisible (scanButton);
    scanButton.addListener (this);
    if (library != nullptr)
        pathList.setPath (library->scanPaths);
    pathList.setColour (juce::TextEditor::highlightColourId, findColour (gl::colourIds::surfaceColourId));
    addAndMakeVisible (pathList);
    setSize (defaultWidth, defaultHeight);
}

void ScanForAudioUI::paint (juce::Graphics& g)
{
    g.setColour (findColour (gl::colourIds::textColourId).withAlpha ((juce::uint8)0xb2));
    g.setFont (juce::Font (15.0f, juce::Font::italic));
    g.drawText ("Folders to Scan", juce::Rectangle<int> (10, 10, getWidth() - 20, 15),
                juce::Justification::centred, true);
}

void ScanForAudioUI::resized()
{
    // At 350 by 420 the list covers y 30 to 380 and the button y 390 to 410.
    pathList.setBounds (10, 30, getWidth() - 20, getHeight() - 70);
    scanButton.setBounds (getWidth() / 2 - 25, getHeight() - 30, 50, 20);
}

void ScanForAudioUI::buttonClicked (juce::Button* button)
{
    if (button != &scanButton || library == nullptr)
        return;
    // Stored before the loop, which reads the folders back from the library. Clearing comes before
    // the scans so that it does not remove what they add.
    library->scanPaths = pathList.getPath();
    library->clearAudio();
    for (int i = 0; i < library->scanPaths.getNumPaths(); ++i)
    {
        auto folder = library->scanPaths[i];
        library->scanDirectory (folder);
    }
}

//==============================================================================
ScanForAudioWindow::ScanForAudioWindow (LibraryManager* library)
    : juce::DocumentWindow (
          "Scan for Audio",
          juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
          juce::DocumentWindow::closeButton, true)
{
    setContentOwned (new ScanForAudioUI (library), true);
    setVisible (true);
    setAlwaysOnTop (true);
    centreWithSize (getWidth() + windowMargin, getHeight() + windowMargin);
    setTitleBarHeight (titleBarPixels);
    setTitleBarButtonsRequired (juce::DocumentWindow::closeButton, true);
    setBackgroundColour (findColour (gl::colourIds::baseColourId));
    setColour (juce::DocumentWindow::textColourId, findColour (gl::colourIds::highlightColourId));
}

ScanForAudioWindow::~ScanForAudioWindow()
{
    clearContentComponent();
}

void ScanForAudioWindow::closeButtonPressed()
{
    // Nothing may touch the window after this, so it has to stay the last statement.
    delete this;
}
