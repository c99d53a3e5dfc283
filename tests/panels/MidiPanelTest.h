#pragma once

#include "DeckPanelTest.h"
#include "support/MessageRecorder.h"
#include "support/PeerMouse.h"
#include "turntable/TurntableMidiAdaptor.h"

/** The deck panels' set-up with the decks' MIDI platters on a clock the test sets and the
    texts shown to the user kept. Message thread. */
class MidiPanelTest : public DeckPanelTest
{
protected:
    void SetUp() override
    {
        DeckPanelTest::SetUp();
        silence.clear();
        for (auto* d : manager.decks)
            d->midiAdaptor->milliseconds = [this] { return now; };
    }

    /** A press and release through the peer of window (on the desktop) at the centre of
        target, one of its children. */
    static void click (juce::Component& window, juce::Component& target)
    {
        gltest::PeerMouse mouse (window);
        const auto at = window.getLocalPoint (&target, target.getLocalBounds().getCentre());
        mouse.press (at);
        mouse.release (at);
    }

    /** One block of deck d's platter handling (learn, time-out, ticks) on midi. */
    void platterBlock (Turntable& d, juce::MidiBuffer midi = {}) { d.processVinylControl (silence, midi); }

    juce::uint32 now = 1000;
    juce::AudioBuffer<float> silence{2, 512};
    gltest::MessageRecorder messages;
};
