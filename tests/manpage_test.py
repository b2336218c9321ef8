"""The man page and the door's --help tell the same story: every option and
every exit code that --help lists has its own entry in the man page, and the
man page lists nothing --help does not know. The roff source is read here
directly, so the test needs no man or groff.

Run: manpage_test.py [path of the built dialbook]"""
import os
import re
import shlex
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
MAN_PAGE = os.path.join(HERE, "..", "docs", "dialbook.1")
DOOR = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else None

SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "FILES", "NOTES",
            "EXAMPLES", "SEE ALSO"]

# Font macros whose arguments alternate between two fonts, joined without
# spaces, and those that set all their arguments in one font.
ALTERNATING = {"BR", "RB", "BI", "IB", "IR", "RI"}
SINGLE = {"B", "I"}


def plain(text):
    """Roff text with its escapes resolved to the characters they print."""
    text = re.sub(r"\\f[BIRP]", "", text)
    for escape, char in [(r"\-", "-"), (r"\(dq", '"'), (r"\&", ""), (r"\c", ""), (r"\e", "\\")]:
        text = text.replace(escape, char)
    return text


def line_text(line):
    """What one source line prints, or None for a macro that prints nothing."""
    if not line.startswith("."):
        return plain(line)
    macro, _, rest = line[1:].partition(" ")
    arguments = shlex.split(rest, posix=True) if rest else []
    if macro in ALTERNATING:
        return plain("".join(arguments))
    if macro in SINGLE:
        return plain(" ".join(arguments))
    return None


def read_man_page():
    """The sections in order, and the tags of each section's .TP entries."""
    with open(MAN_PAGE, encoding="ascii") as source:
        lines = source.read().splitlines()
    sections, tags = [], {}
    for number, line in enumerate(lines):
        if line.startswith(".SH "):
            sections.append(" ".join(shlex.split(line[4:])))
            tags[sections[-1]] = []
        elif line == ".TP":
            tags[sections[-1]].append(line_text(lines[number + 1]))
    return sections, tags


def help_text():
    result = subprocess.run([DOOR, "--help"], capture_output=True, timeout=10)
    if result.returncode != 0 or result.stderr:
        raise AssertionError(f"--help failed: {result!r}")
    return result.stdout.decode("ascii")


def split_tags(tags):
    """"/C, /c" and "--help, --version" name two options each."""
    return sorted(option for tag in tags for option in tag.split(", "))


class ManPage(unittest.TestCase):
    def test_sections(self):
        self.assertEqual(read_man_page()[0], SECTIONS)

    def test_roff_reading(self):
        cases = [
            (".BR /C \", \" /c", "/C, /c"),
            (".BI \"\\-\\-line fd:\" N", "--line fd:N"),
            (".BI \\-\\-idle \" MINUTES\"", "--idle MINUTES"),
            (".B \\-\\-check", "--check"),
            (".RI \"the full bulletin (\" Dbk.cfg \" line 2)\"", "the full bulletin (Dbk.cfg line 2)"),
            ("A \\(dqFile error \\fIN\\fP\\(dq", 'A "File error N"'),
            (".PP", None),
        ]
        for source, printed in cases:
            with self.subTest(source):
                self.assertEqual(line_text(source), printed)


@unittest.skipUnless(DOOR, "needs the built door")
class ManPageAgainstHelp(unittest.TestCase):
    def test_every_option_has_its_entry(self):
        # --help lists an option as two spaces, its tag, then a gap of two or
        # more spaces before the explanation (or nothing after it).
        tags = re.findall(r"^  ([-/]\S.*?)(?:  |$)", help_text(), re.MULTILINE)
        self.assertEqual(split_tags(read_man_page()[1]["OPTIONS"]), split_tags(tags))

    def test_every_exit_code_has_its_entry(self):
        # "Exit codes: 0 normal end; 1 ...;\n3 ...": each code opens a clause.
        codes = re.findall(r"[:;]\s+(\d+) ", help_text().partition("Exit codes")[2])
        self.assertEqual(read_man_page()[1]["EXIT STATUS"], sorted(set(codes), key=int) + ["other"])

    def test_the_version_is_the_programs(self):
        # The program takes its version from CMake's project(); the page's
        # title line names the same.
        version = subprocess.run([DOOR, "--version"], capture_output=True, timeout=10).stdout
        with open(MAN_PAGE, encoding="utf-8") as page:
            title = page.readline()
        self.assertEqual(shlex.split(title)[4] + "\n", version.decode())


if __name__ == "__main__":
    unittest.main()
