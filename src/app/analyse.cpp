/*
 * Turns the --sheet, --dice and --rolls text of --analyse into a Position, checks it and prints
 * what the engine makes of it. readAnalysedPosition resets the position, then reads the sheet
 * list, the rolls left and, only when rolls remain, the dice; each reader stops at the first fault
 * with a one-line message. runAnalysis builds a strategy table from the categories already
 * recorded onward, asks analysePosition for every action and passes the result to printAnalysis.
 * printAnalysis puts the best action first and writes the list as a table or as JSON.
 */
#include "app/analyse.h"

#include "play/advice.h"
#include "play/game_screen.h"
#include "rules/rules.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <system_error>

namespace {

// Whether some roll scores `score` in category c.
bool scoreCanBe(int c, int score) {
    // Each of the 7776 codes (6 to the 5th) is read as five base-FaceCount digits, each digit plus
    // 1 giving one face: code 7 gives 2, 2, 1, 1, 1. The search stops at the first roll that
    // scores `score` in c.
    Dice dice{};
    for (int roll = 0; roll < 7776; ++roll) {
        int code = roll;
        for (int& face : dice) {
            face = code % FaceCount + 1;
            code /= FaceCount;
        }
        if (evaluateCategories(dice).scores[c] == score) {
            return true;
        }
    }
    return false;
}

bool sameKey(std::string_view name, int c) {
    const char* key = categoryKey(c);
    if (name.size() != std::strlen(key)) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Only the given name is lowered and the key is compared as stored, so "ACES" finds a key
        // spelt "aces".
        if (std::tolower(static_cast<unsigned char>(name[i])) != key[i]) {
            return false;
        }
    }
    return true;
}

int categoryNamed(std::string_view name) {
    for (int c = 0; c < CategoryCount; ++c) {
        if (sameKey(name, c)) {
            return c;
        }
    }
    return -1;
}

bool wholeNumber(std::string_view text, int low, int high, int& out) {
    int value = 0;
    // from_chars must consume all of text, so "3x" and "" fail, as does a value outside low to
    // high; out is left untouched on failure.
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || stop != text.data() + text.size() || text.empty() || value < low ||
        value > high) {
        return false;
    }
    out = value;
    return true;
}

// The items of a comma-separated list, at most `room` of them; returns their number, or room + 1
// when there are more.
template <std::size_t Room>
int splitList(std::string_view text, std::array<std::string_view, Room>& items) {
    int n = 0;
    for (;;) {
        const std::size_t comma = text.find(',');
        // The room check comes before storing, so exactly Room items return Room, and any item
        // past them returns Room + 1 without being stored. An empty text gives one empty item, and
        // "a," gives "a" and "".
        if (n == static_cast<int>(Room)) {
            return n + 1;
        }
        items[static_cast<std::size_t>(n++)] = text.substr(0, comma);
        if (comma == std::string_view::npos) {
            return n;
        }
        text.remove_prefix(comma + 1);
    }
}

bool readSheetList(const char* text, Position& position, char* message, std::size_t size) {
    if (text == nullptr || *text == '\0') {
        return true;
    }
    // One slot more than there are categories: CategoryCount + 1 items cannot all be valid and
    // distinct, so a longer list is always rejected by a check below within the stored items.
    std::array<std::string_view, CategoryCount + 1> items;
    const int count = splitList(text, items);
    for (int i = 0; i < count && i < static_cast<int>(items.size()); ++i) {
        const std::string_view item = items[static_cast<std::size_t>(i)];
        const std::size_t equals = item.find('=');
        const std::string_view name = item.substr(0, equals);
        // Catches an empty item between commas or at either end, as in "aces=3,,sixes=24".
        if (item.empty()) {
            std::snprintf(message, size, "--sheet: an empty item in '%s'", text);
            return false;
        }
        const int c = categoryNamed(name);
        if (c < 0) {
            std::snprintf(message, size,
                          "--sheet: no category is called '%.*s' (the categories: aces, deuces, "
                          "threes, fours, fives, sixes, choice, 4ofakind, fullhouse, sstraight, "
                          "lstraight, jorvo)",
                          static_cast<int>(name.size()), name.data());
            return false;
        }
        // position.selected starts all zero from readAnalysedPosition, so a mark here can only
        // come from an earlier item of this list.
        if (position.selected[c] != 0) {
            std::snprintf(message, size, "--sheet gives %.*s twice", static_cast<int>(name.size()),
                          name.data());
            return false;
        }
        int score = 0;
        const std::string_view value =
            equals == std::string_view::npos ? std::string_view{} : item.substr(equals + 1);
        // The score is only bounded by MaxTotal here; scoreCanBe then rejects any value no roll
        // gives this category.
        if (equals == std::string_view::npos || !wholeNumber(value, 0, MaxTotal, score)) {
            std::snprintf(message, size, "--sheet: '%.*s' needs a score after '=', as aces=3",
                          static_cast<int>(item.size()), item.data());
            return false;
        }
        if (!scoreCanBe(c, score)) {
            std::snprintf(message, size, "--sheet: %.*s=%d: no roll scores %d in %s",
                          static_cast<int>(name.size()), name.data(), score, score,
                          categoryLabel(c));
            return false;
        }
        position.selected[c] = 1;
        position.scores[c] = score;
    }
    // With every category recorded there is no decision left to analyse.
    if (std::count(position.selected.begin(), position.selected.end(), 1) == CategoryCount) {
        std::snprintf(message, size, "--sheet records every category: the game is over");
        return false;
    }
    return true;
}

