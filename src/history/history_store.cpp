/*
 * Reads and writes the history file, one record per line. appendRecord formats the line before
 * taking the ranking lock, so only the write happens under it. readHistoryFrom splits the bytes
 * into lines across reads and passes each line to parseRecord through takeLine. It counts every
 * non-blank line that is not a game as skipped.
 */
#include "history/history_store.h"

#include "history/history_line.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace {

// Lines longer than any record are skipped as they are read, never held whole.
constexpr std::size_t MaxLineBytes = 4 * HistoryLineBytes;
constexpr std::size_t ReadBytes = 1 << 16;

bool isBlank(const std::string& line) {
    // An empty line, or one of only spaces, tabs and carriage returns, is neither a game nor
    // counted as skipped.
    return line.find_first_not_of(" \t\r") == std::string::npos;
}

void takeLine(std::string& line, bool tooLong, History& history) {
    if (!tooLong && isBlank(line)) {
        return;
    }
    GameRecord record;
    if (!tooLong && parseRecord(line.data(), line.size(), record)) {
        history.games.push_back(record);
    } else {
        ++history.skipped;
    }
}

} // namespace

bool appendRecord(const GameRecord& record, StorageError& error) {
    char line[HistoryLineBytes];
    const std::size_t size = formatRecord(record, line, sizeof line);
    const RankingLock lock = lockRanking(error);
    if (lock == NoLock) {
        return false;
    }
    // A record too long for a line gives size 0 and nothing is written; the lock is released
    // either way.
    const bool appended = size > 0 && appendHistoryLine(line, size, error);
    unlockRanking(lock);
    return appended;
}

void readHistoryFrom(std::FILE* file, History& history) {
    std::string buffer(ReadBytes, '\0');
    std::string line;
    bool tooLong = false;
    for (;;) {
        const std::size_t read = std::fread(buffer.data(), 1, buffer.size(), file);
        if (read == 0) {
            break;
        }
        const std::string_view chunk(buffer.data(), read);
        for (std::size_t at = 0; at < read;) {
            // When stop equals read, the chunk has no more line breaks, and the line carries on
            // into the next read.
            const std::size_t stop = std::min(chunk.find('\n', at), read);
            if (!tooLong) {
                line.append(chunk.substr(at, stop - at));
                // Past MaxLineBytes (32768) the collected text is dropped and nothing more is kept
                // up to the line break; takeLine then counts the line as one skipped.
                tooLong = line.size() > MaxLineBytes;
                if (tooLong) {
                    line.clear();
                }
            }
            if (stop == read) {
                break;
            }
            takeLine(line, tooLong, history);
            line.clear();
            tooLong = false;
            at = stop + 1;
        }
    }
    if (!line.empty() || tooLong) {
        takeLine(line, tooLong, history); // the last line, without its line break
    }
}

bool readHistory(History& history, StorageError& error) {
    history = History{};
    bool missing = false;
    std::FILE* file = openHistoryFile(error, &missing);
    if (file == nullptr) {
        // A file reported missing is an empty history and gives true; any other failure to open
        // gives false.
        return missing;
    }
    readHistoryFrom(file, history);
    // After a read error the games read before it stay in history, but the result is false.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        std::snprintf(error.reason, sizeof error.reason, "the file could not be read");
    }
    return !failed;
}
