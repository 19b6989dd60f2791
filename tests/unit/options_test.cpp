/*
 * Tests the command-line parser, its usage text and its table of option spellings. A helper runs
 * `parseOptions` over a bare argument list and keeps the result flag, the filled `Options` and the
 * message text. The tests check which forms are accepted. For refusals they only check that the
 * message contains a named fragment, usually the offending argument in single quotes. The last
 * tests compare `usageText()` against `optionSpellings()` in both directions, so the usage and the
 * parser cannot drift apart.
 */
#include "app/options.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Outcome of one parse: whether it was accepted, the options it filled and the message the parser
// wrote.
struct Parsed {
    bool ok;
    Options options;
    std::string message;
};

// The vector is handed over as argc/argv with no program name in front, so the first element is
// parsed as an option; that is why `{"-c"}` alone is refused naming '-c'.
Parsed parse(std::vector<const char*> arguments) {
    Parsed parsed{};
    // Starts empty so that the copied message is "" if the parser writes nothing; `sizeof message`
    // passes the 256-byte capacity.
    char message[256] = "";
    parsed.ok = parseOptions(static_cast<int>(arguments.size()), arguments.data(), parsed.options,
                             message, sizeof message);
    // Copied out because the buffer is local to this call.
    parsed.message = message;
    return parsed;
}

} // namespace

// Besides defaults and combinations, this pins the upper bounds that the refusal test probes from
// the other side.
TEST(Options, TakesEachOptionAndCombinationsThatMakeSense) {
    EXPECT_TRUE(parse({}).ok);
    EXPECT_FALSE(parse({}).options.coach || parse({}).options.computer);
    const Parsed both = parse({"--coach", "--computer"});
    ASSERT_TRUE(both.ok);
    EXPECT_TRUE(both.options.coach && both.options.computer);
    // 10000000 is the largest count accepted (10000001 is refused below), and the seed is exactly
    // UINT64_MAX (18446744073709551616 is refused below).
    const Parsed simulate = parse({"--simulate", "10000000", "--seed", "18446744073709551615"});
    ASSERT_TRUE(simulate.ok) << simulate.message;
    EXPECT_EQ(simulate.options.simulate, 10'000'000);
    EXPECT_TRUE(simulate.options.haveSeed);
    EXPECT_EQ(simulate.options.seed, UINT64_MAX);
    const Parsed seedFirst = parse({"--seed", "0", "--simulate", "1"});
    ASSERT_TRUE(seedFirst.ok);
    EXPECT_EQ(seedFirst.options.simulate, 1);
    EXPECT_EQ(seedFirst.options.seed, 0u);
    // A played game takes a seed too, so that it can be played again.
    const Parsed playedSeed = parse({"--coach", "--seed", "42"});
    ASSERT_TRUE(playedSeed.ok) << playedSeed.message;
    EXPECT_TRUE(playedSeed.options.haveSeed && playedSeed.options.coach);
    EXPECT_EQ(playedSeed.options.seed, 42u);
    EXPECT_EQ(playedSeed.options.simulate, 0);
    EXPECT_TRUE(parse({"--help"}).options.help);
    EXPECT_TRUE(parse({"--version"}).options.version);
}

