"""The door at the sysop's own terminal (local mode and set-up mode on a
pseudo-terminal that is its controlling terminal): CP437 art shown as
UTF-8, the screen channel in its colours, the PC keys from VT sequences, the
form at its positions, and the terminal's settings back as they were after
a normal end, a failure exit and a signal, and while a job-control shell
has the door stopped."""
import fcntl
import os
import resource
import signal
import subprocess
import termios
import time
import unittest

import door_harness as h

CLEAR = b"\x1b[2J\x1b[H"  # the DOS clear screen also goes home
YELLOW = b"\x1b[0;1;33m"  # the screen channel's colour from start-up
WHITE_ON_BLUE = b"\x1b[0;1;37;44m"  # set-up mode's
CONSOLE_COLOUR = b"\x1b[0m"  # the console's own colour, back after screen text


def utf8(cp437):
    return cp437.decode("cp437").encode("utf-8")


WELCOME = (CLEAR + utf8(h.HEADER) + b"\r\nWelcome to Dialbook!\r\n"
           b"Press  <ENTER>  To Continue...\r\n")
ENTER_ECHO = YELLOW + b"\r\n" + CONSOLE_COLOUR  # the welcome's line input echoes Enter
MENU = CLEAR + utf8(h.MENU) + b"      " + h.MENU_PROMPT
GOODBYE = (CLEAR + utf8(h.HEADER) + YELLOW + b"Please Wait while Test BBS Reloads.\r\n"
           + CONSOLE_COLOUR + b"Press  <ENTER>  To Continue...\r\n")

FRAME = b"\xcd" * 20
FORM_ART = (b"\xc9" + FRAME + b" New listing " + FRAME + b"\xbb\r\n"
            b"BBS Name:\r\nSysop Name:\r\nArea Code:\r\nNumber:\r\nHours:\r\nLocation:\r\n"
            b"Modem:\r\nDoors:\r\nDescription 1:\r\nDescription 2:\r\n"
            b"\xc8" + FRAME + b"\xcd" * 13 + FRAME + b"\xbc\r\n")


def overlay(text, cells):
    """`text` with each value of `cells` written at its 1-based column."""
    row = list(text.ljust(80))
    for column, value in cells.items():
        row[column - 1:column - 1 + len(value)] = value
    return "".join(row).rstrip()


