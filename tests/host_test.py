"""What Linux hosts hand the door: DOOR.SYS with LF-only line ends, "COM0:"
for every stdio door (with --remote), "COM0:STDIO"-style port texts, one
drop file per node (--dropfile), doors started in the host's own directory
(--home), and command-line mistakes. Each visit is the one a host writing
the textbook DOOR.SYS gets."""
import os
import subprocess
import unittest

import door_harness as h

BOB = h.drop_file("COM2:", name="Bob Jones", record="58")
BOB_LISTING = h.LISTING.replace(b"Old Board", b"Bob's Board")


def edit_visit(board):
    """What the caller of visit() sees when the drop file's caller has one
    listing, `board`: the door's screens, every clear followed by a home."""
    return (b"\x1b[2J" + h.HEADER + b"\r\nWelcome to Dialbook!\r\n" + h.WELCOME_PROMPT + b"\r\n"
            + b"\x1b[2J" + h.MENU + b"      " + h.MENU_PROMPT + b"\x1b[2J"
            + b"\x1b[2J\x1b[1;33;40m\r\n\x1b[1;1H 1. " + board + b"\r\n"
            + b" \r\nEnter Number of BBS to Change (0 quits): 0"
            + b"\x1b[2J" + h.MENU + b"      " + h.MENU_PROMPT + b"\x1b[2J"
            + b"\x1b[2J" + h.HEADER + b"Please Wait while Test BBS Reloads.\r\n"
            + h.WELCOME_PROMPT + b"\r\n").replace(b"\x1b[2J", b"\x1b[2J\x1b[H")


def visit(install, *args, cwd=None):
    """A remote caller looks at the Edit picker (which shows the listings
    filed under the drop file's name and record number), leaves it, quits."""
    door = h.Door.on_pipes(install, *args, cwd=cwd)
    try:
        door.expect(h.WELCOME_PROMPT)
        door.send(b" ")
        door.expect(h.MENU_PROMPT)
        door.send(b"e")
        door.expect(b"(0 quits): ")
        door.send(b"0\r")
        door.expect(h.MENU_PROMPT)
        door.send(b"q")
        door.expect(h.WELCOME_PROMPT)
        door.send(b"\r")
        return door.finish(), door.transcript
    finally:
        door.close()


class HostStyles(unittest.TestCase):
    def install(self, port="COM2:", drop=None):
        install = h.Installation(port, drop=drop)
        self.addCleanup(install.cleanup)
        install.write("U58-1.BBS", BOB_LISTING)
        install.write("Users.Idx", h.INDEX.replace(b"~~~~", b"Bob Jones\r\n58\r\n1\r\n~~~~"))
        return install

    def reference(self, drop=None):
        code, transcript = visit(self.install(drop=drop))
        self.assertEqual(code, 0)
        return transcript

    def test_textbook_drop_file_shows_the_callers_own_listings(self):
        self.assertEqual(self.reference(), edit_visit(b"Old Board"))
        self.assertEqual(self.reference(drop=BOB), edit_visit(b"Bob's Board"))

    def test_drop_files_that_name_the_same_remote_visit(self):
        expected = self.reference()
        rows = [
            ("LF-only line ends", "COM2:", h.drop_file("COM2:", eol="\n"), ()),
            ("COM0: with --remote", "COM0:", None, ("--remote",)),
            ("COM0:STDIO", "COM0:STDIO", None, ()),
            ("COM0:SOCKET3 with --remote", "COM0:SOCKET3", None, ("--remote",)),
        ]
        for name, port, drop, args in rows:
            with self.subTest(name):
                install = self.install(port, drop=drop)
                code, transcript = visit(install, *args)
                self.assertEqual(code, 0)
                self.assertEqual(transcript, expected)

    def test_dropfile_option_reads_another_nodes_file(self):
        install = self.install()  # its own DOOR.SYS is Ann's
        os.mkdir(os.path.join(install.path, "nodes", "node2"))
        install.write("nodes/node2/door.sys", BOB)
        code, transcript = visit(install, "--dropfile", "nodes/node2/DOOR.SYS")
        self.assertEqual(code, 0)
        self.assertEqual(transcript, edit_visit(b"Bob's Board"))

    def test_home_option_from_the_hosts_directory(self):
        expected = self.reference()
        install = self.install()
        code, transcript = visit(install, "--home", install.path, cwd=install.outside)
        self.assertEqual(code, 0)
        self.assertEqual(transcript, expected)
        # A relative --dropfile is where the host started the door, beside
        # its other paths; the installation's own DOOR.SYS is Ann's.
        with open(os.path.join(install.outside, "DOOR.SYS"), "wb") as node:
            node.write(BOB)
        code, transcript = visit(install, "--home", install.path, "--dropfile", "door.sys",
                                 cwd=install.outside)
        self.assertEqual(code, 0)
        self.assertEqual(transcript, edit_visit(b"Bob's Board"))

    def test_command_line_mistakes_and_questions(self):
        rows = [
            (["--bogus"], 64, b"", b"dialbook: unknown option --bogus (try --help)\n"),
            (["--idle", "soon"], 64, b"", b"dialbook: --idle takes whole minutes, not soon (try --help)\n"),
            (["--line", "fd:x"], 64, b"", b"dialbook: bad descriptor in --line fd:x (try --help)\n"),
            (["--version"], 0, b"dialbook 1.0.0\n", b""),
        ]
        for args, code, stdout, stderr in rows:
            with self.subTest(args=args):
                result = subprocess.run([h.DOOR, *args], capture_output=True, timeout=h.DEADLINE,
                                        stdin=subprocess.DEVNULL)
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (code, stdout, stderr))

    def test_descriptor_the_host_did_not_leave_open_is_no_driver(self):
        install = self.install()
        result = subprocess.run([h.DOOR, "--line", "fd:97"], cwd=install.path,
                                capture_output=True, timeout=h.DEADLINE, stdin=subprocess.DEVNULL)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (1, b"\r\n\x04 Fossil driver is not loaded.\r\n",
                          b"dialbook: cannot use descriptor 97: Bad file descriptor\n"
                          b"\x04 Fossil driver is not loaded.\n"))


if __name__ == "__main__":
    unittest.main()
