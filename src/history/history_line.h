// A game's record as one line of the history file: a JSON object, so that jq and a few lines of
// any scripting language read it.
//
//   {"time": "2026-12-11T18:30:05Z", "mode": "computer", "coach": false, "level": 3,
//    "seed": 42, "players": [{"name": "1P", "total": 201}, {"name": "2P", "total": 188}],
//    "result": "1P win", "turns": [{"player": 1, "rolls": ["36616", "66616"],
//    "held": ["01110"], "category": "sixes", "score": 24}, ...]}
//
// "mode" is "single", "multi" (two players at one keyboard) or "computer"; "level" is there only
// against the computer, "seed" only when one was given. Each turn lists the dice after each of its
// rolls, left to right, and before each roll after the first which dice were held ("1": held).
#pragma once

#include "history/game_record.h"

#include <cstddef>

// A line at most this long holds any game, two players of 24 turns of three rolls and the longest
// names with every character escaped.
constexpr std::size_t HistoryLineBytes = 8192;

// Writes the record as one line, its line break included; returns the bytes used, 0 when `size`
// is too small.
std::size_t formatRecord(const GameRecord& record, char* out, std::size_t size);

// Reads one line (without its line break) into `record`. False for a line that is no record of a
// game played to its end (see replayRecord): not JSON, a member missing or of the wrong kind, a
// value out of range. Members it does not know are passed over, in any order.
bool parseRecord(const char* line, std::size_t size, GameRecord& record);
