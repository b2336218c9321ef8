"""The door as a process that a careless host starts: standard streams
closed, too few descriptors, a file-size limit, a monitor that cannot be
written or that is one of the door's own files, and --check on a listing
file far larger than any listing. Each runs the built door in a child
process with the limit set there, never in the test itself."""
import os
import resource
import socket
import subprocess
import unittest

import door_harness as h

ADD_KEYS = b"Next\rSysop\r0121234567Hours\rPlace\rModem\rNNNNNOne\rTwo\r"


def limited(kind, soft, hard=None, close=()):
    """A preexec_fn: the limit set (and descriptors closed) in the child."""
    def apply():
        for fd in close:
            os.close(fd)
        resource.setrlimit(kind, (soft, soft if hard is None else hard))
    return apply


class Descriptors(unittest.TestCase):
    def setUp(self):
        self.install = h.Installation("COM1:")
        self.addCleanup(self.install.cleanup)

    def test_closed_standard_streams_are_held_on_dev_null(self):
        # A daemon-style host starts a socket door with 0, 1 and 2 closed:
        # the door's own descriptors must not take their places.
        open(os.path.join(self.install.outside, "stderr"), "wb").close()  # the door has none
        ours, theirs = socket.socketpair()
        self.addCleanup(ours.close)
        number = theirs.fileno()
        process = subprocess.Popen([h.DOOR, "--line", f"fd:{number}"], cwd=self.install.path,
                                   pass_fds=[number], start_new_session=True,
                                   preexec_fn=lambda: [os.close(fd) for fd in (0, 1, 2)])
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
        theirs.close()
        door = h.Door(process, ours.fileno(), ours.fileno(), self.install, ours.close)
        door._is_socket = True
        door.expect(h.WELCOME_PROMPT)
        streams = [os.readlink(f"/proc/{process.pid}/fd/{fd}") for fd in (0, 1, 2)]
        self.assertEqual(streams, ["/dev/null"] * 3)
        door.send(b" ")
        door.expect(h.MENU_PROMPT)
        door.send(b"q\r")
        self.assertEqual(door.finish(), 0, door.show())

    def test_no_descriptor_for_the_signal_pipe_ends_at_once(self):
        # Three descriptors taken and a limit of four: the hang-up handling
        # cannot be set up, so no visit runs without it.
        for limit, code in [(4, 71), (64, 0)]:
            with self.subTest(limit=limit):
                result = subprocess.run([h.DOOR], cwd=self.install.path, input=b" q\r",
                                        capture_output=True, timeout=h.DEADLINE,
                                        preexec_fn=limited(resource.RLIMIT_NOFILE, limit))
                self.assertEqual(result.returncode, code, result)
                if code == 71:
                    self.assertEqual((result.stdout, result.stderr),
                                     (b"", b"dialbook: cannot start: no descriptor left for the "
                                           b"door's signal pipe (Too many open files)\n"))
                else:
                    self.assertTrue(result.stdout.endswith(b"Press  <ENTER>  To Continue...\r\n"))


class FileSizeLimit(unittest.TestCase):
    def setUp(self):
        self.install = h.Installation("COM1:")
        self.addCleanup(self.install.cleanup)

    def test_a_write_past_the_limit_is_a_failed_write_not_a_kill(self):
        # RLIMIT_FSIZE of 160 bytes (room for the new listing with its id, not for
        # the full bulletin): the Add's writes fail with EFBIG (27),
        # reported as any failed file operation, instead of SIGXFSZ.
        stderr = os.path.join(self.install.outside, "stderr")
        with open(stderr, "wb") as err:
            process = subprocess.Popen([h.DOOR], cwd=self.install.path, stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, stderr=err,
                                       preexec_fn=limited(resource.RLIMIT_FSIZE, 160))
        door = h.Door(process, process.stdout.fileno(), process.stdin.fileno(), self.install,
                      lambda: None, closers=[process.stdin.close, process.stdout.close])
        self.addCleanup(door.close)
        door.expect(h.WELCOME_PROMPT)
        door.send(b" a")
        door.expect(b"New listing")
        door.send(ADD_KEYS)
        door.expect(b"Is This What You Want? (Y/n/q): ")
        door.send(b"y")
        code = door.finish()
        self.assertEqual(code, 27, door.show())
        self.assertEqual(door.stderr(), b"File error 27 (File too large): Full.txt (write)\n")

    def test_a_monitor_at_the_limit_is_dropped_with_one_line(self):
        monitor = os.path.join(self.install.outside, "monitor")
        stderr = os.path.join(self.install.outside, "stderr")
        with open(stderr, "wb") as err:
            result = subprocess.run([h.DOOR, "--monitor", monitor], cwd=self.install.path,
                                    input=b" " + b"x" * 20 + b"q\r", stdout=subprocess.PIPE,
                                    stderr=err, timeout=h.DEADLINE,
                                    preexec_fn=limited(resource.RLIMIT_FSIZE, 1000))
        self.assertEqual(result.returncode, 0)
        self.assertTrue(result.stdout.endswith(b"Press  <ENTER>  To Continue...\r\n"))
        self.assertEqual(result.stdout.count(h.MENU_PROMPT), 21)
        with open(stderr, "rb") as err:
            self.assertEqual(err.read(), b"dialbook: the monitor " + monitor.encode()
                             + b" cannot be written (File too large); nothing more goes there "
                             b"in this visit\n")
        self.assertLessEqual(os.path.getsize(monitor), 1000)


