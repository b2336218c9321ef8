"""Runs the built door in a temporary installation over each kind of line a
host gives it (pipes, a pseudo-terminal as its own terminal or as --line
PATH, a socket as --line fd:N) and drives it as a caller or a sysop would:
wait for a text under a deadline, then send keys. A wait that fails shows
the whole transcript."""
import fcntl
import datetime
import os
import re
import select
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import time

DOOR = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else os.path.abspath("build/dialbook")
DEADLINE = 10.0  # seconds for any one wait; a door that hangs fails, never stalls

# Screens small enough to read in a transcript. The header holds CP437 box
# characters; the menu holds an FFh byte, which telnet must double.
HEADER = b"\xc9\xcd\xcd\xbb Dialbook \xb0\xb1\xb2\r\n\xc8\xcd\xcd\xbc\r\n"
MENU = b"[A]dd [E]dit [D]elete [V]iew [Q]uit \xff\r\n"
ENTER = b"\x1b[1;1HNew listing\r\n"
ENTER1 = b"\x1b[1;1HChange listing\r\n"
LISTING = (b"Old Board\r\nOld Sysop\r\n555\r\n123-4567\r\n24 hours\r\nSomewhere\r\n"
           b"V.34\r\nY\r\nN\r\nN\r\nY\r\nN\r\nFirst line\r\nSecond line\r\n")
INDEX = b"Ann Smith\r\n57\r\n1\r\n~~~~\r\n"

WELCOME_PROMPT = b"Press  <ENTER>  To Continue..."
MENU_PROMPT = b"Please Enter Your Selection: "


def drop_file(port="COM1:", name="Ann Smith", record="57", minutes="45", graphics="GR",
              eol="\r\n"):
    """A DOOR.SYS of 52 lines: line 1 the port, 10 the caller's name, 19 the
    minutes left, 20 the graphics mode, 26 the record number; "x" elsewhere."""
    lines = ["x"] * 52
    lines[0], lines[9], lines[18], lines[19], lines[25] = port, name, minutes, graphics, str(record)
    return "".join(line + eol for line in lines).encode()


# What the door writes after a listing's 14 lines: a Ctrl-Z, then its id
# first and its other lines, "Key: value" each (listing_files.h).
STABLE_ID = re.compile(rb"[0-9A-HJKMNP-TV-Z]{8}")
KEY_LINE = re.compile(rb"[A-Za-z0-9-]+:( .*)?")


def today():
    """The day in UTC as the door writes it."""
    return str(datetime.datetime.now(datetime.timezone.utc).date()).encode()


def listing_lines(data):
    """The lines after a listing file's 14 as {key: value}, checked as the
    door writes them: an Id of base 32 first, and days that are today's
    (UTC) or yesterday's, for a test run across midnight."""
    _, mark, after = data.partition(b"\x1a")
    if not mark:
        return {}
    lines = after.split(b"\r\n")
    assert lines[-1] == b"", data
    today = datetime.datetime.now(datetime.timezone.utc).date()
    days = {str(today).encode(), str(today - datetime.timedelta(days=1)).encode()}
    found = {}
    for line in lines[:-1]:
        assert KEY_LINE.fullmatch(line), line
        key, _, value = line.partition(b": ")
        found[key] = value
    assert list(found)[0] == b"Id" and STABLE_ID.fullmatch(found[b"Id"]), data
    for key in (b"Created", b"Updated"):
        assert key not in found or found[key] in days, data
    return found


def fourteen(data, *keys):
    """A listing file's 14 lines, the lines after them checked: they hold
    exactly `keys` (Id always) and what listing_lines checks."""
    found = listing_lines(data)
    assert sorted(found) == sorted({b"Id", *keys}), data
    return data.partition(b"\x1a")[0]


def added(data):
    """The 14 lines of a listing a caller's Add wrote, with its id and days."""
    return fourteen(data, b"Created", b"Updated")


def edited(data, created=False):
    """The 14 lines of a listing an Edit saved: its id and the day."""
    return fourteen(data, b"Updated", *((b"Created",) if created else ()))


def test_id(name):
    """An id made from a board's name, the same in every run."""
    digits = b"0123456789ABCDEFGHJKMNPQRSTVWXYZ"
    value = int.from_bytes(__import__("hashlib").sha256(name).digest()[:5], "big")
    return bytes(digits[(value >> (5 * i)) & 31] for i in range(8))


