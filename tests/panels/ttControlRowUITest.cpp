/*
 * Tests a row that links a SamplePlayer to a turntable deck, from its layout to the audio that the
 * link reroutes. The fixture makes one player per test, points it at the fixture's manager and
 * listens for its change messages. Clicks on the toggles are expected to change
 * player->linkedDeck, and the row's disc and sliders must then follow that deck. The last test
 * runs manager and player block by block and checks where the sound ends up.
 */
#include "panels/ttControlRowUI.h"

#include "MidiPanelTest.h"
#include "support/ChangeCounter.h"
#include "support/Snapshot.h"

using namespace gltest;

namespace
{
/** A link row over a player of the decks' manager, 130 x 100 on the desktop. */
class ttControlRowUITest : public MidiPanelTest
{
protected:
    void SetUp() override
    {
        MidiPanelTest::SetUp();
        player = makePlayer();
        player->deckManager = &manager;
        player->addChangeListener (&changes);
    }

    // Undoes SetUp in reverse: the listener comes off while the player still exists, and the
    // player goes before the base teardown because it points to the fixture's manager.
    void TearDown() override
    {
        player->removeChangeListener (&changes);
        player.reset();
        MidiPanelTest::TearDown();
    }

    /** Clicks button and counts the change messages it gave. */
    int clickAndCount (ttControlRowUI& row, juce::Button& button)
    {
        // This first loop drains messages left by earlier steps, so they can't count for this
        // click. JUCE delivers change messages asynchronously and merges pending ones, so the
        // count is read after a second loop, and 1 means at least one send.
        runMessageLoop (10);
        changes.count = 0;
        click (row, button);
        runMessageLoop (20);
        return changes.count;
    }

    std::unique_ptr<SamplePlayer> player;
    ChangeCounter changes;
};
} // namespace

