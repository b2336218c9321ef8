"""The built door run on pipes in a temporary installation: what the caller
receives on standard output, byte for byte, and the exit code."""
import fcntl
import os
import signal
import socket
import subprocess
import time
import unittest

import door_harness as h
from door_harness import SETUP_END

# Screens with nothing but a header and a menu, so that a whole visit's bytes
# stay short enough to write out.
FILES = {"Header.ans": b"\xc9\xcd\xbb Header\r\n", "Menu.ans": b"[A]dd [Q]uit\r\n", "Users.Idx": b""}


WELCOME = (b"\x1b[2J\xc9\xcd\xbb Header\r\n\r\nWelcome to Dialbook!\r\n"
           b"Press  <ENTER>  To Continue...\r\n")
MENU = b"\x1b[2J[A]dd [Q]uit\r\n      Please Enter Your Selection: \x1b[2J"
GOODBYE = (b"\x1b[2J\xc9\xcd\xbb Header\r\nPlease Wait while Test BBS Reloads.\r\n"
           b"Press  <ENTER>  To Continue...\r\n")


def line(screens):
    """The door's screens as a remote caller gets them: every clear screen
    followed by a cursor home, for terminals whose clear does not home."""
    return screens.replace(b"\x1b[2J", b"\x1b[2J\x1b[H")


class DoorTest(unittest.TestCase):
    def setUp(self):
        self.installations = []

    def tearDown(self):
        for install in self.installations:
            install.cleanup()

    def install(self, port):
        install = h.Installation(port, drop=h.drop_file(port, minutes="x"), files=FILES)
        self.installations.append(install)
        return install

    def check(self, result, code, stdout, stderr=b""):
        transcript = f"exit {result.returncode}\nstdout {result.stdout!r}\nstderr {result.stderr!r}"
        self.assertEqual(result.returncode, code, transcript)
        self.assertEqual(result.stdout, stdout, transcript)
        self.assertEqual(result.stderr, stderr, transcript)


class ProgramOnPipes(DoorTest):
    def test_remote_visit_on_the_standard_streams(self):
        install = self.install("COM1:")
        self.check(install.run(b" x#q\r"), 0, line(WELCOME + MENU + MENU + GOODBYE))

    def test_end_of_input_ends_the_visit_after_sending_everything(self):
        install = self.install("COM1:")
        self.check(install.run(b" "), 3, line(WELCOME + MENU[:-len(b"\x1b[2J")]))

    def test_local_visit_shows_the_console_and_screen(self):
        install = self.install("COM0:")
        result = install.run(b"\nq\r")
        self.check(result, 0, WELCOME + MENU + b"\x1b[2J\xc9\xcd\xbb Header\r\n"
                   b"Please Wait while Test BBS Reloads.\r\nPress  <ENTER>  To Continue...\r\n")

    def test_line_that_cannot_be_opened_is_no_driver(self):
        # The door's message for the caller's screen, and the reason for the
        # sysop; before the visit the host's log gets the message too, since a
        # host may throw the standard output away.
        install = self.install("COM1:")
        for line, reason in [("/nonexistent/tty", b"No such file or directory"),
                             ("nodes", b"Is a directory")]:
            with self.subTest(line):
                self.check(install.run(b"", "--line", line), 1,
                           b"\r\n\x04 Fossil driver is not loaded.\r\n",
                           b"dialbook: cannot open " + line.encode() + b": " + reason + b"\n"
                           b"\x04 Fossil driver is not loaded.\n")

    def test_failure_before_the_drop_file_never_reaches_the_caller(self):
        # Until DOOR.SYS says who is there, the standard output of a stdio
        # door is the caller's line: the report is for the host's log.
        install = self.install("COM1:")
        os.remove(os.path.join(install.path, "Dbk.cfg"))
        report = b"File error 2 (No such file or directory): Dbk.cfg"
        log = (b"File error 2 (No such file or directory): " + install.path.encode()
               + b"/Dbk.cfg; run dialbook /C there to write it, or is --home right?")
        self.check(install.run(b""), 2, b"", log + b"\n")
        # On a --line the standard output is the sysop's screen, which a host
        # may throw away (a socket door's /dev/null): the log gets it as well.
        ours, door = socket.socketpair()
        with ours, door:
            result = subprocess.run([h.DOOR, "--line", "fd:%d" % door.fileno()],
                                    cwd=install.path, pass_fds=(door.fileno(),),
                                    capture_output=True, stdin=subprocess.DEVNULL,
                                    timeout=h.DEADLINE)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (2, report + b"\r\n", log + b"\n"))
        install.write("Dbk.cfg", b"nodes\r\nFull.txt\r\nShort.txt\r\nTest BBS\r\nspare\r\n")
        os.remove(os.path.join(install.path, "nodes", "DOOR.SYS"))
        os.mkdir(os.path.join(install.path, "nodes", "DOOR.SYS"))
        self.check(install.run(b""), 21, b"",
                   b"File error 21 (Is a directory): nodes/DOOR.SYS\n")

    def test_failure_in_a_remote_stdio_visit_goes_to_stderr(self):
        install = self.install("COM1:")
        os.remove(os.path.join(install.path, "Menu.ans"))
        report = b"File error 2 (No such file or directory): Menu.ans"
        self.check(install.run(b" "), 2, line(WELCOME + b"\x1b[2J"), report + b"\n")

    def test_setup_mode_then_the_visit_on_one_stdin(self):
        install = self.install("COM1:")
        install.write("Cfig.ans", b"[set-up]\r\n")
        keys = b"nodes\r\nFull.txt\nShort.txt\r\nNew Name\r\n\r\n" + b" q\r"
        result = install.run(keys, "/C")
        self.check(result, 0,
                   b"[set-up]\r\n\x1b[2;24H\x1b[3;35H\x1b[4;35H\x1b[5;16H\x1b[6;20H"
                   + SETUP_END + line(WELCOME + MENU + GOODBYE.replace(b"Test BBS", b"New Name")))
        with open(os.path.join(install.path, "Dbk.cfg"), "rb") as cfg:
            self.assertEqual(cfg.read(), b"nodes\r\nFull.txt\r\nShort.txt\r\nNew Name\r\n\r\n0\r\n")


