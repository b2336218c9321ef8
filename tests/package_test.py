"""The Debian package: dpkg-buildpackage builds it from a copy of this tree
(debian/), with the program, the man page, the sample installation, the
documents and the systemd units where Debian keeps them, lintian finds no
error or warning in it, and the socket unit's own command line serves a
caller under systemd-socket-activate exactly as the door on a socket does.

Run: package_test.py <the built door, for the visit to compare with>"""
import os
import re
import shlex
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

import door_harness as h

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "..")
DEADLINE = 900  # a whole build and lintian on a loaded machine


def project_version():
    with open(os.path.join(SOURCE, "CMakeLists.txt"), encoding="utf-8") as cmake:
        return re.search(r"project\(dialbook VERSION (\S+)", cmake.read()).group(1)


def run(*command, **options):
    result = subprocess.run(command, capture_output=True, timeout=DEADLINE, **options)
    if result.returncode != 0:
        raise AssertionError(f"{command!r} failed with {result.returncode}:\n"
                             f"{result.stdout.decode(errors='replace')}"
                             f"{result.stderr.decode(errors='replace')}")
    return result.stdout


def read(path):
    with open(path, "rb") as file:
        return file.read()


def source_files():
    """The tree as a fresh checkout has it: tracked files and new ones, no build output."""
    listed = run("git", "-C", SOURCE, "ls-files", "-z", "--cached", "--others", "--exclude-standard")
    return [name for name in listed.decode().split("\0")
            if name and os.path.isfile(os.path.join(SOURCE, name))]


def unit_command(service):
    """ExecStart of a unit file, as words."""
    for line in service.decode().splitlines():
        if line.startswith("ExecStart="):
            return shlex.split(line[len("ExecStart="):])
    raise AssertionError("no ExecStart in the unit:\n" + service.decode())


def short_visit(door):
    """Welcome, the menu, quit, goodbye: what any installation serves."""
    door.expect(h.WELCOME_PROMPT)
    door.send(b"\r")
    door.expect(h.MENU_PROMPT)
    door.send(b"Q")
    door.expect(b"Reloads.")
    door.expect(h.WELCOME_PROMPT)
    door.send(b"\r")


def read_to_the_end(door):
    """What the caller gets until the door closes the connection."""
    end = time.monotonic() + h.DEADLINE
    while not door.eof:
        if time.monotonic() > end:
            raise AssertionError(f"the connection stayed open; the door sent:\n{door.show()}")
        door._read_some(0.2)


@unittest.skipUnless(shutil.which("dpkg-buildpackage") and shutil.which("dh"),
                     "needs dpkg-dev and debhelper (scripts/deps installs them)")
