#include "play/review.h"

#include "play/advice.h"

#include <cmath>

namespace {

// Decisions that cost less than this are optimal ones whose value differs only by rounding.
constexpr double Negligible = 1e-6;

void noteDecision(PlayerReview& review, const Decision& decision) {
    ++review.decisions;
    review.lost += decision.cost;
    if (decision.cost < Negligible) {
        return;
    }
    int at = review.costliestCount;
    while (at > 0 && review.costliest[at - 1].cost < decision.cost) {
        --at;
    }
    if (at >= CostliestShown) {
        return;
    }
    for (int i = CostliestShown - 1; i > at; --i) {
        review.costliest[i] = review.costliest[i - 1];
    }
    review.costliest[at] = decision;
    if (review.costliestCount < CostliestShown) {
        ++review.costliestCount;
    }
}

int recordAction(const Analysis& advice, int category) {
    for (int i = 0; i < advice.actionCount; ++i) {
        if (advice.actions[i].kind == ActionRecord && advice.actions[i].category == category) {
            return i;
        }
    }
    return -1;
}

double bestValue(const Analysis& analysis) {
    return analysis.actions[analysis.best].value;
}

void printDecision(std::FILE* out, const Decision& d) {
    char done[40];
    char best[40];
    describeAction(d.done, done, sizeof done);
    describeAction(d.best, best, sizeof best);
    std::fprintf(out, "    turn %2d, roll %d: %s; best was to %s (cost %.2f)\n", d.turn, d.roll,
                 done, best, d.cost);
}

// One turn of a reviewed player, whose sheet before it is `scores` and `selected`: after each roll
// the position is analysed; its best value less what the choice before the roll was worth is the
// luck of that roll, and the choice made after it (the dice held for the next roll, or the
// category recorded) is a decision, costing what it loses against the best.
void reviewTurn(PlayerReview& review, const StrategyTable& table, const TurnRecord& turn,
                int gameTurn, const Sheet& scores, const Sheet& selected) {
    // The turn's start, then the position after each roll, analysed together.
    std::array<Position, RollsPerTurn + 1> positions;
    positions[0] = Position{scores, selected, diceAfterRoll(turn, 0), RollsPerTurn};
    for (int k = 0; k < turn.rolls; ++k) {
        positions[k + 1] = Position{scores, selected, diceAfterRoll(turn, k), RollsPerTurn - 1 - k};
    }
    std::array<Analysis, RollsPerTurn + 1> analyses;
    analyseTurnPositions(table, positions.data(), turn.rolls + 1, analyses.data());
    if (!analyses[0].valid) {
        return;
    }
    // What the choice that led to this roll was worth; none when it was not one of the actions.
    bool chosenKnown = true;
    double chosenValue = bestValue(analyses[0]); // the first roll rolls all five: no choice
    for (int k = 0; k < turn.rolls; ++k) {
        const Analysis& rolled = analyses[k + 1];
        if (!rolled.valid) {
            return;
        }
        if (chosenKnown) {
            review.luck += bestValue(rolled) - chosenValue;
        }
        const int chosen = k + 1 < turn.rolls
                               ? heldAction(rolled, positions[k + 1].dice, heldForRoll(turn, k + 1))
                               : recordAction(rolled, turn.category);
        chosenKnown = chosen >= 0;
        if (!chosenKnown) {
            continue;
        }
        const Action& best = rolled.actions[rolled.best];
        const Action& done = rolled.actions[chosen];
        chosenValue = done.value;
        noteDecision(review, Decision{gameTurn, k + 1, done, best, best.value - done.value});
    }
}

} // namespace

GameReview reviewRecord(const GameRecord& record, const StrategyTable& table) {
    GameReview review{};
    const double expected = gameValue(table);
    for (int p = 0; p < record.players; ++p) {
        review[p].reviewed = p == 0 || record.mode != RecordMode::Computer;
        review[p].expected = expected;
    }
    Sheets scores{};
    Sheets selected{};
    for (int t = 0; t < record.turnCount; ++t) {
        const TurnRecord& turn = record.turns[t];
        const int p = turn.player;
        PlayerReview& r = review[p];
        if (r.reviewed) {
            reviewTurn(r, table, turn, t / record.players + 1, scores[p], selected[p]);
        }
        const Evaluation evaluation = evaluateCategories(diceAfterRoll(turn, turn.rolls - 1));
        commitCategory(scores[p], selected[p], turn.category, evaluation.scores);
    }
    return review;
}

void printReview(std::FILE* out, const GameReview& review,
                 const std::array<int, PlayerCount>& totals) {
    for (int p = 0; p < PlayerCount; ++p) {
        const PlayerReview& r = review[p];
        if (!r.reviewed) {
            continue;
        }
        std::fprintf(out, "Review of %dP's game\n", p + 1);
        std::fprintf(out, "  final total                 %3d\n", totals[p]);
        std::fprintf(out, "  optimal play expects        %7.2f\n", r.expected);
        std::fprintf(out, "  expected points lost        %7.2f  in %d decisions\n", r.lost,
                     r.decisions);
        std::fprintf(out, "  luck of the dice            %+7.2f\n", r.luck);
        // The levels differ by the points their decisions lose a game, so the player's are
        // matched with theirs.
        const int level = levelClosestTo(r.lost);
        std::fprintf(
            out, "  closest level of play       level %d of %d (its decisions lose %.2f a game)\n",
            level, PerfectLevel, levelPointsLost(level));
        if (r.costliestCount == 0) {
            std::fprintf(out, "  Every decision was the best one.\n");
        } else {
            std::fprintf(out, "  The costliest decisions:\n");
            for (int i = 0; i < r.costliestCount; ++i) {
                printDecision(out, r.costliest[i]);
            }
        }
    }
}
