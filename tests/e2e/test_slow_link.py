"""The game over a slow link: a terminal whose answers take a long round trip, keys whose bytes
arrive apart, and a window that closes.

The test terminal answers each question `latency` seconds after it was asked, without holding up
anything else, as a terminal at the end of a long ssh connection does. Answers that come after the
game's limit are held back until the game has given up waiting for them (hold_answers): however
slowly the machine runs, they then come after the limit, and within the time the game still reads
late answers for.
"""

import os
import signal
import time
import unittest

from fake_terminal import AMBIGUOUS_WIDE, LATIN1, UTF8_NARROW, FakeTerminal, have_tmux, replay
from terminal import game_binary

WIDTH, HEIGHT = 110, 30
ENTER, RIGHT, DOWN = b"\r", b"\x1b[C", b"\x1b[B"
SEED = ("--seed", "17")
NAME_PROMPT = "이름 입력".encode()
# The pause between the bytes of a key, as a link 150 ms slow makes it; how long the game waits for
# the rest of an escape sequence; and the games a case is played in at most, until one pause
# stayed shorter than that wait.
GAP = 0.15
ESCAPE_WAIT = 1.0
ATTEMPTS = 5
NEVER_IN_TIME = "every pause came out as long as the game waits for the rest of a sequence"


def row_text(row):
    return "".join(row)


def title_screen(kind, latency):
    """The title as the game draws it on a terminal of `kind` answering after `latency`."""
    with FakeTerminal(kind, WIDTH, HEIGHT, latency=latency) as fake:
        fake.start(env={"LANG": "C.UTF-8"}, args=SEED)
        fake.wait_for(b"RANKING")
        fake.wait_idle()
        return replay(fake.output(), WIDTH, HEIGHT), fake.answered


def whole_game_keys():
    """SINGLE, then one roll a turn and the next category recorded, up to the name prompt."""
    keys = bytearray(ENTER)
    for turn in range(12):
        keys += ENTER + RIGHT + DOWN * turn + ENTER
    return bytes(keys)


@unittest.skipUnless(have_tmux(), "needs tmux")
class SlowAnswers(unittest.TestCase):
    def test_a_long_round_trip_chooses_what_a_local_terminal_chooses(self):
        for kind in (UTF8_NARROW, AMBIGUOUS_WIDE, LATIN1):
            with self.subTest(kind=kind.name):
                local, _ = title_screen(kind, 0.0)
                started = time.monotonic()
                far, answered = title_screen(kind, 0.2)
                print(f"{kind.name}: the title after {time.monotonic() - started:.2f} s "
                      f"over a 200 ms link")
                self.assertEqual(answered, 4, "every question was answered")
                self.assertEqual([row_text(r) for r in far], [row_text(r) for r in local])

    def test_answers_after_the_limit_are_no_keys_and_never_reach_the_shell(self):
        # The game gives up waiting, uses what its locale says, and must neither take the late
        # answers for keys nor leave them to the shell.
        shell = "\"$0\" \"$@\"; echo \"status $?\"; IFS= read -r -t 3 line; echo \"read: [$line]\""
        with FakeTerminal(UTF8_NARROW, WIDTH, HEIGHT, hold_answers=True) as fake:
            fake.start(env={"LANG": "C.UTF-8"}, argv=["bash", "-c", shell, game_binary()],
                       args=SEED, game=game_binary())
            fake.wait_for(b"RANKING")
            # Once every late answer has been read by the game, a key still moves the menu one
            # step, and the screen shows nothing of the answers.
            fake.wait_answered(4)
            fake.wait_idle()
            mark = fake.mark()
            fake.send(RIGHT)
            fake.wait_for(b"->", since=mark)
            fake.wait_idle()
            rows = replay(fake.output(), WIDTH, HEIGHT)
            self.assertEqual(row_text(rows[18]).strip(), "SINGLE   -> MULTI      RANKING")
            self.assertFalse(any("[" in row_text(r) or ";" in row_text(r) for r in rows),
                             "an answer reached the screen")
            os.kill(fake.game_pid(), signal.SIGTERM)
            self.assertEqual(fake.wait_exit(), 0)
            tail = fake.output()[fake.output().rfind(b"\x1b[?1049l"):]
            self.assertIn(f"status {128 + signal.SIGTERM}".encode(), tail)
            self.assertIn(b"read: []", tail)

    def test_answers_after_the_limit_never_reach_the_shell_when_the_game_ends_at_once(self):
        shell = "\"$0\" \"$@\"; echo \"status $?\"; IFS= read -r -t 3 line; echo \"read: [$line]\""
        with FakeTerminal(UTF8_NARROW, WIDTH, HEIGHT, hold_answers=True) as fake:
            # A folder where the ranking file should be: the game ends right after asking.
            os.makedirs(os.path.join(fake.data_home, "JorvoDice", "Ranking.txt"))
            fake.start(env={"LANG": "C.UTF-8"}, argv=["bash", "-c", shell, game_binary()],
                       game=game_binary())
            self.assertEqual(fake.wait_exit(), 0)
            self.assertEqual(fake.answered, 4, "the answers were not sent before the end")
            tail = fake.output()[fake.output().rfind(b"\x1b[?1049l"):]
            self.assertIn(b"status 1", tail)
            self.assertIn(b"read: []", tail, tail)
            self.assertNotIn(b"62;22c", tail, "the late answer was echoed by the shell's terminal")


    def test_answers_that_come_while_the_game_sets_up_its_screen_are_never_echoed(self):
        # The answers come right after the game has given up waiting and given its terminal
        # canonical input back, while it is still setting up its screen, or reading the ranking
        # that makes it end at once: the terminal must not echo them, then or at the end.
        for ends_at_once in (False, True):
            with self.subTest(ends_at_once=ends_at_once), \
                    FakeTerminal(UTF8_NARROW, WIDTH, HEIGHT, hold_answers=True,
                                 release_on_modes=True) as fake:
                if ends_at_once:
                    os.makedirs(os.path.join(fake.data_home, "JorvoDice", "Ranking.txt"))
                fake.start(env={"LANG": "C.UTF-8"}, args=SEED)
                if not ends_at_once:
                    fake.wait_for(b"RANKING")
                    fake.wait_answered(4)
                    fake.wait_idle()
                    os.kill(fake.game_pid(), signal.SIGTERM)
                status = fake.wait_exit()
                self.assertEqual(status, 1 if ends_at_once else -signal.SIGTERM)
                self.assertEqual(fake.answered, 4, "the answers were not sent before the end")
                # An echoing terminal shows the answers' escapes as ^[ and their text as it is.
                self.assertNotIn(b"^[", fake.output())
                self.assertNotIn(b"62;22c", fake.output())


