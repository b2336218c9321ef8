"""scripts/bench: builds the door, generates installations of 1,000, 50,000
and 200,000 listings, measures each figure beside its floor in the same run on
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
import import_figures  # noqa: E402
import installation  # noqa: E402
import measure  # noqa: E402
import memory_figures  # noqa: E402
import net_import  # noqa: E402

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
    subprocess.run(["cmake", "--build", build_dir, "-j", str(min(6, os.cpu_count() or 1)), "--target",
                    *programs], check=True, stdout=subprocess.DEVNULL)
    # The floor is plain C, built as distributions build C programs.
    programs["floor"] = os.path.join(build_dir, "bench", "floor")
    subprocess.run(["cc", "-O2", "-o", programs["floor"], os.path.join(ROOT, "bench", "floor.c")],
                   check=True)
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
    return (f"{os.cpu_count()} CPUs ({model}), {memory:.0f} GiB, Linux {platform.release()}, "
            f"files on {filesystem}, {compiler}")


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
        # Rows of one measure together, in the order the measures came.
        first = {}
        for row in self.rows:
            first.setdefault(row["name"], len(first))
        for row in sorted(self.rows, key=lambda row: first[row["name"]]):
            name = row["name"] if row["name"] != last else ""
            last = row["name"]
            ratio = f"{row['ratio']:.2f}x" if row["ratio"] else ""
            met = "" if row["met"] is None else ("yes" if row["met"] else "**no**")
            lines.append(f"| {name} | {row['size']:,} | {row['shown']} | {row['floor_text']} | "
                         f"{ratio} | {row['goal']} | {met} |")
        return "\n".join(lines)

    def missed(self):
        return [row for row in self.rows if row["met"] is False]


ASK_ADD = b"Is This What You Want? (Y/n/q): "
ASK_DELETE = b"Enter Number of BBS to Delete (0 quits):  "
ASK_EDIT = b"Enter Number of BBS to Change (0 quits): "
EDIT_FORM = b"Edit BBS Listing (1-8,Q): "
FIRST_FIELD = b"." * 30 + b"\x1b[2;12H"
# What the floor's Add writes as the new listing: the 14 lines of FORM_KEYS.
NEW_LISTING = ("Night Owl\r\nJoe\r\n212\r\n555-1234\r\n24h\r\nNYC\r\n28.8\r\n"
               "Y\r\nN\r\nY\r\nN\r\nY\r\nFun\r\n\r\n")
CALLER_FILE = f"U{installation.CALLER_RECORD}-{{}}.BBS"


def caller_entry(count):
    return f"{installation.CALLER}\r\n{installation.CALLER_RECORD}\r\n{count}\r\n"


class Outputs:
    """The files a change rewrites besides the index and the listings (the
    bulletins and any other output), found by what a change of the door
    touched, with their sizes."""

    # The derived cache is no output: nothing flushes it, nor does the floor.
    SKIP = ("Users.Idx", "Temp.Idx", "Dialbook.jnl", "Dialbook.lck", "Dialbook.cache")

    def __init__(self, home):
        self.home = home
        self.before = self.snapshot()

    def snapshot(self):
        files = {}
        for root, _, names in os.walk(self.home):
            for name in names:
                path = os.path.join(root, name)
                if name.upper().endswith(".BBS") or name in self.SKIP or ".new-" in name:
                    continue
                info = os.stat(path)
                files[os.path.relpath(path, self.home)] = (info.st_ino, info.st_mtime_ns)
        return files

    def changed(self):
        """{name: size} of the files rewritten since the last call."""
        now = self.snapshot()
        names = [name for name, stamp in now.items() if self.before.get(name) != stamp]
        self.before = now
        return {name: os.path.getsize(os.path.join(self.home, name)) for name in sorted(names)}


def listing_names(names, with_new):
    """The listing files in index order, with the caller's 11th after an Add."""
    if not with_new:
        return names
    at = names.index(CALLER_FILE.format(installation.CALLER_LISTINGS)) + 1
    return names[:at] + [CALLER_FILE.format(installation.CALLER_LISTINGS + 1)] + names[at:]


