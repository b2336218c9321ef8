"""The outputs Dialbook.ini names, written by the built door: caller text is
text in every one of them. A listing whose every field holds every printable
ASCII character and every board's code forms is written to every output;
then no code can be found in the ANSI and text outputs, the ANSI output
painted on the screen model reads as the plain one and as the caret-code
bulletin without its codes, the HTML page parses as HTML5 (html5lib, and
Debian's chromium rendering it) with the listing's text, and the JSON
round-trips every field in the documented schema. Then whole visits: the
outputs follow a caller's change, a failing output never stops the visit,
and a bulletin path that names one of the door's own files is refused.

Run: exports_test.py [path of the built dialbook]"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

try:
    import html5lib
except ImportError:  # Debian's python3-html5lib, seen from another Python
    sys.path.append("/usr/lib/python3/dist-packages")
    import html5lib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from door_harness import DOOR, InstallationFiles, drop_file, listing_lines  # noqa: E402
from screen_model import Screen  # noqa: E402

SCHEMA = os.path.join(HERE, "..", "docs", "dialbook-listings.schema.json")
DEADLINE = 60  # seconds for any one run of the door or the browser

ASCII = bytes(range(0x20, 0x7F))
# Each board's code forms: Synchronet's @-codes (including the ones that run
# a module or include a file), pipe colour and MCI codes, ENiGMA-style %XX,
# @X07 and @07 colour codes, and the bulletins' own caret codes.
CODES = (b"@ALIAS@ @NODE@ @SYSOP@ @EXEC:evil@ @INCLUDE:/etc/passwd@ |07 |12 |UN |BN "
         b"%UN %XX @X07 @X1F @07 ^5 ^4")
CODE_SYNTAXES = [
    rb"@[\x21-\x3f\x41-\x7e]+@",  # @CODE@: no space and no @ inside
    rb"\|[0-9A-Za-z]{2}",
    rb"%[0-9A-Za-z]{2}",
    rb"@X[0-9A-Fa-f]{2}",
    rb"@[0-9A-Fa-f]{2}",
    rb"\^[0-9]",
]
FIELDS = ["boardName", "sysopName", "areaCode", "phoneNumber", "hours", "location", "modemInfo",
          "hasDoors", "hasFiles", "hasCdRom", "hasFidoNet", "isFree", "description1",
          "description2"]
FLAGS = FIELDS[7:12]
HEADER_ANS = b"\x1b[1;33mThe list\x1b[0m\r\n"
HEADER_ASC = b"The list\r\n"
OUTPUTS = {"ansi_full": "out/Full.ans", "ansi_short": "out/Short.ans",
           "text_full": "out/Full.txt", "text_short": "out/Short.txt",
           "html": "web/index.html", "json": "web/list.json"}


def hostile(tag):
    return tag + b" " + ASCII + b" " + CODES


def listing(number):
    """Fourteen lines, each a hostile text; a flag is its line's first
    character, set on every other one."""
    lines = []
    for index, field in enumerate(FIELDS):
        value = hostile(b"%s-%d" % (field.encode(), number))
        if field in FLAGS:
            value = (b"Y" if (index + number) % 2 else b"N") + value
        lines.append(value)
    return b"".join(line + b"\r\n" for line in lines)


def expected_record(data):
    lines = data.split(b"\r\n")
    record = {}
    for index, field in enumerate(FIELDS):
        if field in FLAGS:
            record[field] = lines[index][:1] == b"Y"
        else:
            record[field] = lines[index].decode("cp437")
    return record


# A listing with its id: the change gives it none, so its file stays as it is.
OLD_BOARD = b"Old Board\r\n" * 14 + b"\x1aId: K7Q2M9XA\r\n"

class Installation(InstallationFiles):
    """Two owners with five hostile listings (so the caret-code bulletin has
    its page code), every output named in Dialbook.ini."""

    OWNERS = [(hostile(b"owner-one"), b"57", 3), (b"Bob", b"8", 2)]

    def __init__(self, encoding="cp437", board=None):
        self._dir = tempfile.TemporaryDirectory(prefix="dialbook-exports-")
        self.path = self._dir.name
        self.board = board if board is not None else hostile(b"host")
        self.write("Dbk.cfg", b".\r\nFull.bbs\r\nShort.bbs\r\n" + self.board + b"\r\n0\r\n")
        self.write("Header.ans", HEADER_ANS)
        self.write("Header.asc", HEADER_ASC)
        index = b""
        self.records = []
        number = 0
        for name, record, count in self.OWNERS:
            index += name + b"\r\n" + record + b"\r\n" + str(count).encode() + b"\r\n"
            for n in range(1, count + 1):
                number += 1
                data = listing(number)
                self.write("U%s-%d.BBS" % (record.decode(), n), data)
                self.records.append((name, int(record), n, expected_record(data)))
        self.write("Users.Idx", index + b"~~~~\r\n")
        os.mkdir(os.path.join(self.path, "out"))
        os.mkdir(os.path.join(self.path, "web"))
        ini = "[exports]\n" + "".join(f"{key} = {path}\n" for key, path in OUTPUTS.items())
        self.write("Dialbook.ini", (ini + f"text_encoding = {encoding}\n").encode())


    def rebuild(self):
        return subprocess.run([DOOR, "--rebuild", "--home", self.path], capture_output=True,
                              timeout=DEADLINE)

    def cleanup(self):
        self._dir.cleanup()


def painted(line):
    """What one line shows on the screen model: its rows, joined."""
    screen = Screen()
    screen.feed(line)
    return "".join(screen.text(row) for row in range(1, 26)).rstrip(" ")


def caret_bulletin_without_codes(bulletin, header_lines):
    """The caret-code bulletin as text: the header left out, the page codes
    dropped, each line's leading code and the heading's @C! taken off."""
    lines = bulletin.split(b"\r\n")[header_lines:-1]
    shown = []
    for line in lines:
        if line == b"@9":
            continue
        assert re.match(rb"\^[457]", line), line
        line = line[2:]
        if line.endswith(b" @C!"):
            line = line[:-4]
        text = line.decode("cp437")
        # A full left column runs into the right one here; the copies keep
        # one space between them.
        for left, right in (("BBS Name: ", "Location: "), ("Sysop   : ", "Hours   : ")):
            at = text.find(right, 40) if text.startswith(left) else -1
            if at > 40 or (at == 40 and text[39] != " "):
                text = text[:at] + " " + text[at:]
        shown.append(text.rstrip(" "))
    return shown


def check_schema(test, value, schema, root, where="document"):
    """The parts of JSON Schema the document's schema uses."""
    if "$ref" in schema:
        target = root
        for part in schema["$ref"].lstrip("#/").split("/"):
            target = target[part]
        check_schema(test, value, target, root, where)
    if "oneOf" in schema:
        matches = 0
        for option in schema["oneOf"]:
            try:
                check_schema(test, value, option, root, where)
                matches += 1
            except AssertionError:
                pass
        test.assertEqual(matches, 1, where)
    kind = schema.get("type")
    types = {"object": dict, "array": list, "string": str, "boolean": bool, "null": type(None)}
    if "const" in schema:
        test.assertEqual(value, schema["const"], where)
    if kind == "integer":
        test.assertTrue(isinstance(value, int) and not isinstance(value, bool), where)
        test.assertGreaterEqual(value, schema.get("minimum", value), where)
        test.assertLessEqual(value, schema.get("maximum", value), where)
    elif kind:
        test.assertIsInstance(value, types[kind], where)
    if kind == "string" and "maxLength" in schema:
        test.assertLessEqual(len(value), schema["maxLength"], where)
    if kind == "string" and "pattern" in schema:
        test.assertRegex(value, schema["pattern"], where)
    if kind == "object":
        for name in schema.get("required", []):
            test.assertIn(name, value, where)
        for name, item in value.items():
            if schema.get("additionalProperties") is False:
                test.assertIn(name, schema["properties"], where + "." + name)
            if name in schema.get("properties", {}):
                check_schema(test, item, schema["properties"][name], root, where + "." + name)
    if kind == "array":
        for number, item in enumerate(value):
            check_schema(test, item, schema["items"], root, f"{where}[{number}]")