def without_ids(files):
    """The files of an installation with every listing's id written as
    ID: two runs draw different ids."""
    return {name: STABLE_ID.sub(b"ID", data) if name.upper().endswith(".BBS") else data
            for name, data in files.items()}


# The display files, index and listing of Installation unless it is given others.
FILES = {"Header.ans": HEADER, "Menu.ans": MENU, "Enter.ans": ENTER, "Enter1.ans": ENTER1,
         "Users.Idx": INDEX, "U57-1.BBS": LISTING}


class InstallationFiles:
    """Reading and writing the files of an installation at `self.path`."""

    def write(self, name, data):
        with open(os.path.join(self.path, name), "wb") as out:
            out.write(data)

    def read(self, name):
        with open(os.path.join(self.path, name), "rb") as source:
            return source.read()


class Installation(InstallationFiles):
    """A door installation in a fresh directory, and a separate directory
    for what the door writes outside it (the console view, standard error)."""

    def __init__(self, port="COM1:", drop=None, files=None):
        self._dir = tempfile.TemporaryDirectory(prefix="dialbook-")
        self._outside = tempfile.TemporaryDirectory(prefix="dialbook-out-")
        self.path = self._dir.name
        self.outside = self._outside.name
        self.write("Dbk.cfg", b"nodes\r\nFull.txt\r\nShort.txt\r\nTest BBS\r\nspare\r\n")
        os.mkdir(os.path.join(self.path, "nodes"))
        self.write("nodes/DOOR.SYS", drop if drop is not None else drop_file(port))
        for name, data in (FILES if files is None else files).items():
            self.write(name, data)


    def run(self, keys, *args):
        """One whole visit on pipes: the keys as standard input, all at once,
        and the ended process with its standard output and error."""
        return subprocess.run([DOOR, *args], input=keys, cwd=self.path,
                              capture_output=True, timeout=20)

    def snapshot(self):
        """Every file of the installation, by name, with its bytes; the outputs'
        derived cache (its keys are inode numbers) left out."""
        files = {}
        for root, _, names in os.walk(self.path):
            for name in names:
                if name == "Dialbook.cache":
                    continue
                full = os.path.join(root, name)
                with open(full, "rb") as source:
                    files[os.path.relpath(full, self.path)] = source.read()
        return files

    def cleanup(self):
        self._dir.cleanup()
        self._outside.cleanup()


