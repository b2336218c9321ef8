"""The sysop's commands (--list, --export, --remove, --import) run as the built program on a real
installation in a temporary directory: what they print, byte for byte, and
every file of the installation afterwards.

Run: sysop_tools_test.py [path of the built dialbook]"""
import datetime
import fcntl
import json
import os
import resource
import select
import subprocess
import sys
import tempfile
import time
import unittest

from door_harness import DOOR, InstallationFiles, fourteen, test_id  # noqa: F401
DEADLINE = 20  # seconds for anything the door does at once, on a busy machine


def listing(name, sysop="Sys", area="212", phone="555-1234", hours="24 hours",
            location="New York", modem="V.34", flags="YNYNY", one="About", two="More",
            with_id=True):
    """A listing file as the door writes it: the 14 lines, then (unless
    `with_id` is false) an id made from the board's name."""
    fields = [name, sysop, area, phone, hours, location, modem, *flags, one, two]
    data = "".join(field + "\r\n" for field in fields).encode("latin-1")  # bytes as written
    return data + b"\x1aId: " + test_id(data.split(b"\r\n")[0]) + b"\r\n" if with_id else data


def today():
    """The day in UTC, as the door writes it."""
    return str(datetime.datetime.now(datetime.timezone.utc).date()).encode()


def index(*entries):
    return b"".join(f"{name}\r\n{record}\r\n{count}\r\n".encode("latin-1")
                    for name, record, count in entries) + b"~~~~\r\n"


# A whole journal record (length 3, then a checksum that is not the
# record's, type 1, "ADD"): damage, never a torn tail.
DAMAGED_JOURNAL = b"\x03\x00\x00\x00" b"\x00\x00\x00\x00" b"\x01ADD"


class Installation(InstallationFiles):
    """A directory as set-up mode and a few callers would leave it: Dbk.cfg,
    the two headers, Users.Idx and the listing files it counts."""

    def __init__(self):
        self.dir = tempfile.TemporaryDirectory(prefix="dialbook-tools-")
        self.path = self.dir.name
        self.write("Dbk.cfg", b".\r\nFull.txt\r\nShort.txt\r\nTest BBS\r\nspare\r\n0\r\n")
        self.write("Header.ans", b"\x1b[1;33m[header]\r\n")
        self.write("Header.asc", b"[header]\r\n")
        self.write("Users.Idx", b"")


    def files(self):
        """Every file's name and bytes, the outputs' derived cache aside."""
        return {name: self.read(name) for name in sorted(os.listdir(self.path))
                if name != "Dialbook.cache"}

    def run(self, *args, stdin=None):
        return subprocess.run([DOOR, *args, "--home", self.path], input=stdin,
                              capture_output=True, timeout=DEADLINE)

    def listings(self):
        """Ann (record 57) with two listings, Bob (record 12) with one."""
        self.write("Users.Idx", index(("Ann Smith", "57", 2), ("Bob", "12", 1)))
        self.write("U57-1.BBS", listing("The Den", one="A \"quoted\" <b> & \\ line"))
        self.write("U57-2.BBS", listing("Night Owl", area="313", phone="555-9876",
                                        location="Detroit", flags="NNNNN"))
        self.write("U12-1.BBS", listing("Caf\x82 BBS", sysop="Bob", location="Paris",
                                        flags="YYYYY"))


def listed(name):
    """The id --list shows first for the board of that name (its file's)."""
    return test_id(name.encode("latin-1")) + b"\t"


# What the listings' ids are in the JSON documents.
def json_id(name):
    return b'"' + test_id(name.encode("latin-1")) + b'"'


LIST = (listed("The Den") + b"57-1\tAnn Smith\tThe Den\t(212) 555-1234\tNew York\n"
        + listed("Night Owl") + b"57-2\tAnn Smith\tNight Owl\t(313) 555-9876\tDetroit\n"
        + listed("Caf\x82 BBS") + b"12-1\tBob\tCaf\xc3\xa9 BBS\t(212) 555-1234\tParis\n")

POSITION_NOTE = (b"dialbook: note: RECORD-N names a listing by its place, which moves when an "
                 b"earlier listing of its owner is removed; the ids --list shows first never "
                 b"change\n")

NO_ADDRESSES = (b',"telnet":"","ssh":"","web":"","software":"","created":"","updated":""')

