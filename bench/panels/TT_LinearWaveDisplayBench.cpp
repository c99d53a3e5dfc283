// One deck's waveform at 600 x 133 over four linked players playing (the deck's level array
// rebuilt in every paint), as a fraction of its repaint period: 62 ms at 120 BPM (goal below
// 0.10) and 25 ms at 300 BPM.
#include "PlayingPlayer.h"
#include "panels/TT_LinearWaveDisplay.h"
#include "sampler/TrackAnalyzer.h"
#include "turntable/Turntable.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr double paintGoal = 0.10;
constexpr int linkedPlayers = 4;
/** The two-deck cell's zoom, in bars. */
constexpr double zoomBars = 4.0;

void BM_DeckWaveformPaint (benchmark::State& state)
{
    const double tempo = (double)state.range (0);
    std::vector<std::unique_ptr<PlayingPlayer>> setUps;
    for (int i = 0; i < linkedPlayers; ++i)
        setUps.emplace_back (std::make_unique<PlayingPlayer> (16.0));
    auto& shared = *setUps.front()->shared;
    auto info = gl::SharedTransport::defaultPositionInfo();
    info.bpm = tempo;
    info.isPlaying = true;
    shared.writePositionInfo (info);

    Turntable deck;
    deck.autoLoadDefaultProgram = false;
    deck.setPlayHead (&setUps.front()->playHead);
    deck.prepareToPlay (PlayingPlayer::rate, PlayingPlayer::blockSize);
    deck.freqShift->setPlainValue (1.0f);
    const int beat = (int)(PlayingPlayer::rate * 60.0 / tempo);
    for (auto& setUp : setUps)
    {
        auto& player = *setUp->player;
        player.linkedDeck = &deck;
        deck.players.add (&player);
        player.clip->buildCachedArray (512.0f); // as the pads build it
        if (player.analyser != nullptr)
            for (int b = 0; b < player.getClipLength(); b += beat)
                player.analyser->data.beatGrid.add (b);
    }

    TT_LinearWaveDisplay display (&deck);
    display.stopTimer();
    display.zoom = zoomBars;
    display.setSize (600, 133);
    const double period = TT_LinearWaveDisplay::timerPeriodFor (tempo, TT_LinearWaveDisplay::initialTimerMs);
    measurePaints (state, display, period / 1000.0, paintGoal);
    state.counters["period_ms"] = period;
    deck.players.clear();
}
} // namespace

BENCHMARK (BM_DeckWaveformPaint)->Arg (120)->Arg (300)->Unit (benchmark::kMillisecond);