class Door:
    """One run of the program, with the end of its line (or terminal) that
    the test reads the caller's or the sysop's screen from and types into."""

    def __init__(self, process, caller_read, caller_write, install, hang_up, closers=(),
                 slave=None, console=None):
        self.process = process
        self._read_fd = caller_read
        self._write_fd = caller_write
        self.install = install
        self._hang_up = hang_up
        self._closers = list(closers)  # callables, run once at the end
        self.slave = slave  # the terminal's other end, kept to read its settings
        self._console = console
        self.transcript = b""
        self.mark = 0  # what waits have matched so far
        self.eof = False
        self.settings_before = None  # of the terminal, before the door started
        self.ended_at = None  # time.monotonic() when the exit was seen
        self._is_socket = False

    # Starting ---------------------------------------------------------------

    @classmethod
    def on_pipes(cls, install, *args, cwd=None):
        """The caller on the standard streams, as pipes; started in the
        installation unless `cwd` says otherwise."""
        stderr = open(os.path.join(install.outside, "stderr"), "wb")
        process = subprocess.Popen([DOOR, *args], cwd=cwd or install.path, stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=stderr)
        stderr.close()

        def hang_up():
            process.stdin.close()
            process.stdout.close()

        return cls(process, process.stdout.fileno(), process.stdin.fileno(), install, hang_up,
                   closers=[process.stdin.close, process.stdout.close])

    @classmethod
    def on_terminal(cls, install, *args):
        """The standard streams on a pseudo-terminal, left cooked, that is the
        door's controlling terminal: the sysop's own, or a stdio door's line."""
        master, slave = os.openpty()
        _make_cooked(slave)
        before = termios.tcgetattr(slave)
        stderr = open(os.path.join(install.outside, "stderr"), "wb")

        def take_terminal():
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        process = subprocess.Popen([DOOR, *args], cwd=install.path, stdin=slave, stdout=slave,
                                   stderr=stderr, start_new_session=True,
                                   preexec_fn=take_terminal)
        stderr.close()
        close_master = _closer(master)
        door = cls(process, master, master, install, close_master,
                   closers=[close_master, _closer(slave)], slave=slave)
        door.settings_before = before
        return door

    @classmethod
    def on_line_terminal(cls, install, *args):
        """The caller on a pseudo-terminal named with --line PATH, left in its
        normal cooked mode; the door's own standard streams are the sysop's."""
        master, slave = os.openpty()
        _make_cooked(slave)
        before = termios.tcgetattr(slave)
        console = os.path.join(install.outside, "console")
        with open(console, "wb") as out, open(os.path.join(install.outside, "stderr"), "wb") as err:
            process = subprocess.Popen([DOOR, "--line", os.ttyname(slave), *args],
                                       cwd=install.path, stdin=subprocess.DEVNULL, stdout=out,
                                       stderr=err, start_new_session=True)
        close_master = _closer(master)
        door = cls(process, master, master, install, close_master,
                   closers=[close_master, _closer(slave)], slave=slave, console=console)
        door.settings_before = before
        return door

    @classmethod
    def on_socket(cls, install, *args):
        """The caller's connection handed over as descriptor N (--line fd:N)."""
        ours, theirs = socket.socketpair()
        number = theirs.fileno()
        console = os.path.join(install.outside, "console")
        with open(console, "wb") as out, open(os.path.join(install.outside, "stderr"), "wb") as err:
            process = subprocess.Popen([DOOR, "--line", f"fd:{number}", *args], cwd=install.path,
                                       stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                       pass_fds=[number], start_new_session=True)
        theirs.close()
        door = cls(process, ours.fileno(), ours.fileno(), install, ours.close,
                   closers=[ours.close], console=console)
        door._is_socket = True
        return door

    @classmethod
    def on_inetd_socket(cls, install, *args):
        """The caller's connection as the door's standard input and output, as
        an inetd-style service starts it: the door is first on the line."""
        ours, theirs = socket.socketpair()
        stderr = open(os.path.join(install.outside, "stderr"), "wb")
        process = subprocess.Popen([DOOR, *args], cwd=install.path, stdin=theirs, stdout=theirs,
                                   stderr=stderr, start_new_session=True)
        stderr.close()
        theirs.close()
        door = cls(process, ours.fileno(), ours.fileno(), install, ours.close, closers=[ours.close])
        door._is_socket = True
        return door

    # Driving ----------------------------------------------------------------

    def _read_some(self, timeout):
        if self.eof:
            return False
        ready, _, _ = select.select([self._read_fd], [], [], max(0.0, timeout))
        if not ready:
            return False
        try:
            data = os.read(self._read_fd, 65536)
        except OSError:  # EIO: the terminal's last user has gone
            data = b""
        if not data:
            self.eof = True
            return False
        self.transcript += data
        return True

    def expect(self, text, deadline=DEADLINE):
        """Waits until `text` appears after what was matched before."""
        end = time.monotonic() + deadline
        while self.transcript.find(text, self.mark) < 0:
            left = end - time.monotonic()
            if left <= 0 or (self.eof and not self._read_some(0)):
                raise AssertionError(f"waited for {text!r}; the door sent:\n{self.show()}")
            self._read_some(min(left, 0.2))
        self.mark = self.transcript.find(text, self.mark) + len(text)

    def send(self, data):
        try:
            os.write(self._write_fd, data)
        except (BrokenPipeError, ConnectionResetError):
            pass  # the door has ended, as a caller may type on after the goodbye

    def send_split(self, chunks):
        """Sends each chunk once the door has read everything before it, so
        the door gets them in separate reads."""
        for number, chunk in enumerate(chunks):
            if number > 0:
                self._wait_taken()
            self.send(chunk)

    def _wait_taken(self):
        end = time.monotonic() + DEADLINE
        while self._unread() > 0 and self.process.poll() is None:
            if time.monotonic() > end:
                raise AssertionError(f"the door stopped reading; it sent:\n{self.show()}")
            time.sleep(0.0005)

    def _unread(self):
        """Bytes sent that the door has not read yet."""
        if self.slave is not None:
            fd, request = self.slave, termios.FIONREAD  # they wait on the terminal's other end
        elif self._is_socket:
            fd, request = self._write_fd, termios.TIOCOUTQ  # SIOCOUTQ: not taken by the other end
        else:
            fd, request = self._write_fd, termios.FIONREAD  # either end of a pipe tells
        return struct.unpack("i", fcntl.ioctl(fd, request, b"\0\0\0\0"))[0]

    def finish(self, deadline=DEADLINE):
        """Reads to the end and waits for the exit code."""
        end = time.monotonic() + deadline
        while self.process.poll() is None and time.monotonic() < end:
            self._read_some(0.05)
        self.ended_at = time.monotonic()
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
            raise AssertionError(f"the door did not end; it sent:\n{self.show()}")
        while self._read_some(0.05):
            pass
        return self.process.returncode

    def ends_within(self, seconds):
        """The exit code; fails when the door takes longer than `seconds`."""
        try:
            self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise AssertionError(f"still running {seconds} s later; it sent:\n{self.show()}")
        while self._read_some(0.05):
            pass
        return self.process.returncode

    def hang_up(self):
        """Closes the test's end of the line, as a modem dropping carrier."""
        self._hang_up()
        self.eof = True

    def signal(self, number):
        self.process.send_signal(number)

    def console(self):
        with open(self._console, "rb") as source:
            return source.read()

    def stderr(self):
        with open(os.path.join(self.install.outside, "stderr"), "rb") as source:
            return source.read()

    def show(self):
        return (f"--- transcript ({len(self.transcript)} bytes) ---\n{self.transcript!r}\n"
                f"--- standard error ---\n{self.stderr()!r}")

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for closer in self._closers:
            closer()