class SplitKeys(unittest.TestCase):
    """The bytes of an arrow GAP apart. A pause is a lower bound only: a game whose pause came out
    as long as it waits for the rest of a sequence (a loaded machine can stretch one) proves
    nothing, and the case is played again in a new game."""

    def test_an_arrow_whose_bytes_come_apart_is_still_an_arrow(self):
        for arrow in ((b"\x1b", b"[", b"C"), (b"\x1b", b"O", b"C"), (b"\x1b[", b"C")):
            with self.subTest(arrow=b"".join(arrow)):
                for _ in range(ATTEMPTS):
                    with FakeTerminal(UTF8_NARROW, WIDTH, HEIGHT) as fake:
                        fake.start(env={"LANG": "C.UTF-8"}, args=SEED)
                        fake.wait_for(b"RANKING")
                        fake.wait_idle()
                        mark = fake.mark()
                        if not self.in_time(fake.send_split(list(arrow), gap=GAP)):
                            continue
                        fake.wait_for(b"->", since=mark)
                        fake.wait_idle()
                        rows = replay(fake.output(), WIDTH, HEIGHT)
                        self.assertEqual(row_text(rows[18]).strip(),
                                         "SINGLE   -> MULTI      RANKING")
                        break
                else:
                    self.fail(NEVER_IN_TIME)

    def test_an_arrow_split_at_the_name_prompt_types_nothing(self):
        for _ in range(ATTEMPTS):
            with FakeTerminal(UTF8_NARROW, WIDTH, HEIGHT) as fake:
                fake.start(env={"LANG": "C.UTF-8"}, args=SEED)
                fake.wait_for(b"RANKING")
                fake.send(whole_game_keys())
                fake.wait_for(NAME_PROMPT)
                fake.wait_idle()
                fake.send(b"Ab")
                if not self.in_time(fake.send_split([b"\x1b", b"[", b"D"], gap=GAP)):
                    continue
                fake.send(b"c" + ENTER)
                fake.wait_for(b"PRESS ENTER TO EXIT")
                fake.send(ENTER)
                self.assertEqual(fake.wait_exit(), 0)
                with open(fake.ranking_path(), encoding="utf-8") as f:
                    self.assertTrue(f.read().startswith("1\tAbc\t"))
                return
        self.fail(NEVER_IN_TIME)

    @staticmethod
    def in_time(pause):
        if pause < ESCAPE_WAIT:
            return True
        print(f"a pause of {pause:.2f} s, as long as the game waits for the rest: again")
        return False


class ClosedWindow(unittest.TestCase):
    def test_the_game_ends_by_the_hang_up_when_it_notices_the_closed_input_first(self):
        # The game's session is led by a shell that catches SIGHUP and passes it on to nobody, so
        # the kernel's hang-up signal never reaches the game: all it sees is its input closing,
        # and it must end as the signal would have ended it.
        with FakeTerminal(UTF8_NARROW, WIDTH, HEIGHT) as fake:
            status_file = os.path.join(fake.data_home, "status")
            script = 'trap "echo hung up" HUP; "$0"; echo $? > "$1.part"; mv "$1.part" "$1"'
            fake.start(env={"LANG": "C.UTF-8"},
                       argv=["sh", "-c", script, game_binary(), status_file],
                       game=game_binary())
            fake.wait_for(b"RANKING")
            fake.wait_idle()
            fake.hang_up()
            deadline = time.monotonic() + 60
            while not os.path.exists(status_file):
                self.assertLess(time.monotonic(), deadline, "the game did not end")
                time.sleep(0.05)
            with open(status_file, encoding="ascii") as f:
                self.assertEqual(f.read().strip(), str(128 + signal.SIGHUP))


if __name__ == "__main__":
    unittest.main()