// Each case must both fail and name its cause. `--simulate 0` fails naming '0', so counts start at
// 1. Leading spaces, trailing junk, the empty string and negatives are refused rather than trimmed
// or wrapped. Flags combined with `--simulate` are refused naming the flag, in either order.
TEST(Options, RefusesWhatItCannotTakeNamingIt) {
    struct Case {
        std::vector<const char*> arguments;
        const char* named; // what the message must say
    } cases[] = {
        {{"--coach", "--bogus"}, "'--bogus'"},
        {{"-c"}, "'-c'"},
        {{"coach"}, "'coach'"},
        {{"--simulate"}, "--simulate needs a number"},
        {{"--simulate", "0"}, "'0'"},
        {{"--simulate", "-5"}, "'-5'"},
        {{"--simulate", "10000001"}, "'10000001'"},
        {{"--simulate", "99999999999999999999999"}, "'99999999999999999999999'"},
        {{"--simulate", "abc"}, "'abc'"},
        {{"--simulate", "12x"}, "'12x'"},
        {{"--simulate", ""}, "''"},
        {{"--simulate", " 5"}, "' 5'"},
        {{"--simulate", "5", "--seed", "-1"}, "'-1'"},
        {{"--simulate", "5", "--seed", "18446744073709551616"}, "'18446744073709551616'"},
        {{"--simulate", "5", "--seed"}, "--seed needs a number"},
        {{"--seed", "4", "--seed"}, "--seed needs a number"},
        {{"--simulate", "5", "--coach"}, "--coach"},
        {{"--computer", "--simulate", "5"}, "--computer"},
    };
    for (const Case& c : cases) {
        const Parsed parsed = parse(c.arguments);
        // The fragment is streamed so that a failure report shows which case went wrong.
        EXPECT_FALSE(parsed.ok) << c.named;
        EXPECT_NE(parsed.message.find(c.named), std::string::npos) << parsed.message;
    }
}

// Every option as --name=value as well as --name value, and -h and -V for --help and --version.
TEST(Options, TakesTheGnuForms) {
    // The joined form splits at '=' into name and value.
    const Parsed joined = parse({"--simulate=20", "--seed=7", "--level=3"});
    ASSERT_TRUE(joined.ok) << joined.message;
    EXPECT_EQ(joined.options.simulate, 20);
    EXPECT_EQ(joined.options.seed, 7u);
    EXPECT_TRUE(joined.options.haveSeed);
    EXPECT_EQ(joined.options.level, 3);
    const Parsed apart = parse({"--computer", "--level", "1", "--coach"});
    ASSERT_TRUE(apart.ok) << apart.message;
    EXPECT_EQ(apart.options.level, 1);
    EXPECT_TRUE(apart.options.computer && apart.options.coach);
    // `--computer` without `--level` gives level 5.
    EXPECT_EQ(parse({"--computer"}).options.level, 5) << "the best play unless asked";
    EXPECT_TRUE(parse({"-h"}).options.help);
    EXPECT_TRUE(parse({"-V"}).options.version);

    // The analysis options are kept as the raw strings given, not parsed: `--rolls=2` is stored as
    // "2", and the sheet and dice lists are stored verbatim.
    const Parsed analyse = parse(
        {"--analyse", "--sheet=aces=3,sixes=24", "--dice", "6,6,3,2,1", "--rolls=2", "--json"});
    ASSERT_TRUE(analyse.ok) << analyse.message;
    EXPECT_TRUE(analyse.options.analyse && analyse.options.json);
    EXPECT_EQ(std::string(analyse.options.sheet), "aces=3,sixes=24");
    EXPECT_EQ(std::string(analyse.options.dice), "6,6,3,2,1");
    EXPECT_EQ(std::string(analyse.options.rolls), "2");
    // An empty `--sheet=` keeps an empty string, while an absent `--dice` stays nullptr, so a
    // value given as empty can be told apart from one not given.
    const Parsed empty = parse({"--analyse", "--sheet=", "--rolls", "3"});
    ASSERT_TRUE(empty.ok) << empty.message;
    EXPECT_EQ(std::string(empty.options.sheet), "");
    EXPECT_EQ(empty.options.dice, nullptr);
}

