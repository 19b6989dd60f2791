/*
 * Scores five dice in every category and adds up the score sheets. evaluateCategories counts the
 * faces once, and the private tests for four of a kind, full house, runs and jorvo all read those
 * counts. commitCategory copies one candidate score onto a sheet. computeTotals sums the sheets
 * and adds the upper bonus, and resultText compares the two totals.
 */
#include "rules/rules.h"

namespace {

// Indexed by Category value, so this order must match the enum's.
constexpr const char* CategoryKeys[CategoryCount] = {
    "aces",   "deuces",   "threes",    "fours",     "fives",     "sixes",
    "choice", "4ofakind", "fullhouse", "sstraight", "lstraight", "jorvo",
};

constexpr int SmallStraightPoints = 15;
constexpr int LargeStraightPoints = 30;
constexpr int JorvoPoints = 50;

// The face must lie in 1..FaceCount; it is not checked here.
int count(const Evaluation& e, int face) {
    return e.eyesCount[face - 1];
}

bool facesPresent(const Evaluation& e, int first, int last) {
    for (int face = first; face <= last; ++face) {
        if (count(e, face) == 0) {
            return false;
        }
    }
    return true;
}

bool hasFourOfAKind(const Evaluation& e) {
    for (int face = 1; face <= FaceCount; ++face) {
        if (count(e, face) >= 4) {
            return true;
        }
    }
    return false;
}

// Counts of 2, 3 and 5 add up to exactly 5 only for three-and-two or five of a kind; two pairs
// reach 4 and stop there.
bool hasFullHouse(const Evaluation& e) {
    int accumulated = 0;
    for (int face = 1; face <= FaceCount; ++face) {
        const int n = count(e, face);
        if (n == 2 || n == 3 || n == 5) {
            accumulated += n;
        }
        if (accumulated == 5) {
            return true;
        }
    }
    return false;
}

// The loop ends where the window's last face would pass FaceCount. With length 4, the run 2-3-4-5
// is found at start 2.
bool hasRun(const Evaluation& e, int length) {
    for (int start = 1; start + length - 1 <= FaceCount; ++start) {
        if (facesPresent(e, start, start + length - 1)) {
            return true;
        }
    }
    return false;
}

bool hasJorvo(const Evaluation& e) {
    for (int face = 1; face <= FaceCount; ++face) {
        if (count(e, face) == 5) {
            return true;
        }
    }
    return false;
}

} // namespace

Evaluation evaluateCategories(const Dice& eyes) {
    Evaluation e{};
    for (int face : eyes) {
        // A face outside 1..FaceCount is neither counted nor summed.
        if (face >= 1 && face <= FaceCount) {
            ++e.eyesCount[face - 1];
            e.sum += face;
        }
    }
    for (int c = Aces; c <= Sixes; ++c) {
        // The face of category c is c + 1. Two threes give Threes (c = 2) 3 * 2 = 6.
        e.scores[c] = (c + 1) * e.eyesCount[c];
    }
    e.scores[Choice] = e.sum;
    // Scores the sum of all five dice, not just the four: 4,4,4,4,2 gives 18.
    e.scores[FourOfAKind] = hasFourOfAKind(e) ? e.sum : 0;
    e.scores[FullHouse] = hasFullHouse(e) ? e.sum : 0;
    e.scores[SmallStraight] = hasRun(e, 4) ? SmallStraightPoints : 0;
    e.scores[LargeStraight] = hasRun(e, 5) ? LargeStraightPoints : 0;
    e.scores[Jorvo] = hasJorvo(e) ? JorvoPoints : 0;
    return e;
}

bool commitCategory(Sheet& playerScore, Sheet& playerSelected, int c, const Sheet& scores) {
    // Any nonzero flag counts as recorded. The sheet is then left alone, and false is returned.
    if (playerSelected[c] != 0) {
        return false;
    }
    playerSelected[c] = 1;
    playerScore[c] = scores[c];
    return true;
}

bool bonusGranted(int subtotal) {
    return subtotal >= BonusThreshold;
}

Totals computeTotals(const Sheets& playersScore) {
    Totals t{};
    for (int p = 0; p < PlayerCount; ++p) {
        for (int c = 0; c < CategoryCount; ++c) {
            if (c < UpperCount) {
                t.subtotal[p] += playersScore[p][c];
            }
            t.total[p] += playersScore[p][c];
        }
        // A subtotal of 63 earns the 35 points; 62 earns none.
        if (bonusGranted(t.subtotal[p])) {
            t.total[p] += BonusPoints;
        }
    }
    return t;
}

const char* resultText(const Totals& totals) {
    if (totals.total[0] > totals.total[1]) {
        return "1P WIN!\n";
    }
    if (totals.total[0] < totals.total[1]) {
        return "2P WIN!\n";
    }
    return "DRAW...\n";
}

const char* categoryKey(int c) {
    // An index outside the categories gives "" instead of reading past the table.
    return c >= 0 && c < CategoryCount ? CategoryKeys[c] : "";
}
