#pragma once

#include "PlayerPanelTest.h"
#include "turntable/Turntable.h"
#include "turntable/TurntableEffectsHost.h"
#include "turntable/TurntableManager.h"

/** A manager with two prepared decks over the player panels' set-up, with both focus handles
    cleared, and helpers to show a panel on the desktop and to link a playing player to a
    deck. Message thread. */
class DeckPanelTest : public PlayerPanelTest
{
protected:
    void SetUp() override
    {
        PlayerPanelTest::SetUp();
        manager.createTurntables (2);
        for (auto* d : manager.decks)
        {
            d->autoLoadDefaultProgram = false;
            prepare (*d, deviceRate);
        }
        clearFocus();
    }

    void TearDown() override
    {
        for (auto* d : manager.decks)
            d->players.clear();
        PlayerPanelTest::TearDown();
    }

    Turntable& deck (int i) { return *manager.decks[i]; }
    TurntableEffectsHost* host (int i) { return deck (i).deckEffectsHost.get(); }

    /** Points both focus handles at no host. */
    void clearFocus()
    {
        manager.focusedItem->setEffectsHost (nullptr);
        manager.focusedTurntable->setEffectsHost (nullptr);
    }

    /** Whether both focus handles point at deck i's host. */
    bool focusedOn (int i)
    {
        return manager.focusedItem->getEffectsHost() == host (i) &&
               manager.focusedTurntable->getEffectsHost() == host (i);
    }

    /** Puts panel on the desktop at w by h. */
    static void show (juce::Component& panel, int w, int h)
    {
        panel.setSize (w, h);
        panel.addToDesktop (0);
        panel.setVisible (true);
    }

    /** Resizes panel to size and paints it with its children into an image (at least 1 by 1). */
    static void paintAt (juce::Component& panel, juce::Point<int> size)
    {
        panel.setSize (size.x, size.y);
        paintedImage (panel);
    }

    /** A player linked to deck i playing a sine of seconds from its start, its level cache
        built; null when the clip does not load. */
    std::unique_ptr<SamplePlayer> playingPlayer (int i, double seconds = 4.0)
    {
        auto p = makePlayer();
        if (!loadSine (*p, seconds))
            return nullptr;
        p->clip->buildCachedArray (512.0f);
        p->linkedDeck = &deck (i);
        deck (i).players.add (p.get());
        p->play (0);
        return p;
    }

    float plainOf (int i, int index) { return deck (i).parameter (index).getPlainValue(); }

    TurntableManager manager;
};
