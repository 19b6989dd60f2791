/*
 * Runs one mode of the program from the command line, taking the first one asked of help, version,
 * --stats, --review, --analyse and --simulate, and otherwise the game in the terminal. Each mode
 * except the game passes its exit status through finishOutput(), which turns a failed write of
 * standard output into ExitFailed.
 */
#include "app/analyse.h"
#include "app/history_report.h"
#include "app/options.h"
#include "app/program.h"
#include "app/simulate.h"

#include <cstdio>
#include <ctime>

int main(int argc, char** argv) {
    Options options;
    char message[256] = "";
    // argv + 1 skips the program's name; a bad line prints the reason, then the usage, to stderr
    // and exits with ExitUsage, which is 2.
    if (!parseOptions(argc - 1, argv + 1, options, message, sizeof message)) {
        std::fprintf(stderr, "jorvo-dice: %s\n\n%s", message, usageText());
        return ExitUsage;
    }
    if (options.help) {
        std::fputs(usageText(), stdout);
        return finishOutput(ExitFinished);
    }
    if (options.version) {
        std::printf("%s\n", versionText());
        return finishOutput(ExitFinished);
    }
    if (options.stats) {
        return finishOutput(runStatistics(engineThreads(), stdout, stderr));
    }
    if (options.review != 0) {
        return finishOutput(runReview(options.review, engineThreads(), stdout, stderr));
    }
    if (options.analyse) {
        return finishOutput(runAnalysis(options, engineThreads(), stdout, stderr));
    }
    // The same seed gives the same dice, in a played game as in self-play; without one the clock
    // chooses.
    const std::uint64_t seed =
        options.haveSeed ? options.seed : static_cast<std::uint64_t>(std::time(nullptr));
    if (options.simulate > 0) {
        return finishOutput(runSimulation(options.simulate, seed, options.level, stdout));
    }
    return runProgram(options, seed);
}
