// The history of games: the record a game leaves, its line in the file read back and refused when
// it is no game, the file read line by line, and what --stats and --review make of it.
#include "app/history_report.h"
#include "app/program.h"
#include "history/history_line.h"
#include "history/json_reader.h"
#include "play/review.h"
#include "support.h"
#include "text/text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Every review, summary and self-play in this file measures play against this one strategy table,
// so their figures can be compared with one another.
const StrategyTable& table() {
    return engineTable();
}

// One turn's keys: a roll; on every other turn the first die held and a second roll; then
// category c recorded.
std::string turnScript(int c) {
    // The key script for one turn of category c. Even categories get the longer opening with a
    // second roll, and D is pushed c times. For example, c = 2 gives EUSDE, R, DD, E, and c = 3
    // gives E, R, DDD, E.
    std::string script = c % 2 == 0 ? "EUSDE" : "E";
    script += "R";
    // The count has to be a size_t for string::append. For c = 0, nothing is appended.
    script.append(static_cast<std::size_t>(c), 'D');
    return script + "E";
}

// EXPECT rather than ASSERT, so a failed read is reported with its path and reason and the test
// goes on with whatever history was filled.
History readBack() {
    History history;
    StorageError error{};
    EXPECT_TRUE(readHistory(history, error)) << error.path << ": " << error.reason;
    return history;
}

std::string historyPath() {
    // The history file's path is built from the ranking file's path: its last 11 characters are
    // dropped and History.jsonl is appended. The tests that read the file back compare against
    // this path.
    return rankingFilePath().substr(0, rankingFilePath().size() - 11) + "History.jsonl";
}

// A single-player game played from the title to its end, its name typed: its record.
GameRecord playedSingleGame(const char* name = "Ann") {
    // A fresh data folder makes readBack find this game alone, as the size check of 1 below
    // requires.
    useFreshDataFolder();
    memory::reset();
    pushScript("E");
    for (int c = 0; c < CategoryCount; ++c) {
        pushScript(turnScript(c).c_str());
    }
    // The name typed at the end's prompt becomes names[0] and the ranking file's entry.
    pushScript(name);
    pushScript("EE");
    EXPECT_EQ(runProgram(Options{}, 2026), ExitFinished);
    const History history = readBack();
    EXPECT_EQ(history.games.size(), 1u);
    // On an empty history a default record is returned, so callers never index an empty vector.
    // The failure is already reported by the check above.
    return history.games.empty() ? GameRecord{} : history.games.back();
}

std::string lineOf(const GameRecord& record) {
    // HistoryLineBytes bounds the formatted line. A size of 0 would mean the record did not fit or
    // could not be written, which fails the check.
    char line[HistoryLineBytes];
    const std::size_t size = formatRecord(record, line, sizeof line);
    EXPECT_GT(size, 0u);
    return std::string(line, size);
}

// Only the verdict matters to the refusal cases, so the parsed record is thrown away.
bool parses(const std::string& line) {
    GameRecord record;
    return parseRecord(line.data(), line.size(), record);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // Only the first occurrence is replaced. If the text is missing, the failure is reported and
    // the text comes back unchanged. A refusal case built on it then fails twice: here, and when
    // the unchanged line parses.
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

} // namespace

// ---- the record a game leaves -------------------------------------------------------------

