"""The board's user: an installation that root made and the user the board
runs its doors as cannot write. The door says so at start and refuses Add,
Edit and Delete at their keys, before any form; View says an index it cannot
read is unreadable; --list and --export still read; --check --as names what
that user cannot do, which --check run as root does not see. Run for real as
the system's "nobody", which only root can do."""
import os
import pwd
import subprocess
import unittest

import door_harness as h
from program_test import FILES, GOODBYE, MENU, WELCOME, line

try:
    NOBODY = pwd.getpwnam("nobody")
except KeyError:
    NOBODY = None

REFUSED = (b"      \x1b[1;31;40mThe list cannot be changed now; the sysop has been told. "
           b"Press Any Key To Continue\x1b[1;33;40m\r\n")
UNREADABLE = (b"      \x1b[1;31;40mThe list cannot be read now; the sysop has been told. "
              b"Press Any Key To Continue\x1b[1;33;40m\r\n")
LISTING = h.LISTING


@unittest.skipUnless(os.geteuid() == 0 and NOBODY is not None,
                     "needs root, to run the door as the user nobody")
class BoardUser(unittest.TestCase):
    def setUp(self):
        self.install = h.Installation("COM1:", files=dict(
            FILES, **{"Users.Idx": h.INDEX, "U57-1.BBS": LISTING, "Header.asc": b"Header\r\n",
                      "Menu.asc": b"[A]dd [Q]uit\r\n", "Enter.ans": h.ENTER,
                      "Enter1.ans": h.ENTER1, "Cfig.ans": b"Set-up\r\n"}))
        self.addCleanup(self.install.cleanup)
        # Root's, readable by all, writable by root alone, as `cp -r` as root leaves it.
        for root, dirs, files in os.walk(self.install.path):
            os.chmod(root, 0o755)
            for name in files:
                os.chmod(os.path.join(root, name), 0o644)

    def run_as_nobody(self, *args, keys=b""):
        return subprocess.run([h.DOOR, *args], input=keys, cwd=self.install.path,
                              capture_output=True, timeout=h.DEADLINE,
                              user=NOBODY.pw_uid, group=NOBODY.pw_gid, extra_groups=[])

    def check(self, result, code, stdout, stderr):
        transcript = f"exit {result.returncode}\nstdout {result.stdout!r}\nstderr {result.stderr!r}"
        self.assertEqual((result.returncode, result.stdout, result.stderr), (code, stdout, stderr),
                         transcript)

    def cannot_write(self):
        return (b"The list cannot be changed until this is mended: the installation directory "
                + self.install.path.encode() + b" cannot be written by user nobody "
                b"(Permission denied)\n")

    def test_changes_are_refused_at_the_menu_key_and_the_files_stay(self):
        before = self.install.snapshot()
        # A, E and D each get the red line and a key; nothing of a form.
        result = self.run_as_nobody(keys=b"\rAxExDxQ\r")
        self.check(result, 0,
                   line(WELCOME + MENU + REFUSED + MENU + REFUSED + MENU + REFUSED + MENU
                        + GOODBYE),
                   self.cannot_write())
        self.assertEqual(self.install.snapshot(), before)

    def test_view_says_an_index_it_cannot_read_is_unreadable(self):
        os.chmod(os.path.join(self.install.path, "Users.Idx"), 0o600)
        result = self.run_as_nobody(keys=b"\rVxQ\r")
        self.check(result, 0, line(WELCOME + MENU + UNREADABLE + MENU + GOODBYE),
                   self.cannot_write()
                   + b"File error 13 (Permission denied): Users.Idx\n")

    def test_list_and_export_read_for_a_user_who_cannot_write(self):
        for args in (["--list"], ["--export", "json"], ["--export", "text"]):
            with self.subTest(args):
                as_root = subprocess.run([h.DOOR, *args], cwd=self.install.path,
                                         capture_output=True, timeout=h.DEADLINE)
                self.assertEqual(as_root.returncode, 0, as_root)
                result = self.run_as_nobody(*args)
                self.check(result, 0, as_root.stdout, b"")

    def test_check_as_the_board_user_names_what_root_does_not_see(self):
        as_root = subprocess.run([h.DOOR, "--check"], cwd=self.install.path,
                                 capture_output=True, timeout=h.DEADLINE)
        self.assertEqual((as_root.returncode, as_root.stdout.splitlines()[-1]),
                         (0, b"All is well."), as_root)
        result = subprocess.run([h.DOOR, "--check", "--as", "nobody"], cwd=self.install.path,
                                capture_output=True, timeout=h.DEADLINE)
        self.assertEqual(result.returncode, 1, result)
        lines = result.stdout.splitlines()
        self.assertEqual(lines[:2], [b"note: checked as user nobody",
                                     self.cannot_write()[len(b"The list cannot be changed until "
                                                             b"this is mended: "):-1]])
        self.assertIn(b"Dbk.cfg line 2: the full bulletin cannot be written in \".\" "
                      b"(Permission denied)", lines)
        # Only root may take another user's place.
        result = self.run_as_nobody("--check", "--as", "root")
        self.check(result, 64, b"",
                   b"dialbook: --check --as root: only root can check as another user\n")


if __name__ == "__main__":
    unittest.main()
