"""The boards of the chain A - B - C once more, now with the real mailer:
each runs binkd on its own loopback port (a free one) with session
passwords, crashmail writes the flow files and binkd delivers them.

1. A listing added on A reaches C (through B).
2. The spoof drill: a fourth board D, a link of B's with the right session
   password, posts forged CHANGE and DELETE messages for A's ids (naming A
   as their origin, signed with D's own key or not at all). With signatures
   required, none is applied on any board, and every one is quarantined
   (and named by --check).

Prints its figures; exits 1 when anything is not so.

    network_binkd_test.py DOOR
"""
import os
import random
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import network_chain_test as chain  # noqa: E402

PASSWORDS = {frozenset("AB"): "ab-secret", frozenset("BC"): "bc-secret",
             frozenset("BD"): "bd-secret"}


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def binkd_config(board, ports, links):
    d = board.dir
    lines = [
        "domain fsxnet %s/outb 21" % d,
        "address %s@fsxnet" % board.address,
        'sysname "Board %s"' % board.name,
        'sysop "Sysop %s"' % board.name,
        'location "Loopback"',
        "nodeinfo 115200,TCP,BINKP",
        "iport %d" % ports[board.name],
        "bindaddr 127.0.0.1",
        "inbound %s/inb" % d,
        "inbound-nonsecure %s/insecure" % d,
        "temp-inbound %s/tmpinb" % d,
        "pid-file %s/binkd.pid" % d,
        "log %s/binkd.log" % d,
        "loglevel 4",
        "conlog 0",
        "try 1",
        "hold 0",
    ]
    for link in links:
        lines.append("node %s@fsxnet 127.0.0.1:%d %s" % (
            chain.ADDRESSES[link], ports[link], PASSWORDS[frozenset(board.name + link)]))
    return "\n".join(lines) + "\n"


class Mailer:
    """binkd for each board: a server on its port, and polls on demand."""

    def __init__(self, boards, links, ports):
        self.ports = ports
        self.boards = boards
        self.links = links
        self.servers = []
        for name, board in boards.items():
            for sub in ("insecure", "tmpinb"):
                os.makedirs(os.path.join(board.dir, sub), exist_ok=True)
            board.binkd = os.path.join(board.dir, "binkd.cfg")
            with open(board.binkd, "w") as out:
                out.write(binkd_config(board, self.ports, links[name]))
            self.servers.append(subprocess.Popen(["binkd", "-s", "-q", board.binkd],
                                                 stdout=subprocess.DEVNULL,
                                                 stderr=subprocess.DEVNULL))
        for name in boards:
            self.wait_listening(self.ports[name], boards[name])

    @staticmethod
    def wait_listening(port, board):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            with socket.socket() as probe:
                if probe.connect_ex(("127.0.0.1", port)) == 0:
                    return
            time.sleep(0.05)
        log = os.path.join(board.dir, "binkd.log")
        raise chain.Failure("binkd never listened on port %d:\n%s" % (
            port, open(log).read() if os.path.exists(log) else "(no log)"))

    def poll(self, board, link):
        done = subprocess.run(["binkd", "-p", "-q", "-P", chain.ADDRESSES[link], board.binkd],
                              capture_output=True, timeout=60)
        if done.returncode != 0:
            raise chain.Failure("binkd poll %s -> %s ended with %d: %s" % (
                board.name, link, done.returncode, done.stderr.decode(errors="replace")))

    def stop(self):
        for server in self.servers:
            server.terminate()
        for server in self.servers:
            try:
                server.wait(timeout=10)
            except subprocess.TimeoutExpired:
                server.kill()
                server.wait()


def cycle(boards, mailer, links):
    """One round of mail: each board scans, polls its links, tosses and imports."""
    for board in boards.values():
        board.run("--net-export")
        board.crashmail("SCAN")
    for name, board in boards.items():
        for link in links[name]:
            mailer.poll(board, link)
    for board in boards.values():
        board.crashmail("TOSS")
        board.run("--net-import")


def crc_fields(kind, msgid, fields):
    text = "DIALBOOK 1 %s\nMSGID %s\n" % (kind, msgid)
    text += "".join("%s: %s\n" % (key, value) for key, value in fields)
    return zlib.crc32(text.encode("latin-1")) & 0xFFFFFFFF


def forged(kind, serial, fields, key_hex, signature_hex):
    """A message as the format writes it, naming A as its origin."""
    msgid = "%s %08x" % (chain.ADDRESSES["A"], serial)
    fields = fields + [("Key", key_hex)]
    lines = ["\x01MSGID: " + msgid, "\x01CHRS: CP437 2", "\x01DIALBOOK: 1 " + kind]
    lines += ["%s: %s" % (key, value) for key, value in fields]
    lines.append("\x01DIALBOOK-CRC: %08X" % crc_fields(kind, msgid, fields))
    if signature_hex:
        lines.append("\x01DIALBOOK-SIG: " + signature_hex)
    return "".join(line + "\r" for line in lines).encode("latin-1")


def stored(text, subject):
    header = b"Dialbook".ljust(36, b"\0") + b"All".ljust(36, b"\0")
    header += subject.encode().ljust(72, b"\0") + b"02 Jan 27  09:30:00\0"
    header += struct.pack("<13H", 0, 0, 104, 0, 1, 1, 21, 21, 0, 0, 0, 0x0100, 0)
    return header + text + b"\0"


