// The command line: with no option the game as it always was; the engine's help behind options.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

constexpr long long MaxSimulatedGames = 10'000'000;

struct Options {
    bool coach = false;     // advice while playing
    bool computer = false;  // MULTI against the computer
    long long simulate = 0; // games the engine plays alone; 0: play a game in the terminal
    bool haveSeed = false;
    std::uint64_t seed = 0;
    bool haveLevel = false;
    int level = 5; // of the computer's play, 1 to 5 (PerfectLevel)
    // --analyse: the position as it was given, read by the analysis (app/analyse.h); the texts
    // point into the arguments, null when not given.
    bool analyse = false;
    bool json = false;
    const char* sheet = nullptr;
    const char* dice = nullptr;
    const char* rolls = nullptr;
    // --stats and --review: what the history of games says, without a terminal.
    bool stats = false;
    long long review = 0; // the game to review, 1 for the last; 0: none asked
    bool help = false;
    bool version = false;
};

// The most games back --review reaches.
constexpr long long MaxReviewBack = 1'000'000'000;

// Exit status of a command line the program cannot take.
constexpr int ExitUsage = 2;

// Reads the arguments after the program's name, each option as `--name value` or `--name=value`,
// `-h` and `-V` standing for --help and --version. False with a one-line `message` naming the
// argument when one is unknown, lacks its value, has a value it cannot take, or goes with none of
// the options given with it.
bool parseOptions(int argc, const char* const* argv, Options& options, char* message,
                  std::size_t messageSize);

// The usage text, for --help and after a bad command line.
const char* usageText();

// How an option is written on the command line and in the usage: "--level L", "-h, --help",
// "--review [N]".
struct OptionSpelling {
    const char* longName;
    const char* shortName; // or null
    const char* valueName; // the value's name in the usage, as "L"; null for a switch
    bool valueOptional;    // the value may be left out: "[N]" in the usage
};

// Every option parseOptions() takes, so that the usage can be checked against them.
std::span<const OptionSpelling> optionSpellings();
// "jorvo-dice 1.1.0".
const char* versionText();
