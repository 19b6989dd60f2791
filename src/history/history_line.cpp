/*
 * Turns a GameRecord into one JSON line and back. Writing goes through LineWriter: put appends
 * formatted text, and once anything does not fit it marks the writer full, so every later put is
 * dropped and formatRecord reports 0. Reading walks the line with the JsonReader calls, using one
 * reader function per member. Each top-level member is noted in a bitmask, so a repeat fails and a
 * missing required member is caught at the end. The parsed record is accepted only if replayRecord
 * plays it through.
 */
#include "history/history_line.h"

#include "history/json_reader.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Indexed by the RecordMode value in both directions, so its order must match the enum's.
constexpr const char* ModeNames[] = {"single", "multi", "computer"};
// Above any total a sheet can reach; the replay then checks the total itself.
constexpr std::int64_t MaxSheetTotal = 1000;

// ---- writing ------------------------------------------------------------------------------------

struct LineWriter {
    // out and size are the caller's buffer. used counts the bytes written before the null that
    // vsnprintf leaves. full, once set, is never cleared.
    char* out;
    std::size_t size;
    std::size_t used = 0;
    bool full = false;
};

#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void put(LineWriter& w, const char* format, ...) {
    if (w.full) {
        return;
    }
    std::va_list arguments;
    va_start(arguments, format);
    const int written = std::vsnprintf(w.out + w.used, w.size - w.used, format, arguments);
    va_end(arguments);
    // vsnprintf returns the length it wanted. A result equal to the room left means the null took
    // the last byte: with 2 bytes left, "abc" gives 3 and the writer is full.
    if (written < 0 || static_cast<std::size_t>(written) >= w.size - w.used) {
        w.full = true;
        return;
    }
    w.used += static_cast<std::size_t>(written);
}

// A JSON string: quotes and backslashes escaped, control characters as \u escapes; the rest is
// UTF-8 as it is.
void putString(LineWriter& w, const char* text) {
    put(w, "\"");
    for (const char* c = text; *c != '\0'; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte == '"' || byte == '\\') {
            put(w, "\\%c", *c);
        } else if (byte < 0x20 || byte == 0x7F) {
            put(w, "\\u%04x", byte);
        } else {
            put(w, "%c", *c);
        }
    }
    put(w, "\"");
}

void putFaces(LineWriter& w, const std::array<std::uint8_t, DiceCount>& faces) {
    put(w, "\"");
    for (const std::uint8_t face : faces) {
        // Each face is one digit, so faces {3,6,6,1,6} give "36616".
        put(w, "%d", face);
    }
    put(w, "\"");
}

void putHeld(LineWriter& w, std::uint8_t bits) {
    put(w, "\"");
    for (int i = 0; i < DiceCount; ++i) {
        // Die i is character i, left to right: bits 14 give "01110".
        put(w, "%d", bits >> i & 1);
    }
    put(w, "\"");
}

void putTurn(LineWriter& w, const TurnRecord& turn) {
    // Players are counted from 0 in memory and from 1 in the line.
    put(w, "{\"player\": %d, \"rolls\": [", turn.player + 1);
    for (int k = 0; k < turn.rolls; ++k) {
        put(w, "%s", k == 0 ? "" : ", ");
        putFaces(w, turn.dice[k]);
    }
    put(w, "], \"held\": [");
    // Only rolls after the first have holds, so a turn of three rolls writes two.
    for (int k = 1; k < turn.rolls; ++k) {
        put(w, "%s", k == 1 ? "" : ", ");
        putHeld(w, turn.held[k - 1]);
    }
    put(w, "], \"category\": \"%s\", \"score\": %d}", categoryKey(turn.category), turn.score);
}

// ---- reading ------------------------------------------------------------------------------------

// What a line must hold, each member once.
enum Member : unsigned {
    HasTime = 1u << 0,
    HasMode = 1u << 1,
    HasCoach = 1u << 2,
    HasPlayers = 1u << 3,
    HasResult = 1u << 4,
    HasTurns = 1u << 5,
    HasLevel = 1u << 6,
    HasSeed = 1u << 7,
};
// Level and seed are optional and stand outside Required.
constexpr unsigned Required = HasTime | HasMode | HasCoach | HasPlayers | HasResult | HasTurns;

// A name holds no control characters, escaped or not.
bool printable(const char* text) {
    for (const char* c = text; *c != '\0'; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte < 0x20 || byte == 0x7F) {
            return false;
        }
    }
    return true;
}

bool readMode(JsonReader& r, RecordMode& mode) {
    char name[16];
    if (!jsonString(r, name, sizeof name)) {
        return false;
    }
    for (std::size_t m = 0; m < std::size(ModeNames); ++m) {
        if (std::strcmp(name, ModeNames[m]) == 0) {
            mode = static_cast<RecordMode>(m);
            return true;
        }
    }
    return false;
}