TEST(History, EveryModeIsRecordedAsItWasPlayed) {
    // Alone, with the name typed: every roll, hold and record, and the place it took.
    const GameRecord single = playedSingleGame();
    EXPECT_EQ(single.mode, RecordMode::Single);
    EXPECT_FALSE(single.coach || single.haveSeed);
    EXPECT_EQ(single.players, 1);
    EXPECT_STREQ(single.names[0], "Ann");
    EXPECT_STREQ(single.result, "place 1");
    // The ranking file holds one line with the place, the name and the total, separated by tabs.
    EXPECT_EQ(readFile(rankingFilePath()), "1\tAnn\t" + std::to_string(single.totals[0]) + "\n");
    ASSERT_EQ(single.turnCount, TurnCount);
    for (int c = 0; c < CategoryCount; ++c) {
        const TurnRecord& turn = single.turns[c];
        EXPECT_EQ(turn.category, c);
        // Even categories took two rolls in turnScript and odd ones one, so the record must show
        // 2, 1, 2, 1 and so on in category order.
        EXPECT_EQ(turn.rolls, c % 2 == 0 ? 2 : 1);
        if (c % 2 == 0) {
            EXPECT_EQ(turn.held[0], 1) << "the first die held for the second roll";
            // A held die keeps its face: the second roll's first die equals the first roll's.
            EXPECT_EQ(turn.dice[1][0], turn.dice[0][0]);
        }
    }
    // 20 characters is the length of the UTC form formatUtcTime writes, as checked in
    // WritesTheTimeInUtc below.
    EXPECT_EQ(std::string(single.time).size(), 20u) << single.time;

    // Two players at one keyboard.
    useFreshDataFolder();
    memory::reset();
    // RE picks the two-player mode from the title. Each turn's script below is pushed twice, once
    // for each player, for the same category.
    pushScript("RE");
    for (int c = 0; c < CategoryCount; ++c) {
        pushScript(turnScript(c).c_str());
        pushScript(turnScript(c).c_str());
    }
    // A two-player game asks no name, so q alone leaves its end.
    pushScript("q");
    EXPECT_EQ(runProgram(Options{}, 7), ExitFinished);
    History history = readBack();
    ASSERT_EQ(history.games.size(), 1u);
    const GameRecord& multi = history.games[0];
    EXPECT_EQ(multi.mode, RecordMode::Multi);
    // Each player's turn is a turn of its own in the record, so 2 * TurnCount.
    EXPECT_EQ(multi.turnCount, 2 * TurnCount);
    EXPECT_STREQ(multi.names[0], "1P");
    EXPECT_STREQ(multi.names[1], "2P");
    const int lead = multi.totals[0] - multi.totals[1];
    // The result text follows the sign of 1P's lead: positive, negative or zero.
    EXPECT_STREQ(multi.result, lead > 0 ? "1P win" : lead < 0 ? "2P win" : "draw");

    // Against the computer at a level, with a seed: the computer's turns are in it too.
    useFreshDataFolder();
    memory::reset();
    pushScript("RE");
    for (int c = 0; c < CategoryCount; ++c) {
        memory::pushPause(); // typed once the computer has played
        pushScript(turnScript(c).c_str());
    }
    // One more pause lets the computer play its last turn before q is taken.
    memory::pushPause();
    pushScript("q");
    Options computer;
    computer.computer = true;
    computer.level = 2;
    computer.haveSeed = true;
    computer.seed = 77;
    // The seed is given both in the options, where the record picks it up as haveSeed and seed,
    // and to runProgram.
    EXPECT_EQ(runProgram(computer, 77), ExitFinished);
    history = readBack();
    ASSERT_EQ(history.games.size(), 1u);
    const GameRecord& against = history.games[0];
    EXPECT_EQ(against.mode, RecordMode::Computer);
    EXPECT_EQ(against.level, 2);
    EXPECT_TRUE(against.haveSeed);
    EXPECT_EQ(against.seed, 77u);
    // The computer's turns are recorded alongside the person's, giving twice the turn count.
    EXPECT_EQ(against.turnCount, 2 * TurnCount);
}

TEST(History, ACoachedGameAloneIsKeptApartFromTheRanking) {
    useFreshDataFolder();
    // A ranking is written beforehand so that the check below can show the coached game left it
    // byte for byte as it was.
    const std::string ranking = "1\tBob\t100\n";
    std::filesystem::create_directories(std::filesystem::path(rankingFilePath()).parent_path());
    writeFile(rankingFilePath(), ranking);
    memory::reset();
    pushScript("E");
    for (int c = 0; c < CategoryCount; ++c) {
        pushScript(turnScript(c).c_str());
    }
    pushScript("x"); // at the end only Enter or Space goes on
    Options options;
    options.coach = true;
    // The Enter that ends the program is queued after the ignored x. keysLeft of 0 then shows that
    // x was consumed without ending the game's end screen.
    memory::pushKey(KeyEnter);
    EXPECT_EQ(runProgram(options, 3), ExitFinished);
    EXPECT_EQ(memory::keysLeft(), 0u);
    EXPECT_EQ(memory::cells(19, 25, 28), "COACHED GAMES ARE NOT RANKED");
    EXPECT_EQ(memory::cells(23, 27, 19), "PRESS ENTER TO EXIT");
    EXPECT_EQ(readFile(rankingFilePath()), ranking);
    const History history = readBack();
    ASSERT_EQ(history.games.size(), 1u);
    EXPECT_TRUE(history.games[0].coach);
    // A coached single game is recorded with the result "not ranked" and the default name, since
    // no name was asked.
    EXPECT_STREQ(history.games[0].result, "not ranked");
    EXPECT_STREQ(history.games[0].names[0], "1P");
}

// The record of a game is enough to review it: the same figures from the record as from the game.
TEST(History, ARecordIsReviewedForItsHumanPlayers) {
    const GameRecord single = playedSingleGame();
    const GameReview review = reviewRecord(single, table());
    // A single game has one human player, so the second review slot stays unreviewed.
    EXPECT_TRUE(review[0].reviewed);
    EXPECT_FALSE(review[1].reviewed);
    // The review's parts must add back to the final total: what optimal play expects, less what
    // the decisions lost, plus luck.
    EXPECT_NEAR(review[0].expected - review[0].lost + review[0].luck, single.totals[0], 1e-3);
    // One decision per category recorded, plus one for each even category, where turnScript chose
    // a second roll.
    EXPECT_EQ(review[0].decisions, CategoryCount + CategoryCount / 2);

    const GameRecord two = craftedRecord(RecordMode::Multi, Dice{2, 2, 3, 3, 3});
    GameReview both = reviewRecord(two, table());
    // In a two-player game both players are people, so both are reviewed.
    EXPECT_TRUE(both[0].reviewed && both[1].reviewed);
    const GameRecord against = craftedRecord(RecordMode::Computer, Dice{2, 2, 3, 3, 3}, 4);
    both = reviewRecord(against, table());
    EXPECT_TRUE(both[0].reviewed);
    EXPECT_FALSE(both[1].reviewed) << "the computer's own play is not reviewed";
}

