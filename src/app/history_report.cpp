#include "app/history_report.h"

#include "app/program.h"
#include "console/console.h"
#include "play/review.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Perfect play's totals come from this many self-played games of a fixed seed, so that the same
// history always gives the same statistics.
constexpr int PerfectGames = 10'000;
constexpr std::uint64_t PerfectSeed = 1;

// ---- charts -------------------------------------------------------------------------------------
// Columns of bars rising from the bottom row, a cell holding eighths of its height: block
// characters, or in ASCII '.' for the lower part of a cell, ':' for about half and '#' for most.
constexpr const char* BlockEighths[9] = {" ", "▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};
constexpr const char* AsciiEighths[9] = {" ", ".", ".", ":", ":", ":", "#", "#", "#"};

constexpr int LabelColumns = 14;
constexpr int BandPoints = 10;   // the totals chart's columns: a band of 10 points each
constexpr int BandColumns = 2;   // and two cells wide
constexpr int ChartRows = 4;     // each chart's height, in rows
constexpr int TrendRows = 3;     // the chart of the recent games' points lost
constexpr int TrendGames = 40;   // at most this many recent games in it
constexpr int CompareGames = 10; // the last games against those before them
constexpr int AxisStep = 50;     // points between the axis's marks

// One chart: `heights` from 0 to 1 (the chart's full height), each `width` cells wide, `rows`
// rows high, `label` left of its top row. A height above 0 shows at least an eighth.
void drawChart(std::FILE* out, const char* label, const std::vector<double>& heights, int width,
               int rows, bool blocks) {
    const char* const* glyphs = blocks ? BlockEighths : AsciiEighths;
    for (int row = rows - 1; row >= 0; --row) {
        std::string line = "  ";
        line += row == rows - 1 ? label : "";
        line.resize(static_cast<std::size_t>(LabelColumns), ' ');
        for (const double height : heights) {
            int eighths = static_cast<int>(std::lround(height * rows * 8));
            if (height > 0 && eighths == 0) {
                eighths = 1;
            }
            const int here = std::clamp(eighths - row * 8, 0, 8);
            for (int i = 0; i < width; ++i) {
                line += glyphs[here];
            }
        }
        // Blanks at the end of a line are left out.
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        std::fprintf(out, "%s\n", line.c_str());
    }
}

const char* plural(long long count) {
    return count == 1 ? "" : "s";
}

double share(int games, int of) {
    return of == 0 ? 0.0 : static_cast<double>(games) / of;
}

int gamesInBand(const std::array<int, MaxTotal + 1>& totals, int band) {
    int games = 0;
    for (int t = band * BandPoints; t < (band + 1) * BandPoints && t <= MaxTotal; ++t) {
        games += totals[static_cast<std::size_t>(t)];
    }
    return games;
}

// The band of the total below which `fraction` of the games end.
int bandOfQuantile(const std::array<int, MaxTotal + 1>& totals, int games, double fraction) {
    long long seen = 0;
    for (int t = 0; t <= MaxTotal; ++t) {
        seen += totals[static_cast<std::size_t>(t)];
        if (seen > fraction * games) {
            return t / BandPoints;
        }
    }
    return MaxTotal / BandPoints;
}

// The player's totals above perfect play's, on one scale: the share of each side's games in each
// band of BandPoints points, from the lowest band either reaches (perfect play's rarest tails
// left out) to the highest.
void drawTotalsCharts(std::FILE* out, const TotalsSummary& you, const SelfPlayStats& perfect,
                      bool blocks) {
    const int first =
        std::min(you.worst / BandPoints, bandOfQuantile(perfect.totals, perfect.games, 0.005));
    const int last =
        std::max(you.best / BandPoints, bandOfQuantile(perfect.totals, perfect.games, 0.995));
    std::vector<double> yours;
    std::vector<double> best;
    for (int band = first; band <= last; ++band) {
        yours.push_back(share(gamesInBand(you.totals, band), you.games));
        best.push_back(share(gamesInBand(perfect.totals, band), perfect.games));
    }
    // Each chart's highest band fills its height, so that a few games of yours show their shape
    // beside the many of perfect play.
    for (std::vector<double>* chart : {&yours, &best}) {
        const double highest = *std::max_element(chart->begin(), chart->end());
        for (double& height : *chart) {
            height = highest > 0 ? height / highest : 0.0;
        }
    }
    std::fprintf(out,
                 "\nYour totals above perfect play's, in bands of %d points (each chart's "
                 "highest\nband fills its height)\n",
                 BandPoints);
    drawChart(out, "you", yours, BandColumns, ChartRows, blocks);
    std::fprintf(out, "\n");
    drawChart(out, "perfect play", best, BandColumns, ChartRows, blocks);
    // The axis: a mark and the total below it every AxisStep points.
    std::string marks(static_cast<std::size_t>(LabelColumns), ' ');
    std::string numbers(static_cast<std::size_t>(LabelColumns - 2), ' ');
    const int start = first * BandPoints;
    for (int total = (start + AxisStep - 1) / AxisStep * AxisStep; total <= (last + 1) * BandPoints;
         total += AxisStep) {
        const std::size_t at =
            static_cast<std::size_t>(LabelColumns + (total - start) / BandPoints * BandColumns);
        marks.resize(at, ' ');
        marks += '|';
        const std::string number = std::to_string(total);
        const std::size_t from = at - std::min(at, number.size() / 2);
        if (numbers.size() <= from) {
            numbers.resize(from, ' ');
            numbers += number;
        }
    }
    std::fprintf(out, "%s\n%s\n", marks.c_str(), numbers.c_str());
    std::fprintf(out, "  (perfect play: %d games the engine played alone, seed %llu)\n",
                 perfect.games, static_cast<unsigned long long>(PerfectSeed));
}

// ---- the summary --------------------------------------------------------------------------------

void addTotal(TotalsSummary& summary, int total, const Sheet& sheet) {
    if (summary.games == 0 || total > summary.best) {
        summary.best = total;
    }
    if (summary.games == 0 || total < summary.worst) {
        summary.worst = total;
    }
    ++summary.games;
    summary.sum += total;
    ++summary.totals[static_cast<std::size_t>(std::clamp(total, 0, MaxTotal))];
    if (bonusGranted(computeTotals(Sheets{sheet, Sheet{}}).subtotal[0])) {
        ++summary.bonusGames;
    }
    if (sheet[Jorvo] == 50) {
        ++summary.jorvoGames;
    }
}

// Whether the player's own decisions are measured in this game: a game alone or against the
// computer, without the coach. Two players at one keyboard are two people.
bool ownPlay(const GameRecord& record) {
    return !record.coach && record.mode != RecordMode::Multi;
}

void printTotals(std::FILE* out, const char* heading, const TotalsSummary& s) {
    std::fprintf(out, "\n%s: %d\n", heading, s.games);
    std::fprintf(out, "  mean total   %7.2f     best %3d     worst %3d\n",
                 static_cast<double>(s.sum) / s.games, s.best, s.worst);
    std::fprintf(out, "  bonus        %4d of %d game%s (%.0f %%)\n", s.bonusGames, s.games,
                 plural(s.games), 100.0 * s.bonusGames / s.games);
    std::fprintf(out, "  Jorvo        %4d of %d game%s (%.0f %%)\n", s.jorvoGames, s.games,
                 plural(s.games), 100.0 * s.jorvoGames / s.games);
}

double meanOf(const std::vector<double>& values, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) {
        sum += values[i];
    }
    return sum / static_cast<double>(to - from);
}

