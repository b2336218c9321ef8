"""The sample installation: the display files' format, and the pictures they
make on an 80x25 screen, alone and with the door's own values painted over
them by the built door.

Run: art_test.py [path of the built dialbook]"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from screen_model import COLS, DEFAULT_ATTRIBUTE, ROWS, Screen  # noqa: E402

SAMPLE = os.path.join(HERE, "..", "sample")
MAKE_ART = os.path.join(HERE, "..", "scripts", "make_art.py")
DOOR = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else None

ANSI_FILES = ["Header.ans", "Menu.ans", "Enter.ans", "Enter1.ans", "Cfig.ans", "View.ans"]
PLAIN_FILES = ["Header.asc", "Menu.asc", "View.asc"]

# The form's values: row, column on the add screen (the edit screen's is two
# further right), how many columns the value may take (its rub-out), and the
# label that ends just before it on the add and on the edit screen.
FORM_FIELDS = [
    (2, 12, 41, "BBS Name: ", "1 BBS Name: "),
    (3, 16, 28, "Sysop's Name: ", "2 Sysop's Name: "),
    (4, 13, 5, "Area Code: ", "3 Area Code: "),  # "(", three digits, ")"
    (5, 12, 8, "Phone No: ", "  Phone No: "),
    (6, 9, 18, "Hours: ", "4 Hours: "),
    (7, 12, 37, "Location: ", "5 Location: "),
    (8, 13, 14, "Max Modem: ", "6 Max Modem: "),
    (9, 8, 1, "Doors:", "7 Doors:"),
    (9, 16, 1, "Files:", "Files:"),
    (9, 31, 1, "CD-ROM Drive:", "CD-ROM Drive:"),
    (9, 41, 1, "FidoNet:", "FidoNet:"),
    (9, 49, 1, "Free:", "Free:"),
    (10, 17, 47, "Description 1: ", "8 Description 1: "),
    (11, 17, 47, "Description 2: ", "  Description 2: "),
]
QUESTION_ROW = 13

# Where set-up mode types each value, and the label before it.
SETUP_FIELDS = [
    (2, 24, " DOOR.SYS directory..: "),
    (3, 35, " Full bulletin path.............: "),
    (4, 35, " Short bulletin path............: "),
    (5, 16, " Host board..: "),
    (6, 20, " Spare setting...: "),
]

# A listing with every value at its full length, as typed on the add form.
LISTING = {
    "boardName": "Night Owl BBS of the Far North",
    "sysopName": "Josephine Bartholomew Dunbar",
    "areaCode": "212",
    "prefix": "555",
    "suffix": "0199",
    "hours": "10pm to 6am weekly",
    "location": "Saint Petersburg, Florida, USA",
    "modemInfo": "33600 V.34 bis",
    "flags": "YNYNY",  # doors, files, CD-ROM, FidoNet, free
    "description1": "Files, doors and FidoNet mail since 1989; free.",
    "description2": "Call after ten at night: the sysop sleeps late.",
}


def read(name, directory=SAMPLE):
    with open(os.path.join(directory, name), "rb") as file:
        return file.read()


def render(data):
    return Screen().feed(data)


def form_values(listing, question):
    """What the form shows and where, by the add screen's columns."""
    phone = listing["prefix"] + "-" + listing["suffix"]
    flags = [(9, col, flag) for (col, flag) in zip([8, 16, 31, 41, 49], listing["flags"])]
    return [
        (2, 12, listing["boardName"]), (3, 16, listing["sysopName"]),
        (4, 13, "(" + listing["areaCode"] + ")"), (5, 12, phone),
        (6, 9, listing["hours"]), (7, 12, listing["location"]), (8, 13, listing["modemInfo"]),
        *flags,
        (10, 17, listing["description1"]), (11, 17, listing["description2"]),
    ], (QUESTION_ROW, 1, question)


def overlay(screen, placed):
    """The screen's rows as text with each (row, col, text) written over."""
    rows = [screen.text(row) for row in range(1, ROWS + 1)]
    for row, col, text in placed:
        line = rows[row - 1]
        rows[row - 1] = line[:col - 1] + text + line[col - 1 + len(text):]
    rows = [row.rstrip(" ") for row in rows]
    while rows and not rows[-1]:
        rows.pop()
    return rows