// ---- its line in the file -----------------------------------------------------------------

TEST(HistoryLine, AGameIsWrittenAsOneLineAndReadBackWhole) {
    const GameRecord played = playedSingleGame();
    const std::string line = lineOf(played);
    // The record is one line: exactly one newline, at its end.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
    EXPECT_EQ(line.back(), '\n');
    EXPECT_LT(line.size(), 4096u) << "a game's line is a few kilobytes at most";
    GameRecord read;
    // Parsing is given the line without its newline, as the file reader would pass it.
    ASSERT_TRUE(parseRecord(line.data(), line.size() - 1, read));
    // Formatting what was parsed reproduces the same bytes, so every field survives the round
    // trip.
    EXPECT_EQ(lineOf(read), line);
    EXPECT_EQ(readFile(historyPath()), line) << "the file holds the line as written";
    Sheets scores{};
    Sheets selected{};
    // Replaying the turns rebuilds the sheets, and their computed total must match the total
    // played.
    ASSERT_TRUE(replayRecord(read, scores, selected));
    EXPECT_EQ(computeTotals(scores).total[0], played.totals[0]);

    // The options and the names as they were, quotes and backslashes escaped.
    GameRecord other = craftedRecord(RecordMode::Computer, Dice{6, 6, 6, 6, 6}, 3);
    other.coach = true;
    other.haveSeed = true;
    // The largest 64-bit unsigned value checks that a seed is read back as a whole number, not
    // narrowed.
    other.seed = 18446744073709551615ull;
    // snprintf keeps the name within its array. The quote and backslash must be escaped on the way
    // out and unescaped on the way in.
    std::snprintf(other.names[0], sizeof other.names[0], "A\"b\\c홍");
    const std::string otherLine = lineOf(other);
    ASSERT_TRUE(parseRecord(otherLine.data(), otherLine.size(), read)) << otherLine;
    EXPECT_EQ(read.level, 3);
    EXPECT_TRUE(read.coach && read.haveSeed);
    EXPECT_EQ(read.seed, 18446744073709551615ull);
    EXPECT_STREQ(read.names[0], "A\"b\\c홍");
    EXPECT_EQ(lineOf(read), otherLine);
}

TEST(HistoryLine, ReadsALineWrittenAnotherWay) {
    const std::string line = lineOf(craftedRecord(RecordMode::Single, Dice{1, 2, 3, 4, 5}));
    // Each variant below differs from the formatter's own output in form only, so each must parse
    // to the same game.
    const std::string variants[] = {
        // members in another order, and members it does not know
        replaced(line, "{\"time\": \"2026-01-01T00:00:00Z\", ",
                 "{\"note\": {\"a\": [1, 2.5e3, null, true, \"x\"]}, \"time\": "
                 "\"2026-01-01T00:00:00Z\", \"app\": \"by hand\", "),
        // no blanks at all, and blanks of every kind
        replaced(replaced(line, "\"mode\": \"single\", ", "\"mode\":\"single\","),
                 "\"coach\": false", "\t\"coach\" :\r false "),
        // a name written with escapes
        replaced(line, "\"result\"", "\"ignored\": \"\\u00c5\\ud55c\\t\\\"\", \"result\""),
    };
    for (const std::string& variant : variants) {
        GameRecord read;
        EXPECT_TRUE(parseRecord(variant.data(), variant.size(), read)) << variant;
        // The total is compared against a freshly built record with the same dice, since the
        // variants change no game data.
        EXPECT_EQ(read.totals[0], craftedRecord(RecordMode::Single, Dice{1, 2, 3, 4, 5}).totals[0]);
    }
    std::string named = replaced(line, "\"name\": \"1P\"", "\"name\": \"\\ud55c\\u00c5\"");
    GameRecord read;
    ASSERT_TRUE(parseRecord(named.data(), named.size(), read)) << named;
    EXPECT_STREQ(read.names[0], "한Å");
}