JSON = (b'{"version":2,"board":"Test BBS",\n"listings":[\n'
        b'{"id":' + json_id("The Den") + b',"ownerName":"Ann Smith","ownerRecord":57,"number":1,'
        b'"boardName":"The Den","sysopName":"Sys","areaCode":"212","phoneNumber":"555-1234",'
        b'"hours":"24 hours","location":"New York","modemInfo":"V.34","hasDoors":true,'
        b'"hasFiles":false,"hasCdRom":true,"hasFidoNet":false,"isFree":true,'
        b'"description1":"A \\"quoted\\" <b> & \\\\ line","description2":"More"' + NO_ADDRESSES
        + b'},\n'
        b'{"id":' + json_id("Night Owl") + b',"ownerName":"Ann Smith","ownerRecord":57,"number":2,'
        b'"boardName":"Night Owl","sysopName":"Sys","areaCode":"313","phoneNumber":"555-9876",'
        b'"hours":"24 hours","location":"Detroit","modemInfo":"V.34","hasDoors":false,'
        b'"hasFiles":false,"hasCdRom":false,"hasFidoNet":false,"isFree":false,'
        b'"description1":"About","description2":"More"' + NO_ADDRESSES + b'},\n'
        b'{"id":' + json_id("Caf\x82 BBS") + b',"ownerName":"Bob","ownerRecord":12,"number":1,'
        b'"boardName":"Caf\xc3\xa9 BBS","sysopName":"Bob","areaCode":"212",'
        b'"phoneNumber":"555-1234","hours":"24 hours","location":"Paris","modemInfo":"V.34",'
        b'"hasDoors":true,"hasFiles":true,"hasCdRom":true,"hasFidoNet":true,"isFree":true,'
        b'"description1":"About","description2":"More"' + NO_ADDRESSES + b'}\n'
        b']}\n')


class ToolTest(unittest.TestCase):
    def setUp(self):
        self.install = Installation()
        self.addCleanup(self.install.dir.cleanup)

    def check(self, result, code, stdout, stderr=b""):
        transcript = f"exit {result.returncode}\nstdout {result.stdout!r}\nstderr {result.stderr!r}"
        self.assertEqual(result.returncode, code, transcript)
        self.assertEqual(result.stdout, stdout, transcript)
        self.assertEqual(result.stderr, stderr, transcript)

    def assert_unchanged(self, before):
        """Every file as it was; the lock file, empty, is the only new one."""
        after = self.install.files()
        self.assertEqual(after.pop("Dialbook.lck", b""), b"")
        self.assertEqual(after, before)


class Reading(ToolTest):
    def test_list_prints_every_listing_in_index_order_and_changes_nothing(self):
        self.install.listings()
        before = self.install.files()
        self.check(self.install.run("--list"), 0, LIST)
        self.assert_unchanged(before)

    def test_match_lists_the_listings_holding_every_word_and_flag(self):
        self.install.listings()
        lines = LIST.splitlines(keepends=True)
        entries = JSON.split(b"},\n")
        for words, shown in [("+doors", [0, 2]), ("NEW +DOORS", [0]), ("-cdrom", [1]),
                             ("caf\x82 +fido", [2]), ("555 sys", [0, 1]),
                             ("nowhere", [])]:
            with self.subTest(words=words):
                self.check(self.install.run("--list", "--match", words.encode("latin-1")), 0,
                           b"".join(lines[n] for n in shown))
        self.check(self.install.run("--list", "--json", "--match", "-cdrom"), 0,
                   b'{"version":2,"board":"Test BBS",\n"listings":[\n'
                   + entries[1][entries[1].index(b"{"):]
                   + b"}\n]}\n")
        self.check(self.install.run("--export", "json", "--match", "x"), 64, b"",
                   b"dialbook: --match goes with --list (try --help)\n")

    def test_an_empty_directory_lists_nothing(self):
        self.check(self.install.run("--list"), 0, b"")
        self.check(self.install.run("--export", "json"), 0,
                   b'{"version":2,"board":"Test BBS",\n"listings":[]}\n')

    def test_a_hand_edited_field_never_reaches_the_terminal_as_a_control(self):
        self.install.write("Users.Idx", index(("Ann\tSmith", "57", 1)))
        self.install.write("U57-1.BBS", listing("\x1b[2JBoard", location="Tab\there"))
        self.check(self.install.run("--list"), 0,
                   listed("\x1b[2JBoard")
                   + "57-1\tAnn\u25cbSmith\t\u2190[2JBoard\t(212) 555-1234\tTab\u25cbhere\n"
                   .encode())

    def test_json_export_is_the_json_output_byte_for_byte(self):
        self.install.listings()
        self.install.write("Dialbook.ini", b"[exports]\njson = out.json\ntext_full = plain.txt\n")
        before = self.install.files()
        self.check(self.install.run("--export", "json"), 0, JSON)
        self.check(self.install.run("--list", "--json"), 0, JSON)
        self.assert_unchanged(before)
        self.assertEqual(self.install.run("--rebuild").returncode, 0)
        self.assertEqual(self.install.read("out.json"), JSON)

    def test_text_export_is_the_plain_full_output_byte_for_byte(self):
        self.install.listings()
        for encoding, ini in [("cp437", b""), ("utf-8", b"text_encoding = utf-8\n")]:
            with self.subTest(encoding):
                self.install.write("Dialbook.ini", b"[exports]\ntext_full = plain.txt\n" + ini)
                self.assertEqual(self.install.run("--rebuild").returncode, 0)
                text = self.install.read("plain.txt")
                self.assertTrue(text.startswith(b"[header]\r\n"), text)
                self.assertIn("Caf\u00e9 BBS".encode(encoding), text)
                self.check(self.install.run("--export", "text"), 0, text)


