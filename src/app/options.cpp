/*
 * Turns the command-line arguments into an Options value, driven by one table, OptionRules.
 * parseOptions() looks each argument up with findOptionRule(). A switch goes to setSwitch() and a
 * value to takeValue(). Only after the last argument does checkCombination() judge whether the
 * options fit together. The same table yields the OptionSpelling list behind optionSpellings(),
 * and usageText() and versionText() supply the fixed texts.
 */
#include "app/options.h"

#include "strategy/strategy.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>
#include <system_error>

#ifndef JORVO_VERSION
#error "JORVO_VERSION is set by the build"
#endif

// Options writes its default level as the literal 5; this stops the build if that differs from
// PerfectLevel.
static_assert(Options{}.level == PerfectLevel, "the computer plays its best unless asked");

namespace {

// A whole decimal number from `low` to `high`, nothing before or after it.
template <typename Number>
bool parseNumber(const char* text, Number low, Number high, Number& out) {
    // from_chars accepts no leading blank or '+', and accepts '-' only for a signed Number.
    // Requiring it to stop at the end rejects trailing text, so "12x" fails, and digits too large
    // for Number fail as out of range. With --simulate, "10000001" parses but exceeds
    // MaxSimulatedGames and is refused.
    const char* end = text + std::strlen(text);
    Number value{};
    const auto [stop, error] = std::from_chars(text, end, value);
    if (error != std::errc{} || stop != end || stop == text || value < low || value > high) {
        return false;
    }
    out = value;
    return true;
}

// Names each option for the switches in takeValue() and setSwitch(); lookup goes by spelling, not
// by this order.
enum Name {
    Coach,
    Computer,
    Level,
    Simulate,
    Seed,
    Analyse,
    SheetOption,
    DiceOption,
    Rolls,
    Json,
    Stats,
    Review,
    Help,
    Version,
};

struct OptionRule {
    Name name;
    const char* longName;
    const char* shortName;  // or null
    const char* valueNeeds; // what the value is, for an option that takes one; null for a switch
    const char* valueName;  // the value's name in the usage; null for a switch
    bool valueOptional = false; // the value may be left out: taken only when it is a number
};

// One row for each option, in the order optionSpellings() gives them; only --review has an
// optional value. A new row also needs a case in takeValue() or setSwitch(), whose default
// branches otherwise accept it and set nothing.
constexpr OptionRule OptionRules[] = {
    {Coach, "--coach", nullptr, nullptr, nullptr},
    {Computer, "--computer", nullptr, nullptr, nullptr},
    {Level, "--level", nullptr, "a number", "L"},
    {Simulate, "--simulate", nullptr, "a number", "N"},
    {Seed, "--seed", nullptr, "a number", "S"},
    {Analyse, "--analyse", nullptr, nullptr, nullptr},
    {SheetOption, "--sheet", nullptr, "a list of categories", "LIST"},
    {DiceOption, "--dice", nullptr, "five faces", "FACES"},
    {Rolls, "--rolls", nullptr, "a number", "R"},
    {Json, "--json", nullptr, nullptr, nullptr},
    {Stats, "--stats", nullptr, nullptr, nullptr},
    {Review, "--review", nullptr, "a number", "N", true},
    {Help, "--help", "-h", nullptr, nullptr},
    {Version, "--version", "-V", nullptr, nullptr},
};

// Checked at compile time: a switch has neither text, and an option with a value has both, so its
// error message and its usage always have something to print.
static_assert(std::ranges::all_of(OptionRules,
                                  [](const OptionRule& rule) {
                                      return (rule.valueNeeds == nullptr) ==
                                             (rule.valueName == nullptr);
                                  }),
              "an option that takes a value names it in the usage");

// Built at compile time by a lambda called on the spot: one OptionSpelling for each row, in the
// same order, without the enum name and valueNeeds.
constexpr auto Spellings = [] {
    std::array<OptionSpelling, std::size(OptionRules)> spellings{};
    for (std::size_t i = 0; i < spellings.size(); ++i) {
        const OptionRule& rule = OptionRules[i];
        spellings[i] = {rule.longName, rule.shortName, rule.valueName, rule.valueOptional};
    }
    return spellings;
}();

// The option an argument names, with the value given after '=' (null without one).
const OptionRule* findOptionRule(const char* argument, const char*& inlineValue) {
    inlineValue = nullptr;
    std::string_view name = argument;
    // Only a long option is split at '='. "--level=3" gives "--level" and "3", and "--coach="
    // gives an empty but non-null value, which parseOptions() refuses for a switch; "-h=x" stays
    // whole and matches nothing.
    if (name.starts_with("--")) {
        const std::size_t equals = name.find('=');
        if (equals != std::string_view::npos) {
            inlineValue = argument + equals + 1;
            name = name.substr(0, equals);
        }
    }
    for (const OptionRule& rule : OptionRules) {
        // Exact matches only: "--lev" is no abbreviation of --level.
        if (name == rule.longName || (rule.shortName != nullptr && name == rule.shortName)) {
            return &rule;
        }
    }
    return nullptr;
}

// Takes one option's value; false with the message when it cannot.
bool takeValue(const OptionRule& rule, const char* value, Options& options, char* message,
               std::size_t messageSize) {
    // Each parse writes straight into its field, so a repeated option keeps its last value.
    switch (rule.name) {
    case Simulate:
        // The lower bound of 1 keeps 0 free to mean that no simulation was asked.
        if (!parseNumber(value, 1LL, MaxSimulatedGames, options.simulate)) {
            std::snprintf(message, messageSize,
                          "--simulate takes a number of games from 1 to %lld, not '%s'",
                          MaxSimulatedGames, value);
            return false;
        }
        return true;
    case Seed:
        // Every uint64 is a seed, 0 included, so haveSeed rather than a sentinel records that one
        // was given; only non-digits, or "18446744073709551616" and above, fail.
        if (!parseNumber<std::uint64_t>(value, 0, UINT64_MAX, options.seed)) {
            std::snprintf(message, messageSize,
                          "--seed takes a whole number from 0 to %llu, not '%s'",
                          static_cast<unsigned long long>(UINT64_MAX), value);
            return false;
        }
        options.haveSeed = true;
        return true;
    case Level:
        if (!parseNumber(value, LowestLevel, PerfectLevel, options.level)) {
            std::snprintf(message, messageSize, "--level takes a level from %d to %d, not '%s'",
                          LowestLevel, PerfectLevel, value);
            return false;
        }
        // Needed because the default 5 is itself a valid level: checkCombination() must tell a
        // given --level from none.
        options.haveLevel = true;
        return true;
    case SheetOption:
        // The list, the faces and the rolls are kept as pointers into the arguments, unchecked
        // here; the analysis reads them.
        options.sheet = value;
        return true;
    case DiceOption:
        options.dice = value;
        return true;
    case Rolls:
        options.rolls = value; // read with the rest of the position
        return true;
    case Review:
        // Starts at 1, so 0 still means that no review was asked.
        if (!parseNumber(value, 1LL, MaxReviewBack, options.review)) {
            std::snprintf(message, messageSize,
                          "--review takes how many games back, 1 for the last, not '%s'", value);
            return false;
        }
        return true;
    // Reached only by switches, which parseOptions() never passes here.
    default:
        return true;
    }
}

// Sets the flag of a switch; names that take a value fall to the default and change nothing.
void setSwitch(Name name, Options& options) {
    switch (name) {
    case Coach:
        options.coach = true;
        break;
    case Computer:
        options.computer = true;
        break;
    case Analyse:
        options.analyse = true;
        break;
    case Json:
        options.json = true;
        break;
    case Stats:
        options.stats = true;
        break;
    case Help:
        options.help = true;
        break;
    case Version:
        options.version = true;
        break;
    default:
        break;
    }
}

// What the options given ask of each other; false with the message for the first that is missing
// or out of place.
// The first option given besides --stats or --review, which take none; null when there is none.
const char* besidesHistory(const Options& options) {
    // Checked in this order, so "--stats --json --coach" is refused naming --coach. --help and
    // --version are not listed, so they pass, and main() answers them before --stats.
    return options.coach              ? "--coach"
           : options.computer         ? "--computer"
           : options.simulate != 0    ? "--simulate"
           : options.haveSeed         ? "--seed"
           : options.haveLevel        ? "--level"
           : options.analyse          ? "--analyse"
           : options.sheet != nullptr ? "--sheet"
           : options.dice != nullptr  ? "--dice"
           : options.rolls != nullptr ? "--rolls"
           : options.json             ? "--json"
                                      : nullptr;
}

// The checks run in order and the first that fails writes the message, so a command line with
// several faults reports only one.
bool checkCombination(const Options& options, char* message, std::size_t messageSize) {
    if (options.stats && options.review != 0) {
        std::snprintf(message, messageSize, "--stats and --review go one at a time");
        return false;
    }
    if (options.stats || options.review != 0) {
        const char* other = besidesHistory(options);
        if (other != nullptr) {
            std::snprintf(message, messageSize, "%s reads the history alone, so it takes no %s",
                          options.stats ? "--stats" : "--review", other);
            return false;
        }
    }
    // --simulate with --analyse passes here and is caught by the --analyse check below, which
    // names simulate last.
    if (options.simulate != 0 && (options.coach || options.computer)) {
        std::snprintf(message, messageSize,
                      "--simulate plays no game in the terminal, so it takes no --%s",
                      options.coach ? "coach" : "computer");
        return false;
    }
    if (options.analyse &&
        (options.coach || options.computer || options.simulate != 0 || options.haveSeed)) {
        std::snprintf(message, messageSize, "--analyse plays no game, so it takes no --%s",
                      options.coach      ? "coach"
                      : options.computer ? "computer"
                      : options.haveSeed ? "seed"
                                         : "simulate");
        return false;
    }
    // "--computer --level 3" and "--simulate 10 --level 3" pass; "--level 3" alone, or with
    // --analyse, is refused.
    if (options.haveLevel && !options.computer && options.simulate == 0) {
        std::snprintf(message, messageSize, "--level goes with --computer or --simulate");
        return false;
    }
    const char* position = options.sheet != nullptr   ? "--sheet"
                           : options.dice != nullptr  ? "--dice"
                           : options.rolls != nullptr ? "--rolls"
                           : options.json             ? "--json"
                                                      : nullptr;
    if (position != nullptr && !options.analyse) {
        std::snprintf(message, messageSize, "%s goes with --analyse", position);
        return false;
    }
    // Of the position only --rolls is required; --sheet and --dice may be left out.
    if (options.analyse && options.rolls == nullptr) {
        std::snprintf(message, messageSize,
                      "--analyse needs --rolls: the rolls left, 2, 1 or 0 (3 before the first)");
        return false;
    }
    return true;
}

} // namespace