FORM_KEYS = b"Night Owl\rJoe\r2125551234" b"24h\rNYC\r28.8\rYNYNY" b"Fun\r\r"
LISTING = (b"Night Owl\r\nJoe\r\n212\r\n555-1234\r\n24h\r\nNYC\r\n28.8\r\n"
           b"Y\r\nN\r\nY\r\nN\r\nY\r\nFun\r\n\r\n")
RULE = b"^4" + b"\xc4" * 71 + b"\r\n"


class ListingsOnPipes(DoorTest):
    """A caller on the standard streams adds, views, edits and deletes."""

    def read(self, install, name):
        with open(os.path.join(install.path, name), "rb") as data:
            return data.read()

    def test_add_view_edit_delete(self):
        install = self.install("COM1:")
        install.write("Enter.ans", b"[enter]\r\n")
        install.write("Enter1.ans", b"[edit]\r\n")

        result = install.run(b" a" + FORM_KEYS + b"y" + b"q\r")
        self.assertEqual(result.returncode, 0, result)
        self.assertEqual(self.read(install, "Users.Idx"), b"Ann Smith\r\n57\r\n1\r\n~~~~\r\n")
        self.assertEqual(h.added(self.read(install, "U57-1.BBS")), LISTING)
        self.assertEqual(self.read(install, "Short.txt"),
                         b"^5Try Some of These Other BBSES @C!\r\n" + RULE + b"^5Night Owl"
                         + b" " * 47 + b"(212) 555-1234\r\n" + RULE)

        result = install.run(b" v1\r\r" b"e1\r" b"5Boston\rq" b"q\r")
        self.assertEqual(result.returncode, 0, result)
        view = line(b"\x1b[2J\x1b[1;33;40m\x1b[1;1H 1. Night Owl\r\n"
                b"\x1b[22;1HEnter Number of BBS to View (0 quits): 1"
                b"\x1b[2J\xc9\xcd\xbb Header\r\n"
                b"\x1b[1;34;40m" + b"\xc4" * 75 + b"\x1b[1;33;40m\r\n"
                b"BBS Name: Night Owl                      Location: NYC\r\n"
                b"Sysop   : Joe                            Hours   : 24h\r\n"
                b"Tel No  : (212) 555-1234                 Modem   : 28.8\r\n"
                b"\x1b[1;31;40;5m          DOORS     CD_ROM              FREE      \x1b[0m\r\n"
                b"\x1b[1;33;40mDescription 1: Fun\r\n"
                b"Description 2: \r\n"
                # The days a listing the door added keeps.
                + (b"Added   : " + h.today()).ljust(41) + b"Changed : " + h.today() + b"\r\n"
                b"\x1b[1;34;40m" + b"\xc4" * 75 + b"\x1b[1;33;40m\r\n"
                b"Press  <ENTER>  To Continue...\r\n")
        self.assertEqual(result.stdout[len(line(WELCOME + MENU)):][:len(view)], view)
        self.assertEqual(h.edited(self.read(install, "U57-1.BBS"), created=True),
                         LISTING.replace(b"NYC", b"Boston"))
        self.assertIn(b"Location: Boston", self.read(install, "Full.txt"))

        result = install.run(b" d1\rq\r")
        self.check(result, 0, line(WELCOME + MENU
                   + b"\x1b[1;33;40m\r\n 1. Night Owl\r\n \r\n"
                   + b"Enter Number of BBS to Delete (0 quits):  1" + MENU + GOODBYE))
        self.assertEqual(self.read(install, "Users.Idx"), b"~~~~\r\n")
        self.assertFalse(os.path.exists(os.path.join(install.path, "U57-1.BBS")))
        self.assertEqual(self.read(install, "Short.txt"),
                         b"^5Try Some of These Other BBSES @C!\r\n" + RULE)