class NetworkDump(ToolTest):
    def test_net_dump_sorts_by_origin_then_id_whatever_the_ids_length(self):
        """Ids as hand edits leave them: longer than the door's, sharing
        their first bytes, shorter, and one id in two files (the later shown),
        beside another board's listings, which carry their versions."""
        install = self.install
        os.mkdir(os.path.join(install.path, "area"))
        install.write("Dialbook.ini", b"[network]\naddress = 21:1/901\narea = FSX_DIALBOOK\n"
                      b"area_path = area\n")
        install.write("Users.Idx", index(("Ann", "57", 3), ("@21:1/100", "30000", 2),
                                         ("Bob", "12", 4)))
        def with_id(name, id_line, extra=b""):
            return listing(name, with_id=False) + b"\x1aId: " + id_line + b"\r\n" + extra
        install.write("U57-1.BBS", with_id("Long Two", b"K7Q2M9XAZZ"))
        install.write("U57-2.BBS", with_id("Short", b"K7Q"))
        install.write("U57-3.BBS", with_id("Twice First", b"M0000000"))
        install.write("U30000-1.BBS", with_id("Far B", b"B0000000", b"Version: 7\r\n"))
        install.write("U30000-2.BBS", with_id("Far A", b"A0000000", b"Version: 3\r\n"))
        install.write("U12-1.BBS", with_id("Long One", b"K7Q2M9XAB"))
        install.write("U12-2.BBS", with_id("Eight", b"K7Q2M9XA"))
        install.write("U12-3.BBS", with_id("Twice Last", b"M0000000"))
        install.write("U12-4.BBS", with_id("High", b"\xe9t\xe9"))
        fields = (b"\tSysop: Sys\tAreaCode: 212\tPhone: 555-1234\tHours: 24 hours"
                  b"\tLocation: New York\tModem: V.34\tDoors: Y\tFiles: N\tCdRom: Y\tFidoNet: N"
                  b"\tFree: Y\tDesc1: About\tDesc2: More\n")

        def line(origin, id_text, version, name):
            return origin + b" " + id_text + b" " + version + b"\tBoard: " + name + fields
        self.check(install.run("--net-dump"), 0,
                   line(b"21:1/100", b"A0000000", b"3", b"Far A") +
                   line(b"21:1/100", b"B0000000", b"7", b"Far B") +
                   line(b"21:1/901", b"K7Q", b"0", b"Short") +
                   line(b"21:1/901", b"K7Q2M9XA", b"0", b"Eight") +
                   line(b"21:1/901", b"K7Q2M9XAB", b"0", b"Long One") +
                   line(b"21:1/901", b"K7Q2M9XAZZ", b"0", b"Long Two") +
                   line(b"21:1/901", b"M0000000", b"0", b"Twice Last") +
                   line(b"21:1/901", b"\xe9t\xe9", b"0", b"High"))


