#include "sampler/SamplePlayer.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

// In a binary of its own: the players' numbers count every player the process has built.
TEST (SamplePlayerIndex, PlayersAreNumberedInConstructionOrder)
{
    gltest::redirectWebService();
    std::vector<std::unique_ptr<SamplePlayer>> players;
    for (int i = 0; i < 16; ++i)
    {
        players.push_back (std::make_unique<SamplePlayer>());
        EXPECT_EQ (players.back()->index.load(), i) << "player " << i;
    }
    players[3]->setIndex (0);
    EXPECT_EQ (players[3]->index.load(), 0);
}