bool readDice(const char* text, Position& position, char* message, std::size_t size) {
    std::array<std::string_view, DiceCount> items;
    // An empty text counts as no dice rather than one empty item; six or more faces come back from
    // splitList as DiceCount + 1.
    const int count = *text == '\0' ? 0 : splitList(text, items);
    if (count != DiceCount) {
        // The count shown comes from the commas, so "6,6,3" reports 3 and "1,2,3,4,5,6" reports 6.
        const long given = *text == '\0' ? 0 : 1 + std::count(text, text + std::strlen(text), ',');
        std::snprintf(message, size, "--dice takes five faces, as 6,6,3,2,1, not %ld ('%s')", given,
                      text);
        return false;
    }
    for (int i = 0; i < DiceCount; ++i) {
        const std::string_view item = items[static_cast<std::size_t>(i)];
        // Faces go straight into position.dice, so a bad face leaves the earlier ones set, but the
        // false return ends the read.
        if (!wholeNumber(item, 1, FaceCount, position.dice[static_cast<std::size_t>(i)])) {
            std::snprintf(message, size, "--dice: a face is 1 to 6, not '%.*s'",
                          static_cast<int>(item.size()), item.data());
            return false;
        }
    }
    return true;
}

// "aces 3, sixes 24", or "nothing recorded".
void describeSheet(const Position& position, char* out, std::size_t size) {
    // The default survives only if nothing is recorded, since the first entry is written at offset
    // 0 over it. used adds what snprintf would have written, so once it reaches size the loop
    // stops.
    std::snprintf(out, size, "nothing recorded");
    std::size_t used = 0;
    for (int c = 0; c < CategoryCount && used < size; ++c) {
        if (position.selected[c] != 0) {
            const char* key = categoryKey(c);
            used += static_cast<std::size_t>(std::snprintf(out + used, size - used, "%s%s %d",
                                                           used == 0 ? "" : ", ", key,
                                                           position.scores[c]));
        }
    }
}

// The order the actions are printed in: the best, then the rest by falling value, equal values
// in the engine's order.
int printOrder(const Analysis& analysis, std::array<int, CategoryCount + 32>& order) {
    int n = 0;
    // With values 5, 7, 7, 3 and best 1 the order is 1, 2, 0, 3: the tie with the best goes after
    // it, and stable_sort keeps the engine's order among equal values.
    order[static_cast<std::size_t>(n++)] = analysis.best;
    for (int i = 0; i < analysis.actionCount; ++i) {
        if (i != analysis.best) {
            order[static_cast<std::size_t>(n++)] = i;
        }
    }
    std::stable_sort(order.begin() + 1, order.begin() + n, [&analysis](int a, int b) {
        return analysis.actions[a].value > analysis.actions[b].value;
    });
    return n;
}

void printJson(std::FILE* out, const Analysis& analysis, const int* order, int count) {
    // Every cost is measured against the best action's value, so the first entry's cost is 0.
    const double best = analysis.actions[analysis.best].value;
    std::fprintf(out, "{\"sheet_points\": %d, \"actions\": [",
                 static_cast<int>(std::lround(analysis.sheetPoints)));
    for (int n = 0; n < count; ++n) {
        const Action& a = analysis.actions[order[n]];
        std::fprintf(out, "%s{", n == 0 ? "" : ", ");
        if (a.kind == ActionRecord) {
            std::fprintf(out, "\"action\": \"record\", \"category\": \"%s\", \"index\": %d",
                         categoryKey(a.category), a.category);
        } else {
            std::fprintf(out, "\"action\": \"roll\", \"keep\": [");
            int kept = 0;
            // hold gives, per face, how many dice are kept; they are listed as faces in rising
            // order, so counts 2, 0, 0, 0, 0, 1 give [1, 1, 6].
            for (int face = 1; face <= FaceCount; ++face) {
                for (int i = 0; i < a.hold[static_cast<std::size_t>(face - 1)]; ++i) {
                    std::fprintf(out, "%s%d", kept++ == 0 ? "" : ", ", face);
                }
            }
            std::fprintf(out, "]");
        }
        std::fprintf(out, ", \"value\": %.4f, \"cost\": %.4f}", a.value, best - a.value);
    }
    std::fprintf(out, "]}\n");
}

} // namespace

