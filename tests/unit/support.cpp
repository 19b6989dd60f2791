/*
 * Supplies the unit tests with scripted key input for the in-memory console, hand-built game
 * records, a per-test data folder for the ranking file, and an expected screen to compare against
 * the console. pushScript turns script letters into queued keys, and pushTwelveRecords builds on
 * it. useFreshDataFolder stores the folder that rankingFilePath later reads, so it must run first.
 * ExpectedScreen keeps one string per cell so that wide characters line up with the console's
 * rows.
 */
#include "support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#if defined(_WIN32)
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

// Arrows queue two keys, KeyExtended and then the arrow code. Any other character, lowercase
// included, is pushed as its byte value, so 'e' is not Enter.
void pushScript(const char* script) {
    for (const char* p = script; *p != '\0'; ++p) {
        switch (*p) {
        case 'U':
            memory::pushKeys({KeyExtended, KeyUp});
            break;
        case 'D':
            memory::pushKeys({KeyExtended, KeyDown});
            break;
        case 'L':
            memory::pushKeys({KeyExtended, KeyLeft});
            break;
        case 'R':
            memory::pushKeys({KeyExtended, KeyRight});
            break;
        case 'E':
            memory::pushKey(KeyEnter);
            break;
        case 'S':
            memory::pushKey(KeySpace);
            break;
        default:
            memory::pushKey(static_cast<unsigned char>(*p));
            break;
        }
    }
}

const StrategyTable& engineTable() {
    // The lambda runs only on the first call, and every later call returns this same table.
    static const StrategyTable built = [] {
        StrategyTable t;
        buildStrategyTable(t, 2);
        return t;
    }();
    return built;
}

GameRecord craftedRecord(RecordMode mode, const std::function<Dice(int)>& facesOf, int level) {
    GameRecord record = beginRecord(mode, false, level, false, 0);
    Sheets scores{};
    Sheets selected{};
    for (int c = 0; c < CategoryCount; ++c) {
        const Dice faces = facesOf(c);
        const Evaluation e = evaluateCategories(faces);
        // Every player records the same faces and score for category c, so all sheets end up
        // equal.
        for (int p = 0; p < record.players; ++p) {
            noteRoll(record, p, Dice{}, faces);
            noteCategory(record, c, e.scores[c]);
            commitCategory(scores[p], selected[p], c, e.scores);
        }
    }
    // Totals are taken from the sheets filled by commitCategory, after all categories are
    // recorded.
    record.totals = computeTotals(scores).total;
    std::snprintf(record.result, sizeof record.result, "below the ten");
    formatUtcTime(1767225600, record.time); // 2026-01-01T00:00:00Z
    return record;
}

GameRecord craftedRecord(RecordMode mode, const Dice& faces, int level) {
    return craftedRecord(
        mode, [&faces](int) { return faces; }, level);
}

void pushTwelveRecords() {
    for (int c = 0; c < 12; ++c) {
        pushScript("ER");
        // Turn c queues one more Down than turn c-1; for example, c=3 gives E R D D D E.
        for (int i = 0; i < c; ++i) {
            pushScript("D");
        }
        pushScript("E");
    }
}

namespace {
std::string dataFolder;
int folderCount = 0;

void setEnvironment(const char* name, const std::string& value) {
#if defined(_WIN32)
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}
} // namespace

std::string useFreshDataFolder() {
    namespace fs = std::filesystem;
    // The process id and a per-process counter keep the folders distinct: the second call in
    // process 42 gives jorvo-test-42-2. remove_all clears whatever an earlier run left there.
    const fs::path folder = fs::temp_directory_path() / ("jorvo-test-" + std::to_string(getpid()) +
                                                         "-" + std::to_string(++folderCount));
    fs::remove_all(folder);
    fs::create_directories(folder);
    dataFolder = folder.string();
#if defined(_WIN32)
    setEnvironment("JORVO_DATA_HOME", dataFolder);
#else
    setEnvironment("XDG_DATA_HOME", dataFolder);
#endif
    return dataFolder;
}

std::string rankingFilePath() {
    return (std::filesystem::path(dataFolder) / "JorvoDice" / "Ranking.txt").string();
}

std::string readFile(const std::string& path) {
    // If the file is missing, nothing is copied and an empty string is returned.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void writeFile(const std::string& path, const std::string& content) {
    // Parent folders are created first, so writing into a fresh data folder does not fail.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << content;
}

#include "text/text.h"

#include <gtest/gtest.h>

ExpectedScreen::ExpectedScreen()
    : cells_(memory::Height, std::vector<std::string>(memory::Width, " ")) {}

ExpectedScreen& ExpectedScreen::put(int x, int y, const std::string& text) {
    const char* s = text.c_str();
    std::size_t size = text.size();
    while (size > 0) {
        char32_t c = 0;
        const int used = decodeUtf8(s, size, &c);
        const int width = displayWidth(c);
        // A width-2 character also sets the next cell to an empty string, so joined rows gain no
        // extra space. A wide character at x=5 fills cells 5 and 6, and the next character goes to
        // cell 7.
        cells_[y][x] = std::string(s, static_cast<std::size_t>(used));
        if (width == 2) {
            cells_[y][x + 1] = "";
        }
        x += width;
        s += used;
        size -= static_cast<std::size_t>(used);
    }
    return *this;
}

std::string ExpectedScreen::row(int y) const {
    std::string text;
    for (const std::string& cell : cells_[y]) {
        text += cell;
    }
    // Trailing spaces are trimmed. On an all-space row, npos+1 wraps to 0 and the whole row is
    // erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

void expectScreen(const ExpectedScreen& expected) {
    for (int y = 0; y < memory::Height; ++y) {
        EXPECT_EQ(memory::row(y), expected.row(y)) << "row " << y;
    }
}
