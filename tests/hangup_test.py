"""Hang-up, every way a host shows it: the line closed (pipes, socket, a
pseudo-terminal with and without SIGHUP), SIGHUP or SIGTERM with the line
left open, and SIGHUP followed by SIGTERM. In the middle of the form and at
a picker the door ends within a second with exit code 3, sends nothing
more, and leaves every file as it was, so the next visit runs as usual.
Also with the sysop's view on the standard output a pipe that nobody reads:
it never holds the caller up, nor keeps a hang-up from ending the visit."""
import os
import re
import signal
import socket
import subprocess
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
        self.assertEqual(h.added(install.read("U57-2.BBS")),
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
        # Each run gives its listings ids of their own, drawn at random.
        def without_ids(files):
            return {name: re.sub(rb"Id: [0-9A-Z]{8}", b"Id: ?", data) for name, data in files.items()}
        (old, new), (old_again, result) = [(without_ids(a), without_ids(b)) for a, b in states]
        self.assertNotEqual(new, old)
        self.assertIn(result, [old_again, new])


# A menu of 32 KiB: a few redraws fill a pipe that nobody reads.
BIG_MENU = b"".join(b"%05d " % n + b"\xb1" * 72 + b"\r\n" for n in range(420)) + h.MENU


def with_unread_view(install, line):
    """The caller on a socket (--line fd:N) or a pseudo-terminal (--line
    PATH), the door's standard output a pipe whose reader never reads."""
    reader, writer = os.pipe()
    stderr = open(os.path.join(install.outside, "stderr"), "wb")
    if line == "socket":
        ours, theirs = socket.socketpair()
        number = theirs.fileno()
        process = subprocess.Popen([h.DOOR, "--line", f"fd:{number}"], cwd=install.path,
                                   stdin=subprocess.DEVNULL, stdout=writer, stderr=stderr,
                                   pass_fds=[number], start_new_session=True)
        theirs.close()
        door = h.Door(process, ours.fileno(), ours.fileno(), install, ours.close,
                      closers=[ours.close, h._closer(reader)])
        door._is_socket = True
    else:
        master, slave = os.openpty()
        process = subprocess.Popen([h.DOOR, "--line", os.ttyname(slave)], cwd=install.path,
                                   stdin=subprocess.DEVNULL, stdout=writer, stderr=stderr,
                                   start_new_session=True)
        close_master = h._closer(master)
        door = h.Door(process, master, master, install, close_master,
                      closers=[close_master, h._closer(slave), h._closer(reader)],
                      slave=slave)
    os.close(writer)
    stderr.close()
    return door


class ViewThatNobodyReads(unittest.TestCase):
    def test_the_caller_goes_on_and_every_way_out_still_ends_the_visit(self):
        ends = [
            ("Q at the menu", lambda door: door.send(b"q\r"), 0),
            ("SIGTERM", sigterm, 3),
            ("SIGHUP", sighup, 3),
            ("the caller hangs up", hang_up, 3),
        ]
        for line in ("socket", "terminal"):
            for name, end, code in ends:
                with self.subTest(line=line, end=name):
                    install = h.Installation("COM1:")
                    self.addCleanup(install.cleanup)
                    install.write("Menu.ans", BIG_MENU)
                    door = with_unread_view(install, line)
                    self.addCleanup(door.close)
                    door.expect(h.WELCOME_PROMPT)
                    door.send(b" ")
                    for _ in range(8):  # 256 KiB for the view, four times a pipe's room
                        door.expect(h.MENU_PROMPT)
                        door.send(b"x")
                    door.expect(h.MENU_PROMPT)
                    end(door)
                    if code == 0:
                        door.expect(h.WELCOME_PROMPT)
                        door.send(b"\r")
                    self.assertEqual(door.ends_within(2.0), code, door.show())
                    self.assertEqual(door.stderr(), b"")
                    door.close()


if __name__ == "__main__":
    unittest.main()
