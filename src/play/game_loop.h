// The frame loop of a game, from the first frame to the end screen.
#pragma once

#include "history/game_record.h"
#include "play/advice.h"
#include "play/game_state.h"
#include "ranking/ranking_store.h"

enum class GameEnd { Finished, InputEnded, RankingFailed };

// The record of the game being played, which playGame keeps in the history once the game is over:
// before the two-player result waits for its key, after a single player's name (or, in a coached
// game, before the line that says it is not ranked).
struct GameLog {
    GameRecord record;    // begun by the caller with the game's mode and options
    bool written = false; // whether a record was to be kept: the game reached its end
    bool kept = false;    // and it was
    StorageError error{}; // why it was not
};

// Plays a single-player (ModeSingle) or two-player (ModeMulti) game to its end. A single-player
// result is entered into the ranking `r` (but for a coached one); `error` says why when that fails.
// With the engine in `assist`, the coach advises and the computer plays 2P as asked. With a `log`,
// the game's course goes into its record, which is appended to the history.
GameEnd playGame(GameState& state, Mode mode, RankTable& r, StorageError& error,
                 const Assist& assist = Assist{}, GameLog* log = nullptr);