bool parseOptions(int argc, const char* const* argv, Options& options, char* message,
                  std::size_t messageSize) {
    // Starts from the defaults, so nothing from an earlier call survives; argv holds no program
    // name here.
    options = Options{};
    for (int i = 0; i < argc; ++i) {
        const char* argument = argv[i];
        const char* value = nullptr;
        const OptionRule* rule = findOptionRule(argument, value);
        if (rule == nullptr) {
            std::snprintf(message, messageSize, "unknown option '%s'", argument);
            return false;
        }
        if (rule->valueOptional && value == nullptr) {
            // Its value only when the next argument is a number: "--review" alone is the last
            // game, "--review 3" the third last.
            const bool number = i + 1 < argc && argv[i + 1][0] >= '0' && argv[i + 1][0] <= '9';
            // "1" goes through the same parsing as a typed value and means the last game.
            value = number ? argv[++i] : "1";
        }
        if (rule->valueNeeds == nullptr) {
            if (value != nullptr) {
                std::snprintf(message, messageSize, "%s takes no value, not '%s'", rule->longName,
                              value);
                return false;
            }
            setSwitch(rule->name, options);
            continue;
        }
        if (value == nullptr) {
            const char* ignored = nullptr;
            // The next argument is its value, unless it is another option: then the value was
            // left out.
            if (i + 1 == argc || findOptionRule(argv[i + 1], ignored) != nullptr) {
                std::snprintf(message, messageSize, "%s needs %s", rule->longName,
                              rule->valueNeeds);
                return false;
            }
            value = argv[++i];
        }
        if (!takeValue(*rule, value, options, message, messageSize)) {
            return false;
        }
    }
    // Combinations are judged only once every argument is read, so the order of the options on the
    // line does not matter to them.
    return checkCombination(options, message, messageSize);
}