void printOwnPlay(std::FILE* out, const std::vector<double>& lost, bool blocks) {
    if (lost.empty()) {
        return;
    }
    const double mean = meanOf(lost, 0, lost.size());
    const int level = levelClosestTo(mean);
    std::fprintf(out, "\nYour decisions against perfect play's\n"
                      "  (in games alone and against the computer, without the coach)\n");
    std::fprintf(out,
                 "  points lost a game   %7.2f over %zu game%s: closest to level %d of %d "
                 "(%.2f)\n",
                 mean, lost.size(), plural(static_cast<long long>(lost.size())), level,
                 PerfectLevel, levelPointsLost(level));
    const std::size_t shown = std::min(lost.size(), static_cast<std::size_t>(TrendGames));
    const double highest = *std::max_element(lost.end() - static_cast<long>(shown), lost.end());
    std::vector<double> heights;
    for (std::size_t i = lost.size() - shown; i < lost.size(); ++i) {
        heights.push_back(highest > 0 ? lost[i] / highest : 0.0);
    }
    std::fprintf(out, "  the last %zu game%s, oldest first, the highest %.2f (lower is better):\n",
                 shown, plural(static_cast<long long>(shown)), highest);
    drawChart(out, "", heights, 1, TrendRows, blocks);
    if (lost.size() >= 2 * CompareGames) {
        const std::size_t n = lost.size();
        std::fprintf(out, "  the last %d games: %.2f a game; the %d before them: %.2f\n",
                     CompareGames, meanOf(lost, n - CompareGames, n), CompareGames,
                     meanOf(lost, n - 2 * CompareGames, n - CompareGames));
    }
}

