"""DOOR32.SYS as the Linux hosts write it: each host's door32.sys gives the
visit that the matching DOOR.SYS gives, the caller's socket or terminal
handed over by its number on line 2 (a real socketpair or pseudo-terminal
the door inherits), and a handle that is closed, on a regular file, or -1.
The visit adds a listing, views it and quits."""
import os
import socket
import subprocess
import unittest

import door_harness as h
import line_test

DOOR32 = "door32.sys"


def door32_file(comm_type, handle, board, eol):
    """The eleven lines of DOOR32.SYS for the harness's caller, Ann Smith,
    record 57, 45 minutes left, ANSI."""
    lines = [comm_type, str(handle), "38400", board, "57", "Ann Smith", "Annie", "50", "45", "1",
             "1"]
    return "".join(line + eol for line in lines).encode()


def start(install, args, pass_fds=(), stdin=subprocess.DEVNULL):
    """The door as a host starts a socket door: the caller's descriptor
    inherited, the standard streams the host's (the sysop's view here)."""
    console = os.path.join(install.outside, "console")
    with open(console, "wb") as out, open(os.path.join(install.outside, "stderr"), "wb") as err:
        return subprocess.Popen([h.DOOR, *args], cwd=install.path, stdin=stdin, stdout=out,
                                stderr=err, pass_fds=pass_fds, start_new_session=True), console


def on_socket(install, drop, *args):
    """The caller on a socket: `drop(number)` is the drop file to write for
    it, and `args(number)` the command line."""
    ours, theirs = socket.socketpair()
    number = theirs.fileno()
    install.write(drop[0], drop[1](number))
    process, console = start(install, [a.format(fd=number) for a in args], pass_fds=[number])
    theirs.close()
    door = h.Door(process, ours.fileno(), ours.fileno(), install, ours.close,
                  closers=[ours.close], console=console)
    door._is_socket = True
    return door


def on_terminal(install, drop, *args):
    """The caller on a pseudo-terminal the door inherits, left cooked."""
    master, slave = os.openpty()
    h._make_cooked(slave)
    before = h.terminal_settings(slave)
    install.write(drop[0], drop[1](slave))
    process, console = start(install, [a.format(tty=os.ttyname(slave), fd=slave) for a in args],
                             pass_fds=[slave])
    close_master = h._closer(master)
    door = h.Door(process, master, master, install, close_master,
                  closers=[close_master, h._closer(slave)], slave=slave, console=console)
    door.settings_before = before
    return door


def door_sys(port):
    return ("nodes/DOOR.SYS", lambda _: h.drop_file(port))


def door32(comm_type, board, eol, handle=None):
    return ("nodes/" + DOOR32,
            lambda number: door32_file(comm_type, number if handle is None else handle, board, eol))


