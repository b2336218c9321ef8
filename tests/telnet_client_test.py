"""A real telnet client (Debian's inetutils telnet) under a pseudo-terminal,
connected on loopback to the door started inetd-style: the accepted socket
is the door's standard input and output. The door's offer (WILL ECHO, WILL
SGA) takes the client out of its line mode, so a menu key acts without
Enter and the client does not echo the caller's keys itself; a short visit
adds a listing, views it and quits."""
import fcntl
import os
import shutil
import signal
import socket
import subprocess
import termios
import unittest

import door_harness as h

TELNET = shutil.which("telnet")


@unittest.skipIf(TELNET is None, "inetutils-telnet is not installed (scripts/deps installs it)")
class RealTelnetClient(unittest.TestCase):
    def setUp(self):
        self.install = h.Installation("COM1:")
        self.addCleanup(self.install.cleanup)
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        self.addCleanup(listener.close)
        master, slave = os.openpty()
        self.addCleanup(os.close, master)

        def take_terminal():
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        env = dict(os.environ, TERM="vt100")
        self.client = subprocess.Popen([TELNET, "127.0.0.1", str(listener.getsockname()[1])],
                                       stdin=slave, stdout=slave, stderr=slave, env=env,
                                       start_new_session=True, preexec_fn=take_terminal)
        os.close(slave)
        self.addCleanup(self.stop, self.client)
        listener.settimeout(h.DEADLINE)
        connection, _ = listener.accept()
        with open(os.path.join(self.install.outside, "stderr"), "wb") as err:
            self.door = subprocess.Popen([h.DOOR], cwd=self.install.path, stdin=connection,
                                         stdout=connection, stderr=err, start_new_session=True)
        connection.close()
        self.addCleanup(self.stop, self.door)
        # The caller's screen is what the client shows on its terminal.
        self.screen = h.Door(self.client, master, master, self.install, lambda: None)

    @staticmethod
    def stop(process):
        if process.poll() is None:
            process.send_signal(signal.SIGKILL)
            process.wait()

    def test_add_view_quit_in_character_mode(self):
        drive(self.screen)
        self.assertEqual(self.door.wait(timeout=h.DEADLINE), 0, self.screen.show())
        self.assertEqual(h.added(self.install.read("U57-2.BBS")),
                         b"Night Owl\r\nJoe\r\n012\r\n123-4567\r\n24h\r\nNYC\r\n28.8\r\n"
                         b"Y\r\nN\r\nY\r\nN\r\nY\r\nFun\r\n\r\n")
        self.screen.expect(b"Connection closed by foreign host.")
        self.assertEqual(self.client.wait(timeout=h.DEADLINE), 0)
        # The client showed the door's screens and nothing of its own: no
        # local echo of the caller's keys, no option talk.
        reference = h.Installation("COM1:")
        self.addCleanup(reference.cleanup)
        door = h.Door.on_inetd_socket(reference)
        self.addCleanup(door.close)
        drive(door)
        self.assertEqual(door.finish(), 0, door.show())
        shown = self.screen.transcript
        shown = shown[shown.index(BANNER) + len(BANNER):shown.rindex(b"Connection closed")]
        self.assertEqual(shown, telnet_data(door.transcript))


BANNER = b"Escape character is '^]'.\r\n"


def drive(screen):
    """A short visit: add a listing, view it, quit. A menu key goes without
    Enter, so the client must be in character mode."""
    for prompt, keys in [
        (h.WELCOME_PROMPT, b"\r"),
        (h.MENU_PROMPT, b"a"),
        (b"New listing", b"Night Owl\rJoe\r0121234567" b"24h\rNYC\r28.8\rYNYNY" b"Fun\r\r"),
        (b"Is This What You Want? (Y/n/q): ", b"y"),
        (h.MENU_PROMPT, b"v"),
        (b"Enter Number of BBS to View (0 quits): ", b"2\r"),
        (b"BBS Name: Night Owl", b""),
        (h.WELCOME_PROMPT, b"\r"),
        (h.MENU_PROMPT, b"q"),
        (h.WELCOME_PROMPT, b"\r"),
    ]:
        screen.expect(prompt)
        screen.send(keys)


def telnet_data(stream):
    """The data bytes of the door's telnet stream, as a client shows them."""
    data, i = bytearray(), 0
    while i < len(stream):
        if stream[i] != 0xFF:
            data.append(stream[i])
            i += 1
        elif stream[i + 1] == 0xFF:
            data.append(0xFF)
            i += 2
        else:
            i += 3  # the door sends only option commands
    return bytes(data)


if __name__ == "__main__":
    unittest.main()
