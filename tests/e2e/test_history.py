"""The history of games from the outside: games of every mode played in tmux are found in the
history as they were played, with the totals the screen showed, and --stats and --review read them
back; a line cut short by hand is skipped and the rest kept; the statistics are drawn in ASCII
where the charset has no block characters.
"""

import json
import os
import re
import subprocess
import tempfile
import time
import unittest

import rules
from terminal import Terminal, game_binary, have_tmux
from test_games import PROMPT, SINGLE_PLAN, VALUE_X, GamePlayer

CATEGORY_KEYS = ("aces", "deuces", "threes", "fours", "fives", "sixes", "choice", "4ofakind",
                 "fullhouse", "sstraight", "lstraight", "jorvo")
CATEGORY_ROWS = (5, 6, 7, 8, 9, 10, 17, 19, 20, 21, 22, 23)
TIME = re.compile(r"^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z$")


class RecordingPlayer(GamePlayer):
    """A GamePlayer that also writes down each turn as the history should hold it: the dice after
    each roll, which dice were held for the rolls after the first, the category and its score."""

    def __init__(self, term, players):
        super().__init__(term, players)
        self.turns = []
        self.current = None

    def roll(self, key="Enter"):
        held = "".join("1" if h else "0" for h in self.held)
        player = self.player
        super().roll(key)
        if self.current is None:
            self.current = {"player": player + 1, "rolls": [], "held": []}
        else:
            self.current["held"].append(held)
        self.current["rolls"].append("".join(str(d) for d in self.dice))

    def record(self, category, overshoot=0, key="Enter"):
        score = rules.scores(self.dice)[category]
        super().record(category, overshoot, key)
        self.current.update(category=CATEGORY_KEYS[category], score=score)
        self.turns.append(self.current)
        self.current = None


def run(data_home, *args, lang="C.UTF-8"):
    env = {**os.environ, "XDG_DATA_HOME": data_home, "LANG": lang}
    env.pop("LC_ALL", None)
    return subprocess.run([game_binary(), *args], capture_output=True, env=env, timeout=300,
                          check=False)


def history_of(data_home):
    with open(os.path.join(data_home, "JorvoDice", "History.jsonl"), encoding="utf-8") as f:
        return [json.loads(line) for line in f]


def reviewed_totals(text):
    """The final total of each review in `text`, by player."""
    return {int(p): int(t) for p, t in
            re.findall(r"^Review of ([12])P's game\n  final total +([0-9]+)$", text, re.M)}


def start(term, mode, args=()):
    term.start(args=list(args))
    term.wait_text(42, 18, "-> SINGLE")
    if mode == "multi":
        term.keys("Right")
        term.wait_text(54, 18, "-> MULTI")
    term.keys("Enter")


def game_line(data_home, count):
    """The last line of the history, once it holds `count` lines."""
    games = history_of(data_home)
    assert len(games) == count, games
    return games[-1]


def simple_line(face, name="Ann"):
    """A game written by this test, as another program would write one: each turn one roll of five
    `face`s, the categories in order."""
    turns, sheet = [], {}
    for c in range(12):
        score = rules.scores([face] * 5)[c]
        sheet[c] = score
        turns.append({"player": 1, "rolls": [str(face) * 5], "held": [],
                      "category": CATEGORY_KEYS[c], "score": score})
    record = {"time": "2026-01-01T00:00:00Z", "mode": "single", "coach": False,
              "players": [{"name": name, "total": rules.totals(sheet)[1]}],
              "result": "below the ten", "turns": turns}
    return json.dumps(record), rules.totals(sheet)[1]


