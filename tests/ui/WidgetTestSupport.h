/*
 * Shared helpers for widget tests: a listener that counts parameter callbacks, a fixture that puts
 * a StyleSheet in force, and builders for mouse events and modifier keys. A test derives from the
 * fixture, passes events from mouseAt straight to a component's handlers, and then reads the
 * counters.
 */
#pragma once

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "core/ParameterReferencer.h"
#include "support/TestHostProcessor.h"
#include "style/Style.h"

#include <atomic>
#include <memory>

namespace widgettest
{
using TestProcessor = gltest::TestHostProcessor;

/** Counts what a host would hear of gestures and values. */
struct HostListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++valueChanges; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }
    // Atomic because JUCE can deliver parameter callbacks on a thread other than the one reading
    // the counts.
    std::atomic<int> valueChanges{0}, begins{0}, ends{0};
};

/** Installs a StyleSheet as the default look-and-feel for one test. */
class SchemeFixture : public ::testing::Test
{
protected:
    SchemeFixture() { juce::LookAndFeel::setDefaultLookAndFeel (&sheet); }
    // Runs before the sheet member is destroyed, so the default look-and-feel never points at a
    // dead object.
    ~SchemeFixture() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
    StyleSheet sheet;
};

/** A synthetic mouse event on c at pos, pressed at downPos. */
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> pos, juce::Point<int> downPos,
                                 juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                 int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    // The last argument marks the event as a drag as soon as pos differs from downPos. Press and
    // event share one timestamp, so the press has zero length.
    return juce::MouseEvent (
        juce::Desktop::getInstance().getMainMouseSource(), pos.toFloat(), mods,
        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
        juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
        juce::MouseInputSource::defaultTiltY, &c, &c, now, downPos.toFloat(), now, clicks, pos != downPos);
}

inline juce::ModifierKeys rightButton()
{
    return juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
}

inline juce::ModifierKeys commandClick()
{
    return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier);
}
} // namespace widgettest