class SysopsTerminal(unittest.TestCase):
    def setUp(self):
        self.install = h.Installation("COM0:")
        self.door = None

    def tearDown(self):
        if self.door is not None:
            self.door.close()
        self.install.cleanup()

    def start(self, *args):
        self.door = h.Door.on_terminal(self.install, *args)
        return self.door

    def assertRestored(self):
        self.assertEqual(h.terminal_settings(self.door.slave), self.door.settings_before)

    def test_unicode_art_colours_and_pc_keys_at_the_menu(self):
        door = self.start()
        door.expect(h.WELCOME_PROMPT)
        self.assertTrue(h.is_raw(h.terminal_settings(door.slave)))
        door.send(b"\r")
        door.expect(h.MENU_PROMPT)
        door.send(b"\x1bOP")  # F1: one key, its 0, redraws once
        door.expect(h.MENU_PROMPT)
        door.send(b"\x1b")  # Esc alone, told from a sequence by the wait
        door.expect(h.MENU_PROMPT)
        door.send_split([b"\x1b[6", b"~"])  # Page Down redraws once; its scan code is no "Q"
        door.expect(h.MENU_PROMPT)
        door.send_split([b"\x1b[1", b"8~"])  # nor is F7's an "A"
        door.expect(h.MENU_PROMPT)
        door.send(b"q")
        door.expect(h.WELCOME_PROMPT)
        door.send(b"\r")
        self.assertEqual(door.finish(), 0, door.show())
        self.assertEqual(door.transcript,
                         WELCOME + ENTER_ECHO + (MENU + CLEAR) * 5 + GOODBYE, door.show())
        self.assertRestored()

    def test_form_at_its_positions_with_the_editing_keys(self):
        self.install.write("Enter.ans", FORM_ART)
        door = self.start()
        door.expect(h.WELCOME_PROMPT)
        door.send(b"\r")
        door.expect(h.MENU_PROMPT)
        door.send(b"a")
        door.expect(b"New listing")
        # cursor-left and Delete rub out, Backspace is DEL; Home, F5 and
        # cursor-up are no characters of a field.
        door.send(b"Abx\x1b[Dc\x1b[H\r")
        door.send(b"Sysopp\x7f\x1b[15~\r")
        door.send(b"0121234567")
        door.send(b"9-5\r")
        door.send(b"Herq\x1b[3~e\x1b[A\r")
        door.send(b"V.90\r")
        door.send(b"yNnyY")
        door.send(b"One\rTwo\r")
        door.expect(b"Is This What You Want? (Y/n/q): ")
        screen = h.VtScreen().feed(door.transcript)
        self.assertEqual(screen.rows(1, 13), [
            "╔" + "═" * 20 + " New listing " + "═" * 20 + "╗",
            overlay("BBS Name:", {12: "Abc"}),
            overlay("Sysop Name:", {16: "Sysop"}),
            overlay("Area Code:", {13: "(012)"}),
            overlay("Number:", {12: "123-4567"}),
            overlay("Hours:", {9: "9-5"}),
            overlay("Location:", {12: "Here"}),
            overlay("Modem:", {13: "V.90"}),
            overlay("Doors:", {8: "Y", 16: "N", 31: "N", 41: "Y", 49: "Y"}),
            overlay("Description 1:", {17: "One"}),
            overlay("Description 2:", {17: "Two"}),
            "╚" + "═" * 53 + "╝",
            "Is This What You Want? (Y/n/q):",
        ])
        door.send(b"y")
        door.expect(h.MENU_PROMPT)
        door.send(b"q")
        door.expect(h.WELCOME_PROMPT)
        door.send(b"\r")
        self.assertEqual(door.finish(), 0, door.show())
        self.assertEqual(h.added(self.install.read("U57-2.BBS")),
                         b"Abc\r\nSysop\r\n012\r\n123-4567\r\n9-5\r\nHere\r\nV.90\r\n"
                         b"Y\r\nN\r\nN\r\nY\r\nY\r\nOne\r\nTwo\r\n")
        self.assertRestored()

    def test_failure_exit_restores_the_terminal(self):
        os.remove(os.path.join(self.install.path, "Menu.ans"))
        door = self.start()
        door.expect(h.WELCOME_PROMPT)
        door.send(b"\r")
        self.assertEqual(door.finish(), 2, door.show())
        self.assertEqual(door.transcript,
                         WELCOME + ENTER_ECHO + CLEAR + YELLOW
                         + b"File error 2 (No such file or directory): Menu.ans\r\n"
                         + CONSOLE_COLOUR, door.show())
        self.assertEqual(door.stderr(), b"")  # the report is on the sysop's screen already
        self.assertRestored()

    def test_signal_ends_the_visit_and_restores_the_terminal(self):
        # A host's SIGHUP, SIGTERM and SIGINT, and the signals whose default
        # would kill the door with the terminal raw.
        for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGXCPU,
                       signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM, signal.SIGVTALRM,
                       signal.SIGPROF):
            with self.subTest(signal=signal.Signals(number).name):
                door = self.start()
                door.expect(h.WELCOME_PROMPT)
                door.send(b"\r")
                door.expect(h.MENU_PROMPT)
                door.signal(number)
                code = door.ends_within(1.0)
                self.assertEqual(code, 3, door.show())
                self.assertEqual(door.transcript, WELCOME + ENTER_ECHO + MENU, door.show())
                self.assertRestored()
                door.close()

    def test_signal_while_typing_gives_the_terminal_its_colours_back(self):
        self.install.write("Cfig.ans", b"Set-up\r\n")
        door = self.start("/C")
        door.expect(b"Set-up\r\n\x1b[2;24H")
        door.send(b"nod")
        door.expect(b"nod")
        door.signal(signal.SIGTERM)
        code = door.ends_within(1.0)
        self.assertEqual(code, 3, door.show())
        self.assertEqual(door.transcript,
                         b"Set-up\r\n\x1b[2;24H" + WHITE_ON_BLUE + b"nod" + CONSOLE_COLOUR,
                         door.show())
        self.assertRestored()

    def test_setup_mode_line_input_echoes_and_rubs_out(self):
        self.install.write("Cfig.ans", b"\xc9\xcd Set-up \xcd\xbb\r\n")
        door = self.start("/C")
        door.expect("Set-up".encode())
        door.send(b"nodez\x7fs\r")
        door.send(b"Full.txt\r")
        door.send(b"Short.txt\x1b[D\r")  # an extended key has no place in a line
        door.send("Cafx\x7fé€ BBS\r".encode())  # é is CP437's; € is not
        door.send(b"\r")
        door.expect(h.WELCOME_PROMPT)
        door.send(b"\r")
        door.expect(h.MENU_PROMPT)
        door.send(b"q")
        door.expect(h.WELCOME_PROMPT)
        door.send(b"\r")
        self.assertEqual(door.finish(), 0, door.show())
        self.assertEqual(self.install.read("Dbk.cfg"),
                         b"nodes\r\nFull.txt\r\nShort.txt\r\nCaf\x82 BBS\r\n\r\n0\r\n")
        typed = WHITE_ON_BLUE
        self.assertEqual(
            door.transcript,
            "╔═ Set-up ═╗\r\n".encode()
            + b"\x1b[2;24H" + typed + b"nodez\b \bs\r\n" + CONSOLE_COLOUR
            + b"\x1b[3;35H" + typed + b"Full.txt\r\n" + CONSOLE_COLOUR
            + b"\x1b[4;35H" + typed + b"Short.txt\r\n" + CONSOLE_COLOUR
            + b"\x1b[5;16H" + typed + "Cafx\b \bé BBS\r\n".encode() + CONSOLE_COLOUR
            + b"\x1b[6;20H" + typed + b"\r\n" + CONSOLE_COLOUR + h.SETUP_END
            + WELCOME + typed + b"\r\n" + CONSOLE_COLOUR
            + MENU + CLEAR
            + GOODBYE.replace(YELLOW, typed).replace(b"Test BBS", "Café BBS".encode()),
            door.show())
        self.assertRestored()

    def test_file_size_limit_is_a_failure_exit_with_the_terminal_restored(self):
        # RLIMIT_FSIZE of 160 bytes (room for the new listing with its id, not for
        # the full bulletin): the Add's write fails with EFBIG (27)
        # and the door ends as after any failed write, not killed raw.
        master, slave = os.openpty()
        h._make_cooked(slave)
        before = termios.tcgetattr(slave)

        def start():
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)
            resource.setrlimit(resource.RLIMIT_FSIZE, (160, 160))

        with open(os.path.join(self.install.outside, "stderr"), "wb") as err:
            process = subprocess.Popen([h.DOOR], cwd=self.install.path, stdin=slave, stdout=slave,
                                       stderr=err, start_new_session=True, preexec_fn=start)
        close_master = h._closer(master)
        self.door = h.Door(process, master, master, self.install, close_master,
                           closers=[close_master, h._closer(slave)], slave=slave)
        self.door.settings_before = before
        door = self.door
        door.expect(h.WELCOME_PROMPT)
        door.send(b"\r")
        door.expect(h.MENU_PROMPT)
        door.send(b"a")
        door.expect(b"New listing")
        door.send(b"Next\rSysop\r0121234567Hours\rPlace\rModem\rNNNNNOne\rTwo\r")
        door.expect(b"Is This What You Want? (Y/n/q): ")
        door.send(b"y")
        self.assertEqual(door.finish(), 27, door.show())
        self.assertEqual(door.transcript[door.mark:],
                         b"      \x1b[1;31;40mThe list could not be changed now; the next visit "
                         b"finishes the change.\x1b[1;33;40m\r\n"
                         + YELLOW + b"File error 27 (File too large): Full.txt\r\n"
                         b"\x1b[0;1;33;40m" + CONSOLE_COLOUR, door.show())
        self.assertRestored()

    def test_stopped_by_the_shell_gives_the_terminal_back_and_takes_it_again(self):
        # A job-control shell on the sysop's terminal: Ctrl-Z's SIGTSTP gives
        # the shell the terminal as it was, and after fg the door reads keys
        # raw again (one key, no Enter, reaches the menu).
        master, slave = os.openpty()
        h._make_cooked(slave)

        def take_terminal():
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        env = dict(os.environ, PS1="$ ", TERM="dumb")
        with open(os.path.join(self.install.outside, "stderr"), "wb") as err:
            shell = subprocess.Popen(["bash", "--norc", "--noprofile", "--noediting", "-i"],
                                     cwd=self.install.path, stdin=slave, stdout=slave, stderr=slave,
                                     start_new_session=True, preexec_fn=take_terminal, env=env)
        close_master = h._closer(master)
        self.door = h.Door(shell, master, master, self.install, close_master,
                           closers=[close_master, h._closer(slave)], slave=slave)
        door = self.door
        door.expect(b"$ ")
        cooked = h.terminal_settings(slave)
        door.send(h.DOOR.encode() + b"\n")
        door.expect(h.WELCOME_PROMPT)
        door.send(b"\r")
        door.expect(h.MENU_PROMPT)
        with open(f"/proc/{shell.pid}/task/{shell.pid}/children") as children:
            pid = int(children.read().split()[0])
        os.kill(pid, signal.SIGTSTP)
        door.expect(b"Stopped")
        door.expect(b"$ ")
        self.assertEqual(h.terminal_settings(slave), cooked)
        door.send(b"fg\n")
        end = time.monotonic() + h.DEADLINE
        while not h.is_raw(h.terminal_settings(slave)):
            self.assertLess(time.monotonic(), end, door.show())
            time.sleep(0.01)
        door.send(b"q")
        door.expect(h.WELCOME_PROMPT)
        door.send(b"\r")
        door.expect(b"$ ")
        self.assertEqual(h.terminal_settings(slave), cooked)
        door.send(b"exit $?\n")
        self.assertEqual(door.finish(), 0, door.show())

    def test_monitor_on_another_terminal_shows_a_remote_visit_as_unicode(self):
        master, slave = os.openpty()
        settings = h.terminal_settings(slave)
        settings[1] &= ~termios.OPOST  # the bytes arrive as the door wrote them
        termios.tcsetattr(slave, termios.TCSANOW, settings)
        install = h.Installation("COM1:")
        door = h.Door.on_pipes(install, "--monitor", os.ttyname(slave))
        try:
            door.expect(h.WELCOME_PROMPT)
            door.send(b" q\r")
            self.assertEqual(door.finish(), 0, door.show())
            os.close(slave)
            seen = b""
            while True:
                try:
                    chunk = os.read(master, 65536)
                except OSError:
                    break
                if not chunk:
                    break
                seen += chunk
            self.assertEqual(seen, WELCOME + MENU + CLEAR + GOODBYE)
        finally:
            door.close()
            os.close(master)
            install.cleanup()


if __name__ == "__main__":
    unittest.main()