// Levels run from 1 to 5, since 0 and 6 are refused. `--level=3=4` yields the value '3=4', so only
// the first '=' splits. An argument that starts with "--" is not taken as a value: `--sheet
// --rolls 3` reports the missing list instead of eating `--rolls`.
TEST(Options, RefusesLevelsAndAnalysesOutOfPlace) {
    struct Case {
        std::vector<const char*> arguments;
        const char* named;
    } cases[] = {
        {{"--computer", "--level", "0"}, "'0'"},
        {{"--computer", "--level=6"}, "'6'"},
        {{"--simulate", "9", "--level", "x"}, "'x'"},
        {{"--computer", "--level"}, "--level needs a number"},
        {{"--level", "3"}, "--level goes with --computer or --simulate"},
        {{"--coach", "--level=2"}, "--level goes with --computer or --simulate"},
        {{"--coach=yes"}, "--coach takes no value"},
        {{"--help=1"}, "--help takes no value"},
        {{"-x"}, "'-x'"},
        {{"--level=3=4", "--computer"}, "'3=4'"},
        {{"--analyse"}, "--analyse needs --rolls"},
        {{"--analyse", "--rolls"}, "--rolls needs a number"},
        {{"--analyse", "--rolls", "2", "--dice"}, "--dice needs five faces"},
        {{"--analyse", "--rolls", "2", "--sheet"}, "--sheet needs a list of categories"},
        {{"--analyse", "--sheet", "--rolls", "3"}, "--sheet needs a list of categories"},
        {{"--computer", "--level", "--coach"}, "--level needs a number"},
        {{"--json"}, "--json goes with --analyse"},
        {{"--dice", "1,2,3,4,5"}, "--dice goes with --analyse"},
        {{"--sheet="}, "--sheet goes with --analyse"},
        {{"--rolls=3"}, "--rolls goes with --analyse"},
        {{"--analyse", "--rolls=3", "--coach"}, "takes no --coach"},
        {{"--analyse", "--rolls=3", "--computer"}, "takes no --computer"},
        {{"--analyse", "--rolls=3", "--simulate=4"}, "takes no --simulate"},
        {{"--analyse", "--rolls=3", "--seed=4"}, "takes no --seed"},
    };
    // Same check as the earlier refusal table: each case fails and names its fragment.
    for (const Case& c : cases) {
        const Parsed parsed = parse(c.arguments);
        EXPECT_FALSE(parsed.ok) << c.named;
        EXPECT_NE(parsed.message.find(c.named), std::string::npos) << parsed.message;
    }
}

