"""Configuring the build where GoogleTest is absent: the door and its
install rules are there, the tests are left out, and configuring says so.

Run: configure_test.py"""
import os
import subprocess
import tempfile
import unittest

SOURCE = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
DEADLINE = 120


def run(*command):
    result = subprocess.run(command, capture_output=True, timeout=DEADLINE)
    output = result.stdout.decode(errors="replace") + result.stderr.decode(errors="replace")
    if result.returncode != 0:
        raise AssertionError(f"{command!r} failed with {result.returncode}:\n{output}")
    return output


class WithoutGoogleTest(unittest.TestCase):
    def test_the_door_is_built_without_its_tests(self):
        with tempfile.TemporaryDirectory(prefix="dialbook-configure-") as build:
            # As on a machine without libgtest-dev: find_package finds nothing.
            said = run("cmake", "-S", SOURCE, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                       "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON")
            self.assertIn("-- GoogleTest not found: building the door without its tests\n", said)
            targets = run("cmake", "--build", build, "--target", "help")
            self.assertIn("... dialbook\n", targets)
            self.assertNotIn("startup_test", targets)
            self.assertIn("Total Tests: 0\n", run("ctest", "--test-dir", build, "-N"))


if __name__ == "__main__":
    unittest.main()
