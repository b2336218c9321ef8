"""How scripts/bench measures: programs started with posix_spawn (the same way
for the door and for its floors), medians of several runs, peak memory through
the peak_memory helper, and the door's writes to the caller counted with
strace while a scripted caller waits for each screen."""
import os
import re
import select
import statistics
import subprocess
import tempfile
import time


def spawn(argv, cwd, stdin=os.devnull, stdout=os.devnull):
    """Starts `argv` in `cwd` with its standard input and output opened on the
    given paths; returns the pid and the moment before the start (ns)."""
    actions = [(os.POSIX_SPAWN_OPEN, 0, stdin, os.O_RDONLY, 0),
               (os.POSIX_SPAWN_OPEN, 1, stdout, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)]
    here = os.getcwd()
    os.chdir(cwd)  # posix_spawn has no cwd of its own
    try:
        started = time.monotonic_ns()
        pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
    finally:
        os.chdir(here)
    return pid, started


def wait(pid):
    """The exit code of `pid`."""
    _, status, _ = os.wait4(pid, 0)
    return os.waitstatus_to_exitcode(status)


def run_ms(argv, cwd, stdin=os.devnull, expect=0):
    """Milliseconds from the start to the end of `argv`."""
    pid, started = spawn(argv, cwd, stdin)
    code = wait(pid)
    elapsed = (time.monotonic_ns() - started) / 1e6
    if expect is not None and code != expect:
        raise RuntimeError(f"{argv[0]} ended with {code} in {cwd}")
    return elapsed


def operation_ms(tool, operation, cwd):
    """Runs door_operation; milliseconds from its start to the moment the
    bulletins began, and to the end of the operation."""
    with tempfile.NamedTemporaryFile() as out:
        pid, started = spawn([tool, operation, cwd], cwd, stdout=out.name)
        code = wait(pid)
        if code != 0:
            raise RuntimeError(f"door_operation {operation} ended with {code} in {cwd}")
        moments = dict(line.split() for line in open(out.name).read().splitlines())
    return ((int(moments["bulletins"]) - started) / 1e6, (int(moments["end"]) - started) / 1e6)


def first_byte_ms(argv, cwd, whole_output=False):
    """Milliseconds from the start of `argv` (its standard streams on pipes)
    to the first byte it writes, or to the end of its output."""
    to_child, keys = os.pipe()
    output, from_child = os.pipe()
    actions = [(os.POSIX_SPAWN_DUP2, to_child, 0), (os.POSIX_SPAWN_DUP2, from_child, 1)]
    actions += [(os.POSIX_SPAWN_CLOSE, fd) for fd in (to_child, keys, output, from_child)]
    here = os.getcwd()
    os.chdir(cwd)
    try:
        started = time.monotonic_ns()
        pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
    finally:
        os.chdir(here)
    os.close(to_child)
    os.close(from_child)
    if whole_output:
        while os.read(output, 65536):
            pass
    elif not os.read(output, 1):
        raise RuntimeError(f"{argv[0]} wrote nothing in {cwd}")
    elapsed = (time.monotonic_ns() - started) / 1e6
    os.close(keys)  # the caller leaves: end of input ends the visit
    while os.read(output, 65536):
        pass
    os.close(output)
    os.waitpid(pid, 0)
    return elapsed


def medians(measures, runs):
    """Medians of several measures taken in turns, so that each sees the
    machine in the same state; one warm-up round first."""
    for measure in measures:
        measure()
    samples = [[] for _ in measures]
    for _ in range(runs):
        for sample, measure in zip(samples, measures):
            sample.append(measure())
    return [statistics.median(sample) for sample in samples]


def peak_kib(helper, argv, cwd, stdin=os.devnull, expect=0):
    """Peak resident memory (KiB) of `argv`, forked from the small helper."""
    with tempfile.NamedTemporaryFile() as result:
        run_ms([helper, result.name, *argv], cwd, stdin)
        kib, status = open(result.name).read().split()
    if int(status) != expect:
        raise RuntimeError(f"{argv[0]} ended with {status} in {cwd}")
    return int(kib)


def directory_reads(argv, cwd, stdin=os.devnull, expect=0):
    """How many times `argv` reads a directory to its end (strace)."""
    with tempfile.NamedTemporaryFile() as trace:
        run_ms(["/usr/bin/env", "strace", "-qq", "-e", "trace=getdents64", "-e", "signal=none",
                "-o", trace.name, *argv], cwd, stdin, expect)
        return sum(1 for line in open(trace.name) if re.search(r"\)\s+= 0$", line))


def lookup_ms(tool, cwd):
    """What the door pays for one look-up of a name that is there in no
    spelling: a reading of the whole directory."""
    with tempfile.NamedTemporaryFile() as out:
        pid, _ = spawn([tool, "lookup", cwd], cwd, stdout=out.name)
        if wait(pid) != 0:
            raise RuntimeError(f"door_operation lookup failed in {cwd}")
        return int(open(out.name).read().split()[1]) / 1e6


WRITE = re.compile(r"^write\((\d+), .*\)\s+= (-?\d+)")


