"""A remote caller on each kind of line a host gives the door: the standard
streams as pipes, a pseudo-terminal (as the door's own terminal and as
--line PATH, left cooked by the host), a telnet socket as --line fd:N, and a
UTF-8 terminal with --utf8. However the caller's terminal sends Enter,
Backspace and the cursor keys, the visit is byte for byte the one of a
caller who sent plain CR, BS and the PC's extended keys."""
import os
import unittest

import door_harness as h

ENTER, BS, LEFT, DELETE, FFH = "enter", "backspace", "cursor-left", "delete", "FFh"

# A whole visit: add a listing through the form (rubbing out with
# Backspace, cursor-left and Delete), redraw the menu with an FFh key, view
# the new listing, quit. Each step waits for its prompt, then types.
VISIT = [
    (h.WELCOME_PROMPT, [b" "]),
    (h.MENU_PROMPT, [b"a"]),
    (b"New listing", [b"Abx", LEFT, b"c", ENTER, b"Sysx", BS, b"op", ENTER, b"012", b"1234567",
                      b"9-5", ENTER, b"Herq", DELETE, b"e", ENTER, b"V.90", ENTER, b"yNnyY",
                      b"One", ENTER, b"Two", ENTER]),
    (b"Is This What You Want? (Y/n/q): ", [b"y"]),
    (h.MENU_PROMPT, [FFH]),
    (h.MENU_PROMPT, [b"v"]),
    (b"Enter Number of BBS to View (0 quits): ", [b"2", ENTER]),
    (h.WELCOME_PROMPT, [ENTER]),
    (h.MENU_PROMPT, [b"q"]),
    (h.WELCOME_PROMPT, [ENTER]),
]

# How each kind of terminal types the keys; a list is sent in that many
# writes, so a sequence reaches the door split.
PLAIN = {ENTER: b"\r", BS: b"\b", LEFT: b"\0K", DELETE: b"\0S", FFH: b"\xff"}
PIPES = {ENTER: [b"\r", b"\n"], BS: b"\x7f", LEFT: [b"\x1b", b"[D"], DELETE: [b"\x1b[", b"3~"],
         FFH: b"\xff"}
UTF8 = dict(PIPES, **{FFH: "\u00a0".encode()})  # the CP437 FFh glyph
TERMINAL = {ENTER: b"\r", BS: b"\x7f", LEFT: b"\x1bOD", DELETE: b"\x1b[3~", FFH: b"\xff"}
TELNET = {ENTER: b"\r\0", BS: b"\x7f", LEFT: [b"\x1b[\xff", b"\xf1D"], DELETE: b"\x1b[3~",
          FFH: b"\xff\xff"}

IAC, SB, SE, WILL, WONT, DO, DONT = 255, 250, 240, 251, 252, 253, 254
ECHO, SGA, TERMINAL_TYPE, WINDOW_SIZE = 1, 3, 24, 31
# What a telnet client says when it connects: it confirms the board's echo
# and go-ahead, offers its window size and asks for a terminal type.
NEGOTIATION = bytes([IAC, DO, ECHO, IAC, DO, SGA, IAC, WILL, WINDOW_SIZE,
                     IAC, SB, WINDOW_SIZE, 0, 80, 0, 24, IAC, SE, IAC, DO, TERMINAL_TYPE])
# On a handed-over socket the door asks for nothing: it agrees to echo and go
# without go-aheads, once each, and refuses what it does not do.
ANSWERS = [bytes([IAC, WILL, ECHO]), bytes([IAC, WILL, SGA]), bytes([IAC, DONT, WINDOW_SIZE]),
           bytes([IAC, WONT, TERMINAL_TYPE])]


def run_visit(door, keys, first=b""):
    """Drives VISIT, typing its keys as `keys` says; returns the exit code."""
    try:
        for number, (prompt, typed) in enumerate(VISIT):
            door.expect(prompt)
            if number == 0 and first:
                door.send(first)
            for key in typed:
                chunks = keys.get(key, key) if isinstance(key, str) else key
                door.send_split(chunks if isinstance(chunks, list) else [chunks])
        return door.finish()
    except AssertionError:
        door.close()
        raise


