/*
 * Checks the deck's waveform display: scratching by mouse, the repaint rate, its two mini views,
 * drops of files and web addresses, and what it paints. Mouse tests put the display on the desktop
 * and send events through a peer, while painting tests mostly call paint directly and compare
 * pixels, which keeps the mini views out of the picture. Clicks, loads, scans and downloads finish
 * on the message loop, so the tests run it before they look at the outcome. Players are owned by
 * the tests but listed by raw pointer in the deck or manager, so those lists are emptied before a
 * test ends.
 */
#include "panels/TT_LinearWaveDisplay.h"

#include "DeckPanelTest.h"
#include "globals/globals.h"
#include "library_model/LibraryManager.h"
#include "panels/PadsContainer.h"
#include "sampler/TrackAnalyzer.h"
#include "support/PeerMouse.h"
#include "support/Snapshot.h"
#include "turntable/Turntable.h"
#include "turntable/TurntableEffectsHost.h"
#include "turntable/TurntableManager.h"
#include "style/Style.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace gltest;

namespace
{
class TT_LinearWaveDisplayTest : public DeckPanelTest
{
protected:
    /** The display of deck i, on the desktop at w by h. */
    std::unique_ptr<TT_LinearWaveDisplay> shownDisplay (int i, int w, int h)
    {
        // Held by pointer so that a test can destroy the display while a drag is still going on.
        auto display = std::make_unique<TT_LinearWaveDisplay> (&deck (i));
        show (*display, w, h);
        return display;
    }
};

/** The display's own painting, without its children. */
juce::Image paintedAlone (TT_LinearWaveDisplay& display)
{
    // The image starts out cleared to transparent, so two paintings can be compared without
    // leftover memory showing up as a difference.
    juce::Image image (juce::Image::ARGB, display.getWidth(), display.getHeight(), true);
    juce::Graphics g (image);
    display.paint (g);
    return image;
}

/** The columns in which a and b (of one size) differ. */
juce::SortedSet<int> differingColumns (const juce::Image& a, const juce::Image& b)
{
    juce::SortedSet<int> columns;
    for (int x = 0; x < a.getWidth(); ++x)
        for (int y = 0; y < a.getHeight(); ++y)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
            {
                // One differing pixel settles the column, so the rest of its rows are skipped. The
                // set is sorted, which lets callers read the edges of a band from its first and
                // last entries.
                columns.add (x);
                break;
            }
    return columns;
}

/** Whether every column lies within reach of one of expected, and every expected one has a
    column within reach. */
bool columnsMatch (const juce::SortedSet<int>& columns, const juce::Array<int>& expected, int reach)
{
    // Both directions are needed: the first loop rejects stray columns, the second rejects
    // expected ones that never appeared. With a reach of 2, an expected 300 accepts columns 298 to
    // 302.
    const auto near = [reach] (int a, int b) { return std::abs (a - b) <= reach; };
    for (int x : columns)
        if (std::none_of (expected.begin(), expected.end(), [&] (int e) { return near (x, e); }))
            return false;
    for (int e : expected)
        if (std::none_of (columns.begin(), columns.end(), [&] (int x) { return near (x, e); }))
            return false;
    return true;
}

/** Whether image, inside its 3-pixel frame, mirrors about its centre line: the horizontal one,
    or the vertical one when turned. */
bool mirrorsAboutItsCentre (const juce::Image& image, bool turned)
{
    const int w = image.getWidth(), h = image.getHeight();
    // Only one half is walked, as each pixel is compared with its partner in the other half. The 3
    // outermost pixels along the walked edges are left out.
    for (int y = 3; y < (turned ? h - 3 : h / 2); ++y)
        for (int x = 3; x < (turned ? w / 2 : w - 3); ++x)
        {
            // The two axes differ for odd sizes. At height 133 the line lies between rows 65 and
            // 66, so row 3 pairs with 131 - 3 = 128. Turned at width 133 it runs through column
            // 66, so column 3 pairs with 129 and column 66 is not compared.
            const auto other =
                turned ? image.getPixelAt (w - 1 - x, y) : image.getPixelAt (x, 2 * (h / 2) - 1 - y);
            if (image.getPixelAt (x, y) != other)
                return false;
        }
    return true;
}

bool onlyColour (const juce::Image& image, juce::Colour colour)
{
    // Alpha is forced to opaque on both sides, so only the colour channels count.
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
    // The speed is (right - down) / 20: 40 right gives 2, 10 up gives 0.5, and 10 right with 10
    // down cancels to 0.
    const Case cases[] = {
        {{40, 0}, 2.0, "40 right"},
        {{0, -10}, 0.5, "10 up"},
        {{0, 10}, -0.5, "10 down"},
        {{10, 10}, 0.0, "10 right, 10 down"},
    };
    // Must stay to the right of the mini views, which end at x 224 and do not scratch.
    const juce::Point<int> start (300, 80);
    for (const auto& c : cases)
    {
        // Focus is cleared for every case, so the checks below prove that this press set it and
        // not an earlier one.
        manager.focusedItem->setEffectsHost (nullptr);
        manager.focusedTurntable->setEffectsHost (nullptr);
        mouse.press (start);
        EXPECT_TRUE (deck (1).isMouseScratching()) << c.name;
        EXPECT_EQ (manager.focusedItem->getEffectsHost(), deck (1).deckEffectsHost.get()) << c.name;
        EXPECT_EQ (manager.focusedTurntable->getEffectsHost(), deck (1).deckEffectsHost.get()) << c.name;
        mouse.drag (start + c.move);
        // The drag alone settles the speed; the deck's parameter follows only at the tick called
        // next.
        EXPECT_DOUBLE_EQ (display->scratcher.speed, c.speed) << c.name;
        display->scratcher.timerCallback();
        EXPECT_NEAR (deck (1).parameter (Turntable::freqTargetIndex).getPlainValue(), c.speed, 1e-4)
            << c.name;
        mouse.release (start + c.move);
        EXPECT_FALSE (deck (1).isMouseScratching()) << c.name;
        EXPECT_EQ (deck (1).parameter (Turntable::touchIndex).getPlainValue(), 0.0f) << c.name;
    }
}

TEST_F (TT_LinearWaveDisplayTest, ADisplayRemovedMidDragLetsGoOfItsDeck)
{
    auto display = shownDisplay (0, 600, 133);
    PeerMouse mouse (*display);
    mouse.press ({300, 80});
    mouse.drag ({340, 80});
    display->scratcher.timerCallback();
    ASSERT_TRUE (deck (0).isMouseScratching());
    // Touch has to be on at this point, or finding it off after the display is gone would prove
    // nothing.
    ASSERT_EQ (deck (0).parameter (Turntable::touchIndex).getPlainValue(), 1.0f);
    display.reset();
    EXPECT_FALSE (deck (0).isMouseScratching());
    EXPECT_EQ (deck (0).parameter (Turntable::touchIndex).getPlainValue(), 0.0f);
    // Leaves time for a timer message that outlived the display to arrive and turn touch on again.
    runMessageLoop (50);
    EXPECT_EQ (deck (0).parameter (Turntable::touchIndex).getPlainValue(), 0.0f) << "no tick writes after it";
}

TEST_F (TT_LinearWaveDisplayTest, PressesOnTheMiniViewsScratchNothing)
{
    auto display = shownDisplay (0, 600, 133);
    PeerMouse mouse (*display);
    // The first two points lie in the upper view and the last two in the lower one. The last, x
    // 223, is in the final column, so its drag of 40 ends outside the view and must still not
    // scratch.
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
    // The period is half a sixteenth note: at tempo 120 a sixteenth lasts 125 ms, and half of that
    // is cut to 62; at 300 it is 50 ms and 25. For tempos 3 and 500 the second argument, 40, comes
    // back unchanged.
    const Case cases[] = {
        {0.0, 62, "tempo 0 counts as 120"}, {120.0, 62, "120"},         {300.0, 25, "300"},
        {3.0, 40, "a sixteenth over 1 s"},  {500.0, 40, "under 10 ms"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (TT_LinearWaveDisplay::timerPeriodFor (c.tempo, 40), c.expected) << c.name;

    // A transport with no tempo and no time signature, where dividing by either would fail. The
    // display has to use its fall-back values.
    clock.setTransport (0.0, 0, 0.0, false);
    auto display = shownDisplay (0, 600, 133);
    display->timerCallback();
    EXPECT_EQ (display->getTimerInterval(), 62);
    EXPECT_TRUE (hasContent (display->createComponentSnapshot (display->getLocalBounds())));
    // The transport is shared with the deck, so the display may use a fall-back tempo for its own
    // sums but must leave the record as it was.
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
    // NaN needs a case of its own because a test such as zoom <= 0 is false for it. The last two
    // cases show that the same check does notice a drawn waveform, upright and turned.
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
            // The inner scope destroys the graphics context before the pixels are read, so no
            // drawing is left pending.
            juce::Graphics g (image);
            display.paint (g);
        }
        EXPECT_EQ (onlyColour (image, display.findColour (StyleSheet::darkColourId)), c.background) << c.name;
    }
}

TEST_F (TT_LinearWaveDisplayTest, PanelButtonsStayLargeEnoughToHitInAShortStrip)
{
    struct Case
    {
        int height;
        juce::Rectangle<int> first, third;
        const char* name;
    };
    // At height 133 the view is 58 high, and three stacked buttons get 58 / 3 = 19 pixels each. In
    // the 48-pixel strip stacking would make them too small to hit, so they stand side by side at
    // 16 pixels and the third starts at x 32.
    const Case cases[] = {
        {133, {0, 0, 19, 19}, {0, 38, 19, 19}, "a tall display: a column"},
        {48, {0, 0, 16, 16}, {32, 0, 16, 16}, "the main window's 48-pixel strip: a row"},
    };
    for (const auto& c : cases)
    {
        TT_LinearWaveDisplay display (&deck (0));
        display.setSize (600, c.height);
        auto& view = display.panelView;
        ASSERT_EQ (view.buttons.size(), 3) << c.name;
        EXPECT_EQ (view.buttons[0]->getBounds(), c.first) << c.name;
        EXPECT_EQ (view.buttons[2]->getBounds(), c.third) << c.name;
        for (auto* button : view.buttons)
        {
            EXPECT_GE (juce::jmin (button->getWidth(), button->getHeight()), MiniView::minimumButtonSide)
                << c.name;
            EXPECT_TRUE (view.getLocalBounds().contains (button->getBounds())) << c.name;
        }
        // Equal y values mean a row, and then the panels start after the third button: 48 + 4 =
        // 52. In a column they start after the first: 19 + 4 = 23.
        const int panelX = c.first.getY() == c.third.getY() ? c.third.getRight() + 4 : c.first.getRight() + 4;
        EXPECT_EQ (view.panels[0]->getX(), panelX) << c.name << ": the panels beside the buttons";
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
    // Each click starts from the state the one before it left, so the order matters. A shown value
    // of -1 matches no index and stands for all panels hidden.
    const Case cases[] = {{1, 1, "fx shows"},
                          {1, -1, "fx again hides"},
                          {1, 1, "fx"},
                          {2, 2, "cues while fx is lit switches"},
                          {0, 0, "play"}};
    for (const auto& c : cases)
    {
        // The click is posted as a message, so the button changes only once the message loop has
        // run.
        view.buttons[c.click]->triggerClick();
        runMessageLoop (20);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ (view.panels[i]->isVisible(), i == c.shown) << c.name << ", panel " << i;
            EXPECT_EQ (view.buttons[i]->getToggleState(), i == c.shown) << c.name << ", button " << i;
        }
    }
    EXPECT_EQ (view.buttons[0]->getBounds(), juce::Rectangle<int> (0, 0, 19, 19));
    // The panel takes what the buttons leave of the 220 by 58 view, with a margin of 4: x is 19 +
    // 4 = 23, the width 220 - 23 - 4 = 193 and the height 58 - 8 = 50.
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

    // The drops that must load nothing come first, while both players are still empty, so a single
    // check afterwards covers them all.
    display.filesDropped ({tone.getFullPathName(), second.getFullPathName()}, 10, 10);
    const auto emptyFolder = folder.getChildFile ("empty");
    ASSERT_TRUE (emptyFolder.createDirectory());
    display.filesDropped ({emptyFolder.getFullPathName()}, 10, 10);
    EXPECT_TRUE (deck (0).library->isScanning()) << "a dropped folder is scanned into the library";
    // The scan is waited out so that its work does not run into the drops that follow.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return !deck (0).library->isScanning(); }, 20000));
    display.itemDragEnter ({"track", nullptr, {}});
    EXPECT_TRUE (display.dragOver) << "track is highlighted";
    display.itemDropped ({"track", nullptr, {}});
    EXPECT_FALSE (display.dragOver);
    // Loading happens later on the message loop, so checking at once would pass even if a load
    // were on its way.
    runMessageLoop (100);
    EXPECT_FALSE (player->isLoaded()) << "two files, a folder and a track load nothing";

    display.filesDropped ({tone.getFullPathName()}, 10, 10);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return player->isPlaying(); }, 5000));
    EXPECT_EQ (player->clip->file, tone);
    // The first player is already playing its file, so this one has to go to the second and must
    // not replace the first.
    display.itemDropped ({second.getFullPathName(), nullptr, {}});
    ASSERT_TRUE (runMessageLoopUntil ([&] { return other->isPlaying(); }, 5000));
    EXPECT_EQ (other->clip->file, second) << "a dropped path loads the next free player";

    // Near misses in case and spelling are refused too.
    for (const char* refused : {"", "some words", "File", "tracks"})
        EXPECT_FALSE (display.isInterestedInDragSource ({juce::String (refused), nullptr, {}})) << refused;
    for (auto size : {juce::Point<int> (600, 133), juce::Point<int> (133, 566)})
    {
        display.setSize (size.x, size.y);
        // The size prints as "600, 133", and the replacement turns it into 600x133 for the
        // snapshot's name.
        EXPECT_TRUE (
            hasContent (saveSnapshot (display, "deck-waveform-" + size.toString().replace (", ", "x"))))
            << size.toString();
    }
    // The deck outlives the players made in this test, so its pointers to them are removed before
    // they are destroyed.
    deck (0).players.clear();
}

