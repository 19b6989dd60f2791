// The review of a recorded game: for each human player, what the decisions cost in expected points
// against the engine's best and what the dice gave or took. Printed once a game with the engine has
// ended, and for any game of the history on request.
#pragma once

#include "history/game_record.h"
#include "strategy/strategy.h"

#include <array>
#include <cstdio>

struct Decision {
    int turn;
    int roll; // the roll it followed, 1 to 3
    Action done;
    Action best;
    double cost; // expected points: the best action's value less the value of what was done
};

constexpr int CostliestShown = 3;

// The final total is the expectation of optimal play from the empty sheet, less the expected
// points lost by decisions, plus the luck of the dice: at each roll, the value of the position it
// gave less the value of the position before it.
struct PlayerReview {
    bool reviewed = false; // a human player of a game with the engine
    double expected = 0;   // optimal play from the empty sheet
    double lost = 0;
    double luck = 0;
    int decisions = 0;
    int costliestCount = 0;
    std::array<Decision, CostliestShown> costliest{}; // the costliest first
};

using GameReview = std::array<PlayerReview, PlayerCount>;

// Replays a record (one that replayRecord takes) with the engine and reviews its human players:
// both players of a game for one or two, 1P against the computer. Each choice of dice to hold and
// each category recorded is a decision; the dice of each roll are luck.
GameReview reviewRecord(const GameRecord& record, const StrategyTable& table);

// The review of every reviewed player, as plain text, with the players' final totals.
void printReview(std::FILE* out, const GameReview& review,
                 const std::array<int, PlayerCount>& totals);