class ScreenModel(unittest.TestCase):
    """The model follows a DOS console with an ANSI driver."""

    def test_text_and_cursor(self):
        cases = [
            ("a write in column 80 wraps at once", b"A" * 80 + b"B", ["A" * 80, "B"], (2, 2)),
            ("79 columns and CR LF take one row", b"A" * 79 + b"\r\nB", ["A" * 79, "B"], (2, 2)),
            ("LF alone keeps the column", b"ab\ncd", ["ab", "  cd"], (2, 5)),
            ("a line feed on the last row scrolls", b"top" + b"\r\n" * 25 + b"x",
             [""] * 24 + ["x"], (25, 2)),
            ("backspace stops at column 1 and rubs nothing out", b"ab\x08\x08\x08c",
             ["cb"], (1, 2)),
            ("positions are clamped; the bottom right corner scrolls", b"\x1b[30;90Hx\x1b[Hy",
             ["y"] + [""] * 22 + [" " * 79 + "x"], (1, 2)),
            ("clear screen homes the cursor", b"abc\r\ndef\x1b[2Jg", ["g"], (1, 2)),
            ("erase to the end of the row", b"abcdef\x1b[1;3H\x1b[K", ["ab"], (1, 3)),
            ("a tab goes to the next multiple of 8", b"a\tb", ["a       b"], (1, 10)),
            ("other sequences are consumed", b"a\x1b[?25lb\x1b[2Cc\x1b[1Dd", ["ab  d"], (1, 6)),
            ("CP437 glyphs", b"\xc9\xcd\xbb\xb3\xdb", ["╔═╗│█"], (1, 6)),
        ]
        for name, data, lines, cursor in cases:
            with self.subTest(name):
                screen = render(data)
                self.assertEqual((screen.lines(), (screen.row, screen.col)), (lines, cursor))

    def test_attributes(self):
        screen = render(b"\x1b[1;33;40ma\x1b[0mb\x1b[5;31;44mc\x1b[md\x1b[44m\x1b[2J")
        self.assertEqual([screen.attribute_at(1, col) for col in (1, 2, 80)],
                         [(False, False, 37, 44)] * 3)
        screen = render(b"\x1b[1;33;40ma\x1b[0mb\x1b[5;31;44mc\x1b[md")
        self.assertEqual([screen.attribute_at(1, col) for col in range(1, 5)],
                         [(True, False, 33, 40), DEFAULT_ATTRIBUTE, (False, True, 31, 44),
                          DEFAULT_ATTRIBUTE])


def format_problems(name, plain):
    """Everything wrong with a display file's bytes, as a list of texts."""
    data = read(name)
    problems = []
    if not data.endswith(b"\r\n"):
        problems.append("the last line does not end with CR LF")
    if b"\x1a" in data or b"\x00" in data:
        problems.append("Ctrl-Z or NUL in the file")
    for number, line in enumerate(data.split(b"\r\n")[:-1], 1):
        where = f"line {number}"
        if b"\r" in line or b"\n" in line:
            problems.append(f"{where}: a line end other than CR LF")
        if len(line) > 255:
            problems.append(f"{where}: {len(line)} bytes; the door reads 255")
        if plain:
            if any(byte < 0x20 or byte > 0x7E for byte in line):
                problems.append(f"{where}: not plain ASCII")
            visible = line
        else:
            visible = re.sub(rb"\x1b\[(?:[0-9;]*m|2J|K|\d+;\d+H|H)", b"", line)
            if b"\x1b" in visible:
                problems.append(f"{where}: an escape sequence outside colours, 2J, K and H")
        if len(visible) > COLS:
            problems.append(f"{where}: {len(visible)} columns")
    return problems


class DisplayFiles(unittest.TestCase):
    def test_format(self):
        for name in ANSI_FILES + PLAIN_FILES:
            with self.subTest(name):
                self.assertEqual(format_problems(name, name in PLAIN_FILES), [])

    def test_files_are_what_the_generator_makes(self):
        with tempfile.TemporaryDirectory() as out:
            subprocess.run([sys.executable, MAKE_ART, out], check=True)
            made = {name: read(name, out) for name in sorted(os.listdir(out))}
        shipped = {name: read(name) for name in sorted(os.listdir(SAMPLE))}
        self.assertEqual(made, shipped, "run scripts/make_art.py")

    def test_menu_shows_the_keys_it_answers_to(self):
        for name in ["Menu.ans", "Menu.asc"]:
            with self.subTest(name):
                text = "\n".join(render(read(name)).lines())
                self.assertEqual(re.findall(r"\[([A-Z])\]", text), ["A", "E", "D", "V", "Q"])

    def test_header_leaves_room_for_a_whole_listing(self):
        # View shows a rule, six lines, a rule and its prompt below the header.
        for name in ["Header.ans", "Header.asc"]:
            with self.subTest(name):
                self.assertLessEqual(len(render(read(name)).lines()) + 9, ROWS - 1)

    def test_view_keys_fit_below_the_question(self):
        # View shows two lines of its art, on rows 23 and 24, and answers "/",
        # "S" and "O" beside numbers, Enter and 0.
        for name in ["View.ans", "View.asc"]:
            with self.subTest(name):
                lines = render(read(name)).lines()
                self.assertEqual(len(lines), 2)
                text = " ".join(lines)
                for key in ["/", " S ", "O order", "+doors", "-cdrom", "last answer", "Enter",
                            "0 menu"]:
                    self.assertIn(key, text)

    def test_plain_twins_show_the_same_words_on_the_same_rows(self):
        for ansi, plain in [("Header.ans", "Header.asc"), ("Menu.ans", "Menu.asc"),
                            ("View.ans", "View.asc")]:
            with self.subTest(plain):
                words = [[re.findall(r"[A-Za-z]+", row) for row in render(read(name)).lines()]
                         for name in (ansi, plain)]
                self.assertEqual(words[1], words[0])

    def test_form_labels_end_where_the_values_start(self):
        for name, shift, label_index in [("Enter.ans", 0, 3), ("Enter1.ans", 2, 4)]:
            screen = render(read(name))
            for field in FORM_FIELDS:
                row, col, width, label = field[0], field[1] + shift, field[2], field[label_index]
                with self.subTest(f"{name} row {row} column {col}"):
                    self.assertEqual(screen.text(row)[col - 1 - len(label):col - 1 + width],
                                     label + " " * width)
            with self.subTest(f"{name} row {QUESTION_ROW}"):
                self.assertEqual(screen.text(QUESTION_ROW), " " * COLS)

    def test_setup_labels_end_where_the_values_are_typed(self):
        screen = render(read("Cfig.ans"))
        for row, col, label in SETUP_FIELDS:
            with self.subTest(f"row {row}"):
                self.assertEqual(len(label), col - 1)
                self.assertEqual(screen.text(row), label.ljust(COLS))