class Door32Hosts(unittest.TestCase):
    def setUp(self):
        self.doors = []
        self.installs = []

    def tearDown(self):
        for door in self.doors:
            door.close()
        for install in self.installs:
            install.cleanup()

    def install(self, with_door_sys=True):
        install = h.Installation("COM2:")
        self.installs.append(install)
        if not with_door_sys:
            os.remove(os.path.join(install.path, "nodes", "DOOR.SYS"))
        return install

    def visit(self, door, keys, telnet=True):
        self.doors.append(door)
        code = line_test.run_visit(door, keys)
        data = door.transcript
        if door._is_socket and telnet:
            data = line_test.telnet_decode(data)[0]
        # Each visit's Add draws an id of its own.
        files = h.without_ids({name: data for name, data in door.install.snapshot().items()
                               if not name.startswith("nodes")})
        return code, data, files, door.stderr()

    def test_each_hosts_door32_sys_is_the_visit_of_its_door_sys(self):
        sock = (on_socket, line_test.TELNET)
        plain = (on_socket, line_test.PIPES)  # a stream the host took telnet off
        tty = (on_terminal, line_test.TERMINAL)
        # name, how the caller is connected, door32.sys, its extra options,
        # and the DOOR.SYS visit on the same kind of line.
        rows = [
            ("Synchronet, a socket door: plain bytes", plain,
             door32("2", "Synchronet BBS 3.22a", "\n"), ("--no-telnet",), door_sys("COM2:"),
             ("--line", "fd:{fd}", "--no-telnet")),
            ("WWIV on Linux: comm type 0 and the raw socket", sock,
             door32("0", "WWIV 5.7", "\r\n"), ("--remote",), door_sys("COM2:"), ("--line", "fd:{fd}")),
            ("Magicka: the raw telnet socket", sock, door32("2", "Magicka BBS", "\n"), (),
             door_sys("COM2:"), ("--line", "fd:{fd}")),
            ("Maximus-NG: the caller's TCP socket", sock, door32("2", "Maximus-NG 3.03", "\r\n"), (),
             door_sys("COM2:"), ("--line", "fd:{fd}")),
            ("a serial door on an inherited terminal, CR-only", tty, door32("1", "Some BBS", "\r"),
             (), door_sys("COM2:"), ("--line", "{tty}")),
        ]
        for name, (connect, keys), drop32, args32, drop, args in rows:
            with self.subTest(name):
                telnet = "--no-telnet" not in args
                expected = self.visit(connect(self.install(), drop, *args), keys, telnet)
                self.assertEqual(expected[0], 0, self.doors[-1].show())
                if not telnet:  # FFh went out as it is, never doubled
                    self.assertEqual(self.doors[-1].transcript.count(b"\xff\xff"), 0)
                door = connect(self.install(with_door_sys=False), drop32, *args32)
                self.assertEqual(self.visit(door, keys, telnet), expected, door.show())
                self.assertEqual(door.console(), self.doors[-2].console())
                if door.slave is not None:
                    self.assertEqual(h.terminal_settings(door.slave), door.settings_before)

    def test_hosts_that_leave_the_caller_on_the_standard_streams(self):
        expected = self.visit(h.Door.on_pipes(self.install()), line_test.PIPES)
        self.assertEqual(expected[0], 0, self.doors[-1].show())
        rows = [
            ("Synchronet, a stdio door: 0 and -1", ("0", -1, "\r\n"), ("--remote",)),
            ("ENiGMA: always 2 and -1", ("2", -1, "\n"), ()),
            ("a handle that is not open", ("2", 97, "\r\n"), ()),
            # The door's own descriptors (its signal pipe is 3 and 4 here)
            # are not the board's, whatever their number.
            ("a closed handle 3", ("2", 3, "\r\n"), ()),
            ("a closed handle 4", ("2", 4, "\n"), ()),
        ]
        for name, (comm_type, handle, eol), args in rows:
            with self.subTest(name):
                install = self.install(with_door_sys=False)
                install.write("nodes/" + DOOR32, door32_file(comm_type, handle, "Some BBS", eol))
                door = h.Door.on_pipes(install, "--dropfile", "nodes/" + DOOR32.upper(), *args)
                self.assertEqual(self.visit(door, line_test.PIPES), expected, door.show())

    def pipe_reader(self):
        reader, writer = os.pipe()
        self.addCleanup(os.close, writer)
        return reader

    def keep(self, sock):
        self.addCleanup(sock.close)
        return sock

    def listening_socket(self):
        """A board's own listening socket, named by mistake: on a free port."""
        sock = self.keep(socket.socket())
        sock.bind(("127.0.0.1", 0))
        sock.listen()
        return os.dup(sock.fileno())

    def datagram_socket(self):
        ours, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.keep(ours)
        self.keep(theirs)
        return os.dup(theirs.fileno())

    def test_handle_that_is_no_line_ends_before_anything_changes(self):
        install = self.install(with_door_sys=False)
        install.write("Dialbook.jnl", b"left by a killed door")
        notes = os.path.join(install.outside, "notes.txt")
        not_a_line = ", not a socket or a terminal"
        no_caller = "; only a connected stream socket or a terminal is a caller's line"
        rows = [
            ("a regular file", lambda: os.open(notes, os.O_RDWR | os.O_CREAT),
             "a regular file" + not_a_line),
            ("a pipe", self.pipe_reader, "a pipe" + not_a_line),
            ("a device", lambda: os.open("/dev/null", os.O_RDWR), "a device" + not_a_line),
            ("a listening socket", self.listening_socket, "a listening socket" + no_caller),
            ("a datagram socket", self.datagram_socket, "a datagram socket" + no_caller),
            ("a stream socket connected to nothing", lambda: os.dup(self.keep(socket.socket()).fileno()),
             "a socket connected to nothing" + no_caller),
        ]
        for name, opened, what in rows:
            with self.subTest(name):
                fd = opened()
                try:
                    install.write("nodes/" + DOOR32, door32_file("2", fd, "Magicka BBS", "\n"))
                    before = install.snapshot()
                    process, console = start(install, [], pass_fds=[fd])
                    process.wait(timeout=h.DEADLINE)
                finally:
                    os.close(fd)
                report = f"nodes/door32.sys line 2: descriptor {fd} is {what}"
                # Before the drop file has said who is there, the standard
                # output may be the caller's: the report goes to standard error.
                with open(console, "rb") as source, \
                        open(os.path.join(install.outside, "stderr"), "rb") as errors:
                    self.assertEqual((process.returncode, source.read(), errors.read()),
                                     (65, b"", report.encode() + b"\n"))
                self.assertEqual(install.snapshot(), before)

    def test_bad_door32_sys_names_its_line(self):
        install = self.install(with_door_sys=False)
        rows = [
            (b"2\r\n6\r\n38400\r\n", "nodes/door32.sys line 4: missing; DOOR32.SYS has 11 lines"),
            (b"telnet" + door32_file("2", 6, "BBS", "\r\n")[1:],
             'nodes/door32.sys line 1: "telnet" is not a comm type (0 local, 1 serial, 2 telnet)'),
            (door32_file("2", "socket", "BBS", "\n"),
             'nodes/door32.sys line 2: "socket" is not a handle number'),
        ]
        for contents, report in rows:
            with self.subTest(report):
                install.write("nodes/" + DOOR32, contents)
                result = subprocess.run([h.DOOR], cwd=install.path, capture_output=True,
                                        timeout=h.DEADLINE, stdin=subprocess.DEVNULL)
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (65, b"", report.encode() + b"\n"))


if __name__ == "__main__":
    unittest.main()
