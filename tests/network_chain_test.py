"""Three boards sharing one directory over FTN echomail, on one machine:
A - B - C in a chain (C hears A only through B), each an installation of
the built door with its own crashmail configuration, inbound, outbound and
*.msg area. Between the boards a mover carries crashmail's packets with a
seeded fault model: 5 % dropped, 10 % duplicated, 10 % held back one to
three rounds.

Each round every board gets random changes through the real door (a
caller's visits: Add, Edit, Delete of the caller's own listings; now and
then the sysop's --remove), then --net-export, crashmail SCAN, the mover,
crashmail TOSS and --net-import. Some --net-export and --net-import runs
are killed at a random instant and --check must be clean after each;
the next run goes on. A STATE is posted every STATE_ROUNDS rounds. After
the last change, quiet rounds run until the boards agree.

Prints the figures: listings on each board; whether the canonical dump
(--net-dump: every listing of every origin, sorted by origin and id, every
field) is identical on all three; listings = adds - deletes over all
origins; lost and resurrected listings; rounds to converge.

    network_chain_test.py DOOR [--seed S] [--rounds N] [--keep]
"""
import argparse
import json
import os
import random
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ADDRESSES = {"A": "21:1/101", "B": "21:1/102", "C": "21:1/103"}
LINKS = {"A": ["B"], "B": ["A", "C"], "C": ["B"]}
STATE_ROUNDS = 4       # one STATE period, in rounds
QUIET_MOST = 30        # quiet rounds before giving up on agreement
DEADLINE = 30.0        # seconds for the door to answer one step

MENU_PROMPT = b"Please Enter Your Selection: "
PRESS_ENTER = b"Press  <ENTER>  To Continue..."
CONFIRM_ADD = b"Is This What You Want? (Y/n/q): "
NO_ENTRIES = b"You Have No Entries In The BBS List!"
EDIT_PICK = b"Enter Number of BBS to Change (0 quits): "
EDIT_ITEMS = b"Edit BBS Listing (1-8,Q): "
DELETE_PICK = b"Enter Number of BBS to Delete (0 quits):  "


def drop_file(name, record):
    lines = ["x"] * 52
    lines[0], lines[9], lines[18], lines[19], lines[25] = "COM1:", name, "45", "GR", str(record)
    return "".join(line + "\r\n" for line in lines).encode()


class Failure(Exception):
    pass


