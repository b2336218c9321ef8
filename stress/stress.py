"""Many nodes on one installation at once: N door processes, each a scripted
remote caller on its standard streams adding, editing, deleting and viewing
listings, with random SIGKILLs among them and new callers started in their
place. Afterwards the index is checked against the listing files and the
bulletin, and every change whose caller saw its confirmation must be there.

    stress.py DOOR [N] [SECONDS] [--seed S] [--keep] [--no-shared]

Prints its figures and exits 1 when a listing was lost, anything is
inconsistent, a door got stuck or ended with an error of its own.
"""
import argparse
import os
import random
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

# The door's path is the first argument: kept before the tests' harness,
# which takes it off sys.argv when imported, so that main() parses it here.
ARGV = sys.argv[1:]
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from door_harness import drop_file  # noqa: E402

MENU_PROMPT = b"      Please Enter Your Selection: "
PRESS_ENTER = b"Press  <ENTER>  To Continue..."
CONFIRM_ADD = b"Is This What You Want? (Y/n/q): "
NO_ENTRIES = b"You Have No Entries In The BBS List!"
EDIT_PICK = b"Enter Number of BBS to Change (0 quits): "
EDIT_PAGE = b"Enter Number of BBS to Change (0 quits/Enter Next Page): "
EDIT_ITEMS = b"Edit BBS Listing (1-8,Q): "
EDIT_OVERTAKEN = b"That listing was changed on another node; nothing was saved."
DELETE_OVERTAKEN = b"That listing was changed on another node; nothing was deleted."
DELETE_PICK = b"Enter Number of BBS to Delete (0 quits):  "
VIEW_PICK = re.compile(rb"Enter Number of BBS to View \(0 quits(/Enter Next Page)?\): ")
LABEL = re.compile(rb" ?(\d+)\. ([^\r]*)\r\n")
BOARD = re.compile(r"N\d{2}-\d{5}$")
RULE = b"^4" + b"\xc4" * 71

STEP_DEADLINE = 60.0  # seconds for the door to answer one step
MOST_LISTINGS = 6     # per user, so that no picker needs a second page


class Gone(Exception):
    """The door process ended (killed, or on its own)."""


class Stuck(Exception):
    """The door gave no expected answer within the step's deadline."""


class User:
    def __init__(self, name, record):
        self.name = name
        self.record = record
        self.added = set()          # confirmed: the menu came back after Y
        self.maybe_added = set()    # Y sent, the caller gone before the menu
        self.deleted = set()        # confirmed: the menu came back after the number
        self.maybe_deleted = set()  # the number sent, the caller gone first

    def live(self):
        return len(self.added - self.deleted)


class Figures:
    def __init__(self):
        self.lock = threading.Lock()
        self.processes = 0
        self.adds = self.edits = self.deletes = self.views = 0
        self.kills = 0
        self.stuck = []        # (node, what)
        self.door_errors = []  # (node, exit code, stderr)


