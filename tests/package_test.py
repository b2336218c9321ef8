"""The Debian package: cpack makes dialbook_<version>_<arch>.deb from the
build, with the program, the man page and the sample installation where
Debian keeps them, a control file apt can install from, and nothing that
lintian counts as an error.

Run: package_test.py <the build's CPackConfig.cmake>"""
import gzip
import os
import re
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "..")
CPACK_CONFIG = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else None
DEADLINE = 400  # lintian alone can take minutes on a loaded machine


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


@unittest.skipUnless(CPACK_CONFIG, "needs the build's CPackConfig.cmake")
class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory(prefix="dialbook-package-")
        run("cpack", "-G", "DEB", "--config", CPACK_CONFIG, "-B", cls.work.name)
        arch = run("dpkg", "--print-architecture").decode().strip()
        cls.name = f"dialbook_{project_version()}_{arch}.deb"
        cls.deb = os.path.join(cls.work.name, cls.name)
        cls.tree = os.path.join(cls.work.name, "tree")
        if os.path.exists(cls.deb):
            run("dpkg-deb", "-x", cls.deb, cls.tree)

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def test_file_name(self):
        made = [name for name in os.listdir(self.work.name) if name.endswith(".deb")]
        self.assertEqual(made, [self.name])

    def test_contents_are_in_the_debian_places(self):
        listing = run("dpkg-deb", "-c", self.deb).decode().splitlines()
        # "mode owner/group size date time ./path": the files, with their modes.
        files = sorted((line.split()[0], line.split()[1], line.split()[-1]) for line in listing
                       if not line.startswith("d"))
        sample = sorted(os.listdir(os.path.join(SOURCE, "sample")))
        expected = sorted(
            [("-rwxr-xr-x", "root/root", "./usr/bin/dialbook"),
             ("-rw-r--r--", "root/root", "./usr/share/man/man1/dialbook.1.gz"),
             ("-rw-r--r--", "root/root", "./usr/share/doc/dialbook/copyright"),
             ("-rw-r--r--", "root/root", "./usr/share/doc/dialbook/changelog.gz"),
             ("-rw-r--r--", "root/root", "./usr/share/dialbook/dialbook-listings.schema.json")]
            + [("-rw-r--r--", "root/root", "./usr/share/dialbook/sample/" + name)
               for name in sample])
        self.assertEqual(files, expected)

    def test_installed_files_are_the_built_ones(self):
        door = os.path.join(self.tree, "usr/bin/dialbook")
        version = project_version()
        self.assertEqual(run(door, "--version"), f"dialbook {version}\n".encode())
        man = gzip.decompress(read(os.path.join(self.tree, "usr/share/man/man1/dialbook.1.gz")))
        self.assertEqual(man, read(os.path.join(SOURCE, "docs", "dialbook.1")))
        for name in os.listdir(os.path.join(SOURCE, "sample")):
            with self.subTest(name):
                self.assertEqual(read(os.path.join(self.tree, "usr/share/dialbook/sample", name)),
                                 read(os.path.join(SOURCE, "sample", name)))

    def test_control_file(self):
        fields = dict(re.findall(r"^(\S+): (.*)$", run("dpkg-deb", "-f", self.deb).decode(),
                                 re.MULTILINE))
        arch = run("dpkg", "--print-architecture").decode().strip()
        self.assertEqual((fields["Package"], fields["Version"], fields["Architecture"]),
                         ("dialbook", project_version(), arch))
        self.assertRegex(fields["Depends"], r"^libc6 \(>= [0-9.]+\)$")

    def test_lintian_finds_no_errors(self):
        result = subprocess.run(["lintian", "--no-tag-display-limit", self.deb],
                                capture_output=True, timeout=DEADLINE)
        report = result.stdout.decode(errors="replace")
        self.assertEqual([line for line in report.splitlines() if line.startswith("E:")], [],
                         report + result.stderr.decode(errors="replace"))


if __name__ == "__main__":
    unittest.main()
