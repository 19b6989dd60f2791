// The in-memory backend: follows the console's rules exactly, on a grid the tests can read.
#include "console/console.h"
#include "console/memory_console.h"
#include "console/surface.h"
#include "text/text.h"

#include <algorithm>
#include <array>
#include <climits>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// A cell's text is appended straight to the strings that cells and screen build, so a wide
// character's empty right half adds nothing and each character appears once.
struct Cell {
    char text[5] = " "; // one UTF-8 character, or empty for the right half of a wide one
};

// All the backend's state, replaced whole by reset; maxX and maxY start at -1 so that drewOutside
// reports nothing until a character is put.
struct Grid {
    std::array<std::array<Cell, memory::Width>, memory::Height> cells{};
    int maxX = -1;
    int maxY = -1;
    int clears = 0;
    bool cursorHidden = false;
    bool keepScreens = false;
    std::string title;
    std::deque<int> keys;
    int keysThrownAway = 0;
    std::vector<int> delays;
    std::vector<std::string> screensAtDelays;
    // Called by delay with its milliseconds, so a test can type keys while the program waits.
    std::function<void(int)> typist;
};

Grid grid;

// In the key queue: the keys after it are typed only later (see memory::pushPause).
constexpr int PauseMark = INT_MIN;

void blankCell(int x, int y) {
    Cell& cell = grid.cells[y][x];
    cell.text[0] = ' ';
    cell.text[1] = '\0';
}

// A wide character overwritten in either half leaves a blank in the other half.
void breakWideAt(int x, int y) {
    auto& line = grid.cells[y];
    // An empty cell is the right half of a wide character, so its left half at x - 1 is blanked;
    // an empty cell at x + 1 is the right half of a wide character starting at x, and is blanked
    // too.
    if (line[x].text[0] == '\0' && x > 0) {
        blankCell(x - 1, y);
    }
    if (x + 1 < memory::Width && line[x + 1].text[0] == '\0') {
        blankCell(x + 1, y);
    }
}

void putCharacter(int x, int y, const char* bytes, int length, int width) {
    breakWideAt(x, y);
    // A wide character also covers x + 1, so whatever stood there is broken first.
    if (width == 2) {
        breakWideAt(x + 1, y);
    }
    Cell& cell = grid.cells[y][x];
    // A UTF-8 character is at most four bytes, which the cell holds with its terminating zero.
    const int size = length < static_cast<int>(sizeof cell.text) ? length : 0;
    for (int i = 0; i < size; ++i) {
        cell.text[i] = bytes[i];
    }
    cell.text[size] = '\0';
    if (width == 2) {
        grid.cells[y][x + 1].text[0] = '\0';
    }
    // The rightmost column touched: a wide character at x = 10 makes maxX 11.
    if (x + width - 1 > grid.maxX) {
        grid.maxX = x + width - 1;
    }
    if (y > grid.maxY) {
        grid.maxY = y;
    }
}

} // namespace

// ---- the surface --------------------------------------------------------------------------------

SurfaceSize surfaceSize() {
    return {memory::Width, memory::Height};
}

void surfaceClear() {
    for (int y = 0; y < memory::Height; ++y) {
        for (int x = 0; x < memory::Width; ++x) {
            blankCell(x, y);
        }
    }
    ++grid.clears;
}

void surfacePut(int x, int y, const char* text, std::size_t size) {
    for (const Utf8Char c : Utf8Text{text, size}) {
        const int width = displayWidth(c.codePoint);
        // Zero-width characters and any that would cross the right edge are dropped without moving
        // x; with a Width of 80, a wide character at x = 79 is skipped, and a narrow one after it
        // still lands at 79.
        if (width > 0 && x + width <= memory::Width) {
            putCharacter(x, y, c.bytes, c.size, width);
            x += width;
        }
    }
}

// ---- the console interface ----------------------------------------------------------------------

bool openConsole(char*, std::size_t) {
    clearScreen();
    return true;
}

void closeConsole() {}
void leaveIfHungUp() {}
const char* textForTerminal(const char* utf8, char*, std::size_t) {
    return utf8;
}
bool standardOutputTakesUtf8() {
    return true;
}
void setupInput() {}
void setTitle(const char* title) {
    grid.title = title;
}
void hideCursor() {
    grid.cursorHidden = true;
}