def floor_argv(tool, home, list_path, outputs, change):
    # The door's durability calls, in its order (see bench/floor.c).
    argv = [tool, "--journal"]
    n = installation.CALLER_LISTINGS
    if change == "add":
        argv += ["--listing", CALLER_FILE.format(n + 1), NEW_LISTING,
                 "--index", caller_entry(n), caller_entry(n + 1),
                 "--sync-dir", "--record", "--sync-dir"]
    elif change == "delete":
        # Two rounds of renames: each listing past the first onto a moving
        # name, then the moving names into place over the one deleted.
        argv += ["--index", caller_entry(n + 1), caller_entry(n), "--sync-dir", "--record"]
        for j in range(1, n + 1):
            argv += ["--rename", CALLER_FILE.format(j + 1), CALLER_FILE.format(j) + ".moving"]
        argv += ["--sync-dir", "--record"]
        for j in range(1, n + 1):
            argv += ["--rename", CALLER_FILE.format(j) + ".moving", CALLER_FILE.format(j)]
        argv += ["--sync-dir"]
    elif change == "edit":
        argv += ["--listing", CALLER_FILE.format(1), NEW_LISTING, "--sync-dir", "--record",
                 "--sync-dir"]
    argv += ["--read", list_path]
    # Its outputs go beside the door's under names of their own, with the
    # same calls and bytes: replacing the door's would make every change of
    # the door that follows the floor's a walk that cannot copy from them.
    for name, size in outputs.items():
        argv += ["--output", name + ".floor", str(size)]
    return argv + [home]


class Changes:
    """One visit of the door on pipes at the main menu, timing whole changes
    from the last key to the next menu prompt, and the floor's programs for
    the same changes on the same files."""

    def __init__(self, tools, home, names, work_dir, size):
        self.tools = tools
        self.home = home
        self.visit = measure.Visit([tools["dialbook"]], home)
        self.visit.wait(PRESS_ENTER)
        self.visit.step(b" ", SELECTION)
        self.lists = {}
        for with_new in (False, True):
            path = os.path.join(work_dir, f"names{size}-{int(with_new)}")
            with open(path, "w") as out:
                out.write("".join(name + "\n" for name in listing_names(names, with_new)))
            self.lists[with_new] = path
        # A first Add and Delete through the door show which outputs a change
        # rewrites, at both sizes, for the floor to write as many bytes.
        found = Outputs(home)
        self.add()
        self.sizes = {True: found.changed()}
        self.delete()
        self.sizes[False] = found.changed()

    def add(self):
        self.visit.step(b"a", FIRST_FIELD)
        self.visit.step(FORM_KEYS, ASK_ADD)
        return self.visit.step(b"Y", SELECTION)

    def delete(self):
        self.visit.step(b"d", ASK_DELETE)
        self.visit.step(b"1", b"1")
        return self.visit.step(b"\r", SELECTION)

    def edit(self):
        self.visit.step(b"e", ASK_EDIT)
        self.visit.step(b"1\r", EDIT_FORM)
        return self.visit.step(b"q", SELECTION)

    def floor(self, change):
        # What the change leaves: eleven listings of the caller after an Add.
        with_new = change == "add"
        argv = floor_argv(self.tools["floor"], self.home, self.lists[with_new],
                          self.sizes[with_new], change)
        return measure.run_ms(argv, self.home)

    def close(self):
        self.visit.finish(b"q\r")


