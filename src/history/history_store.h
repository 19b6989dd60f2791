// The history of games on disk: each game's record appended under the ranking's lock, and every
// record read back, oldest first.
#pragma once

#include "history/game_record.h"
#include "storage/storage.h"

#include <cstdio>
#include <vector>

// Appends the record as one line of the history, holding the ranking's lock while it does, so that
// a kill at any moment leaves the whole line or none of it readable.
bool appendRecord(const GameRecord& record, StorageError& error);

struct History {
    std::vector<GameRecord> games; // oldest first
    int skipped = 0;               // lines that hold no record: hand-edited, cut short
};

// Reads every record of the history. True, with no games, when there is no history yet; false
// with `error` filled when it cannot be read.
bool readHistory(History& history, StorageError& error);
// Reads the records of an open history file, skipping (and counting) the lines that are none.
void readHistoryFrom(std::FILE* file, History& history);
