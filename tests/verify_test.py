"""--verify as the built program runs it: boards on loopback listeners (free
ports the system picks) that answer, stay silent, refuse and hang; the
results kept with the listings; a kill while it checks changes nothing.

Run: verify_test.py [path of the built dialbook]"""
import datetime
import os
import pty
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from door_harness import DOOR, InstallationFiles  # noqa: E402  (the door path from the command line)

DEADLINE = 30  # seconds for a whole --verify on a busy machine
INI = b"[verify]\nallow_private = yes\ntimeout = 1\n"


def listing(name, trailer=""):
    """The 14 lines, then the lines after the Ctrl-Z."""
    fields = [name, "Sys", "212", "555-1234", "24 hours", "Here", "V.34", *"YNYNY", "About",
              "More"]
    text = "".join(field + "\r\n" for field in fields)
    return (text + ("\x1a" + trailer if trailer else "")).encode("latin-1")


class Listener:
    """A loopback listener on a free port. `serve(connection)` runs for each
    connection it accepts, in a thread of its own; with `accepts` false it
    never accepts, and its queue, filled at once, lets no connection open."""

    def __init__(self, serve=None, accepts=True):
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen(16 if accepts else 0)
        self.port = self.socket.getsockname()[1]
        self.serve = serve
        self.accepted = threading.Event()
        self.fillers = []
        if accepts:
            threading.Thread(target=self._accept, daemon=True).start()
        else:
            for _ in range(4):
                filler = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                filler.setblocking(False)
                filler.connect_ex(("127.0.0.1", self.port))
                self.fillers.append(filler)
            time.sleep(0.05)

    def _accept(self):
        while True:
            try:
                connection, _ = self.socket.accept()
            except OSError:
                return
            self.accepted.set()
            threading.Thread(target=self._serve, args=(connection,), daemon=True).start()

    def _serve(self, connection):
        with connection:
            try:
                self.serve(connection)
            except OSError:
                pass

    def close(self):
        self.socket.close()
        for filler in self.fillers:
            filler.close()


def greets(connection):
    connection.sendall(b"Welcome\r\n")


def says_nothing(connection):
    connection.settimeout(5)
    while connection.recv(256):
        pass


def refused_port():
    probe = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    return port


class Installation(InstallationFiles):
    def __init__(self):
        self.dir = tempfile.TemporaryDirectory(prefix="dialbook-verify-")
        self.path = self.dir.name
        self.write("Dbk.cfg", b".\r\nFull.txt\r\nShort.txt\r\nTest BBS\r\nspare\r\n0\r\n")
        self.write("Header.ans", b"[header]\r\n")
        self.write("Header.asc", b"[header]\r\n")
        self.write("Dialbook.ini", INI)

    def files(self):
        return {name: self.read(name) for name in sorted(os.listdir(self.path))}

    def boards(self, *listings):
        """Ann (record 57) with these listings: (name, trailer lines)."""
        self.write("Users.Idx", f"Ann Smith\r\n57\r\n{len(listings)}\r\n~~~~\r\n".encode())
        for n, (name, trailer) in enumerate(listings, 1):
            self.write(f"U57-{n}.BBS", listing(name, trailer))

    def verify(self):
        return subprocess.run([DOOR, "--verify", "--home", self.path], capture_output=True,
                              timeout=DEADLINE)


def today():
    return datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d")