// A line that is no game played to its end is skipped, whatever is wrong with it.
TEST(HistoryLine, RefusesWhatIsNoGamePlayedToItsEnd) {
    const GameRecord played = playedSingleGame();
    const std::string line = lineOf(played);
    ASSERT_TRUE(parses(line));
    // Category 0 is even, so this turn has two rolls with the first die held, which the cases
    // below depend on.
    const TurnRecord& first = played.turns[0]; // two rolls, the first die held
    // firstRolls ends with the first roll's five faces as digits; heldChanged adds the separator
    // and the second roll's five digits.
    std::string firstRolls = "\"rolls\": [\"";
    for (int i = 0; i < DiceCount; ++i) {
        firstRolls += static_cast<char>('0' + first.dice[0][i]);
    }
    std::string heldChanged = firstRolls + "\", \"";
    for (int i = 0; i < DiceCount; ++i) {
        heldChanged += static_cast<char>('0' + first.dice[1][i]);
    }
    std::string otherFace = heldChanged;
    // The index skips firstRolls and the 4 characters of the separator (quote, comma, space,
    // quote), landing on the second roll's first digit, the held die. It becomes 6, or 1 when it
    // already is 6, so it always differs.
    otherFace[firstRolls.size() + 4] = first.dice[1][0] == 6 ? '1' : '6'; // the held die moved
    const std::string total = "\"total\": " + std::to_string(played.totals[0]);
    // The closing brace makes this match the first turn's score, not another turn's.
    const std::string firstScore = ", \"score\": " + std::to_string(first.score) + "}";
    struct Case {
        const char* what;
        std::string line;
    } cases[] = {
        {"not JSON", "hello"},
        {"an array", "[1, 2]"},
        {"empty", ""},
        {"a comma too many", replaced(line, "\"coach\": false", "\"coach\": false,")},
        {"a member twice", replaced(line, "\"coach\": false", "\"coach\": false, \"coach\": true")},
        {"no time", replaced(line, "\"time\": \"" + std::string(played.time) + "\", ", "")},
        {"an unknown mode", replaced(line, "\"single\"", "\"solo\"")},
        {"a level alone", replaced(line, "\"coach\": false", "\"coach\": false, \"level\": 3")},
        {"a seed that is no number",
         replaced(line, "\"coach\": false", "\"coach\": false, \"seed\": \"7\"")},
        {"a coach that is no switch", replaced(line, "\"coach\": false", "\"coach\": 0")},
        {"another total",
         replaced(line, total, "\"total\": " + std::to_string(played.totals[0] + 1))},
        {"a total with a fraction", replaced(line, total, total + ".0")},
        {"a second player",
         replaced(line, "}], \"result\"", "}, {\"name\": \"2P\", \"total\": 0}], \"result\"")},
        {"a held die that changed", replaced(line, heldChanged, otherFace)},
        {"a face of 7", replaced(line, firstRolls, "\"rolls\": [\"7")},
        {"a die missing", replaced(line, firstRolls, firstRolls.substr(0, firstRolls.size() - 1))},
        {"another score", replaced(line, firstScore, ", \"score\": 49}")},
        {"an unknown category", replaced(line, "\"category\": \"aces\"", "\"category\": \"ones\"")},
        {"a category twice", replaced(line, "\"category\": \"deuces\"", "\"category\": \"aces\"")},
        {"a hold too many", replaced(line, "\"held\": [], ", "\"held\": [\"00000\"], ")},
        {"a second player's turn", replaced(line, "{\"player\": 1", "{\"player\": 2")},
        {"a name with a control character", replaced(line, "\"Ann\"", "\"A\\u0001\"")},
        {"a name of malformed UTF-8", replaced(line, "\"Ann\"", "\"A\xff\"")},
        {"a name of a lone surrogate", replaced(line, "\"Ann\"", "\"\\ud800\"")},
        {"a name too long",
         replaced(line, "\"Ann\"", std::string("\"").append(200, 'a').append("\""))},
        {"something after it", line.substr(0, line.size() - 1) + " {}"},
        {"nesting too deep",
         replaced(line, "\"coach\"",
                  "\"x\": " + std::string(100, '[') + std::string(100, ']') + ", \"coach\"")},
    };
    // Every case must be refused, whether the fault is in the JSON itself or in what it says about
    // the game.
    for (const Case& c : cases) {
        EXPECT_FALSE(parses(c.line)) << c.what << ": " << c.line;
    }
    // Cut short anywhere, by a kill or by hand.
    for (std::size_t size = 0; size + 1 < line.size(); ++size) {
        EXPECT_FALSE(parses(line.substr(0, size))) << "cut after " << size << " bytes";
    }
    // Turns missing or one too many.
    GameRecord shorter = played;
    // With one turn fewer, the game is not played to its end.
    --shorter.turnCount;
    EXPECT_FALSE(parses(lineOf(shorter)));
    GameRecord twoPlayers = craftedRecord(RecordMode::Multi, Dice{3, 3, 3, 4, 4});
    // A two-player record relabelled as single carries turns for a second player, which a single
    // game cannot have.
    twoPlayers.mode = RecordMode::Single;
    EXPECT_FALSE(parses(lineOf(twoPlayers)));
}

// The cases cover the start of the epoch, a leap day, the last second of a year, and a century
// year.
TEST(HistoryLine, WritesTheTimeInUtc) {
    struct Case {
        std::int64_t seconds;
        const char* text;
    } cases[] = {
        {0, "1970-01-01T00:00:00Z"},          {951825599, "2000-02-29T11:59:59Z"},
        {1767225600, "2026-01-01T00:00:00Z"}, {1797033599, "2026-12-11T23:59:59Z"},
        {4102444800, "2100-01-01T00:00:00Z"},
    };
    for (const Case& c : cases) {
        // RecordTextBytes is the buffer size formatUtcTime writes its terminated text into.
        char text[RecordTextBytes];
        formatUtcTime(c.seconds, text);
        EXPECT_STREQ(text, c.text);
    }
}

