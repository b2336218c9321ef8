"""A remote caller on each kind of line a host gives the door: the standard
streams as pipes, a pseudo-terminal (as the door's own terminal and as
--line PATH, left cooked by the host), a telnet socket as --line fd:N, and a
UTF-8 terminal with --utf8. However the caller's terminal sends Enter,
Backspace and the cursor keys, the visit is byte for byte the one of a
caller who sent plain CR, BS and the PC's extended keys."""
import os
import socket
import termios
import time
import unittest

import door_harness as h
import screen_model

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
                cls.reference_monitor = source.read()
        finally:
            door.close()
            install.cleanup()
        # The sysop's console on the standard output, as the door writes it
        # (the monitor above is shown as UTF-8, as on the sysop's terminal).
        install = h.Installation("COM1:")
        door = h.Door.on_line_terminal(install)
        try:
            code = run_visit(door, TERMINAL)
            assert code == 0, door.show()
            cls.reference_console = door.console()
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
        # Each visit's Add draws an id of its own.
        self.assertEqual(h.without_ids(self.install.snapshot()), h.without_ids(self.reference_files))
        self.assertEqual(self.door.stderr(), b"")

    def test_reference_visit_added_and_showed_the_listing(self):
        self.assertEqual(h.added(self.reference_files["U57-2.BBS"]),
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

    def test_a_monitor_is_the_sysops_view_of_a_socket_visit_too(self):
        # Under a host that hands over a socket and gives the door /dev/null
        # as its standard output, the monitor is the sysop's only view.
        monitor = os.path.join(self.install.outside, "monitor")
        self.door = h.Door.on_socket(self.install, "--monitor", monitor)
        code = run_visit(self.door, TELNET, first=NEGOTIATION)
        data, _ = telnet_decode(self.door.transcript)
        self.check(code, data)
        with open(monitor, "rb") as source:
            self.assertEqual(source.read(), self.reference_monitor)
        self.assertEqual(self.door.console(), b"")

    def test_every_screen_starts_at_the_top_on_a_vt100(self):
        # A VT-style terminal's clear does not home the cursor; the door's
        # home after it does, on the caller's line and on the monitor.
        for name, stream in [("line", self.reference), ("monitor", self.reference_monitor)]:
            with self.subTest(name):
                screen = screen_model.Screen(vt100=True).feed(stream)
                # welcome, menus, the form, View's picker and listing, goodbye
                self.assertGreaterEqual(len(screen.screen_starts), 9)
                self.assertEqual([row for row, _ in screen.screen_starts],
                                 [1] * len(screen.screen_starts), screen.screen_starts)

    def test_utf8_caller_gets_unicode_for_cp437(self):
        self.door = h.Door.on_pipes(self.install, "--utf8")
        code = run_visit(self.door, UTF8)
        self.assertEqual(code, 0, self.door.show())
        self.assertEqual(self.door.transcript, self.reference.decode("cp437").encode("utf-8"),
                         self.door.show())
        screen = screen_model.Screen(vt100=True).feed(
            self.door.transcript.decode("utf-8").encode("cp437", errors="replace"))
        self.assertEqual({row for row, _ in screen.screen_starts}, {1})
        # Each visit's Add draws an id of its own.
        self.assertEqual(h.without_ids(self.install.snapshot()), h.without_ids(self.reference_files))


# The rest of a listing after its board name, typed as the caller's keys.
FORM = b"Sy\r0121234567h\rl\rm\rYNYNYd1\rd2\r"
PAUSE = 0.3  # longer than the lone-ESC wait: a slow link holding a sequence's end


def listing(board):
    """The listing file of `board` with the rest as FORM types it."""
    return (board + b"\r\nSy\r\n012\r\n123-4567\r\nh\r\nl\r\nm\r\nY\r\nN\r\nY\r\nN\r\nY\r\n"
            b"d1\r\nd2\r\n")


def typed_visit(door, parts):
    """Sends `parts` (bytes, or a float: a pause once the door has read all
    before it) and returns the exit code."""
    for part in parts:
        if isinstance(part, float):
            door._wait_taken()
            time.sleep(part)
        else:
            door.send(part)
    return door.finish()


class KeysReadWhole(unittest.TestCase):
    """A key sequence is one key however it arrives: split by a pause, of any
    length, a mouse report; an extended key is one key at every one-key
    prompt, and its two halves only in a field."""

    def setUp(self):
        self.install = h.Installation("COM1:")
        self.doors = []

    def tearDown(self):
        for door in self.doors:
            door.close()
        self.install.cleanup()

    def run_on_pipes(self, parts, *args):
        door = h.Door.on_pipes(self.install, *args)
        self.doors.append(door)
        code = typed_visit(door, parts)
        self.assertEqual(code, 0, door.show())
        return door

    def test_a_sequence_split_by_a_pause_at_the_menu_opens_nothing(self):
        # Cursor-left arrives as one key, which only redraws the menu, and
        # cursor-up as nothing: no Delete of listing 1 by a "D", no Add by an "A".
        door = self.run_on_pipes([b"\r", PAUSE, b"\x1b[", PAUSE, b"D", PAUSE, b"1\r", PAUSE,
                                  b"\x1b[", PAUSE, b"A", PAUSE, b"q\r"])
        reference = self.run_on_pipes([b"\rx1\rq\r"])  # as a key that is no command
        self.assertEqual(door.transcript, reference.transcript)
        self.assertEqual(self.install.read("U57-1.BBS"), h.LISTING)
        self.assertEqual(self.install.read("Users.Idx"), h.INDEX)

    def test_sequences_split_by_a_pause_in_the_fields_and_at_the_question(self):
        self.run_on_pipes([
            b"\ra", b"AB\x1b[", PAUSE, b"DC\r",          # cursor-left
            b"Syx\x1b[1;", PAUSE, b"5D\r",               # ctrl-left
            b"0121234567", b"hx\x1b[3", PAUSE, b"~\r",   # Delete
            b"lx\x1bO", PAUSE, b"D\r",                   # cursor-left, SS3
            b"m\rYNYNYd1\rd2\r",
            b"\x1b[", PAUSE, b"D",                       # at the question: the form anew
            b"Second\r" + FORM + b"Y", b"q\r"])
        self.assertEqual(h.added(self.install.read("U57-2.BBS")), listing(b"Second"))
        door = self.run_on_pipes([b"\ra", b"AB\x1b[", PAUSE, b"DC\r", b"Syx\x1b[1;", PAUSE, b"5D\r",
                                  b"0121234567", b"hx\x1b[3", PAUSE, b"~\r", b"lx\x1bO", PAUSE,
                                  b"D\r", b"m\rYNYNYd1\rd2\rYq\r"])
        self.assertEqual(h.added(self.install.read("U57-3.BBS")), listing(b"AC"), door.show())

    def test_an_extended_key_at_the_question_starts_the_form_afresh(self):
        # The whole key is the 0 that restarts the form, with an empty board
        # name; its scan code never lands in the name.
        rows = [(b"\x1b[D", b"Second"), (b"\x1bOD", b"Second"), (b"\x1b[3~", b"Second")]
        for number, (key, board) in enumerate(rows, start=2):
            with self.subTest(key=key):
                door = self.run_on_pipes([b"\rAFirst\r" + FORM + key + b"Second\r" + FORM + b"Yq\r"])
                self.assertEqual(h.added(self.install.read(f"U57-{number}.BBS")), listing(board),
                                 door.show())

    def test_long_sequences_and_mouse_reports_are_consumed_whole(self):
        rows = [
            (b"AB\x1b[1;1;1;1;1;1;1;1DC", b"AC"),           # 18 bytes: cursor-left
            (b"AB\x1b[" + b"1;" * 30 + b"5~C", b"ABC"),      # 64 bytes: no key
            (b"AB\x1b[M !!C", b"ABC"),                       # X10 mouse report
            (b"AB\x1b[M\x7f\xff\xffC", b"ABC"),              # one far down and right
            (b"AB\x1b[<0;12;5MC\x1b[<0;12;5m", b"ABC"),      # SGR mouse, press and release
        ]
        for number, (keys, board) in enumerate(rows, start=2):
            with self.subTest(keys=keys):
                door = self.run_on_pipes([b"\rA" + keys + b"\r" + FORM + b"Yq\r"])
                self.assertEqual(h.added(self.install.read(f"U57-{number}.BBS")), listing(board),
                                 door.show())

    def test_page_down_and_f7_at_the_sysops_keyboard(self):
        install = h.Installation("COM0:")
        door = h.Door.on_terminal(install)
        self.doors.append(door)
        try:
            door.expect(h.WELCOME_PROMPT)
            door.send(b"\r")
            door.expect(h.MENU_PROMPT)
            door.send(b"\x1b[18~")  # F7: its scan code is "A", no Add form
            door.expect(h.MENU_PROMPT)
            door.send(b"a")
            door.expect(b"New listing")
            door.send(b"First\r" + FORM)
            door.expect(b"Is This What You Want? (Y/n/q): ")
            door.send(b"\x1b[6~")  # Page Down: the form anew, no "Q" in the name
            door.expect(b"New listing")
            door.send(b"Second\r" + FORM)
            door.expect(b"Is This What You Want? (Y/n/q): ")
            door.send(b"Y")
            door.expect(h.MENU_PROMPT)
            door.send(b"\x1b[6~")  # Page Down at the menu redraws it, and does not quit
            door.expect(h.MENU_PROMPT)
            door.send(b"q")
            door.expect(h.WELCOME_PROMPT)
            door.send(b"\r")
            self.assertEqual(door.finish(), 0, door.show())
            self.assertEqual(h.added(install.read("U57-2.BBS")), listing(b"Second"))
        finally:
            install.cleanup()


class OnlyALineIsALine(unittest.TestCase):
    """--line names a terminal or a socket; anything else is refused before a
    byte is written, with one line on standard error and exit code 1."""

    def test_files_fifos_and_devices_are_refused(self):
        install = h.Installation("COM1:")
        try:
            fifo = os.path.join(install.outside, "fifo")
            os.mkfifo(fifo)
            pipe_read, pipe_write = os.pipe()
            index = os.open(os.path.join(install.path, "Users.Idx"), os.O_RDWR)
            not_a_line = ", not a terminal or a socket"
            no_caller = "; only a connected stream socket or a terminal is a caller's line"
            # Sockets no caller is on: the door would wait to the idle limit.
            listening = socket.socket()
            listening.bind(("127.0.0.1", 0))
            listening.listen()
            datagrams, other_end = socket.socketpair(socket.AF_UNIX, socket.SOCK_DGRAM)
            unconnected = socket.socket()
            sockets = [listening, datagrams, other_end, unconnected]
            rows = [
                (["--line", "Users.Idx"], [], "Users.Idx: a regular file" + not_a_line),
                (["--line", "U57-1.BBS"], [], "U57-1.BBS: a regular file" + not_a_line),
                (["--line", fifo], [], fifo + ": a pipe" + not_a_line),
                (["--line", "/dev/zero"], [], "/dev/zero: a device" + not_a_line),
                ([f"--line", f"fd:{index}"], [index], f"fd:{index}: a regular file" + not_a_line),
                ([f"--line", f"fd:{pipe_read}"], [pipe_read], f"fd:{pipe_read}: a pipe" + not_a_line),
            ] + [([f"--line", f"fd:{s.fileno()}"], [s.fileno()], f"fd:{s.fileno()}: {what}" + no_caller)
                 for s, what in [(listening, "a listening socket"),
                                 (datagrams, "a datagram socket"),
                                 (unconnected, "a socket connected to nothing")]]
            before = install.snapshot()
            for args, fds, what in rows:
                with self.subTest(args=args):
                    stderr = os.path.join(install.outside, "stderr")
                    with open(stderr, "wb") as err:
                        process = h.subprocess.run([h.DOOR, *args], cwd=install.path,
                                                   stdin=h.subprocess.DEVNULL,
                                                   stdout=h.subprocess.PIPE, stderr=err,
                                                   pass_fds=fds, timeout=10)
                    self.assertEqual(process.returncode, 1)
                    self.assertEqual(process.stdout, b"")
                    with open(stderr, "rb") as source:
                        self.assertEqual(source.read(), b"dialbook: --line " + what.encode() +
                                         b"\n")
                    self.assertEqual(install.snapshot(), before)
            for s in sockets:
                s.close()
            os.close(index)
            os.close(pipe_read)
            os.close(pipe_write)
        finally:
            install.cleanup()


class OnlyACallerIsOnTheStandardInput(unittest.TestCase):
    """The standard input as a remote caller's line follows --line's rule: a
    socket no caller is on (inetd's "wait" hands over its listening socket)
    is refused before a byte is written, in one line and with exit code 1,
    where the node would otherwise wait to the idle limit."""

    def test_sockets_no_caller_is_on_are_refused(self):
        install = h.Installation("COM1:")
        try:
            listening = socket.socket()
            listening.bind(("127.0.0.1", 0))
            listening.listen()
            datagrams, other_end = socket.socketpair(socket.AF_UNIX, socket.SOCK_DGRAM)
            unconnected = socket.socket()
            before = install.snapshot()
            for s, what in [(listening, b"a listening socket"), (datagrams, b"a datagram socket"),
                            (unconnected, b"a socket connected to nothing")]:
                with self.subTest(what=what):
                    stderr = os.path.join(install.outside, "stderr")
                    with open(stderr, "wb") as err:
                        process = h.subprocess.run([h.DOOR], cwd=install.path, stdin=s.fileno(),
                                                   stdout=h.subprocess.PIPE, stderr=err, timeout=10)
                    self.assertEqual(process.returncode, 1)
                    self.assertEqual(process.stdout, b"")
                    with open(stderr, "rb") as source:
                        self.assertEqual(source.read(), b"dialbook: the standard input is " + what +
                                         b"; only a connected stream socket or a terminal is a "
                                         b"caller's line\n")
                    self.assertEqual(install.snapshot(), before)
            for s in [listening, datagrams, other_end, unconnected]:
                s.close()
        finally:
            install.cleanup()

    def test_a_local_visit_with_no_keys_to_come_is_refused(self):
        """In a local visit the standard input gives the sysop's keys: one no
        key can come from would leave the door at its welcome for ever."""
        install = h.Installation("COM0:")
        try:
            listening = socket.socket()
            listening.bind(("127.0.0.1", 0))
            listening.listen()
            before = install.snapshot()
            process = h.subprocess.run([h.DOOR], cwd=install.path, stdin=listening.fileno(),
                                       capture_output=True, timeout=10)
            self.assertEqual(process.returncode, 1)
            self.assertEqual(process.stdout, b"")
            self.assertEqual(process.stderr, b"dialbook: the standard input is a listening socket, "
                                             b"where a local visit would wait for the sysop's keys "
                                             b"for ever\n")
            self.assertEqual(install.snapshot(), before)
            listening.close()
        finally:
            install.cleanup()


class LineSpeed(unittest.TestCase):
    """The speed of a tty line stays as the host or the system set it (a
    modem's locked rate); --baud N sets it. Raw mode and 8N1 either way, and
    the old settings back at the end."""

    def test_speed_left_as_it_is_or_set_with_baud(self):
        for args, during in [((), termios.B19200), (("--baud", "38400"), termios.B38400),
                             (("--baud", "115200"), termios.B115200)]:
            with self.subTest(args=args):
                install = h.Installation("COM1:")
                master, slave = os.openpty()
                try:
                    settings = termios.tcgetattr(slave)
                    settings[4] = settings[5] = termios.B19200
                    termios.tcsetattr(slave, termios.TCSANOW, settings)
                    before = termios.tcgetattr(slave)
                    with open(os.path.join(install.outside, "stderr"), "wb") as err:
                        door = h.Door(h.subprocess.Popen(
                            [h.DOOR, "--line", os.ttyname(slave), *args], cwd=install.path,
                            stdin=h.subprocess.DEVNULL, stdout=h.subprocess.DEVNULL, stderr=err,
                            start_new_session=True),
                            master, master, install, lambda: None, slave=slave)
                    door.expect(h.WELCOME_PROMPT)
                    now = termios.tcgetattr(slave)
                    self.assertEqual((now[4], now[5]), (during, during))
                    self.assertEqual(now[2] & (termios.CSIZE | termios.PARENB | termios.CSTOPB),
                                     termios.CS8)
                    self.assertTrue(h.is_raw(now))
                    door.send(b"\rq\r")
                    self.assertEqual(door.finish(), 0, door.show())
                    self.assertEqual(termios.tcgetattr(slave), before)
                finally:
                    door.close()
                    os.close(master)
                    os.close(slave)
                    install.cleanup()

    def test_a_speed_termios_does_not_have_is_a_usage_error(self):
        for value in ["9601", "fast", "-300", "0"]:
            with self.subTest(value):
                result = h.subprocess.run([h.DOOR, "--baud", value], capture_output=True,
                                          stdin=h.subprocess.DEVNULL, timeout=h.DEADLINE)
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (64, b"", b"dialbook: --baud takes a serial line speed, not "
                                  + value.encode() + b" (try --help)\n"))


