// The record of one game played to its end: when, in which mode and with which options, who played
// and what they scored, and the whole course of the game (every roll's dice, every hold and every
// category recorded), enough to replay it and to review it. Pure: no files, no screen.
#pragma once

#include "rules/rules.h"

#include <array>
#include <cstddef>
#include <cstdint>

enum class RecordMode : std::uint8_t { Single, Multi, Computer };

constexpr int RecordTurns = TurnCount * PlayerCount;
// A name as the name prompt takes it (nine columns, at most four bytes each) fits with room.
constexpr int RecordNameBytes = 48;
constexpr int RecordTextBytes = 32;
// Marks a turn whose category is not recorded yet.
constexpr std::uint8_t OpenTurn = 0xFF;

// One player's turn: the dice after each of its rolls, the dice held for the rolls after the
// first (bit i: die i, left to right), and the category recorded with what it scored.
struct TurnRecord {
    std::uint8_t player = 0; // 0 for 1P, 1 for 2P
    std::uint8_t rolls = 0;  // 1 to 3
    std::uint8_t category = OpenTurn;
    std::uint8_t score = 0;
    std::array<std::uint8_t, RollsPerTurn - 1> held{};
    std::array<std::array<std::uint8_t, DiceCount>, RollsPerTurn> dice{};
};

struct GameRecord {
    char time[RecordTextBytes] = ""; // UTC, ISO 8601: "2026-12-11T18:30:05Z"
    RecordMode mode = RecordMode::Single;
    bool coach = false;
    int level = 0; // the computer's level of play, 0 without the computer
    bool haveSeed = false;
    std::uint64_t seed = 0;
    int players = 1;
    char names[PlayerCount][RecordNameBytes] = {"1P", "2P"};
    std::array<int, PlayerCount> totals{};
    // "1P win", "2P win", "draw"; for a single player "place 3", "below the ten", "not ranked"
    // (a coached game) or "not saved".
    char result[RecordTextBytes] = "";
    int turnCount = 0;
    std::array<TurnRecord, RecordTurns> turns{};
};

// A record of a game about to start. `level` is the computer's, for RecordMode::Computer only.
GameRecord beginRecord(RecordMode mode, bool coach, int level, bool haveSeed, std::uint64_t seed);

// Notes a roll of `player`: the dice it gave, and which were held for it (`held`, the game's
// hold flags). The first roll of a player's turn opens the turn.
void noteRoll(GameRecord& record, int player, const Dice& held, const Dice& dice);
// Notes the category recorded at the end of the open turn and its score.
void noteCategory(GameRecord& record, int category, int score);

// The dice of a turn after its roll k (0 based), as the game keeps them.
Dice diceAfterRoll(const TurnRecord& turn, int k);
// The game's hold flags with which roll k (1 or 2) of a turn was made.
Dice heldForRoll(const TurnRecord& turn, int k);

// Replays the course of a record by the rules into the players' sheets; false when it is no game
// played to its end: a face outside 1 to 6, a held die that changed, a category recorded twice or
// with another score than its dice give, the players out of turn, a turn missing or one too many,
// totals other than the sheets add up to, or a mode, level or player count that do not go
// together.
bool replayRecord(const GameRecord& record, Sheets& scores, Sheets& selected);

// Seconds since 1970-01-01 00:00:00 UTC as "YYYY-MM-DDTHH:MM:SSZ".
void formatUtcTime(std::int64_t seconds, char (&out)[RecordTextBytes]);
