/*
 * Every entry point goes through one lookup, which returns JUCE's default look-and-feel when it
 * already is a StyleSheet and otherwise makes one and sets it as the default, so an icon can be
 * asked for before install has run.
 */
#include "StyleSheetProvider.h"

#include "DisplayWindow.h"
#include "globals/UserMessage.h"

namespace
{
StyleSheet& defaultStyleSheet()
{
    if (auto* s = dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel()))
        return *s;
    auto* s = new StyleSheet();
    juce::LookAndFeel::setDefaultLookAndFeel (s);
    return *s;
}
} // namespace

StyleSheet& StyleSheetProvider::install()
{
    static StyleSheetProvider provider;
    gl::setLookAndFeelProvider (&provider);
    gl::setMessageHookIfUnset ([] (const juce::String& text) { DisplayWindow::show (text); });
    return defaultStyleSheet();
}

void StyleSheetProvider::installLookAndFeel()
{
    defaultStyleSheet();
}

const juce::DrawablePath* StyleSheetProvider::getIcon (gl::FrameworkIcon which)
{
    auto& style = defaultStyleSheet();
    switch (which)
    {
    case gl::FrameworkIcon::power:
        return &style.powerIcon;
    case gl::FrameworkIcon::live:
        return &style.liveIcon;
    case gl::FrameworkIcon::mute:
        return &style.muteIcon;
    }
    // Reached only by a value outside the three cases.
    return nullptr;
}