class Visit:
    """One caller's visit on pipes, waited on prompt by prompt."""

    def __init__(self, door, home):
        self.proc = subprocess.Popen([door, "--dropfile", "Caller.sys"], cwd=home,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
        os.set_blocking(self.proc.stdout.fileno(), False)
        self.out = b""
        self.mark = 0

    def send(self, keys):
        self.mark = len(self.out)
        self.proc.stdin.write(keys)
        self.proc.stdin.flush()

    def expect(self, *patterns):
        deadline = time.monotonic() + DEADLINE
        while True:
            hits = [(self.out.find(p, self.mark), i, p) for i, p in enumerate(patterns)]
            hits = [h for h in hits if h[0] >= 0]
            if hits:
                at, i, p = min(hits)
                self.mark = at + len(p)
                return i
            left = deadline - time.monotonic()
            if left <= 0:
                raise Failure("no %r in the visit:\n%r" % (patterns, self.out[-2000:]))
            ready, _, _ = select.select([self.proc.stdout], [], [], left)
            if ready:
                data = os.read(self.proc.stdout.fileno(), 65536)
                if not data:
                    raise Failure("the visit ended early:\n%r\n%r" % (
                        self.out[-2000:], self.proc.stderr.read()))
                self.out += data

    def end(self):
        self.send(b"q")
        self.expect(PRESS_ENTER)
        self.send(b"\r")
        self.proc.stdin.close()
        code = self.proc.wait(timeout=DEADLINE)
        if code != 0:
            raise Failure("the visit ended with %d: %r" % (code, self.proc.stderr.read()))


class Board:
    def __init__(self, name, root, door, sample):
        self.name = name
        self.address = ADDRESSES[name]
        self.door = door
        self.dir = os.path.join(root, name)
        self.home = os.path.join(self.dir, "home")
        for sub in ("inb", "outb", "tmp", "area", "netmail", "bad"):
            os.makedirs(os.path.join(self.dir, sub))
        shutil.copytree(sample, self.home)
        with open(os.path.join(self.home, "Caller.sys"), "wb") as out:
            out.write(drop_file("Sysop " + name, 5))
        with open(os.path.join(self.home, "Dialbook.ini"), "w") as out:
            out.write("[network]\naddress = %s\narea = FSX_DIALBOOK\narea_path = %s\n"
                      % (self.address, os.path.join(self.dir, "area")))
        self.prefs = os.path.join(self.dir, "crashmail.prefs")
        with open(self.prefs, "w") as out:
            out.write(self.crashmail_prefs())
        self.run("--net-keygen")
        self.serial = 0

    def crashmail_prefs(self):
        d = self.dir
        lines = [
            'SYSOP "Sysop %s"' % self.name,
            'LOGFILE "%s/crashmail.log"' % d,
            "LOGLEVEL 2",
            'DUPEFILE "%s/dupes" 1000' % d,
            "DUPEMODE KILL",
            "LOOPMODE LOG",
            "DEFAULTZONE 21",
            'INBOUND "%s/inb"' % d,
            'OUTBOUND "%s/outb"' % d,
            'TEMPDIR "%s/tmp"' % d,
            'CREATEPKTDIR "%s/tmp"' % d,
            'PACKETDIR "%s/outb"' % d,
            'STATSFILE "%s/stats"' % d,
            "AKA %s" % self.address,
        ]
        for link in LINKS[self.name]:
            lines.append('NODE %s "" "" PACKNETMAIL' % ADDRESSES[link])
        lines += [
            'NETMAIL "NETMAIL" %s MSG "%s/netmail"' % (self.address, d),
            'AREA "BAD" %s MSG "%s/bad"' % (self.address, d),
            'AREA "FSX_DIALBOOK" %s MSG "%s/area"' % (self.address, d),
            "EXPORT " + " ".join(ADDRESSES[link] for link in LINKS[self.name]),
        ]
        return "\n".join(lines) + "\n"

    def run(self, *args, check=True):
        done = subprocess.run([self.door, *args, "--home", self.home], capture_output=True,
                              timeout=120)
        if check and done.returncode != 0:
            raise Failure("%s: dialbook %s ended with %d:\n%s%s" % (
                self.name, " ".join(args), done.returncode, done.stdout.decode(errors="replace"),
                done.stderr.decode(errors="replace")))
        return done

    def crashmail(self, command):
        done = subprocess.run(["crashmail", "SETTINGS", self.prefs, command], capture_output=True,
                              timeout=120)
        if done.returncode != 0:
            raise Failure("%s: crashmail %s ended with %d:\n%s" % (
                self.name, command, done.returncode, done.stdout.decode(errors="replace")))

    def dump(self):
        return self.run("--net-dump").stdout.decode("latin-1")

    def own_ids(self):
        return {line.split()[1] for line in self.dump().splitlines()
                if line.split()[0] == self.address}

    def listings(self):
        return len(self.dump().splitlines())

    def check_clean(self, after):
        done = self.run("--check", check=False)
        if done.returncode != 0:
            raise Failure("%s: --check after %s:\n%s" % (self.name, after,
                                                          done.stdout.decode(errors="replace")))

    def killed_run(self, rng, *args):
        """The command killed at a random instant (or not at all), --check
        clean afterwards."""
        proc = subprocess.Popen([self.door, *args, "--home", self.home],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(rng.uniform(0, 0.03))
        killed = proc.poll() is None
        if killed:
            proc.send_signal(signal.SIGKILL)
        proc.wait()
        self.check_clean("a killed " + " ".join(args))
        return killed


class Mover:
    """Carries the packets crashmail leaves in each outbound (named in its
    flow files) to the inbound of the board they are for."""

    def __init__(self, boards, rng, faults):
        self.boards = boards
        self.by_address = {board.address: board for board in boards.values()}
        self.rng = rng
        self.faults = faults
        self.held = []     # (rounds left, packet bytes, board)
        self.waiting = []  # (packet bytes, board) taken out, for the next move
        self.count = 0
        self.figures = {"carried": 0, "dropped": 0, "duplicated": 0, "held": 0}

    def deliver(self, data, board):
        self.count += 1
        with open(os.path.join(board.dir, "inb", "%08x.pkt" % self.count), "wb") as out:
            out.write(data)

    def collect(self, board):
        """Takes the packets of the board's flow files out of its outbound at
        once: crashmail names packets by the second, and a later run in the
        same second would reuse a name still waiting there."""
        outb = os.path.join(board.dir, "outb")
        for name in sorted(os.listdir(outb)):
            match = re.fullmatch(r"([0-9a-f]{4})([0-9a-f]{4})\.[a-z]lo", name)
            if not match:
                continue
            to = "21:%d/%d" % (int(match.group(1), 16), int(match.group(2), 16))
            flow = os.path.join(outb, name)
            with open(flow) as lines:
                packets = [line.strip().lstrip("^#~") for line in lines if line.strip()]
            for packet in packets:
                with open(packet, "rb") as source:
                    self.waiting.append((source.read(), self.by_address[to]))
                os.unlink(packet)
            os.unlink(flow)

    def move(self):
        later = []
        for rounds, data, board in self.held:
            if rounds <= 1:
                self.deliver(data, board)
            else:
                later.append((rounds - 1, data, board))
        self.held = later
        waiting, self.waiting = self.waiting, []
        for data, target in waiting:
            self.send(data, target)

    def send(self, data, target):
        self.figures["carried"] += 1
        if not self.faults:
            self.deliver(data, target)
            return
        roll = self.rng.random()
        if roll < 0.05:
            self.figures["dropped"] += 1
        elif roll < 0.15:
            self.figures["duplicated"] += 1
            self.deliver(data, target)
            self.held.append((self.rng.randint(0, 3), data, target))
        elif roll < 0.25:
            self.figures["held"] += 1
            self.held.append((self.rng.randint(1, 3), data, target))
        else:
            self.deliver(data, target)

    def in_flight(self):
        return bool(self.held) or bool(self.waiting)


class Chain:
    def __init__(self, door, root, seed, faults=True):
        self.rng = random.Random(seed)
        sample = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sample")
        self.boards = {name: Board(name, root, door, sample) for name in ADDRESSES}
        self.mover = Mover(self.boards, self.rng, faults)
        self.adds = 0
        self.deletes = 0
        self.deleted = {}  # origin: ids deleted there
        self.kills = 0
        self.round = 0
        self.serial = 0

    def changes(self, board):
        before = board.own_ids()
        visit = Visit(board.door, board.home)
        visit.expect(PRESS_ENTER)
        visit.send(b" ")
        visit.expect(MENU_PROMPT)
        for _ in range(self.rng.randint(1, 4)):
            kind = self.rng.choice(["add", "add", "edit", "delete"])
            self.serial += 1
            if kind == "add":
                phone = "%d%d" % (self.rng.randint(200, 999), self.rng.randint(2000000, 9999999))
                flags = "".join(self.rng.choice("YN") for _ in range(5))
                visit.send(("a%s-%05d\rSysop %s\r%s24h\rNode %s\r33.6\r%sChain\r\r" % (
                    board.name, self.serial, board.name, phone, board.name, flags)).encode())
                visit.expect(CONFIRM_ADD)
                visit.send(b"Y")
                visit.expect(MENU_PROMPT)
            elif kind == "edit":
                visit.send(b"e")
                if visit.expect(EDIT_PICK, NO_ENTRIES) == 1:
                    visit.send(b" ")
                    visit.expect(MENU_PROMPT)
                    continue
                visit.send(b"1\r")
                visit.expect(EDIT_ITEMS)
                visit.send(("5Edited %d\rQ" % self.serial).encode())
                visit.expect(MENU_PROMPT)
            else:
                visit.send(b"d")
                if visit.expect(DELETE_PICK, NO_ENTRIES) == 1:
                    visit.send(b"\r")
                    visit.expect(MENU_PROMPT)
                    continue
                visit.send(b"1\r")
                visit.expect(MENU_PROMPT)
        visit.end()
        after = board.own_ids()
        self.adds += len(after - before)
        gone = before - after
        self.deletes += len(gone)
        self.deleted.setdefault(board.address, set()).update(gone)

    def step(self, quiet):
        self.round += 1
        for board in self.boards.values():
            if not quiet:
                self.changes(board)
            if self.rng.random() < 0.3:
                self.kills += board.killed_run(self.rng, "--net-export")
            args = ["--net-export"] + (["--net-state"] if self.round % STATE_ROUNDS == 0 else [])
            board.run(*args)
            board.crashmail("SCAN")
            self.mover.collect(board)
        self.mover.move()
        for board in self.boards.values():
            board.crashmail("TOSS")
            self.mover.collect(board)
            if self.rng.random() < 0.3:
                self.kills += board.killed_run(self.rng, "--net-import")
            board.run("--net-import")

    def agree(self):
        dumps = {name: board.dump() for name, board in self.boards.items()}
        return len(set(dumps.values())) == 1, dumps

    def run(self, rounds):
        """The rounds of changes, then quiet rounds until the boards agree
        with nothing in flight; one more quiet round must change nothing.
        The number of quiet rounds it took (QUIET_MOST when they never did)."""
        for _ in range(rounds):
            self.step(quiet=False)
        for quiet in range(1, QUIET_MOST + 1):
            self.step(quiet=True)
            same, dumps = self.agree()
            if same and not self.mover.in_flight():
                self.step(quiet=True)
                again, after = self.agree()
                return quiet if again and after == dumps else QUIET_MOST
        return QUIET_MOST


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("door")
    parser.add_argument("--seed", type=int, default=26)
    parser.add_argument("--rounds", type=int, default=8)
    parser.add_argument("--no-faults", action="store_true")
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    if shutil.which("crashmail") is None:
        print("crashmail is not installed (scripts/deps installs it)")
        return 1
    root = tempfile.mkdtemp(prefix="dialbook-chain-")
    try:
        chain = Chain(os.path.abspath(args.door), root, args.seed, faults=not args.no_faults)
        quiet = chain.run(args.rounds)
        same, dumps = chain.agree()
        listings = {name: len(dump.splitlines()) for name, dump in dumps.items()}
        truth = set()
        for board in chain.boards.values():
            truth |= {(board.address, i) for i in board.own_ids()}
        held = [{tuple(line.split()[:2]) for line in dump.splitlines()} for dump in dumps.values()]
        lost = sum(len(truth - h) for h in held)
        resurrected = sum(1 for h in held for origin, i in h
                          if i in chain.deleted.get(origin, set()))
        print("seed %d, %d rounds of changes, STATE every %d rounds, %s" % (
            args.seed, args.rounds, STATE_ROUNDS,
            "faults: 5% dropped, 10% duplicated, 10% held back" if not args.no_faults
            else "no faults"))
        print("packets: %(carried)d carried, %(dropped)d dropped, %(duplicated)d duplicated, "
              "%(held)d held back" % chain.mover.figures)
        print("runs killed at a random instant: %d (--check clean after each)" % chain.kills)
        print("listings: " + ", ".join("%s %d" % item for item in sorted(listings.items())))
        print("canonical dump identical on all three: %s" % ("yes" if same else "NO"))
        print("adds %d - deletes %d = %d; listings %d" % (
            chain.adds, chain.deletes, chain.adds - chain.deletes, listings["A"]))
        print("lost %d, resurrected %d" % (lost, resurrected))
        # The aim: the chain's length (2) + 1 rounds without drops,
        # one STATE period + length + 2 with them; a change a drop lost comes
        # back through a STATE, a RESEND and the CHANGE again, one hop a round.
        aim = 2 + 1 if args.no_faults else STATE_ROUNDS + 2 + 2
        print("quiet rounds to converge: %d (aim: %d)" % (quiet, aim))
        ok = (same and chain.adds - chain.deletes == listings["A"] and lost == 0
              and resurrected == 0 and quiet < QUIET_MOST)
        # A sysop's --import on B of a listing that carries one of A's ids
        # (ids are unique only on their own board) adds a listing of B's
        # own and leaves A's as A sent it.
        b = chain.boards["B"]
        a_ids = sorted(chain.boards["A"].own_ids())
        if a_ids:
            theirs = [line for line in dumps["B"].splitlines() if line.startswith(ADDRESSES["A"])]
            source = os.path.join(root, "same-id.json")
            with open(source, "w") as out:
                json.dump({"listings": [{
                    "id": a_ids[0], "ownerName": "Sysop B", "ownerRecord": 5,
                    "boardName": "Same Id Board", "sysopName": "Sysop B", "areaCode": "555",
                    "phoneNumber": "111-2222", "hours": "24h", "location": "Node B",
                    "modemInfo": "33.6", "hasDoors": False, "hasFiles": False, "hasCdRom": False,
                    "hasFidoNet": False, "isFree": True, "description1": "", "description2": "",
                    "updated": "2099-01-01"}]}, out)
            before = len(b.own_ids())
            b.run("--import", source)
            after = b.dump().splitlines()
            kept = [line for line in after if line.startswith(ADDRESSES["A"])] == theirs
            print("--import on B of a listing with one of A's ids: A's listings %s, B's own %d -> %d"
                  % ("unchanged" if kept else "CHANGED", before, len(b.own_ids())))
            ok = ok and kept and len(b.own_ids()) == before + 1
        if not ok:
            for name, dump in dumps.items():
                print("--- %s\n%s" % (name, dump))
        return 0 if ok else 1
    except Failure as failure:
        print(failure)
        return 1
    finally:
        if args.keep:
            print("kept in " + root)
        else:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