// A plain substring check; "--level=3" appears as an example in the usage, not as an option
// spelling.
TEST(Options, TheUsageListsEveryOption) {
    const std::string usage = usageText();
    for (const char* option :
         {"--coach", "--computer", "--level L", "--simulate N", "--seed S", "--analyse",
          "--sheet LIST", "--dice FACES", "--rolls R", "--json", "-h, --help", "-V, --version",
          "--level=3", "--stats", "--review [N]"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
}

namespace {

// The words of `text` with the brackets and bars of the usage's synopsis left out.
std::vector<std::string> synopsisWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    // The extra space ends the text on a separator, so the last word is pushed too.
    for (const char c : text + " ") {
        if (c == ' ' || c == '\n' || c == '[' || c == ']' || c == '|') {
            if (!word.empty()) {
                words.push_back(word);
            }
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

// How the usage's list of options writes an option: "-h, --help", "--level L", "--review [N]".
std::string listed(const OptionSpelling& option) {
    // An option with a short name gets "-h, " before its long name.
    std::string entry = option.shortName != nullptr ? std::string(option.shortName) + ", " : "";
    entry += option.longName;
    if (option.valueName != nullptr) {
        // An optional value is bracketed, as in "--review [N]"; a required one follows a single
        // space, as in "--level L".
        entry += option.valueOptional ? std::string(" [") + option.valueName + "]"
                                      : std::string(" ") + option.valueName;
    }
    return entry;
}

} // namespace

// Every option the command line takes, as the parser's own table has it, stands in the usage's
// synopsis by its long and short names, and in its list with its value, followed by what it does;
// and the list names no option the parser does not take.
TEST(Options, TheUsageListsEveryOptionOfTheTable) {
    // The first blank line divides the usage: the synopsis before it, the list of options after
    // it.
    const std::string usage = usageText();
    const std::size_t blank = usage.find("\n\n");
    ASSERT_NE(blank, std::string::npos) << usage;
    const std::vector<std::string> synopsis = synopsisWords(usage.substr(0, blank));
    // The list: each line that starts, after its indent, with an option, up to the two blanks
    // before what it does.
    std::vector<std::string> entries;
    // Only lines ended by '\n' are examined, so a final line with no newline is not read.
    std::size_t at = blank + 2;
    for (std::size_t end; (end = usage.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string text = usage.substr(at, end - at);
        const std::size_t first = text.find_first_not_of(' ');
        // Skips unindented lines, lines that are all spaces and indented lines that do not start
        // with '-'.
        if (first == 0 || first == std::string::npos || text[first] != '-') {
            continue;
        }
        // The entry ends at the first double space; if there is none, `find` gives npos and
        // `substr` takes the rest of the line.
        entries.push_back(text.substr(first, text.find("  ", first) - first));
    }
    const auto has = [](const std::vector<std::string>& in, const std::string& what) {
        return std::find(in.begin(), in.end(), what) != in.end();
    };
    ASSERT_FALSE(optionSpellings().empty());
    std::vector<std::string> known;
    for (const OptionSpelling& option : optionSpellings()) {
        EXPECT_TRUE(has(synopsis, option.longName)) << option.longName << " not in the synopsis";
        if (option.shortName != nullptr) {
            EXPECT_TRUE(has(synopsis, option.shortName))
                << option.shortName << " not in the synopsis";
        }
        if (option.valueName != nullptr) {
            // Searched in the raw synopsis, brackets included, so "--review [N]" must be written
            // there exactly as the list writes it.
            EXPECT_NE(usage.substr(0, blank).find(listed(option)), std::string::npos)
                << listed(option) << " not in the synopsis";
        }
        EXPECT_TRUE(has(entries, listed(option))) << listed(option) << " not in the list";
        known.push_back(listed(option));
    }
    // Reverse direction: every listed entry must match a spelling the parser takes.
    for (const std::string& entry : entries) {
        EXPECT_TRUE(has(known, entry)) << entry << " is listed but not taken";
    }
    // Equal counts also catch an option listed twice.
    EXPECT_EQ(entries.size(), optionSpellings().size());
}

// --stats and --review read the history alone; --review's number may be left out.
TEST(Options, TakesTheHistorysOptionsAlone) {
    // `--stats` alone leaves `review` at 0, which marks it as not asked for.
    const Parsed stats = parse({"--stats"});
    ASSERT_TRUE(stats.ok) << stats.message;
    EXPECT_TRUE(stats.options.stats);
    EXPECT_EQ(stats.options.review, 0);
    struct Back {
        std::vector<const char*> arguments;
        // Expected value; `--review` with no number gives 1.
        long long review;
    } backs[] = {
        {{"--review"}, 1},
        {{"--review", "3"}, 3},
        {{"--review=2"}, 2},
        {{"--review", "1"}, 1},
        {{"--review", "1000000000"}, 1000000000},
    };
    // Accepted review counts run from 1 to 1000000000.
    for (const Back& b : backs) {
        const Parsed parsed = parse(b.arguments);
        ASSERT_TRUE(parsed.ok) << parsed.message;
        EXPECT_EQ(parsed.options.review, b.review) << b.arguments.size();
    }
    struct Case {
        std::vector<const char*> arguments;
        const char* named;
    } cases[] = {
        {{"--review", "0"}, "'0'"},
        {{"--review=-1"}, "'-1'"},
        {{"--review=x"}, "'x'"},
        {{"--review="}, "''"},
        {{"--review", "1000000001"}, "'1000000001'"},
        {{"--review", "3x"}, "'3x'"},
        {{"--review", "--coach"}, "takes no --coach"},
        {{"--review", "x"}, "'x'"}, // not a number: taken as an argument of its own
        {{"--stats=1"}, "--stats takes no value"},
        {{"--stats", "--review"}, "one at a time"},
        {{"--stats", "--computer"}, "takes no --computer"},
        {{"--stats", "--seed", "3"}, "takes no --seed"},
        {{"--stats", "--simulate", "3"}, "takes no --simulate"},
        {{"--analyse", "--rolls=3", "--stats"}, "takes no --analyse"},
        {{"--review=2", "--json"}, "takes no --json"},
    };
    // Each case must fail and its message must contain the named fragment.
    for (const Case& c : cases) {
        const Parsed parsed = parse(c.arguments);
        EXPECT_FALSE(parsed.ok) << c.named;
        EXPECT_NE(parsed.message.find(c.named), std::string::npos) << parsed.message;
    }
}
