/*
 * Builds and checks a game's record. beginRecord fixes the options, and noteRoll and noteCategory
 * grow the turn list as the game goes. replayRecord runs a finished record back through the rules
 * and accepts it or not. A turn stays open while its category is OpenTurn, and that is how
 * noteRoll tells whether a roll starts a new turn. diceAfterRoll and heldForRoll turn a packed
 * turn back into the game's Dice arrays.
 */
#include "history/game_record.h"

#include <chrono>
#include <cstdio>

namespace {

// Packs the game's hold flags into bit i for die i, and any nonzero flag counts as held: flags
// {0,1,1,1,0} give 0b01110, which is 14.
std::uint8_t heldBits(const Dice& held) {
    std::uint8_t bits = 0;
    for (int i = 0; i < DiceCount; ++i) {
        if (held[i] != 0) {
            bits = static_cast<std::uint8_t>(bits | 1u << i);
        }
    }
    return bits;
}

int playersOf(RecordMode mode) {
    return mode == RecordMode::Single ? 1 : PlayerCount;
}

// The player count must be the mode's. The level must be 1 to 5 against the computer and 0
// otherwise, so a level read for a two-player game fails here.
bool optionsGoTogether(const GameRecord& record) {
    const bool computer = record.mode == RecordMode::Computer;
    return record.players == playersOf(record.mode) &&
           (computer ? record.level >= 1 && record.level <= 5 : record.level == 0);
}

// The dice of each roll are faces, and a die held for a roll shows what it showed before it.
bool rollsArePlayable(const TurnRecord& turn) {
    if (turn.rolls < 1 || turn.rolls > RollsPerTurn) {
        return false;
    }
    for (int k = 0; k < turn.rolls; ++k) {
        for (int i = 0; i < DiceCount; ++i) {
            const int face = turn.dice[k][i];
            if (face < 1 || face > FaceCount) {
                return false;
            }
            // held[k-1] tells which dice were held for roll k; such a die must show the face it
            // had after roll k-1.
            if (k > 0 && (turn.held[k - 1] >> i & 1) != 0 && face != turn.dice[k - 1][i]) {
                return false;
            }
        }
        // Bits above the last die are refused, so a hold byte of 1 << DiceCount or more fails.
        if (k > 0 && turn.held[k - 1] >= 1u << DiceCount) {
            return false;
        }
    }
    return true;
}

} // namespace

GameRecord beginRecord(RecordMode mode, bool coach, int level, bool haveSeed, std::uint64_t seed) {
    GameRecord record;
    record.mode = mode;
    record.coach = coach;
    record.level = mode == RecordMode::Computer ? level : 0;
    record.haveSeed = haveSeed;
    record.seed = haveSeed ? seed : 0;
    record.players = playersOf(mode);
    return record;
}

void noteRoll(GameRecord& record, int player, const Dice& held, const Dice& dice) {
    const bool open =
        record.turnCount > 0 && record.turns[record.turnCount - 1].category == OpenTurn;
    // A roll after the turn's category was recorded starts a new turn. Once RecordTurns turns are
    // there, further rolls are dropped.
    if (!open) {
        if (record.turnCount == RecordTurns) {
            return;
        }
        record.turns[record.turnCount++] = TurnRecord{};
    }
    TurnRecord& turn = record.turns[record.turnCount - 1];
    // A roll beyond RollsPerTurn in one turn is dropped, so the dice and held arrays are never
    // written past their ends.
    if (turn.rolls == RollsPerTurn) {
        return;
    }
    turn.player = static_cast<std::uint8_t>(player);
    // The first roll's hold flags are not kept: roll 2's flags go to held[0], roll 3's to held[1].
    if (turn.rolls > 0) {
        turn.held[turn.rolls - 1] = heldBits(held);
    }
    for (int i = 0; i < DiceCount; ++i) {
        turn.dice[turn.rolls][i] = static_cast<std::uint8_t>(dice[i]);
    }
    ++turn.rolls;
}

void noteCategory(GameRecord& record, int category, int score) {
    // Without an open turn the category is dropped, so a second call for the same turn changes
    // nothing.
    if (record.turnCount == 0 || record.turns[record.turnCount - 1].category != OpenTurn) {
        return;
    }
    TurnRecord& turn = record.turns[record.turnCount - 1];
    turn.category = static_cast<std::uint8_t>(category);
    turn.score = static_cast<std::uint8_t>(score);
}

Dice diceAfterRoll(const TurnRecord& turn, int k) {
    Dice dice{};
    for (int i = 0; i < DiceCount; ++i) {
        dice[i] = turn.dice[k][i];
    }
    return dice;
}

Dice heldForRoll(const TurnRecord& turn, int k) {
    Dice held{};
    // Roll 0 has no holds, so it and any k out of range give no die held.
    if (k < 1 || k >= RollsPerTurn) {
        return held;
    }
    for (int i = 0; i < DiceCount; ++i) {
        held[i] = turn.held[k - 1] >> i & 1;
    }
    return held;
}

bool replayRecord(const GameRecord& record, Sheets& scores, Sheets& selected) {
    // The sheets are cleared first; on false they hold the turns replayed before the fault.
    scores = Sheets{};
    selected = Sheets{};
    if (!optionsGoTogether(record) || record.turnCount != TurnCount * record.players) {
        return false;
    }
    for (int t = 0; t < record.turnCount; ++t) {
        const TurnRecord& turn = record.turns[t];
        const int player = turn.player;
        // Turns alternate by index: with two players, turn 0 is 1P, turn 1 is 2P and turn 5 is 2P.
        if (player != t % record.players || !rollsArePlayable(turn) ||
            turn.category >= CategoryCount) {
            return false;
        }
        // The category is scored from the dice after the turn's last roll.
        const Evaluation evaluation = evaluateCategories(diceAfterRoll(turn, turn.rolls - 1));
        if (evaluation.scores[turn.category] != turn.score ||
            !commitCategory(scores[player], selected[player], turn.category, evaluation.scores)) {
            return false;
        }
    }
    const Totals totals = computeTotals(scores);
    for (int p = 0; p < record.players; ++p) {
        if (totals.total[p] != record.totals[p]) {
            return false;
        }
    }
    return true;
}

void formatUtcTime(std::int64_t seconds, char (&out)[RecordTextBytes]) {
    using namespace std::chrono;
    const sys_seconds time{std::chrono::seconds{seconds}};
    // Flooring to whole days splits the time into a date and a time of day: 86399 seconds give
    // 1970-01-01T23:59:59Z.
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    std::snprintf(out, sizeof out, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
}