class FilesThatAreNotFiles(DoorTest):
    """Today a FIFO hung the door in open() and a link to /dev/zero spun it for
    ever: each is now one failure of that file, at once."""

    def test_drop_file_or_screen_that_is_not_a_file_is_one_error(self):
        for name, make in [("FIFO drop file", lambda p: os.mkfifo(os.path.join(p, "nodes/DOOR.SYS"))),
                           ("drop file on /dev/zero",
                            lambda p: os.symlink("/dev/zero", os.path.join(p, "nodes/DOOR.SYS"))),
                           ("menu on /dev/zero",
                            lambda p: os.symlink("/dev/zero", os.path.join(p, "Menu.ans")))]:
            with self.subTest(name):
                install = self.install("COM1:")
                target = "nodes/DOOR.SYS" if "drop" in name else "Menu.ans"
                os.remove(os.path.join(install.path, target))
                make(install.path)
                result = install.run(b" ")
                report = b"File error 124 (Not a regular file): " + target.encode()
                if "drop" in name:  # before the drop file is read: for the host's log only
                    self.check(result, 124, b"", report + b"\n")
                else:
                    self.check(result, 124, line(WELCOME + b"\x1b[2J"), report + b"\n")

    def test_fifo_journal_leaves_the_visit_going(self):
        install = self.install("COM1:")
        os.mkfifo(os.path.join(install.path, "Dialbook.jnl"))
        reason = (b"The list cannot be changed until this is mended: Dialbook.jnl: not a regular "
                  b"file (a link, FIFO or device, which the door never makes); remove it")
        self.check(install.run(b" q\r"), 0, line(WELCOME + MENU + GOODBYE), reason + b"\n")


class StuckNode(DoorTest):
    def hold_lock_stopped(self, install):
        """Another node that holds the change lock and has stopped."""
        lock = os.path.join(install.path, "Dialbook.lck")
        # --no-fork: the process that holds the lock is the one the test kills.
        holder = subprocess.Popen(["flock", "--no-fork", lock, "sleep", "60"])
        self.addCleanup(holder.wait)
        self.addCleanup(os.kill, holder.pid, signal.SIGKILL)
        deadline = time.monotonic() + 10
        while True:
            with open(lock, "a") as probe:
                try:
                    fcntl.flock(probe, fcntl.LOCK_EX | fcntl.LOCK_NB)
                    fcntl.flock(probe, fcntl.LOCK_UN)
                except BlockingIOError:
                    break
            self.assertLess(time.monotonic(), deadline, "the holder never took the lock")
            time.sleep(0.01)
        os.kill(holder.pid, signal.SIGSTOP)

    def test_start_does_not_wait_for_a_stopped_node_holding_the_lock(self):
        # Today a new visit showed nothing at all while another node's change
        # (which always has a journal) held the lock.
        install = self.install("COM1:")
        # A journal of a change under way: one Begin record (length, CRC32C, type, payload).
        install.write("Dialbook.jnl", bytes.fromhex("04000000") + crc32c(b"\x01EDIT").to_bytes(4, "little")
                      + b"\x01EDIT")
        self.hold_lock_stopped(install)
        started = time.monotonic()
        self.check(install.run(b" q\r"), 0, line(WELCOME + MENU + GOODBYE))
        self.assertLess(time.monotonic() - started, 10)
        self.assertTrue(os.path.exists(os.path.join(install.path, "Dialbook.jnl")))

    def test_a_caller_who_hangs_up_while_the_change_waits_ends_the_wait(self):
        # The caller's input ends right after "y": the wait for the stopped
        # node ends at once (it lasted its whole 30 s, and made the change for
        # a caller long gone once the lock came free), and nothing is changed.
        install = self.install("COM1:")
        install.write("Enter.ans", b"[enter]\r\n")
        index = install.read("Users.Idx")
        self.hold_lock_stopped(install)
        started = time.monotonic()
        result = install.run(b" a" + FORM_KEYS + b"y")
        self.assertEqual(result.returncode, 3, result.stdout)
        self.assertLess(time.monotonic() - started, 10)
        self.assertEqual(install.read("Users.Idx"), index)
        self.assertFalse(os.path.exists(os.path.join(install.path, "U57-1.BBS")))


def crc32c(data):
    crc = 0xFFFFFFFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ (0x82F63B78 if crc & 1 else 0)
    return crc ^ 0xFFFFFFFF


if __name__ == "__main__":
    unittest.main()
