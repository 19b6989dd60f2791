// --stats and --review: what the history of games says, printed without a terminal.
#pragma once

#include "history/history_store.h"
#include "strategy/strategy.h"

#include <array>
#include <cstdio>
#include <vector>

// Totals of a kind of single-player game.
struct TotalsSummary {
    int games = 0;
    long long sum = 0;
    int best = 0;
    int worst = 0;
    int bonusGames = 0;                     // that earned the upper bonus
    int jorvoGames = 0;                     // that scored 50 in Jorvo
    std::array<int, MaxTotal + 1> totals{}; // totals[t]: games that ended with t points
};

// 1P's results against the computer at one level.
struct LevelResults {
    int games = 0;
    int wins = 0;
    int draws = 0;
    int losses = 0;
};

struct HistoryStats {
    int games = 0;
    int skipped = 0;       // lines of the file that hold no game
    TotalsSummary alone;   // single-player games without the coach
    TotalsSummary coached; // single-player games with it, counted apart
    int twoPlayerGames = 0;
    std::array<int, 3> twoPlayerResults{}; // 1P won, 2P won, drawn
    int computerGames = 0;                 // all of them, with the coach or without
    // By the computer's level: the games without the coach, and those with it, counted apart.
    std::array<LevelResults, PerfectLevel + 1> computer{};
    std::array<LevelResults, PerfectLevel + 1> computerCoached{};
    // The points the player's own decisions lost against perfect play, a game, oldest first: the
    // games alone without the coach, and 1P's games against the computer without it.
    std::vector<double> lost;
};

// Sums up the history; each decision of the player's own games is analysed again by the engine,
// on `threads` threads.
HistoryStats summariseHistory(const History& history, const StrategyTable& table, int threads);

// The statistics as text: the games of each mode; for games alone the mean, best and worst total,
// the bonus and Jorvo, and a chart of the totals beside `perfect`'s (perfect play's self-play);
// the points lost a game with a chart of the recent games; the results against the computer by
// level, the games with the coach apart. Charts are drawn in block characters with `blocks`, in
// ASCII without.
void printStatistics(std::FILE* out, const HistoryStats& stats, const SelfPlayStats& perfect,
                     bool blocks);

// The whole of --stats: reads the history, and prints its statistics to `out`, or one line when
// there is no game in it. Returns the exit status: 0, or 1 with the reason on `err` when the
// history cannot be read.
int runStatistics(int threads, std::FILE* out, std::FILE* err);

// The whole of --review N: prints the review of the N-th last game of the history, as it was
// printed after a game with the engine (for any game: the human players' decisions). Returns the
// exit status: 0, or 1 with the reason on `err` when the history cannot be read or holds fewer
// games.
int runReview(long long back, int threads, std::FILE* out, std::FILE* err);
