#pragma once

#include "Style.h"
#include "globals/LookAndFeelProvider.h"

/** The look-and-feel's services to the libraries below it: installs the StyleSheet as JUCE's
    default look-and-feel, hands out its icons, and shows user messages in message windows.
    Message thread. */
class StyleSheetProvider : public gl::LookAndFeelProvider
{
public:
    /** Makes a StyleSheet JUCE's default look-and-feel when the default is not one (it lives
        until shut-down), installs this provider for the libraries below and, unless a hook
        is installed already, makes the message window the user-message hook. Returns the
        default StyleSheet. */
    static StyleSheet& install();

    void installLookAndFeel() override;
    const juce::DrawablePath* getIcon (gl::FrameworkIcon which) override;
};