class UnderTheLock(ToolTest):
    def test_a_command_waits_for_another_nodes_change_and_says_so(self):
        self.install.listings()
        with open(os.path.join(self.install.path, "Dialbook.lck"), "wb") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            door = subprocess.Popen([DOOR, "--list", "--home", self.install.path],
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            self.addCleanup(lambda: door.poll() is None and door.kill())
            said = b""
            deadline = time.monotonic() + DEADLINE
            wait = b"Another node is changing the list. Please wait...\n"
            while wait not in said and time.monotonic() < deadline:
                ready, _, _ = select.select([door.stderr], [], [], 0.5)
                if ready:
                    said += os.read(door.stderr.fileno(), 4096)
            self.assertEqual(said, wait)
            self.assertIsNone(door.poll())
        stdout, stderr = door.communicate(timeout=DEADLINE)
        self.assertEqual((door.returncode, stdout, stderr), (0, LIST, b""))

    def test_what_a_killed_change_left_is_cleared_first(self):
        self.install.listings()
        self.install.write("Temp.Idx", b"half an index\r\n")
        before = self.install.files()
        del before["Temp.Idx"]
        self.check(self.install.run("--list"), 0, LIST)
        self.assert_unchanged(before)

    def test_a_damaged_journal_never_stops_a_command_that_only_reads(self):
        # The backup is wanted most when the sysop has to mend the list.
        self.install.listings()
        self.install.write("Dialbook.jnl", DAMAGED_JOURNAL)
        before = self.install.files()
        line = (b"dialbook: the list cannot be changed until this is mended: Dialbook.jnl: "
                b"record 1 (at byte 0) is damaged, so the change it records cannot be finished "
                b"safely; check Users.Idx and the listing files, then remove Dialbook.jnl\n")
        self.check(self.install.run("--list"), 0, LIST, line)
        self.check(self.install.run("--list", "--json"), 0, JSON, line)
        self.check(self.install.run("--export", "json"), 0, JSON, line)
        self.check(self.install.run("--remove", "57-1"), 1, b"", line)
        self.assert_unchanged(before)

    def test_failures_are_one_line_and_their_exit_code(self):
        rows = [
            ("a counted listing file that is missing", lambda i: i.write(
                "Users.Idx", index(("Ann Smith", "57", 1))), ["--list"], 2,
             b"File error 2 (No such file or directory): U57-1.BBS\n"),
            ("no Dbk.cfg", lambda i: os.unlink(os.path.join(i.path, "Dbk.cfg")),
             ["--export", "json"], 2, b"File error 2 (No such file or directory): Dbk.cfg\n"),
            ("a journal the door did not write", lambda i: i.write("Dialbook.jnl", DAMAGED_JOURNAL),
             ["--remove", "57-1"], 1,
             b"dialbook: the list cannot be changed until this is mended: Dialbook.jnl: "),
        ]
        for name, damage, args, code, stderr in rows:
            with self.subTest(name):
                self.install = Installation()
                self.addCleanup(self.install.dir.cleanup)
                damage(self.install)
                result = self.install.run(*args)
                self.assertEqual((result.returncode, result.stdout), (code, b""), result)
                self.assertTrue(result.stderr.startswith(stderr), result.stderr)
                self.assertEqual(result.stderr.count(b"\n"), 1, result.stderr)
        result = subprocess.run([DOOR, "--list", "--home", "/nonexistent/dialbook"],
                                capture_output=True, timeout=DEADLINE)
        self.check(result, 2, b"", b"File error 2 (No such file or directory): "
                                   b"/nonexistent/dialbook\n")


class Limits(ToolTest):
    def run_limited(self, limit, *args, stdin=None, stdout=subprocess.PIPE):
        def limited():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        return subprocess.run([DOOR, *args, "--home", self.install.path], input=stdin,
                              stdout=stdout, stderr=subprocess.PIPE, timeout=DEADLINE,
                              preexec_fn=limited)

    def test_past_the_file_size_limit_a_command_ends_27_naming_the_file(self):
        # Today --import and --export died of SIGXFSZ: exit 153, not a word.
        self.install.listings()
        before = self.install.files()
        with tempfile.TemporaryFile() as out:
            result = self.run_limited(100, "--export", "json", stdout=out)
        self.assertEqual((result.returncode, result.stderr),
                         (27, b"File error 27 (File too large): standard output\n"))
        with tempfile.TemporaryFile() as out:
            result = self.run_limited(100, "--list", stdout=out)
        self.assertEqual((result.returncode, result.stderr),
                         (27, b"File error 27 (File too large): standard output\n"))
        result = self.run_limited(100, "--import", "-", stdin=document(
            import_listing(description1="x" * 47, description2="y" * 47)))
        self.assertEqual((result.returncode, result.stdout), (27, b""))
        self.assertRegex(result.stderr, rb"^File error 27 \(File too large\): U57-3\.BBS[^\n]*\n$")
        # The next command undoes the import cut short, and rebuilds the bulletins.
        self.check(self.install.run("--list"), 0, LIST)
        after = self.install.files()
        for rebuilt in ["Full.txt", "Short.txt"]:
            del after[rebuilt]
        self.assertEqual(after.pop("Dialbook.lck"), b"")
        self.assertEqual(after, before)

    def test_a_killed_export_leaves_nothing_in_tmpdir(self):
        entries = [("Ann Smith", "57", 300)]
        self.install.write("Users.Idx", index(*entries))
        for n in range(1, 301):
            self.install.write(f"U57-{n}.BBS", listing(f"Board {n}", one="x" * 47))
        scratch = tempfile.TemporaryDirectory(prefix="dialbook-tmpdir-")
        self.addCleanup(scratch.cleanup)
        # Nobody reads the pipe: the export stops in the middle, and is killed there.
        door = subprocess.Popen([DOOR, "--export", "json", "--home", self.install.path],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                env=dict(os.environ, TMPDIR=scratch.name))
        self.addCleanup(lambda: door.poll() is None and door.kill())
        said = b""
        deadline = time.monotonic() + DEADLINE
        while time.monotonic() < deadline and b"Board 2" not in said:
            said += os.read(door.stdout.fileno(), 1)
        time.sleep(0.2)
        door.kill()
        door.wait(timeout=DEADLINE)
        door.stdout.close()
        door.stderr.close()
        self.assertEqual(os.listdir(scratch.name), [])


def import_listing(**change):
    """One listing of --import's file, as --export writes it."""
    item = {"id": "57-1", "ownerName": "Ann Smith", "ownerRecord": 57, "number": 1,
            "boardName": "The Lair", "sysopName": "Sys", "areaCode": "212",
            "phoneNumber": "555-1234", "hours": "24 hours", "location": "New York",
            "modemInfo": "V.34", "hasDoors": True, "hasFiles": False, "hasCdRom": True,
            "hasFidoNet": False, "isFree": True, "description1": "About", "description2": "More"}
    item.update(change)
    return item


def document(*listings):
    return json.dumps({"board": "Elsewhere", "listings": list(listings)}).encode()


class Changing(ToolTest):
    def test_remove_takes_listings_out_as_delete_would_all_in_one_change(self):
        self.install.listings()
        self.install.write("U57-3.BBS", listing("Third"))
        self.install.write("Users.Idx", index(("Ann Smith", "57", 3), ("Bob", "12", 1)))
        self.check(self.install.run("--remove", "57-1", "12-1", "57-1"), 0,
                   b"removed 57-1 The Den\nremoved 12-1 Caf\xc3\xa9 BBS\n", POSITION_NOTE)
        files = self.install.files()
        self.assertEqual(files["Users.Idx"], index(("Ann Smith", "57", 2)))
        self.assertEqual(files["U57-1.BBS"], listing("Night Owl", area="313", phone="555-9876",
                                                     location="Detroit", flags="NNNNN"))
        self.assertEqual(files["U57-2.BBS"], listing("Third"))
        self.assertEqual(sorted(name for name in files if name.endswith(".BBS")),
                         ["U57-1.BBS", "U57-2.BBS"])
        self.assertNotIn("Dialbook.jnl", files)
        self.assertNotIn(b"The Den", files["Full.txt"])
        self.assertIn(b"Third", files["Short.txt"])
        self.check(self.install.run("--list"), 0,
                   listed("Night Owl") + b"57-1\tAnn Smith\tNight Owl\t(313) 555-9876\tDetroit\n"
                   + listed("Third") + b"57-2\tAnn Smith\tThird\t(212) 555-1234\tNew York\n")

    def test_a_bulletin_no_change_can_write_refuses_every_command_that_would_change(self):
        # Today the listings were stored, the command ended 2, and the journal
        # it left refused every later change.
        self.install.listings()
        self.install.write("Dbk.cfg", b".\r\nnowhere/Full.txt\r\nShort.txt\r\nTest BBS\r\nspare\r\n")
        before = self.install.files()
        why = (b"Dbk.cfg line 2: the full bulletin \"nowhere/Full.txt\" cannot be written where "
               b"it goes (File error 2 (No such file or directory): nowhere/Full.txt), so no "
               b"change can rewrite it; mend that or name another path\n")
        line = b"dialbook: the list cannot be changed until this is mended: " + why
        self.check(self.install.run("--remove", "57-1"), 1, b"", line)
        self.check(self.install.run("--import", "-", stdin=document(import_listing())), 1, b"",
                   line)
        self.check(self.install.run("--rebuild"), 1, b"",
                   b"The list cannot be rebuilt until this is mended: " + why)
        self.assert_unchanged(before)
        self.check(self.install.run("--list"), 0, LIST)

    def test_remove_of_two_ids_from_one_list_removes_those_two(self):
        # Taken by position, the second name would have moved after the first
        # removal; ids never move, given in one command or in two.
        self.install.listings()
        self.install.write("U57-3.BBS", listing("Third"))
        self.install.write("Users.Idx", index(("Ann Smith", "57", 3), ("Bob", "12", 1)))
        listed_ids = [line.split(b"\t")[0] for line in self.install.run("--list").stdout.splitlines()]
        den, owl, third = listed_ids[:3]
        self.check(self.install.run("--remove", den.decode()), 0, b"removed " + den + b" The Den\n")
        self.check(self.install.run("--remove", owl.lower().decode()), 0,
                   b"removed " + owl + b" Night Owl\n")
        self.check(self.install.run("--list"), 0,
                   third + b"\t57-1\tAnn Smith\tThird\t(212) 555-1234\tNew York\n"
                   + LIST.splitlines(keepends=True)[2])
        self.check(self.install.run("--remove", den.decode(), "K7Q2M9XA"), 65, b"",
                   b"dialbook: " + den + b": no listing has this id\n"
                   b"dialbook: K7Q2M9XA: no listing has this id\n")

    def test_edit_sets_fields_as_the_form_checks_them_in_one_change(self):
        self.install.listings()
        den = test_id(b"The Den")
        self.check(self.install.run("--edit", den.decode(), "telnet=den.example.org:2323",
                                    "location=Z\u00fcrich", "hasFiles=y", "web=https://den.example.org/"),
                   0, den + b" 57-1\n"
                   b"boardName=The Den\nsysopName=Sys\nareaCode=212\nphoneNumber=555-1234\n"
                   b"hours=24 hours\nlocation=Z\xc3\xbcrich\nmodemInfo=V.34\nhasDoors=Y\n"
                   b"hasFiles=Y\nhasCdRom=Y\nhasFidoNet=N\nisFree=Y\n"
                   b"description1=A \"quoted\" <b> & \\ line\ndescription2=More\n"
                   b"telnet=den.example.org:2323\nssh=\nweb=https://den.example.org/\nsoftware=\n"
                   b"created=\nupdated=" + today() + b"\n")
        self.assertEqual(self.install.read("U57-1.BBS"),
                         listing("The Den", location="Z\x81rich", flags="YYYNY",
                                 one="A \"quoted\" <b> & \\ line", with_id=False)
                         + b"\x1aId: " + den + b"\r\nTelnet: den.example.org:2323\r\n"
                         b"Web: https://den.example.org/\r\nUpdated: " + today() + b"\r\n")
        self.assertNotIn("Dialbook.jnl", self.install.files())
        self.assertIn(b"Z\x81rich", self.install.read("Full.txt"))

    def test_edit_refuses_every_bad_field_and_changes_nothing(self):
        self.install.listings()
        before = self.install.files()
        den = test_id(b"The Den").decode()
        self.check(self.install.run("--edit", den, "telnet=den_1.example.org", "ssh=[::1]:0",
                                    "web=ftp://den.example.org/", "boardName=" + "x" * 31,
                                    "hasDoors=maybe", "colour=red", "software", "location=\u4e2d"),
                   65, b"",
                   b"dialbook: telnet: a host name holds letters, digits, \"-\" and dots only\n"
                   b"dialbook: ssh: port 0 is not from 1 to 65535\n"
                   b"dialbook: web: a web address begins with http:// or https://\n"
                   b"dialbook: boardName: it is 31 characters; at most 30\n"
                   b"dialbook: hasDoors: must be Y or N\n"
                   b"dialbook: colour=red: not FIELD=VALUE with one of the fields: boardName "
                   b"sysopName areaCode phoneNumber hours location modemInfo hasDoors hasFiles "
                   b"hasCdRom hasFidoNet isFree description1 description2 telnet ssh web software\n"
                   b"dialbook: software: not FIELD=VALUE with one of the fields: boardName "
                   b"sysopName areaCode phoneNumber hours location modemInfo hasDoors hasFiles "
                   b"hasCdRom hasFidoNet isFree description1 description2 telnet ssh web software\n"
                   b"dialbook: location: character 1 is not in CP437\n")
        self.check(self.install.run("--edit", "ZZZZZZZZ", "hours=9-5"), 65, b"",
                   b"dialbook: ZZZZZZZZ: no listing has this id\n")
        self.check(self.install.run("--edit", den), 64, b"",
                   b"dialbook: --edit needs the listing's id and FIELD=VALUE (try --help)\n")
        self.assert_unchanged(before)

    def test_remove_refuses_every_bad_id_before_anything_changes(self):
        self.install.listings()
        self.install.write("Users.Idx", index(("Ann Smith", "57", 2), ("Bob", "12", 1),
                                              ("Cy", "012", 1)))
        before = self.install.files()
        self.check(self.install.run("--remove", "57-1", "57-3", "12-1", "U57-2.BBS"), 65, b"",
                   b"dialbook: 57-3: no such listing\n"
                   b"dialbook: 12-1: record 12 belongs to 2 index entries, whose listing files "
                   b"cannot be told apart\n"
                   b"dialbook: U57-2.BBS: not a listing id (the id --list shows first, or RECORD-N)\n")
        self.assert_unchanged(before)

    def test_an_index_the_door_cannot_read_is_never_rewritten(self):
        self.install.listings()
        self.install.write("Users.Idx", index(("Ann Smith", "57", 2), ("Bob", "12", "lots")))
        before = self.install.files()
        line = (b"dialbook: the list cannot be changed until this is mended: Users.Idx line 6: "
                b"\"lots\" is not a listing count\n")
        self.check(self.install.run("--remove", "57-1"), 1, b"", line)
        self.check(self.install.run("--import", "-", stdin=document(import_listing())), 1, b"",
                   line)
        self.assert_unchanged(before)

    def test_import_of_an_export_into_an_empty_installation_gives_the_same_directory(self):
        self.install.listings()
        # What callers type: the form takes printable ASCII only.
        self.install.write("U12-1.BBS", listing("Cafe @BBS| ^5 %s", sysop="Bob", location="Paris",
                                                flags="YYYYY"))
        self.assertEqual(self.install.run("--rebuild").returncode, 0)
        exported = self.install.run("--export", "json")
        self.assertEqual(exported.returncode, 0)
        copy = Installation()
        self.addCleanup(copy.dir.cleanup)
        self.check(copy.run("--import", "-", stdin=exported.stdout), 0, b"added 3 listings, updated 0, left 0\n")
        mine, theirs = self.install.files(), copy.files()
        for name in ["Users.Idx", "U57-1.BBS", "U57-2.BBS", "U12-1.BBS", "Full.txt", "Short.txt"]:
            with self.subTest(name):
                self.assertEqual(theirs[name], mine[name])
        self.check(copy.run("--export", "json"), 0, exported.stdout)

    def test_import_adds_after_the_owners_listings_and_new_owners_at_the_end(self):
        self.install.listings()
        path = os.path.join(self.install.path, "..", os.path.basename(self.install.path) + ".json")
        self.addCleanup(lambda: os.path.exists(path) and os.unlink(path))
        with open(path, "wb") as out:
            out.write(document(import_listing(boardName="Third", ownerRecord=99),
                               import_listing(ownerName="Di", ownerRecord=4, boardName="Di's",
                                              hasFiles=True)))
        self.check(self.install.run("--import", path), 0, b"added 2 listings, updated 0, left 0\n")
        self.assertEqual(self.install.read("Users.Idx"),
                         index(("Ann Smith", "57", 3), ("Bob", "12", 1), ("Di", "4", 1)))
        self.assertEqual(fourteen(self.install.read("U57-3.BBS")), listing("Third", with_id=False))
        self.assertEqual(fourteen(self.install.read("U4-1.BBS")),
                         listing("Di's", flags="YYYNY", with_id=False))

    def test_a_bad_import_names_every_fault_and_changes_nothing(self):
        self.install.listings()
        before = self.install.files()
        bad = document(import_listing(boardName="Fine"),
                       import_listing(boardName="x" * 31, hasDoors="Y"),
                       import_listing(ownerName="~~~~"),
                       import_listing(ownerName="Eve", ownerRecord=12))
        self.check(self.install.run("--import", "-", stdin=bad), 65, b"",
                   b"dialbook: -: listing 2: boardName is 31 characters; at most 30\n"
                   b"dialbook: -: listing 2: hasDoors must be true or false\n"
                   b"dialbook: -: listing 3: ownerName \"~~~~\" ends the index and cannot be a "
                   b"name\n")
        self.assert_unchanged(before)
        # Faults only the index shows are found under the lock, with the same care.
        self.check(self.install.run("--import", "-", stdin=document(
            import_listing(), import_listing(ownerName="Eve", ownerRecord=12))), 65, b"",
            b"dialbook: -: listing 2: record 12 already names the listing files of \"Bob\", "
            b"not of \"Eve\"\n")
        self.assert_unchanged(before)
        self.check(self.install.run("--import", "-", stdin=b"{\"listings\": ["), 65, b"",
                   b"dialbook: -: not JSON: parse error at line 1, column 15: syntax error while "
                   b"parsing value - unexpected end of input; expected '[', '{', or a literal\n")
        self.check(self.install.run("--import", "/nonexistent.json"), 2, b"",
                   b"File error 2 (No such file or directory): /nonexistent.json\n")
        self.assert_unchanged(before)


    def test_an_export_restores_byte_for_byte_whatever_the_board_wrote_in_a_name(self):
        # Names as boards write them in DOOR.SYS (a tab, ESC, DEL, CP437),
        # and fields with CP437 letters and signs.
        names = ["Ann\tSmith", "Bob\x1b[1m\x7f", "J\x81rgen \x80"]
        self.install.write("Users.Idx", index(*((name, str(10 + n), 1)
                                                for n, name in enumerate(names))))
        self.install.write("U10-1.BBS", listing("Z\x81rich \xb0\xb1\xb2", location="Z\x81rich"))
        self.install.write("U11-1.BBS", listing("Caf\x82 \xc9\xcd\xbb"))
        self.install.write("U12-1.BBS", listing("Plain"))
        exported = self.install.run("--export", "json")
        self.assertEqual(exported.returncode, 0, exported)
        copy = Installation()
        self.addCleanup(copy.dir.cleanup)
        self.check(copy.run("--import", "-", stdin=exported.stdout), 0, b"added 3 listings, updated 0, left 0\n")
        mine, theirs = self.install.files(), copy.files()
        for name in ["Users.Idx", "U10-1.BBS", "U11-1.BBS", "U12-1.BBS"]:
            with self.subTest(name):
                self.assertEqual(theirs[name], mine[name])
        self.check(copy.run("--export", "json"), 0, exported.stdout)

    def test_a_large_export_restores_through_standard_input_and_a_file_alike(self):
        # Past 256 KiB, standard input is kept in TMPDIR for the second reading.
        owners = [("Ann Smith", "57", 700), ("Bob", "12", 500), ("Cy", "3", 300)]
        self.install.write("Users.Idx", index(*owners))
        for _, record, count in owners:
            for n in range(1, count + 1):
                self.install.write(f"U{record}-{n}.BBS", listing(f"Board {record}-{n}",
                                                                 one="d" * 47, two="e" * 47))
        exported = self.install.run("--export", "json")
        self.assertEqual(exported.returncode, 0, exported)
        self.assertGreater(len(exported.stdout), 256 * 1024)
        path = os.path.join(self.install.path, "..", os.path.basename(self.install.path) + ".json")
        self.addCleanup(lambda: os.path.exists(path) and os.unlink(path))
        with open(path, "wb") as out:
            out.write(exported.stdout)
        for how, args, stdin in [("standard input", ["-"], exported.stdout),
                                 ("a file", [path], None)]:
            with self.subTest(how):
                copy = Installation()
                self.addCleanup(copy.dir.cleanup)
                self.check(copy.run("--import", *args, stdin=stdin), 0, b"added 1500 listings, updated 0, left 0\n")
                self.check(copy.run("--export", "json"), 0, exported.stdout)

    def test_import_is_idempotent_by_id_and_refuses_a_duplicate(self):
        self.install.listings()
        self.assertEqual(self.install.run("--rebuild").returncode, 0)  # the ids given
        exported = self.install.run("--export", "json")
        document_ = json.loads(exported.stdout)
        ids = [listing["id"] for listing in document_["listings"]]
        before = self.install.files()
        before.pop("Dialbook.lck")
        # The same file twice: nothing new, nothing changed.
        self.check(self.install.run("--import", "-", stdin=exported.stdout), 0,
                   b"added 0 listings, updated 0, left 3\n")
        self.assert_unchanged(before)
        # A later version of one listing updates it in place; the others stay.
        document_["listings"][1].update(boardName="Night Owl II", updated="2099-01-02")
        self.check(self.install.run("--import", "-", stdin=json.dumps(document_).encode()), 0,
                   b"added 0 listings, updated 1, left 2\n")
        self.assertEqual(self.install.read("Users.Idx"), before["Users.Idx"])
        self.assertTrue(self.install.read("U57-2.BBS").startswith(b"Night Owl II\r\n"))
        self.assertIn(("Id: " + ids[1]).encode(), self.install.read("U57-2.BBS"))
        self.assertEqual(self.install.read("U57-1.BBS"), before["U57-1.BBS"])
        # An older or equal version leaves it.
        document_["listings"][1].update(boardName="Night Owl III", updated="2099-01-01")
        self.check(self.install.run("--import", "-", stdin=json.dumps(document_).encode()), 0,
                   b"added 0 listings, updated 0, left 3\n")
        # A new listing (no id, or one unknown here) that duplicates one here.
        after = self.install.files()
        after.pop("Dialbook.lck")
        self.check(self.install.run("--import", "-", stdin=document(
            import_listing(id=None, boardName=" the  DEN ", ownerName="Cy", ownerRecord=3),
            import_listing(id="ZZZZZZZZ", boardName="Caf\u00e9 bbs", phoneNumber="555-0000",
                           telnet="Cafe.Example.org", ownerName="Cy", ownerRecord=3),
            import_listing(boardName="Caf\u00e9 BBS", phoneNumber="555-0001", ownerName="Cy",
                           ownerRecord=3))), 65, b"",
            ("dialbook: -: listing 1: \" the  DEN \" duplicates 57-1 (id %s), with the same name "
             "and telephone, already here\n" % ids[0]).encode())
        self.assert_unchanged(after)

    def test_an_import_holding_one_listing_twice_is_refused(self):
        """Two exports joined give one id twice: one line names both places,
        exit 65, and nothing is added or updated."""
        self.install.listings()
        self.assertEqual(self.install.run("--rebuild").returncode, 0)  # the ids given
        document_ = json.loads(self.install.run("--export", "json").stdout)
        first = document_["listings"][0]
        document_["listings"].append(dict(first, boardName="The Den Again", updated="2099-01-02"))
        before = self.install.files()
        before.pop("Dialbook.lck")
        self.check(self.install.run("--import", "-", stdin=json.dumps(document_).encode()), 65, b"",
                   ("dialbook: -: listing 4: id \"%s\" is listing 1's too: the file holds one "
                    "listing twice\n" % first["id"]).encode())
        self.assert_unchanged(before)

    def test_names_from_the_index_and_the_file_reach_the_terminal_as_text(self):
        self.install.listings()
        self.install.write("Users.Idx", index(("Ann Smith", "57", 2), ("Bob\x1b]0;x\x07", "12", 1)))
        before = self.install.files()
        self.check(self.install.run("--import", "-", stdin=document(
            import_listing(ownerName="Eve\x1b]52;c;eA==\x07", ownerRecord=12),
            import_listing(**{"ownerName": "Cy", "ownerRecord": 3, "\x1b[2J": 1}))), 65, b"",
            "dialbook: -: listing 2: unknown member \"\u2190[2J\"\n".encode())
        self.check(self.install.run("--import", "-", stdin=document(
            import_listing(ownerName="Eve\x1b]52;c;eA==\x07", ownerRecord=12))), 65, b"",
            "dialbook: -: listing 1: record 12 already names the listing files of "
            "\"Bob\u2190]0;x\u2022\", not of \"Eve\u2190]52;c;eA==\u2022\"\n".encode())
        self.assert_unchanged(before)

    def test_each_input_the_door_cannot_take_is_one_line_and_65(self):
        self.install.listings()
        before = self.install.files()
        one = json.dumps(import_listing())
        rows = [
            ("a number beyond any double",
             ('{"listings":[' + one[:-1] + ',"number":1e400}]}').encode(),
             b"dialbook: -: not JSON: number overflow parsing '1e400' at byte 393\n"),
            ("a member given twice",
             ('{"listings":[' + one[:-1] + ',"boardName":"Again"}]}').encode(),
             b'dialbook: -: listing 1: "boardName" is given twice\n'),
            ("a second listings array",
             ('{"listings":[' + one + '],"listings":[' + one + ']}').encode(),
             b'dialbook: -: a second "listings" array\n'),
        ]
        for name, data, line in rows:
            with self.subTest(name):
                self.check(self.install.run("--import", "-", stdin=data), 65, b"", line)
        self.assert_unchanged(before)

    def test_an_endless_standard_input_is_refused_at_the_limit(self):
        self.install.listings()
        before = self.install.files()
        door = subprocess.Popen([DOOR, "--import", "-", "--home", self.install.path],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        block = b" " * 65536
        try:
            while True:
                door.stdin.write(block)
        except BrokenPipeError:
            pass
        out, err = door.communicate(timeout=DEADLINE)
        self.assertEqual((door.returncode, out, err),
                         (65, b"", b"dialbook: -: larger than 256 MiB, the most an import file "
                                   b"may hold\n"))
        self.assert_unchanged(before)


if __name__ == "__main__":
    unittest.main()