TEST_F (TT_LinearWaveDisplayTest, DrawsItsFrameFromEightPixelsEachWay)
{
    TT_LinearWaveDisplay display (&deck (0));
    display.zoom = 4.0;
    const auto dark = display.findColour (StyleSheet::darkColourId);
    // The base colour may be partly transparent, so the expected frame colour is worked out by
    // laying it over the background.
    const auto frame = dark.overlaidWith (display.findColour (StyleSheet::baseColourId));
    const auto distance = [] (juce::Colour a, juce::Colour b)
    {
        // The largest difference in any one channel. The channel values widen to int before the
        // subtraction, so a negative result is not wrapped.
        return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                           std::abs (a.getBlue() - b.getBlue()));
    };
    // Keeps the tolerance of 2 used below meaningful: frame and background are too far apart for
    // one pixel to match both.
    ASSERT_GT (distance (frame, dark), 10) << "the frame shows against the background";
    struct Case
    {
        int w, h;
        bool framed;
        const char* name;
    };
    // Both dimensions must reach 8; one pixel less in either direction drops the whole frame.
    const Case cases[] = {
        {8, 8, true, "8 by 8"},
        {7, 8, false, "7 wide"},
        {8, 7, false, "7 high"},
        {600, 133, true, "600 by 133"},
    };
    for (const auto& c : cases)
    {
        display.setSize (c.w, c.h);
        const auto image = paintedAlone (display);
        // The outer ring is the base colour wherever the frame is drawn.
        const auto corner = image.getPixelAt (0, 0), edge = image.getPixelAt (0, c.h / 2);
        EXPECT_EQ (distance (corner, frame) <= 2 && distance (edge, frame) <= 2, c.framed) << c.name;
    }
}

