"""The sharing's figure for scripts/bench: --net-import of 1,000 changes (a
board's 1,000 listings, signed CHANGE messages as its --net-export wrote
them) into an installation of 50,000 listings: the time of the whole run
and its peak memory. The batch is one journalled change, with the
bulletins rebuilt once.

Run alone: net_import.py DIALBOOK PEAK_MEMORY HOME [RUNS]  (HOME: an
installation the bench made; it is copied, never changed)."""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import measure  # noqa: E402

CHANGES = 1000


def network_ini(address, area):
    return ("[network]\naddress = %s\narea = FSX_DIALBOOK\narea_path = %s\n" % (address, area))


def origin_messages(dialbook, work_dir):
    """The area of a board that posted its 1,000 listings once."""
    home = os.path.join(work_dir, "origin")
    area = os.path.join(work_dir, "origin-area")
    os.makedirs(home)
    os.makedirs(area)
    with open(os.path.join(home, "Dbk.cfg"), "wb") as out:
        out.write(b".\r\nFull.txt\r\nShort.txt\r\nOrigin BBS\r\nspare\r\n")
    for name in ("Users.Idx", "Header.ans", "Header.asc"):
        open(os.path.join(home, name), "wb").close()
    with open(os.path.join(home, "Dialbook.ini"), "w") as out:
        out.write(network_ini("21:1/900", area))
    listings = [{"ownerName": "Owner %d" % (i // 10), "ownerRecord": 1 + i // 10,
                 "boardName": "Shared Board %04d" % i, "sysopName": "Sysop %d" % i,
                 "areaCode": "555", "phoneNumber": "%03d-%04d" % (i % 1000, i),
                 "hours": "24 hours", "location": "Somewhere %d" % i, "modemInfo": "V.34",
                 "hasDoors": True, "hasFiles": i % 2 == 0, "hasCdRom": False,
                 "hasFidoNet": True, "isFree": True, "description1": "Listing %d" % i,
                 "description2": "From the origin board"} for i in range(CHANGES)]
    source = os.path.join(work_dir, "origin.json")
    with open(source, "w") as out:
        json.dump({"listings": listings}, out)
    for args in (["--net-keygen"], ["--import", source], ["--net-export"]):
        subprocess.run([dialbook, *args, "--home", home], check=True, stdout=subprocess.DEVNULL)
    return area


def prepared(dialbook, home, area, work_dir, n):
    """A copy of `home` sharing its directory, with the origin's messages
    tossed into its area."""
    target = os.path.join(work_dir, "target-%d" % n)
    shutil.copytree(home, target, symlinks=True)
    own_area = os.path.join(work_dir, "target-area-%d" % n)
    shutil.copytree(area, own_area)
    with open(os.path.join(target, "Dialbook.ini"), "a") as out:
        out.write("\n" + network_ini("21:1/901", own_area))
    subprocess.run([dialbook, "--net-keygen", "--home", target], check=True,
                   stdout=subprocess.DEVNULL)
    return target


def figures(dialbook, peak_memory, home, work_dir, runs=5):
    """(median ms, median peak KiB) of --net-import over `runs` fresh copies."""
    area = origin_messages(dialbook, work_dir)
    times = []
    peaks = []
    for n in range(runs):
        target = prepared(dialbook, home, area, work_dir, 2 * n)
        times.append(measure.run_ms([dialbook, "--net-import", "--home", target], target))
        shutil.rmtree(target)
        target = prepared(dialbook, home, area, work_dir, 2 * n + 1)
        peaks.append(measure.peak_kib(peak_memory, [dialbook, "--net-import", "--home", target],
                                      target))
        shutil.rmtree(target)
    return statistics.median(times), statistics.median(peaks)


def main():
    dialbook, peak_memory, home = (os.path.abspath(arg) for arg in sys.argv[1:4])
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    work_dir = tempfile.mkdtemp(prefix="dialbook-net-bench-")
    try:
        ms, kib = figures(dialbook, peak_memory, home, work_dir, runs)
    finally:
        shutil.rmtree(work_dir, ignore_errors=True)
    print("--net-import of %d changes: %.0f ms, peak %.1f MiB (median of %d)" % (
        CHANGES, ms, kib / 1024, runs))


if __name__ == "__main__":
    main()