def main():
    door = os.path.abspath(sys.argv[1])
    for tool in ("crashmail", "binkd"):
        if shutil.which(tool) is None:
            print("%s is not installed (scripts/deps installs it)" % tool)
            return 1
    root = tempfile.mkdtemp(prefix="dialbook-binkd-")
    sample = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sample")
    chain.ADDRESSES["D"] = "21:1/104"
    links = {"A": ["B"], "B": ["A", "C", "D"], "C": ["B"], "D": ["B"]}
    chain.LINKS.update(links)
    mailer = None
    try:
        boards = {name: chain.Board(name, root, door, sample) for name in "ABC"}
        ports = {name: free_port() for name in "ABCD"}
        mailer = Mailer(boards, links, ports)
        chain_links = {name: [link for link in links[name] if link != "D"] for name in "ABC"}
        # 1. A listing added on A, through the door's Add, reaches C.
        visit = chain.Visit(door, boards["A"].home)
        visit.expect(chain.PRESS_ENTER)
        visit.send(b" ")
        visit.expect(chain.MENU_PROMPT)
        visit.send(b"aThe Loopback BBS\rSysop A\r212555123424h\rLocalhost\r33.6\rYNYNYOver binkd\r\r")
        visit.expect(chain.CONFIRM_ADD)
        visit.send(b"Y")
        visit.expect(chain.MENU_PROMPT)
        visit.end()
        rounds = 0
        while rounds < 5 and (rounds == 0 or boards["C"].dump() != boards["A"].dump()):
            cycle(boards, mailer, chain_links)
            rounds += 1
        wanted = boards["A"].dump()
        reached = boards["C"].dump() == wanted and "The Loopback BBS" in wanted
        if not reached:
            print("A:\n%sC:\n%s" % (wanted, boards["C"].dump()))
        print("binkd on ports %s, session passwords on every link" % ", ".join(
            "%s %d" % (name, ports[name]) for name in "ABC"))
        print("a listing added on A reached C: %s, after %d rounds of mail" % (
            "yes" if reached else "NO", rounds))

        # 2. The spoof drill: D, a link of B's with the right password.
        d = chain.Board("D", root, door, sample)
        boards_d = dict(boards, D=d)
        mailer.stop()
        mailer = Mailer(boards_d, links, ports)
        a_ids = sorted(boards["A"].own_ids())
        rng = random.Random(5)
        own_key = os.urandom(32).hex()
        forgeries = []
        for i, listing_id in enumerate(a_ids):
            base = [("Origin", chain.ADDRESSES["A"]), ("Id", listing_id), ("Version", "999")]
            change = base + [("Board", "Forged"), ("Sysop", "Mallory"), ("AreaCode", ""),
                             ("Phone", ""), ("Hours", ""), ("Location", ""), ("Modem", ""),
                             ("Doors", "N"), ("Files", "N"), ("CdRom", "N"), ("FidoNet", "N"),
                             ("Free", "N"), ("Desc1", ""), ("Desc2", "")]
            signature = os.urandom(64).hex()
            forgeries.append(forged("CHANGE", 0x7000 + 4 * i, change, own_key, signature))
            forgeries.append(forged("DELETE", 0x7001 + 4 * i, base, own_key, signature))
            forgeries.append(forged("CHANGE", 0x7002 + 4 * i, change, own_key, ""))
            forgeries.append(forged("DELETE", 0x7003 + 4 * i, base, own_key, ""))
        for number, text in enumerate(forgeries, start=2):
            with open(os.path.join(d.dir, "area", "%d.msg" % number), "wb") as out:
                out.write(stored(text, "FORGED %d" % rng.randint(0, 999)))
        before = {name: board.dump() for name, board in boards.items()}
        d.crashmail("SCAN")
        mailer.poll(d, "B")
        for _ in range(2):
            cycle(boards, mailer, chain_links)
        applied = sum(1 for name, board in boards.items() if board.dump() != before[name])
        quarantined = {}
        for name, board in boards.items():
            log = os.path.join(board.home, "Quarantine", "Quarantine.log")
            quarantined[name] = len(open(log).read().splitlines()) if os.path.exists(log) else 0
            check = board.run("--check", check=False).stdout.decode(errors="replace")
            named = sum(1 for line in check.splitlines() if line.startswith("Quarantine/"))
            if named != quarantined[name]:
                raise chain.Failure("%s: --check names %d of %d quarantined" % (
                    name, named, quarantined[name]))
        print("spoof drill: %d forged CHANGE and DELETE messages for A's %d ids from D, "
              "a link of B's with the right password" % (len(forgeries), len(a_ids)))
        print("boards changed by them: %d; quarantined: %s" % (
            applied, ", ".join("%s %d" % item for item in sorted(quarantined.items()))))
        ok = reached and applied == 0 and all(
            count == len(forgeries) for count in quarantined.values())
        return 0 if ok else 1
    except chain.Failure as failure:
        print(failure)
        return 1
    finally:
        if mailer:
            mailer.stop()
        if os.environ.get("KEEP"):
            print("kept in " + root)
        else:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
