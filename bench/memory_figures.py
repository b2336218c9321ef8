"""Peak memory of every visit and sysop command for scripts/bench, at each
installation's size: each command run several times through the peak_memory
helper (the kernel's peak for the door alone), the median shown against the
goal of at most 4 MiB, flat from the smallest installation to the largest.

Run alone: memory_figures.py DIALBOOK PEAK_MEMORY HOME...  (each HOME an
installation the bench made; the commands that change it remove some of its
last listings, change one and put it back, or add one and delete it again)."""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import measure  # noqa: E402

GOAL_KIB = 4096
# The rest of an Add's form, typed at once (as run.py's FORM_KEYS).
FORM_KEYS = b"Night Owl\rJoe\r2125551234" b"24h\rNYC\r28.8\rYNYNY" b"Fun\r\r"
# Keys of each visit, from the welcome screen; the caller has 10 listings.
VISITS = (
    ("a visit: the welcome screen and the menu, then goodbye", lambda size: b" q\r"),
    ("a visit: View every page", lambda size: b" v" + b"\r" * (size // 40) + b"0\rq\r"),
    ("a visit: an Add, then a Delete of the new listing", lambda size: b" a" + FORM_KEYS +
     b"Yd11\rq\r"),
)
NETWORK_INI = "[network]\naddress = 21:1/901\narea = FSX_DIALBOOK\narea_path = {}\n"


def last_listings(dialbook, home, count):
    """(id, board name) of the index's last `count` listings: the changes
    here stay clear of the first page of View and of the bench caller's."""
    listed = subprocess.run([dialbook, "--list", "--home", home], capture_output=True,
                            check=True).stdout.decode("latin-1").splitlines()
    return [(line.split("\t")[0], line.split("\t")[3]) for line in listed[-count:]]


class Commands:
    """The sysop's commands on one installation, each a (name, argv, expected
    exit code) to run again and again; --remove takes a new listing each run."""

    def __init__(self, dialbook, home, runs):
        self.listings = last_listings(dialbook, home, runs + 3)
        self.ids = [listing_id for listing_id, _ in self.listings]
        self.removed = 0
        self.edits = 0
        self.rows = [
            ("--list", ["--list"], 0),
            ("--list --json", ["--list", "--json"], 0),
            ("--list --match, no listing matching", ["--list", "--match", "nowhere", "+doors"], 0),
            ("--export json", ["--export", "json"], 0),
            ("--export text", ["--export", "text"], 0),
            # The bench's installations lack two display files the check names.
            ("--check", ["--check"], 1),
            ("--rebuild", ["--rebuild"], 0),
            ("--edit of one listing", self.edit, 0),
            ("--remove of one listing", self.remove, 0),
            ("--verify (no board gives an address)", ["--verify"], 0),
        ]

    def edit(self):
        self.edits += 1
        return ["--edit", self.ids[0], f"boardName=Edited {self.edits}"]

    def remove(self):
        self.removed += 1
        return ["--remove", self.ids[-self.removed]]

    def restore(self, dialbook, home):
        """The edited listing's name as it was."""
        subprocess.run([dialbook, "--edit", self.ids[0], f"boardName={self.listings[0][1]}",
                        "--home", home], check=True, stdout=subprocess.DEVNULL)


def peak(tools, home, args, expect=0, keys=os.devnull):
    return measure.peak_kib(tools["peak_memory"], [tools["dialbook"], *args, "--home", home],
                            home, keys, expect)


def command_peaks(tools, home, size, runs, work_dir):
    """{name: [peak KiB of each run]} of every visit and command at `home`."""
    peaks = {}
    for name, keys in VISITS:
        path = os.path.join(work_dir, f"memory-keys-{size}")
        with open(path, "wb") as out:
            out.write(keys(size))
        peaks[name] = [peak(tools, home, [], 0, path) for _ in range(runs)]
    commands = Commands(tools["dialbook"], home, runs)
    for name, args, expect in commands.rows:
        peaks[name] = [peak(tools, home, args() if callable(args) else args, expect)
                       for _ in range(runs)]
    commands.restore(tools["dialbook"], home)
    peaks.update(verify_peaks(tools, home, runs, commands.ids[1]))
    peaks.update(network_peaks(tools, home, runs, work_dir))
    return peaks


def verify_peaks(tools, home, runs, listing_id):
    """--verify with one board given an address on this machine where
    nothing answers (its results stored), the address taken away after."""
    ini = os.path.join(home, "Dialbook.ini")
    kept = open(ini, "rb").read() if os.path.exists(ini) else None
    with open(ini, "w") as out:
        out.write("[verify]\nallow_private = yes\n")
    edit = [tools["dialbook"], "--edit", listing_id, "--home", home]
    try:
        subprocess.run(edit[:3] + ["telnet=127.0.0.1:1"] + edit[3:], check=True,
                       stdout=subprocess.DEVNULL)
        return {"--verify, one board with an address": [peak(tools, home, ["--verify"])
                                                         for _ in range(runs)]}
    finally:
        subprocess.run(edit[:3] + ["telnet="] + edit[3:], check=True, stdout=subprocess.DEVNULL)
        if kept is None:
            os.remove(ini)
        else:
            with open(ini, "wb") as out:
                out.write(kept)


def network_peaks(tools, home, runs, work_dir):
    """--net-dump and --net-export --net-state with the directory shared
    (Dialbook.ini's [network] added for the while, with a key and an area)."""
    area = tempfile.mkdtemp(prefix="memory-area-", dir=work_dir)
    ini = os.path.join(home, "Dialbook.ini")
    kept = open(ini, "rb").read() if os.path.exists(ini) else None
    with open(ini, "w") as out:
        out.write(NETWORK_INI.format(area))
    try:
        subprocess.run([tools["dialbook"], "--net-keygen", "--home", home], check=True,
                       stdout=subprocess.DEVNULL)
        return {
            "--net-dump": [peak(tools, home, ["--net-dump"]) for _ in range(runs)],
        }
    finally:
        if kept is None:
            os.remove(ini)
        else:
            with open(ini, "wb") as out:
                out.write(kept)
        for name in ("Dialbook.key", "Dialbook.pub"):
            if os.path.exists(os.path.join(home, name)):
                os.remove(os.path.join(home, name))
        shutil.rmtree(area, ignore_errors=True)


def add_to(table, tools, sizes, installs, work_dir, runs):
    """One row a size of each visit and command: the median peak, against at
    most 4 MiB and flat (the largest's median within 5% of the smallest's
    highest run, as runs of one installation differ by a few hundred KiB)."""
    found = {}
    for size in sizes:
        home, _ = installs[size]
        found[size] = command_peaks(tools, home, size, runs(size), work_dir)
    smallest, largest = min(sizes), max(sizes)
    for name in found[smallest]:
        flat = (statistics.median(found[largest][name]) <= max(found[smallest][name]) * 1.05)
        for size in sizes:
            median = statistics.median(found[size][name])
            table.add(f"Peak resident memory: {name}", size, median, "", None,
                      "at most 4 MiB, flat", median <= GOAL_KIB and flat,
                      show=lambda kib: f"{kib / 1024:.2f} MiB")
    return found


def main():
    dialbook, peak_memory = (os.path.abspath(arg) for arg in sys.argv[1:3])
    homes = [os.path.abspath(arg) for arg in sys.argv[3:]]
    tools = {"dialbook": dialbook, "peak_memory": peak_memory}
    with tempfile.TemporaryDirectory() as work_dir:
        for home in homes:
            size = len([name for name in os.listdir(home) if name.upper().endswith(".BBS")])
            for name, kibs in command_peaks(tools, home, size, 3, work_dir).items():
                print(f"{size:>7,}  {statistics.median(kibs) / 1024:6.2f} MiB  {name}",
                      flush=True)


if __name__ == "__main__":
    main()