int gamesAtAllLevels(const std::array<LevelResults, PerfectLevel + 1>& results) {
    int games = 0;
    for (const LevelResults& r : results) {
        games += r.games;
    }
    return games;
}

// One table of 1P's results against the computer by level, under `heading`; none without a game.
void printLevelResults(std::FILE* out, const char* heading,
                       const std::array<LevelResults, PerfectLevel + 1>& results) {
    const int games = gamesAtAllLevels(results);
    if (games == 0) {
        return;
    }
    std::fprintf(out, "\n%s: %d game%s\n", heading, games, plural(games));
    std::fprintf(out, "  level   games   won   drawn   lost\n");
    for (int level = LowestLevel; level <= PerfectLevel; ++level) {
        const LevelResults& r = results[static_cast<std::size_t>(level)];
        if (r.games > 0) {
            std::fprintf(out, "  %5d   %5d  %4d   %5d  %5d\n", level, r.games, r.wins, r.draws,
                         r.losses);
        }
    }
}

// The games against the computer without the coach, and those with it apart, as the games alone.
void printComputer(std::FILE* out, const HistoryStats& stats) {
    printLevelResults(out, "Against the computer, without the coach", stats.computer);
    printLevelResults(out, "Against the computer with the coach", stats.computerCoached);
}

int readOrReport(History& history, std::FILE* err) {
    StorageError error{};
    if (!readHistory(history, error)) {
        std::fprintf(err, "jorvo-dice: the history cannot be read: %s: %s\n", error.path,
                     error.reason);
        return ExitFailed;
    }
    return ExitFinished;
}

} // namespace

HistoryStats summariseHistory(const History& history, const StrategyTable& table, int threads) {
    HistoryStats stats;
    stats.games = static_cast<int>(history.games.size());
    stats.skipped = history.skipped;
    std::vector<const GameRecord*> own;
    for (const GameRecord& record : history.games) {
        Sheets scores{};
        Sheets selected{};
        replayRecord(record, scores, selected);
        const int lead = record.totals[0] - record.totals[1];
        switch (record.mode) {
        case RecordMode::Single:
            addTotal(record.coach ? stats.coached : stats.alone, record.totals[0], scores[0]);
            break;
        case RecordMode::Multi:
            ++stats.twoPlayerGames;
            ++stats.twoPlayerResults[lead > 0 ? 0 : lead < 0 ? 1 : 2];
            break;
        case RecordMode::Computer: {
            ++stats.computerGames;
            auto& byLevel = record.coach ? stats.computerCoached : stats.computer;
            LevelResults& r = byLevel[static_cast<std::size_t>(record.level)];
            ++r.games;
            ++(lead > 0 ? r.wins : lead < 0 ? r.losses : r.draws);
            break;
        }
        }
        if (ownPlay(record)) {
            own.push_back(&record);
        }
    }
    // Every decision analysed again: the games are shared out between the threads.
    stats.lost.assign(own.size(), 0.0);
    const auto stride = static_cast<std::size_t>(std::max(threads, 1));
    const auto analyse = [&](std::size_t first) {
        for (std::size_t i = first; i < own.size(); i += stride) {
            stats.lost[i] = reviewRecord(*own[i], table)[0].lost;
        }
    };
    std::vector<std::thread> workers;
    for (std::size_t t = 1; t < stride; ++t) {
        workers.emplace_back(analyse, t);
    }
    analyse(0);
    for (std::thread& worker : workers) {
        worker.join();
    }
    return stats;
}