class Verify(unittest.TestCase):
    def setUp(self):
        self.install = Installation()
        self.addCleanup(self.install.dir.cleanup)
        self.listeners = []

    def listener(self, *args, **kwargs):
        made = Listener(*args, **kwargs)
        self.addCleanup(made.close)
        return made

    def test_boards_that_answer_stay_silent_refuse_and_hang(self):
        greeting, silent = self.listener(greets), self.listener(says_nothing)
        hanging, refused = self.listener(accepts=False), refused_port()
        rows = [
            ("Greets", f"Id: 0000000A\r\nTelnet: 127.0.0.1:{greeting.port}\r\n",
             f"127.0.0.1:{greeting.port}\tanswered"),
            ("Quiet", f"Id: 0000000B\r\nTelnet: 127.0.0.1:{silent.port}\r\n",
             f"127.0.0.1:{silent.port}\tsilent (connected, but nothing came in 1 s)"),
            ("Quiet SSH", f"Id: 0000000C\r\nSSH: 127.0.0.1:{silent.port}\r\n",
             f"127.0.0.1:{silent.port}\tanswered"),
            ("Gone", f"Id: 0000000D\r\nTelnet: 127.0.0.1:{refused}\r\n",
             f"127.0.0.1:{refused}\tsilent (connection refused)"),
            ("Hangs", f"Id: 0000000E\r\nTelnet: 127.0.0.1:{hanging.port}\r\n",
             f"127.0.0.1:{hanging.port}\tsilent (no connection in 1 s)"),
            ("Dial-up only", "Id: 0000000F\r\n", "-\tno address"),
        ]
        self.install.boards(*[(name, trailer) for name, trailer, _ in rows])
        result = self.install.verify()
        self.assertEqual((result.returncode, result.stderr), (0, b""), result)
        # The boards without an address first, as they are read.
        lines = [f"{trailer[4:12]}\t57-{n}\t{name}\t{shown}\n"
                 for n, (name, trailer, shown) in enumerate(rows, 1)]
        expected = lines[-1] + "".join(lines[:-1])
        expected += "2 boards answered, 3 silent, 1 without an address\n"
        self.assertEqual(result.stdout.decode(), expected)
        day = today()
        kept = {
            1: f"Answered: {day}\r\nChecked: {day}\r\n",
            2: f"Checked: {day}\r\nSilent: {day}\r\n",
            3: f"Answered: {day}\r\nChecked: {day}\r\n",
            4: f"Checked: {day}\r\nSilent: {day}\r\n",
            5: f"Checked: {day}\r\nSilent: {day}\r\n",
        }
        for n, (name, trailer, _) in enumerate(rows, 1):
            with self.subTest(name):
                self.assertEqual(self.install.read(f"U57-{n}.BBS"),
                                 listing(name, trailer + kept.get(n, "")))
        self.assertNotIn("Dialbook.jnl", self.install.files())

        # The JSON export carries the days, and an import takes them back.
        exported = subprocess.run([DOOR, "--export", "json", "--home", self.install.path],
                                  capture_output=True, timeout=DEADLINE)
        self.assertIn(f'"answered":"","checked":"{day}","silentSince":"{day}"}}'.encode(),
                      exported.stdout)
        other = Installation()
        self.addCleanup(other.dir.cleanup)
        other.write("Users.Idx", b"")
        imported = subprocess.run([DOOR, "--import", "-", "--home", other.path],
                                  input=exported.stdout, capture_output=True, timeout=DEADLINE)
        self.assertEqual(imported.returncode, 0, imported)
        again = subprocess.run([DOOR, "--export", "json", "--home", other.path],
                               capture_output=True, timeout=DEADLINE)
        self.assertEqual(again.stdout, exported.stdout)

        # A second check keeps the day a board first went silent and the day
        # it last answered.
        self.install.write("U57-2.BBS", listing("Quiet", rows[1][1] + "Checked: 2026-12-01\r\n"
                                                "Silent: 2026-12-01\r\n"))
        moved = f"Id: 0000000A\r\nTelnet: 127.0.0.1:{refused}\r\n"  # now it refuses
        self.install.write("U57-1.BBS", listing("Greets", moved + "Answered: 2026-12-01\r\n"
                                                "Checked: 2026-12-01\r\n"))
        result = self.install.verify()
        self.assertEqual(result.returncode, 0, result)
        self.assertEqual(self.install.read("U57-1.BBS"), listing("Greets", moved + (
            f"Answered: 2026-12-01\r\nChecked: {day}\r\nSilent: {day}\r\n")))
        self.assertEqual(self.install.read("U57-2.BBS"), listing("Quiet", rows[1][1] + (
            f"Checked: {day}\r\nSilent: 2026-12-01\r\n")))

    def test_a_terminal_sees_a_progress_line_that_is_wiped_at_the_end(self):
        greeting = self.listener(greets)
        self.install.boards(("One", f"Id: 0000000A\r\nTelnet: 127.0.0.1:{greeting.port}\r\n"),
                            ("Two", f"Id: 0000000B\r\nSSH: 127.0.0.1:{greeting.port}\r\n"))
        main, terminal = pty.openpty()
        with os.fdopen(main, "rb", buffering=0) as screen:
            door = subprocess.run([DOOR, "--verify", "--home", self.install.path],
                                  stdout=subprocess.PIPE, stderr=terminal, timeout=DEADLINE)
            os.close(terminal)
            shown = b""
            while True:
                try:
                    block = screen.read(4096)
                except OSError:  # the terminal's other end has gone
                    break
                if not block:
                    break
                shown += block
        self.assertEqual(door.returncode, 0)
        self.assertEqual(shown, b"\rchecking the boards: 1 of 2\rchecking the boards: 2 of 2"
                                b"\r\x1b[K")

    def test_list_silent_names_the_boards_silent_that_many_days(self):
        long_ago = (datetime.datetime.now(datetime.timezone.utc)
                    - datetime.timedelta(days=40)).strftime("%Y-%m-%d")
        self.install.boards(("Dead", f"Id: 0000000A\r\nChecked: {today()}\r\nSilent: {long_ago}\r\n"),
                            ("New", f"Id: 0000000B\r\nChecked: {today()}\r\nSilent: {today()}\r\n"),
                            ("Alive", f"Id: 0000000C\r\nAnswered: {today()}\r\n"),
                            ("Unchecked", "Id: 0000000D\r\n"))
        for days, shown in [("40", ["Dead"]), ("41", []), ("1", ["Dead"])]:
            with self.subTest(days=days):
                result = subprocess.run([DOOR, "--list", "--silent", days, "--home",
                                         self.install.path], capture_output=True, timeout=DEADLINE)
                self.assertEqual((result.returncode, result.stderr), (0, b""), result)
                self.assertEqual([line.split(b"\t")[3].decode()
                                  for line in result.stdout.splitlines()], shown)

    def test_private_addresses_are_not_checked_unless_allowed(self):
        counted = self.listener(greets)
        self.install.write("Dialbook.ini", b"[verify]\ntimeout = 1\n")
        self.install.boards(("Local", f"Id: 0000000A\r\nTelnet: 127.0.0.1:{counted.port}\r\n"),
                            ("Named", f"Id: 0000000B\r\nTelnet: localhost:{counted.port}\r\n"))
        before = self.install.files()
        result = self.install.verify()
        self.assertEqual((result.returncode, result.stderr), (0, b""), result)
        not_checked = "not checked (a private, loopback or link-local address)"
        self.assertEqual(result.stdout.decode(),
                         f"0000000A\t57-1\tLocal\t127.0.0.1:{counted.port}\t{not_checked}\n"
                         f"0000000B\t57-2\tNamed\tlocalhost:{counted.port}\t{not_checked}\n"
                         "0 boards answered, 0 silent, 0 without an address, 2 not checked "
                         "(private addresses; [verify] allow_private = yes checks them)\n")
        self.assertFalse(counted.accepted.is_set())
        after = self.install.files()
        after.pop("Dialbook.lck", None)
        self.assertEqual(after, before)

    def test_a_kill_while_the_boards_are_checked_changes_nothing(self):
        silent = self.listener(says_nothing)
        greeting = self.listener(greets)
        self.install.write("Dialbook.ini", b"[verify]\nallow_private = yes\ntimeout = 20\n")
        self.install.boards(("Quiet", f"Id: 0000000A\r\nTelnet: 127.0.0.1:{silent.port}\r\n"),
                            ("Greets", f"Id: 0000000B\r\nTelnet: 127.0.0.1:{greeting.port}\r\n"))
        before = self.install.files()
        for sig in (signal.SIGKILL, signal.SIGTERM):
            with self.subTest(signal=sig):
                silent.accepted.clear()
                door = subprocess.Popen([DOOR, "--verify", "--home", self.install.path],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                self.assertTrue(silent.accepted.wait(DEADLINE))
                door.send_signal(sig)
                door.communicate(timeout=DEADLINE)
                self.assertEqual(door.returncode, -sig)
                after = self.install.files()
                after.pop("Dialbook.lck", None)
                self.assertEqual(after, before)


if __name__ == "__main__":
    unittest.main()
