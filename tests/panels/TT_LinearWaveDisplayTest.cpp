#include "panels/TT_LinearWaveDisplay.h"

#include "PlayerPanelTest.h"
#include "support/PeerMouse.h"
#include "support/Snapshot.h"
#include "turntable/Turntable.h"
#include "turntable/TurntableEffectsHost.h"
#include "turntable/TurntableManager.h"
#include "ui/style/Style.h"

using namespace gltest;

namespace
{
class TT_LinearWaveDisplayTest : public PlayerPanelTest
{
protected:
    void SetUp() override
    {
        PlayerPanelTest::SetUp();
        manager.createTurntables (2);
        for (auto* deck : manager.decks)
        {
            deck->autoLoadDefaultProgram = false;
            prepare (*deck, deviceRate);
        }
    }

    Turntable& deck (int i) { return *manager.decks[i]; }

    /** The display of deck i, on the desktop at w by h. */
    std::unique_ptr<TT_LinearWaveDisplay> shownDisplay (int i, int w, int h)
    {
        auto display = std::make_unique<TT_LinearWaveDisplay> (&deck (i));
        display->setSize (w, h);
        display->addToDesktop (0);
        display->setVisible (true);
        return display;
    }

    TurntableManager manager;
};

bool onlyColour (const juce::Image& image, juce::Colour colour)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).withAlpha (1.0f) != colour.withAlpha (1.0f))
                return false;
    return true;
}
} // namespace

TEST_F (TT_LinearWaveDisplayTest, DragsScratchTheDeckRightAndUpForwards)
{
    auto display = shownDisplay (1, 600, 133);
    PeerMouse mouse (*display);
    struct Case
    {
        juce::Point<int> move;
        double speed;
        const char* name;
    };
    const Case cases[] = {
        {{40, 0}, 2.0, "40 right"},
        {{0, -10}, 0.5, "10 up"},
        {{0, 10}, -0.5, "10 down"},
        {{10, 10}, 0.0, "10 right, 10 down"},
    };
    const juce::Point<int> start (300, 80);
    for (const auto& c : cases)
    {
        manager.focusedItem->setEffectsHost (nullptr);
        manager.focusedTurntable->setEffectsHost (nullptr);
        mouse.press (start);
        EXPECT_TRUE (deck (1).isMouseScratching()) << c.name;
        EXPECT_EQ (manager.focusedItem->getEffectsHost(), deck (1).deckEffectsHost.get()) << c.name;
        EXPECT_EQ (manager.focusedTurntable->getEffectsHost(), deck (1).deckEffectsHost.get()) << c.name;
        mouse.drag (start + c.move);
        EXPECT_DOUBLE_EQ (display->scratcher.speed, c.speed) << c.name;
        display->scratcher.timerCallback();
        EXPECT_NEAR (deck (1).parameter (Turntable::freqTargetIndex).getPlainValue(), c.speed, 1e-4)
            << c.name;
        mouse.release (start + c.move);
        EXPECT_FALSE (deck (1).isMouseScratching()) << c.name;
        EXPECT_EQ (deck (1).parameter (Turntable::touchIndex).getPlainValue(), 0.0f) << c.name;
    }
}

TEST_F (TT_LinearWaveDisplayTest, PressesOnTheMiniViewsScratchNothing)
{
    auto display = shownDisplay (0, 600, 133);
    PeerMouse mouse (*display);
    for (auto p : {juce::Point<int> (10, 10), juce::Point<int> (200, 30), juce::Point<int> (100, 100),
                   juce::Point<int> (223, 120)})
    {
        mouse.press (p);
        mouse.drag (p + juce::Point<int> (40, 0));
        EXPECT_FALSE (deck (0).isMouseScratching()) << p.toString();
        EXPECT_EQ (display->scratcher.speed, 0.0) << p.toString();
        mouse.release (p + juce::Point<int> (40, 0));
    }
    EXPECT_EQ (display->panelView.getBounds(), juce::Rectangle<int> (4, 4, 220, 58));
    EXPECT_EQ (display->spareView.getBounds(), juce::Rectangle<int> (4, 70, 220, 58));
}