class SampleInstallation(unittest.TestCase):
    def test_configuration_and_index(self):
        self.assertEqual(
            (read("Dbk.cfg"), read("Users.Idx")),
            (b".\r\nBbslist.txt\r\nBbsshort.txt\r\nDialbook Demo BBS\r\n0\r\n", b""))

    def test_drop_file_is_a_local_visit(self):
        lines = read("Door.sys").split(b"\r\n")
        self.assertEqual(lines[-1], b"")
        self.assertEqual(len(lines) - 1, 52)
        self.assertEqual({number: lines[number - 1] for number in (1, 10, 19, 20, 26)},
                         {1: b"COM0:", 10: b"Demo Sysop", 19: b"60", 20: b"GR", 26: b"1"})


@unittest.skipUnless(DOOR, "needs the built door")
class DoorOverArt(unittest.TestCase):
    """The built door run in local mode on a copy of the sample installation:
    the pictures it paints are the art with the values beside the labels."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="dialbook-art-")
        self.path = self.dir.name
        for name in os.listdir(SAMPLE):
            shutil.copy(os.path.join(SAMPLE, name), self.path)

    def tearDown(self):
        self.dir.cleanup()

    def run_door(self, keys, *args):
        result = subprocess.run([DOOR, *args], input=keys, cwd=self.path,
                                capture_output=True, timeout=20)
        self.assertEqual((result.returncode, result.stderr), (0, b""), result)
        return result.stdout

    def screen_at(self, output, prompt):
        """The screen just after the door has written `prompt`."""
        self.assertIn(prompt, output)
        return render(output[:output.index(prompt) + len(prompt)])

    def check_painted(self, painted, art, shift, placed):
        """`painted` is `art` with `placed` written in, and every cell outside
        the value areas and the question row keeps the art's colour."""
        self.assertEqual(painted.lines(), overlay(art, placed))
        areas = {(row, col + shift + offset) for row, col, width, *_ in FORM_FIELDS
                 for offset in range(width)}
        changed = [(row, col) for row in range(1, ROWS + 1) for col in range(1, COLS + 1)
                   if row != QUESTION_ROW and (row, col) not in areas
                   and painted.attribute_at(row, col) != art.attribute_at(row, col)]
        self.assertEqual(changed, [])

    def test_the_sample_installation_greets_a_local_caller(self):
        header, menu = read("Header.ans"), read("Menu.ans")
        self.assertEqual(
            self.run_door(b"\nq\r"),
            b"\x1b[2J" + header + b"\r\nWelcome to Dialbook!\r\nPress  <ENTER>  To Continue...\r\n"
            + b"\x1b[2J" + menu + b"      Please Enter Your Selection: \x1b[2J"
            + b"\x1b[2J" + header + b"Please Wait while Dialbook Demo BBS Reloads.\r\n"
            + b"Press  <ENTER>  To Continue...\r\n")

    def without_addresses(self):
        """The sample's Dialbook.ini without the form's second screen."""
        with open(os.path.join(self.path, "Dialbook.ini"), "wb") as ini:
            ini.write(b"[view]\nsearch = yes\n")

    def test_add_form_writes_each_value_beside_its_label(self):
        self.without_addresses()
        item = LISTING
        keys = "".join([item["boardName"], item["sysopName"], item["areaCode"], item["prefix"],
                        item["suffix"], item["hours"], item["location"], item["modemInfo"],
                        item["flags"], item["description1"], item["description2"]])
        question = "Is This What You Want? (Y/n/q): "
        output = self.run_door(b"\na" + keys.encode() + b"q" + b"q\r")
        values, asked = form_values(LISTING, question)
        self.check_painted(self.screen_at(output, question.encode()), render(read("Enter.ans")),
                           0, values + [asked])

    def test_address_screen_writes_each_value_beside_its_label(self):
        keys = ("Board\rSysop\r2125550199" "24 Hours\rHere\r2400\rNNNNN\r\r"
                "bbs.example.org:2323\r[2001:db8::1]\rhttps://bbs.example.org/\rMystic\r")
        question = "Is This What You Want? (Y/n/q): "
        output = self.run_door(b"\na" + keys.encode() + b"q" + b"q\r")
        painted = self.screen_at(output, question.encode())
        self.assertEqual(painted.lines(),
                         overlay(render(read("Address.ans")),
                                 [(2, 10, "bbs.example.org:2323"), (3, 10, "[2001:db8::1]"),
                                  (4, 8, "https://bbs.example.org/"), (5, 12, "Mystic"),
                                  (QUESTION_ROW, 1, question)]))

    def test_edit_form_shows_each_value_beside_its_label(self):
        self.without_addresses()
        item = LISTING
        lines = [item["boardName"], item["sysopName"], item["areaCode"],
                 item["prefix"] + "-" + item["suffix"], item["hours"], item["location"],
                 item["modemInfo"], *item["flags"], item["description1"], item["description2"]]
        with open(os.path.join(self.path, "U1-1.BBS"), "wb") as listing:
            listing.write("".join(line + "\r\n" for line in lines).encode())
        with open(os.path.join(self.path, "Users.Idx"), "wb") as index:
            index.write(b"Demo Sysop\r\n1\r\n1\r\n~~~~\r\n")
        question = "Edit BBS Listing (1-8,Q): "
        output = self.run_door(b"\ne1\rq" + b"q\r")
        values, asked = form_values(LISTING, question)
        shifted = [(row, col + 2, text) for row, col, text in values]
        self.check_painted(self.screen_at(output, question.encode()), render(read("Enter1.ans")),
                           2, shifted + [asked])

    def test_typing_the_phone_hint_stores_the_number_it_shows(self):
        # The hint's example, typed as it stands, must give that number and
        # leave Hours alone: the door writes the dash itself.
        hint = render(read("Enter.ans")).text(5)[12 - 1 + 8:].strip(" │")
        example = re.findall(r"[0-9-]+", hint)[-1]
        keys = ("Board\rSysop\r212" + example + "24 Hours\rHere\r2400\rNNNNN\r\r" "\r\r\r\rY").encode()
        self.run_door(b"\na" + keys + b"q\r")
        stored = read("U1-1.BBS", self.path).split(b"\r\n")
        self.assertEqual((stored[3], stored[4]), (b"555-0199", b"24 Hours"), hint)

    def test_view_with_search_puts_the_heading_names_question_and_keys_on_their_rows(self):
        with open(os.path.join(self.path, "Users.Idx"), "wb") as index:
            index.write(b"Demo Sysop\r\n1\r\n45\r\n~~~~\r\n")
        for n in range(1, 46):
            with open(os.path.join(self.path, f"U1-{n}.BBS"), "wb") as listing:
                listing.write(f"Board {n}\r\n".encode() + b"x\r\n" * 13)
        question = b"Enter Number of BBS to View (0 quits/Enter Next Page): "
        output = self.run_door(b"\nv0\rq\r")
        names = [f"{n:2}. Board {n}" for n in range(1, 41)]
        keys = render(read("View.ans")).lines()
        self.assertEqual(self.screen_at(output, question).lines(),
                         ["Every board, as stored"]
                         + [left.ljust(39) + right for left, right in zip(names, names[20:])]
                         + [question.decode().rstrip()] + keys)

    def test_setup_mode_puts_the_cursor_after_each_label(self):
        # Keys typed on a pipe are not echoed: the picture at each cursor
        # sequence shows where the value goes.
        typed = b".\rBbslist.txt\rBbsshort.txt\rDialbook Demo BBS\r0\r"
        output = self.run_door(typed + b"\rq\r", "/C")
        for row, col, label in SETUP_FIELDS:
            with self.subTest(f"row {row}"):
                screen = self.screen_at(output, f"\x1b[{row};{col}H".encode())
                self.assertEqual((screen.row, screen.col, screen.text(row)),
                                 (row, col, label.ljust(COLS)))


if __name__ == "__main__":
    unittest.main()
