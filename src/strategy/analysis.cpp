// The value of every legal action in a position, for the whole game or for the last turn to win.
#include "strategy/strategy.h"
#include "strategy/turn_solver.h"

#include <bit>
#include <memory>

namespace {

// The dice set of five dice showing faces 1 to 6, or -1.
int diceSetOf(const Dice& dice) {
    // Counts each face and returns -1 at the first die outside 1 to FaceCount, so keepIndex only
    // ever sees five dice in range; the index it gives is shifted down by FirstDiceSet.
    FaceCounts counts{};
    for (int face : dice) {
        if (face < 1 || face > FaceCount) {
            return -1;
        }
        ++counts[face - 1];
    }
    return keepIndex(counts) - FirstDiceSet;
}

// best is -1 here, so a caller must check valid before indexing actions, as gameValue and
// heldAction do.
Analysis invalid() {
    Analysis a{};
    a.valid = false;
    a.best = -1;
    return a;
}

// Lists the actions of a solved turn; `base` is added to every value (the sheet's points when
// the values are points to come).
Analysis listActions(const TurnTables& t, const SolvedTurn& solved, const Position& position,
                     double base, double sheetPoints) {
    Analysis a{};
    a.valid = true;
    a.sheetPoints = sheetPoints;
    // At the start of a turn the dice are not read, and the only action is rolling all five (hold
    // all zero), which is then also the best.
    if (position.remainRoll == RollsPerTurn) {
        a.actions[0] = Action{ActionRoll, -1, FaceCounts{}, base + turnStartValue(t, solved)};
        a.actionCount = 1;
        a.best = 0;
        return a;
    }
    // A die outside 1 to FaceCount makes the whole analysis invalid, even though the roll count
    // has already passed validRolls.
    const int d = diceSetOf(position.dice);
    if (d < 0) {
        return invalid();
    }
    int n = 0;
    // Records come first, one for each category whose bit in the solved mask is clear, in category
    // order, which fixes the order the Analysis type documents.
    for (int c = 0; c < CategoryCount; ++c) {
        if ((solved.mask >> c & 1) == 0) {
            a.actions[n++] =
                Action{ActionRecord, c, FaceCounts{}, base + recordValue(t, solved, d, c)};
        }
    }
    // Roll actions exist only with rolls left: keep1 holds their values with one roll left, keep2
    // with two; the keeps offered are the sub-keeps of dice set d, in the tables' order.
    if (position.remainRoll > 0) {
        const auto& keeps = position.remainRoll == 1 ? solved.keep1 : solved.keep2;
        for (int i = 0; i < t.subKeepCount[d]; ++i) {
            const int k = t.subKeeps[d][i];
            a.actions[n++] = Action{ActionRoll, -1, t.counts[k], base + keeps[k]};
        }
    }
    a.actionCount = n;
    // The best index comes from the solved turn rather than from scanning the values listed above.
    a.best = bestActionIndex(t, solved, d, position.remainRoll);
    return a;
}

bool validRolls(const Position& position) {
    return position.remainRoll >= 0 && position.remainRoll <= RollsPerTurn;
}

} // namespace

Analysis analysePosition(const StrategyTable& table, const Position& position) {
    Analysis analysis;
    analyseTurnPositions(table, &position, 1, &analysis);
    return analysis;
}

void analyseTurnPositions(const StrategyTable& table, const Position* positions, int count,
                          Analysis* analyses) {
    // With no positions nothing is written to analyses, and positions[0] is never read.
    if (count <= 0) {
        return;
    }
    const TurnTables& t = turnTables();
    SheetState state;
    const Position& first = positions[0];
    // The turn is solved only if the first sheet reads, has a category still open (mask not all
    // ones) and the table has values; otherwise every position gets invalid().
    const bool playable = readSheet(t, first.scores, first.selected, state) &&
                          state.mask != MaskCount - 1 && !table.values.empty();
    std::unique_ptr<SolvedTurn> solved;
    if (playable) {
        solved = std::make_unique<SolvedTurn>(); // kept off the caller's stack
        solveTurn(t, table, state, *solved);
    }
    for (int i = 0; i < count; ++i) {
        const Position& position = positions[i];
        // The turn was solved for the first position's sheet only, so a position on any other
        // sheet is marked invalid rather than analysed with the wrong values.
        const bool sameSheet =
            position.scores == first.scores && position.selected == first.selected;
        analyses[i] = playable && sameSheet && validRolls(position)
                          ? listActions(t, *solved, position, state.sheetPoints, state.sheetPoints)
                          : invalid();
    }
}

double gameValue(const StrategyTable& table) {
    Position start{};
    // These dice are never read, because listActions returns at the turn start before it decodes
    // them.
    start.dice = Dice{1, 2, 3, 4, 5};
    start.remainRoll = RollsPerTurn;
    const Analysis a = analysePosition(table, start);
    // An empty table or an unplayable sheet gives 0 rather than an action value.
    return a.valid ? a.actions[a.best].value : 0.0;
}

Analysis analyseLastTurnToWin(const Position& position, int opponentTotal) {
    const TurnTables& t = turnTables();
    SheetState state;
    if (!validRolls(position) || !readSheet(t, position.scores, position.selected, state) ||
        std::popcount(static_cast<unsigned>(state.mask)) != CategoryCount - 1) {
        return invalid();
    }
    const auto solved = std::make_unique<SolvedTurn>();
    solveLastTurnToWin(t, state, opponentTotal, *solved);
    // The base is 0 because these values are chances to win, not points; the sheet's points are
    // still reported.
    return listActions(t, *solved, position, 0.0, state.sheetPoints);
}

FaceCounts heldCounts(const Dice& dice, const Dice& fix) {
    FaceCounts counts{};
    for (int i = 0; i < DiceCount; ++i) {
        // A die outside 1 to FaceCount is skipped even when fix marks it, so it never reaches a
        // count.
        if (fix[i] != 0 && dice[i] >= 1 && dice[i] <= FaceCount) {
            ++counts[dice[i] - 1];
        }
    }
    return counts;
}

bool fixForHold(const Dice& dice, const FaceCounts& hold, Dice& fix) {
    FaceCounts left = hold;
    // fix is cleared first, so the dice not chosen for hold are marked as rolled.
    fix = Dice{};
    for (int i = 0; i < DiceCount; ++i) {
        // Each face takes the earliest dice that show it: dice 6,6,3,2,1 holding one six give fix
        // 1,0,0,0,0.
        if (dice[i] >= 1 && dice[i] <= FaceCount && left[dice[i] - 1] > 0) {
            --left[dice[i] - 1];
            fix[i] = 1;
        }
    }
    // True only if every die asked for was found; on false, fix still marks the dice that were
    // matched.
    return left == FaceCounts{};
}

int heldAction(const Analysis& analysis, const Dice& dice, const Dice& fix) {
    if (!analysis.valid) {
        return -1;
    }
    // The first roll action holding the same counts is chosen; with no rolls left there is none,
    // so -1; with nothing marked, the hold is all zero and matches the roll of all five.
    const FaceCounts hold = heldCounts(dice, fix);
    for (int i = 0; i < analysis.actionCount; ++i) {
        const Action& a = analysis.actions[i];
        if (a.kind == ActionRoll && a.hold == hold) {
            return i;
        }
    }
    return -1;
}