def whole_changes(table, tools, sizes, installs, runs, work_dir, facts):
    """Add, Delete and Edit through the door, each beside its floor. In each
    round the door adds, the floor deletes, the floor adds, the door deletes;
    then the door and the floor edit: every change finds the caller with the
    listings it expects."""
    largest = max(sizes)
    for size in sizes:
        home, names = installs[size]
        changes = Changes(tools, home, names, work_dir, size)
        door_add, floor_delete, floor_add, door_delete, door_edit, floor_edit = measure.medians([
            changes.add, lambda: changes.floor("delete"), lambda: changes.floor("add"),
            changes.delete, changes.edit, lambda: changes.floor("edit")], runs(size))
        if size == largest:
            # Two costs the floor does not pay, measured alone on the same
            # files: an fstat after every open, and one reading of the
            # directory (a new listing's name looked for in any case).
            timed = subprocess.run([tools["floor"], "--time-fstat", changes.lists[False], home],
                                   capture_output=True, text=True, check=True)
            facts["fstat ms"] = int(timed.stdout) / 1e6
            scan, idle = measure.medians([
                lambda: measure.run_ms([tools["floor"], "--scan", home], home),
                lambda: measure.run_ms([tools["floor"], home], home)], runs(size))
            facts["directory ms"] = scan - idle
            facts["floor add ms"] = floor_add
        changes.close()
        facts["outputs"] = changes.sizes[False]
        facts.setdefault("floor argv", {})[size] = (
            floor_argv(tools["floor"], home, changes.lists[True], changes.sizes[True], "add"),
            floor_argv(tools["floor"], home, changes.lists[False], changes.sizes[False], "delete"))
        facts.setdefault("floor add", {})[size] = floor_add
        facts.setdefault("door add", {})[size] = door_add
        for name, door, floor in (("Add, whole: last key to the next menu prompt", door_add,
                                   floor_add),
                                  ("Delete of listing 1 of 11, whole", door_delete, floor_delete),
                                  ("Edit saved unchanged, whole", door_edit, floor_edit)):
            goal, met = change_goal(size, door, floor, 150)
            table.add(name, size, door, f"floor program {ms(floor)}", floor, goal, met)


EXPORTS_INI = ("[exports]\r\nansi_full = exports/full.ans\r\nansi_short = exports/short.ans\r\n"
               "text_full = exports/full.txt\r\ntext_short = exports/short.txt\r\n"
               "html = exports/list.html\r\njson = exports/list.json\r\n")


def change_goal(size, door, floor, limit_ms):
    """A whole change's goal: at most `limit_ms` at 50,000 listings, and at
    most 0.6 of the floor (one read of every listing) at 200,000."""
    if size == 50000:
        return f"at most {limit_ms} ms", door <= limit_ms
    if size == 200000:
        return "at most 0.6x the floor", door / floor <= 0.6
    return "", None


def with_exports(table, tools, sizes, installs, runs, work_dir, facts):
    """Add and Delete at 50,000 and 200,000 listings (the largest size when
    neither is run) with every output Dialbook.ini can name besides the
    bulletins, each beside the floor writing all of them."""
    for size in [size for size in sizes if size in (50000, 200000)] or [max(sizes)]:
        one_with_exports(table, tools, size, installs, runs, work_dir, facts)


def one_with_exports(table, tools, size, installs, runs, work_dir, facts):
    home, names = installs[size]
    os.makedirs(os.path.join(home, "exports"), exist_ok=True)
    ini = os.path.join(home, "Dialbook.ini")
    with open(ini, "w") as out:
        out.write(EXPORTS_INI)
    try:
        changes = Changes(tools, home, names, work_dir, size)
        door_add, floor_delete, floor_add, door_delete = measure.medians([
            changes.add, lambda: changes.floor("delete"), lambda: changes.floor("add"),
            changes.delete], runs(size))
        changes.close()
        # Every output rendered from the files (--rebuild reads every listing
        # and copies nothing), beside the floor reading every listing once and
        # writing as many bytes to each output with the same calls.
        rebuild = [tools["dialbook"], "--rebuild", "--home", home]
        floor_render = [tools["floor"], "--read", changes.lists[False]]
        for name, size_of in changes.sizes[False].items():
            floor_render += ["--output", name + ".floor", str(size_of)]
        floor_render.append(home)
        door_render, floor_rendered = measure.medians([
            lambda: measure.run_ms(rebuild, home), lambda: measure.run_ms(floor_render, home)],
            runs(size))
    finally:
        os.remove(ini)
        shutil.rmtree(os.path.join(home, "exports"), ignore_errors=True)
    facts["all outputs"] = changes.sizes[False]
    goal, met = change_goal(size, door_add, floor_add, 250)
    table.add("Add, whole, with all six outputs of Dialbook.ini", size, door_add,
              f"floor program {ms(floor_add)}", floor_add, goal, met)
    goal, met = change_goal(size, door_delete, floor_delete, 250)
    table.add("Delete of listing 1 of 11, whole, with all six outputs", size, door_delete,
              f"floor program {ms(floor_delete)}", floor_delete, goal, met)
    table.add("Every output rendered from the listing files (--rebuild), all six outputs", size,
              door_render, f"floor program {ms(floor_rendered)}", floor_rendered,
              "at most 1.3x", door_render / floor_rendered <= 1.3)