bool readPlayers(JsonReader& r, GameRecord& record) {
    int p = 0;
    if (!jsonBeginArray(r)) {
        return false;
    }
    while (jsonNextItem(r)) {
        // A player beyond PlayerCount, or an item that is not an object, fails the list.
        if (p == PlayerCount || !jsonBeginObject(r)) {
            return false;
        }
        bool named = false;
        bool scored = false;
        char key[16];
        while (jsonNextMember(r, key, sizeof key)) {
            if (std::strcmp(key, "name") == 0) {
                // A repeated name or total overwrites the earlier one, and the last one read
                // decides whether the player is complete.
                named = jsonString(r, record.names[p], sizeof record.names[p]) &&
                        printable(record.names[p]);
            } else if (std::strcmp(key, "total") == 0) {
                std::int64_t total = 0;
                scored = jsonInteger(r, 0, MaxSheetTotal, total);
                record.totals[p] = static_cast<int>(total);
            } else {
                jsonSkip(r);
            }
        }
        if (r.failed || !named || !scored) {
            return false;
        }
        ++p;
    }
    // The number of players read is stored unchecked here; replayRecord refuses a count that does
    // not match the mode.
    record.players = p;
    return !r.failed;
}

// Five digits from `low` to `high`, one a die.
bool readDigits(JsonReader& r, char low, char high, std::array<std::uint8_t, DiceCount>& out) {
    char text[DiceCount + 1];
    if (!jsonString(r, text, sizeof text) || std::strlen(text) != DiceCount) {
        return false;
    }
    for (int i = 0; i < DiceCount; ++i) {
        if (text[i] < low || text[i] > high) {
            return false;
        }
        // The bounds are compared as characters: '0' to '1' for holds, '1' to '6' for faces.
        // Subtracting '0' gives the digit.
        out[i] = static_cast<std::uint8_t>(text[i] - '0');
    }
    return true;
}

bool readRolls(JsonReader& r, TurnRecord& turn) {
    turn.rolls = 0;
    if (!jsonBeginArray(r)) {
        return false;
    }
    while (jsonNextItem(r)) {
        // An empty roll list passes here and is refused later by rollsArePlayable.
        if (turn.rolls == RollsPerTurn || !readDigits(r, '1', '6', turn.dice[turn.rolls])) {
            return false;
        }
        ++turn.rolls;
    }
    return !r.failed;
}

bool readHolds(JsonReader& r, TurnRecord& turn, int& holds) {
    holds = 0;
    if (!jsonBeginArray(r)) {
        return false;
    }
    while (jsonNextItem(r)) {
        std::array<std::uint8_t, DiceCount> flags{};
        if (holds == RollsPerTurn - 1 || !readDigits(r, '0', '1', flags)) {
            return false;
        }
        std::uint8_t bits = 0;
        for (int i = 0; i < DiceCount; ++i) {
            // The inverse of putHeld: "01110" gives bits 14.
            bits = static_cast<std::uint8_t>(bits | flags[i] << i);
        }
        turn.held[holds++] = bits;
    }
    return !r.failed;
}

bool readCategory(JsonReader& r, std::uint8_t& category) {
    char key[16];
    if (!jsonString(r, key, sizeof key)) {
        return false;
    }
    for (int c = 0; c < CategoryCount; ++c) {
        // These are the same keys putTurn writes, so a category goes out and comes back by name.
        if (std::strcmp(key, categoryKey(c)) == 0) {
            category = static_cast<std::uint8_t>(c);
            return true;
        }
    }
    return false;
}

bool readTurn(JsonReader& r, TurnRecord& turn) {
    unsigned seen = 0;
    // Starting at -1 makes a turn without "held" fail the final check. That check wants rolls - 1
    // holds: two holds for three rolls, none for one.
    int holds = -1;
    if (!jsonBeginObject(r)) {
        return false;
    }
    char key[16];
    while (jsonNextMember(r, key, sizeof key)) {
        std::int64_t number = 0;
        if (std::strcmp(key, "player") == 0 && jsonInteger(r, 1, PlayerCount, number)) {
            turn.player = static_cast<std::uint8_t>(number - 1);
            // Bits 1, 2, 4, 8 and 16 stand for player, rolls, held, category and score; all five
            // together make 31.
            seen |= 1;
        } else if (std::strcmp(key, "rolls") == 0 && readRolls(r, turn)) {
            seen |= 2;
        } else if (std::strcmp(key, "held") == 0 && readHolds(r, turn, holds)) {
            seen |= 4;
        } else if (std::strcmp(key, "category") == 0 && readCategory(r, turn.category)) {
            seen |= 8;
        } else if (std::strcmp(key, "score") == 0 && jsonInteger(r, 0, 50, number)) {
            turn.score = static_cast<std::uint8_t>(number);
            seen |= 16;
        } else if (!r.failed) {
            jsonSkip(r);
        }
    }
    return !r.failed && seen == 31 && holds == turn.rolls - 1;
}

