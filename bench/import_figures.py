"""The --import figures for scripts/bench: a JSON export of each installation
the bench made, imported into an empty installation (the listings, their
owners and the index rebuilt from the file alone), beside a floor that makes
the same listing files durable: a copy of the installation (cp -r) and one
syncfs (sync -f).
The time of the whole command, and its peak memory, at each size.

The bench's generated board names run past the form's 30 characters (as a
hand-edited file may); the import checks a listing as the form does, so the
file's names are cut to 30, as a caller could have typed them.

Run alone: import_figures.py DIALBOOK PEAK_MEMORY HOME [RUNS]  (HOME: an
installation the bench made; it is read, never changed)."""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import measure  # noqa: E402

GOAL_MS = 5000  # at 50,000 listings
GOAL_KIB = 4096


def export_file(dialbook, home, work_dir):
    """The installation's export, as --import takes it."""
    exported = subprocess.run([dialbook, "--export", "json", "--home", home],
                              capture_output=True, check=True).stdout
    document = json.loads(exported)
    for listing in document["listings"]:
        listing["boardName"] = listing["boardName"][:30]
    path = os.path.join(work_dir, "import-%d.json" % len(document["listings"]))
    with open(path, "w") as out:
        json.dump(document, out)
    return path, len(document["listings"])


def empty_installation(home, path):
    """What set-up leaves: Dbk.cfg, the headers, an empty index."""
    os.makedirs(os.path.join(path, "nodes"))
    for name in ("Dbk.cfg", "Header.ans", "Header.asc"):
        shutil.copy(os.path.join(home, name), path)
    open(os.path.join(path, "Users.Idx"), "wb").close()


def figures(dialbook, peak_memory, home, work_dir, runs):
    """(median ms of --import, median ms of the floor, peak KiB, listings)."""
    path, count = export_file(dialbook, home, work_dir)
    times, floors, peaks = [], [], []
    for run in range(runs):
        target = tempfile.mkdtemp(prefix="import-", dir=work_dir)
        os.rmdir(target)
        empty_installation(home, target)
        times.append(measure.run_ms([dialbook, "--import", path, "--home", target], work_dir))
        shutil.rmtree(target)
        floor_dir = tempfile.mkdtemp(prefix="import-floor-", dir=work_dir)
        floor = "cp -r %s/. %s && sync -f %s" % (home, floor_dir, floor_dir)
        floors.append(measure.run_ms(["/bin/sh", "-c", floor], work_dir))
        shutil.rmtree(floor_dir)
        if run == 0:
            target = tempfile.mkdtemp(prefix="import-", dir=work_dir)
            os.rmdir(target)
            empty_installation(home, target)
            peaks.append(measure.peak_kib(peak_memory, [dialbook, "--import", path, "--home",
                                                        target], work_dir))
            shutil.rmtree(target)
    os.unlink(path)
    return statistics.median(times), statistics.median(floors), max(peaks), count


def add_to(table, dialbook, peak_memory, sizes, installs, work_dir, runs):
    peaks = {}
    for size in sizes:
        home, _ = installs[size]
        took, floor, kib, count = figures(dialbook, peak_memory, home, work_dir, runs(size))
        goal = "at most 5 s" if size == 50000 else ""
        met = took <= GOAL_MS if size == 50000 else None
        table.add("--import of a JSON export into an empty installation", size, took,
                  f"`cp -r` of the installation and one `sync -f`: {floor:,.0f} ms", floor,
                  goal, met)
        peaks[size] = kib
    # Flat: the largest within 5% of the smallest, as the visits' measure has it.
    flat = peaks[max(sizes)] <= peaks[min(sizes)] * 1.05
    for size in sizes:
        table.add("--import: peak resident memory", size, peaks[size], "", None,
                  "at most 4 MiB, flat", peaks[size] <= GOAL_KIB and flat,
                  show=lambda kib: f"{kib / 1024:.2f} MiB")


if __name__ == "__main__":
    dialbook, peak_memory, home = sys.argv[1:4]
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 3
    with tempfile.TemporaryDirectory() as work:
        took, floor, kib, count = figures(os.path.abspath(dialbook), os.path.abspath(peak_memory),
                                          os.path.abspath(home), work, runs)
    print(f"--import of {count:,} listings: {took:,.0f} ms (floor {floor:,.0f} ms), "
          f"peak {kib / 1024:.2f} MiB")
