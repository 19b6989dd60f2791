#include "play/game_loop.h"

#include "console/console.h"
#include "history/history_store.h"
#include "play/coach.h"
#include "play/computer.h"
#include "play/game_screen.h"
#include "play/turn.h"
#include "rules/rules.h"

#include <cstdio>
#include <ctime>

namespace {

constexpr int ExitPromptX = 23, ResultX = 50, EndLineY = 27;
// Where the name prompt stands; a coached game says there that it is not ranked.
constexpr int NotRankedX = 19, NotRankedY = 25;
constexpr const char* NotRankedMessage = "COACHED GAMES ARE NOT RANKED";
// The computer presses a key this often, so that each of its moves can be followed.
constexpr int ComputerKeyMilliseconds = 250;

// Notes in the record what one key did: a roll, with the dice held for it, or a category recorded.
void noteKey(GameRecord& record, const GameState& before, const GameState& after) {
    const int player = before.player;
    if (after.remainRoll == before.remainRoll - 1) {
        noteRoll(record, player, before.fix, after.eyes);
        return;
    }
    for (int c = 0; c < CategoryCount; ++c) {
        if (before.selected[player][c] == 0 && after.selected[player][c] != 0) {
            noteCategory(record, c, after.playersScore[player][c]);
            return;
        }
    }
}

// Appends the finished game's record to the history; a failure is kept in the log and told once
// the terminal is given back, and costs nothing else.
void keepRecord(GameLog* log, const Totals& totals, const char* result) {
    if (log == nullptr) {
        return;
    }
    GameRecord& record = log->record;
    for (int p = 0; p < PlayerCount; ++p) {
        record.totals[p] = totals.total[p];
    }
    std::snprintf(record.result, sizeof record.result, "%s", result);
    formatUtcTime(static_cast<std::int64_t>(std::time(nullptr)), record.time);
    log->written = true;
    log->kept = appendRecord(record, log->error);
}

GameEnd waitToExit() {
    moveCursor(ExitPromptX, EndLineY);
    print("PRESS ENTER TO EXIT");
    for (;;) {
        const int key = getKey();
        if (key == KeyEnter || key == KeySpace) {
            return GameEnd::Finished;
        }
        if (key == KeyEnd) {
            return GameEnd::InputEnded;
        }
    }
}

GameEnd endSingleGame(RankTable& r, const Totals& totals, StorageError& error, bool coached,
                      GameLog* log) {
    if (coached) {
        // Advice makes a result no one's own: it stays out of the ranking, and in the history.
        moveCursor(NotRankedX, NotRankedY);
        print("%s", NotRankedMessage);
        keepRecord(log, totals, "not ranked");
        return waitToExit();
    }
    SavedResult saved{};
    const SaveResult result = saveRanking(r, totals.total[0], error, &saved);
    if (log != nullptr && saved.name[0] != '\0') {
        std::snprintf(log->record.names[0], sizeof log->record.names[0], "%s", saved.name);
    }
    char place[RecordTextBytes] = "not saved";
    if (result == SaveResult::Saved) {
        if (saved.place > 0) {
            std::snprintf(place, sizeof place, "place %d", saved.place);
        } else {
            std::snprintf(place, sizeof place, "below the ten");
        }
    }
    keepRecord(log, totals, place);
    switch (result) {
    case SaveResult::Failed:
        return GameEnd::RankingFailed;
    case SaveResult::InputEnded:
        return GameEnd::InputEnded;
    case SaveResult::Saved:
        break;
    }
    return waitToExit();
}

GameEnd endMultiGame(const Totals& totals, GameLog* log) {
    moveCursor(ResultX, EndLineY);
    print("%s", resultText(totals));
    const int lead = totals.total[0] - totals.total[1];
    keepRecord(log, totals, lead > 0 ? "1P win" : lead < 0 ? "2P win" : "draw");
    return getKey() == KeyEnd ? GameEnd::InputEnded : GameEnd::Finished;
}

} // namespace

GameEnd playGame(GameState& state, Mode mode, RankTable& r, StorageError& error,
                 const Assist& assist, GameLog* log) {
    // The computer's choices below the best level draw from a stream of the game's seed apart from
    // the dice's: the same seed, keys and level play the same game again.
    DiceRandom choices = seededRandom(assist.seed, ChoiceStream);
    ComputerPlan plan;
    const bool againstComputer = assist.computer && mode == ModeMulti;
    for (;;) {
        const Evaluation evaluation = evaluateCategories(state.eyes);
        const Totals totals = computeTotals(state.playersScore);
        drawGameFrame(state, mode, evaluation.scores, totals);
        if (againstComputer) {
            drawComputerLevel(assist.level);
        }
        const Analysis advice = adviseTurn(assist, state, mode, totals);
        const bool computer = computerOnTurn(assist, state, mode);
        if (assist.coach) {
            drawCoach(state, advice, !computer && state.remainRoll != RollsPerTurn);
        }
        if (state.turn == GameOverTurn) {
            return mode == ModeMulti ? endMultiGame(totals, log)
                                     : endSingleGame(r, totals, error, assist.coach, log);
        }
        const GameState before = state;
        if (computer) {
            flushInput(); // keys typed during the computer's turn are thrown away
            if (!waitUntilShown()) {
                return GameEnd::InputEnded;
            }
            delay(ComputerKeyMilliseconds);
            const KeyPress press = computerPress(state, advice, assist.level, choices, plan);
            applyKey(state, mode, evaluation.scores, press.key, press.arrow);
            if (!computerOnTurn(assist, state, mode)) {
                // Its last key: what was typed while it waited, or while the key was played, is
                // thrown away too, before the next frame shows the player's turn. No key typed
                // during the computer's turn may act on the player's, or end the result.
                flushInput();
            }
        } else if (keyHit()) {
            handleKey(state, mode, evaluation.scores);
        } else if (!waitForKey()) {
            // Nothing on screen changes without a key, so the loop waits for one instead of
            // polling.
            return GameEnd::InputEnded;
        }
        if (log != nullptr) {
            noteKey(log->record, before, state);
        }
    }
}