@unittest.skipUnless(have_tmux(), "needs tmux")
class PlayedGames(unittest.TestCase):
    def test_games_of_every_mode_are_in_the_history_as_played(self):
        with tempfile.TemporaryDirectory(prefix="jorvo-history-") as home:
            self.play_every_mode(home)

    def play_every_mode(self, home):
        with Terminal(110, 30, data_home=home) as term:
            began = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime())

            # Alone, with a name: every roll and hold of a plan that uses them all.
            start(term, "single")
            player = RecordingPlayer(term, 1)
            player.wait_model("the first single-player frame")
            for plan in SINGLE_PLAN:
                player.play_turn(*plan)
            total = player.totals(0)[1]
            term.wait_text(19, 25, PROMPT)
            term.type("Ann")
            term.keys("Enter")
            term.wait_text(23, 27, "PRESS ENTER TO EXIT")
            self.assertEqual(int(term.screen().text(VALUE_X[0], 25, 3)), total)
            term.keys("Enter")
            self.assertEqual(term.wait_exit(), 0)
            single = game_line(home, 1)
            self.assertEqual(single["mode"], "single")
            self.assertIs(single["coach"], False)
            self.assertNotIn("level", single)
            self.assertNotIn("seed", single)
            self.assertEqual(single["players"], [{"name": "Ann", "total": total}])
            self.assertEqual(single["result"], "place 1")
            self.assertEqual(single["turns"], player.turns)
            self.assertRegex(single["time"], TIME)
            self.assertGreaterEqual(single["time"], began)

        with Terminal(110, 30, data_home=home) as term:
            # Two players at one keyboard, with a hold now and then.
            start(term, "multi")
            player = RecordingPlayer(term, 2)
            player.wait_model("the first two-player frame")
            for turn in range(12):
                player.play_turn(2 if turn % 3 == 0 else 1, (turn % 5,), (), turn)
                player.play_turn(1, (), (), 11 - turn, key="Space")
            totals = [player.totals(p)[1] for p in range(2)]
            term.wait_text(50, 27, rules.result_text(*totals))
            term.keys("x")
            self.assertEqual(term.wait_exit(), 0)
            multi = game_line(home, 2)
            self.assertEqual(multi["mode"], "multi")
            self.assertEqual(multi["players"], [{"name": "1P", "total": totals[0]},
                                                {"name": "2P", "total": totals[1]}])
            winner = {"1P WIN!": "1P win", "2P WIN!": "2P win", "DRAW...": "draw"}
            self.assertEqual(multi["result"], winner[rules.result_text(*totals)])
            self.assertEqual(multi["turns"], player.turns)

        with Terminal(110, 30, data_home=home) as term:
            # Against the computer at level 1, with a seed: 1P's turns as played, the computer's
            # in between, and the totals of the end screen.
            start(term, "multi", ["--computer", "--level", "1", "--seed", "5"])
            for turn in range(1, 13):
                term.wait(lambda s, t=turn: s.has(65, 3, f"turn {t:2d}/12")
                          and s.has(28, 8, "1P's turn") and s.has(25, 22, "Remain Roll : 3"),
                          f"1P's turn {turn}", timeout=60)
                term.keys("Enter")
                term.wait_text(25, 22, "Remain Roll : 2")
                term.keys("Right", *["Down"] * (turn - 1), "Enter")
            screen = term.wait(lambda s: s.has(65, 3, "turn 13/12"), "the end", timeout=60)
            shown = [int(screen.text(VALUE_X[p], 25, 3)) for p in range(2)]
            term.keys("x")
            self.assertEqual(term.wait_exit(), 0)
            against = game_line(home, 3)
            self.assertEqual((against["mode"], against["level"], against["seed"]),
                             ("computer", 1, 5))
            self.assertEqual([p["total"] for p in against["players"]], shown)
            self.assertEqual([t["player"] for t in against["turns"]], [1, 2] * 12)
            self.assertEqual([t["category"] for t in against["turns"][0::2]], list(CATEGORY_KEYS))
            self.assertTrue(all(len(t["rolls"]) == 1 for t in against["turns"][0::2]))

        with Terminal(110, 30, data_home=home) as term:
            # Alone with the coach: not ranked, the ranking file as it was, in the history.
            with open(term.ranking_path(), "rb") as f:
                ranking = f.read()
            start(term, "single", ["--coach"])
            player = RecordingPlayer(term, 1)
            player.wait_model("the first single-player frame")
            for category in range(12):
                player.play_turn(1, (), (), category)
            coached_total = player.totals(0)[1]
            term.wait_text(19, 25, "COACHED GAMES ARE NOT RANKED")
            term.keys("Enter")
            self.assertEqual(term.wait_exit(), 0)
            with open(term.ranking_path(), "rb") as f:
                self.assertEqual(f.read(), ranking)
            coached = game_line(home, 4)
            self.assertIs(coached["coach"], True)
            self.assertEqual(coached["result"], "not ranked")
            self.assertEqual(coached["players"], [{"name": "1P", "total": coached_total}])
            self.assertEqual(coached["turns"], player.turns)

        # --stats: each mode counted, the game alone's total, the coached one apart, the result
        # against level 1.
        stats = run(home, "--stats")
        self.assertEqual(stats.returncode, 0, stats.stderr)
        text = stats.stdout.decode()
        print(text)
        self.assertIn("History: 4 games\n", text)
        self.assertRegex(text, r"\n  alone +2   \(1 with the coach, counted apart\)\n")
        self.assertRegex(text, r"\n  two players +1   \(1P won [01], 2P won [01], drawn [01]\)\n")
        self.assertRegex(text, r"\n  against the computer +1\n")
        self.assertIn(f"  mean total   {total:7.2f}     best {total:3d}     worst {total:3d}\n",
                      text)
        self.assertIn(f"Games alone with the coach (not ranked): 1\n"
                      f"  mean total   {coached_total:7.2f}", text)
        won, lost = int(shown[0] > shown[1]), int(shown[0] < shown[1])
        self.assertIn(f"\n      1       1  {won:4d}   {1 - won - lost:5d}  {lost:5d}\n", text)
        self.assertIn("over 2 games", text)  # the game alone and the one against the computer

        # --review: the N-th last game, with the totals the screens showed.
        for back, want in ((4, {1: total}), (3, {1: totals[0], 2: totals[1]}),
                           (2, {1: shown[0]}), (1, {1: coached_total})):
            review = run(home, "--review", str(back))
            self.assertEqual(review.returncode, 0, review.stderr)
            self.assertEqual(reviewed_totals(review.stdout.decode()), want, back)
        self.assertEqual(run(home, "--review").stdout, run(home, "--review=1").stdout)
        beyond = run(home, "--review", "5")
        self.assertEqual(beyond.returncode, 1)
        self.assertEqual(beyond.stdout, b"")
        self.assertEqual(beyond.stderr, b"jorvo-dice: --review 5: the history holds 4 games\n")