TEST(JsonReader, ReadsValuesAndRefusesFaults) {
    const char* values = "[\"a\\u00e9\\ud83c\\udfb2\", -12, 7, true, null, {\"k\": [ ]}]";
    JsonReader r = jsonReader(values, std::strlen(values));
    char text[16];
    std::int64_t number = 0;
    std::uint64_t big = 0;
    bool flag = false;
    // The reader is stepped through the array item by item. Each typed read must match the kind of
    // value at that point.
    ASSERT_TRUE(jsonBeginArray(r));
    ASSERT_TRUE(jsonNextItem(r));
    ASSERT_TRUE(jsonString(r, text, sizeof text));
    EXPECT_STREQ(text, "aé🎲");
    ASSERT_TRUE(jsonNextItem(r));
    // The value must lie within the given bounds, -20 to 0 here. -12 does.
    EXPECT_TRUE(jsonInteger(r, -20, 0, number));
    EXPECT_EQ(number, -12);
    ASSERT_TRUE(jsonNextItem(r));
    EXPECT_TRUE(jsonUnsigned(r, big));
    EXPECT_EQ(big, 7u);
    ASSERT_TRUE(jsonNextItem(r));
    EXPECT_TRUE(jsonBool(r, flag) && flag);
    ASSERT_TRUE(jsonNextItem(r));
    EXPECT_TRUE(jsonNull(r));
    ASSERT_TRUE(jsonNextItem(r));
    // The object is skipped whole, nested array included. After it, no item is left and the input
    // is fully consumed.
    EXPECT_TRUE(jsonSkip(r));
    EXPECT_FALSE(jsonNextItem(r));
    EXPECT_TRUE(jsonAtEnd(r));

    struct Case {
        const char* text;
        std::int64_t low, high;
    } numbers[] = {{"01", 0, 9}, {"1.5", 0, 9}, {"1e2", 0, 1000},
                   {"-", -9, 9}, {"10", 0, 9},  {"99999999999999999999", 0, INT64_MAX},
                   {"+1", 0, 9}, {"", 0, 9}};
    // Each text is refused either by the read itself or by text left over after it: a leading
    // zero, a fraction, an exponent, a lone minus, a value above its bound, one past 64 bits, a
    // plus sign, and nothing at all.
    for (const Case& c : numbers) {
        JsonReader n = jsonReader(c.text, std::strlen(c.text));
        EXPECT_FALSE(jsonInteger(n, c.low, c.high, number) && jsonAtEnd(n)) << c.text;
    }
    for (const char* bad : {"\"abc", "\"a\\x\"", "\"\\u12\"", "\"\\udc00\"", "\"\t\"", "[1,]",
                            "{\"a\" 1}", "{1: 2}", "tru", "[1 2]"}) {
        JsonReader b = jsonReader(bad, std::strlen(bad));
        EXPECT_FALSE(jsonSkip(b) && jsonAtEnd(b)) << bad;
    }
    // A room of 4 bytes cannot take the six characters, so the read fails instead of cutting the
    // string short.
    JsonReader small = jsonReader("\"abcdef\"", 8);
    EXPECT_FALSE(jsonString(small, text, 4)) << "a string longer than its room";
}

// ---- the file, line by line -----------------------------------------------------------------

TEST(HistoryFile, ReadsEveryWholeLineAndSkipsTheRest) {
    const std::string good = lineOf(craftedRecord(RecordMode::Single, Dice{1, 1, 1, 1, 1}));
    const std::string other = lineOf(craftedRecord(RecordMode::Multi, Dice{2, 3, 4, 5, 6}));
    // The good line already ends with a newline, so the added newline makes an empty line. The
    // 40-byte cut shares a line with nothing after the second line. The last line has no newline
    // but is whole, so it is still read.
    const std::string content = good + "\n" + good.substr(0, 100) + "\n   \r\n" + "garbage\n" +
                                std::string(100000, '{') + "\n" + other + good.substr(0, 40) +
                                "\n" + other.substr(0, other.size() - 1); // the last unended
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fwrite(content.data(), 1, content.size(), file);
    std::rewind(file);
    History history;
    readHistoryFrom(file, history);
    std::fclose(file);
    // Three games are read: the good one and the two whole Multi lines. The blank and
    // whitespace-only lines count neither as games nor as skipped.
    ASSERT_EQ(history.games.size(), 3u);
    EXPECT_EQ(history.games[0].mode, RecordMode::Single);
    EXPECT_EQ(history.games[1].mode, RecordMode::Multi);
    EXPECT_EQ(history.games[2].mode, RecordMode::Multi);
    EXPECT_EQ(history.skipped, 4) << "the cut line, the garbage, the long one, the cut one";
}

