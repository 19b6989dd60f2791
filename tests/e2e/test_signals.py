"""Every signal that would end the game gives the terminal back first, and a closed window ends the
game one way, whichever the game notices first: its input closing or the hang-up signal."""

import os
import resource
import signal
import subprocess
import time
import unittest

from fake_terminal import UTF8_NARROW, FakeTerminal
from terminal import Terminal, game_binary, have_tmux

# No process can catch, block or ignore these two.
UNCATCHABLE = {signal.SIGKILL, signal.SIGSTOP}
# Bounds a hang of a throwaway process, never a step that a loaded machine takes slowly.
DEADLINE = 60.0


class Throwaway:
    """`sleep` with every signal at its default action and none blocked, whatever this process
    was started with, in a process group of its own under this one (a stop signal stops it, where
    an orphaned group's would be thrown away), and with no core file."""

    def __init__(self):
        def defaults():
            os.setpgid(0, 0)
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
            for number in signal.valid_signals() - UNCATCHABLE:
                signal.signal(number, signal.SIG_DFL)
            signal.pthread_sigmask(signal.SIG_SETMASK, ())

        self.process = subprocess.Popen(["sleep", "600"], preexec_fn=defaults)
        self.pid = self.process.pid

    def wait(self, options):
        """The next change of state that waitpid() reports with `options`."""
        deadline = time.monotonic() + DEADLINE
        while True:
            pid, status = os.waitpid(self.pid, options | os.WNOHANG)
            if pid:
                if os.WIFEXITED(status) or os.WIFSIGNALED(status):
                    self.process.returncode = os.waitstatus_to_exitcode(status)
                return status
            if time.monotonic() > deadline:
                raise AssertionError("a throwaway process did not change state")
            time.sleep(0.002)

    def stopped_with_pending(self, number):
        """Whether it is stopped, and whether signal `number` waits for it, pending."""
        with open(f"/proc/{self.pid}/stat", encoding="ascii") as f:
            stopped = f.read().rsplit(")", 1)[1].split()[0] == "T"
        pending = 0
        with open(f"/proc/{self.pid}/status", encoding="ascii") as f:
            for line in f:
                if line.startswith(("SigPnd:", "ShdPnd:")):
                    pending |= int(line.split()[1], 16)
        return stopped, bool(pending & 1 << (number - 1))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.process.returncode is None:
            os.kill(self.pid, signal.SIGKILL)
            self.wait(0)


def default_action(number):
    """What signal `number` does to a process that neither catches, ignores nor blocks it, as the
    system does it: "end" (with or without a core), "stop", "continue" or "ignore"."""
    # Sent to a stopped process, a signal ignored by default is thrown away when it is sent,
    # SIGCONT wakes the process, and any other waits, pending, for the process to go on.
    with Throwaway() as child:
        os.kill(child.pid, signal.SIGSTOP)
        if not os.WIFSTOPPED(child.wait(os.WUNTRACED)):
            raise AssertionError("a throwaway process did not stop")
        os.kill(child.pid, number)
        stopped, pending = child.stopped_with_pending(number)
        if stopped and not pending:
            return "ignore"
        if not stopped:
            status = child.wait(os.WUNTRACED | os.WCONTINUED)
            if os.WIFCONTINUED(status):
                return "continue"
            if os.WIFSIGNALED(status) and os.WTERMSIG(status) == number:
                return "end"
            raise AssertionError(f"signal {number} left a stopped process with status {status}")
    # Sent to a sleeping process, a signal that would have waited ends it or stops it.
    with Throwaway() as child:
        os.kill(child.pid, number)
        status = child.wait(os.WUNTRACED)
        if os.WIFSIGNALED(status) and os.WTERMSIG(status) == number:
            return "end"
        if os.WIFSTOPPED(status) and os.WSTOPSIG(status) == number:
            return "stop"
        raise AssertionError(f"signal {number} left a process with status {status}")


def ending_signals():
    """Every signal a process can catch whose default action ends it, real-time ones included,
    as this system has them."""
    return sorted(n for n in signal.valid_signals() - UNCATCHABLE if default_action(n) == "end")


def signal_name(number):
    try:
        return signal.Signals(number).name
    except ValueError:
        return f"SIGRTMIN+{number - signal.SIGRTMIN}"


def wait_title(term):
    term.wait_text(54, 8, "Jorvo  Dice", timeout=30)
    term.wait_text(40, 18, "  -> SINGLE")


@unittest.skipUnless(have_tmux(), "tmux is not installed")
class EndingSignals(unittest.TestCase):
    def test_every_signal_that_ends_the_game_gives_the_terminal_back(self):
        # Taken from the system, real-time signals included: more than the usual thirty.
        ending = ending_signals()
        print("signals that end no process here:",
              " ".join(signal_name(n) for n in sorted(signal.valid_signals())
                       if n not in ending))
        self.assertGreater(len(ending), 40)
        self.assertIn(signal.SIGPIPE, ending)
        self.assertIn(signal.SIGRTMAX, ending)
        for number in ending:
            with self.subTest(signal=signal_name(number)), Terminal(110, 30) as term:
                term.start()
                wait_title(term)
                self.assertFalse(term.cursor_visible())
                term.signal_game(number)
                result = term.wait_wrapper(timeout=30)
                self.assertEqual(result.status, 128 + number)
                self.assertEqual(result.stty_after, result.stty_before)
                self.assertTrue(term.cursor_visible(), "the cursor stays hidden")
                # Back on the shell's screen: the game's title is gone with its screen.
                self.assertNotIn("Jorvo  Dice", term.screen().row(8))

    def test_a_signal_ignored_at_the_start_stays_ignored(self):
        with Terminal(110, 30) as term:
            ignoring = ("sh", "-c", 'trap "" USR1 PIPE; exec "$0" "$@"')
            term.start(launcher=ignoring)
            wait_title(term)
            for number in (signal.SIGUSR1, signal.SIGPIPE):
                term.signal_game(number)
            # The game goes on: a key still moves the menu.
            term.keys("Right")
            term.wait_text(40, 18, "     SINGLE   -> MULTI")
            term.signal_game(signal.SIGTERM)
            self.assertEqual(term.wait_exit(timeout=30), 128 + signal.SIGTERM)


class ClosedWindowUnderNohup(unittest.TestCase):
    def test_a_closed_window_ends_a_game_started_with_the_hang_up_ignored_with_status_1(self):
        # Started as nohup starts it, with the hang-up signal ignored, the game keeps it ignored:
        # closing the window, its controlling terminal, cannot end it by that signal, so it finds
        # its input ended and ends as any other run whose input ended does.
        with FakeTerminal(UTF8_NARROW) as fake:
            fake.start(env={"LANG": "C.UTF-8"},
                       argv=["sh", "-c", 'trap "" HUP; exec "$0"', game_binary()],
                       game=game_binary(), capture_stderr=True)
            fake.wait_for(b"RANKING")
            fake.wait_idle()
            # The shell made way for the game: the status is the game's own.
            self.assertEqual(fake.game_pid(), fake.process.pid)
            fake.hang_up()
            self.assertEqual(fake.wait_exit(), 1, "not the status of an input that ended")
            # Written once the game has given the terminal back, and only then.
            self.assertEqual(fake.stderr_text(),
                             "jorvo-dice: the input ended before the game did\n")


if __name__ == "__main__":
    unittest.main()