def eight_nodes(table, tools, sizes, installs, facts, rounds=3):
    """Eight callers on eight nodes say "Y" to an Add at once: the wait of the
    last, from its key to its menu prompt. The floor is eight of the floor's
    Adds one after another, since the index allows one change at a time."""
    for size in sizes:
        home, _ = installs[size]
        drops = []
        for node in range(1, 9):
            path = os.path.join(home, "nodes", f"node{node}", "DOOR.SYS")
            installation.write_drop_file(path, f"Bench Node {node}", 31000 + node)
            drops.append(path)
        visits = [measure.Visit([tools["dialbook"], "--dropfile", drop], home) for drop in drops]
        for visit in visits:
            visit.wait(PRESS_ENTER)
            visit.step(b" ", SELECTION)
        lasts = []
        for _ in range(rounds):
            for visit in visits:
                visit.step(b"a", FIRST_FIELD)
                visit.step(FORM_KEYS, ASK_ADD)
            sent = [visit.send(b"Y") for visit in visits]
            ended = measure.wait_all(visits, SELECTION)
            lasts.append(max(end - start for start, end in zip(sent, ended)) / 1e6)
            for visit in visits:  # each node's only listing, so its entry goes
                visit.step(b"d", ASK_DELETE)
                visit.step(b"1\r", SELECTION)
        for visit in visits:
            visit.finish(b"q\r")
        last = statistics.median(lasts)
        # Changes take the lock one at a time: the last waits for the seven
        # before it and its own, eight of the door's Adds in a row.
        own = 8 * facts["door add"][size]
        table.add("8 nodes say \"Y\" to an Add at once: the last one's wait", size, last,
                  f"8 door Adds in a row {ms(own)} (8 floor Adds "
                  f"{ms(8 * facts['floor add'][size])})", own, "at most 1.5x",
                  last / own <= 1.5)


def start_up(table, tools, sizes, installs, work_dir, facts):
    for size in sizes:
        home, _ = installs[size]
        door, shell, one_byte = measure.medians([
            lambda: measure.first_byte_ms([tools["dialbook"]], home),
            lambda: measure.first_byte_ms(["/bin/sh", "-c", "true"], home, whole_output=True),
            lambda: measure.first_byte_ms([tools["one_byte"]], home),
        ], 31)
        table.add("Start-up to the first byte of the welcome screen", size, door,
                  f"`sh -c true`, start to end {ms(shell)} (C++ one byte: {ms(one_byte)})",
                  shell, "at most 1.3x", door / shell <= 1.3)
        facts["one byte"], facts["shell"] = one_byte, shell
    quit_keys = keys_file(work_dir, "quit", b" q\r")
    home, _ = installs[max(sizes)]
    facts["visit reads"] = measure.directory_reads([tools["dialbook"]], home, quit_keys)


def memory(table, tools, sizes, installs, work_dir):
    peaks, samples = {}, {}
    for size in sizes:
        home, _ = installs[size]
        keys = keys_file(work_dir, f"memory{size}", browse_keys(size) + b"e1\rq" + b"q\r")
        samples[size] = [measure.peak_kib(tools["peak_memory"], [tools["dialbook"]], home, keys)
                         for _ in range(7)]
        peaks[size] = statistics.median(samples[size])
    home = installs[min(sizes)][0]
    true = measure.peak_kib(tools["peak_memory"], ["/bin/true"], home)
    one_byte = measure.peak_kib(tools["peak_memory"], [tools["one_byte"]], home)
    # Runs of one installation differ by a few hundred KiB (where the heap's
    # top falls, even for a visit that only quits): flat is the largest
    # installation's median within 5% of the highest run of the smallest.
    flat = peaks[max(sizes)] <= max(samples[min(sizes)]) * 1.05
    for size in sizes:
        table.add("Peak resident memory: View every page, then an Edit saved unchanged", size,
                  peaks[size], f"`/bin/true` {mib(true)} (C++ one byte: {mib(one_byte)})", None,
                  "at most 4 MiB, flat", peaks[size] <= 4096 and flat, show=mib)


