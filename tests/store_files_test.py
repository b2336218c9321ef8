"""The built door on installations whose index and listing files were made by
hand or by other programs: a change touches only the listing the caller chose,
an index it cannot read is never rewritten, and every reader names an entry's
listing files alike."""
import os
import subprocess
import sys
import tempfile
import unittest

from door_harness import DOOR, InstallationFiles, edited, test_id, without_ids  # noqa: F401

WELCOME = b"\x1b[2JHA\r\n\r\nWelcome to Dialbook!\r\nPress  <ENTER>  To Continue...\r\n"
MENU = b"\x1b[2JMA\r\n      Please Enter Your Selection: \x1b[2J"
GOODBYE = b"\x1b[2JHA\r\nPlease Wait while Test BBS Reloads.\r\nPress  <ENTER>  To Continue...\r\n"
# Add of a board called "New" with every other item left empty, then the menu's Q.
ADD_NEW = b" aNew\r\r\r\r\r\r\r\rnnnnn\r\rYQ\r"
NO_ENTRIES = (b"      \x1b[1;31;40mYou Have No Entries In The BBS List!\x1b[1;30;40m\r\n"
              b"      \x1b[1;31;40mPress Any Key To Continue\x1b[1;33;40m\r\n")
NO_ENTRIES_DELETE = (b"      \x1b[1;31;40mYou Have No Entries In The BBS List!\x1b[1;30;40m\r\n"
                     b"      \x1b[1;31;40mPress Return To Continue\x1b[1;33;40m\r\n")


def line(screens):
    """The door's screens as a remote caller gets them: every clear screen
    followed by a cursor home."""
    return screens.replace(b"\x1b[2J", b"\x1b[2J\x1b[H")


def refusal(why):
    return b"      \x1b[1;31;40m" + why + b" Press Any Key To Continue\x1b[1;33;40m\r\n"


UNREADABLE = refusal(b"The list needs the sysop; nothing was changed.")
TAKEN = refusal(b"Your record number is taken; ask the sysop.")


def fourteen(name):
    """A listing's 14 lines: the board name, then S, 111, 222-3333, H, L, M,
    five N flags, A and B."""
    return name + b"\r\nS\r\n111\r\n222-3333\r\nH\r\nL\r\nM\r\n" + b"N\r\n" * 5 + b"A\r\nB\r\n"


def listing(name):
    """A listing file as the door writes one: the 14 lines and an id."""
    return fourteen(name) + b"\x1aId: " + test_id(name) + b"\r\n"


class Installation(InstallationFiles):
    """The installation of the reports: Ann Lee, record 57, on COM1:."""

    def __init__(self, index):
        self.dir = tempfile.TemporaryDirectory(prefix="dialbook-")
        self.path = self.dir.name
        self.write("Dbk.cfg", b"board\r\nfull.bul\r\nshort.bul\r\nTest BBS\r\nx\r\n")
        os.mkdir(os.path.join(self.path, "board"))
        lines = [str(n).encode() for n in range(1, 53)]
        lines[0], lines[9], lines[19], lines[25] = b"COM1:", b"Ann Lee", b"GR", b"57"
        self.write("board/DOOR.SYS", b"".join(line + b"\r\n" for line in lines))
        for name, text in (("Header.Ans", b"HA"), ("Menu.ans", b"MA"), ("Enter.ans", b"EN"),
                           ("Enter1.ans", b"E1"), ("Header.asc", b"HT"), ("Menu.asc", b"MT"),
                           ("Cfig.ans", b"CF")):
            self.write(name, text + b"\r\n")
        self.write("Users.Idx", index)


    def exists(self, name):
        return os.path.exists(os.path.join(self.path, name))

    def listings(self):
        return sorted(name for name in os.listdir(self.path) if name.upper().endswith(".BBS"))

    def run(self, keys, *args):
        return subprocess.run([DOOR, *args], input=keys, cwd=self.path, capture_output=True,
                              timeout=30)

    def check(self):
        """--check's exit code and its problems (its notes left out)."""
        result = subprocess.run([DOOR, "--check"], cwd=self.path, capture_output=True, timeout=30)
        lines = result.stdout.decode().splitlines(keepends=True)
        return result.returncode, "".join(line for line in lines if not line.startswith("note: "))