def command(verb, option):
    return bytes([IAC, verb, option])


BINARY = 0


class TelnetOnASocket(unittest.TestCase):
    def setUp(self):
        self.install = h.Installation("COM1:")
        self.door = None

    def tearDown(self):
        if self.door is not None:
            self.door.close()
        self.install.cleanup()

    def commands_after(self, request):
        """Sends `request` at the welcome prompt and returns the commands the
        door sent before the menu."""
        mark = len(self.door.transcript)
        self.door.send(request + b"\r")
        self.door.expect(h.MENU_PROMPT)
        return telnet_decode(self.door.transcript[mark:])[1]

    def finish_visit(self):
        self.door.send(b"q\r")
        self.assertEqual(self.door.finish(), 0, self.door.show())

    def test_inetd_style_start_offers_echo_and_character_mode(self):
        self.door = h.Door.on_inetd_socket(self.install)
        self.door.expect(h.WELCOME_PROMPT)
        self.assertTrue(self.door.transcript.startswith(command(WILL, ECHO) + command(WILL, SGA)),
                        self.door.show())
        # The client's confirmations of the offer get no answer; its own
        # requests get one each, BINARY agreed both ways.
        answers = self.commands_after(command(DO, ECHO) + command(DO, SGA) + command(DO, ECHO) +
                                      command(DO, BINARY) + command(WILL, BINARY) +
                                      command(WILL, SGA) + command(DO, BINARY))
        self.assertEqual(answers, [command(WILL, BINARY), command(DO, BINARY), command(DO, SGA)])
        self.finish_visit()

    def test_a_handed_over_socket_gets_no_offer_and_each_request_one_answer(self):
        self.door = h.Door.on_socket(self.install)
        self.door.expect(h.WELCOME_PROMPT)
        self.assertEqual(telnet_decode(self.door.transcript)[1], [])
        answers = self.commands_after(command(DO, ECHO) + command(DO, SGA) + command(WILL, SGA) +
                                      command(DO, ECHO) + command(DONT, ECHO) + command(DONT, ECHO))
        self.assertEqual(answers, [command(WILL, ECHO), command(WILL, SGA), command(DO, SGA),
                                   command(WONT, ECHO)])
        self.finish_visit()

    def test_subnegotiations_split_by_a_pause_or_long_are_consumed_whole(self):
        # "XTERM-ANSI" holds an A: a subnegotiation that leaked would open Add.
        self.door = h.Door.on_socket(self.install)
        reference = h.Door.on_socket(h.Installation("COM1:"))
        try:
            for door in (self.door, reference):
                door.expect(h.WELCOME_PROMPT)
                door.send(b"\r")
                door.expect(h.MENU_PROMPT)
            typed_visit(self.door, [bytes([IAC, SB, TERMINAL_TYPE, 0]), PAUSE,
                                    b"XTERM-ANSI" + bytes([IAC, SE]), PAUSE,
                                    bytes([IAC, SB, TERMINAL_TYPE, 0]) + b"A" * 600 +
                                    bytes([IAC, SE]) + b"q\r"])
            typed_visit(reference, [b"q\r"])
            self.assertEqual(self.door.transcript, reference.transcript)
            self.assertEqual(self.door.process.returncode, 0)
        finally:
            reference.close()
            reference.install.cleanup()

    def test_no_telnet_socket_carries_plain_bytes(self):
        # A passthru socket: FFh is a key like any other (no field takes it),
        # option talk is typed text, and the menu's FFh goes out single.
        self.door = h.Door.on_socket(self.install, "--no-telnet")
        self.door.expect(h.WELCOME_PROMPT)
        self.door.send(b"\r")
        self.door.expect(h.MENU_PROMPT)
        self.assertIn(h.MENU, self.door.transcript)
        self.door.send(bytes([IAC, WILL, TERMINAL_TYPE]))
        self.door.expect(h.MENU_PROMPT)
        self.door.send(b"a")
        self.door.expect(b"New listing")
        self.door.send(b"A\xffBCD\r" + FORM + b"Yq\r")
        self.assertEqual(self.door.finish(), 0, self.door.show())
        self.assertNotIn(b"\xff\xff", self.door.transcript)
        self.assertEqual(telnet_decode(self.door.transcript.replace(b"\xff", b""))[1], [])
        self.assertEqual(h.added(self.install.read("U57-2.BBS")), listing(b"ABCD"))


if __name__ == "__main__":
    unittest.main()