bool readTurns(JsonReader& r, GameRecord& record) {
    record.turnCount = 0;
    if (!jsonBeginArray(r)) {
        return false;
    }
    while (jsonNextItem(r)) {
        // At most RecordTurns turns are read; one more fails the line.
        if (record.turnCount == RecordTurns || !readTurn(r, record.turns[record.turnCount])) {
            return false;
        }
        ++record.turnCount;
    }
    return !r.failed;
}

// Reads the member named `key`; false at a fault or a member seen before.
bool readMember(JsonReader& r, const char* key, GameRecord& record, unsigned& seen) {
    // once marks the member as seen and tells whether this was the first time, so a second "mode"
    // returns false and ends the parse.
    const auto once = [&seen](unsigned member) {
        const bool first = (seen & member) == 0;
        seen |= member;
        return first;
    };
    std::int64_t number = 0;
    if (std::strcmp(key, "time") == 0) {
        return once(HasTime) && jsonString(r, record.time, sizeof record.time);
    }
    if (std::strcmp(key, "mode") == 0) {
        return once(HasMode) && readMode(r, record.mode);
    }
    if (std::strcmp(key, "coach") == 0) {
        return once(HasCoach) && jsonBool(r, record.coach);
    }
    if (std::strcmp(key, "level") == 0) {
        // A level is read whatever the mode; replayRecord then refuses it outside a game against
        // the computer.
        const bool read = once(HasLevel) && jsonInteger(r, 1, 5, number);
        record.level = static_cast<int>(number);
        return read;
    }
    if (std::strcmp(key, "seed") == 0) {
        // haveSeed is set before the value is read; a seed that does not read fails the whole line
        // anyway.
        record.haveSeed = true;
        return once(HasSeed) && jsonUnsigned(r, record.seed);
    }
    if (std::strcmp(key, "players") == 0) {
        return once(HasPlayers) && readPlayers(r, record);
    }
    if (std::strcmp(key, "result") == 0) {
        return once(HasResult) && jsonString(r, record.result, sizeof record.result);
    }
    if (std::strcmp(key, "turns") == 0) {
        return once(HasTurns) && readTurns(r, record);
    }
    // An unknown member's value is passed over, and the result tells whether that skip read.
    return jsonSkip(r);
}

} // namespace

std::size_t formatRecord(const GameRecord& record, char* out, std::size_t size) {
    LineWriter w{out, size};
    // Members go out in a fixed order: time, mode, coach, then level and seed when present, then
    // players, result and turns.
    put(w, "{\"time\": ");
    putString(w, record.time);
    put(w, ", \"mode\": \"%s\", \"coach\": %s", ModeNames[static_cast<int>(record.mode)],
        record.coach ? "true" : "false");
    if (record.mode == RecordMode::Computer) {
        put(w, ", \"level\": %d", record.level);
    }
    if (record.haveSeed) {
        put(w, ", \"seed\": %llu", static_cast<unsigned long long>(record.seed));
    }
    put(w, ", \"players\": [");
    for (int p = 0; p < record.players; ++p) {
        put(w, "%s{\"name\": ", p == 0 ? "" : ", ");
        putString(w, record.names[p]);
        put(w, ", \"total\": %d}", record.totals[p]);
    }
    put(w, "], \"result\": ");
    putString(w, record.result);
    put(w, ", \"turns\": [");
    for (int t = 0; t < record.turnCount; ++t) {
        put(w, "%s", t == 0 ? "" : ", ");
        putTurn(w, record.turns[t]);
    }
    put(w, "]}\n");
    // A line cut short is never returned; the caller gets 0 instead.
    return w.full ? 0 : w.used;
}

bool parseRecord(const char* line, std::size_t size, GameRecord& record) {
    // The record starts from its defaults, so a line without level or seed leaves level 0 and no
    // seed.
    record = GameRecord{};
    JsonReader r = jsonReader(line, size);
    unsigned seen = 0;
    if (!jsonBeginObject(r)) {
        return false;
    }
    char key[16];
    while (jsonNextMember(r, key, sizeof key)) {
        if (!readMember(r, key, record, seen)) {
            return false;
        }
    }
    // After the object the reader must be at its end, and every required member must have been
    // seen.
    if (!jsonAtEnd(r) || (seen & Required) != Required) {
        return false;
    }
    Sheets scores{};
    Sheets selected{};
    // The replayed sheets are thrown away; only the verdict counts.
    return replayRecord(record, scores, selected);
}