def _closer(fd):
    """Closes `fd` once, however often it is called."""
    state = {"open": True}

    def close():
        if state["open"]:
            state["open"] = False
            os.close(fd)

    return close


def _make_cooked(fd):
    """The normal mode a host leaves a terminal in: line editing, echo, CR
    turned into NL, signal keys."""
    attributes = termios.tcgetattr(fd)
    attributes[0] |= termios.ICRNL | termios.IXON
    attributes[1] |= termios.OPOST | termios.ONLCR
    attributes[3] |= termios.ICANON | termios.ECHO | termios.ISIG | termios.IEXTEN
    termios.tcsetattr(fd, termios.TCSANOW, attributes)


def terminal_settings(fd):
    return termios.tcgetattr(fd)


def is_raw(settings):
    lflag = settings[3]
    iflag = settings[0]
    return not lflag & (termios.ICANON | termios.ECHO | termios.ISIG) and not iflag & termios.ICRNL


class VtScreen:
    """An 80x25 VT terminal fed UTF-8: the picture on the sysop's terminal.
    Only what the door sends is interpreted: cursor position, clear screen
    (without going home, as VT terminals do), erase to end of line, SGR
    (ignored), CR, LF and BS."""

    ROWS, COLS = 25, 80

    def __init__(self):
        self.cells = [[" "] * self.COLS for _ in range(self.ROWS)]
        self.row, self.col = 1, 1

    def feed(self, data):
        text = data.decode("utf-8")
        i = 0
        while i < len(text):
            ch = text[i]
            if ch == "\x1b" and i + 1 < len(text) and text[i + 1] == "[":
                j = i + 2
                while j < len(text) and not ("\x40" <= text[j] <= "\x7e"):
                    j += 1
                self._sequence(text[i + 2:j], text[j] if j < len(text) else "")
                i = j + 1
                continue
            if ch == "\r":
                self.col = 1
            elif ch == "\n":
                self.row = min(self.ROWS, self.row + 1)
            elif ch == "\b":
                self.col = max(1, self.col - 1)
            elif ch >= " ":
                if self.col <= self.COLS:
                    self.cells[self.row - 1][self.col - 1] = ch
                self.col += 1
            i += 1
        return self

    def _sequence(self, parameters, final):
        numbers = [int(p) if p.isdigit() else 0 for p in parameters.split(";")] if parameters else []
        if final == "H":
            self.row = max(1, min(self.ROWS, numbers[0] if numbers and numbers[0] else 1))
            self.col = max(1, min(self.COLS, numbers[1] if len(numbers) > 1 and numbers[1] else 1))
        elif final == "J" and numbers == [2]:
            self.cells = [[" "] * self.COLS for _ in range(self.ROWS)]
        elif final == "K":
            for col in range(self.col, self.COLS + 1):
                self.cells[self.row - 1][col - 1] = " "

    def rows(self, first=1, last=ROWS):
        return ["".join(row).rstrip() for row in self.cells[first - 1:last]]


# What set-up mode writes below its form when the five values are stored.
SETUP_END = (b"\x1b[16;2HDbk.cfg is written. A visit starts now and reads DOOR.SYS; where the"
             b"\x1b[17;2Hboard has not written one yet, it ends with \"File error 2\". Next: check"
             b"\x1b[18;2Hthe installation with dialbook --check, then start the door from the board."
             b"\x1b[19;1H")