def element_text(element):
    return "".join(element.itertext())


def page_listings(document):
    """From a parsed page: its title, its heading, and per article the text
    of each field's element and the flags shown."""
    title = element_text(document.find(".//title"))
    heading = element_text(document.find(".//h1"))
    listings = []
    for article in document.iter("article"):
        found = {}
        for element in article.iter():
            name = element.get("class")
            if name in FLAGS:
                found[name] = True
            elif name in FIELDS:
                found[name] = element_text(element)
        for flag in FLAGS:
            found.setdefault(flag, False)
        listings.append(found)
    return title, heading, listings


def chromium():
    for name in ("chromium", "chromium-browser"):
        if shutil.which(name):
            return shutil.which(name)
    return None


def dump_dom(path):
    """The page as Debian's chromium renders it, headless, in a profile of
    its own. The browser's processes are one group, ended by its id."""
    with tempfile.TemporaryDirectory(prefix="dialbook-chromium-") as profile:
        command = [chromium(), "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update",
                   "--disable-sync", f"--user-data-dir={profile}"]
        if os.geteuid() == 0:
            command.append("--no-sandbox")  # chromium refuses root otherwise
        command += ["--dump-dom", "file://" + path]
        browser = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                   start_new_session=True)
        try:
            dom, _ = browser.communicate(timeout=DEADLINE)
        finally:
            if browser.poll() is None:
                os.killpg(browser.pid, signal.SIGKILL)
                browser.wait()
        return dom