def present(home, names):
    """The listing files of `names` still there: the memory stage's sysop
    commands remove some of the first user's."""
    return [name for name in names if os.path.exists(os.path.join(home, name))]


def view(table, tools, sizes, installs, runs, work_dir, facts):
    for size in sizes:
        home, names = installs[size]
        names = present(home, names)
        keys = keys_file(work_dir, f"view{size}", browse_keys(size) + b"q\r")
        names_path = keys_file(work_dir, f"viewnames{size}",
                               "".join(name + "\n" for name in names).encode())
        door, floor = measure.medians([
            lambda: measure.run_ms([tools["dialbook"]], home, keys),
            lambda: measure.run_ms([tools["floor"], "--read", names_path, home], home),
        ], runs(size))
        facts["view floor"] = floor  # the largest comes last
        table.add("View, every page turned (a whole visit)", size, door,
                  f"every listing file read once {ms(floor)}", floor, "at most 1.2x at 50,000",
                  door / floor <= 1.2 if size == max(sizes) else None,
                  show=lambda value, size=size: f"{ms(value)} ({value / size * 1000:.1f} µs a listing)")


def search(table, tools, sizes, installs, runs, work_dir):
    """View's search with [view] search = yes: a search no listing matches
    (every listing read and tested, one pass) and the first page by name (one
    pass keeping a page), each a whole visit less one that only opens View;
    and the peak memory of both."""
    for size in sizes:
        home, names = installs[size]
        names = present(home, names)
        # The bulletins as a change leaves them, whatever stages ran before.
        subprocess.run([tools["dialbook"], "--rebuild", "--home", home], check=True,
                       capture_output=True)
        ini = os.path.join(home, "Dialbook.ini")
        with open(ini, "wb") as out:
            out.write(b"[view]\nsearch = yes\n")
        try:
            opened = keys_file(work_dir, f"searchopen{size}", b" v0\rq\r")
            none = keys_file(work_dir, f"searchnone{size}", b" v/\rnowhere +doors\r0\rq\r")
            by_name = keys_file(work_dir, f"searchname{size}", b" vo\r0\rq\r")
            names_path = keys_file(work_dir, f"searchnames{size}",
                                   "".join(name + "\n" for name in names).encode())
            base, searched, named, floor = measure.medians([
                lambda: measure.run_ms([tools["dialbook"]], home, opened),
                lambda: measure.run_ms([tools["dialbook"]], home, none),
                lambda: measure.run_ms([tools["dialbook"]], home, by_name),
                lambda: measure.run_ms([tools["floor"], "--read", names_path, home], home),
            ], runs(size))
            peak = max(measure.peak_kib(tools["peak_memory"], [tools["dialbook"]], home, keys)
                       for keys in (none, by_name))
            # The door's own peak on this installation: View opened and left.
            plain = measure.peak_kib(tools["peak_memory"], [tools["dialbook"]], home, opened)
        finally:
            os.remove(ini)
        floor_text = f"every listing file read once {ms(floor)}"
        table.add("View's search, no listing matching: one pass", size, searched - base,
                  floor_text, floor, "well under a second at 50,000",
                  searched - base < 1000 if size == max(sizes) else None)
        table.add("View by name, its first page: one pass", size, named - base, floor_text, floor,
                  "well under a second at 50,000",
                  named - base < 1000 if size == max(sizes) else None)
        table.add("Peak resident memory: View's search and its order by name", size, peak,
                  f"View opened and left {mib(plain)}", None,
                  "at most 0.5 MiB above View opened and left", peak - plain <= 512, show=mib)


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