class StoreTest(unittest.TestCase):
    def install(self, index):
        install = Installation(index)
        self.addCleanup(install.dir.cleanup)
        return install

    def visit(self, install, keys, code, stdout=None, stderr=None):
        result = install.run(keys)
        transcript = f"exit {result.returncode}\nstdout {result.stdout!r}\nstderr {result.stderr!r}"
        self.assertEqual(result.returncode, code, transcript)
        if stdout is not None:
            self.assertEqual(result.stdout, line(stdout), transcript)
        if stderr is not None:
            self.assertEqual(result.stderr, stderr, transcript)
        return result


class EditPastPageOne(StoreTest):
    def make(self):
        install = self.install(b"Ann Lee\r\n57\r\n41\r\n~~~~\r\n")
        install.write("U57-1.BBS", listing(b""))
        for n in range(2, 42):
            install.write(f"U57-{n}.BBS", listing(b"B%d" % n))
        return install

    def test_a_number_past_page_one_opens_and_saves_that_listing(self):
        install = self.make()
        result = self.visit(install, b" e41\r1NEW\rqQ\r", 0)
        after = result.stdout[result.stdout.index(b"(0 quits/Enter Next Page): 41") + 29:]
        self.assertTrue(after.startswith(line(b"\x1b[2JE1\r\n\x1b[2;14H\x1b[1;32;40mB41\x1b[3;18H")),
                        after[:80])
        self.assertEqual(edited(install.read("U57-41.BBS")), fourteen(b"NEW"))
        self.assertEqual(install.read("U57-1.BBS"), listing(b""))
        self.assertEqual(install.read("U57-40.BBS"), listing(b"B40"))

    def test_a_missing_counted_listing_is_not_created(self):
        install = self.make()
        os.remove(os.path.join(install.path, "U57-1.BBS"))
        # The save stands; the bulletins then meet the missing counted file.
        result = self.visit(install, b" e41\r1NEW\rqQ\r", 2)
        self.assertIn(b"File error 2 (No such file or directory): U57-1.BBS", result.stderr)
        self.assertFalse(install.exists("U57-1.BBS"))
        self.assertEqual(edited(install.read("U57-41.BBS")), fourteen(b"NEW"))


class EntriesAsTheyStand(StoreTest):
    def test_other_entries_are_copied_byte_for_byte(self):
        install = self.install(b"Zed\r\n3\r\n 1\r\n~~~~\r\n")
        install.write("U3-1.BBS", listing(b"Zed's"))
        self.visit(install, ADD_NEW, 0)
        self.assertEqual(install.read("Users.Idx"),
                         b"Zed\r\n3\r\n 1\r\nAnn Lee\r\n57\r\n1\r\n~~~~\r\n")

    def test_an_uncounted_case_variant_is_rewritten_in_place(self):
        fresh = self.install(b"~~~~\r\n")
        self.visit(fresh, ADD_NEW, 0)
        install = self.install(b"~~~~\r\n")
        install.write("u57-1.bbs", listing(b"Restored"))
        self.visit(install, ADD_NEW, 0)
        self.assertEqual(install.listings(), ["u57-1.bbs"])
        self.assertEqual(without_ids({"u57-1.bbs": install.read("u57-1.bbs")}),
                         without_ids({"u57-1.bbs": fresh.read("U57-1.BBS")}))
        self.assertEqual(install.read("Users.Idx"), b"Ann Lee\r\n57\r\n1\r\n~~~~\r\n")


class OneRecordNumberTwice(StoreTest):
    """The board renamed its user: an old entry holds the caller's record."""

    def make(self, index=b"Ann\r\n57\r\n1\r\n~~~~\r\n"):
        install = self.install(index)
        install.write("U57-1.BBS", listing(b"Ann's"))
        return install

    def test_add_is_refused_before_the_form(self):
        install = self.make()
        self.visit(install, b" a Q\r", 0, WELCOME + MENU + TAKEN + MENU + GOODBYE, b"")
        self.assertEqual(install.read("Users.Idx"), b"Ann\r\n57\r\n1\r\n~~~~\r\n")
        self.assertEqual(install.read("U57-1.BBS"), listing(b"Ann's"))
        self.assertEqual(install.listings(), ["U57-1.BBS"])

    def test_delete_never_moves_another_entrys_listing(self):
        install = self.make(b"Ann Lee\r\n57\r\n2\r\nAnn\r\n57\r\n1\r\n~~~~\r\n")
        install.write("U57-2.BBS", listing(b"Lee's"))
        self.visit(install, b" d1\r Q\r", 0,
                   WELCOME + MENU + b"\x1b[1;33;40m\r\n 1. Ann's\r\n 2. Lee's\r\n \r\n"
                   b"Enter Number of BBS to Delete (0 quits):  1\r\n" + TAKEN + MENU + GOODBYE)
        self.assertEqual(install.read("Users.Idx"),
                         b"Ann Lee\r\n57\r\n2\r\nAnn\r\n57\r\n1\r\n~~~~\r\n")
        self.assertEqual(install.read("U57-1.BBS"), listing(b"Ann's"))
        self.assertEqual(install.read("U57-2.BBS"), listing(b"Lee's"))

    def test_check_names_both_entries(self):
        install = self.make(b"Ann\r\n57\r\n1\r\nBob\r\n8\r\n1\r\nAnn Lee\r\n57\r\n1\r\n~~~~\r\n")
        install.write("U8-1.BBS", listing(b"Bob's"))
        self.assertEqual(install.check(), (1, (
            'Users.Idx line 7: the entry for "Ann Lee" has record number 57, as the entry for'
            ' "Ann" at line 1 has: they count the same listing files\n'
            "1 problem found.\n")))