def telnet_decode(stream):
    """What a telnet client makes of the door's bytes: the data, and the
    commands in the order they came."""
    data, commands, i = bytearray(), [], 0
    while i < len(stream):
        if stream[i] != IAC:
            data.append(stream[i])
            i += 1
        elif stream[i + 1] == IAC:
            data.append(IAC)
            i += 2
        else:
            commands.append(bytes(stream[i:i + 3]))
            i += 3
    return bytes(data), commands


class RemoteCallerOnEveryLine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The caller who types as the door's logic reads: plain CR, BS, 0 4Bh.
        install = h.Installation("COM1:")
        monitor = os.path.join(install.outside, "monitor")
        door = h.Door.on_pipes(install, "--monitor", monitor)
        try:
            code = run_visit(door, PLAIN)
            assert code == 0, door.show()
            cls.reference = door.transcript
            cls.reference_files = install.snapshot()
            with open(monitor, "rb") as source:
                cls.reference_console = source.read()
        finally:
            door.close()
            install.cleanup()

    def setUp(self):
        self.install = h.Installation("COM1:")
        self.door = None

    def tearDown(self):
        if self.door is not None:
            self.door.close()
        self.install.cleanup()

    def check(self, code, transcript):
        self.assertEqual(code, 0, self.door.show())
        self.assertEqual(transcript, self.reference, self.door.show())
        self.assertEqual(self.install.snapshot(), self.reference_files)
        self.assertEqual(self.door.stderr(), b"")

    def test_reference_visit_added_and_showed_the_listing(self):
        self.assertEqual(self.reference_files["U57-2.BBS"],
                         b"Abc\r\nSysop\r\n012\r\n123-4567\r\n9-5\r\nHere\r\nV.90\r\n"
                         b"Y\r\nN\r\nN\r\nY\r\nY\r\nOne\r\nTwo\r\n")
        self.assertEqual(self.reference_files["Users.Idx"], b"Ann Smith\r\n57\r\n2\r\n~~~~\r\n")

    def test_standard_streams_with_cr_lf_del_and_split_sequences(self):
        self.door = h.Door.on_pipes(self.install)
        self.check(run_visit(self.door, PIPES), self.door.transcript)

    def test_stdio_door_on_a_cooked_pseudo_terminal(self):
        self.door = h.Door.on_terminal(self.install)
        code = run_visit(self.door, TERMINAL)
        self.check(code, self.door.transcript)
        self.assertEqual(h.terminal_settings(self.door.slave), self.door.settings_before)

    def test_line_path_on_a_cooked_pseudo_terminal(self):
        self.door = h.Door.on_line_terminal(self.install)
        code = run_visit(self.door, TERMINAL)
        self.check(code, self.door.transcript)
        self.assertEqual(self.door.console(), self.reference_console)
        self.assertEqual(h.terminal_settings(self.door.slave), self.door.settings_before)

    def test_telnet_socket_with_negotiation_iac_and_cr_nul(self):
        self.door = h.Door.on_socket(self.install)
        code = run_visit(self.door, TELNET, first=NEGOTIATION)
        data, commands = telnet_decode(self.door.transcript)
        self.check(code, data)
        self.assertEqual(commands, ANSWERS)
        self.assertEqual(self.door.transcript.count(b"\xff\xff"), self.reference.count(b"\xff"))
        self.assertEqual(self.door.console(), self.reference_console)

    def test_utf8_caller_gets_unicode_for_cp437(self):
        self.door = h.Door.on_pipes(self.install, "--utf8")
        code = run_visit(self.door, UTF8)
        self.assertEqual(code, 0, self.door.show())
        self.assertEqual(self.door.transcript, self.reference.decode("cp437").encode("utf-8"),
                         self.door.show())
        self.assertEqual(self.install.snapshot(), self.reference_files)


if __name__ == "__main__":
    unittest.main()