TEST_F (TT_LinearWaveDisplayTest, ThePlayPanelHoldsPadsOfTheManagersPlayersInOneRow)
{
    auto first = makePlayer(), second = makePlayer();
    manager.players.add (first.get());
    manager.players.add (second.get());
    Turntable loose;
    loose.autoLoadDefaultProgram = false;
    struct Case
    {
        Turntable* deck;
        juce::Array<SamplePlayer*> players;
        const char* name;
    };
    // The pads follow the manager's list and not the deck's own: deck 1 has no players added here
    // and still shows both, in the manager's order. Without a manager to ask, the panel is present
    // but has no pads.
    const Case cases[] = {
        {&deck (1), {first.get(), second.get()}, "a managed deck"},
        {&loose, {}, "a deck without a manager"},
        {nullptr, {}, "no deck"},
    };
    for (const auto& c : cases)
    {
        // Built after the manager's list is filled, so the pads can be made from it.
        TT_LinearWaveDisplay display (c.deck);
        display.setSize (600, 133);
        auto* pads = dynamic_cast<PadsContainer*> (display.panelView.panels[0]);
        ASSERT_NE (pads, nullptr) << c.name;
        EXPECT_EQ (pads->getName(), "Samplers") << c.name;
        EXPECT_EQ (pads->rows, 1) << c.name;
        EXPECT_EQ (pads->players, c.players) << c.name;
        display.panelView.buttons[0]->triggerClick();
        runMessageLoop (20);
        EXPECT_TRUE (pads->isVisible()) << c.name;
        EXPECT_TRUE (
            hasContent (saveSnapshot (display, juce::String ("deck-waveform-pads-") +
                                                   juce::String (c.name).replaceCharacter (' ', '-'))))
            << c.name;
    }
    // The manager outlives both players and holds plain pointers to them.
    manager.players.clear();
}