void printStatistics(std::FILE* out, const HistoryStats& stats, const SelfPlayStats& perfect,
                     bool blocks) {
    std::fprintf(out, "History: %d game%s", stats.games, plural(stats.games));
    if (stats.skipped > 0) {
        std::fprintf(out, " (%d line%s that could not be read skipped)", stats.skipped,
                     stats.skipped == 1 ? "" : "s");
    }
    std::fprintf(out, "\n");
    const int alone = stats.alone.games + stats.coached.games;
    std::fprintf(out, "  alone                  %6d", alone);
    if (stats.coached.games > 0) {
        std::fprintf(out, "   (%d with the coach, counted apart)", stats.coached.games);
    }
    std::fprintf(out, "\n  two players            %6d", stats.twoPlayerGames);
    if (stats.twoPlayerGames > 0) {
        std::fprintf(out, "   (1P won %d, 2P won %d, drawn %d)", stats.twoPlayerResults[0],
                     stats.twoPlayerResults[1], stats.twoPlayerResults[2]);
    }
    std::fprintf(out, "\n  against the computer   %6d", stats.computerGames);
    const int computerCoached = gamesAtAllLevels(stats.computerCoached);
    if (computerCoached > 0) {
        std::fprintf(out, "   (%d with the coach, counted apart)", computerCoached);
    }
    std::fprintf(out, "\n");
    if (stats.alone.games > 0) {
        printTotals(out, "Games alone, without the coach", stats.alone);
        drawTotalsCharts(out, stats.alone, perfect, blocks);
    }
    if (stats.coached.games > 0) {
        printTotals(out, "Games alone with the coach (not ranked)", stats.coached);
    }
    printOwnPlay(out, stats.lost, blocks);
    printComputer(out, stats);
}

int runStatistics(int threads, std::FILE* out, std::FILE* err) {
    History history;
    if (readOrReport(history, err) != ExitFinished) {
        return ExitFailed;
    }
    if (history.games.empty()) {
        char path[PathBytes] = "";
        historyFilePath(path, sizeof path);
        std::fprintf(out, "No game in the history yet (%s)", path);
        if (history.skipped > 0) {
            std::fprintf(out, "; %d line%s could not be read", history.skipped,
                         history.skipped == 1 ? "" : "s");
        }
        std::fprintf(out, ".\n");
        return ExitFinished;
    }
    StrategyTable table;
    buildStrategyTable(table, threads);
    const HistoryStats stats = summariseHistory(history, table, threads);
    const SelfPlayStats perfect = playSelfGames(table, PerfectGames, PerfectSeed, threads);
    printStatistics(out, stats, perfect, standardOutputTakesUtf8());
    return ExitFinished;
}

int runReview(long long back, int threads, std::FILE* out, std::FILE* err) {
    History history;
    if (readOrReport(history, err) != ExitFinished) {
        return ExitFailed;
    }
    const auto games = static_cast<long long>(history.games.size());
    if (back > games) {
        std::fprintf(err, "jorvo-dice: --review %lld: the history holds %lld game%s\n", back, games,
                     games == 1 ? "" : "s");
        return ExitFailed;
    }
    const GameRecord& record = history.games[static_cast<std::size_t>(games - back)];
    StrategyTable table;
    buildStrategyTable(table, threads);
    printReview(out, reviewRecord(record, table), record.totals);
    return ExitFinished;
}