class Visit:
    """One door process: a remote caller on its standard streams."""

    def __init__(self, door, home, drop_path):
        self.proc = subprocess.Popen(
            [door, "--dropfile", drop_path], cwd=home, stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        os.set_blocking(self.proc.stdout.fileno(), False)
        os.set_blocking(self.proc.stderr.fileno(), False)
        self.out = b""
        self.err = b""
        self.mark = 0       # where the answer to the last keys sent starts
        self.killed = False
        self.eof = False

    def send(self, keys):
        self.mark = len(self.out)
        try:
            self.proc.stdin.write(keys)
            self.proc.stdin.flush()
        except (BrokenPipeError, OSError):
            raise Gone()

    def _read(self, timeout):
        fds = [self.proc.stdout.fileno(), self.proc.stderr.fileno()]
        ready, _, _ = select.select(fds, [], [], timeout)
        for fd in ready:
            try:
                data = os.read(fd, 65536)
            except BlockingIOError:
                continue
            if fd == fds[1]:
                self.err += data
            elif data:
                self.out += data
            else:
                self.eof = True

    def expect(self, *patterns):
        """Waits for the first of `patterns` (bytes or compiled regex) in the
        output since the last send; returns (index of pattern, match end)."""
        deadline = time.monotonic() + STEP_DEADLINE
        while True:
            found = None
            for i, pattern in enumerate(patterns):
                if isinstance(pattern, bytes):
                    at = self.out.find(pattern, self.mark)
                    end = at + len(pattern)
                else:
                    match = pattern.search(self.out, self.mark)
                    at, end = (match.start(), match.end()) if match else (-1, -1)
                if at >= 0 and (found is None or at < found[1]):
                    found = (i, at, end)
            if found:
                self.mark = found[2]
                return found[0], found[2]
            if self.eof:
                raise Gone()
            left = deadline - time.monotonic()
            if left <= 0:
                raise Stuck()
            self._read(min(left, 0.5))

    def kill(self):
        if self.proc.poll() is None:
            self.killed = True
            self.proc.kill()
            return True
        return False

    def finish(self):
        """Waits for the process and returns its exit code."""
        try:
            code = self.proc.wait(timeout=STEP_DEADLINE)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            code = self.proc.wait()
        for stream in (self.proc.stdout, self.proc.stderr):
            try:
                while True:
                    data = os.read(stream.fileno(), 65536)
                    if not data:
                        break
                    if stream is self.proc.stderr:
                        self.err += data
                    else:
                        self.out += data
            except (BlockingIOError, OSError):
                pass
        for stream in (self.proc.stdin, self.proc.stdout, self.proc.stderr):
            try:
                stream.close()
            except OSError:
                pass
        return code


class Stress:
    def __init__(self, door, nodes, seconds, seed, home, shared):
        self.door = door
        self.shared = shared
        self.nodes = nodes
        self.seconds = seconds
        self.rng = random.Random(seed)
        self.home = home
        self.figures = Figures()
        self.state = threading.Lock()   # users' sets and the board names
        self.users = []
        self.node_user = []
        self.owner = {}                 # board name -> User
        self.live_visits = {}           # node -> Visit
        self.stop_at = 0.0
        self.install()

    def install(self):
        def write(name, data):
            with open(os.path.join(self.home, name), "wb") as out:
                out.write(data)
        write("Dbk.cfg", b"nodes\r\nFull.txt\r\nShort.txt\r\nStress BBS\r\nspare\r\n")
        write("Header.ans", b"Header\r\n")
        write("Menu.ans", b"[A]dd [E]dit [D]elete [V]iew [Q]uit\r\n")
        write("Enter.ans", b"[enter]\r\n")
        write("Enter1.ans", b"[edit]\r\n")
        write("Users.Idx", b"")
        os.mkdir(os.path.join(self.home, "nodes"))
        # Half the nodes come in pairs that share one caller (name and
        # record), so that one user's listings change from two nodes at once.
        shared = {}
        for node in range(self.nodes):
            if self.shared and node % 4 < 2:
                pair = node // 4
                if pair not in shared:
                    shared[pair] = User(f"Shared Caller {pair}", 1000 + pair)
                    self.users.append(shared[pair])
                user = shared[pair]
            else:
                user = User(f"Caller {node}", 100 + node)
                self.users.append(user)
            self.node_user.append(user)
            write(f"nodes/NODE{node}.SYS", drop_file(name=user.name, record=user.record, minutes="x"))
        self.checker = User("Stress Checker", 32000)
        write("nodes/CHECK.SYS", drop_file(name=self.checker.name, record=self.checker.record, minutes="x"))

    # The caller's script, one step at a time.

    def run_node(self, node):
        rng = random.Random(self.rng.random())
        serial = 0
        while time.monotonic() < self.stop_at:
            visit = Visit(self.door, self.home, f"nodes/NODE{node}.SYS")
            with self.figures.lock:
                self.figures.processes += 1
                self.live_visits[node] = visit
            pending = []  # the change sent and not yet confirmed: (kind, name)
            try:
                visit.expect(PRESS_ENTER)
                visit.send(b" ")
                visit.expect(MENU_PROMPT)
                for _ in range(rng.randint(1, 8)):
                    if time.monotonic() >= self.stop_at:
                        break
                    serial += 1
                    self.action(node, visit, rng, serial, pending)
                visit.send(b"q")
                visit.expect(PRESS_ENTER)
                visit.send(b"\r")
                code = visit.finish()
                if code != 0 and not visit.killed:
                    self.door_error(node, code, visit)
            except Gone:
                code = visit.finish()
                if not visit.killed:
                    self.door_error(node, code, visit)
            except Stuck:
                with self.figures.lock:
                    self.figures.stuck.append(
                        (node, visit.out[-300:].decode("cp437", "replace")))
                visit.kill()
                visit.finish()
            with self.figures.lock:
                self.live_visits.pop(node, None)
        return serial

    def door_error(self, node, code, visit):
        with self.figures.lock:
            self.figures.door_errors.append(
                (node, code, visit.err.decode("utf-8", "replace").strip()))

    def maybe_aim(self, visit, rng):
        """Now and then a kill aimed at the change just confirmed by a key,
        a few milliseconds later: in the middle of the files changing."""
        if rng.random() < 0.12:
            delay = rng.uniform(0, 0.03)

            def shoot():
                time.sleep(delay)
                if visit.kill():
                    with self.figures.lock:
                        self.figures.kills += 1
            threading.Thread(target=shoot, daemon=True).start()

    def action(self, node, visit, rng, serial, pending):
        user = self.node_user[node]
        with self.state:
            live = user.live()
        roll = rng.random()
        if live < 2:
            kind = "add" if roll < 0.7 else ("edit" if roll < 0.8 else "delete" if roll < 0.9 else "view")
        elif live >= MOST_LISTINGS:
            kind = "delete" if roll < 0.6 else ("edit" if roll < 0.9 else "view")
        else:
            kind = "add" if roll < 0.35 else ("edit" if roll < 0.65 else "delete" if roll < 0.9 else "view")
        getattr(self, kind)(node, visit, rng, serial, user)

    def add(self, node, visit, rng, serial, user):
        name = f"N{node:02d}-{serial:05d}"
        phone = f"{rng.randint(200, 999)}{rng.randint(200, 999)}{rng.randint(1000, 9999)}"
        flags = "".join(rng.choice("YN") for _ in range(5))
        visit.send(b"a" + f"{name}\rSysop {node}\r{phone}24h\rNode {node}\r33.6\r{flags}"
                   f"Stress\r\r".encode())
        visit.expect(CONFIRM_ADD)
        with self.state:
            self.owner[name] = user
            user.maybe_added.add(name)
        visit.send(b"Y")
        self.maybe_aim(visit, rng)
        visit.expect(MENU_PROMPT)
        with self.state:
            user.added.add(name)
        with self.figures.lock:
            self.figures.adds += 1

    def shown(self, visit, start, end):
        return {int(n): name.decode("cp437") for n, name in LABEL.findall(visit.out[start:end])}

    def edit(self, node, visit, rng, serial, user):
        visit.send(b"e")
        start = visit.mark
        which, end = visit.expect(EDIT_PICK, EDIT_PAGE, NO_ENTRIES)
        if which == 2:
            visit.send(b" ")
            visit.expect(MENU_PROMPT)
            return
        shown = self.shown(visit, start, end)
        if which == 1 or not shown:
            visit.send(b"0\r")
            visit.expect(MENU_PROMPT)
            return
        number = rng.choice(sorted(shown))
        visit.send(f"{number}\r".encode())
        visit.expect(EDIT_ITEMS)
        visit.send(f"5Edited {serial}\rQ".encode())
        self.maybe_aim(visit, rng)
        which, _ = visit.expect(MENU_PROMPT, EDIT_OVERTAKEN)
        if which == 1:  # the same user's other node changed it first
            visit.send(b" ")
            visit.expect(MENU_PROMPT)
        with self.figures.lock:
            self.figures.edits += 1

    def delete(self, node, visit, rng, serial, user):
        visit.send(b"d")
        start = visit.mark
        which, end = visit.expect(DELETE_PICK, NO_ENTRIES)
        if which == 1:
            visit.send(b"\r")
            visit.expect(MENU_PROMPT)
            return
        shown = self.shown(visit, start, end)
        if not shown:
            visit.send(b"0\r")
            visit.expect(MENU_PROMPT)
            return
        number = rng.choice(sorted(shown))
        name = shown[number]
        with self.state:
            user.maybe_deleted.add(name)
        visit.send(f"{number}\r".encode())
        self.maybe_aim(visit, rng)
        which, _ = visit.expect(MENU_PROMPT, DELETE_OVERTAKEN)
        if which == 1:  # the same user's other node changed or deleted it first
            visit.send(b" ")
            visit.expect(MENU_PROMPT)
            return
        with self.state:
            user.deleted.add(name)
        with self.figures.lock:
            self.figures.deletes += 1

    def view(self, node, visit, rng, serial, user):
        visit.send(b"v")
        visit.expect(VIEW_PICK)
        visit.send(b"0\r")
        visit.expect(MENU_PROMPT)
        with self.figures.lock:
            self.figures.views += 1

    def killer(self):
        """Random SIGKILLs at any moment of any visit."""
        rng = random.Random(self.rng.random())
        while time.monotonic() < self.stop_at:
            time.sleep(rng.uniform(0.05, 0.6))
            with self.figures.lock:
                visits = list(self.live_visits.values())
            if visits and rng.choice(visits).kill():
                with self.figures.lock:
                    self.figures.kills += 1

    def run(self):
        self.stop_at = time.monotonic() + self.seconds
        threads = [threading.Thread(target=self.run_node, args=(node,))
                   for node in range(self.nodes)]
        threads.append(threading.Thread(target=self.killer))
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.settle()

    def settle(self):
        """One more caller, after all others, adds and deletes a listing: the
        door finishes under the lock whatever a killed door left."""
        visit = Visit(self.door, self.home, "nodes/CHECK.SYS")
        self.figures.processes += 1
        try:
            visit.expect(PRESS_ENTER)
            visit.send(b" ")
            visit.expect(MENU_PROMPT)
            visit.send(b"aSettle\rChecker\r5555555555x\rx\rx\rNNNNNx\r\r")
            visit.expect(CONFIRM_ADD)
            visit.send(b"Y")
            visit.expect(MENU_PROMPT)
            visit.send(b"d")
            visit.expect(DELETE_PICK)
            visit.send(b"1\r")
            visit.expect(MENU_PROMPT)
            visit.send(b"q")
            visit.expect(PRESS_ENTER)
            visit.send(b"\r")
            code = visit.finish()
            if code != 0:
                self.door_error("settle", code, visit)
        except (Gone, Stuck):
            visit.kill()
            self.door_error("settle", visit.finish(), visit)

    # The check of the installation afterwards.

    def check(self):
        problems = []
        present = {}  # board name -> user name, from the listings the index counts
        counted = set()
        users_by_name = {user.name: user for user in self.users + [self.checker]}
        data = read(self.home, "Users.Idx")
        if data is None:
            problems.append("Users.Idx is missing")
            data = b""
        if data and not data.endswith(b"\r\n"):
            problems.append("Users.Idx does not end with CR LF")
        lines = data.split(b"\r\n")[:-1] if data.endswith(b"\r\n") else data.split(b"\r\n")
        if not lines or lines[-1] != b"~~~~":
            problems.append("Users.Idx does not end with the ~~~~ line")
        entries = [line for line in lines if line != b"~~~~"]
        if b"~~~~" in lines[:-1]:
            problems.append("Users.Idx holds a ~~~~ line before its end")
        if len(entries) % 3:
            problems.append(f"Users.Idx holds {len(entries)} lines of entries, not a multiple of 3")
        seen_users = set()
        for at in range(0, len(entries) - 2, 3):
            name, record, count = (entries[at + i].decode("cp437") for i in range(3))
            where = f"index entry {name!r}"
            user = users_by_name.get(name)
            if user is None:
                problems.append(f"{where}: no such caller")
                continue
            if name in seen_users:
                problems.append(f"{where}: a second entry for the caller")
            seen_users.add(name)
            if record != str(user.record):
                problems.append(f"{where}: record {record!r}, the caller's is {user.record}")
            if not count.isdigit() or int(count) < 1:
                problems.append(f"{where}: listing count {count!r}")
                continue
            for n in range(1, int(count) + 1):
                file_name = f"U{record}-{n}.BBS"
                counted.add(file_name.upper())
                listing = read(self.home, file_name)
                if listing is None:
                    problems.append(f"{where}: counted listing {file_name} is missing")
                    continue
                # The 14 lines, then the Ctrl-Z and the listing's id first.
                fourteen, mark, after = listing.partition(b"\x1a")
                fields = fourteen.split(b"\r\n")
                if len(fields) != 15 or fields[-1] != b"" or any(
                        fields[i] not in (b"Y", b"N") for i in range(7, 12)) or not (
                        mark and re.match(rb"Id: [0-9A-HJKMNP-TV-Z]{8}\r\n", after)):
                    problems.append(f"{file_name}: not a whole listing: {listing[:80]!r}")
                    continue
                board = fields[0].decode("cp437")
                if board in present:
                    problems.append(f"{file_name}: {board} is listed twice")
                present[board] = name
                owner = self.owner.get(board)
                if owner is None or owner.name != name:
                    problems.append(f"{file_name}: {board!r} was never added by {name}")
        for user in self.users:
            for board in user.deleted:
                if board in present:
                    problems.append(f"{board} of {user.name} was deleted and is still listed")
        if self.checker.name in seen_users:
            problems.append("the settling caller's listing is still in the index")
        for leftover in ("Dialbook.jnl",):
            if read(self.home, leftover) is not None:
                problems.append(f"{leftover} is left after the settling change")
        problems += self.check_bulletin(present)

        lost = []
        for user in self.users:
            for board in sorted(user.added - user.deleted - user.maybe_deleted):
                if board not in present:
                    lost.append(f"{board} of {user.name}, confirmed added, is not listed")
        names = os.listdir(self.home)
        orphans = sorted(name for name in names
                         if re.fullmatch(r"U\d+-\d+\.BBS", name, re.I) and name.upper() not in counted)
        # New files written beside their target by a door killed before it
        # put them in place.
        temp_files = sorted(name for name in names
                            if re.fullmatch(r"(Full\.txt|Short\.txt|U\d+-\d+\.BBS)\.new-.{6}", name))
        return problems, lost, orphans, temp_files, present

    def check_bulletin(self, present):
        data = read(self.home, "Short.txt")
        if data is None:
            return ["Short.txt is missing"]
        lines = data.split(b"\r\n")
        boards = []
        for line in lines[1:]:
            if line.startswith(b"^5"):
                boards.append(line[2:].rsplit(b"(", 1)[0].rstrip().decode("cp437"))
        problems = []
        if sorted(boards) != sorted(present):
            missing = sorted(set(present) - set(boards))
            extra = sorted(set(boards) - set(present))
            problems.append(f"Short.txt differs from the index: missing {missing[:5]}, "
                            f"extra {extra[:5]}, {len(boards)} against {len(present)}")
        return problems


def read(home, name):
    try:
        with open(os.path.join(home, name), "rb") as data:
            return data.read()
    except FileNotFoundError:
        return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("door")
    parser.add_argument("nodes", nargs="?", type=int, default=16)
    parser.add_argument("seconds", nargs="?", type=float, default=60)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--keep", action="store_true", help="keep the installation afterwards")
    parser.add_argument("--no-shared", dest="shared", action="store_false",
                        help="every node a caller of its own (no same-user contention)")
    args = parser.parse_args(ARGV)
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    # A dead caller's pipe must show as an error, not end this script.
    signal.signal(signal.SIGPIPE, signal.SIG_IGN)

    home = tempfile.mkdtemp(prefix="dialbook-stress-")
    print(f"stress: {args.nodes} nodes for {args.seconds:g} s, seed {seed}, in {home}", flush=True)
    stress = Stress(os.path.abspath(args.door), args.nodes, args.seconds, seed, home, args.shared)
    started = time.monotonic()
    stress.run()
    problems, lost, orphans, temp_files, present = stress.check()
    f = stress.figures
    changes = f.adds + f.edits + f.deletes
    unconfirmed = sum(len(u.maybe_added - u.added) + len(u.maybe_deleted - u.deleted)
                      for u in stress.users)

    for line in problems:
        print("inconsistent:", line)
    for line in lost:
        print("lost:", line)
    for node, tail in f.stuck:
        print(f"stuck: node {node}, last output {tail!r}")
    for node, code, err in f.door_errors:
        print(f"door error: node {node}, exit {code}: {err[-300:]}")
    print(f"processes          {f.processes}")
    print(f"changes            {changes} (adds {f.adds}, edits {f.edits}, deletes {f.deletes}; "
          f"views {f.views})")
    print(f"unconfirmed        {unconfirmed} (the caller killed before the confirmation)")
    print(f"kills              {f.kills}")
    print(f"listings at end    {len(present)}, listing files not counted {len(orphans)}, "
          f"half-written files left {len(temp_files)}")
    print(f"stuck callers      {len(f.stuck)}")
    print(f"door errors        {len(f.door_errors)}")
    print(f"listings lost      {len(lost)}")
    print(f"inconsistencies    {len(problems)}")
    print(f"time               {time.monotonic() - started:.1f} s")
    failed = lost or problems or f.stuck or f.door_errors
    if args.keep or failed:
        print(f"installation kept in {home}")
    else:
        shutil.rmtree(home, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
