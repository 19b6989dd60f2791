// The ranking file on disk: loaded at start-up, and the new result saved into it under the lock.
#pragma once

#include "ranking/ranking_file.h"
#include "storage/storage.h"

enum class SaveResult { Saved, InputEnded, Failed };

// Loads the table at start-up, and checks that a save will find what it needs (see
// checkRankingSave); false with `error` filled when the file cannot be opened or a save could
// not be made.
bool loadRanking(RankTable& r, StorageError& error);
// What a save did with the result: the name typed ("" when none was) and the place it took, 1 to
// 10, or 0 below the ten.
struct SavedResult {
    char name[NameBytes];
    int place;
};

// Asks the player's name on row 25 and enters `total` into the ranking file. On failure `error`
// also holds, in `unsaved`, the name and the total that were not saved. With `saved`, says what
// became of the result.
SaveResult saveRanking(RankTable& r, int total, StorageError& error, SavedResult* saved = nullptr);
