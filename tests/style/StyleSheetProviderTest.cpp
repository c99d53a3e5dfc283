/*
 * Exercises StyleSheetProvider::install() together with the gl functions that reach the installed
 * sheet: the default look-and-feel, the icon lookup and the message hook. The default
 * look-and-feel is shared by the whole process, so each test calls install() itself, and the hook
 * test clears the hook when it is done.
 */
#include "style/StyleSheetProvider.h"
#include "globals/UserMessage.h"

#include <gtest/gtest.h>

TEST (StyleSheetProviderTest, InstallsTheStyleSheetAgainWhenTheDefaultIsReplaced)
{
    auto& installed = StyleSheetProvider::install();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &installed);
    EXPECT_EQ (&StyleSheetProvider::install(), &installed) << "a second install keeps the sheet";

    juce::LookAndFeel_V4 other;
    // other is a stack object, so a sheet has to be the default again before the test returns.
    juce::LookAndFeel::setDefaultLookAndFeel (&other);
    gl::installLookAndFeel();
    auto* again = dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel());
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (juce::LookAndFeel::getDefaultLookAndFeel().findColour (gl::colourIds::lightBlueColourId),
               again->findColour (StyleSheet::lightBlueColourId));
}

TEST (StyleSheetProviderTest, IconsAreTheDefaultSheetsOwn)
{
    auto& style = StyleSheetProvider::install();
    struct Case
    {
        gl::FrameworkIcon icon;
        const juce::DrawablePath& expected;
        const char* name;
    };
    const Case cases[] = {{gl::FrameworkIcon::power, style.powerIcon, "power"},
                          {gl::FrameworkIcon::live, style.liveIcon, "live"},
                          {gl::FrameworkIcon::mute, style.muteIcon, "mute"}};
    // Compares addresses, so a copy of the icon with the same outline would fail.
    for (const auto& c : cases)
        EXPECT_EQ (gl::findIcon (c.icon), &c.expected) << c.name;
}

TEST (StyleSheetProviderTest, KeepsAMessageHookInstalledBeforeIt)
{
    juce::StringArray texts;
    gl::setMessageHook ([&] (const juce::String& t) { texts.add (t); });
    StyleSheetProvider::install();
    gl::showMessage ("kept");
    EXPECT_EQ (texts, juce::StringArray ("kept"));

    // An empty function clears the hook, and the lambda that refers to texts is gone before texts
    // is.
    gl::setMessageHook ({});
    StyleSheetProvider::install();
    EXPECT_FALSE (gl::setMessageHookIfUnset ([] (const juce::String&) {}))
        << "the message window is installed";
    gl::setMessageHook ({});
}