class CallerTextIsText(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.install = Installation()
        cls.result = cls.install.rebuild()

    @classmethod
    def tearDownClass(cls):
        cls.install.cleanup()

    def test_rebuild_writes_every_output(self):
        self.assertEqual(self.result.returncode, 0, self.result)
        self.assertEqual(self.result.stderr, b"")
        self.assertEqual(self.result.stdout,
                         b"wrote Full.bbs (full bulletin)\nwrote Short.bbs (short bulletin)\n"
                         + b"".join(f"wrote {path} ({key} output)\n".encode()
                                    for key, path in OUTPUTS.items()))

    def test_a_no_code_in_the_ansi_and_text_outputs(self):
        # The page and the document are for the web and programs, not for a
        # board: there the caller's text stays as typed (checks c and d).
        for key in ("ansi_full", "ansi_short", "text_full", "text_short"):
            data = self.install.read(OUTPUTS[key])
            for syntax in CODE_SYNTAXES:
                with self.subTest(key, syntax=syntax):
                    self.assertEqual(re.findall(syntax, data), [])
            with self.subTest(key, what="the caret-code bulletin has them all"):
                classic = self.install.read("Full.bbs" if "full" in key else "Short.bbs")
                for syntax in CODE_SYNTAXES:
                    self.assertNotEqual(re.findall(syntax, classic), [], syntax)

    def test_b_ansi_painted_reads_as_plain_and_as_the_caret_bulletin_without_codes(self):
        for which, header in (("full", 1), ("short", 0)):
            with self.subTest(which):
                classic = caret_bulletin_without_codes(
                    self.install.read(f"{which.capitalize()}.bbs"), header)
                ansi = self.install.read(OUTPUTS["ansi_" + which]).split(b"\r\n")[header:-1]
                text = self.install.read(OUTPUTS["text_" + which]).split(b"\r\n")[header:-1]
                self.assertEqual([painted(line) for line in ansi], classic)
                # A space rubbed out shows nothing (a line wider than the
                # screen would wrap at one, so it is taken out, not painted).
                self.assertEqual([line.replace(b" \b", b"").decode("cp437").rstrip(" ")
                                  for line in text], classic)
                self.assertNotIn(b"@9", b"".join(ansi))
        self.assertTrue(self.install.read(OUTPUTS["ansi_full"]).startswith(HEADER_ANS))
        self.assertTrue(self.install.read(OUTPUTS["text_full"]).startswith(HEADER_ASC))

    def test_c_the_page_parses_as_html5_with_the_listings_text(self):
        page = self.install.read(OUTPUTS["html"])
        self.assertNotIn(b"<script", page.lower())
        parser = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False)
        document = parser.parse(page)  # strict: any parse error raises
        self.check_page(document)

    def test_c_the_page_in_a_real_browser(self):
        self.assertIsNotNone(chromium(), "chromium is installed by scripts/deps")
        dom = dump_dom(os.path.join(self.install.path, OUTPUTS["html"]))
        self.assertIn(b"<article>", dom)
        parser = html5lib.HTMLParser(namespaceHTMLElements=False)
        self.check_page(parser.parse(dom))

    def check_page(self, document):
        title, heading, listings = page_listings(document)
        board = self.install.board.decode("cp437")
        self.assertEqual(title, board + " - BBS list")
        self.assertEqual(heading, board)
        self.assertEqual(listings, [record for _, _, _, record in self.install.records])

    def test_d_the_document_round_trips_every_field(self):
        with open(os.path.join(self.install.path, OUTPUTS["json"]), encoding="utf-8") as source:
            document = json.load(source)
        with open(SCHEMA, encoding="utf-8") as source:
            schema = json.load(source)
        check_schema(self, document, schema, schema)
        self.assertEqual(document["board"], self.install.board.decode("cp437"))
        expected = []
        for name, record, number, fields in self.install.records:
            # The id and the days as the listing's file holds them.
            held = listing_lines(self.install.read(f"U{record}-{number}.BBS"))
            day = {key: held.get(key.capitalize().encode(), b"").decode()
                   for key in ("created", "updated")}
            expected.append({"id": held[b"Id"].decode() if b"Id" in held else None,
                             "ownerName": name.decode("cp437"), "ownerRecord": record,
                             "number": number, **fields, "telnet": "", "ssh": "", "web": "",
                             "software": "", **day})
        self.assertEqual(document["listings"], expected)


