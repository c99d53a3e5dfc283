/*
 * Checks how mouse movement becomes a turntable's speed. The tests call press, drag, timerCallback
 * and release directly, so ticks come exactly when wanted, and read the outcome from the touch and
 * target speed parameters of the fixture's deck. A drag supplies a position, and the speed is
 * checked after the tick that follows it.
 */
#include "panels/MouseScratcher.h"

#include "support/ProcessorHarness.h"
#include "turntable/Turntable.h"

#include <gtest/gtest.h>

namespace
{
class MouseScratcherTest : public gltest::ProcessorTest
{
protected:
    float touch() { return deck.parameter (Turntable::touchIndex).getPlainValue(); }
    float target() { return deck.parameter (Turntable::freqTargetIndex).getPlainValue(); }
    void setTarget (float x) { deck.parameter (Turntable::freqTargetIndex).setPlainValue (x); }

    Turntable deck;
};
} // namespace

TEST_F (MouseScratcherTest, DragMovementBecomesTheWrittenSpeed)
{
    for (float play : {1.0f, 0.0f})
    {
        deck.parameter (Turntable::playIndex).setPlainValue (play);
        // Starts from a speed other than 0, so that the 0 expected after a still press must have
        // been written by the tick.
        setTarget (5.0f);
        MouseScratcher scratcher (&deck);
        scratcher.press (0.0);
        EXPECT_TRUE (deck.isMouseScratching()) << "play " << play;
        EXPECT_EQ (touch(), 1.0f) << "play " << play;
        scratcher.timerCallback();
        EXPECT_EQ (target(), 0.0f) << "play " << play << ": a still press writes 0";

        struct Step
        {
            double position, speed;
        };
        // The speed is the distance from the previous position divided by 20: 0 to 40 gives 2, 40
        // to 30 gives -0.5, and 30 to -10 gives -2. The repeated 40 is no movement, and the last
        // speed holds.
        for (const auto& s : {Step{40.0, 2.0}, Step{40.0, 2.0}, Step{30.0, -0.5}, Step{-10.0, -2.0}})
        {
            scratcher.drag (s.position);
            scratcher.timerCallback();
            EXPECT_DOUBLE_EQ (scratcher.speed, s.speed) << "play " << play << ", drag to " << s.position;
            EXPECT_NEAR (target(), s.speed, 1e-4) << "play " << play << ", drag to " << s.position;
        }
        scratcher.release();
    }
}

TEST_F (MouseScratcherTest, HeldStillTheSpeedFallsToZeroAtTick52)
{
    MouseScratcher scratcher (&deck);
    scratcher.press (0.0);
    scratcher.drag (40.0);
    // Tick 1 turns the 40 pixels into speed 2. The speed then lasts through 50 ticks without
    // movement, up to tick 51, and falls to 0 at tick 52.
    for (int tick = 1; tick <= 53; ++tick)
    {
        scratcher.timerCallback();
        EXPECT_NEAR (target(), tick <= 51 ? 2.0f : 0.0f, 1e-4) << "tick " << tick;
    }
    // Measured from the last position, 60 - 40 = 20 pixels give speed 1. Measured from the press
    // it would be 3.
    scratcher.drag (60.0);
    scratcher.timerCallback();
    EXPECT_NEAR (target(), 1.0f, 1e-4) << "a new movement";
}

TEST_F (MouseScratcherTest, ReleaseAndDestructionFreeTheDeck)
{
    struct Case
    {
        bool destroyInsteadOfRelease;
        const char* name;
    };
    for (const auto& c : {Case{false, "release"}, Case{true, "destroyed mid-drag"}})
    {
        auto scratcher = std::make_unique<MouseScratcher> (&deck);
        scratcher->press (0.0);
        scratcher->drag (30.0);
        scratcher->timerCallback();
        // Destroying the scratcher in the middle of a drag has to free the deck just as a release
        // does, otherwise the deck would stay touched with nobody left to let go.
        if (c.destroyInsteadOfRelease)
            scratcher.reset();
        else
            scratcher->release();
        EXPECT_FALSE (deck.isMouseScratching()) << c.name;
        EXPECT_EQ (touch(), 0.0f) << c.name;
        EXPECT_NEAR (target(), 1.5f, 1e-4) << c.name << ": the last value stays";
        if (scratcher != nullptr)
        {
            // While pressed, this move from 30 to 90 would write 60 / 20 = 3. The unchanged 1.5
            // shows that drags and ticks after the release are ignored.
            scratcher->drag (90.0);
            scratcher->timerCallback();
            EXPECT_NEAR (target(), 1.5f, 1e-4) << c.name << ": no writes after it";
        }
    }
}

// A null deck has to be accepted by the whole sequence of calls. The fixture's deck is not
// connected here and merely shows that its parameters keep their values.
TEST_F (MouseScratcherTest, WithoutADeckNothingIsWritten)
{
    setTarget (3.0f);
    MouseScratcher scratcher (nullptr);
    scratcher.press (0.0);
    scratcher.drag (40.0);
    scratcher.timerCallback();
    scratcher.release();
    EXPECT_EQ (target(), 3.0f);
    EXPECT_EQ (touch(), 0.0f);
}