TEST_F (TT_LinearWaveDisplayTest, RepaintPeriodFollowsTheTempo)
{
    struct Case
    {
        double tempo;
        int expected;
        const char* name;
    };
    const Case cases[] = {
        {0.0, 62, "tempo 0 counts as 120"}, {120.0, 62, "120"},         {300.0, 25, "300"},
        {3.0, 40, "a sixteenth over 1 s"},  {500.0, 40, "under 10 ms"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (TT_LinearWaveDisplay::timerPeriodFor (c.tempo, 40), c.expected) << c.name;

    clock.setTransport (0.0, 0, 0.0, false);
    auto display = shownDisplay (0, 600, 133);
    display->timerCallback();
    EXPECT_EQ (display->getTimerInterval(), 62);
    EXPECT_TRUE (hasContent (display->createComponentSnapshot (display->getLocalBounds())));
    const auto record = deck (0).transport->readPositionInfo();
    EXPECT_EQ (record.bpm, 0.0) << "the fall-back is not written back";
    EXPECT_EQ (record.timeSigNumerator, 0);
}

TEST_F (TT_LinearWaveDisplayTest, DrawsOnlyTheBackgroundWithoutZoomOrDeck)
{
    struct Case
    {
        bool withDeck;
        double zoom;
        int w, h;
        bool background;
        const char* name;
    };
    const Case cases[] = {
        {true, 0.0, 600, 133, true, "zoom 0"},
        {true, -2.0, 600, 133, true, "negative zoom"},
        {true, std::nan (""), 600, 133, true, "zoom not a number"},
        {false, 4.0, 600, 133, true, "no deck"},
        {true, 4.0, 600, 133, false, "zoom 4 draws"},
        {true, 4.0, 133, 566, false, "turned, zoom 4 draws"},
    };
    for (const auto& c : cases)
    {
        TT_LinearWaveDisplay display (c.withDeck ? &deck (0) : nullptr);
        display.zoom = c.zoom;
        display.setSize (c.w, c.h);
        // The display's own painting, without its mini views.
        juce::Image image (juce::Image::ARGB, c.w, c.h, true);
        {
            juce::Graphics g (image);
            display.paint (g);
        }
        EXPECT_EQ (onlyColour (image, display.findColour (StyleSheet::darkColourId)), c.background) << c.name;
    }
}

TEST_F (TT_LinearWaveDisplayTest, PanelButtonsActAsARadioGroupThatSwitchesOff)
{
    TT_LinearWaveDisplay display (&deck (0));
    display.setSize (600, 133);
    auto& view = display.panelView;
    ASSERT_EQ (view.buttons.size(), 3);
    EXPECT_EQ (view.panels[1]->getName(), "Effects Rack");
    EXPECT_EQ (view.panels[2]->getName(), "Cues");
    struct Case
    {
        int click;
        int shown;
        const char* name;
    };
    const Case cases[] = {{1, 1, "fx shows"},
                          {1, -1, "fx again hides"},
                          {1, 1, "fx"},
                          {2, 2, "cues while fx is lit switches"},
                          {0, 0, "play"}};
    for (const auto& c : cases)
    {
        view.buttons[c.click]->triggerClick();
        runMessageLoop (20);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ (view.panels[i]->isVisible(), i == c.shown) << c.name << ", panel " << i;
            EXPECT_EQ (view.buttons[i]->getToggleState(), i == c.shown) << c.name << ", button " << i;
        }
    }
    EXPECT_EQ (view.buttons[0]->getBounds(), juce::Rectangle<int> (0, 0, 19, 19));
    EXPECT_EQ (view.panels[0]->getBounds(), juce::Rectangle<int> (23, 4, 193, 50));
}

TEST_F (TT_LinearWaveDisplayTest, DropsLoadOneFileOntoTheDeck)
{
    auto player = makePlayer(), other = makePlayer();
    player->linkedDeck = &deck (0);
    other->linkedDeck = &deck (0);
    deck (0).players.add (player.get());
    deck (0).players.add (other.get());
    const auto tone = folder.getChildFile ("tone.wav"), second = folder.getChildFile ("second.wav");
    ASSERT_TRUE (writeSineWav (tone, 1.0, deviceRate));
    ASSERT_TRUE (writeSineWav (second, 1.0, deviceRate));
    TT_LinearWaveDisplay display (&deck (0));

    display.filesDropped ({tone.getFullPathName(), second.getFullPathName()}, 10, 10);
    const auto emptyFolder = folder.getChildFile ("empty");
    ASSERT_TRUE (emptyFolder.createDirectory());
    display.filesDropped ({emptyFolder.getFullPathName()}, 10, 10);
    display.itemDragEnter ({"track", nullptr, {}});
    EXPECT_TRUE (display.dragOver) << "track is highlighted";
    display.itemDropped ({"track", nullptr, {}});
    EXPECT_FALSE (display.dragOver);
    runMessageLoop (100);
    EXPECT_FALSE (player->isLoaded()) << "two files, a folder and a track load nothing";

    display.filesDropped ({tone.getFullPathName()}, 10, 10);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return player->isPlaying(); }, 5000));
    EXPECT_EQ (player->clip->file, tone);
    display.itemDropped ({second.getFullPathName(), nullptr, {}});
    ASSERT_TRUE (runMessageLoopUntil ([&] { return other->isPlaying(); }, 5000));
    EXPECT_EQ (other->clip->file, second) << "a dropped path loads the next free player";

    for (const char* refused : {"", "some words", "File", "tracks"})
        EXPECT_FALSE (display.isInterestedInDragSource ({juce::String (refused), nullptr, {}})) << refused;
    for (auto size : {juce::Point<int> (600, 133), juce::Point<int> (133, 566)})
    {
        display.setSize (size.x, size.y);
        EXPECT_TRUE (
            hasContent (saveSnapshot (display, "deck-waveform-" + size.toString().replace (", ", "x"))))
            << size.toString();
    }
    deck (0).players.clear();
}