def syscalls(tools, installs, size, work_dir, floor_add):
    """System calls of one whole Add at `size` listings: the door's (a visit
    that adds, less one that only starts and quits) and the floor's."""
    home, _ = installs[size]
    door = [tools["dialbook"]]
    add_keys = keys_file(work_dir, "add", b" a" + FORM_KEYS + b"Yq\r")
    undo_keys = keys_file(work_dir, "undo", b" d1\rq\r")
    # One change first: the stage before this one changed Dialbook.ini, and
    # the first change after that reads every listing to make the outputs
    # and their cache anew.
    measure.run_ms(door, home, add_keys)
    measure.run_ms(door, home, undo_keys)
    adding = measure.syscall_counts(door, home, add_keys)
    quitting = measure.syscall_counts(door, home, keys_file(work_dir, "quit", b" q\r"))
    measure.run_ms(door, home, undo_keys)
    floor = measure.syscall_counts(floor_add[0], home)
    measure.run_ms(floor_add[1], home)
    idle = measure.syscall_counts([floor_add[0][0], home], home)  # the floor's own start
    rows = []
    for call in sorted(set(adding) | set(floor)):
        ours = adding.get(call, 0) - quitting.get(call, 0)
        theirs = floor.get(call, 0) - idle.get(call, 0)
        if ours > 0 or theirs > 0:
            rows.append((call, ours, theirs))
    rows.sort(key=lambda row: -row[1])
    return rows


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
    calls = {call: (ours, theirs) for call, ours, theirs in facts.get("calls", [])}
    if ("Add" in names or "Delete" in names or "Edit" in names) and calls:
        opens, floor_opens = calls.get("openat", (0, 0))
        lines.append(
            f"- One whole Add opens {opens:,} files where the floor opens {floor_opens:,}"
            + (": the listing files are read more than once per change"
               if opens > 1.5 * floor_opens else "") + ".")
        stats = sum(calls.get(call, (0, 0))[0] for call in ("newfstatat", "fstat", "statx"))
        if stats > 1000:
            lines.append(f"- It makes {stats:,} `fstat` or `statx` calls (one after every "
                         f"open: only regular files are read); the floor makes none.")
        if "fstat ms" in facts:
            floor = facts["floor add ms"]
            reads = calls.get("getdents64", (0, 0))[0]
            lines.append(
                f"- Measured alone on the same files: an `fstat` after every open costs "
                f"{facts['fstat ms']:.0f} ms at the largest size ({facts['fstat ms'] / floor:.2f}x "
                f"of the Add's floor); one reading of the directory, which an Add makes to look "
                f"for its new listing's name in any case ({reads} `getdents64` calls), "
                f"{facts['directory ms']:.0f} ms ({facts['directory ms'] / floor:.2f}x).")
        total, floor_total = calls.get("total", (0, 0))
        if total:
            lines.append(f"- All together {total:,} system calls against the floor's "
                         f"{floor_total:,}.")
    if "View" in names:
        line = ("- View opens, checks with `fstat`, reads once and closes every listing file "
                "for its name, and draws each page; its floor only opens, reads and closes")
        if "fstat ms" in facts and "view floor" in facts:
            line += (f": the `fstat`s alone are {facts['fstat ms'] / facts['view floor']:.2f}x of "
                     f"that floor")
        lines.append(line + ".")
    if "Start-up" in names:
        lines.append(
            f"- A C++ program linked as the door is (libstdc++ linked in) writes its "
            f"first byte after {facts['one byte']:.2f} ms, "
            f"{facts['one byte'] / facts['shell']:.2f}x `sh -c true`, before the door does "
            f"anything of its own.")
    visit = facts.get("visit reads")
    if visit:
        lines.append(f"- A visit that only starts and quits reads the whole directory "
                     f"{times(visit)}.")
    return lines