class TextInUtf8(unittest.TestCase):
    def test_utf8_text_reads_as_the_cp437_text(self):
        cp437 = Installation("cp437", board=b"Board")
        utf8 = Installation("utf-8", board=b"Board")
        try:
            for install in (cp437, utf8):
                install.write("U8-2.BBS", b"Caf\x82 \xc9\xcd\xbb @ALIAS@\r\n" * 14)
                self.assertEqual(install.rebuild().returncode, 0)
            for key in ("text_full", "text_short"):
                with self.subTest(key):
                    self.assertEqual(utf8.read(OUTPUTS[key]).decode("utf-8"),
                                     cp437.read(OUTPUTS[key]).decode("cp437"))
        finally:
            cp437.cleanup()
            utf8.cleanup()


# A caller on pipes adds a listing: the form's keys as program_test.py has them.
ADD_KEYS = b" a" b"Night Owl\rJoe\r2125551234" b"24h\rNYC\r28.8\rYNYNY" b"Fun |07\r\r" b"y" b"q\r"


class Visit(InstallationFiles):
    """An installation for whole visits, with a board's own display files."""

    def __init__(self, full=b"Full.txt", short=b"Short.txt"):
        self._dir = tempfile.TemporaryDirectory(prefix="dialbook-visit-")
        self.path = self._dir.name
        self.write("Dbk.cfg", b"nodes\r\n" + full + b"\r\n" + short + b"\r\nTest BBS\r\nspare\r\n")
        os.mkdir(os.path.join(self.path, "nodes"))
        self.write("nodes/DOOR.SYS", drop_file(minutes="x"))
        for name in ("Header.ans", "Header.asc", "Menu.ans", "Menu.asc", "Enter.ans",
                     "Enter1.ans", "Cfig.ans"):
            self.write(name, b"[" + name.encode() + b"]\r\n")
        self.write("Users.Idx", b"")


    def run(self, keys, *args):
        return subprocess.run([DOOR, *args], input=keys, cwd=self.path, capture_output=True,
                              timeout=DEADLINE)

    def check(self):
        return subprocess.run([DOOR, "--check", "--home", self.path], capture_output=True,
                              timeout=DEADLINE)

    def cleanup(self):
        self._dir.cleanup()