bool readAnalysedPosition(const char* sheet, const char* dice, const char* rolls,
                          Position& position, char* message, std::size_t messageSize) {
    // The reset clears selected and scores, which the duplicate check in readSheetList relies on.
    position = Position{};
    position.dice = Dice{1, 2, 3, 4, 5}; // unused before the first roll
    if (!readSheetList(sheet, position, message, messageSize)) {
        return false;
    }
    // --rolls is required, and its value decides whether --dice may or must follow. The sheet is
    // read first, so a sheet fault is reported even when --rolls is also wrong.
    if (rolls == nullptr || !wholeNumber(rolls, 0, RollsPerTurn, position.remainRoll)) {
        std::snprintf(message, messageSize,
                      "--rolls takes the rolls left after these dice, 2, 1 or 0, or 3 before the "
                      "turn's first roll; not '%s'",
                      rolls == nullptr ? "" : rolls);
        return false;
    }
    // With every roll left the turn has not begun, so readDice is never called and the dice stay
    // as set above.
    if (position.remainRoll == RollsPerTurn) {
        if (dice != nullptr) {
            std::snprintf(message, messageSize,
                          "--rolls 3 is before the turn's first roll, which has no dice yet: "
                          "it takes no --dice");
            return false;
        }
        return true;
    }
    if (dice == nullptr) {
        std::snprintf(message, messageSize, "--rolls %d needs --dice, the five faces rolled",
                      position.remainRoll);
        return false;
    }
    return readDice(dice, position, message, messageSize);
}

void printAnalysis(std::FILE* out, const Position& position, const Analysis& analysis, bool json) {
    std::array<int, CategoryCount + 32> order{};
    const int count = printOrder(analysis, order);
    if (json) {
        printJson(out, analysis, order.data(), count);
        return;
    }
    char sheet[256];
    describeSheet(position, sheet, sizeof sheet);
    std::fprintf(out, "Sheet: %d points (%s)\n",
                 static_cast<int>(std::lround(analysis.sheetPoints)), sheet);
    if (position.remainRoll == RollsPerTurn) {
        std::fprintf(out, "Before the turn's first roll\n");
    } else {
        std::fprintf(out, "Dice: %d %d %d %d %d, %d roll%s left\n", position.dice[0],
                     position.dice[1], position.dice[2], position.dice[3], position.dice[4],
                     position.remainRoll, position.remainRoll == 1 ? "" : "s");
    }
    // The header's widths match the row format below, so the columns line up.
    std::fprintf(out, "\n%-22s %19s %9s\n", "action", "expected final total", "cost");
    const double best = analysis.actions[analysis.best].value;
    for (int n = 0; n < count; ++n) {
        const Action& a = analysis.actions[order[static_cast<std::size_t>(n)]];
        char words[40];
        describeAction(a, words, sizeof words);
        std::fprintf(out, "%-22s %19.4f %9.4f\n", words, a.value, best - a.value);
    }
}

int runAnalysis(const Options& options, int threads, std::FILE* out, std::FILE* err) {
    Position position;
    char message[256] = "";
    if (!readAnalysedPosition(options.sheet, options.dice, options.rolls, position, message,
                              sizeof message)) {
        std::fprintf(err, "jorvo-dice: %s\n", message);
        return ExitUsage;
    }
    // Only the states after this one are needed: those with the position's categories recorded.
    int recorded = 0;
    for (int c = 0; c < CategoryCount; ++c) {
        // Bit c stands for category c: categories 0 and 5 recorded give 1 + 32 = 33.
        recorded |= position.selected[c] != 0 ? 1 << c : 0;
    }
    StrategyTable table;
    buildStrategyTableFrom(table, threads, recorded);
    const Analysis analysis = analysePosition(table, position);
    // A position the engine rejects ends with the same status as a parse failure.
    if (!analysis.valid) {
        std::fprintf(err, "jorvo-dice: the engine cannot take this position\n");
        return ExitUsage;
    }
    printAnalysis(out, position, analysis, options.json);
    return 0;
}