class HistoryFile(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="jorvo-history-")
        self.addCleanup(self.folder.cleanup)

    def test_a_line_cut_by_hand_is_skipped_and_the_rest_kept(self):
        home = self.folder.name
        os.makedirs(os.path.join(home, "JorvoDice"), exist_ok=True)
        first, first_total = simple_line(6)
        cut, _ = simple_line(3)
        last, last_total = simple_line(5, "홍길동")
        with open(os.path.join(home, "JorvoDice", "History.jsonl"), "w", encoding="utf-8") as f:
            f.write(first + "\n" + cut[:len(cut) // 2] + "\n" + last + "\n")
        stats = run(home, "--stats")
        self.assertEqual(stats.returncode, 0, stats.stderr)
        text = stats.stdout.decode()
        self.assertIn("History: 2 games (1 line that could not be read skipped)\n", text)
        best, worst = max(first_total, last_total), min(first_total, last_total)
        self.assertIn(f"  mean total   {(first_total + last_total) / 2:7.2f}     best {best:3d}"
                      f"     worst {worst:3d}\n", text)
        review = run(home, "--review", "1")
        self.assertEqual(reviewed_totals(review.stdout.decode()), {1: last_total})
        review = run(home, "--review", "2")
        self.assertEqual(reviewed_totals(review.stdout.decode()), {1: first_total})

    def test_the_statistics_in_ascii_an_empty_history_and_one_that_cannot_be_read(self):
        home = self.folder.name
        empty = run(home, "--stats")
        self.assertEqual(empty.returncode, 0)
        path = os.path.join(home, "JorvoDice", "History.jsonl")
        self.assertEqual(empty.stdout.decode(), f"No game in the history yet ({path}).\n")
        nothing = run(home, "--review")
        self.assertEqual(nothing.returncode, 1)
        self.assertEqual(nothing.stderr, b"jorvo-dice: --review 1: the history holds 0 games\n")

        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            for face in (1, 2, 3, 4, 5, 6, 6, 5):
                f.write(simple_line(face)[0] + "\n")
        blocks = run(home, "--stats", lang="C.UTF-8").stdout.decode()
        ascii_ = run(home, "--stats", lang="C").stdout
        self.assertIn("█", blocks)
        self.assertTrue(all(b < 0x80 for b in ascii_), "a byte beyond ASCII in the C locale")
        self.assertIn(b"#", ascii_)
        self.assertEqual(len(ascii_.decode().splitlines()), len(blocks.splitlines()))

        os.remove(path)
        os.makedirs(path)  # in the way
        unreadable = run(home, "--stats")
        self.assertEqual(unreadable.returncode, 1)
        self.assertEqual(unreadable.stdout, b"")
        self.assertEqual(unreadable.stderr.decode(),
                         f"jorvo-dice: the history cannot be read: {path}: Is a directory\n")


if __name__ == "__main__":
    unittest.main()
