// Feeds arbitrary lines to the history's reader. A line it takes must be a game that replays by
// the rules, whose totals are its sheets', and that written out again reads back the same; and
// the same line must be taken the same way in a file, whatever lines stand around it.
#include "history/history_line.h"
#include "history/history_store.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "history fuzzer: %s\n", what);
        std::abort();
    }
}

std::string lineOf(const GameRecord& record) {
    char line[HistoryLineBytes];
    const std::size_t size = formatRecord(record, line, sizeof line);
    check(size > 0, "a record that does not fit its line");
    return std::string(line, size);
}

// The file reader on `content`, from a file in memory.
History readFile(const std::string& content) {
    History history;
    std::FILE* file = fmemopen(const_cast<char*>(content.data()), content.size(), "r");
    check(file != nullptr, "fmemopen failed");
    readHistoryFrom(file, history);
    std::fclose(file);
    return history;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    GameRecord record;
    const bool taken = parseRecord(line.data(), line.size(), record);
    if (taken) {
        Sheets scores{};
        Sheets selected{};
        check(replayRecord(record, scores, selected), "a line taken that does not replay");
        const Totals totals = computeTotals(scores);
        for (int p = 0; p < record.players; ++p) {
            check(totals.total[p] == record.totals[p], "a line taken with another total");
        }
        const std::string written = lineOf(record);
        GameRecord again;
        check(parseRecord(written.data(), written.size() - 1, again), "a record written unread");
        check(lineOf(again) == written, "a record that changes when written and read");
    }
    if (line.find('\n') == std::string::npos && !line.empty()) {
        // Between two lines that are no game, in a file: taken exactly when it is taken alone.
        const History history = readFile("x\n" + line + "\n{}");
        check(history.games.size() == (taken ? 1u : 0u), "a line read otherwise in a file");
    }
    return 0;
}