class TracedVisit:
    """The built door under strace, a caller on pipes. Each step sends keys and
    waits (under a deadline) for the bytes that end a screen; afterwards the
    trace tells how many write calls each step's bytes took."""

    def __init__(self, door, home, trace_path, deadline=60):
        self.trace_path = trace_path
        self.deadline = deadline
        self.process = subprocess.Popen(
            ["strace", "-qq", "-e", "trace=write", "-e", "signal=none", "-s", "0",
             "-o", trace_path, door], cwd=home, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.received = b""
        self.steps = []  # (name, bytes received when the step ended)

    def step(self, name, keys, ends_with):
        """Sends `keys`, then waits until the output ends with `ends_with`."""
        if keys:
            self.process.stdin.write(keys)
            self.process.stdin.flush()
        start = len(self.received)
        limit = time.monotonic() + self.deadline
        while not self.received[start:].endswith(ends_with):
            left = limit - time.monotonic()
            ready, _, _ = select.select([self.process.stdout], [], [], max(0, left))
            chunk = os.read(self.process.stdout.fileno(), 65536) if ready else b""
            if not chunk:
                self.process.kill()
                raise RuntimeError(f"no {ends_with!r} at step {name!r}; the screen so far: "
                                   f"{self.received[start:]!r}")
            self.received += chunk
        self.steps.append((name, len(self.received)))

    def finish(self, keys):
        """Sends the last keys; returns [(step name, write calls, bytes)]."""
        out, _ = self.process.communicate(keys, timeout=self.deadline)
        self.received += out
        if self.process.returncode != 0:
            raise RuntimeError(f"the traced visit ended with {self.process.returncode}")
        # The caller's line is the descriptor of the first write (the welcome
        # screen): the door may hold standard output under another number.
        writes = []
        line_fd = None
        for line in open(self.trace_path):
            match = WRITE.match(line)
            if match and line_fd is None:
                line_fd = match.group(1)
            if match and match.group(1) == line_fd:
                writes.append(int(match.group(2)))
        result = []
        offset = 0
        calls = iter(writes)
        begin = 0
        for name, end in self.steps:
            count = 0
            while offset < end:
                offset += max(0, next(calls))
                count += 1
            result.append((name, count, end - begin))
            begin = end
        return result


class Visit:
    """The built door on pipes, a remote caller, for timing whole changes:
    keys are sent and the output is waited for (under a generous deadline),
    never slept for."""

    def __init__(self, argv, home, deadline=300):
        self.deadline = deadline
        self.process = subprocess.Popen(argv, cwd=home, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, bufsize=0)
        self.out = self.process.stdout.fileno()
        self.received = b""

    def send(self, keys):
        """Sends `keys`; returns the moment before (ns)."""
        sent = time.monotonic_ns()
        os.write(self.process.stdin.fileno(), keys)
        return sent

    def wait(self, ends_with, start=None):
        """Waits until what came after `start` (default: now) ends with
        `ends_with`; returns the moment its last bytes arrived (ns)."""
        start = len(self.received) if start is None else start
        limit = time.monotonic() + self.deadline
        while not self.received[start:].endswith(ends_with):
            ready, _, _ = select.select([self.out], [], [], max(0, limit - time.monotonic()))
            chunk = os.read(self.out, 1 << 20) if ready else b""
            if not chunk:
                self.process.kill()
                raise RuntimeError(f"no {ends_with!r}; the screen so far: "
                                   f"{self.received[start:][-300:]!r}")
            self.received += chunk
        return time.monotonic_ns()

    def step(self, keys, ends_with):
        """Sends `keys` and waits for `ends_with`; milliseconds between."""
        start = len(self.received)
        sent = self.send(keys)
        return (self.wait(ends_with, start) - sent) / 1e6

    def finish(self, keys):
        out, _ = self.process.communicate(keys, timeout=self.deadline)
        self.received += out
        if self.process.returncode != 0:
            raise RuntimeError(f"the visit ended with {self.process.returncode}")


def wait_all(visits, ends_with, deadline=600):
    """Waits for every visit's output to end with `ends_with` (after what each
    had received when called); returns the moments each got there (ns)."""
    starts = [len(visit.received) for visit in visits]
    done = [None] * len(visits)
    limit = time.monotonic() + deadline
    while None in done:
        waiting = {visits[i].out: i for i in range(len(visits)) if done[i] is None}
        ready, _, _ = select.select(list(waiting), [], [], max(0, limit - time.monotonic()))
        if not ready:
            raise RuntimeError(f"{len(waiting)} of {len(visits)} visits never showed {ends_with!r}")
        now = time.monotonic_ns()
        for fd in ready:
            i = waiting[fd]
            chunk = os.read(fd, 1 << 20)
            if not chunk:
                raise RuntimeError(f"visit {i} ended before {ends_with!r}")
            visits[i].received += chunk
            if visits[i].received[starts[i]:].endswith(ends_with):
                done[i] = now
    return done


def syscall_counts(argv, cwd, stdin=os.devnull, expect=0):
    """{system call: calls} of one run of `argv` (strace -c)."""
    with tempfile.NamedTemporaryFile() as trace:
        run_ms(["/usr/bin/env", "strace", "-qq", "-c", "-U", "name,calls", "-o", trace.name,
                *argv], cwd, stdin, expect)
        counts = {}
        for line in open(trace.name):
            parts = line.split()
            if len(parts) == 2 and parts[1].isdigit():
                counts[parts[0]] = int(parts[1])
        return counts