TEST_F (ttControlRowUITest, LaysOutTheDiscTheSlidersAndTheToggles)
{
    ttControlRowUI row (player.get());
    EXPECT_EQ (row.getName(), "Turntable Link");
    EXPECT_EQ (row.getTooltip(), "Turntable \nLink this item to a turntable and scratch it");
    EXPECT_EQ (row.getBounds(), juce::Rectangle<int> (0, 0, 130, 100));
    struct Case
    {
        juce::Component* c;
        juce::Rectangle<int> bounds;
        const char* name;
    };
    // The disc takes the left half, 130 / 2 = 65. The toggles share x and width with the sliders
    // above them, and the second column starts where the first ends, 69 + 28 = 97.
    const Case cases[] = {
        {&row.disc, {0, 0, 65, 100}, "disc"},
        {&row.speedSlider, {69, 0, 28, 50}, "speed"},
        {&row.scratchSlider, {97, 0, 28, 50}, "scratch"},
        {&row.toggleI, {69, 76, 28, 22}, "Toggle I "},
        {&row.toggleII, {97, 76, 28, 22}, "Toggle II"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.c->getBounds(), c.bounds) << c.name;
    EXPECT_EQ (row.toggleI.getButtonText(), "I ");
    EXPECT_EQ (row.toggleII.getButtonText(), "II");
}

TEST_F (ttControlRowUITest, TheTogglesSwitchTheLinkAndRebindTheRow)
{
    ttControlRowUI row (player.get());
    show (row, 130, 100);
    EXPECT_TRUE (hasContent (saveSnapshot (row, "link-row-unlinked")));
    struct Case
    {
        juce::TextButton ttControlRowUI::*button;
        int linkedAfter; // -1 none
        const char* name;
    };
    // The order matters: each case starts from the link the one before it left, so the fourth
    // moves an existing link to the other deck with one click and one message.
    const Case cases[] = {
        {&ttControlRowUI::toggleI, 0, "Toggle I links deck I"},
        {&ttControlRowUI::toggleI, -1, "Toggle I again unlinks"},
        {&ttControlRowUI::toggleI, 0, "Toggle I links deck I again"},
        {&ttControlRowUI::toggleII, 1, "Toggle II moves the link to deck II"},
        {&ttControlRowUI::toggleII, -1, "Toggle II again unlinks"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (clickAndCount (row, row.*c.button), 1) << c.name;
        auto* linked = c.linkedAfter < 0 ? nullptr : &deck (c.linkedAfter);
        EXPECT_EQ (player->linkedDeck.load(), linked) << c.name;
        EXPECT_EQ (row.disc.getDeck(), linked) << c.name;
        EXPECT_EQ (row.toggleI.getToggleState(), c.linkedAfter == 0) << c.name;
        EXPECT_EQ (row.toggleII.getToggleState(), c.linkedAfter == 1) << c.name;
        EXPECT_EQ (row.speedSlider.isEnabled(), linked != nullptr) << c.name;
        EXPECT_EQ (row.scratchSlider.isEnabled(), linked != nullptr) << c.name;
        if (linked != nullptr)
        {
            EXPECT_EQ (row.speedSlider.param, &linked->parameter (Turntable::playSpeedIndex)) << c.name;
            EXPECT_EQ (row.scratchSlider.param, &linked->parameter (Turntable::freqTargetIndex)) << c.name;
            EXPECT_EQ (row.speedSlider.getName(), "Speed") << c.name;
            EXPECT_EQ (row.scratchSlider.getName(), "Scratch") << c.name;
        }
    }

    // Linked, the sliders move the deck's parameters.
    click (row, row.toggleI);
    EXPECT_TRUE (hasContent (saveSnapshot (row, "link-row-linked")));
    struct SliderCase
    {
        BW_Slider ttControlRowUI::*slider;
        int parameter;
        const char* name;
    };
    for (const auto& s : {SliderCase{&ttControlRowUI::speedSlider, Turntable::playSpeedIndex, "Play Speed"},
                          SliderCase{&ttControlRowUI::scratchSlider, Turntable::freqTargetIndex, "Scratch"}})
    {
        const float before = plainOf (0, s.parameter);
        auto& slider = row.*s.slider;
        // PeerMouse works on the row, so the slider's centre is converted to row coordinates. The
        // check below asks that the value changed, not in which direction.
        const auto centre = row.getLocalPoint (&slider, slider.getLocalBounds().getCentre());
        PeerMouse mouse (row);
        mouse.press (centre);
        mouse.drag (centre.translated (0, -20));
        mouse.release (centre.translated (0, -20));
        EXPECT_NE (plainOf (0, s.parameter), before) << s.name;
    }
}

TEST_F (ttControlRowUITest, WithOneDeckToggleIISendsNothing)
{
    TurntableManager single;
    single.createTurntables (1);
    player->deckManager = &single;
    // Written straight to the player before the row exists, so the row has to read the link in its
    // constructor.
    player->linkedDeck = single.decks[0];
    ttControlRowUI row (player.get());
    show (row, 130, 100);
    EXPECT_TRUE (row.toggleI.getToggleState()) << "a link made elsewhere shows at construction";
    EXPECT_EQ (clickAndCount (row, row.toggleII), 0);
    EXPECT_EQ (player->linkedDeck.load(), single.decks[0]);
    EXPECT_TRUE (row.toggleI.getToggleState());
    EXPECT_FALSE (row.toggleII.getToggleState());
    // The single deck is destroyed when the test returns while the player lives until TearDown, so
    // the link is dropped first.
    player->linkedDeck = nullptr;
}

TEST_F (ttControlRowUITest, APlayingPlayerMovesIntoTheDeckAtTheNextBlock)
{
    ASSERT_TRUE (loadSine (*player, 2.0));
    player->play (0);
    deck (0).players.add (player.get());
    ttControlRowUI row (player.get());
    show (row, 130, 100);

    juce::AudioBuffer<float> block (2, 512), playerBlock (2, 512), mainSum (2, 512);
    // The buffers are cleared on every run, so a magnitude read afterwards describes the last
    // block alone. The manager runs before the player, and mixOutput follows the player's own
    // block.
    const auto runBlock = [&]
    {
        juce::MidiBuffer midi;
        block.clear();
        manager.processBlock (block, midi);
        mainSum.clear();
        playerBlock.clear();
        player->processBlock (playerBlock, midi);
        player->mixOutput (mainSum);
    };
    for (int i = 0; i < 4; ++i)
        runBlock();
    EXPECT_GT (mainSum.getMagnitude (0, 512), 0.01f) << "unlinked, the player plays into the main sum";

    click (row, row.toggleI);
    // One block must complete the switch: the exact 0.0f below leaves no room for a fading tail.
    runBlock();
    EXPECT_EQ (mainSum.getMagnitude (0, 512), 0.0f) << "linked, nothing in the main sum";
    EXPECT_GT (deck (0).getDeckBuffer().getMagnitude (0, 512), 0.01f) << "the deck's buffer holds the player";
}