class LineFeedIndex(StoreTest):
    def test_another_callers_add_keeps_every_entry(self):
        install = self.install(b"Ann Lee\n57\n1\nBob\n58\n1\n~~~~\n")
        install.write("U57-1.BBS", listing(b"Ann's"))
        install.write("U58-1.BBS", listing(b"Bob's"))
        lines = install.read("board/DOOR.SYS").split(b"\r\n")
        lines[9], lines[25] = b"Cy", b"99"
        install.write("board/DOOR.SYS", b"\r\n".join(lines))
        self.visit(install, ADD_NEW, 0)
        self.assertEqual(install.read("Users.Idx"),
                         b"Ann Lee\r\n57\r\n1\r\nBob\r\n58\r\n1\r\nCy\r\n99\r\n1\r\n~~~~\r\n")
        self.assertIn(b"Ann's", install.read("short.bul"))
        self.assertIn(b"Bob's", install.read("short.bul"))
        self.assertEqual(install.check(), (0, "All is well.\n"))

    def test_the_callers_own_add_writes_a_new_listing(self):
        install = self.install(b"Ann Lee\n57\n1\n~~~~\n")
        install.write("U57-1.BBS", listing(b"Ann's"))
        self.visit(install, ADD_NEW, 0)
        self.assertEqual(install.read("Users.Idx"), b"Ann Lee\r\n57\r\n2\r\n~~~~\r\n")
        self.assertEqual(install.read("U57-1.BBS"), listing(b"Ann's"))
        self.assertTrue(install.read("U57-2.BBS").startswith(b"New\r\n"))


class UnreadableIndex(StoreTest):
    """An index the door cannot read: every change refused, nothing written,
    browsing goes on."""

    CASES = [
        (b"Ann Lee\r\n57\r\n", 'Users.Idx line 1: the entry for "Ann Lee" is cut short',
         'Users.Idx line 1: the entry for "Ann Lee" is cut short'),
        (b"Bob\r\n8\r\n1\r\nAnn Lee", 'Users.Idx line 4: the entry for "Ann Lee" is cut short',
         'Users.Idx line 4: the entry for "Ann Lee" is cut short'),
        (b"Ann Lee\r\n5x\r\n1\r\n~~~~\r\n", 'Users.Idx line 2: "5x" is not a record number',
         'Users.Idx line 2: "5x" is not a record number from 0 to 32767 in plain decimal'),
        (b"Ann Lee\r\n57\r\nmany\r\n~~~~\r\n", 'Users.Idx line 3: "many" is not a listing count',
         'Users.Idx line 3: "many" is not a listing count of 1 or more'),
        # A record number no board gives is said as such, never as a file error.
        (b"Ann Lee\r\n40000\r\n1\r\n~~~~\r\n",
         'Users.Idx line 2: the record number 40000 is out of range (-32768 to 32767)',
         'Users.Idx line 2: the record number 40000 is out of range: a board gives 0 to 32767'),
    ]

    def test_every_change_is_refused_and_view_goes_on(self):
        for index, reason, check in self.CASES:
            with self.subTest(index=index):
                install = self.install(index)
                install.write("U57-1.BBS", listing(b"Ann's"))
                install.write("U8-1.BBS", listing(b"Bob's"))
                report = (reason + "; nothing is changed until the sysop mends it\n").encode()
                self.visit(install, b" a e d v0\rQ\r", 0,
                           WELCOME + MENU + UNREADABLE + MENU + UNREADABLE + MENU + UNREADABLE
                           + MENU + b"\x1b[2J\x1b[1;33;40m" + VIEW_OF[index]
                           + b"\x1b[22;1HEnter Number of BBS to View (0 quits): 0" + MENU
                           + GOODBYE, report * 3)
                self.assertEqual(install.read("Users.Idx"), index)
                self.assertEqual(install.listings(), ["U57-1.BBS", "U8-1.BBS"])
                self.assertFalse(install.exists("full.bul") or install.exists("Temp.Idx"))
                code, lines = install.check()
                self.assertEqual(code, 1)
                self.assertIn(check + "\n", lines)