NOTES = """Notes:
- Add, Delete and Edit are whole changes through the built door on pipes, a remote caller:
  from the moment the last key of the change is sent ("Y" at "Is This What You Want?", Enter
  after the listing's number, "Q" at the edit prompt) to the end of the next menu prompt. The
  lock, the journal, the index, the listing files, both bulletins and every other output are in
  that time.
- The floor is `floor` (bench/floor.c), a small C program that makes only the system calls the
  same change must, with the door's own durability calls taken from strace: the journal begun
  (a record, fdatasync, the directory flushed) and its plan record flushed; the listing written
  beside its name, fdatasync, rename (or a Delete's two rounds of renames, each ended by a
  directory flush); Users.Idx read whole and Temp.Idx written, fdatasync, renamed; every
  listing file opened, read to its end and closed once; each output written beside its name in
  64 KiB writes as it fills, fdatasync, renamed into place, the directory flushed, as many bytes
  as the door's; the journal removed. The floor's outputs are files of its own beside the door's
  (`Full.txt.floor`, ...), so the door's next change still finds its own old outputs to copy
  from. The door's derived Dialbook.cache (written without a flush) is not in the floor. Before anything is timed, each generated installation is brought
  to the store's current form by `--rebuild`. It runs
  paired with the door, in turns, on the same files: in each round the door adds, the floor
  deletes listing 1, the floor adds, the door deletes listing 1 (which renames the other ten),
  then both save listing 1 unchanged. Figures are medians after one warm-up round, so the files
  are in the page cache.
- View is a whole visit from the start of the door to its end, every page turned, keys from a
  file; its floor is every listing file read once (open, read to the end, close).
- Start-up runs from the start of the program, a remote caller on pipes, to the first byte of
  the welcome screen; `sh -c true` from its start to its end. "C++ one byte" is `one_byte`
  (bench/), the smallest program linked as the door is. Programs are started with posix_spawn.
- 8 nodes: eight visits on their own drop files wait at "Is This What You Want?"; "Y" goes to
  all eight at once, and the figure is the longest of their waits for the menu prompt (median of
  three rounds). Changes take the installation's lock one at a time, so the floor is eight of
  the floor's Adds in a row.
- Peak resident memory is the kernel's peak for the door (wait4), forked from the small
  `peak_memory` helper, since the peak counts what a child held before exec. Flat: the largest
  installation's median peak is at most 5% above the highest of the smallest's runs (medians
  of seven runs; runs of one installation differ by a few hundred KiB, even for a visit that
  only starts and quits). Every visit and sysop command has its own rows (medians of five
  runs, three above 20,000 listings): --remove takes one of the index's last listings each
  run, --edit renames another and puts its name back, an Add's visit deletes what it added;
  --net-dump runs with Dialbook.ini's [network] added for the while. The bench's
  installations give no board an address: --verify runs so, and again with one board given
  an address on this machine where nothing answers ([verify] allow_private = yes for the
  while), its result stored.
- Write calls are counted with `strace -e trace=write` on the caller's line (the descriptor of the first write), while
  the scripted caller waits for each screen before the next key.
- The build is Release at -O2 (`CMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG`), the floor `cc -O2`.
  Debian's Google Benchmark library is built without optimisation; that does not touch the code
  measured.
"""


