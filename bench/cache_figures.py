"""Figures for bench/CACHE.md: what the outputs of a change would cost at
50,000 listings if the rendered blocks came from a derived cache, measured
with the floor program (bench/floor.c) on a generated installation, beside
what the door pays today. Run after scripts/bench has built build-bench:

    python3 bench/cache_figures.py [--size 50000] [--runs 7]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import installation  # noqa: E402
import measure  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--size", type=int, default=50000)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build-bench"))
    args = parser.parse_args()
    door_operation = os.path.join(args.build_dir, "bench", "door_operation")
    floor = os.path.join(args.build_dir, "bench", "floor")
    subprocess.run(["cc", "-O2", "-o", floor, os.path.join(ROOT, "bench", "floor.c")],
                   check=True)
    work = tempfile.mkdtemp(prefix="dialbook-cache-")
    try:
        home = os.path.join(work, "home")
        names = installation.create(home, args.size)
        names_path = os.path.join(work, "names")
        with open(names_path, "w") as out:
            out.write("".join(name + "\n" for name in names))
        empty_path = os.path.join(work, "none")
        open(empty_path, "w").close()
        measure.run_ms([door_operation, "bulletins", home], home)
        outputs = []
        for name in ("Full.txt", "Short.txt"):
            outputs += ["--output", name, str(os.path.getsize(os.path.join(home, name)))]
        # The cache: every listing's rendered blocks, as many bytes as the
        # outputs hold, in one file beside them.
        cache = os.path.join(home, "Dialbook.cache")
        with open(cache, "wb") as out:
            out.write(b"." * sum(int(size) for size in outputs[2::3]))

        def floor_ms(*steps):
            return lambda: measure.run_ms([floor, *steps, *outputs, home], home)

        door, read, checked, trusted, alone = measure.medians([
            lambda: measure.run_ms([door_operation, "bulletins", home], home),
            floor_ms("--read", names_path),
            floor_ms("--stat", names_path, "--cache", cache),
            floor_ms("--read", empty_path, "--cache", cache),
            floor_ms("--read", empty_path),
        ], args.runs)
        rows = [
            ("The door's bulletins today (door_operation, one pass per bulletin)", door),
            ("Floor: every listing read once, the outputs written", read),
            ("Cache checked: every listing statx'ed, the cache read, the outputs written",
             checked),
            ("Cache trusted: the cache read, the outputs written", trusted),
            ("The outputs alone, written from memory", alone),
        ]
        print(f"{args.size:,} listings; outputs {', '.join(outputs[1::3])} "
              f"({sum(int(size) for size in outputs[2::3]):,} bytes); medians of {args.runs}.")
        print()
        print("| Work | Time |")
        print("|---|---:|")
        for name, value in rows:
            print(f"| {name} | {value:.0f} ms |")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