VIEW_OF = {
    b"Ann Lee\r\n57\r\n": b"",
    b"Bob\r\n8\r\n1\r\nAnn Lee": b"\x1b[1;1H 1. Bob's\r\n",
    b"Ann Lee\r\n5x\r\n1\r\n~~~~\r\n": b"",
    b"Ann Lee\r\n57\r\nmany\r\n~~~~\r\n": b"",
    b"Ann Lee\r\n40000\r\n1\r\n~~~~\r\n": b"",
}


class CountBelowOne(StoreTest):
    def test_holds_no_listings_for_any_reader(self):
        for count in (b"-2", b"-32768", b"-1", b"0"):
            with self.subTest(count=count):
                index = b"Ann Lee\r\n57\r\n" + count + b"\r\n~~~~\r\n"
                install = self.install(index)
                install.write("U57-1.BBS", listing(b"Ann's"))
                self.visit(install, b" exd\rv0\rQ\r", 0,
                           WELCOME + MENU + NO_ENTRIES + MENU + NO_ENTRIES_DELETE + MENU
                           + b"\x1b[2J\x1b[1;33;40m"
                           + b"\x1b[22;1HEnter Number of BBS to View (0 quits): 0" + MENU
                           + GOODBYE, b"")
                self.assertEqual(install.read("Users.Idx"), index)

    def test_add_writes_listing_one(self):
        install = self.install(b"Zed\r\n3\r\n1\r\nAnn Lee\r\n57\r\n-2\r\n~~~~\r\n")
        install.write("U3-1.BBS", listing(b"Zed's"))
        self.visit(install, ADD_NEW, 0)
        self.assertEqual(install.read("Users.Idx"),
                         b"Zed\r\n3\r\n1\r\nAnn Lee\r\n57\r\n1\r\n~~~~\r\n")
        self.assertEqual(install.listings(), ["U3-1.BBS", "U57-1.BBS"])
        self.assertTrue(install.read("U57-1.BBS").startswith(b"New\r\n"))


class RecordSpelledAnotherWay(StoreTest):
    """One rule for the file names of an entry's listings: the record's
    number in plain decimal."""

    def test_every_operation_names_the_same_files(self):
        for record in (b"057", b" 57", b"57 ", b"+57"):
            with self.subTest(record=record):
                install = self.install(b"Ann Lee\r\n" + record + b"\r\n1\r\n~~~~\r\n")
                install.write("U57-1.BBS", listing(b"Ann's"))
                install.write(f"U{record.decode()}-1.BBS", listing(b"Old"))
                pick = b"\x1b[2J\x1b[1;33;40m\x1b[1;1H 1. Ann's\r\n"
                self.visit(install, b" v0\rQ\r", 0,
                           WELCOME + MENU + pick
                           + b"\x1b[22;1HEnter Number of BBS to View (0 quits): 0" + MENU
                           + GOODBYE, b"")
                self.visit(install, ADD_NEW, 0, stderr=b"")
                self.assertEqual(install.read("Users.Idx"),
                                 b"Ann Lee\r\n" + record + b"\r\n2\r\n~~~~\r\n")
                self.assertTrue(install.read("U57-2.BBS").startswith(b"New\r\n"))
                bulletin = install.read("short.bul")
                self.assertIn(b"^5Ann's", bulletin)
                self.assertNotIn(b"Old", bulletin)
                self.visit(install, b" e1\r1Mine\rqQ\r", 0, stderr=b"")
                self.assertTrue(install.read("U57-1.BBS").startswith(b"Mine\r\n"))
                self.visit(install, b" d2\rQ\r", 0, stderr=b"")
                self.assertEqual(install.read("Users.Idx"),
                                 b"Ann Lee\r\n" + record + b"\r\n1\r\n~~~~\r\n")
                self.assertEqual(install.read(f"U{record.decode()}-1.BBS"), listing(b"Old"))
                self.assertFalse(install.exists("U57-2.BBS"))
                code, lines = install.check()
                self.assertEqual(code, 1)
                self.assertIn(f"U{record.decode()}-1.BBS: no entry of the index counts it\n",
                              lines)


if __name__ == "__main__":
    unittest.main()