TEST_F (TT_LinearWaveDisplayTest, ADroppedWebAddressDownloadsIntoTheLibraryNotOntoTheDeck)
{
    auto* library = deck (0).library;
    ASSERT_NE (library, nullptr);
    // The library has to be loaded before the drop, so that the new entry joins a finished list.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return library->isLoaded(); }, 20000));
    auto player = makePlayer();
    player->linkedDeck = &deck (0);
    deck (0).players.add (player.get());
    const auto bytes = sineWavBytes ("DeckDrop.wav", 0.5);
    ASSERT_FALSE (bytes.empty());
    server.reply ("/files/DeckDrop.wav", Reply (200, bytes, "audio/wav"));
    const auto target = downloadDirectory.getChildFile ("files/DeckDrop.wav");
    // Removes any copy left by an earlier run, so that the file's existence later proves this
    // download.
    target.deleteFile();

    TT_LinearWaveDisplay display (&deck (0));
    const juce::DragAndDropTarget::SourceDetails details (server.baseUrl() + "files/DeckDrop.wav", nullptr,
                                                          {300, 60});
    ASSERT_TRUE (display.isInterestedInDragSource (details));
    display.itemDragEnter (details);
    EXPECT_TRUE (display.dragOver);
    display.itemDropped (details);
    EXPECT_FALSE (display.dragOver);
    // The pending count is also 0 when no download was ever started, so the file has to exist as
    // well.
    ASSERT_TRUE (runMessageLoopUntil (
        [&] { return library->pendingDownloads() == 0 && target.existsAsFile(); }, 20000));
    EXPECT_EQ (target.getSize(), (juce::int64)bytes.size());
    const auto item = library->getItemWithPath (target.getFullPathName());
    EXPECT_TRUE (item.isValid()) << "the library lists the download";
    // Gives a mistaken load onto the deck time to happen before the player is checked.
    runMessageLoop (100);
    EXPECT_FALSE (player->isLoaded()) << "the deck's players take nothing";

    // The expectation above does not stop the test when it fails, so the entry may be invalid
    // here. It is removed along with its file, leaving no entry for a file that is gone.
    if (item.isValid())
        item.getParent().removeChild (item, nullptr);
    target.deleteFile();
    deck (0).players.clear();
}