class Monitor(unittest.TestCase):
    def setUp(self):
        self.install = h.Installation("COM1:")
        self.addCleanup(self.install.cleanup)

    def run_door(self, *args, keys=b" q\r"):
        return subprocess.run([h.DOOR, *args], cwd=self.install.path, input=keys,
                              capture_output=True, timeout=h.DEADLINE)

    def test_a_file_monitor_is_shown_as_on_the_sysops_terminal(self):
        # CP437 art as UTF-8, the screen channel in its colours: tail -f
        # of the file reads as the sysop's terminal shows it.
        monitor = os.path.join(self.install.outside, "monitor")
        result = self.run_door("--monitor", monitor)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        clear = b"\x1b[2J\x1b[H"
        header = h.HEADER.decode("cp437").encode("utf-8")
        with open(monitor, "rb") as source:
            self.assertEqual(
                source.read(),
                clear + header + b"\r\nWelcome to Dialbook!\r\nPress  <ENTER>  To Continue...\r\n"
                + clear + h.MENU.decode("cp437").encode("utf-8") + b"      " + h.MENU_PROMPT
                + clear + clear + header + b"\x1b[0;1;33mPlease Wait while Test BBS Reloads.\r\n"
                + b"\x1b[0mPress  <ENTER>  To Continue...\r\n")

    def test_a_monitor_that_cannot_be_opened_is_said_once(self):
        monitor = os.path.join(self.install.outside, "no", "such", "monitor")
        result = self.run_door("--monitor", monitor, keys=b" xxq\r")
        self.assertEqual(result.returncode, 0)
        self.assertTrue(result.stdout.endswith(b"Press  <ENTER>  To Continue...\r\n"))
        self.assertEqual(result.stderr, b"dialbook: --monitor " + monitor.encode()
                         + b" cannot be opened (No such file or directory); the visit goes on "
                         b"without it\n")

    def test_a_monitor_that_is_one_of_the_doors_files_is_refused(self):
        # The same file, not only the same name: a link from elsewhere too.
        os.link(os.path.join(self.install.path, "U57-1.BBS"),
                os.path.join(self.install.outside, "linked"))
        rows = [
            ("Users.Idx", "Users.Idx"),
            ("users.idx", "Users.Idx"),
            (os.path.join(self.install.outside, "linked"), "U57-1.BBS"),
            ("Full.txt", "Full.txt"),  # a bulletin not written yet
            ("Dialbook.jnl", "Dialbook.jnl"),
            ("Dbk.cfg", "Dbk.cfg"),
            ("Menu.ans", "Menu.ans"),
            ("Dialbook.ini", "Dialbook.ini"),
        ]
        before = self.install.snapshot()
        for path, own in rows:
            with self.subTest(path):
                result = self.run_door("--monitor", path)
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (64, b"", f"dialbook: --monitor {os.path.join(self.install.path, path)}"
                                           f" is the door's own {own}; give it a file of its own\n"
                                  .encode()))
                self.assertEqual(self.install.snapshot(), before)


class CheckOnAHugeListing(unittest.TestCase):
    def test_memory_stays_flat(self):
        # A 99 MB listing file: --check counts its lines and holds none.
        install = h.Installation("COM1:")
        self.addCleanup(install.cleanup)
        for name in ("Header.asc", "Menu.asc", "Cfig.ans"):
            install.write(name, b"art\r\n")
        line = b"x" * 98 + b"\r\n"
        with open(os.path.join(install.path, "U57-1.BBS"), "wb") as out:
            for _ in range(99):
                out.write(line * 10000)
        # Under AddressSanitizer, freed blocks wait in its quarantine (up to
        # 256 MiB): without it the figure is the door's own.
        env = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "")
                   + ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0")
        result = subprocess.run([h.DOOR, "--check"], cwd=install.path, capture_output=True,
                                timeout=60, env=env)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (1, b'note: nodes/DOOR.SYS read as DOOR.SYS: a remote visit (line 1 '
                             b'"COM1:"); caller "Ann Smith" (line 10), record "57" (line 26), '
                             b'45 minutes left (line 19), ANSI screens (line 20)\n'
                             b"U57-1.BBS: has 990000 lines where a listing has 14\n"
                             b"1 problem found.\n", b""))
        # The largest of this test's children, the check among them (a
        # whole-file read took ten times the file).
        peak_mib = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
        print(f"--check of a 99 MB listing file: peak resident {peak_mib:.1f} MiB")
        self.assertLess(peak_mib, 64)


if __name__ == "__main__":
    unittest.main()