class Visits(unittest.TestCase):
    def setUp(self):
        self.visits = []

    def tearDown(self):
        for visit in self.visits:
            visit.cleanup()

    def visit(self, **paths):
        visit = Visit(**paths)
        self.visits.append(visit)
        return visit

    def test_outputs_follow_a_change_and_a_failing_one_never_stops_the_visit(self):
        plain, configured = self.visit(), self.visit()
        os.mkdir(os.path.join(configured.path, "web"))
        configured.write("Dialbook.ini", b"[exports]\njson = web/list.json\n"
                                         b"text_short = gone/Short.txt\n")
        before = plain.run(ADD_KEYS)
        after = configured.run(ADD_KEYS)
        # The caller sees exactly what a door without outputs shows.
        self.assertEqual((after.returncode, after.stdout), (before.returncode, before.stdout))
        self.assertEqual(after.returncode, 0)
        self.assertEqual(after.stderr,
                         b"The text_short output was not written (File error 2 (No such file or "
                         b"directory): gone/Short.txt); the next change or --rebuild tries "
                         b"again.\n")
        self.assertEqual(configured.read("Users.Idx"), b"Ann Smith\r\n57\r\n1\r\n~~~~\r\n")
        self.assertEqual(configured.read("Full.txt"), plain.read("Full.txt"))
        listings = json.loads(configured.read("web/list.json"))["listings"]
        self.assertEqual([(l["ownerRecord"], l["number"], l["boardName"], l["description1"])
                          for l in listings], [(57, 1, "Night Owl", "Fun |07")])
        self.assertRegex(listings[0]["id"], "^[0-9A-HJKMNP-TV-Z]{8}$")

        check = configured.check()
        self.assertIn(b"Dialbook.ini: the text_short output goes in \"gone\", which is not a "
                      b"directory\n", check.stdout)
        self.assertEqual(check.returncode, 1)

        os.mkdir(os.path.join(configured.path, "gone"))
        rebuilt = subprocess.run([DOOR, "--rebuild", "--home", configured.path],
                                 capture_output=True, timeout=DEADLINE)
        self.assertEqual((rebuilt.returncode, rebuilt.stderr), (0, b""))
        self.assertEqual(rebuilt.stdout,
                         b"wrote Full.txt (full bulletin)\nwrote Short.txt (short bulletin)\n"
                         b"wrote web/list.json (json output)\n"
                         b"wrote gone/Short.txt (text_short output)\n")
        self.assertIn(b"Fun |07", configured.read("Full.txt"))
        self.assertEqual(configured.read("gone/Short.txt").split(b"\r\n")[2],
                         b"Night Owl" + b" " * 47 + b"(212) 555-1234")

    def test_problems_of_dialbook_ini_are_told_at_start_and_by_check(self):
        visit = self.visit()
        visit.write("Dialbook.ini", b"[exports]\nhtml = a.html\nhtml = b.html\npdf = x.pdf\n"
                                    b"json = Users.Idx\n[web]\nx = y\n")
        problems = (b"Dialbook.ini: html is given more than once; that output is skipped\n"
                    b"Dialbook.ini: unknown key \"pdf\" in [exports]; it is ignored\n"
                    b"Dialbook.ini: unknown section [web] (only [exports], [network], [listings], "
                    b"[view] and [verify] are read); its keys are ignored\n"
                    b"Dialbook.ini: json: \"Users.Idx\" is the door's own Users.Idx; that output "
                    b"is skipped\n")
        result = visit.run(b" q\r")
        self.assertEqual((result.returncode, result.stderr), (0, problems))
        check = visit.check()
        self.assertEqual(check.returncode, 1)
        self.assertTrue(check.stdout.startswith(problems), check.stdout)
        self.assertFalse(os.path.exists(os.path.join(visit.path, "a.html")))

    def test_a_bulletin_path_naming_a_door_file_is_refused(self):
        # Before, the first change wrote the full bulletin over the index
        # (and every listing became uncounted), and --check said all was well.
        for full, short, kept in [(b"Users.Idx", b"Short.txt", "Users.Idx"),
                                  (b"Full.txt", b"elsewhere/notes.txt", "U57-1.BBS"),
                                  (b"./nodes/../dbk.cfg", b"Short.txt", "Dbk.cfg")]:
            with self.subTest(full=full, short=short):
                visit = self.visit(full=full, short=short)
                os.mkdir(os.path.join(visit.path, "elsewhere"))
                visit.write("Users.Idx", b"Ann Smith\r\n57\r\n1\r\n~~~~\r\n")
                visit.write("U57-1.BBS", OLD_BOARD)
                # A second name for the listing file, somewhere else.
                os.link(os.path.join(visit.path, "U57-1.BBS"),
                        os.path.join(visit.path, "elsewhere/notes.txt"))
                config = visit.read("Dbk.cfg")
                which, line = ("full", 2) if kept != "U57-1.BBS" else ("short", 3)
                own = kept if kept != "U57-1.BBS" else "listing file U57-1.BBS"
                path = (full if which == "full" else short).decode()
                report = (f"Dbk.cfg line {line}: the {which} bulletin path \"{path}\" is the "
                          f"door's own {own}; the {which} bulletin is not written\n").encode()
                result = visit.run(ADD_KEYS)
                self.assertEqual(result.returncode, 0, result)
                self.assertEqual(result.stderr, report + report)  # at start, and at the change
                self.assertEqual(visit.read("Users.Idx"), b"Ann Smith\r\n57\r\n2\r\n~~~~\r\n")
                self.assertEqual(visit.read("U57-1.BBS"), OLD_BOARD)
                self.assertEqual(visit.read("Dbk.cfg"), config)
                other = "Short.txt" if which == "full" else "Full.txt"
                self.assertIn(b"Night Owl", visit.read(other))
                check = visit.check()
                self.assertEqual(check.returncode, 1)
                self.assertIn(report, check.stdout)

    def test_a_bulletin_path_naming_the_drop_file_is_refused(self):
        # Before, the first Add wrote the full bulletin over DOOR.SYS, and
        # the next visit could not start.
        visit = self.visit(full=b"nodes/DOOR.SYS", short=b"Short.txt")
        drop = visit.read("nodes/DOOR.SYS")
        report = (b"Dbk.cfg line 2: the full bulletin path \"nodes/DOOR.SYS\" is the door's own "
                  b"drop file; the full bulletin is not written\n")
        result = visit.run(ADD_KEYS)
        self.assertEqual(result.returncode, 0, result)
        self.assertEqual(result.stderr, report + report)  # at start, and at the change
        self.assertEqual(visit.read("nodes/DOOR.SYS"), drop)
        self.assertIn(b"Night Owl", visit.read("Short.txt"))


if __name__ == "__main__":
    unittest.main()