TEST_F (TT_LinearWaveDisplayTest, MarksTheBeatsOfLinkedPlayingPlayersAndTheSlicerBand)
{
    // One bar across the display, both players two seconds in; their beats half a beat apart.
    std::vector<std::unique_ptr<SamplePlayer>> players;
    for (int i = 0; i < 2; ++i)
        players.push_back (makePlayer());
    const double rate = deck (0).transport->getSampleRate();
    ASSERT_EQ (rate, deviceRate);
    // In samples, with half a second to a beat: a bar lasts 2 seconds and the play position is 4
    // beats in, the middle of the 8-beat clip. Half a bar either side of it therefore stays within
    // the audio.
    const int beat = (int)(rate * 0.5), bar = 4 * beat, position = 4 * beat;
    for (int i = 0; i < 2; ++i)
    {
        auto& p = *players[(size_t)i];
        ASSERT_TRUE (loadSine (p, 4.0)) << i;
        p.linkedDeck = &deck (0);
        deck (0).players.add (&p);
        // A decaying hit on every beat, so the levels show a shape.
        auto& buffer = p.clip->buffer;
        // The decay restarts at every beat and falls from 1 to about 0.0025 by its end.
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int n = 0; n < buffer.getNumSamples(); ++n)
                buffer.setSample (c, n,
                                  buffer.getSample (c, n) * std::exp (-6.0f * (float)(n % beat) / beat));
        p.clip->buildCachedArray (16.0f); // as the pads and viewers build it
        // Playing at position, as the audio thread leaves it.
        p.shifter.readPosition = (float)position;
        // Both positions are set by hand because no audio block runs in this test to move them.
        p.viewPosition = (float)position;
        p.launchActive = true;
        ASSERT_TRUE (p.isPlaying()) << i;
    }
    TT_LinearWaveDisplay display (&deck (0));
    display.zoom = 1.0;
    display.setSize (600, 133);

    const auto setBeats = [&] (bool on)
    {
        for (int i = 0; i < 2; ++i)
        {
            auto& grid = players[(size_t)i]->analyser->data.beatGrid;
            // Cleared even when marks are wanted, so repeated calls do not pile up duplicates. The
            // second player starts half a beat late, which keeps the two sets of marks apart.
            grid.clear();
            if (on)
                for (int b = i * beat / 2; b < 8 * beat; b += beat)
                    grid.add (b);
        }
    };
    setBeats (false);
    // The two paintings differ in nothing but the beat grids, so the columns that change are those
    // of the marks.
    const auto plain = paintedAlone (display);
    setBeats (true);
    const auto beats = paintedAlone (display);
    juce::Array<int> expected;
    for (int i = 0; i < 2; ++i)
        for (int b = i * beat / 2; b < 8 * beat; b += beat)
        {
            // The view starts half a bar before the play position, at beat 2, and ends at beat 6.
            // Beat 3 gives u = (3 - 2) / 4 = 0.25, which is column 150 of 600.
            const double u = (double)(b - (position - bar / 2)) / bar;
            if (u > 0.0 && u < 1.0)
                expected.add ((int)(u * TT_LinearWaveDisplay::pictureWidth) * 600 /
                              TT_LinearWaveDisplay::pictureWidth);
        }
    // Beats 3, 4 and 5 of the first player and 2.5, 3.5, 4.5 and 5.5 of the second. Beats 2 and 6
    // fall exactly on the edges, at u 0 and 1, and are not counted.
    ASSERT_EQ (expected.size(), 7);
    EXPECT_TRUE (columnsMatch (differingColumns (plain, beats), expected, 2))
        << "marks at the beats within half a bar of the play position";

    // The slicer band starts at the play position and is "Slice Length" bars wide.
    auto& sliceBars = deck (0).parameter (Turntable::sliceLengthIndex);
    sliceBars.setPlainValue (0.25f);
    deck (0).sliceOffset = 0.0f;
    // Uses the value read back from the parameter, so the band follows what it really holds after
    // the set.
    deck (0).sliceLength = sliceBars.getPlainValue() * (float)bar;
    const auto band = differingColumns (beats, paintedAlone (display));
    ASSERT_FALSE (band.isEmpty());
    // With a quarter bar the band covers 0.25 * 600 = 150 columns from the centre, 300 to 450. It
    // is capped at the display's right edge.
    const int bandEnd = juce::jmin (600, 300 + (int)(sliceBars.getPlainValue() * 600.0f));
    EXPECT_NEAR (band.getFirst(), 300, 2);
    EXPECT_NEAR (band.getLast() + 1, bandEnd, 2);

    deck (0).freqShift->setPlainValue (1.0f);
    for (auto size : {juce::Point<int> (600, 133), juce::Point<int> (133, 566)})
    {
        display.setSize (size.x, size.y);
        // The display turns when it is higher than wide, so its mirror line turns with it. Marks
        // and band are in the picture here and have to be symmetric too.
        EXPECT_TRUE (mirrorsAboutItsCentre (paintedAlone (display), size.y > size.x)) << size.toString();
        EXPECT_TRUE (
            hasContent (saveSnapshot (display, "deck-waveform-beats-" + size.toString().replace (", ", "x"))))
            << size.toString();
    }
    // Switches the slicer band off again and drops the pointers to this test's players, as the
    // deck lives on after them.
    deck (0).sliceLength = 0.0f;
    deck (0).players.clear();
}