TEST(HistoryFile, AnAppendAfterALineCutShortStartsALineOfItsOwn) {
    useFreshDataFolder();
    const GameRecord a = craftedRecord(RecordMode::Single, Dice{1, 1, 1, 1, 1});
    const GameRecord b = craftedRecord(RecordMode::Multi, Dice{6, 6, 6, 5, 5});
    StorageError error{};
    ASSERT_TRUE(appendRecord(a, error)) << error.reason;
    // A kill in the middle of a write, as far as the file can tell.
    std::FILE* file = std::fopen(historyPath().c_str(), "ab");
    ASSERT_NE(file, nullptr);
    // 300 bytes with no newline leave the file ending mid-line.
    std::fputs(lineOf(b).substr(0, 300).c_str(), file);
    std::fclose(file);
    // The append must see the unended line and start its own line. Without that, b's line would be
    // glued to the cut bytes and both would be lost.
    ASSERT_TRUE(appendRecord(b, error)) << error.reason;
    EXPECT_EQ(readFile(historyPath()), lineOf(a) + lineOf(b).substr(0, 300) + "\n" + lineOf(b));
    const History history = readBack();
    ASSERT_EQ(history.games.size(), 2u);
    // Only the cut line is skipped; a and the appended b are read.
    EXPECT_EQ(history.skipped, 1);
    EXPECT_EQ(history.games[1].mode, RecordMode::Multi);
}

TEST(HistoryFile, NoHistoryIsNoGameAndNoFault) {
    useFreshDataFolder();
    History history;
    StorageError error{};
    // A missing history file reads as an empty history, not as an error.
    EXPECT_TRUE(readHistory(history, error));
    EXPECT_TRUE(history.games.empty());
    EXPECT_EQ(history.skipped, 0);
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(runStatistics(1, out, out), ExitFinished);
    std::rewind(out);
    char text[512] = "";
    const std::size_t read = std::fread(text, 1, sizeof text - 1, out);
    std::fclose(out);
    const std::string said(text, read);
    // The message is a single line that names the history file.
    EXPECT_EQ(said.rfind("No game in the history yet (", 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("History.jsonl"), std::string::npos) << said;
}

// ---- what --stats makes of it ---------------------------------------------------------------

namespace {

std::string printed(const HistoryStats& stats, const SelfPlayStats& perfect, bool blocks) {
    std::FILE* out = std::tmpfile();
    printStatistics(out, stats, perfect, blocks);
    // ftell after writing gives the number of bytes printed, which sizes the string before
    // rewinding to read them back.
    std::string text(std::ftell(out), '\0');
    std::rewind(out);
    text.resize(std::fread(text.data(), 1, text.size(), out));
    std::fclose(out);
    return text;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    // Only lines ended by a newline are collected; text after the last newline is dropped. Empty
    // lines are kept, so chart rows keep their positions.
    for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        lines.push_back(text.substr(at, end - at));
    }
    return lines;
}

} // namespace