STAGES = ("changes", "start-up", "memory", "commands", "view", "search", "screens", "in-process",
          "network", "import")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--sizes", default="1000,50000,200000",
                        help="listings per installation, comma-separated")
    parser.add_argument("--runs", type=int, default=0,
                        help="runs per timed figure (default 11, and 7 above 20,000 listings)")
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build-bench"))
    parser.add_argument("--work-dir", default=None,
                        help="where the installations go (default: a new temporary directory)")
    parser.add_argument("--results", default=os.path.join(ROOT, "bench", "RESULTS.md"))
    parser.add_argument("--only", default=",".join(STAGES),
                        help="the stages to run, comma-separated: " + ", ".join(STAGES))
    args = parser.parse_args()
    only = set(args.only.split(","))
    sizes = sorted(int(size) for size in args.sizes.split(","))

    def runs(size):
        return args.runs or (7 if size > 20000 else 11)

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
            # The store's own first change (ids for listings made before
            # them, the outputs and their cache) before anything is timed.
            subprocess.run([tools["dialbook"], "--rebuild", "--home", home], check=True,
                           stdout=subprocess.DEVNULL)
        table = Table()
        facts = {}
        loads = []
        screen_rows, bench_rows, call_rows = [], [], []

        def stage_of(name, text):
            loads.append(os.getloadavg()[0])
            if name in only:
                stage(text)
                return True
            return False

        if stage_of("changes", "whole Add, Delete and Edit beside the floor"):
            whole_changes(table, tools, sizes, installs, runs, work_dir, facts)
            if stage_of("changes", "Add and Delete with every output of Dialbook.ini"):
                with_exports(table, tools, sizes, installs, runs, work_dir, facts)
            if stage_of("changes", "system calls of one Add"):
                call_rows = syscalls(tools, installs, max(sizes), work_dir,
                                     facts["floor argv"][max(sizes)])
                facts["calls"] = call_rows
            if stage_of("changes", "8 nodes at once"):
                eight_nodes(table, tools, sizes, installs, facts)
        if stage_of("start-up", "start-up"):
            start_up(table, tools, sizes, installs, work_dir, facts)
        if stage_of("memory", "memory"):
            memory(table, tools, sizes, installs, work_dir)
        if stage_of("commands", "peak memory of every visit and command"):
            memory_figures.add_to(table, tools, sizes, installs, work_dir,
                                  lambda size: 3 if size > 20000 else 5)
        if stage_of("view", "view"):
            view(table, tools, sizes, installs, runs, work_dir, facts)
        if stage_of("search", "View's search and order"):
            search(table, tools, sizes, installs, runs, work_dir)
        if stage_of("screens", "write calls per screen"):
            screen_rows = screens(tools, installs[min(sizes)][0], work_dir)
        if stage_of("in-process", "in-process figures"):
            bench_rows = google_benchmark(tools)
        if stage_of("network", f"--net-import of {net_import.CHANGES:,} changes"):
            size = max(sizes)
            net_ms, net_kib = net_import.figures(tools["dialbook"], tools["peak_memory"],
                                                 installs[size][0], work_dir)
            table.add(f"--net-import of {net_import.CHANGES:,} signed changes, one batch", size,
                      net_ms, "")
            table.add(f"--net-import of {net_import.CHANGES:,} changes: peak memory", size,
                      net_kib, "", show=lambda kib: f"{kib / 1024:.1f} MiB")
        if stage_of("import", "--import of each installation's export"):
            import_figures.add_to(table, tools["dialbook"], tools["peak_memory"], sizes, installs,
                                  work_dir, lambda size: 3 if size > 20000 else 5)
        loads.append(os.getloadavg()[0])
        machine_line = machine(work_dir)
    finally:
        shutil.rmtree(work_dir, ignore_errors=True)

    lines = [
        "# Dialbook benchmark",
        "",
        f"Machine: {machine_line}.  ",
        f"Load during the run (the one-minute average, sampled at each stage): "
        f"{min(loads):.1f} to {max(loads):.1f}, other developers' builds and tests running.  ",
        f"Run: {datetime.date.today().isoformat()}, revision {revision()}, "
        f"{time.monotonic() - began:.0f} s for the whole `scripts/bench`.",
        "",
        table.markdown(),
    ]
    if "outputs" in facts:
        lines += ["", "Outputs a change rewrites (found by what the door's change touched; the "
                  "floor writes as many bytes to each): " +
                  ", ".join(f"{name} ({size:,} bytes)" for name, size in facts["outputs"].items())
                  + "."]
    if "all outputs" in facts:
        lines += ["", "With every output of Dialbook.ini: " +
                  ", ".join(f"{name} ({size:,} bytes)"
                            for name, size in facts["all outputs"].items()) + "."]
    if call_rows:
        lines += ["", f"System calls of one whole Add at {max(sizes):,} listings (strace -c; the "
                  "door's visit less one that only starts and quits):", "",
                  "| Call | Dialbook | Floor |", "|---|---:|---:|"]
        lines += [f"| {call} | {ours:,} | {floor:,} |" for call, ours, floor in call_rows]
    if screen_rows:
        lines += ["", "Write calls to the caller's line per screen (the built door under strace, "
                  f"a caller on pipes, {min(sizes):,} listings). One FOSSIL send per byte would "
                  "be one call per byte:", "",
                  "| Screen | Write calls | Bytes | Goal | Met |", "|---|---:|---:|---|---|"]
        for name, calls, size in screen_rows:
            lines.append(f"| {name} | {calls} | {size:,} | at most 2 | "
                         f"{'yes' if calls <= 2 else '**no**'} |")
    if bench_rows:
        lines += ["", "In-process figures (Google Benchmark, `door_bench`; each `ReadCalls` row "
                  "is the floor of the row above it):", "",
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
