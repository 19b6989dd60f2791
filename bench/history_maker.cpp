// Writes a history of games for the benchmark of --stats: N games played by the engine at levels
// drawn at random, of every mode (alone, with the coach, two players, against the computer), as
// the game records them, one line each. Usage: history_maker N FILE [SEED]
#include "history/history_line.h"
#include "strategy/strategy.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace {

// Only dice whose held entry is 0 are thrown again, so an empty held throws all five. rollFace
// counts faces from 0, hence the + 1.
Dice rollDice(DiceRandom& random, const Dice& dice, const Dice& held) {
    Dice rolled = dice;
    for (int i = 0; i < DiceCount; ++i) {
        if (held[i] == 0) {
            rolled[i] = rollFace(random) + 1;
        }
    }
    return rolled;
}

// One player's turn at `level`, noted in the record.
void playTurn(const StrategyTable& table, GameRecord& record, int player, int level,
              DiceRandom& dice, DiceRandom& choices, Sheet& scores, Sheet& selected) {
    Dice faces = rollDice(dice, Dice{}, Dice{});
    noteRoll(record, player, Dice{}, faces);
    // left is the number of rolls still to come after the faces showing, given to the engine with
    // each position; the loop ends only through an action that records a category.
    for (int left = RollsPerTurn - 1;; --left) {
        const Analysis a = analysePosition(table, Position{scores, selected, faces, left});
        // The uniform number comes from the choices stream, so decisions never take draws from the
        // dice stream.
        const Action& action = a.actions[levelChoice(a, level, uniformOf(nextRandom(choices)))];
        if (action.kind == ActionRecord) {
            const Evaluation e = evaluateCategories(faces);
            commitCategory(scores, selected, action.category, e.scores);
            noteCategory(record, action.category, e.scores[action.category]);
            return;
        }
        // hold gives, per face, how many dice to keep; fixForHold turns it into held, per die, for
        // rollDice.
        Dice held{};
        fixForHold(faces, action.hold, held);
        faces = rollDice(dice, faces, held);
        noteRoll(record, player, held, faces);
    }
}

GameRecord playGame(const StrategyTable& table, long long game, DiceRandom& dice,
                    DiceRandom& choices) {
    // Of twenty values, 0 to 13 give a game alone, 14 to 16 a game against the computer and 17 to
    // 19 two players. Only 13 brings the coach, so only games alone are coached here.
    const int kind = static_cast<int>(nextRandom(choices) % 20);
    const RecordMode mode = kind < 14   ? RecordMode::Single
                            : kind < 17 ? RecordMode::Computer
                                        : RecordMode::Multi;
    const bool coach = kind == 13;
    const int levels[2] = {static_cast<int>(nextRandom(choices) % PerfectLevel) + 1,
                           static_cast<int>(nextRandom(choices) % PerfectLevel) + 1};
    GameRecord record = beginRecord(mode, coach, levels[1], false, 0);
    if (mode == RecordMode::Single) {
        std::snprintf(record.names[0], sizeof record.names[0], "Ann");
    }
    Sheets scores{};
    Sheets selected{};
    for (int turn = 0; turn < TurnCount; ++turn) {
        for (int p = 0; p < record.players; ++p) {
            // With the coach every player decides at PerfectLevel, whatever level was drawn.
            playTurn(table, record, p, coach ? PerfectLevel : levels[p], dice, choices, scores[p],
                     selected[p]);
        }
    }
    const Totals totals = computeTotals(scores);
    record.totals = totals.total;
    const int lead = totals.total[0] - totals.total[1];
    std::snprintf(record.result, sizeof record.result, "%s",
                  mode == RecordMode::Single ? (coach ? "not ranked" : "below the ten")
                  : lead > 0                 ? "1P win"
                  : lead < 0                 ? "2P win"
                                             : "draw");
    // A game every ten minutes from 2026-01-01.
    formatUtcTime(1767225600 + game * 600, record.time);
    return record;
}

} // namespace

int main(int argc, char** argv) {
    long long games = 0;
    std::uint64_t seed = 1;
    // N must be a whole number of at least 1; SEED, when given, must parse, and otherwise stays 1.
    // Bad arguments exit with 2 before any file is opened.
    if (argc < 3 ||
        std::from_chars(argv[1], argv[1] + std::strlen(argv[1]), games).ec != std::errc{} ||
        games < 1 ||
        (argc > 3 &&
         std::from_chars(argv[3], argv[3] + std::strlen(argv[3]), seed).ec != std::errc{})) {
        std::fprintf(stderr, "usage: history_maker N FILE [SEED]\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[2], "w");
    if (out == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    StrategyTable table;
    buildStrategyTable(table, 2);
    // Two streams of one seed keep the throws and the decisions in separate sequences.
    DiceRandom dice = seededRandom(seed, 0);
    DiceRandom choices = seededRandom(seed, ChoiceStream);
    char line[HistoryLineBytes];
    for (long long game = 0; game < games; ++game) {
        // formatRecord returns the length of the line it wrote, and exactly that many bytes go to
        // the file.
        const std::size_t size =
            formatRecord(playGame(table, game, dice, choices), line, sizeof line);
        std::fwrite(line, 1, size, out);
    }
    // A failing close, which can report an earlier write failure, gives status 1.
    return std::fclose(out) == 0 ? 0 : 1;
}
