"""Hang-up, every way a host shows it: the line closed (pipes, socket, a
pseudo-terminal with and without SIGHUP), SIGHUP or SIGTERM with the line
left open, and SIGHUP followed by SIGTERM. In the middle of the form and at
a picker the door ends within a second with exit code 3, sends nothing
more, and leaves every file as it was, so the next visit runs as usual."""
import signal
import unittest

import door_harness as h


def hang_up(door):
    door.hang_up()


def sighup(door):
    door.signal(signal.SIGHUP)


def sigterm(door):
    door.signal(signal.SIGTERM)


def sighup_then_sigterm(door):
    door.signal(signal.SIGHUP)
    door.signal(signal.SIGTERM)


# (what happens, how the caller is connected, the hang-up, line left open)
CAUSES = [
    ("end of input on the standard streams", h.Door.on_pipes, hang_up, False),
    ("SIGHUP with the line left open", h.Door.on_pipes, sighup, True),
    ("SIGTERM", h.Door.on_pipes, sigterm, True),
    ("SIGHUP then SIGTERM", h.Door.on_pipes, sighup_then_sigterm, True),
    ("its terminal closed: SIGHUP and EIO", h.Door.on_terminal, hang_up, False),
    ("--line terminal closed: EIO alone", h.Door.on_line_terminal, hang_up, False),
    ("socket closed", h.Door.on_socket, hang_up, False),
    ("SIGTERM on a socket", h.Door.on_socket, sigterm, True),
]


def in_the_form(door):
    door.expect(h.WELCOME_PROMPT)
    door.send(b" ")
    door.expect(h.MENU_PROMPT)
    door.send(b"a")
    door.expect(b"New listing")
    door.send(b"Abx")
    door.expect(b"Abx")  # the field's echo, the last the door sends before it waits


def at_the_edit_picker(door):
    door.expect(h.WELCOME_PROMPT)
    door.send(b" ")
    door.expect(h.MENU_PROMPT)
    door.send(b"e")
    door.expect(b"Enter Number of BBS to Change (0 quits): ")


def at_the_delete_picker(door):
    door.expect(h.WELCOME_PROMPT)
    door.send(b" ")
    door.expect(h.MENU_PROMPT)
    door.send(b"d")
    door.expect(b"Enter Number of BBS to Delete (0 quits):  ")


def next_visit_adds_a_listing(install):
    door = h.Door.on_pipes(install)
    try:
        door.expect(h.WELCOME_PROMPT)
        door.send(b" a")
        door.expect(b"New listing")
        door.send(b"Next\rSysop\r0121234567Hours\rPlace\rModem\rNNNNNOne\rTwo\r")
        door.expect(b"Is This What You Want? (Y/n/q): ")
        door.send(b"y")
        door.expect(h.MENU_PROMPT)
        door.send(b"q\r")
        return door.finish(), door
    except AssertionError:
        door.close()
        raise


class HangUp(unittest.TestCase):
    def check_hang_up_at(self, point):
        install = h.Installation("COM1:")
        self.addCleanup(install.cleanup)
        before = install.snapshot()
        for name, connect, cause, line_open in CAUSES:
            with self.subTest(cause=name):
                door = connect(install)
                self.addCleanup(door.close)
                point(door)
                sent = door.transcript
                cause(door)
                code = door.ends_within(1.0)
                self.assertEqual(code, 3, door.show())
                if line_open:
                    self.assertEqual(door.transcript, sent, "nothing after the hang-up")
                self.assertEqual(install.snapshot(), before)
                door.close()
        code, door = next_visit_adds_a_listing(install)
        self.addCleanup(door.close)
        self.assertEqual(code, 0, door.show())
        self.assertEqual(install.read("Users.Idx"), b"Ann Smith\r\n57\r\n2\r\n~~~~\r\n")
        self.assertEqual(install.read("U57-2.BBS"),
                         b"Next\r\nSysop\r\n012\r\n123-4567\r\nHours\r\nPlace\r\nModem\r\n"
                         b"N\r\nN\r\nN\r\nN\r\nN\r\nOne\r\nTwo\r\n")

    def test_in_the_middle_of_the_form(self):
        self.check_hang_up_at(in_the_form)

    def test_at_the_edit_picker(self):
        self.check_hang_up_at(at_the_edit_picker)

    def test_at_the_delete_picker(self):
        self.check_hang_up_at(at_the_delete_picker)

    def test_signal_during_a_change_takes_effect_once_it_is_complete(self):
        # SIGTERM right behind the confirming "y": the door ends before the
        # change or after it, never half-way.
        states = []
        for run in range(2):
            install = h.Installation("COM1:")
            self.addCleanup(install.cleanup)
            before = install.snapshot()
            door = h.Door.on_pipes(install)
            self.addCleanup(door.close)
            door.expect(h.WELCOME_PROMPT)
            door.send(b" a")
            door.expect(b"New listing")
            door.send(b"Next\rSysop\r0121234567Hours\rPlace\rModem\rNNNNNOne\rTwo\r")
            door.expect(b"Is This What You Want? (Y/n/q): ")
            if run == 0:
                door.send(b"y")  # the whole change, for comparison
                door.expect(h.MENU_PROMPT)
                door.signal(signal.SIGTERM)
            else:
                door.send(b"y")
                door.signal(signal.SIGTERM)
            code = door.ends_within(1.0)
            self.assertEqual(code, 3, door.show())
            states.append((before, install.snapshot()))
        (old, new), (old_again, result) = states
        self.assertNotEqual(new, old)
        self.assertIn(result, [old_again, new])


if __name__ == "__main__":
    unittest.main()