TEST(Statistics, CountsEachModeAndSumsTheGamesAlone) {
    History history;
    // Alone: 70 (Jorvo, no bonus) twice and 2 3 4 5 6 once; one coached game, counted apart.
    history.games.push_back(craftedRecord(RecordMode::Single, Dice{1, 1, 1, 1, 1}));
    history.games.push_back(craftedRecord(RecordMode::Single, Dice{2, 3, 4, 5, 6}));
    history.games.push_back(craftedRecord(RecordMode::Single, Dice{1, 1, 1, 1, 1}));
    // Coached: five of a face on each of the first six turns, 105 above and the bonus.
    GameRecord coached = craftedRecord(RecordMode::Single, [](int c) {
        // The first UpperCount turns each get five of their own face, and every later category
        // gets sixes.
        const int face = c < UpperCount ? c + 1 : 6;
        return Dice{face, face, face, face, face};
    });
    coached.coach = true;
    history.games.push_back(coached);
    history.games.push_back(craftedRecord(RecordMode::Multi, Dice{4, 4, 4, 4, 4}));
    // Against the computer: a draw at level 2 (the same dice for both), a loss at level 5.
    history.games.push_back(craftedRecord(RecordMode::Computer, Dice{1, 2, 3, 4, 5}, 2));
    GameRecord lost = craftedRecord(RecordMode::Computer, Dice{5, 5, 5, 5, 5}, 5);
    // turns[1] is the computer's first turn, Aces. Five ones score 5, and its total rises to
    // match, so the computer wins by 5.
    lost.turns[1].dice[0] = {1, 1, 1, 1, 1}; // the computer's Aces: 5 in place of 0
    lost.turns[1].score = 5;
    lost.totals[1] += 5;
    history.games.push_back(lost);
    history.skipped = 2;
    const int jorvoTotal = history.games[0].totals[0];
    const int straightTotal = history.games[1].totals[0];
    // 70 is five aces plus Jorvo's 50. 85 is the upper faces 2 to 6 plus three lower categories.
    ASSERT_EQ(jorvoTotal, 5 + 5 + 5 + 5 + 50);
    ASSERT_EQ(straightTotal, 2 + 3 + 4 + 5 + 6 + 20 + 15 + 30);

    // summariseHistory's result must not depend on its last argument, as the loop over 0, 1 and 3
    // below checks.
    const HistoryStats stats = summariseHistory(history, table(), 2);
    EXPECT_EQ(stats.games, 7);
    EXPECT_EQ(stats.skipped, 2);
    // The coached game is kept out of the games alone and counted in stats.coached instead.
    EXPECT_EQ(stats.alone.games, 3);
    EXPECT_EQ(stats.alone.sum, 2 * jorvoTotal + straightTotal);
    EXPECT_EQ(stats.alone.best, std::max(jorvoTotal, straightTotal));
    EXPECT_EQ(stats.alone.worst, std::min(jorvoTotal, straightTotal));
    EXPECT_EQ(stats.alone.jorvoGames, 2);
    EXPECT_EQ(stats.alone.bonusGames, 0);
    EXPECT_EQ(stats.coached.games, 1);
    EXPECT_EQ(stats.coached.bonusGames, 1);
    EXPECT_EQ(stats.twoPlayerGames, 1);
    // Index 2 holds the draws, as the printed line "drawn 1" shows. The two-player game's
    // identical dice tie.
    EXPECT_EQ(stats.twoPlayerResults[2], 1);
    EXPECT_EQ(stats.computerGames, 2);
    EXPECT_EQ(stats.computer[2].draws, 1);
    EXPECT_EQ(stats.computer[5].losses, 1);
    EXPECT_EQ(stats.computer[5].games, 1);
    // The player's own play: the three games alone and the two against the computer, in order,
    // each as its review counts it.
    ASSERT_EQ(stats.lost.size(), 5u);
    const GameRecord* own[] = {&history.games[0], &history.games[1], &history.games[2],
                               &history.games[5], &history.games[6]};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(stats.lost[i], reviewRecord(*own[i], table())[0].lost) << i;
        EXPECT_GT(stats.lost[i], 0.0);
    }
    for (const int threads : {0, 1, 3}) {
        EXPECT_EQ(summariseHistory(history, table(), threads).lost, stats.lost) << threads;
    }

    const SelfPlayStats perfect = playSelfGames(table(), 2000, 1, 2);
    const std::string text = printed(stats, perfect, true);
    const std::vector<std::string> lines = linesOf(text);
    ASSERT_FALSE(lines.empty());
    // The first line counts all seven games plus the skipped lines.
    EXPECT_EQ(lines[0], "History: 7 games (2 lines that could not be read skipped)");
    // The summary counts all four single games but notes the coached one, which stats.alone leaves
    // out.
    EXPECT_EQ(lines[1], "  alone                       4   (1 with the coach, counted apart)");
    EXPECT_EQ(lines[2], "  two players                 1   (1P won 0, 2P won 0, drawn 1)");
    EXPECT_EQ(lines[3], "  against the computer        2");
    char totals[96];
    // The mean is (2 * 70 + 85) / 3 = 75.00, with best 85 and worst 70.
    std::snprintf(totals, sizeof totals, "  mean total   %7.2f     best %3d     worst %3d",
                  (2.0 * jorvoTotal + straightTotal) / 3, straightTotal, jorvoTotal);
    EXPECT_EQ(lines[6], totals);
    EXPECT_EQ(lines[7], "  bonus           0 of 3 games (0 %)");
    // 2 of 3 prints as 67 %, rounded.
    EXPECT_EQ(lines[8], "  Jorvo           2 of 3 games (67 %)");
    // The columns of a level row are level, games, won, drawn and lost. Level 2 has the draw and
    // level 5 the loss.
    EXPECT_NE(text.find("      2       1     0       1      0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("      5       1     0       0      1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("over 5 games"), std::string::npos) << text;
    EXPECT_NE(text.find("█"), std::string::npos);
    for (const std::string& line : lines) {
        // Width is measured in display columns, so the block characters count as one column each,
        // not as their byte counts.
        EXPECT_LE(textWidth(line.c_str()), 80) << line;
    }
    // In ASCII the same lines, the charts drawn without block characters.
    const std::string ascii = printed(stats, perfect, false);
    EXPECT_EQ(linesOf(ascii).size(), lines.size());
    // With blocks off, every byte is ASCII and the bars are drawn with #.
    EXPECT_TRUE(std::all_of(ascii.begin(), ascii.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    EXPECT_NE(ascii.find('#'), std::string::npos);
}

// Games against the computer with the coach are counted apart from those without it, as coached
// games alone are: in the summary's line, and in a table by level of their own.
TEST(Statistics, CountsTheGamesAgainstTheComputerWithTheCoachApart) {
    History history;
    // Without the coach: a draw at level 2 (the same dice for both).
    history.games.push_back(craftedRecord(RecordMode::Computer, Dice{1, 2, 3, 4, 5}, 2));
    // With it: a win at level 2, 1P's Aces 5 in place of 0, and a draw at level 4.
    GameRecord won = craftedRecord(RecordMode::Computer, Dice{5, 5, 5, 5, 5}, 2);
    // turns[0] is 1P's Aces. Five ones make 1P win by 5 at level 2.
    won.turns[0].dice[0] = {1, 1, 1, 1, 1};
    won.turns[0].score = 5;
    won.totals[0] += 5;
    won.coach = true;
    history.games.push_back(won);
    GameRecord drawn = craftedRecord(RecordMode::Computer, Dice{1, 2, 3, 4, 5}, 4);
    drawn.coach = true;
    history.games.push_back(drawn);

    const HistoryStats stats = summariseHistory(history, table(), 2);
    EXPECT_EQ(stats.computerGames, 3);
    EXPECT_EQ(stats.computer[2].games, 1);
    EXPECT_EQ(stats.computer[2].draws, 1);
    EXPECT_EQ(stats.computer[2].wins, 0);
    // The coached draw at level 4 goes only to computerCoached, never to the table without the
    // coach.
    EXPECT_EQ(stats.computer[4].games, 0);
    EXPECT_EQ(stats.computerCoached[2].games, 1);
    EXPECT_EQ(stats.computerCoached[2].wins, 1);
    EXPECT_EQ(stats.computerCoached[4].games, 1);
    EXPECT_EQ(stats.computerCoached[4].draws, 1);
    EXPECT_EQ(stats.computerCoached[5].games, 0);
    // Coached games do not measure the player's play, so lost holds only the uncoached game.
    ASSERT_EQ(stats.lost.size(), 1u) << "only the game without the coach measures your play";
    EXPECT_DOUBLE_EQ(stats.lost[0], reviewRecord(history.games[0], table())[0].lost);

    const std::string text = printed(stats, SelfPlayStats{}, true);
    const std::vector<std::string> lines = linesOf(text);
    ASSERT_GE(lines.size(), 4u) << text;
    // No single game, so no "counted apart" note on that line.
    EXPECT_EQ(lines[1], "  alone                       0");
    EXPECT_EQ(lines[3], "  against the computer        3   (2 with the coach, counted apart)");
    EXPECT_NE(text.find("\nAgainst the computer, without the coach: 1 game\n"
                        "  level   games   won   drawn   lost\n"
                        "      2       1     0       1      0\n\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nAgainst the computer with the coach: 2 games\n"
                        "  level   games   won   drawn   lost\n"
                        "      2       1     1       0      0\n"
                        "      4       1     0       1      0\n"),
              std::string::npos)
        << text;

    // Only coached games: the summary's line says so, and no table without the coach is printed.
    history.games.erase(history.games.begin());
    const std::string coachedOnly = printed(summariseHistory(history, table(), 1), {}, false);
    EXPECT_NE(coachedOnly.find("  against the computer        2   (2 with the coach, counted "
                               "apart)\n"),
              std::string::npos)
        << coachedOnly;
    EXPECT_EQ(coachedOnly.find("without the coach:"), std::string::npos) << coachedOnly;
    EXPECT_NE(coachedOnly.find("Against the computer with the coach: 2 games"), std::string::npos);
}

// The chart of the totals: every game alone in one band fills that band's columns; perfect play's
// two bands, each half its games, fill theirs, each chart on a scale of its own.
TEST(Statistics, ChartsTheTotalsBesidePerfectPlays) {
    History history;
    for (int i = 0; i < 4; ++i) {
        history.games.push_back(craftedRecord(RecordMode::Single, Dice{1, 1, 1, 1, 1})); // 70
    }
    HistoryStats stats = summariseHistory(history, table(), 2);
    SelfPlayStats perfect{};
    perfect.games = 4;
    // Each band's column is two cells wide, starting at column 14 for 70. So 70 maps to 14, 90 to
    // 18 and 110 to 22, and 95 falls in the 90 band.
    perfect.totals[112] = 2; // half of perfect play's games in the band 110-119
    perfect.totals[95] = 2;
    const std::vector<std::string> lines = linesOf(printed(stats, perfect, true));
    const auto at = std::find_if(lines.begin(), lines.end(),
                                 [](const std::string& l) { return l.starts_with("  you "); });
    ASSERT_NE(at, lines.end());
    // Bands from 70 (yours) to 110 (perfect play's highest).
    ASSERT_GE(lines.end() - at, 11);
    // All of your games are in one band, so your chart's only column is full height, 4 rows.
    EXPECT_EQ(at[0], "  you         ██");
    EXPECT_EQ(at[3], "              ██");
    EXPECT_EQ(at[4], "");
    // Perfect play's two bands each hold half its games. On its own scale, each is still drawn at
    // full height.
    EXPECT_EQ(at[5], "  perfect play    ██  ██");
    EXPECT_EQ(at[6], std::string(18, ' ') + "██  ██");
    EXPECT_EQ(at[8], std::string(18, ' ') + "██  ██");
    // The axis marks band 100 at its column, 20, with the label centred one column to the left.
    EXPECT_EQ(at[9], std::string(20, ' ') + "|");
    EXPECT_EQ(at[10], std::string(19, ' ') + "100");
}