// A pause passes once the program looks for a key with nothing typed before it.
void passPause() {
    if (!grid.keys.empty() && grid.keys.front() == PauseMark) {
        grid.keys.pop_front();
    }
}

bool keyHit() {
    // Only one pause mark is passed per look, so two marks in a row take two looks.
    passPause();
    return !grid.keys.empty();
}
bool waitForKey() {
    // Never blocks: with nothing queued it answers false at once, which getKey turns into KeyEnd.
    return keyHit();
}

int getKey() {
    if (!keyHit()) {
        return KeyEnd;
    }
    const int key = grid.keys.front();
    grid.keys.pop_front();
    return key;
}

void flushInput() {
    // Only the keys before the first pause go, since those after it are typed later; each one is
    // counted for keysThrownAway.
    while (!grid.keys.empty() && grid.keys.front() != PauseMark) {
        grid.keys.pop_front();
        ++grid.keysThrownAway;
    }
}

bool waitUntilShown() {
    return true;
}

void delay(int milliseconds) {
    grid.delays.push_back(milliseconds);
    // The screen is kept before the typist runs, so it shows what was drawn before the wait.
    if (grid.keepScreens) {
        grid.screensAtDelays.push_back(memory::screen());
    }
    if (grid.typist) {
        // A copy: the typist may set another one.
        const std::function<void(int)> typist = grid.typist;
        typist(milliseconds);
    }
}

// ---- what the tests read back -------------------------------------------------------------------

namespace memory {

void reset() {
    grid = Grid{};
    clearScreen();
    // Zeroed after clearScreen so that a test counts only the clears made after the reset.
    grid.clears = 0;
}

void pushKeys(std::initializer_list<int> keys) {
    for (int key : keys) {
        grid.keys.push_back(key);
    }
}

void pushKey(int key) {
    grid.keys.push_back(key);
}

void pushText(const char* utf8) {
    for (const Utf8Char c : Utf8Text{utf8, std::char_traits<char>::length(utf8)}) {
        const char32_t code = c.codePoint;
        // ASCII goes as its own code and any other code point as KeyText plus it, e.g. U+00E9
        // becomes KeyText + 233.
        grid.keys.push_back(code < 0x80 ? static_cast<int>(code)
                                        : KeyText + static_cast<int>(code));
    }
}

void pushPause() {
    grid.keys.push_back(PauseMark);
}

void typeKeys(std::initializer_list<int> keys) {
    // Inserted before the first pause mark, or at the end when there is none, so these keys count
    // as typed already.
    const auto pause = std::find(grid.keys.begin(), grid.keys.end(), PauseMark);
    grid.keys.insert(pause, keys.begin(), keys.end());
}

void onEachDelay(std::function<void(int)> typist) {
    grid.typist = std::move(typist);
}

std::size_t keysLeft() {
    // Pause marks are not keys and are left out of the count.
    return static_cast<std::size_t>(std::count_if(grid.keys.begin(), grid.keys.end(),
                                                  [](int key) { return key != PauseMark; }));
}

int keysThrownAway() {
    return grid.keysThrownAway;
}

std::string cells(int x, int y, int columns) {
    std::string text;
    // Stops at the right edge, so columns past Width add nothing.
    for (int i = x; i < x + columns && i < Width; ++i) {
        text += grid.cells[y][i].text;
    }
    return text;
}

std::string row(int y) {
    std::string text = cells(0, y, Width);
    // An all-blank row gives an empty string: find_last_not_of returns npos, and npos + 1 wraps to
    // 0.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string screen() {
    std::string text;
    for (int y = 0; y < Height; ++y) {
        text += cells(0, y, Width);
        text += '\n';
    }
    return text;
}

int cursorX() {
    return cursorColumn();
}
int cursorY() {
    return cursorRow();
}
bool cursorHidden() {
    return grid.cursorHidden;
}
const std::string& title() {
    return grid.title;
}
const std::vector<int>& delays() {
    return grid.delays;
}
void keepScreensAtDelays() {
    grid.keepScreens = true;
}
const std::vector<std::string>& screensAtDelays() {
    return grid.screensAtDelays;
}
bool drewOutside(int width, int height) {
    // True when any character reached column `width` or row `height` or beyond them.
    return grid.maxX >= width || grid.maxY >= height;
}
int clears() {
    return grid.clears;
}

} // namespace memory