class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory(prefix="dialbook-package-")
        tree = os.path.join(cls.work.name, "dialbook")
        for name in source_files():
            os.makedirs(os.path.dirname(os.path.join(tree, name)), exist_ok=True)
            shutil.copy2(os.path.join(SOURCE, name), os.path.join(tree, name))
        # The suite is the package's check here; the build itself is the test.
        env = dict(os.environ, DEB_BUILD_OPTIONS=f"nocheck parallel={os.cpu_count()}")
        run("dpkg-buildpackage", "-us", "-uc", "-b", cwd=tree, env=env)
        cls.arch = run("dpkg", "--print-architecture").decode().strip()
        stem = f"dialbook_{project_version()}_{cls.arch}"
        cls.deb = os.path.join(cls.work.name, stem + ".deb")
        cls.changes = os.path.join(cls.work.name, stem + ".changes")
        cls.tree = os.path.join(cls.work.name, "contents")
        run("dpkg-deb", "-x", cls.deb, cls.tree)

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def test_contents_and_modes(self):
        listing = run("dpkg-deb", "-c", self.deb).decode().splitlines()
        # "mode owner/group size date time ./path": the files, with their modes.
        files = sorted((line.split()[0], line.split()[1], line.split()[-1]) for line in listing
                       if not line.startswith("d"))
        doc = "./usr/share/doc/dialbook/"
        sample = sorted(os.listdir(os.path.join(SOURCE, "sample")))
        expected = sorted(
            [("-rwxr-xr-x", "root/root", "./usr/bin/dialbook"),
             ("-rw-r--r--", "root/root", "./usr/share/man/man1/dialbook.1.gz"),
             ("-rw-r--r--", "root/root", doc + "copyright"),
             ("-rw-r--r--", "root/root", doc + "changelog.gz"),
             ("-rw-r--r--", "root/root", doc + "README.md.gz"),
             ("-rw-r--r--", "root/root", doc + "guide.md.gz"),
             ("-rw-r--r--", "root/root", doc + "hosts.md.gz"),
             ("-rw-r--r--", "root/root", doc + "examples/Dialbook.ini"),
             ("-rw-r--r--", "root/root", "./usr/lib/systemd/system/dialbook.socket"),
             ("-rw-r--r--", "root/root", "./usr/lib/systemd/system/dialbook@.service"),
             ("-rw-r--r--", "root/root", "./usr/share/dialbook/dialbook-listings.schema.json")]
            + [("-rw-r--r--", "root/root", "./usr/share/dialbook/sample/" + name)
               for name in sample])
        self.assertEqual(files, expected)

    def test_installed_files_are_the_tree_s(self):
        door = os.path.join(self.tree, "usr/bin/dialbook")
        self.assertEqual(run(door, "--version"), f"dialbook {project_version()}\n".encode())
        self.assertEqual(read(os.path.join(self.tree, "usr/share/doc/dialbook/copyright")),
                         read(os.path.join(SOURCE, "debian/copyright")))
        for name in os.listdir(os.path.join(SOURCE, "sample")):
            with self.subTest(name):
                self.assertEqual(read(os.path.join(self.tree, "usr/share/dialbook/sample", name)),
                                 read(os.path.join(SOURCE, "sample", name)))

    def test_control_file(self):
        fields = dict(re.findall(r"^(\S+): (.*)$", run("dpkg-deb", "-f", self.deb).decode(),
                                 re.MULTILINE))
        self.assertEqual((fields["Package"], fields["Version"], fields["Architecture"]),
                         ("dialbook", project_version(), self.arch))
        self.assertRegex(fields["Depends"], r"^libc6 \(>= [0-9.]+\)")

    def test_the_units_stay_off(self):
        # No maintainer script may enable or start a unit: the sysop does, once
        # the installation is set up.
        control = os.path.join(self.work.name, "control")
        run("dpkg-deb", "-e", self.deb, control)
        for name in os.listdir(control):
            if name in ("postinst", "prerm", "postrm", "preinst"):
                script = read(os.path.join(control, name)).decode()
                self.assertNotIn("deb-systemd-invoke start", script, name)
                self.assertNotIn("deb-systemd-helper enable", script, name)

    def test_lintian_reports_no_errors_or_warnings(self):
        result = subprocess.run(["lintian", "--no-tag-display-limit", "--display-info", self.changes],
                                capture_output=True, timeout=DEADLINE)
        report = result.stdout.decode(errors="replace")
        self.assertEqual([line for line in report.splitlines() if line[:2] in ("E:", "W:")], [],
                         report + result.stderr.decode(errors="replace"))
        # What remains is informational; it is printed for the record.
        print("\nlintian:", *[line for line in report.splitlines() if line[:2] in ("I:", "P:")]
              or ["nothing"], sep="\n  ")

    @unittest.skipUnless(shutil.which("systemd-socket-activate"), "needs systemd-socket-activate")
    def test_socket_unit_serves_a_visit_as_the_door_on_a_socket_does(self):
        units = os.path.join(self.tree, "usr/lib/systemd/system")
        self.assertIn(b"Accept=yes", read(os.path.join(units, "dialbook.socket")))
        service = read(os.path.join(units, "dialbook@.service"))
        self.assertIn(b"StandardInput=socket", service)
        command = unit_command(service)
        self.assertEqual(command[0], "/usr/bin/dialbook")
        home = command.index("--home") + 1
        # The installation the unit makes at its first start: the sample, whole.
        served = h.Installation("COM0:")
        self.addCleanup(served.cleanup)
        shutil.rmtree(served.path)
        shutil.copytree(os.path.join(self.tree, "usr/share/dialbook/sample"), served.path)
        command[0] = os.path.join(self.tree, "usr/bin/dialbook")
        command[home] = served.path

        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
        probe.close()
        activator = subprocess.Popen(["systemd-socket-activate", "--inetd", "--accept",
                                      "-l", f"127.0.0.1:{port}", *command],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.addCleanup(lambda: (activator.kill(), activator.wait()))
        caller = self.connect(port)
        self.addCleanup(caller.close)
        # The door started by the activator is the caller's only view of it.
        open(os.path.join(served.outside, "stderr"), "wb").close()  # the journal has it
        door = h.Door(None, caller.fileno(), caller.fileno(), served, caller.close)
        door._is_socket = True
        short_visit(door)
        read_to_the_end(door)

        # The same visit with the built door on a socket, started as inetd does.
        direct = h.Installation("COM0:")
        self.addCleanup(direct.cleanup)
        shutil.rmtree(direct.path)
        shutil.copytree(os.path.join(SOURCE, "sample"), direct.path)
        original = h.DOOR
        h.DOOR = BUILT_DOOR
        try:
            reference = h.Door.on_inetd_socket(direct, *command[1:home], direct.path,
                                               *command[home + 1:])
        finally:
            h.DOOR = original
        short_visit(reference)
        self.assertEqual(reference.finish(), 0, reference.show())
        self.assertEqual(door.transcript, reference.transcript)

    @staticmethod
    def connect(port):
        end = time.monotonic() + h.DEADLINE
        while True:
            try:
                return socket.create_connection(("127.0.0.1", port), timeout=h.DEADLINE)
            except ConnectionRefusedError:
                if time.monotonic() > end:
                    raise
                time.sleep(0.05)


BUILT_DOOR = h.DOOR

if __name__ == "__main__":
    unittest.main()
