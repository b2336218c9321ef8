"""scripts/bench: builds the door, generates installations of 1,000, 10,000
and 50,000 listings, measures each figure beside its floor in the same run on
the same files, and prints one table, written also to bench/RESULTS.md."""
import argparse
import datetime
import json
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import installation  # noqa: E402
import measure  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The rest of an Add's form, typed at once.
FORM_KEYS = b"Night Owl\rJoe\r2125551234" b"24h\rNYC\r28.8\rYNYNY" b"Fun\r\r"
PRESS_ENTER = b"Press  <ENTER>  To Continue...\r\n"
SELECTION = b"Please Enter Your Selection: "
NEXT_PAGE = b"(0 quits/Enter Next Page): "


def build(build_dir):
    # -O2, as distributions build their packages.
    subprocess.run(["cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                    "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG"], check=True,
                   stdout=subprocess.DEVNULL)
    programs = {
        "dialbook": os.path.join(build_dir, "src", "startup", "dialbook"),
        "door_operation": os.path.join(build_dir, "bench", "door_operation"),
        "door_bench": os.path.join(build_dir, "bench", "door_bench"),
        "peak_memory": os.path.join(build_dir, "bench", "peak_memory"),
        "one_byte": os.path.join(build_dir, "bench", "one_byte"),
    }
    subprocess.run(["cmake", "--build", build_dir, "-j", str(os.cpu_count() or 1), "--target",
                    *programs], check=True, stdout=subprocess.DEVNULL)
    for path in programs.values():
        if not os.access(path, os.X_OK):
            sys.exit(f"bench: {path} was not built (is Google Benchmark installed?)")
    return programs


def machine(work_dir):
    model = "unknown CPU"
    with open("/proc/cpuinfo") as cpuinfo:
        for line in cpuinfo:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo") as meminfo:
        memory = int(meminfo.readline().split()[1]) / (1 << 20)
    filesystem = subprocess.run(["df", "--output=fstype", work_dir], capture_output=True,
                                text=True).stdout.split()[-1]
    compiler = subprocess.run(["c++", "--version"], capture_output=True,
                              text=True).stdout.splitlines()[0]
    load = os.getloadavg()[0]
    return (f"{os.cpu_count()} CPUs ({model}), {memory:.0f} GiB, Linux {platform.release()}, "
            f"files on {filesystem}, {compiler}; load average {load:.1f} at the end of the run")


def revision():
    head = subprocess.run(["git", "-C", ROOT, "rev-parse", "--short", "HEAD"],
                          capture_output=True, text=True).stdout.strip()
    changed = subprocess.run(["git", "-C", ROOT, "status", "--porcelain", "--untracked-files=no"],
                             capture_output=True, text=True).stdout.strip()
    return head + (" with uncommitted changes" if changed else "")


def keys_file(work_dir, name, keys):
    path = os.path.join(work_dir, name)
    with open(path, "wb") as out:
        out.write(keys)
    return path


def browse_keys(total):
    """From the welcome screen: View with every page turned, "0" at the end."""
    return b" v" + b"\r" * (total // 40) + b"0\r"


def ms(value):
    return f"{value:.3g} ms" if value < 100 else f"{value:.0f} ms"


def mib(kib):
    return f"{kib / 1024:.2f} MiB"


class Table:
    def __init__(self):
        self.rows = []

    def add(self, name, size, figure, floor_text, floor=None, goal="", met=None, show=ms):
        ratio = figure / floor if floor else None
        self.rows.append(dict(name=name, size=size, figure=figure, shown=show(figure),
                              floor_text=floor_text, ratio=ratio, goal=goal, met=met))

    def markdown(self):
        lines = ["| Measure | Listings | Dialbook | Floor, same run and files | Ratio | Goal | Met |",
                 "|---|---:|---:|---|---:|---|---|"]
        last = None
        for row in self.rows:
            name = row["name"] if row["name"] != last else ""
            last = row["name"]
            ratio = f"{row['ratio']:.2f}x" if row["ratio"] else ""
            met = "" if row["met"] is None else ("yes" if row["met"] else "**no**")
            lines.append(f"| {name} | {row['size']:,} | {row['shown']} | {row['floor_text']} | "
                         f"{ratio} | {row['goal']} | {met} |")
        return "\n".join(lines)

    def missed(self):
        return [row for row in self.rows if row["met"] is False]


def bulletins(table, tools, sizes, installs, runs):
    largest = max(sizes)
    for size in sizes:
        home, names = installs[size]
        door, cat = measure.medians([
            lambda: measure.run_ms([tools["door_operation"], "bulletins", home], home),
            lambda: measure.run_ms(["/bin/cat", "--", *names], home),
        ], runs(size))
        table.add("Both bulletins rewritten (a direct call)", size, door,
                  f"`cat` of the listing files {ms(cat)}", cat, "at most 1.3x at 50,000",
                  door / cat <= 1.3 if size == largest else None)


def add_and_delete(table, tools, size, installs, runs, facts):
    home, _ = installs[size]
    tool = tools["door_operation"]
    copy = os.path.join(home, "Users.Idx.copy")
    wholes = {"add": [], "delete": []}

    def operation(name):
        def run():
            before, whole = measure.operation_ms(tool, name, home)
            wholes[name].append(whole)
            return before
        return run

    add, delete, cp = measure.medians([
        operation("add"), operation("delete"),
        lambda: measure.run_ms(["/bin/cp", "Users.Idx", copy], home),
    ], runs(size))
    os.remove(copy)
    floor = f"`cp` of Users.Idx {ms(cp)}"
    table.add("Add, up to the bulletins (a direct call)", size, add, floor, cp, "at most 1.5x",
              add / cp <= 1.5)
    table.add("Delete of listing 1 of 10, up to the bulletins", size, delete, floor, cp,
              "at most 1.5x", delete / cp <= 1.5)
    table.add("Add, whole (with both bulletins)", size, statistics.median(wholes["add"][1:]), "")
    table.add("Delete, whole (with both bulletins)", size,
              statistics.median(wholes["delete"][1:]), "")
    # Where the time goes: whole readings of the directory, each as long as
    # reading its names once.
    facts["add reads"] = measure.directory_reads([tool, "add", home], home)
    facts["delete reads"] = measure.directory_reads([tool, "delete", home], home)
    facts["directory ms"] = measure.lookup_ms(tool, home)
    facts["directory size"] = len(os.listdir(home))


def start_up(table, tools, sizes, installs, work_dir, facts):
    for size in sizes:
        home, _ = installs[size]
        door, true, one_byte = measure.medians([
            lambda: measure.first_byte_ms([tools["dialbook"]], home),
            lambda: measure.first_byte_ms(["/bin/true"], home, whole_output=True),
            lambda: measure.first_byte_ms([tools["one_byte"]], home),
        ], 31)
        table.add("Start-up to the first byte of the welcome screen", size, door,
                  f"`/bin/true`, start to end {ms(true)} (C++ one byte: {ms(one_byte)})", true,
                  "at most 2x", door / true <= 2)
        facts["one byte"], facts["true"] = one_byte, true
    quit_keys = keys_file(work_dir, "quit", b" q\r")
    home, _ = installs[max(sizes)]
    facts["visit reads"] = measure.directory_reads([tools["dialbook"]], home, quit_keys)


def memory(table, tools, sizes, installs, work_dir):
    peaks = {}
    for size in sizes:
        home, _ = installs[size]
        keys = keys_file(work_dir, f"memory{size}", browse_keys(size) + b"e1\rq" + b"q\r")
        peaks[size] = max(measure.peak_kib(tools["peak_memory"], [tools["dialbook"]], home, keys)
                          for _ in range(3))
    home = installs[min(sizes)][0]
    true = measure.peak_kib(tools["peak_memory"], ["/bin/true"], home)
    one_byte = measure.peak_kib(tools["peak_memory"], [tools["one_byte"]], home)
    flat = peaks[max(sizes)] <= peaks[min(sizes)] * 1.05
    for size in sizes:
        table.add("Peak resident memory: View every page, then an Edit saved unchanged", size,
                  peaks[size], f"`/bin/true` {mib(true)} (C++ one byte: {mib(one_byte)})", None,
                  "at most 4 MiB, flat", peaks[size] <= 4096 and flat, show=mib)


def view(table, tools, sizes, installs, runs, work_dir):
    figures = {}
    for size in sizes:
        home, names = installs[size]
        keys = keys_file(work_dir, f"view{size}", browse_keys(size) + b"q\r")
        figures[size] = measure.medians([
            lambda: measure.run_ms([tools["dialbook"]], home, keys),
            lambda: measure.run_ms(["/bin/cat", "--", *names], home),
        ], runs(size))
    # Linear: a listing costs the largest installation at most twice what it
    # costs the smallest.
    per_listing = {size: figures[size][0] / size * 1000 for size in sizes}
    linear = per_listing[max(sizes)] <= 2 * per_listing[min(sizes)]
    for size in sizes:
        door, cat = figures[size]
        table.add("View, every page turned (a whole visit)", size, door,
                  f"`cat` of the listing files {ms(cat)}", cat, "linear in listings",
                  linear if size == max(sizes) else None,
                  show=lambda value, size=size: f"{ms(value)} ({per_listing[size]:.1f} µs a listing)")


def screens(tools, home, work_dir):
    visit = measure.TracedVisit(tools["dialbook"], home, os.path.join(work_dir, "write.trace"))
    visit.step("welcome", b"", PRESS_ENTER)
    visit.step("menu", b" ", SELECTION)
    visit.step("View, first page (40 names and the prompt)", b"v", NEXT_PAGE)
    visit.step("View, next page", b"\r", NEXT_PAGE)
    visit.step("(echo of a key)", b"1", b"1")
    visit.step("View, a listing in full", b"\r", PRESS_ENTER)
    visit.step("menu", b"\r", SELECTION)
    visit.step("Edit, the caller's listings", b"e", b"Enter Number of BBS to Change (0 quits): ")
    visit.step("(echo of a key)", b"1", b"1")
    visit.step("Edit, the form with its eight items", b"\r", b"Edit BBS Listing (1-8,Q): ")
    visit.step("menu, after both bulletins were rewritten", b"q", SELECTION)
    visit.step("Add, the form up to its first field", b"a", b"." * 30 + b"\x1b[2;12H")
    visit.step("(the rest of the form typed at once, then Q)", FORM_KEYS + b"q", SELECTION)
    visit.step("goodbye", b"q", PRESS_ENTER)
    return [row for row in visit.finish(b"\r") if not row[0].startswith("(")]


def google_benchmark(tools):
    result = subprocess.run([tools["door_bench"], "--benchmark_format=json",
                             "--benchmark_min_time=0.3"], capture_output=True, text=True,
                            check=True)
    rows = []
    for bench in json.loads(result.stdout)["benchmarks"]:
        rate = ""
        if "bytes_per_second" in bench:
            rate = f"{bench['bytes_per_second'] / (1 << 20):,.0f} MiB/s"
        elif "items_per_second" in bench:
            rate = f"{bench['items_per_second'] / 1e6:,.0f} M answers/s"
        rows.append((bench["name"], f"{bench['real_time']:.3g} {bench['time_unit']}", rate))
    return rows


def times(count):
    return {1: "once", 2: "twice"}.get(count, f"{count} times")


def closing(table, screen_rows, facts):
    """Which goals the run missed, by how much, and what the run shows of why."""
    missed = table.missed()
    many_writes = [row for row in screen_rows if row[1] > 2]
    if not missed and not many_writes:
        return ["All goals are met."]
    lines = ["Goals not met in this run:", ""]
    for row in missed:
        by = f"{row['ratio']:.2f}x" if row["ratio"] else row["shown"]
        lines.append(f"- {row['name']}, {row['size']:,} listings: {by} ({row['goal']}).")
    for name, calls, _ in many_writes:
        lines.append(f"- {name}: {calls} write calls (at most 2).")
    lines += ["", "What the run shows of why:", ""]
    names = " ".join(row["name"] for row in missed)
    if "Add" in names or "Delete" in names or "Start-up" in names:
        per_read = facts["directory ms"]
        visit = facts["visit reads"]
        lines.append(
            f"- A name that is there in no spelling makes the door read the whole directory "
            f"(names are found in any case): {per_read:.1f} ms for the "
            f"{facts['directory size']:,} entries of the largest installation. An Add reads it "
            f"{times(facts['add reads'])} (about {facts['add reads'] * per_read:.0f} ms), a "
            f"Delete of listing 1 of 10 {times(facts['delete reads'])} (about "
            f"{facts['delete reads'] * per_read:.0f} ms); a visit that only starts and quits "
            + (f"reads it {times(visit)}." if visit else "does not read it."))
    if "Start-up" in names:
        lines.append(
            f"- A C++ program linked as the door is (libstdc++ loaded at run time) writes its "
            f"first byte after {facts['one byte']:.2f} ms, "
            f"{facts['one byte'] / facts['true']:.2f}x `/bin/true`, before the door does "
            f"anything of its own.")
    return lines


NOTES = """Notes:
- Every program, the door's and the floors, is started the same way (posix_spawn from the
  script) and timed from just before its start; figures are medians of several runs taken in
  turns with their floors, after one warm-up round, so the files are in the page cache.
- Bulletins, Add and Delete are direct calls: `door_operation` (bench/) runs the door's own
  `WriteFullBulletin` and `WriteShortBulletin`, `AddListing` or `DeleteListing` (keys
  scripted, output dropped) in the installation, timed from the start of that program as `cat`
  and `cp` are. "Up to the bulletins" ends when the full bulletin is created (the lock, the
  journal, Temp.Idx, the listing file and the index in place are done); "whole" ends with the
  operation. Each Add is followed by a Delete of listing 1, which renames the other ten.
- Start-up runs from the start of the program, a remote caller on pipes, to the first byte of
  the welcome screen; `/bin/true` from its start to its end. "C++ one byte" is `one_byte`
  (bench/), the smallest program linked as the door is.
- Peak resident memory is the kernel's peak for the door (wait4), forked from the small
  `peak_memory` helper, since the peak counts what a child held before exec. Flat: the largest
  installation's peak is at most 5% above the smallest's.
- Write calls are counted with `strace -e trace=write` on descriptor 1, the caller's line, while
  the scripted caller waits for each screen before the next key.
- The build is Release at -O2 (`CMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG`). Debian's Google
  Benchmark library is built without optimisation; that does not touch the code measured.
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--sizes", default="1000,10000,50000",
                        help="listings per installation, comma-separated")
    parser.add_argument("--runs", type=int, default=0,
                        help="runs per timed figure (default 11, and 5 above 20,000 listings)")
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build-bench"))
    parser.add_argument("--work-dir", default=None,
                        help="where the installations go (default: a new temporary directory)")
    parser.add_argument("--results", default=os.path.join(ROOT, "bench", "RESULTS.md"))
    args = parser.parse_args()
    sizes = sorted(int(size) for size in args.sizes.split(","))

    def runs(size):
        return args.runs or (5 if size > 20000 else 11)

    def stage(text):
        print(f"bench: {text}", file=sys.stderr, flush=True)

    began = time.monotonic()
    stage("building")
    tools = build(args.build_dir)
    work_dir = tempfile.mkdtemp(prefix="dialbook-bench-", dir=args.work_dir)
    try:
        installs = {}
        for size in sizes:
            stage(f"generating {size:,} listings")
            home = os.path.join(work_dir, f"listings-{size}")
            installs[size] = (home, installation.create(home, size))
        table = Table()
        facts = {}
        stage("bulletins")
        bulletins(table, tools, sizes, installs, runs)
        stage("add and delete")
        add_and_delete(table, tools, max(sizes), installs, runs, facts)
        stage("start-up")
        start_up(table, tools, sizes, installs, work_dir, facts)
        stage("memory")
        memory(table, tools, sizes, installs, work_dir)
        stage("view")
        view(table, tools, sizes, installs, runs, work_dir)
        stage("write calls per screen")
        screen_rows = screens(tools, installs[min(sizes)][0], work_dir)
        stage("in-process figures")
        bench_rows = google_benchmark(tools)
        machine_line = machine(work_dir)
    finally:
        shutil.rmtree(work_dir, ignore_errors=True)

    lines = [
        "# Dialbook benchmark",
        "",
        f"Machine: {machine_line}.  ",
        f"Run: {datetime.date.today().isoformat()}, revision {revision()}, "
        f"{time.monotonic() - began:.0f} s for the whole `scripts/bench`.",
        "",
        table.markdown(),
        "",
        "Write calls to the caller's line per screen (the built door under strace, a caller on "
        f"pipes, {min(sizes):,} listings). One FOSSIL send per byte would be one call per byte:",
        "",
        "| Screen | Write calls | Bytes | Goal | Met |",
        "|---|---:|---:|---|---|",
    ]
    for name, calls, size in screen_rows:
        lines.append(f"| {name} | {calls} | {size:,} | at most 2 | "
                     f"{'yes' if calls <= 2 else '**no**'} |")
    lines += ["", "In-process figures (Google Benchmark, `door_bench`; each `ReadCalls` row is "
              "the floor of the row above it):", "",
              "| Benchmark | Time per iteration | Rate |", "|---|---:|---:|"]
    lines += [f"| {name} | {time_text} | {rate} |" for name, time_text, rate in bench_rows]
    lines += [""] + closing(table, screen_rows, facts)
    lines += ["", NOTES]
    text = "\n".join(lines)
    print(text)
    with open(args.results, "w") as out:
        out.write(text)


if __name__ == "__main__":
    main()