// The ranges written here, 1 to 10000000 and 0 to UINT64_MAX, repeat MaxSimulatedGames and the
// seed's bounds in takeValue(), and must change with them.
const char* usageText() {
    return "Usage: jorvo-dice [--coach] [--computer [--level L]] [--seed S]\n"
           "       jorvo-dice --simulate N [--level L] [--seed S]\n"
           "       jorvo-dice --analyse [--sheet LIST] [--dice FACES] --rolls R [--json]\n"
           "       jorvo-dice --stats | --review [N]\n"
           "       jorvo-dice -h | --help | -V | --version\n"
           "\n"
           "Without options: the dice game in this terminal.\n"
           "  --coach         while you play, show the best move, the average final total it\n"
           "                  leads to, and what the choice under the cursor costs against it\n"
           "  --computer      make MULTI a game against the computer, which plays 2P\n"
           "  --level L       how well the computer plays: 1 (the weakest, about 150 a game)\n"
           "                  to 5 (perfect play, the default); with --computer or --simulate\n"
           "  --simulate N    let the computer play N games alone (1 to 10000000) and print\n"
           "                  their statistics, without a terminal\n"
           "  --seed S        the seed of the dice (0 to 18446744073709551615): the same seed\n"
           "                  and the same keys play the same game; without it the clock\n"
           "                  chooses (--simulate prints the seed it used)\n"
           "  --analyse       print every action of a position, best first, with the average\n"
           "                  final total it leads to and its cost against the best:\n"
           "  --sheet LIST      the recorded categories and their scores, as aces=3,sixes=24\n"
           "                    (aces deuces threes fours fives sixes choice 4ofakind\n"
           "                    fullhouse sstraight lstraight jorvo); empty for a new sheet\n"
           "  --dice FACES      the five dice, as 6,6,3,2,1\n"
           "  --rolls R         the rolls left after these dice: 2, 1 or 0; 3 before the\n"
           "                    turn's first roll, without --dice\n"
           "  --json            print the analysis as one JSON object\n"
           "  --stats         print what the history of your games says: games, totals\n"
           "                  beside perfect play's, points your decisions lost, results\n"
           "                  against the computer\n"
           "  --review [N]    print the review of the N-th last game of the history (1, the\n"
           "                  last, unless given)\n"
           "  -h, --help      show this text\n"
           "  -V, --version   show the version\n"
           "An option's value may follow it or be joined to it by '=', as --level=3.\n";
}

// A view of the compile-time array, which lives for the whole run.
std::span<const OptionSpelling> optionSpellings() {
    return Spellings;
}

// JORVO_VERSION is joined to the literal at compile time; the build fails without it.
const char* versionText() {
    return "jorvo-dice " JORVO_VERSION;
}
